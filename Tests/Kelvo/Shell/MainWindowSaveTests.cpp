// The main window writes every edit back to disk, and a note it cannot read
// or write, or that another program changed, is never harmed.

#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/URLCommands/URLCommandController.h"
#include "Support/EditorSettling.h"
#include "Support/TestEnvironment.h"

#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/Sidebar/SidebarTreeModel.h>
#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>
#include <Kelvo/Sidebar/Sync/SyncConflictSheet.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <functional>
#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::readFile;
using KelvoStateTest::writeElsewhere;
using KelvoStateTest::writeFile;

class MainWindowSaveTest : public MainWindowTest {
protected:
    // Advances to just before the autosave of the last edit, or through it.
    void autosave(double short_ = 0)
    {
        advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay() - short_);
        deliver();
        settle();
    }
    QStringList entries(const QString& at = {}) const
    {
        return QDir(at.isEmpty() ? folder.path() : at)
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .filter(QRegularExpression(QStringLiteral("^(?!\\.defaults)")));
    }
    QList<QDialog*> shownSheets() const
    {
        QList<QDialog*> sheets;
        for (QDialog* dialog : window->findChildren<QDialog*>())
            if (dialog->isVisible())
                sheets << dialog;
        return sheets;
    }
};

TEST_F(MainWindowSaveTest, TypingIsWrittenBackAfterAPauseOnSaveAndOnClose)
{
    showOnFolder();
    Kelvo::OpenDocument* document = show("Plan.md", "# Plan\n");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(editorText(), "# Plan\n");

    type("Seeds");
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(document->text(), "# Plan\nSeeds");
    EXPECT_TRUE(window->windowTitle().startsWith("Plan \u2014 ")) << qPrintable(window->windowTitle());
    // The pause after typing writes the note.
    autosave(0.01);
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\n");
    advance(0.01);
    deliver();
    settle();
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nSeeds");
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(window->windowTitle(), "Plan");

    // Ctrl+S writes at once, from inside the editor.
    type("?");
    QTest::keyClick(textView(), Qt::Key_S, Qt::ControlModifier);
    deliver();
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nSeeds?");

    // Closing the window at once after typing still writes the last characters.
    type("!");
    window->close();
    deliver();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nSeeds?!");
}

// A long run typed into the middle of a long note in the window, faster than
// the passes follow: some keys arrive while a pass is still due, some with the
// repaint of the one before still queued, some on their own. The note, the
// file after the pause and the screen (against a full repaint) each hold
// every key in order.
TEST_F(MainWindowSaveTest, ALongPacedRunReachesTheNoteTheFileAndTheScreen)
{
    showOnFolder();
    QString note = QStringLiteral("# Long\n\n");
    for (int row = 0; note.size() < 100 * 1024; ++row)
        note += QStringLiteral("## Part %1\n\nSeeds to buy, *beans* and `peas`, row %1.\n\n").arg(row);
    Kelvo::OpenDocument* document = show("Long.md", note.toUtf8());
    ASSERT_NE(document, nullptr);
    MarkdownEngine::MarkdownTextView* view = textView();
    ASSERT_NE(view, nullptr);
    MarkdownEngine::MarkdownEditorView& editor = area().host()->view();
    const auto passesDone = [&] { return KelvoTest::settleEditor(editor); };
    const qsizetype at = note.indexOf(QLatin1String("\n"), note.indexOf(QLatin1String("row 700.")));
    ASSERT_GT(at, 0);
    editor.coordinator().selectAndReveal(Platform::TextRange{at, 0});
    ASSERT_TRUE(passesDone());

    const QString typed = QStringLiteral("the quick brown fox jumps over the lazy dog ").repeated(6);
    for (qsizetype index = 0; index < typed.size(); ++index) {
        QTest::keyClicks(view, QString(typed[index]));
        if (index % 3 == 1) {
            QApplication::processEvents();
        } else if (index % 3 == 2) {
            ASSERT_TRUE(passesDone()) << index;
        }
    }
    ASSERT_TRUE(passesDone());
    QString expected = note;
    expected.insert(at, typed);
    EXPECT_EQ(document->text(), expected);
    EXPECT_EQ(editorText(), expected);

    autosave();
    EXPECT_EQ(readFile(path("Long.md")), expected);

    // Repaints still queued are drawn first: a loaded machine may leave them
    // a few turns behind.
    QTest::qWait(300);
    QWidget* viewport = view->viewport();
    // The typed run is on screen, so that the pictures below compare it.
    const QRectF caret = view->caretRect(at + typed.size()).translated(view->textContainerOrigin());
    ASSERT_TRUE(QRectF(viewport->rect()).contains(caret.center()));
    const QPoint origin = viewport->mapTo(window.get(), QPoint(0, 0));
    const QImage shown
        = viewport->screen()
              ->grabWindow(window->winId(), origin.x(), origin.y(), viewport->width(), viewport->height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
    const QImage repainted = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown != repainted) {
        shown.save(picturesFolder() + u"/window-typed-shown.png"_qs);
        repainted.save(picturesFolder() + u"/window-typed-repainted.png"_qs);
    }
    EXPECT_EQ(shown, repainted) << "pictures in " << picturesFolder().toStdString();
}

TEST_F(MainWindowSaveTest, ANoteIsCreatedOnlyByWhatCreatesOne)
{
    showOnFolder();
    // A note that does not exist is refused, and nothing is made by trying.
    EXPECT_EQ(state->open(url("New.md"), true), nullptr);
    settle();
    EXPECT_FALSE(QFile::exists(path("New.md")));
    EXPECT_EQ(area().host(), nullptr);

    // "New Document" makes the file and shows it; typing is written to it.
    state->pendingAlert().setAlert(std::nullopt);
    settle();
    ASSERT_NE(state->newNote("New"), nullptr);
    settle();
    ASSERT_TRUE(QFile::exists(path("New.md")));
    ASSERT_NE(textView(), nullptr);
    textView()->setSelectedRange({textView()->textStorage().length(), 0});
    type("Hello");
    ASSERT_TRUE(state->documentsController().saveActive());
    deliver();
    EXPECT_TRUE(readFile(path("New.md")).endsWith("Hello")) << qPrintable(readFile(path("New.md")));
}

TEST_F(MainWindowSaveTest, ANoteThatCannotBeReadIsRefusedAndLeftAlone)
{
    showOnFolder();
    ASSERT_TRUE(QDir().mkdir(path("Folder.md")));
    EXPECT_EQ(state->open(url("Folder.md"), true), nullptr);
    settle();
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Open Document");
    EXPECT_EQ(area().host(), nullptr);
    state->pendingAlert().setAlert(std::nullopt);
    settle();
    window->close();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(QFileInfo(path("Folder.md")).isDir());
}

TEST_F(MainWindowSaveTest, AFailedWriteKeepsTheWindowAndTheTextUntilASaveSucceeds)
{
    showOnFolder();
    Kelvo::OpenDocument* document = show("Note.md", "Note\nkept");
    ASSERT_NE(document, nullptr);
    diskFull = true;
    type(" Precious");
    EXPECT_FALSE(state->documentsController().saveActive());
    deliver();
    EXPECT_TRUE(document->isDirty());
    EXPECT_EQ(readFile(path("Note.md")), "Note\nkept");
    ASSERT_TRUE(state->pendingAlert().alert().has_value());

    // Closing the last window asks to quit: refused, the window and text stay.
    state->pendingAlert().setAlert(std::nullopt);
    settle();
    window->close();
    deliver();
    settle();
    EXPECT_EQ(ends, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(editorText(), "Note\nkept Precious");
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Save Document");
    EXPECT_EQ(readFile(path("Note.md")), "Note\nkept");

    // Once the disk takes writes again, closing writes and ends.
    diskFull = false;
    state->pendingAlert().setAlert(std::nullopt);
    settle();
    window->close();
    deliver();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(readFile(path("Note.md")), "Note\nkept Precious");
}

// Another program writes the note between two keystrokes: its text is never
// overwritten unseen. The sidebar's conflict sheet (the only one) asks; the
// other text is taken, or kept beside the note while this text is written.
TEST_F(MainWindowSaveTest, AnOutsideWriteBetweenKeystrokesIsNeverOverwritten)
{
    showOnFolder();
    for (const auto resolution : {Kelvo::SyncResolution::useOther, Kelvo::SyncResolution::keepBoth}) {
        const QString row = resolution == Kelvo::SyncResolution::useOther ? "other" : "both";
        SCOPED_TRACE(qPrintable(row));
        QDir(folder.path()).mkdir(row);
        Kelvo::OpenDocument* document = show(row + "/Plan.md", "# Plan\n");
        ASSERT_NE(document, nullptr);

        type("a");
        writeElsewhere(path(row + "/Plan.md"), "# Plan\nx\n");
        type("b");
        autosave();
        EXPECT_EQ(readFile(path(row + "/Plan.md")), "# Plan\nx\n");
        EXPECT_EQ(editorText(), "# Plan\nab");
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        const Kelvo::SyncConflict conflict = *state->pendingConflict().conflict();
        EXPECT_EQ(conflict.otherText, "# Plan\nx\n");
        settle();
        ASSERT_EQ(shownSheets().size(), 1) << "the sidebar's sheet, and no second one";
        EXPECT_EQ(shownSheets().first(), static_cast<QDialog*>(window->screen().sidebar().conflictSheet()));

        // Until the user answers, nothing is written and nothing asked again.
        type("c");
        autosave();
        advance(Kelvo::AppState::syncInterval * 2);
        deliver();
        settle();
        EXPECT_FALSE(state->documentsController().saveActive());
        deliver();
        EXPECT_EQ(readFile(path(row + "/Plan.md")), "# Plan\nx\n");
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        EXPECT_EQ(state->pendingConflict().conflict()->id, conflict.id);
        EXPECT_EQ(shownSheets().size(), 1);

        state->resolve(*state->pendingConflict().conflict(), resolution);
        deliver();
        settle();
        EXPECT_FALSE(state->pendingConflict().conflict().has_value());
        EXPECT_TRUE(shownSheets().isEmpty());
        if (resolution == Kelvo::SyncResolution::useOther) {
            EXPECT_EQ(editorText(), "# Plan\nx\n");
            EXPECT_FALSE(document->isDirty());
            EXPECT_EQ(entries(path(row)), QStringList{"Plan.md"});
            EXPECT_EQ(readFile(path(row + "/Plan.md")), "# Plan\nx\n");
        } else {
            // Both texts stand on disk: this one in the note, the other beside it.
            EXPECT_EQ(readFile(path(row + "/Plan.md")), "# Plan\nabc");
            const QStringList names = entries(path(row));
            ASSERT_EQ(names.size(), 2) << qPrintable(names.join(", "));
            const QString copy = names.first() == "Plan.md" ? names.last() : names.first();
            EXPECT_TRUE(readFile(path(row + "/" + copy)).contains("x\n")) << qPrintable(copy);
            // Later edits go to the note.
            type("d");
            autosave();
            EXPECT_EQ(readFile(path(row + "/Plan.md")), "# Plan\nabcd");
        }
    }
}

// Another program changes the note while the user types on, keys coming
// through the window as from the keyboard: the sheet waits for the keys to
// pause and then shows every one of them; keys already on their way when it
// opens, a Space included, choose nothing.
TEST_F(MainWindowSaveTest, TypingOnThroughAnOutsideChangeLosesNoKeyAndChoosesNothing)
{
    showOnFolder();
    ASSERT_NE(show("Start.md", "# Start\n\nHello\n"), nullptr);
    const auto press = [&](QWindow* into, const QString& keys) {
        for (const QChar key : keys) {
            if (key == u'\r')
                QTest::keyClick(into, Qt::Key_Return);
            else
                QTest::keyClick(into, key.toLatin1());
            settle();
        }
    };
    const auto sheet = [&] { return window->screen().sidebar().conflictSheet(); };

    press(window->windowHandle(), "Wor");
    writeElsewhere(path("Start.md"), "# Start\n\nHello\n\nEXT-B\n");
    state->diskSync().synchronizeWithDisk();
    settle();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    EXPECT_EQ(sheet(), nullptr) << "raised mid-word";
    advance(0.5);
    press(window->windowHandle(), "ld again");
    advance(Kelvo::SidebarView::conflictTypingPause - 0.1);
    settle();
    EXPECT_EQ(sheet(), nullptr) << "raised while the keys still come";
    EXPECT_EQ(editorText(), "# Start\n\nHello\nWorld again");

    advance(0.1);
    settle();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->thisMacPreview(), "# Start\n\nHello\nWorld again");
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet()));
    QWindow* keys = sheet()->windowHandle();
    press(keys, " x\r");
    EXPECT_TRUE(state->pendingConflict().conflict().has_value()) << "a key on its way made a choice";
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->isVisible());

    // After the guard no button holds the keys: Space still chooses nothing,
    // Return keeps this version.
    advance(Kelvo::SyncConflictSheet::keyGuard);
    EXPECT_EQ(qobject_cast<QPushButton*>(QApplication::focusWidget()), nullptr);
    press(keys, " ");
    EXPECT_TRUE(state->pendingConflict().conflict().has_value()) << "Space made a choice";
    press(keys, "\r");
    deliver();
    settle();
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
    EXPECT_EQ(readFile(path("Start.md")), "# Start\n\nHello\nWorld again");
}

// Once the sheet is answered, by a key or a click on any of its buttons, the
// window's shortcuts work at once, keys coming through the window as from
// the keyboard: no click in the note is needed to wake them.
TEST_F(MainWindowSaveTest, TheWindowsShortcutsWorkAtOnceAfterTheConflictSheet)
{
    showOnFolder();
    const auto sheet = [&] { return window->screen().sidebar().conflictSheet(); };
    const auto key = [&](Qt::Key code, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window->windowHandle(), code, modifiers);
        settle();
    };
    struct Row {
        const char* name;
        std::optional<Kelvo::SyncResolution> clicked; // none: Return
    };
    const Row rows[] = {
        {"Return", std::nullopt},
        {"Keep Both", Kelvo::SyncResolution::keepBoth},
        {"Use Other", Kelvo::SyncResolution::useOther},
        {"Keep Mine", Kelvo::SyncResolution::keepMine},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QStringLiteral("Conf%1").arg(++round);
        Kelvo::OpenDocument* document = show(name + ".md", ("# " + name + "\n").toUtf8());
        ASSERT_NE(document, nullptr);
        key(Qt::Key_A);
        ASSERT_EQ(document->text(), "# " + name + "\na");
        writeElsewhere(path(name + ".md"), ("# " + name + "\nx\n").toUtf8());
        state->diskSync().synchronizeWithDisk();
        advance(Kelvo::SidebarView::conflictTypingPause);
        settle();
        ASSERT_NE(sheet(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet()));
        advance(Kelvo::SyncConflictSheet::keyGuard);
        if (row.clicked) {
            QPushButton* button = sheet()->button(*row.clicked);
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::keyClick(sheet()->windowHandle(), Qt::Key_Return);
        }
        deliver();
        settle();
        ASSERT_FALSE(state->pendingConflict().conflict().has_value());
        ASSERT_EQ(sheet(), nullptr);

        key(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(state->quickOpen().isVisible()) << "Ctrl+Shift+P";
        key(Qt::Key_Escape);
        EXPECT_FALSE(state->quickOpen().isVisible());
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_NE(state->activeDocument(), nullptr);
        EXPECT_NE(state->activeDocument(), document) << "Ctrl+N";
    }
}

// The other sheets over the window hand the keys back the same way: an
// alert and the new-folder sheet, answered by a key or a click.
TEST_F(MainWindowSaveTest, TheWindowsShortcutsWorkAtOnceAfterAnAlertOrTheNewFolderSheet)
{
    showOnFolder();
    const auto key = [&](QWindow* into, Qt::Key code, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(into, code, modifiers);
        settle();
    };
    const auto shown = [&]() -> QDialog* {
        const QList<QDialog*> sheets = shownSheets();
        return sheets.isEmpty() ? nullptr : sheets.first();
    };
    struct Row {
        const char* name;
        std::function<void()> raise;
        std::optional<Qt::Key> answer; // none: its button clicked
    };
    const Row rows[] = {
        {"alert, OK clicked",
         [&] { state->pendingAlert().setAlert(Kelvo::AppAlert("Could Not Save Document", QString("Disk full"))); },
         std::nullopt},
        {"alert, Return", [&] { state->pendingAlert().setAlert(Kelvo::AppAlert("Could Not Open", std::nullopt)); },
         Qt::Key_Return},
        {"new folder, Escape", [&] { window->screen().sidebar().requestNewFolder(std::nullopt, "New Folder"); },
         Qt::Key_Escape},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kelvo::OpenDocument* document = show(QStringLiteral("Sheet%1.md").arg(++round), "# Sheet\n");
        ASSERT_NE(document, nullptr);
        row.raise();
        settle();
        QDialog* sheet = shown();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        if (row.answer) {
            key(sheet->windowHandle(), *row.answer);
        } else {
            auto* button = sheet->findChild<QPushButton*>();
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        settle();
        ASSERT_EQ(shown(), nullptr);

        key(window->windowHandle(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(state->quickOpen().isVisible()) << "Ctrl+Shift+P";
        key(window->windowHandle(), Qt::Key_Escape);
        key(window->windowHandle(), Qt::Key_N, Qt::ControlModifier);
        EXPECT_NE(state->activeDocument(), document) << "Ctrl+N";
    }
}

TEST_F(MainWindowSaveTest, AnOutsideChangeIsReloadedWhenNothingIsUnsaved)
{
    showOnFolder();
    Kelvo::OpenDocument* document = show("Plan.md", "# Plan\n");
    ASSERT_NE(document, nullptr);
    type("a");
    autosave();
    ASSERT_EQ(readFile(path("Plan.md")), "# Plan\na");

    writeElsewhere(path("Plan.md"), "# Plan\na\nfrom the sync tool");
    advance(Kelvo::AppState::syncInterval);
    deliver();
    settle();
    EXPECT_EQ(editorText(), "# Plan\na\nfrom the sync tool");
    EXPECT_FALSE(document->isDirty());
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\na\nfrom the sync tool");

    // Typing after the reload is written over the reloaded text, not the old.
    textView()->setSelectedRange({textView()->textStorage().length(), 0});
    type("!");
    autosave();
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\na\nfrom the sync tool!");
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
}

TEST_F(MainWindowSaveTest, LinkedAndInterruptedNotes)
{
    showOnFolder();
    // A symbolic link to a file elsewhere: opened once the user agrees, the
    // file it leads to is written, the link stays.
    QTemporaryDir elsewhere;
    // Its first line names the note, so the save keeps the name.
    writeFile(elsewhere.filePath("Real.md"), "Real\nreal");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("Real.md"), path("Linked.md")));
    EXPECT_EQ(state->open(url("Linked.md"), true), nullptr);
    ASSERT_TRUE(state->folderLinkQuestion().folder().has_value());
    state->urlCommands().answerFolderQuestion(true);
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    textView()->setSelectedRange({textView()->textStorage().length(), 0});
    type("!");
    EXPECT_TRUE(state->documentsController().saveActive());
    deliver();
    EXPECT_TRUE(QFileInfo(path("Linked.md")).isSymLink());
    EXPECT_EQ(readFile(elsewhere.filePath("Real.md")), "Real\nreal!");

    // Leftovers of a killed save: the copy of the note goes, the other is
    // offered beside the note and stays until the user answers, also after
    // a save; one that cannot be offered now is named.
    writeFile(path("Plan.md"), "# Plan\n");
    writeFile(path(".Plan.md.kelvo-write"), "# Plan\n");
    writeFile(path(".Plan.md.kelvo-write-Ab12Cd"), "# Plan\nnewest");
    writeFile(path(".Plan.md.kelvo-write-Zz98Yx"), "# Plan\nolder");
    ASSERT_NE(show("Plan.md", "# Plan\n"), nullptr);
    EXPECT_EQ(entries(),
              (QStringList{".Plan.md.kelvo-write-Ab12Cd", ".Plan.md.kelvo-write-Zz98Yx", "Linked.md", "Plan.md"}));
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const Kelvo::SyncConflict conflict = *state->pendingConflict().conflict();
    EXPECT_EQ(conflict.kind, Kelvo::SyncConflict::Kind::interruptedSave);
    const QString offered = conflict.keptBeside->path();
    const QString named
        = offered.endsWith("Ab12Cd") ? path(".Plan.md.kelvo-write-Zz98Yx") : path(".Plan.md.kelvo-write-Ab12Cd");
    EXPECT_EQ(conflict.otherText, readFile(offered));
    const QString status = state->statusLine().messageText();
    EXPECT_TRUE(status.contains(named)) << qPrintable(status);
    type("more");
    EXPECT_TRUE(state->documentsController().saveActive());
    deliver();
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nmore");
    EXPECT_TRUE(QFile::exists(offered));
    state->resolve(conflict, Kelvo::SyncResolution::keepMine);
    settle();
    EXPECT_FALSE(QFile::exists(offered));
    EXPECT_TRUE(QFile::exists(named));
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nmore");
}

// The child of the test below: a save in place of a note owned by another
// user, killed at the probe KELVO_CRASH_PROBE names.
const bool inPlaceSaveRegistered = KelvoTest::registerChildMode(QStringLiteral("inPlaceSave"), [] {
    Platform::FileSystem::setInjectedWriteFault({.refuseOwnership = true});
    const Editor::MarkdownFile note(Platform::FileURL(qEnvironmentVariable("KELVO_IN_PLACE_NOTE")));
    return Kelvo::NoteWriter::safeWrite(note, qEnvironmentVariable("KELVO_IN_PLACE_TEXT")) ? 0 : 1;
});

// A save in place killed after the new text was written and before the old
// tail was cut leaves a note holding part of each, with the old text beside
// it. Opening the note says the note is torn and offers both, the whole kept
// text as the default; every answer leaves whole texts only, and nothing
// beside the note.
TEST_F(MainWindowSaveTest, AKilledSaveInPlaceIsOfferedWithTheTextKeptBeside)
{
#ifndef KELVO_CRASH_PROBES
    GTEST_SKIP() << "built without crash probes (KELVO_CRASH_PROBES)";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "a note of another user needs root";
    ASSERT_TRUE(inPlaceSaveRegistered);
    showOnFolder();
    const QString old = "# Alpha\nThe owner's text, longer than the text that was being saved over it.\n";
    const QString saved = "# Alpha\nShorter new text.\n";
    const QString mixed = saved + old.mid(saved.size());
    struct Case {
        Kelvo::SyncResolution answer;
        QString note;        // the note afterwards
        QStringList entries; // the folder afterwards
        QString copy;        // the copy's text, when one is made
    };
    const Case cases[] = {
        {Kelvo::SyncResolution::keepMine, mixed, {"Alpha.md"}, {}},
        {Kelvo::SyncResolution::useOther, old, {"Alpha.md"}, {}},
        {Kelvo::SyncResolution::keepBoth,
         mixed,
         {"Alpha (Recovered).md", "Alpha.md"},
         "# Alpha (Recovered)\nThe owner's text, longer than the text that was being saved over it.\n"},
    };
    for (const Case& row : cases) {
        const QString folderName = QString::number(int(row.answer));
        SCOPED_TRACE(qPrintable(folderName));
        QDir(folder.path()).mkdir(folderName);
        const QString note = path(folderName + "/Alpha.md");
        writeFile(note, old.toUtf8());
        ASSERT_EQ(::chown(QFile::encodeName(note).constData(), 65534, 65534), 0);

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KELVO_TEST_CHILD", "inPlaceSave");
        environment.insert("KELVO_IN_PLACE_NOTE", note);
        environment.insert("KELVO_IN_PLACE_TEXT", saved);
        environment.insert("KELVO_CRASH_PROBE", "inPlace.written");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        ASSERT_EQ(readFile(note), mixed);

        ASSERT_NE(state->open(url(folderName + "/Alpha.md"), true), nullptr);
        settle();
        EXPECT_EQ(editorText(), mixed);
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        const Kelvo::SyncConflict conflict = *state->pendingConflict().conflict();
        EXPECT_EQ(conflict.kind, Kelvo::SyncConflict::Kind::interruptedSave);
        EXPECT_EQ(conflict.otherText, old);
        EXPECT_EQ(conflict.keptBeside, Platform::FileURL(path(folderName + "/.Alpha.md.kelvo-write")));
        ASSERT_EQ(shownSheets().size(), 1);
        auto* sheet = window->screen().sidebar().conflictSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(conflict.torn);
        EXPECT_EQ(sheet->findChild<QLabel*>("title")->text(), "A Save Left “Alpha” Torn");
        EXPECT_EQ(sheet->otherPreview(), old);
        const auto* useKept = sheet->findChild<QPushButton*>("Use Kept Text");
        ASSERT_NE(useKept, nullptr);
        EXPECT_TRUE(useKept->isDefault());
        EXPECT_FALSE(sheet->findChild<QPushButton*>("Keep the Note")->isDefault());
        if (row.answer == Kelvo::SyncResolution::keepMine)
            sheet->grab().save(picturesFolder() + "/interrupted-save-sheet.png");

        state->resolve(conflict, row.answer);
        deliver();
        settle();
        EXPECT_FALSE(state->pendingConflict().conflict().has_value());
        EXPECT_TRUE(shownSheets().isEmpty());
        EXPECT_EQ(readFile(note), row.note);
        EXPECT_EQ(editorText(), row.note);
        EXPECT_EQ(entries(path(folderName)), row.entries);
        if (!row.copy.isEmpty()) {
            EXPECT_EQ(readFile(path(folderName + "/Alpha (Recovered).md")), row.copy);
        }
    }
}

// Killed after the new text was synced but before the old text's copy was
// removed: the note holds the whole text that was being saved, which the
// copy's record tells, so the copy goes and nothing is offered.
TEST_F(MainWindowSaveTest, AKilledSaveInPlaceThatHadFinishedOffersNothing)
{
#ifndef KELVO_CRASH_PROBES
    GTEST_SKIP() << "built without crash probes (KELVO_CRASH_PROBES)";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "a note of another user needs root";
    ASSERT_TRUE(inPlaceSaveRegistered);
    showOnFolder();
    const QString note = path("Alpha.md");
    writeFile(note, QByteArray("# Alpha\nThe owner's text.\n"));
    ASSERT_EQ(::chown(QFile::encodeName(note).constData(), 65534, 65534), 0);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVO_TEST_CHILD", "inPlaceSave");
    environment.insert("KELVO_IN_PLACE_NOTE", note);
    environment.insert("KELVO_IN_PLACE_TEXT", "# Alpha\nSaved whole.\n");
    environment.insert("KELVO_CRASH_PROBE", "inPlace.synced");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFile::exists(path(".Alpha.md.kelvo-write")));

    ASSERT_NE(state->open(url("Alpha.md"), true), nullptr);
    settle();
    EXPECT_EQ(editorText(), "# Alpha\nSaved whole.\n");
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
    EXPECT_TRUE(shownSheets().isEmpty());
    EXPECT_FALSE(QFile::exists(path(".Alpha.md.kelvo-write")));
}

// The window's editor takes the application's services: fenced code comes
// out in several colours and a formula becomes a picture, as soon as the
// note is shown. KELVO_PICTURE_DIR keeps a picture of the window to look at.
class MainWindowServicesTest : public MainWindowTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override { environment.editorServices = {}; }
};

TEST_F(MainWindowServicesTest, FencesAreColouredAndFormulasTypeset)
{
    showOnFolder();
    ASSERT_NE(show("Maths.md", "# Colours\n\n```python\ndef area(r):\n    return 3.14 * r ** 2  # circle\n```\n\n"
                               "Inline $e^{i\\pi} + 1 = 0$ and a block:\n\n$$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$\n"),
              nullptr);
    ASSERT_NE(textView(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    const Platform::TextStorage& storage = textView()->textStorage();
    const qsizetype code = storage.string().indexOf(u"def area");
    const qsizetype formula = storage.string().indexOf(u"$$");
    auto colours = [&] {
        QSet<QRgb> found;
        for (qsizetype position = code; position < code + 40; ++position)
            if (const auto colour
                = storage.attributedText().attributeAs<QColor>(Platform::TextAttribute::foregroundColor, position))
                found.insert(colour->rgba());
        return found.size();
    };
    auto hasAttachment = [&] {
        for (qsizetype position = formula; position < storage.length(); ++position)
            if (storage.attributedText().attributes(position).contains(Platform::TextAttribute::kelvoAttachment)
                || storage.attributedText().attributes(position).contains(Platform::TextAttribute::attachment))
                return true;
        return false;
    };
    // Highlighting and typesetting finish on worker threads: a bounded wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return colours() >= 3 && hasAttachment(); }, 10000))
        << colours() << " colours in the fence";

    if (const QString pictures = qEnvironmentVariable("KELVO_PICTURE_DIR"); !pictures.isEmpty())
        window->grab().save(pictures + u"/main-window-maths.png"_qs);
}

// Rows of the sidebar, by path relative to the folder.
QStringList sidebarNotes(Kelvo::MainWindow& window, const QString& root)
{
    QStringList notes;
    for (const auto& row : window.screen().sidebar().tree().treeModel().rows())
        if (!row.node.isDirectory)
            notes << row.node.url.path().mid(root.size() + 1);
    return notes;
}

// A note's folder renamed by another program while the note is open: the
// note follows it, found by the disk check when nothing is unsaved and by the
// autosave when something is, and its text goes to the new place. Nothing
// is made again under the old name, and nothing is said but where it went.
TEST_F(MainWindowSaveTest, ANoteFollowsItsFolderRenamedOutside)
{
    QDir(folder.path()).mkpath("Begin");
    writeFile(path("Begin/Draft.md"), "# Draft\n");
    writeFile(path("Other.md"), "# Other\n");
    showOnFolder();
    state->workspace().setExpanded(url("Begin").standardized(), true);
    Kelvo::OpenDocument* document = show("Begin/Draft.md", "# Draft\n");
    ASSERT_NE(document, nullptr);

    for (const auto& [from, to, typing] : {std::tuple{"Begin", "Begin2", false}, std::tuple{"Begin2", "Begin3", true}}) {
        if (typing)
            type("more");
        ASSERT_TRUE(QDir(folder.path()).rename(from, to));
        if (typing) {
            // The disk check may find the move first: the autosave then
            // comes one delay after it.
            autosave();
            advance(state->settings().autoSaveDelay());
            deliver();
        } else
            state->diskSync().synchronizeWithDisk();
        settle();
        EXPECT_EQ(document->url().path(), path(QString(to) + "/Draft.md")) << to;
        EXPECT_FALSE(state->pendingAlert().alert().has_value()) << to;
        EXPECT_TRUE(state->statusLine().messageText().contains(QString(to) + "/Draft.md"))
            << qPrintable(state->statusLine().messageText());
        EXPECT_FALSE(QFileInfo::exists(path(from))) << from << " made again";
        EXPECT_EQ(state->workspace().selection(), url(QString(to) + "/Draft.md"));
    }
    EXPECT_EQ(readFile(path("Begin3/Draft.md")), "# Draft\nmore");
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(state->session().carets.contains(path("Begin3/Draft.md")), true);
}

// A note's folder deleted by another program while the user types: nothing
// is written into a folder the user removed, the text goes to the store and
// one alert says so, whatever the autosaves after it. Save makes the folder
// again; a click on another note leaves the note with its text kept.
TEST_F(MainWindowSaveTest, ANoteWhoseFolderWasDeletedKeepsItsTextAndLetsTheUserGoOn)
{
    const QString store = Kelvo::AppState::keptUnsavedTextFolder().path();
    QDir(folder.path()).mkpath("Sub");
    writeFile(path("Sub/Draft.md"), "# Draft\n");
    writeFile(path("Other.md"), "# Other\n");
    showOnFolder();
    Kelvo::OpenDocument* document = show("Sub/Draft.md", "# Draft\n");
    ASSERT_NE(document, nullptr);
    const auto alerts = [&] {
        const auto alert = state->pendingAlert().alert();
        state->pendingAlert().setAlert(std::nullopt);
        return alert ? alert->title : QString();
    };

    type("one");
    ASSERT_TRUE(QDir(path("Sub")).removeRecursively());
    autosave();
    EXPECT_EQ(alerts(), "The Note’s Folder Is Gone");
    EXPECT_FALSE(QFileInfo::exists(path("Sub")));
    EXPECT_EQ(readFile(store + "/Draft.md"), "# Draft\none");
    EXPECT_TRUE(state->statusLine().messageText().contains(store + "/Draft.md"));
    type(" two");
    autosave();
    state->diskSync().synchronizeWithDisk();
    EXPECT_EQ(alerts(), "") << "said once";
    EXPECT_EQ(readFile(store + "/Draft.md"), "# Draft\none two");
    EXPECT_TRUE(document->isDirty());

    // Save asked for puts the folder back with the note; the store lets go.
    ASSERT_TRUE(state->documentsController().saveActive());
    EXPECT_EQ(readFile(path("Sub/Draft.md")), "# Draft\none two");
    EXPECT_FALSE(QFileInfo::exists(store + "/Draft.md"));
    EXPECT_EQ(alerts(), "");

    // Gone again: a click on another note is never dead.
    type(" three");
    ASSERT_TRUE(QDir(path("Sub")).removeRecursively());
    autosave();
    EXPECT_EQ(alerts(), "The Note’s Folder Is Gone");
    Kelvo::SidebarTreeView& tree = window->screen().sidebar().tree();
    const auto other = tree.treeModel().indexOf(url("Other.md").standardized().path());
    ASSERT_TRUE(other.has_value());
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(tree.treeModel().index(*other)).center());
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Other.md"));
    EXPECT_EQ(readFile(store + "/Draft.md"), "# Draft\none two three");
    EXPECT_TRUE(state->statusLine().messageText().contains(store + "/Draft.md"));
    EXPECT_FALSE(QFileInfo::exists(path("Sub")));
    // Quitting later leaves the kept text for the next launch.
    EXPECT_TRUE(state->prepareToTerminate());
    EXPECT_EQ(readFile(store + "/Draft.md"), "# Draft\none two three");
}

// A note whose first line asks for another name, its folder deleted: Save
// makes the folder again and writes the note there, under its own name (no
// file stands there to be renamed), without an alert about a rename.
TEST_F(MainWindowSaveTest, SaveMakingTheFolderAgainWritesTheNoteWithoutARenameAlert)
{
    QDir(folder.path()).mkpath("Sub");
    writeFile(path("Sub/gone.md"), "Gone\n\ntext\n");
    showOnFolder();
    Kelvo::OpenDocument* document = show("Sub/gone.md", "Gone\n\ntext\n");
    ASSERT_NE(document, nullptr);

    type("one");
    ASSERT_TRUE(QDir(path("Sub")).removeRecursively());
    autosave();
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    state->pendingAlert().setAlert(std::nullopt);

    ASSERT_TRUE(state->documentsController().saveActive());
    EXPECT_EQ(readFile(path("Sub/gone.md")), "Gone\n\ntext\none");
    EXPECT_FALSE(state->pendingAlert().alert().has_value())
        << state->pendingAlert().alert()->message.value_or(QString()).toStdString();
    EXPECT_FALSE(document->isDirty());
}

// A note deleted behind the editor and written again by the autosave, after
// the scan that saw it go: the sidebar lists it again.
TEST_F(MainWindowSaveTest, ANoteDeletedOutsideAndWrittenAgainIsListedAgain)
{
    writeFile(path("Other.md"), "# Other\n");
    showOnFolder();
    Kelvo::OpenDocument* document = show("Sedme.md", "# Sedme\n");
    ASSERT_NE(document, nullptr);
    state->workspace().rescan();
    settle();
    ASSERT_EQ(sidebarNotes(*window, folder.path()), (QStringList{"Other.md", "Sedme.md"}));

    type("typed");
    // The scan the deletion's event brings, made here: the watcher stays out
    // of it, so no late event of its own lists the note again.
    state->workspace().watcher()->stop();
    ASSERT_TRUE(QFile::remove(path("Sedme.md")));
    state->workspace().rescan();
    settle();
    EXPECT_EQ(sidebarNotes(*window, folder.path()), QStringList{"Other.md"});
    autosave();
    EXPECT_EQ(readFile(path("Sedme.md")), "# Sedme\ntyped");
    advance(Editor::Workspace::rescanDelay);
    settle();
    EXPECT_EQ(sidebarNotes(*window, folder.path()), (QStringList{"Other.md", "Sedme.md"}));
    EXPECT_EQ(state->workspace().notes().size(), 2);
}

} // namespace
