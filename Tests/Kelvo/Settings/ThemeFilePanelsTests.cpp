// The real file dialogs of theme import and export: they start in the home
// folder, then where the last theme file was chosen, never in the process's
// working folder.

#include "Support/ModalDialogs.h"

#include <Kelvo/Settings/ThemeEditorEnvironment.h>

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QFileDialog>

#include <gtest/gtest.h>

TEST(ThemeFilePanels, StartAtHomeThenWhereTheLastThemeFileWas)
{
    Kelvo::FileDialogThemePanels panels;
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    QTemporaryDir elsewhere;
    QString shownFolder;
    QStringList shownFiles;
    const auto seeAndCancel = [&](QFileDialog& shown) {
        shownFolder = shown.directory().absolutePath();
        shownFiles = shown.selectedFiles();
        shown.reject();
    };

    {
        const KelvoTest::NextModalDialog<QFileDialog> first(seeAndCancel);
        EXPECT_EQ(panels.chooseImport(nullptr), std::nullopt);
        ASSERT_TRUE(first.answered());
        EXPECT_EQ(shownFolder, QDir::homePath());
    }
    {
        const KelvoTest::NextModalDialog<QFileDialog> first(seeAndCancel);
        EXPECT_EQ(panels.chooseExport(nullptr, u"ocean.json"_qs), std::nullopt);
        ASSERT_TRUE(first.answered());
        EXPECT_EQ(shownFolder, QDir::homePath());
        EXPECT_EQ(shownFiles, QStringList{QDir::home().filePath(u"ocean.json"_qs)});
    }

    // A theme written elsewhere: the next dialogs start there.
    const QString written = elsewhere.filePath(u"ocean.json"_qs);
    {
        const KelvoTest::NextModalDialog<QFileDialog> save([&](QFileDialog& shown) {
            shown.selectFile(written);
            static_cast<QDialog&>(shown).accept(); // as the Save button does
        });
        EXPECT_EQ(panels.chooseExport(nullptr, u"ocean.json"_qs), Platform::FileURL(written));
        ASSERT_TRUE(save.answered());
    }
    {
        const KelvoTest::NextModalDialog<QFileDialog> again(seeAndCancel);
        EXPECT_EQ(panels.chooseImport(nullptr), std::nullopt);
        ASSERT_TRUE(again.answered());
        EXPECT_EQ(shownFolder, elsewhere.path());
    }
}
