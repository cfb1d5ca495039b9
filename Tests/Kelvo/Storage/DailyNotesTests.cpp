// Daily notes and templates on the state object, over real folders.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Storage/StorageTestSupport.h"

#include <Kelvo/FileListModels/TemplatePickerModel.h>
#include <MarkdownEngine/Coordinator/EditorReveals.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <iostream>

using namespace KelvoStateTest;
using namespace KelvoStorageTest;
using MarkdownEngine::EditorReveal;

using DailyNotesTest = StorageTest;

// Drives the daily notes controller over a real temporary folder and checks the files it writes,
// the document it opens and the messages it leaves. The settings for folder, date format and
// template are used together with the fixture's clock to find a day's file; an existing file is
// opened as it is, a missing one is made first. Stepping starts from the active document instead
// of the clock, so those checks depend on what was opened before. Templates are taken from the
// open workspace, so their files are written before openWorkspace is called.
TEST_F(DailyNotesTest, PathsFollowTheFolderAndFormatSettings)
{
    // today sets the clock and offset counts days from it; expected is relative to Notes. With
    // 2028-02-28, offset 1 gives 2028-02-29 and offset 2 gives 2028-03-01. An empty format falls
    // back to yyyy-MM-dd.
    struct Row {
        const char* name;
        QString folder;
        QString format;
        QDate today;
        int offset;
        QString expected;
    };
    const Row rows[] = {
        {"defaults", "Daily", "", {2026, 3, 5}, 0, "Daily/2026-03-05.md"},
        {"folder trimmed of spaces and slashes",
         " /Journal/ \n",
         "yyyy-MM-dd",
         {2026, 3, 5},
         0,
         "Journal/2026-03-05.md"},
        {"empty folder: the root", "  ", "yyyy-MM-dd", {2026, 3, 5}, 0, "2026-03-05.md"},
        {"slash and colon become dashes", "Daily", "yyyy/MM/dd HH:mm", {2026, 3, 5}, 0, "Daily/2026-03-05 00-00.md"},
        {"into the leap day", "Daily", "yyyy-MM-dd", {2028, 2, 28}, 1, "Daily/2028-02-29.md"},
        {"over the leap day", "Daily", "yyyy-MM-dd", {2028, 2, 28}, 2, "Daily/2028-03-01.md"},
        {"back over a year", "Daily", "yyyy-MM-dd", {2026, 1, 1}, -1, "Daily/2025-12-31.md"},
    };
    mkdir("Notes");
    state->openWorkspace(url("Notes"));
    // Rows share one workspace, but no two expect the same path, so each makes its note new
    // instead of opening an earlier one.
    for (const auto& row : rows) {
        state->settings().setDailyNotesFolder(row.folder);
        state->settings().setDailyNoteDateFormat(row.format);
        // One minute before midnight, yet HH:mm in the format gives 00:00, since a note's day is
        // formatted at its start: yyyy/MM/dd HH:mm becomes 2026/03/05 00:00 and then, with dashes,
        // 2026-03-05 00-00.
        now = QDateTime(row.today, QTime(23, 59));
        ASSERT_TRUE(state->dailyNotes().openDailyNote(row.offset)) << row.name;
        EXPECT_EQ(state->activeDocument()->url(), url("Notes/" + row.expected)) << row.name;
        const QString name = QFileInfo(row.expected).completeBaseName();
        EXPECT_EQ(readFile(path("Notes/" + row.expected)), "# " + name + "\n\n") << row.name;
    }
}

TEST_F(DailyNotesTest, TodaysNoteIsCreatedOnceThenOpened)
{
    EXPECT_FALSE(state->dailyNotes().openDailyNote(0));
    EXPECT_EQ(state->statusLine().messageText(), "Open a folder first.");

    mkdir("Notes");
    state->openWorkspace(url("Notes"));
    ASSERT_TRUE(state->dailyNotes().openDailyNote(0));
    // setText changes only the open document; the save puts the new text on disk, where a second
    // creation would overwrite it and be noticed.
    state->activeDocument()->setText("# 2026-03-05\n\nwritten today\n");
    ASSERT_TRUE(state->save(state->activeDocument(), false));
    ASSERT_TRUE(state->dailyNotes().openDailyNote(0));
    EXPECT_EQ(readFile(path("Notes/Daily/2026-03-05.md")), "# 2026-03-05\n\nwritten today\n");
    EXPECT_EQ(QDir(path("Notes/Daily")).entryList(QDir::Files).size(), 1);
}

TEST_F(DailyNotesTest, NewDailyNoteFromTheTemplateShowsTheNotesDay)
{
    mkdir("Notes/Templates");
    writeFile(path("Notes/Templates/Day Plan.md"), "# {{title}}\nDate: {{date}} {{time}}\n");
    state->openWorkspace(url("Notes"));
    struct Row {
        const char* name;
        QString setting;
        int offset;
        QString file;
        QString text;
    };
    const Row rows[] = {
        // Letter case and ".md" do not matter; placeholders take the note's
        // day at midnight, not the current time.
        {"other letter case", "day plan", 1, "Daily/2026-03-06.md", "# 2026-03-06\nDate: 2026-03-06 00:00\n"},
        {"with extension", "Day Plan.MD", 2, "Daily/2026-03-07.md", "# 2026-03-07\nDate: 2026-03-07 00:00\n"},
        {"no such template: plain note, no message", "Missing", 3, "Daily/2026-03-08.md", "# 2026-03-08\n\n"},
    };
    // The offsets differ so that each row makes a new file. A note that already existed would be
    // opened with its old text and the template setting would have no effect.
    for (const auto& row : rows) {
        state->statusLine().setMessage(std::nullopt);
        state->settings().setDailyNoteTemplate(row.setting);
        ASSERT_TRUE(state->dailyNotes().openDailyNote(row.offset)) << row.name;
        EXPECT_EQ(readFile(path("Notes/" + row.file)), row.text) << row.name;
        EXPECT_FALSE(state->pendingAlert().alert().has_value()) << row.name;
    }
}

// A note a command has just made takes the first keys after its text, never
// before its title (which the file name follows); a note that already
// existed opens where its caret was left.
TEST_F(DailyNotesTest, ANoteJustMadeOpensWithTheCaretAfterItsText)
{
    mkdir("Notes/Templates");
    writeFile(path("Notes/Templates/Meeting.md"), "# {{title}}\nAttendees:\n");
    writeFile(path("Notes/Elsewhere.md"), "elsewhere");
    state->openWorkspace(url("Notes"));
    const auto templates = state->dailyNotes().templateFiles();
    ASSERT_EQ(templates.size(), 1);
    struct Row {
        const char* name;
        std::function<bool()> make;
        QString text;
    };
    // The order counts: the second row leaves the daily template set to Meeting, so the plain note
    // of today has to be made before it.
    const Row rows[] = {
        {"today's note", [&] { return state->dailyNotes().openDailyNote(0); }, "# 2026-03-05\n\n"},
        {"a day's note from the daily template",
         [&] {
             state->settings().setDailyNoteTemplate("Meeting");
             return state->dailyNotes().openDailyNote(1);
         },
         "# 2026-03-06\nAttendees:\n"},
        {"a note from a template",
         [&] { return state->dailyNotes().createNote(templates.first(), "Team Sync") != nullptr; },
         "# Team Sync\nAttendees:\n"},
    };
    for (const Row& row : rows) {
        state->reveals().clear();
        ASSERT_TRUE(row.make()) << row.name;
        const Kelvo::OpenDocument* made = state->activeDocument();
        ASSERT_EQ(made->text(), row.text) << row.name;
        // The caret sits at the end of the text, counted in characters: # 2026-03-05 and two line
        // breaks make 12 + 2 = 14, so for the first row the caret is 14 and the reveal is an empty
        // range at 14.
        EXPECT_EQ(made->caret(), row.text.size()) << row.name;
        EXPECT_EQ(state->reveals().take(), EditorReveal::range({row.text.size(), 0})) << row.name;
    }

    // Today's note again, after another: its own caret, nothing selected.
    state->activeDocument()->setCaret(0);
    ASSERT_NE(state->open(url("Notes/Daily/2026-03-05.md"), true), nullptr);
    // 4 is neither the start nor the end, 14, so finding it again later shows that the place was
    // remembered. captureSession is called while this note is still the active one, before
    // Elsewhere.md takes over.
    state->activeDocument()->setCaret(4);
    state->captureSession();
    ASSERT_NE(state->open(url("Notes/Elsewhere.md"), true), nullptr);
    state->reveals().clear();
    ASSERT_TRUE(state->dailyNotes().openDailyNote(0));
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Daily/2026-03-05.md"));
    EXPECT_EQ(state->activeDocument()->caret(), 4);
    EXPECT_FALSE(state->reveals().hasPending());
}

TEST_F(DailyNotesTest, SteppingSkipsMissingDaysAndOpensTheNoteWhoseNameParsed)
{
    mkdir("Notes/Daily");
    mkdir("Notes/Elsewhere");
    state->settings().setDailyNoteDateFormat("d MMM yyyy");
    writeFile(path("Notes/Daily/1 Mar 2026.md"), "first");
    writeFile(path("Notes/Daily/5 Mar 2026.md"), "fifth");
    // Another form of the 9th that the format still reads: the note of that day.
    writeFile(path("Notes/Daily/9 March 2026.md"), "ninth");
    // Not daily notes: outside the folder, or not Markdown.
    writeFile(path("Notes/Elsewhere/3 Mar 2026.md"), "outside");
    // The 4th and the 3rd lie between the 1st and the 5th, so a step back from the 5th would stop
    // at them if file type or folder were not checked.
    writeFile(path("Notes/Daily/4 Mar 2026.txt"), "text");
    state->openWorkspace(url("Notes"));

    ASSERT_NE(state->open(url("Notes/Elsewhere/3 Mar 2026.md"), true), nullptr);
    // The name reads as a date in the format, but the folder is wrong, so the note has no day and
    // there is nothing to step from.
    EXPECT_FALSE(state->dailyNotes().activeDailyNoteDay().has_value());
    EXPECT_FALSE(state->dailyNotes().hasDailyNote(-1));
    EXPECT_FALSE(state->dailyNotes().stepDailyNote(1));

    ASSERT_NE(state->open(url("Notes/Daily/5 Mar 2026.md"), true), nullptr);
    EXPECT_TRUE(state->dailyNotes().hasDailyNote(-1));
    EXPECT_TRUE(state->dailyNotes().hasDailyNote(1));
    EXPECT_FALSE(state->dailyNotes().hasDailyNote(0));
    // From the 5th to the 9th, past three days without notes. The format would write 9 Mar 2026,
    // so opening 9 March 2026.md shows that the file found is opened, not a name built anew from
    // the date.
    ASSERT_TRUE(state->dailyNotes().stepDailyNote(1));
    EXPECT_EQ(state->activeDocument()->text(), "ninth");
    EXPECT_FALSE(state->dailyNotes().hasDailyNote(1));
    EXPECT_FALSE(state->dailyNotes().stepDailyNote(1));
    ASSERT_TRUE(state->dailyNotes().stepDailyNote(-1));
    EXPECT_EQ(state->activeDocument()->text(), "fifth");
    ASSERT_TRUE(state->dailyNotes().stepDailyNote(-1));
    EXPECT_EQ(state->activeDocument()->text(), "first");
    EXPECT_FALSE(state->dailyNotes().hasDailyNote(-1));
    EXPECT_FALSE(state->dailyNotes().stepDailyNote(-1));
}

TEST_F(DailyNotesTest, NotesFromTemplatesTakeAFreeNameAndRecentsLeaveTemplatesOut)
{
    mkdir("Notes/Templates");
    writeFile(path("Notes/Templates/Meeting.md"), "# {{title}}\n{{date}}\n");
    writeFile(path("Notes/Meeting.md"), "an earlier meeting");
    writeFile(path("Notes/Plan.md"), "plan");
    state->openWorkspace(url("Notes"));
    const auto templates = state->dailyNotes().templateFiles();
    ASSERT_EQ(templates.size(), 1);

    // Without a title the template's own name is used. Meeting.md is taken, so the note becomes
    // Meeting 2, and {{title}} gets that final name, not the one first tried.
    auto* created = state->dailyNotes().createNote(templates.first());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->url(), url("Notes/Meeting 2.md"));
    EXPECT_EQ(readFile(path("Notes/Meeting 2.md")), "# Meeting 2\n2026-03-05\n");
    EXPECT_EQ(readFile(path("Notes/Meeting.md")), "an earlier meeting");

    ASSERT_NE(state->open(url("Notes/Templates/Meeting.md"), true), nullptr);
    ASSERT_NE(state->open(url("Notes/Plan.md"), true), nullptr);
    const auto recents = state->dailyNotes().recentNoteURLs();
    EXPECT_TRUE(recents.contains(url("Notes/Plan.md")));
    EXPECT_TRUE(recents.contains(url("Notes/Meeting 2.md")));
    EXPECT_FALSE(recents.contains(url("Notes/Templates/Meeting.md")));

    // Another folder open: the template is an ordinary recent note again.
    mkdir("Other");
    state->openWorkspace(url("Other"));
    EXPECT_TRUE(state->dailyNotes().recentNoteURLs().contains(url("Notes/Templates/Meeting.md")));
}

TEST_F(DailyNotesTest, TemplateFailuresAreReported)
{
    state->dailyNotes().presentTemplatePicker(Kelvo::TemplatePickerModel::Purpose::newNote);
    EXPECT_EQ(state->statusLine().messageText(), "Open a folder first.");
    EXPECT_FALSE(state->templatePicker().isVisible());

    mkdir("Notes/Templates");
    writeFile(path("Notes/Templates/Broken.md"), "# {{title}}\n");
    state->openWorkspace(url("Notes"));
    state->dailyNotes().presentTemplatePicker(Kelvo::TemplatePickerModel::Purpose::insert);
    EXPECT_TRUE(state->templatePicker().isVisible());

    // A template that disappeared: creating reports it with an alert,
    // inserting only on the status line.
    const auto templates = state->dailyNotes().templateFiles();
    // The list is taken while the file still exists, so the entry outlives the file removed next;
    // the ASSERT also covers the later calls to first, which need a non-empty list.
    ASSERT_EQ(templates.size(), 1);
    ASSERT_TRUE(QFile::remove(path("Notes/Templates/Broken.md")));
    EXPECT_EQ(state->dailyNotes().createNote(templates.first()), nullptr);
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Complete File Operation");
    // Alert and status line are both cleared so that what is found after insertTemplate comes from
    // it and not from the failed createNote.
    state->pendingAlert().setAlert(std::nullopt);
    state->statusLine().setMessage(std::nullopt);
    state->dailyNotes().insertTemplate(templates.first());
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
    EXPECT_FALSE(state->statusLine().messageText().isEmpty());
}
