// Quick open and the template picker in the real main window, driven as a
// user would: the shortcut, typing, Return; the File menu's "New Note from
// Template…". Pictures of each for a person to look at.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/DailyNotes/DailyNotesController.h"

#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/FileListModels/TemplatePickerModel.h>
#include <Kelvo/QuickOpen/QuickOpenPanel.h>
#include <Kelvo/Shell/RenameSheet.h>
#include <Kelvo/TemplatePicker/TemplatePickerPanel.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;

class SearchPanelsWindowTest : public MainWindowTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        environment.chooser = std::make_shared<Editor::FolderChooser>();
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        QDir(folder.path()).mkpath("Projects");
        QDir(folder.path()).mkpath("Templates");
        writeFile(path("Garden.md"), "# Garden\n\nSeeds.\n");
        writeFile(path("Recipes.md"), "# Recipes\n");
        writeFile(path("Projects/Launch Plan.md"), "# Launch Plan\n\nSteps to launch.\n");
        writeFile(path("Templates/Meeting.md"), "# {{title}}\n\nAgenda\n");
    }
    // Where the keys go now, as the window would route a key press.
    QWidget* focused() const { return QApplication::focusWidget(); }
    void save(const QString& name) const { window->grab().save(picturesFolder() + "/" + name + ".png"); }
};

TEST_F(SearchPanelsWindowTest, OpenQuicklyTypeAndReturnOpensTheNote)
{
    showOnFolder();
    auto* overlay = window->findChild<Kelvo::QuickOpenOverlay*>();
    ASSERT_NE(overlay, nullptr);
    QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(state->quickOpen().isVisible());
    ASSERT_TRUE(overlay->isPresented());
    EXPECT_EQ(focused(), &overlay->quickOpenPanel().field());

    QTest::keyClicks(focused(), "lplan");
    ASSERT_FALSE(state->quickOpen().matches().isEmpty());
    EXPECT_EQ(state->quickOpen().matches()[0].file.relativePath, "Projects/Launch Plan.md");
    overlay->finishAnimation();
    save("main-window-quick-open");

    QTest::keyClick(focused(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(state->quickOpen().isVisible());
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Projects/Launch Plan.md"));
    ASSERT_NE(textView(), nullptr);
    EXPECT_EQ(editorText(), "# Launch Plan\n\nSteps to launch.\n");
    overlay->finishAnimation();
    EXPECT_FALSE(overlay->isVisible());
    save("main-window-quick-open-opened");

    // The same keys again close the panel without opening anything.
    QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    ASSERT_TRUE(state->quickOpen().isVisible());
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_FALSE(state->quickOpen().isVisible());
}

// A second Open Quickly shows the last query selected: typing replaces it.
// Escape closes the panel wherever the focus is, the find bar opened under
// it included; the next Escape is the find bar's.
TEST_F(SearchPanelsWindowTest, OpenQuicklyAgainReplacesTheLastQueryAndEscapeAlwaysCloses)
{
    showOnFolder();
    auto* overlay = window->findChild<Kelvo::QuickOpenOverlay*>();
    ASSERT_NE(overlay, nullptr);
    const auto openQuickly = [&] {
        QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
    };
    openQuickly();
    QTest::keyClicks(focused(), "lplan");
    QTest::keyClick(focused(), Qt::Key_Return);
    settle();
    ASSERT_EQ(state->activeDocument()->url(), url("Projects/Launch Plan.md"));

    openQuickly();
    ASSERT_TRUE(state->quickOpen().isVisible());
    Kelvo::SearchField& field = overlay->quickOpenPanel().field();
    EXPECT_EQ(focused(), &field);
    EXPECT_EQ(field.selectedText(), "lplan") << "the last query, selected";
    QTest::keyClicks(focused(), "gard");
    EXPECT_EQ(field.text(), "gard");
    ASSERT_FALSE(state->quickOpen().matches().isEmpty());
    QTest::keyClick(focused(), Qt::Key_Return);
    settle();
    EXPECT_EQ(state->activeDocument()->url(), url("Garden.md"));

    // The find bar opened over the panel takes the focus; Escape still
    // closes the panel first.
    openQuickly();
    ASSERT_TRUE(state->quickOpen().isVisible());
    QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(state->find().isFindVisible());
    ASSERT_NE(focused(), &field);
    QTest::keyClick(focused(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(state->quickOpen().isVisible());
    EXPECT_TRUE(state->find().isFindVisible()) << "one Escape, one panel";
    QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(state->find().isFindVisible());
}

TEST_F(SearchPanelsWindowTest, NewNoteFromTemplateMakesAndOpensTheNote)
{
    showOnFolder();
    Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
    QAction* item = Kelvo::MenuStateEnforcer::firstItem("New Note from Template…", window->menuBar());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    settle();
    auto* overlay = window->findChild<Kelvo::TemplatePickerOverlay*>();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->isPresented());
    EXPECT_EQ(focused(), &overlay->pickerPanel().field());
    QTest::keyClicks(focused(), "mee");
    overlay->finishAnimation();
    save("main-window-template-picker");

    QTest::keyClick(focused(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(state->templatePicker().isVisible());
    // The new note is named by the user, the template's name proposed.
    auto* sheet = window->findChild<Kelvo::RenameSheet*>("NewNoteNameSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "New Note from Template");
    EXPECT_EQ(sheet->field().text(), "Meeting");
    EXPECT_EQ(sheet->field().selectedText(), "Meeting");
    EXPECT_FALSE(QFileInfo::exists(path("Meeting.md"))) << "nothing made before the name is given";
    save("main-window-template-name");
    // A name no file can take: the sheet stays, says why and keeps it.
    QTest::keyClicks(&sheet->field(), "Q1: Sync");
    QTest::keyClick(&sheet->field(), Qt::Key_Return);
    settle();
    ASSERT_EQ(window->findChild<Kelvo::RenameSheet*>("NewNoteNameSheet"), sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->field().text(), "Q1: Sync");
    EXPECT_TRUE(sheet->refusal().isVisible());
    EXPECT_EQ(sheet->refusal().text(), "Choose a visible file or folder name without / or :.");
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->activeDocument(), nullptr);
    sheet->field().selectAll();
    QTest::keyClicks(&sheet->field(), "Standup");
    EXPECT_FALSE(sheet->refusal().isVisible());
    QTest::keyClick(&sheet->field(), Qt::Key_Return);
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Standup.md"));
    EXPECT_EQ(readFile(path("Standup.md")), "# Standup\n\nAgenda\n");
    EXPECT_EQ(editorText(), "# Standup\n\nAgenda\n");
    overlay->finishAnimation();
    save("main-window-template-note");
    // The first keys go after the template's text, not before its title.
    ASSERT_NE(textView(), nullptr);
    textView()->setFocus();
    QTest::keyClicks(textView(), "Z");
    EXPECT_EQ(editorText(), "# Standup\n\nAgenda\nZ");
}

// The note made from a template takes the name typed for it in its first
// line (the template's own title goes), so its first save keeps that name;
// it is made in the folder the user works in, but never among the
// templates, where it would become one.
TEST_F(SearchPanelsWindowTest, ANoteFromATemplateIsNamedAsTypedAndNeverMadeAmongTheTemplates)
{
    writeFile(path("Templates/Weekly Template.md"), "# Weekly Template\n\nGoals of {{title}}\n");
    showOnFolder();
    struct Row {
        QString workingIn; // the note open while the template is chosen
        QString made;
    };
    const Row rows[] = {
        {"Templates/Weekly Template.md", "Review Dec 15.md"},
        {"Projects/Launch Plan.md", "Projects/Review Dec 15.md"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(qPrintable(row.workingIn));
        ASSERT_NE(state->open(url(row.workingIn), true), nullptr);
        settle();
        Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
        Kelvo::MenuStateEnforcer::firstItem("New Note from Template…", window->menuBar())->trigger();
        settle();
        ASSERT_TRUE(state->templatePicker().isVisible());
        QTest::keyClicks(focused(), "weekly");
        QTest::keyClick(focused(), Qt::Key_Return);
        settle();
        auto* sheet = window->findChild<Kelvo::RenameSheet*>("NewNoteNameSheet");
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(&sheet->field(), "Review Dec 15");
        QTest::keyClick(&sheet->field(), Qt::Key_Return);
        settle();
        ASSERT_NE(state->activeDocument(), nullptr);
        EXPECT_EQ(state->activeDocument()->url(), url(row.made));
        const QString expected = "# Review Dec 15\n\nGoals of Review Dec 15\n";
        EXPECT_EQ(readFile(path(row.made)), expected);
        EXPECT_EQ(editorText(), expected);

        // Typing and the autosave keep the name given.
        ASSERT_NE(textView(), nullptr);
        textView()->setFocus();
        QTest::keyClicks(textView(), "x");
        advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
        deliver();
        settle();
        EXPECT_EQ(readFile(path(row.made)), expected + "x");
        EXPECT_EQ(state->activeDocument()->url(), url(row.made));
        EXPECT_EQ(state->dailyNotes().templateFiles().size(), 2) << "no new template";
        ASSERT_TRUE(state->documentsController().closeAll());
        ASSERT_TRUE(QFile::remove(path(row.made)));
    }
    EXPECT_EQ(readFile(path("Templates/Weekly Template.md")), "# Weekly Template\n\nGoals of {{title}}\n");
}

// From the File menu as from a link: a template that is a link to a file
// outside the folder is not listed, so Return makes nothing; a template's
// own first line ("Intro for {{title}}") stays as written, only a first line
// naming the template itself takes the name typed.
TEST_F(SearchPanelsWindowTest, ThePickerOffersNoLinkOutAndKeepsTheTemplatesFirstLine)
{
    QTemporaryDir outside;
    writeFile(outside.filePath("secret2.md"), "secret one\nsecret two\nsecret three\n");
    ASSERT_TRUE(QFile::link(outside.filePath("secret2.md"), path("Templates/Leak2.md")));
    writeFile(path("Templates/Intro.md"), "Intro for {{title}}\nSecond line\n");
    showOnFolder();
    const auto newNoteFromTemplate = [&](const QString& query) {
        Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
        Kelvo::MenuStateEnforcer::firstItem("New Note from Template…", window->menuBar())->trigger();
        settle();
        EXPECT_TRUE(state->templatePicker().isVisible());
        QTest::keyClicks(focused(), query);
        QTest::keyClick(focused(), Qt::Key_Return);
        settle();
        return window->findChild<Kelvo::RenameSheet*>("NewNoteNameSheet");
    };

    EXPECT_EQ(newNoteFromTemplate("leak"), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path("Leak2.md")));
    EXPECT_EQ(state->activeDocument(), nullptr);
    QTest::keyClick(focused(), Qt::Key_Escape);
    settle();

    auto* sheet = newNoteFromTemplate("intro");
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(&sheet->field(), "intro1");
    QTest::keyClick(&sheet->field(), Qt::Key_Return);
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("intro1.md"));
    EXPECT_EQ(readFile(path("intro1.md")), "Intro for intro1\nSecond line\n");
    EXPECT_EQ(editorText(), "Intro for intro1\nSecond line\n");
}

// With no templates the picker says where they live and how to make one.
TEST_F(SearchPanelsWindowTest, ThePickerWithoutTemplatesSaysWhereTheyLive)
{
    ASSERT_TRUE(QFile::remove(path("Templates/Meeting.md")));
    showOnFolder();
    Kelvo::MenuStateEnforcer::simulateMenuDisplay(window->menuBar());
    Kelvo::MenuStateEnforcer::firstItem("New Note from Template…", window->menuBar())->trigger();
    settle();
    auto* overlay = window->findChild<Kelvo::TemplatePickerOverlay*>();
    ASSERT_NE(overlay, nullptr);
    overlay->finishAnimation();
    Kelvo::TemplatePickerPanel& panel = overlay->pickerPanel();
    EXPECT_TRUE(panel.emptyText().isVisible());
    ASSERT_TRUE(panel.emptyHint().isVisible());
    EXPECT_TRUE(panel.emptyHint().text().contains("\u201CTemplates\u201D")) << qPrintable(panel.emptyHint().text());
    EXPECT_TRUE(panel.emptyHint().text().contains("put a note there")) << qPrintable(panel.emptyHint().text());
    EXPECT_GE(panel.height(), panel.emptyHint().geometry().bottom()) << "the hint fits on the panel";
    save("main-window-template-picker-empty");

    // A query that matches nothing is no news about where templates live.
    QTest::keyClicks(focused(), "zzz");
    settle();
    EXPECT_TRUE(panel.emptyText().isVisible());
    EXPECT_FALSE(panel.emptyHint().isVisible());
}

} // namespace
