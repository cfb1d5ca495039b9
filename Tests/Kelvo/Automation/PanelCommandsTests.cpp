// The tag and panel groups and the template words on a real temporary
// workspace, through the runner's perform: reply and model change per row.

#include "Kelvo/Automation/CommandTableTest.h"
#include "Kelvo/Find/FindController.h"
#include "Support/Waiting.h"

#include <Kelvo/Automation/UIDriver.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/FileListModels/TemplatePickerModel.h>
#include <Kelvo/State/AppState.h>
#include <Kelvo/State/OpenDocument.h>

#include <Editor/Search/FolderSearchModel.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace PanelCommandsTest {

using Kelvo::UIDriver;
using KelvoAutomationTest::Row;
using KelvoStateTest::writeFile;

// Runs command words against a live application state and compares each reply and, where a row
// carries a check, the model behind it. SetUp writes two notes and a template but opens nothing,
// so a test can first see how words answer without a workspace and then call openNotes. The rows
// of a run act one after another on the same state, so many expected values come from the rows
// above them. The searchhit words need search() first, because it waits until the results are
// there.
class PanelCommandsTest : public KelvoAutomationTest::CommandTableTest {
protected:
    void SetUp() override
    {
        CommandTableTest::SetUp();
        ASSERT_TRUE(QDir(folder.path()).mkpath(u"Notes/Templates"_qs));
        writeFile(path(u"Notes/Ideas.md"_qs), "# Ideas\n\nalpha one\nbeta\nalpha two\n");
        writeFile(path(u"Notes/Plan.md"_qs), "# Plan\n\nNothing here.\n");
        writeFile(path(u"Notes/Templates/Meeting.md"_qs), "# {{title}}\n\nAgenda\n");
    }
    // Searches now and waits for the background result.
    void search(const QString& query)
    {
        state->folderSearch().setQuery(query);
        state->folderSearch().run();
        // An assert in a helper ends only the helper: after a timeout the test is marked as failed
        // but goes on with its own checks.
        ASSERT_TRUE(KelvoTest::waitUntil([this] { return !state->folderSearch().isSearching(); }));
    }
    Editor::FolderSearchModel& folderSearch() { return state->folderSearch(); }
    Kelvo::QuickOpenModel& quickOpen() { return state->quickOpen(); }
    Kelvo::TemplatePickerModel& picker() { return state->templatePicker(); }
};

TEST_F(PanelCommandsTest, TagWordsShowATagAndSwitchTheSidebar)
{
    // The mode is matched with its exact case, so Tags is refused and the mode set by the row
    // before it stays. The last row then starts from files, which makes its check prove a real
    // switch.
    run({
        {u"tag:project"_qs, u"tag project"_qs,
         [this] {
             EXPECT_EQ(state->sidebar().selectedTag(), u"project"_qs);
             EXPECT_EQ(state->sidebar().mode(), Editor::SidebarMode::tags);
         }},
        // Escapes are turned for the model; the reply repeats the argument.
        {u"tag:a\\nb\\tc"_qs, u"tag a\\nb\\tc"_qs,
         [this] { EXPECT_EQ(state->sidebar().selectedTag(), u"a\nb\tc"_qs); }},
        {u"sidebar:files"_qs, u"sidebar files"_qs,
         [this] { EXPECT_EQ(state->sidebar().mode(), Editor::SidebarMode::files); }},
        {u"sidebar:Tags"_qs, u"no sidebar mode Tags"_qs,
         [this] { EXPECT_EQ(state->sidebar().mode(), Editor::SidebarMode::files); }},
        {u"sidebar"_qs, u"no sidebar mode "_qs},
        {u"sidebar:tags"_qs, u"sidebar tags"_qs,
         [this] { EXPECT_EQ(state->sidebar().mode(), Editor::SidebarMode::tags); }},
    });
}

TEST_F(PanelCommandsTest, FilterSettingsAndTabs)
{
    // Kept as a starting value, because only the difference is tested: settings and settings:yes
    // each add one request, while settings:off hides the settings and adds none.
    const int requests = state->settingsRequestID();
    // No folder is open yet, so the filter counts no files. The refused Theme must leave the tab
    // where the row before put it, until about moves it on.
    run({
        {u"filter:ide"_qs, u"filter ide files=0"_qs},
        {u"settings"_qs, u"settings visible true"_qs, [&] { EXPECT_EQ(state->settingsRequestID(), requests + 1); }},
        {u"settings:yes"_qs, u"settings visible true"_qs, [&] { EXPECT_EQ(state->settingsRequestID(), requests + 2); }},
        {u"settings:off"_qs, u"settings visible false"_qs,
         [&] {
             EXPECT_EQ(state->settingsRequestID(), requests + 2);
             EXPECT_FALSE(state->settingsPresentation().isVisible());
         }},
        {u"tab:theme"_qs, u"tab theme"_qs,
         [this] { EXPECT_EQ(state->settingsPresentation().tab(), Kelvo::SettingsTab::theme); }},
        {u"tab:Theme"_qs, u"no tab Theme"_qs,
         [this] { EXPECT_EQ(state->settingsPresentation().tab(), Kelvo::SettingsTab::theme); }},
        {u"tab:about"_qs, u"tab about"_qs,
         [this] { EXPECT_EQ(state->settingsPresentation().tab(), Kelvo::SettingsTab::about); }},
    });
    openNotes();
    // The same filter now finds Ideas.md alone. Without an argument the filter is emptied, which
    // lets all three files through, the template included, and leaves two blanks in the reply
    // where the text would stand.
    run({
        {u"filter:ide"_qs, u"filter ide files=1"_qs, [this] { EXPECT_EQ(state->workspace().filter(), u"ide"_qs); }},
        {u"filter"_qs, u"filter  files=3"_qs, [this] { EXPECT_EQ(state->workspace().filter(), QString()); }},
    });
}

TEST_F(PanelCommandsTest, SearchWordsSetTheFolderSearch)
{
    openNotes();
    const int focusRequests = folderSearch().focusRequest();
    // The order of the rows matters, because a refused word leaves the model as it was: title
    // keeps the scope names, and fuzzy keeps the phrase option that an earlier row turned on. For
    // the options 1 and true switch on, while yes counts as off.
    run({
        {u"searchscope:names"_qs, u"search scope names"_qs,
         [this] { EXPECT_EQ(folderSearch().scope(), Editor::WorkspaceSearchScope::names); }},
        {u"searchscope:title"_qs, u"invalid search scope"_qs,
         [this] { EXPECT_EQ(folderSearch().scope(), Editor::WorkspaceSearchScope::names); }},
        {u"searchscope:all"_qs, u"search scope all"_qs},
        {u"searchoption:case:1"_qs, u"search option case=true"_qs,
         [this] { EXPECT_TRUE(folderSearch().caseSensitive()); }},
        {u"searchoption:case:yes"_qs, u"search option case=false"_qs,
         [this] { EXPECT_FALSE(folderSearch().caseSensitive()); }},
        {u"searchoption:phrase:true"_qs, u"search option phrase=true"_qs,
         [this] { EXPECT_TRUE(folderSearch().exactPhrase()); }},
        {u"searchoption:regex:1"_qs, u"search option regex=true"_qs,
         [this] { EXPECT_TRUE(folderSearch().regularExpression()); }},
        {u"searchoption:regex:0"_qs, u"search option regex=false"_qs},
        {u"searchoption:case"_qs, u"searchoption needs phrase|case|regex:1|0"_qs},
        {u"searchoption:fuzzy:1"_qs, u"invalid search option"_qs,
         [this] { EXPECT_TRUE(folderSearch().exactPhrase()); }},
        {u"search"_qs, u"search visible true"_qs,
         [&] {
             // Without arguments the word shows the search and asks for the focus exactly once.
             EXPECT_TRUE(state->sidebar().isSearchVisible());
             EXPECT_EQ(folderSearch().focusRequest(), focusRequests + 1);
         }},
        {u"search:on:alpha"_qs, u"search visible true query alpha"_qs,
         [this] { EXPECT_EQ(folderSearch().query(), u"alpha"_qs); }},
        // Hidden and cleared first, then searching for the term while hidden.
        {u"search:off:term"_qs, u"search visible false query term"_qs,
         [this] {
             EXPECT_FALSE(state->sidebar().isSearchVisible());
             EXPECT_EQ(folderSearch().query(), u"term"_qs);
         }},
        {u"search:off"_qs, u"search visible false"_qs, [this] { EXPECT_EQ(folderSearch().query(), QString()); }},
    });
}

TEST_F(PanelCommandsTest, FindShowsTheBarAndCountsTheQuery)
{
    openNotes();
    // The note has to be open before the find words, since the count is taken from its text: alpha
    // one and alpha two give 1 of 2.
    state->open(url(u"Notes/Ideas.md"_qs), true);
    run({
        {u"find:on:alpha"_qs, u"find visible true query alpha count 1 of 2"_qs,
         [this] {
             EXPECT_TRUE(state->find().isFindVisible());
             EXPECT_EQ(state->find().findQuery(), u"alpha"_qs);
         }},
        {u"find:off"_qs, u"find visible false"_qs, [this] { EXPECT_FALSE(state->find().isFindVisible()); }},
        // Its argument is "alpha", not off; there is no query part.
        {u"find::alpha"_qs, u"find visible true"_qs,
         [this] {
             // The query is still the one from the first row, as find:off hides the bar without
             // clearing it.
             EXPECT_TRUE(state->find().isFindVisible());
             EXPECT_EQ(state->find().findQuery(), u"alpha"_qs);
         }},
        {u"find:on:gamma"_qs, u"find visible true query gamma count No Results"_qs},
    });
}

TEST_F(PanelCommandsTest, SearchHitsOpenTheFirstResultOfTheirName)
{
    openNotes();
    // Fills the results that the searchhit words look in.
    search(u"alpha"_qs);
    // One reply serves three mistakes: a line that is not a number, a missing line, and neither
    // name nor line.
    const QString usage = u"usage: searchhit:<name>:<line>"_qs;
    run({
        {u"searchhit:ideas:3"_qs, u"revealed Ideas:3"_qs, [this] { EXPECT_EQ(activeTitle(), u"Ideas"_qs); }},
        {u"searchhit:IDEAS.MD:+5"_qs, u"revealed Ideas:5"_qs},
        {u"searchhit:Ideas:4"_qs, u"Ideas has no hit on line 4"_qs},
        {u"searchhit:Nobody:1"_qs, u"no result for nobody"_qs},
        {u"searchhit:Ideas:twelve"_qs, usage},
        {u"searchhit:Ideas"_qs, usage},
        {u"searchhit"_qs, usage},
    });
}

TEST_F(PanelCommandsTest, QuickOpenMovesWrappingAndOpensTheHighlightedNote)
{
    openNotes();
    // Each step adds to the selection left by the row above and wraps over the three matches: 1 -
    // 2 gives -1, which is row 2, and a step that is no number counts as 1, so 2 + 1 comes round
    // to row 0. Divided by 3, the two largest steps leave 1 and -2, which takes row 0 to 1 and
    // then row 1 to -1, again row 2.
    run({
        {u"quickenter"_qs, u"quick open opened -"_qs},
        {u"quickopen"_qs, u"quick open visible true"_qs, [this] { EXPECT_TRUE(quickOpen().isVisible()); }},
        {u"quickquery:plan"_qs, u"quick open query plan matches 1"_qs},
        {u"quickmove"_qs, u"quick open selection 0"_qs},
        {u"quickquery"_qs, u"quick open query  matches 3"_qs},
        {u"quickmove"_qs, u"quick open selection 1"_qs},
        {u"quickmove:-2"_qs, u"quick open selection 2"_qs},
        {u"quickmove:x"_qs, u"quick open selection 0"_qs},
        // Reduced modulo the rows before the model adds it: no overflow.
        {u"quickmove:9223372036854775807"_qs, u"quick open selection 1"_qs},
        {u"quickmove:-9223372036854775808"_qs, u"quick open selection 2"_qs},
    });
    // Read before quickenter runs, because the list is closed by it and the name is needed for
    // both replies below.
    const QString highlighted = quickOpen().highlighted()->file.name;
    run({
        {u"quickenter"_qs, u"quick open opened "_qs + highlighted,
         [&] {
             EXPECT_FALSE(quickOpen().isVisible());
             EXPECT_EQ(activeTitle(), highlighted);
         }},
        // Nothing highlighted: the note already open is named.
        {u"quickenter"_qs, u"quick open opened "_qs + highlighted},
        {u"quickopen:off"_qs, u"quick open visible false"_qs},
    });
}

TEST_F(PanelCommandsTest, TemplateWordsDriveThePicker)
{
    // Before a folder is open the picker stays hidden, and the reason goes to the status line
    // instead of the reply.
    run({
        {u"template:new"_qs, u"template picker new visible false"_qs,
         [this] { EXPECT_EQ(state->statusLine().message(), u"Open a folder first."_qs); }},
        {u"template:other"_qs, u"template needs new:insert"_qs},
        {u"templateenter"_qs, u"template list is empty"_qs},
    });
    openNotes();
    // With nothing to commit the picker stays open, so the next query can still find Meeting.md.
    // That leaves a single match, where a step of -1 wraps back to row 0.
    run({
        {u"template:new"_qs, u"template picker new visible true"_qs,
         [this] { EXPECT_EQ(picker().purpose(), Kelvo::TemplatePickerModel::Purpose::newNote); }},
        {u"templatequery:zzz"_qs, u"template query zzz matches 0"_qs},
        {u"templateenter"_qs, u"template list is empty"_qs, [this] { EXPECT_TRUE(picker().isVisible()); }},
        {u"templatequery:meet"_qs, u"template query meet matches 1"_qs},
        {u"templatemove:-1"_qs, u"template selection 0"_qs},
        {u"templateenter"_qs, u"template committed Templates/Meeting.md opened Meeting"_qs,
         [this] {
             // The commit closes the picker and writes a new note into Notes, named after the
             // template, with the title placeholder replaced by that name.
             EXPECT_FALSE(picker().isVisible());
             EXPECT_EQ(KelvoStateTest::readFile(path(u"Notes/Meeting.md"_qs)), u"# Meeting\n\nAgenda\n"_qs);
         }},
        {u"template:insert"_qs, u"template picker insert visible true"_qs,
         [this] { EXPECT_EQ(picker().purpose(), Kelvo::TemplatePickerModel::Purpose::insert); }},
    });
}

// Numbers that are not finite answer as no number: a step of 1, the usage
// reply of "searchhit".
TEST_F(PanelCommandsTest, NonFiniteNumbersAnswerAsNoNumber)
{
    openNotes();
    search(u"alpha"_qs);
    perform(u"quickopen"_qs);
    perform(u"template:new"_qs);
    // The selections expected below rest on these sizes: quick open wraps over three rows, and the
    // single template keeps its selection at 0.
    ASSERT_EQ(quickOpen().matches().size(), 3);
    ASSERT_EQ(picker().matches().size(), 1);
    int selection = 0;
    // 1e999 is too large for a double, so it belongs with the infinities.
    for (const QString& value : {u"nan"_qs, u"inf"_qs, u"-inf"_qs, u"1e999"_qs}) {
        // The selection carries over from one value to the next. With a step of 1 each time it
        // goes 1, 2, 0, 1 over the four values.
        selection = (selection + 1) % 3;
        // The title stays at "-", which shows that the refused searchhit opened no note.
        run({
            {u"searchhit:Ideas:"_qs + value, u"usage: searchhit:<name>:<line>"_qs,
             [this] { EXPECT_EQ(activeTitle(), u"-"_qs); }},
            {u"quickmove:"_qs + value, u"quick open selection "_qs + QString::number(selection)},
            {u"templatemove:"_qs + value, u"template selection 0"_qs},
        });
    }
}

} // namespace PanelCommandsTest
