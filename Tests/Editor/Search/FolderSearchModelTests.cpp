/*
 * Exercises the folder search model with real files in a temporary folder, a hand-driven clock and
 * the real background pool. The fixture plugs recording callbacks into the model, so tests can see
 * when files are listed, which hits are opened and which folders are revealed. A typical search
 * sets a query, advances the clock past the typing delay, then lets the pool finish and delivers
 * its result through the Qt event loop. Skipping either step leaves the old result in place, which
 * some tests use to check state while a search is still under way.
 */
#include <Editor/Search/FolderSearchModel.h>

#include "Editor/Links/LinksTestSupport.h"

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Editor;
using Platform::Scheduler;

namespace {

class FolderSearchTest : public ::testing::Test {
protected:
    FolderSearchTest()
    {
        // The counter shows when a search really starts, because the model asks for its files at
        // that point and not when the query is set.
        model.listFiles = [this] {
            ++listings;
            return files;
        };
        model.listFolders = [this] { return folders; };
        model.openHit = [this](const WorkspaceFile& file, const WorkspaceSearch::Hit& hit) {
            // Each opened hit is recorded as path#id, such as "four.md#0", so one string
            // comparison checks both the file and the hit.
            opened << file.relativePath + u'#' + QString::number(hit.id);
        };
        model.revealInTree = [this](const Platform::FileURL& url) { revealed << url.path(); };
    }

    // Puts the text on disk and returns the matching entry. The caller must still add that entry
    // to files, or the model will never see it.
    WorkspaceFile write(const QString& relativePath, const QString& text)
    {
        LinksTest::writeFile(folder.path() + u'/' + relativePath, text.toUtf8());
        return LinksTest::note(folder.path(), relativePath);
    }
    // Background work is real: wait for the pool, then deliver its result.
    void settle()
    {
        Platform::Background::waitForIdle(10000);
        QCoreApplication::processEvents();
        // A second pass handles events that were queued while the first was being delivered.
        QCoreApplication::processEvents();
    }
    void typeAndWait(const QString& query)
    {
        model.setQuery(query);
        // 0.2 seconds is the full typing delay, so the search starts inside this call without any
        // real waiting.
        scheduler->advance(Scheduler::seconds(0.2));
        settle();
    }
    QStringList ids() const
    {
        QStringList list;
        for (const auto& item : model.items())
            list << item.id;
        return list;
    }

    QTemporaryDir folder;
    QList<WorkspaceFile> files;
    QList<WorkspaceFolder> folders;
    int listings = 0;
    QStringList opened;
    QStringList revealed;
    // Must stay above model, whose initialiser uses it. Since model is declared last, it is also
    // destroyed first, while the members its callbacks capture still exist.
    std::shared_ptr<Platform::ManualScheduler> scheduler = std::make_shared<Platform::ManualScheduler>();
    FolderSearchModel model{scheduler};
};

TEST_F(FolderSearchTest, TypingQuicklyRunsOneSearchForTheLastQuery)
{
    files = {write(u"a.md"_qs, u"a only"_qs), write(u"b.md"_qs, u"ab here"_qs)};
    model.setQuery(u"a"_qs);
    EXPECT_TRUE(model.isActive());
    EXPECT_TRUE(model.isSearching());
    scheduler->advance(Scheduler::seconds(0.1));
    model.setQuery(u"ab"_qs);
    // 0.29 seconds have now passed since "a" but only 0.19 since "ab". No listing yet shows that
    // the second query restarted the delay; the next 0.01 completes it.
    scheduler->advance(Scheduler::seconds(0.19));
    EXPECT_EQ(listings, 0);
    scheduler->advance(Scheduler::seconds(0.01));
    settle();
    EXPECT_EQ(listings, 1);
    EXPECT_FALSE(model.isSearching());
    ASSERT_EQ(model.result().files.size(), 1);
    EXPECT_EQ(model.result().files[0].file.relativePath, u"b.md"_qs);
    EXPECT_EQ(model.highlightedID(), u"f:b.md"_qs);

    // Blank: inactive, emptied, nothing highlighted or folded.
    model.toggleCollapsed(model.result().files[0]);
    model.setQuery(u"   "_qs);
    EXPECT_FALSE(model.isActive());
    EXPECT_TRUE(model.result().isEmpty());
    EXPECT_EQ(model.highlightedID(), std::nullopt);
    EXPECT_TRUE(model.collapsed().isEmpty());
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST_F(FolderSearchTest, TogglesScheduleOnlyWhileActiveAndKeepFolding)
{
    files = {write(u"a.md"_qs, u"Word\nword\n"_qs)};
    model.setCaseSensitive(true);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    model.setCaseSensitive(false);

    typeAndWait(u"Word"_qs);
    // Case is ignored at first, so both "Word" and "word" count; with case sensitivity on, only
    // the first remains.
    EXPECT_EQ(model.result().hitCount, 2);
    model.showAllHits(model.result().files[0]);
    model.setCaseSensitive(true);
    EXPECT_EQ(scheduler->pendingCount(), 1u);
    EXPECT_TRUE(model.isSearching());
    scheduler->advance(Scheduler::seconds(0.2));
    settle();
    EXPECT_EQ(model.result().hitCount, 1);
    EXPECT_EQ(model.expanded(), QSet<QString>{u"a.md"_qs});
    // Storing the same value schedules again; refresh does too while active.
    model.setCaseSensitive(true);
    EXPECT_EQ(scheduler->pendingCount(), 1u);
    scheduler->advance(Scheduler::seconds(0.2));
    settle();
    // One listing for the typed query, one for the toggle and one for storing the same value
    // again.
    EXPECT_EQ(listings, 3);

    // Whole words come from the owner's options.
    model.options = [] {
        WorkspaceSearchOptions options;
        options.wholeWord = true;
        return options;
    };
    // "Wor" is only the start of "Word", so a whole-word search finds nothing.
    typeAndWait(u"Wor"_qs);
    EXPECT_TRUE(model.result().isEmpty());
}

TEST_F(FolderSearchTest, ActivatingSearchesAtOnceOnlyWithAQuery)
{
    files = {write(u"a.md"_qs, u"hello"_qs)};
    model.activate(true);
    EXPECT_EQ(model.focusRequest(), 1);
    EXPECT_FALSE(model.isActive());
    EXPECT_EQ(listings, 0);

    model.setQuery(u"hello"_qs);
    model.deactivate();
    EXPECT_EQ(model.query(), QString());
    model.setQuery(u"hello"_qs);
    model.deactivate();
    // The query is gone, so activation waits for typing.
    model.activate(false);
    EXPECT_FALSE(model.isActive());

    model.setQuery(u"hello"_qs);
    model.activate(false);
    // Checked before settle(): the files are listed inside activate() itself, and only the search
    // result arrives later.
    EXPECT_EQ(listings, 1); // no delay
    settle();
    EXPECT_EQ(model.result().files.size(), 1);
    EXPECT_EQ(model.focusRequest(), 1);

    // run() searches even while inactive.
    model.refresh();
    EXPECT_EQ(scheduler->pendingCount(), 1u);
}

TEST_F(FolderSearchTest, LateResultsAreDropped)
{
    files = {write(u"a.md"_qs, u"alpha beta"_qs), write(u"b.md"_qs, u"beta"_qs)};
    // After clearing.
    model.setQuery(u"alpha"_qs);
    // run() skips the typing delay, so a search is already under way when the query is cleared.
    model.run();
    model.setQuery(QString());
    settle();
    EXPECT_TRUE(model.result().isEmpty());
    // After deactivation.
    model.setQuery(u"alpha"_qs);
    model.run();
    model.deactivate();
    settle();
    EXPECT_TRUE(model.result().isEmpty());
    EXPECT_FALSE(model.isSearching());
    // After a newer search: whichever worker ends first, the newer result stands.
    for (int round = 0; round < 5; ++round) {
        model.setQuery(u"beta"_qs);
        model.run();
        model.setQuery(u"alpha"_qs);
        model.run();
        settle();
        // "alpha" is in a.md only while "beta" is in both files, so a count of one proves that the
        // "alpha" result won.
        ASSERT_EQ(model.result().files.size(), 1);
        model.setQuery(QString());
    }
    // Released while a search runs: left alone.
    auto* doomed = new FolderSearchModel(scheduler);
    doomed->listFiles = [this] { return files; };
    doomed->setQuery(u"alpha"_qs);
    doomed->run();
    // There is nothing to assert afterwards: the test passes if delivering the late result does
    // not touch the deleted model.
    delete doomed;
    settle();
}

TEST_F(FolderSearchTest, RowsFoldingAndHighlight)
{
    files = {write(u"four.md"_qs, u"x1\nx2\nx3\nx4\n"_qs), write(u"three.md"_qs, u"x1\nx2\nx3\n"_qs)};
    WorkspaceFolder rootFolder(Platform::FileURL(folder.path()), QString(), 0);
    folders = {rootFolder};
    // The root folder's name is the temporary folder's: search by its name.
    typeAndWait(u"x"_qs);
    ASSERT_EQ(model.result().files.size(), 2);
    const auto four = model.result().files[0];
    const auto three = model.result().files[1];
    EXPECT_EQ(model.visibleHits(four).size(), 3);
    // Three hits per file are shown until showAllHits() is called, so four.md hides one of its
    // four.
    EXPECT_EQ(model.hiddenHitCount(four), 1);
    EXPECT_EQ(model.visibleHits(three).size(), 3);
    EXPECT_EQ(model.hiddenHitCount(three), 0);
    // Every line, such as "x1\n", is three characters long, so the hits have ids 0, 3, 6 and, for
    // the hidden one, 9.
    QStringList expected = {u"f:four.md"_qs,  u"h:four.md#0"_qs,  u"h:four.md#3"_qs,  u"h:four.md#6"_qs,
                            u"f:three.md"_qs, u"h:three.md#0"_qs, u"h:three.md#3"_qs, u"h:three.md#6"_qs};
    // The temporary folder's name is random and may contain an "x", which adds a folder row at the
    // top.
    const bool folderMatched = !model.result().folders.isEmpty();
    if (folderMatched)
        expected.prepend(u"d:"_qs + folder.path());
    EXPECT_EQ(ids(), expected);

    model.showAllHits(four);
    EXPECT_EQ(model.visibleHits(four).size(), 4);
    EXPECT_EQ(model.hiddenHitCount(four), 0);

    // Highlight moves without wrapping.
    model.setHighlightedID(std::nullopt);
    // With nothing highlighted, moving up starts at the last row and moving down at the first.
    model.moveHighlight(-1);
    EXPECT_EQ(model.highlightedID(), ids().last());
    model.moveHighlight(1);
    EXPECT_EQ(model.highlightedID(), ids().last());
    model.setHighlightedID(std::nullopt);
    model.moveHighlight(1);
    EXPECT_EQ(model.highlightedID(), ids().first());
    model.moveHighlight(-1);
    EXPECT_EQ(model.highlightedID(), ids().first());
    model.moveHighlight(1);
    // A step beyond the end stops at the last row.
    model.moveHighlight(100);
    EXPECT_EQ(model.highlightedID(), ids().last());

    // Folding a file whose hit row is highlighted moves to the file row.
    model.setHighlightedID(u"h:four.md#3"_qs);
    model.toggleCollapsed(four);
    EXPECT_EQ(model.highlightedID(), u"f:four.md"_qs);
    // Folding outranks the earlier showAllHits(): the file is still expanded, yet no hits are
    // visible.
    EXPECT_TRUE(model.visibleHits(four).isEmpty());
    EXPECT_EQ(model.hiddenHitCount(four), 0);

    // Activation.
    EXPECT_TRUE(model.activateHighlighted());
    // Activating a file row opens that file's first hit.
    EXPECT_EQ(opened, QStringList{u"four.md#0"_qs});
    // The highlight accepts an id that has no row; activation then reports false and opens
    // nothing.
    model.setHighlightedID(u"h:gone.md#1"_qs);
    EXPECT_FALSE(model.activateHighlighted());
    model.setHighlightedID(std::nullopt);
    EXPECT_FALSE(model.activateHighlighted());
    model.activate(FolderSearchModel::FileTarget{four.file, std::nullopt});
    // A file target without a hit opens nothing, so the count stays at one.
    EXPECT_EQ(opened.size(), 1);
    model.activate(FolderSearchModel::FolderTarget{rootFolder});
    EXPECT_EQ(revealed, QStringList{folder.path()});
    model.openHit = nullptr;
    // Activating a hit must be harmless when no openHit callback is set.
    model.activate(FolderSearchModel::HitTarget{four.file, four.hits[0]});

    // A new result keeps a highlight whose row still exists, else the first row.
    model.setHighlightedID(u"f:three.md"_qs);
    model.refresh();
    scheduler->advance(Scheduler::seconds(0.2));
    settle();
    EXPECT_EQ(model.highlightedID(), u"f:three.md"_qs);
    // Refreshing the same query keeps four.md folded, whereas the empty result below drops both
    // folding and expansion.
    EXPECT_EQ(model.collapsed(), QSet<QString>{u"four.md"_qs});
    typeAndWait(u"nothing matches this"_qs);
    EXPECT_EQ(model.highlightedID(), std::nullopt);
    EXPECT_TRUE(model.collapsed().isEmpty());
    EXPECT_TRUE(model.expanded().isEmpty());
}

TEST_F(FolderSearchTest, RowIDs)
{
    const WorkspaceFile file = LinksTest::note(folder.path(), u"sub/n.md"_qs);
    WorkspaceSearch::Hit hit;
    hit.id = 42;
    EXPECT_EQ(FolderSearchModel::id(file), u"f:sub/n.md"_qs);
    EXPECT_EQ(FolderSearchModel::id(file, hit), u"h:sub/n.md#42"_qs);
    EXPECT_EQ(FolderSearchModel::id(WorkspaceFolder(Platform::FileURL(u"/w/x"_qs), u"x"_qs, 0)), u"d:x"_qs);
    // The root folder has an empty relative path, so its id falls back to the full path instead of
    // a bare "d:".
    EXPECT_EQ(FolderSearchModel::id(WorkspaceFolder(Platform::FileURL(u"/w"_qs), QString(), 0)), u"d:/w"_qs);
}

} // namespace
