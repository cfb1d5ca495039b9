// Opening, switching and the synchronous save: one open note, a switch only
// after the old note is safe, and a file name that follows the first line.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QUndoStack>

using namespace KelvoStateTest;
using Kelvo::AppState;

using DocumentSwitchTest = AppStateTest;

TEST_F(DocumentSwitchTest, AnotherSpellingOfAnOpenNoteActivatesIt)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("Sub"));
    auto* note = openNote("Plan.md", "from disk", false);
    ASSERT_TRUE(QFile::link(path("Plan.md"), path("Alias.md")));
    writeFile(path("Plan.md"), "changed later"); // never read again

    EXPECT_EQ(state->open(Platform::FileURL::fromPath(path("Sub/../Plan.md")), false), note);
    EXPECT_FALSE(state->activeID().has_value()); // without select nothing changes
    EXPECT_EQ(state->open(url("Alias.md"), true), note);
    EXPECT_EQ(state->activeID(), note->id());
    EXPECT_EQ(note->text(), "from disk");
    EXPECT_EQ(state->documents().size(), 1);
}

TEST_F(DocumentSwitchTest, OpeningASecondNoteReplacesTheFirstAfterSavingIt)
{
    auto* first = openNote("One.md", "One\n");
    first->setText("One\nedited");
    advance(AppState::textSettleDelay);
    ASSERT_TRUE(state->documentsController().hasAutosavePending(first->id()));
    QPointer<Kelvo::OpenDocument> gone(first);

    auto* second = openNote("Two.md", "two");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(state->documents(), (QList<Kelvo::OpenDocument*>{second}));
    EXPECT_EQ(state->activeID(), second->id());
    EXPECT_EQ(readFile(path("One.md")), "One\nedited");
    EXPECT_FALSE(state->documentsController().hasAutosavePending(first->id()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

// A note that cannot be saved is left once its text is safe in the store,
// and the alert says why and where; while a conflict waits, it stays.
TEST_F(DocumentSwitchTest, FailingSaveKeepsTheTextAsideAndSwitches)
{
    auto* first = openNote("One.md", "One\n");
    writeFile(path("Two.md"), "two");
    writeFile(path("Three.md"), "three");
    first->setText("One\nedited");
    diskFull = true;
    Kelvo::OpenDocument* second = state->open(url("Two.md"), true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(state->documents(), (QList<Kelvo::OpenDocument*>{second}));
    const QString kept = Kelvo::AppState::keptUnsavedTextFolder().path() + "/One.md";
    EXPECT_EQ(readFile(kept), "One\nedited");
    EXPECT_EQ(readFile(path("One.md")), "One\n");
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Save Document");
    const QString message = state->pendingAlert().alert()->message.value_or(QString());
    EXPECT_TRUE(message.contains("There isn’t enough space") && message.contains(kept)) << qPrintable(message);

    second->setText("two\nedited");
    writeElsewhere(path("Two.md"), "two\nfrom elsewhere");
    diskFull = false;
    EXPECT_EQ(state->open(url("Three.md"), true), nullptr);
    EXPECT_TRUE(state->pendingConflict().conflict().has_value());
    EXPECT_EQ(state->documents(), (QList<Kelvo::OpenDocument*>{second}));
}

TEST_F(DocumentSwitchTest, UnreadableNoteIsReportedAndChangesNothing)
{
    auto* first = openNote("One.md", "One\n");
    EXPECT_EQ(state->open(url("Missing.md"), true), nullptr);
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Open Document");
    EXPECT_EQ(state->statusLine().message(), state->pendingAlert().alert()->message);
    EXPECT_EQ(state->documents(), (QList<Kelvo::OpenDocument*>{first}));
}

// The number a clash adds goes to the file name alone: the text is what
// was typed, the caret stays, and a later save keeps the numbered name
// rather than counting on.
TEST_F(DocumentSwitchTest, FirstLineNameThatIsTakenNumbersTheFileAlone)
{
    writeFile(path("Other.md"), "another note");
    state->openWorkspace(Platform::FileURL::fromPath(folder.path())); // only its notes follow their first line
    auto* note = openNote("Draft.md", "# Draft\nbody");
    MarkdownEngine::MarkdownEditorView view(MarkdownEngine::MarkdownEditorConfiguration::default_(), note->id());
    view.setText(note->text());
    state->editor().attach(&view);

    // The user retitles the note in the editor; the host copies the text.
    auto& textView = view.textView();
    textView.setSelectedRange({2, 5});
    textView.insertText("Other");
    note->setText(textView.text());
    note->setCaret(7);
    ASSERT_EQ(note->text(), "# Other\nbody");

    ASSERT_TRUE(state->save(note, true));
    EXPECT_FALSE(QFileInfo::exists(path("Draft.md")));
    EXPECT_EQ(readFile(path("Other.md")), "another note");
    EXPECT_EQ(readFile(path("Other 2.md")), "# Other\nbody");
    EXPECT_EQ(note->url().path(), path("Other 2.md"));
    EXPECT_EQ(note->text(), "# Other\nbody");
    EXPECT_EQ(note->caret(), 7);
    EXPECT_FALSE(note->isDirty());
    EXPECT_EQ(state->statusLine().message(), "Saved Other 2");
    EXPECT_EQ(textView.text(), "# Other\nbody");
    EXPECT_EQ(textView.selectedRange(), (Platform::TextRange{7, 0}));

    textView.setSelectedRange({textView.text().size(), 0});
    textView.insertText("!");
    note->setText(textView.text());
    ASSERT_TRUE(state->save(note, false));
    EXPECT_EQ(note->url().path(), path("Other 2.md"));
    EXPECT_EQ(readFile(path("Other 2.md")), "# Other\nbody!");
    EXPECT_FALSE(QFileInfo::exists(path("Other 3.md")));
    EXPECT_EQ(textView.text(), "# Other\nbody!");
}

// A first line holding what a file name cannot (a pasted page often begins
// with an image tag) still names the file, with those characters replaced or
// dropped; a first line that names no file at all leaves the old name, and
// the user is told. The text is saved either way.
TEST_F(DocumentSwitchTest, FirstLineThatAFileNameCannotHoldStillSaves)
{
    struct Case {
        const char* name;
        QString firstLine;
        bool announcing;
        QString savedAs;
        std::optional<QString> told; // the status line; an alert only for a save asked for
    };
    state->openWorkspace(Platform::FileURL::fromPath(folder.path())); // only its notes follow their first line
    const QString keptName = "“Draft.md” was saved under its old name, because its first line cannot name a file.";
    const Case cases[] = {
        {"an image tag", "<img src=\"https://example.com/a.png\">", true, "<img src=\"https---example.com-a.png\">.md",
         "Saved <img src=\"https---example.com-a.png\">"},
        {"a heading with a colon", "# Notes: 2024/05", false, "Notes- 2024-05.md", std::nullopt},
        {"only dots, saved by the user", "...", true, "Draft.md", keptName},
        {"only dots, autosaved", "# ...", false, "Draft.md", keptName},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        state->pendingAlert().setAlert(std::nullopt);
        state->statusLine().setMessage(std::nullopt);
        auto* note = openNote("Draft.md", "draft");
        note->setText(row.firstLine + "\nbody");
        if (row.announcing)
            ASSERT_TRUE(state->documentsController().saveActive());
        else
            runAutosave();
        deliver();
        EXPECT_EQ(readFile(path(row.savedAs)), row.firstLine + "\nbody");
        EXPECT_EQ(note->url().path(), path(row.savedAs));
        EXPECT_EQ(note->text(), row.firstLine + "\nbody"); // the first line is never rewritten
        EXPECT_FALSE(note->isDirty());
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{row.savedAs});
        EXPECT_EQ(state->statusLine().message(), row.told);
        const bool alerted = row.announcing && row.savedAs == "Draft.md";
        ASSERT_EQ(state->pendingAlert().alert().has_value(), alerted);
        if (alerted) {
            EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
            EXPECT_EQ(state->pendingAlert().alert()->message, keptName);
        }
        // Saved again, the name it got holds.
        note->setText(note->text() + "\nmore");
        ASSERT_TRUE(state->save(note, false));
        EXPECT_EQ(readFile(path(row.savedAs)), row.firstLine + "\nbody\nmore");
        state->close(note);
    }
}

TEST_F(DocumentSwitchTest, SaveAsWritesTheNewFileRetitledAndKeepsTheOldOne)
{
    auto* note = openNote("Plan.md", "# Plan\nbody");
    note->setText("# Plan\nbody, edited");
    EXPECT_FALSE(state->saveAs(note, url("Bad:Name.md")));
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");

    chosenLocation = url("Renamed.md");
    state->saveAs(note);
    EXPECT_EQ(readFile(path("Renamed.md")), "# Renamed\nbody, edited");
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nbody");
    EXPECT_EQ(note->url().path(), path("Renamed.md"));
    EXPECT_FALSE(note->isDirty());
}

// The save panel saves Markdown: a name chosen without ".md" gets it, so the
// folder lists the new note.
TEST_F(DocumentSwitchTest, SaveAsGivesANameWithoutTheNoteExtensionOne)
{
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    auto* note = openNote("Plan.md", "# Plan\nbody");
    struct Case {
        const char* chosen;
        const char* saved;
    };
    for (const Case& row : {Case{"Foo", "Foo.md"}, Case{"Notes.txt", "Notes.txt.md"}, Case{"Upper.MD", "Upper.MD"}}) {
        chosenLocation = url(row.chosen);
        state->saveAs(note);
        EXPECT_EQ(note->url().path(), path(row.saved)) << row.chosen;
        EXPECT_TRUE(QFileInfo(path(row.saved)).isFile()) << row.chosen;
        EXPECT_FALSE(QFileInfo::exists(path(row.chosen)) && QString(row.chosen) != row.saved) << row.chosen;
    }
    QStringList listed;
    for (const auto& listedNote : state->workspace().notes())
        listed << listedNote.url().lastPathComponent();
    EXPECT_TRUE(listed.contains("Foo.md")) << listed.join(", ").toStdString();
}

TEST_F(DocumentSwitchTest, SaveAllCountsTheNotesAndCloseWithNothingOpenIsHome)
{
    auto* note = openNote("Plan.md", "Plan\n");
    note->setText("Plan\n!");
    EXPECT_TRUE(state->documentsController().saveAll());
    EXPECT_EQ(state->statusLine().message(), "Saved 1 note(s)");
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\n!");
    EXPECT_TRUE(state->goHome());
    EXPECT_TRUE(state->documents().isEmpty());
    EXPECT_TRUE(state->goHome());
}
