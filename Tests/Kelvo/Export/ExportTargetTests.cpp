// Where an export may go: never onto the note open in Kelvo (by its path,
// a link to it or another name of the file), and the save dialog starts beside the note
// with its name and the kind's extension. No page is rendered here: the
// refusals come before the render helper is asked.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/ModalDialogs.h"

#include <Kelvo/Export/ExportSaveDialog.h>
#include <Kelvo/State/DocumentActions.h>

#include <QtWidgets/QFileDialog>

#include <unistd.h>

namespace {

using namespace Kelvo;
using KelvoStateTest::readFile;

class AnsweringSaveDialog final : public ExportSaveDialog {
public:
    std::optional<Platform::FileURL> answer;
    QStringList suggested;
    std::optional<Platform::FileURL> choose(ExportKind, const Platform::FileURL& file) override
    {
        suggested << file.path();
        return answer;
    }
};

class ExportTargetTest : public KelvoStateTest::AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        state->actions().saveDialog = dialog;
        ASSERT_TRUE(QDir(folder.path()).mkpath(u"Notes"_qs));
        ASSERT_NE(openNote(u"Notes/Home.md"_qs, homeText), nullptr);
    }

    std::shared_ptr<AnsweringSaveDialog> dialog = std::make_shared<AnsweringSaveDialog>();
    const QByteArray homeText = "# Home\n\nWhere it starts.\n";
};

} // namespace

TEST_F(ExportTargetTest, AnOpenNoteIsNeverTheTargetOfAnyKind)
{
    ASSERT_TRUE(QFile::link(path(u"Notes/Home.md"_qs), path(u"Notes/Link.md"_qs)));
    ASSERT_EQ(::link(QFile::encodeName(path(u"Notes/Home.md"_qs)).constData(),
                     QFile::encodeName(path(u"Notes/Hard.md"_qs)).constData()),
              0);
    const std::pair<void (DocumentActions::*)(), ExportKind> commands[] = {
        {&DocumentActions::exportHTML, ExportKind::html},
        {&DocumentActions::exportPDF, ExportKind::pdf},
        {&DocumentActions::exportImage, ExportKind::png},
    };
    const QString targets[] = {
        u"Notes/Home.md"_qs,
        u"Notes/Link.md"_qs, // a symbolic link to it
        u"Notes/Hard.md"_qs, // another name of the same file
        u"Notes/../Notes/./Home.md"_qs,
    };
    for (const auto& [command, kind] : commands) {
        for (const QString& target : targets) {
            SCOPED_TRACE((rawValue(kind) + u" to "_qs + target).toStdString());
            dialog->answer = url(target);
            state->setStatusMessage(std::nullopt);
            (state->actions().*command)();
            EXPECT_EQ(state->statusMessageText().toStdString(),
                      "Not exported: \u201cHome.md\u201d is a note open in Kelvo. Choose another file.");
            EXPECT_EQ(readFile(path(u"Notes/Home.md"_qs)).toStdString(), homeText.toStdString());
            EXPECT_EQ(state->activeDocument()->text().toStdString(), homeText.toStdString());
            EXPECT_FALSE(state->alert());
        }
    }

    // The automation road says the same, to the status line and its caller.
    std::optional<QString> error;
    state->actions().write(*state->activeDocument(), ExportKind::html, url(u"Notes/Link.md"_qs),
                           [&](std::optional<QString> failure) { error = failure; });
    EXPECT_EQ(error, state->statusMessage());
    EXPECT_TRUE(error && error->startsWith(u"Not exported"_qs));

    // Beside the notes, the export goes ahead.
    dialog->answer = url(u"Notes/Home.html"_qs);
    state->actions().exportHTML();
    EXPECT_EQ(state->statusMessageText().toStdString(), "Exported Home.html");
    EXPECT_TRUE(readFile(path(u"Notes/Home.html"_qs)).contains(u"Where it starts."_qs));
}

TEST_F(ExportTargetTest, TheDialogIsOfferedTheNotesFolderNameAndExtension)
{
    state->actions().exportHTML();
    state->actions().exportPDF();
    state->actions().exportImage();
    EXPECT_EQ(dialog->suggested, QStringList({path(u"Notes/Home.html"_qs), path(u"Notes/Home.pdf"_qs),
                                              path(u"Notes/Home.png"_qs)}));

    // The real dialog starts there, not in the process's working folder.
    FileExportSaveDialog fileDialog;
    QString shownFolder;
    QStringList shownFiles;
    const KelvoTest::NextModalDialog<QFileDialog> cancel([&](QFileDialog& shown) {
        shownFolder = shown.directory().absolutePath();
        shownFiles = shown.selectedFiles();
        shown.reject();
    });
    EXPECT_EQ(fileDialog.choose(ExportKind::pdf, url(u"Notes/Home.pdf"_qs)), std::nullopt);
    ASSERT_TRUE(cancel.answered());
    EXPECT_EQ(shownFolder, path(u"Notes"_qs));
    EXPECT_EQ(shownFiles, QStringList{path(u"Notes/Home.pdf"_qs)});
}
