// Bringing notes into view (search hits, the file tree, the search panels)
// and the tag refresh with its cached listing.

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/DocumentIndex/DocumentIndex.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtTest/QSignalSpy>

using namespace KelvoStateTest;
using Kelvo::AppState;
using MarkdownEngine::EditorReveal;

namespace {

// Tests start with a workspace open on the temporary folder, holding one note of three lines and
// an empty subfolder. Both are created before openWorkspace, so no test has to rescan to have them
// listed.
class RevealTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        ASSERT_TRUE(QDir(folder.path()).mkpath("Notes/Inner"));
        writeFile(path("Notes/Plan.md"), "# Plan\nfirst line\nsecond line\n");
        state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    }
};

} // namespace

TEST_F(RevealTest, SearchHitOpensTheNoteAndQueuesWhatItPointsAt)
{
    const auto file = Editor::WorkspaceFile::make(url("Notes/Plan.md"), state->workspace().root());
    const auto hit
        = [](int line, const QString& preview, Platform::TextRange match, std::optional<Platform::TextRange> range) {
              Editor::WorkspaceSearch::Hit made;
              made.line = line;
              made.preview = preview;
              made.match = match;
              made.documentRange = range;
              return made;
          };
    struct Case {
        const char* name;
        Editor::WorkspaceSearch::Hit hit;
        std::optional<EditorReveal> queued;
    };
    const Case cases[] = {
        {"a name hit points at no line", hit(0, "Plan", {0, 4}, std::nullopt), std::nullopt},
        {"a range is revealed exactly", hit(3, "second line", {0, 6}, Platform::TextRange{19, 6}),
         EditorReveal::range({19, 6})},
        {"no range: the matched text on its line", hit(3, "second line", {7, 4}, std::nullopt),
         EditorReveal::find("line", 3)},
        {"an empty match: the whole preview", hit(2, "first line", {0, 0}, std::nullopt),
         EditorReveal::find("first line", 2)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Emptied for each row so that a request left by an earlier one cannot pass for this row's
        // result, which matters most where nothing is expected.
        state->reveals().clear();
        state->reveal(file, row.hit);
        ASSERT_NE(state->activeDocument(), nullptr);
        EXPECT_EQ(state->activeDocument()->url(), url("Notes/Plan.md"));
        // No editor is attached, so the request stays queued for it.
        EXPECT_EQ(state->reveals().take(), row.queued);
    }
}

TEST_F(RevealTest, RevealingInTheSidebarShowsTheFileTreeSelectsAndScrollsEachTime)
{
    state->settings().setShowsSidebar(false);
    state->sidebar().setMode(Editor::SidebarMode::tags);
    state->folderSearch().setQuery("line");
    state->showFolderSearch();
    // showFolderSearch() switches the sidebar to the file tree, so the tag mode is set once more.
    // Otherwise the mode check after the reveal would hold without the reveal doing anything.
    state->sidebar().setMode(Editor::SidebarMode::tags);
    ASSERT_TRUE(state->folderSearch().isActive());

    // Revealing a folder ends the search that covers the tree, selects the folder and also expands
    // it.
    state->revealInSidebar(url("Notes/Inner"));
    EXPECT_TRUE(state->settings().showsSidebar());
    EXPECT_EQ(state->sidebar().mode(), Editor::SidebarMode::files);
    EXPECT_FALSE(state->sidebar().isSearchVisible());
    EXPECT_FALSE(state->folderSearch().isActive());
    EXPECT_EQ(state->workspace().selection(), url("Notes/Inner"));
    EXPECT_TRUE(state->workspace().isExpanded(url("Notes/Inner")));
    ASSERT_TRUE(state->sidebar().reveal().has_value());
    const int token = state->sidebar().reveal()->token;

    // The token goes up by one with each request, so asking twice for the same note still makes
    // two distinct requests: the URL is equal, but the token has moved by 2. Without it, a
    // repeated reveal would compare equal to the last and could not be told apart.
    state->revealInSidebar(url("Notes/Plan.md"));
    state->revealInSidebar(url("Notes/Plan.md"));
    EXPECT_EQ(state->sidebar().reveal(), (Kelvo::SidebarReveal{url("Notes/Plan.md"), token + 2}));

    // An item that vanished is still selected and asked for.
    state->revealInSidebar(url("Notes/Gone.md"));
    EXPECT_EQ(state->workspace().selection(), url("Notes/Gone.md"));
    EXPECT_EQ(state->sidebar().reveal()->token, token + 3);
}

// Showing the panel and searching are separate states: with no query the panel is visible while
// isActive() stays false. The focus request is a counter, so the test compares it with the value
// read beforehand instead of a fixed number.
TEST_F(RevealTest, SearchPanelsShowAndHide)
{
    state->settings().setShowsSidebar(false);
    state->sidebar().setMode(Editor::SidebarMode::tags);
    const int focusRequest = state->folderSearch().focusRequest();
    state->showFolderSearch();
    EXPECT_TRUE(state->settings().showsSidebar());
    EXPECT_EQ(state->sidebar().mode(), Editor::SidebarMode::files);
    EXPECT_TRUE(state->sidebar().isSearchVisible());
    EXPECT_EQ(state->folderSearch().focusRequest(), focusRequest + 1);
    EXPECT_FALSE(state->folderSearch().isActive()); // nothing to search for yet
    state->closeFolderSearch();
    EXPECT_FALSE(state->sidebar().isSearchVisible());
    EXPECT_FALSE(state->folderSearch().isActive());

    QSignalSpy announced(state.get(), &AppState::aboutToChange);
    state->toggleQuickOpen();
    EXPECT_TRUE(state->quickOpen().isVisible());
    state->toggleQuickOpen();
    EXPECT_FALSE(state->quickOpen().isVisible());
    // A lower bound, since a single toggle may announce more than one change.
    EXPECT_GE(announced.size(), 2);
}

// --- Tags ---

namespace {

class TagRefreshTest : public AppStateTest {
protected:
    // Bounded wait for the background scan to be applied.
    bool waitForScan()
    {
        // This limit runs on real time, unlike the delays that the tests step through with
        // advance(). Events are processed before the first check, and the wait returns true at
        // once if no scan is running, so a caller must have let the delay pass first.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!state->tags().isScanning())
                return true;
        }
        return false;
    }
};

} // namespace

// Each call to refreshTags() restarts the delay. With calls at 0, 0.3, 0.6 and 0.9 the loop ends
// at 1.2, so the next step takes off the 0.3 already passed and stops 0.001 short of the delay
// after the last call. The final 0.001 starts the scan.
TEST_F(TagRefreshTest, ABurstGivesOneScanHalfASecondAfterTheLastCallWithUnsavedText)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    writeFile(path("Notes/Saved.md"), "Saved #kept\n");
    state->openWorkspace(url("Notes"));
    auto* note = openNote("Notes/Open.md", "Open\n");
    state->workspace().rescan();
    // The tag is put into the open document and not saved here, while "kept" comes from a file
    // that was never opened. Finding both shows that the scan joins document texts with files on
    // disk.
    note->setText("Open #typed\n");
    // The document index lists the notes, which asks for a scan of its own.
    QCoreApplication::processEvents();

    // Attached after the events above are handled, so the count covers the burst alone.
    QSignalSpy scanning(&state->tags(), &Editor::TagIndex::isScanningChanged);
    for (int call = 0; call < 4; ++call) {
        state->refreshTags();
        advance(0.3);
    }
    advance(AppState::tagRefreshDelay - 0.3 - 0.001);
    EXPECT_FALSE(state->tags().isScanning());
    EXPECT_EQ(scanning.size(), 0);
    advance(0.001);
    EXPECT_TRUE(state->tags().isScanning());
    ASSERT_TRUE(waitForScan());
    EXPECT_EQ(scanning.size(), 2); // one scan: started, finished
    EXPECT_TRUE(state->tags().names().contains("typed"));
    EXPECT_TRUE(state->tags().names().contains("kept"));
}

// The listing is cached under a key made of the root path, "#" and the index generation. Before a
// folder is opened the key begins with the "#" and the listing has no files.
TEST_F(TagRefreshTest, TheListingIsKeptWhileRootAndGenerationHold)
{
    state->refreshTags();
    const QString generation = QString::number(state->index().generation());
    ASSERT_TRUE(state->tagListing().has_value());
    EXPECT_EQ(state->tagListing()->key, "#" + generation);
    EXPECT_TRUE(state->tagListing()->files.isEmpty());

    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    writeFile(path("Notes/One.md"), "One");
    state->openWorkspace(url("Notes"));
    state->refreshTags();
    // The generation is read again after the refresh, because the number taken before the folder
    // was opened need not hold for it.
    const QString key = url("Notes").path() + "#" + QString::number(state->index().generation());
    EXPECT_EQ(state->tagListing()->key, key);
    ASSERT_EQ(state->tagListing()->files.size(), 1);

    // A note the workspace has not seen yet: the key holds, so does the list.
    writeFile(path("Notes/Two.md"), "Two");
    state->refreshTags();
    EXPECT_EQ(state->tagListing()->key, key);
    EXPECT_EQ(state->tagListing()->files.size(), 1);
}

// Another folder, opened as a second launch opens it (no note, no editor,
// nobody asking for tags): the old folder's tags go at once, and the new
// folder's are scanned, body and front-matter tags, once its notes are listed.
TEST_F(TagRefreshTest, AnotherFolderEmptiesTheTagsAtOnceAndScansItsOwn)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("Small"));
    ASSERT_TRUE(QDir(folder.path()).mkpath("Big/Deep"));
    writeFile(path("Small/One.md"), "One #tag\n");
    writeFile(path("Big/Front.md"), "---\ntitle: Front\ntags: [lang/js, status]\n---\n# Front\n");
    writeFile(path("Big/Deep/Body.md"), "Body #status and #topic\n");
    writeFile(path("Big/Plain.md"), "No tags\n");
    state->openWorkspace(url("Small"));
    QCoreApplication::processEvents();
    advance(AppState::tagRefreshDelay);
    // Until something asks for tags, listing the notes reads none for them.
    EXPECT_TRUE(state->tags().isEmpty());
    // The tag sidebar asks, as it does when first shown.
    state->refreshTags();
    advance(AppState::tagRefreshDelay);
    ASSERT_TRUE(waitForScan());
    ASSERT_EQ(state->tags().names(), QStringList{"tag"});

    state->openWorkspace(url("Big"));
    // Checked before any event is processed, so the tags must be emptied inside openWorkspace()
    // itself and not when the new scan reports.
    EXPECT_TRUE(state->tags().isEmpty()) << "the old folder's tags, shown on";
    EXPECT_EQ(state->tags().names(), QStringList());
    QCoreApplication::processEvents(); // the document index lists the new notes
    // The order matters: the listing is what asks for the scan, so its events have to run before
    // the clock moves, or the delay would pass with no request waiting.
    advance(AppState::tagRefreshDelay);
    ASSERT_TRUE(waitForScan());
    // "status" comes first with two notes, one naming it in its front matter and one in its body.
    // "lang/js" and "topic" have one note each and follow by name.
    EXPECT_EQ(state->tags().names(), (QStringList{"status", "lang/js", "topic"}));
    EXPECT_EQ(state->tags().notes("status").size(), 2);

    // The same folder again keeps what it shows.
    state->openWorkspace(url("Big"));
    // Read straight after the call with no wait, so tags that were emptied and scanned again would
    // show up as missing here.
    EXPECT_EQ(state->tags().names().size(), 3);
}

// Focus mode only keeps the sidebar hidden. The tag is selected and the mode switched in every
// row, so the sidebar is already set to that tag if it is shown later.
TEST_F(TagRefreshTest, AnEditorTagShowsTheTagSidebarUnlessInFocusMode)
{
    struct Case {
        bool focusMode;
        bool showsSidebar;
        bool shownAfter;
    };
    for (const Case& row : {Case{false, false, true}, Case{false, true, true}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "focus " << row.focusMode << ", sidebar " << row.showsSidebar);
        state->settings().setFocusMode(row.focusMode);
        state->settings().setShowsSidebar(row.showsSidebar);
        // Put back for each row, since the row before leaves the mode at tags and the check below
        // would then prove nothing.
        state->sidebar().setMode(Editor::SidebarMode::files);
        state->selectTagFromEditor("project/alpha");
        EXPECT_EQ(state->sidebar().selectedTag(), "project/alpha");
        EXPECT_EQ(state->sidebar().mode(), Editor::SidebarMode::tags);
        EXPECT_EQ(state->settings().showsSidebar(), row.shownAfter);
    }
}
