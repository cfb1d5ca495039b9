/*
 * Drives the layout model through debounce, background build and layout while the test controls
 * the time. An update waits on the scheduler, the due build runs in the gated builder on another
 * thread, its result returns through the main thread's event loop, and a shown graph then starts a
 * layout whose frames arrive the same way. Scheduler and display clocks are manual, but the build
 * and layout threads are real. A test therefore advances the scheduler or fires a display frame
 * first, then pumps events, and checks after that.
 */
#include "GraphTestSupport.h"

#include <Editor/Graph/GraphLayoutModel.h>

#include <Platform/Core/Scheduler.h>
#include <Platform/Display/DisplayClock.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace Editor;
using GraphTest::note;

namespace {

using Platform::Scheduler;

// Builds a chain of the sources' notes (with the root name as the first
// note's title, so tests can tell builds apart). While closed, each build
// waits at the gate.
class GatedBuilder final : public GraphBuilding {
public:
    // Runs on a build thread. The name is recorded before the wait, so built() also lists a build
    // that is still held at the gate.
    GraphData data(const GraphSources& sources) override
    {
        std::unique_lock lock(m_mutex);
        m_built.append(sources.rootName);
        // Wakes all waiters, because waitForBuilds and a held build share this condition variable
        // and a single wake-up could reach the wrong one.
        m_changed.notify_all();
        // The wait releases the mutex, so setOpen and built() can be called while a build is held.
        // The ten-second bound keeps a gate left closed from hanging the run.
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
        QList<GraphNode> nodes;
        QList<GraphEdge> edges;
        for (const WorkspaceFile& file : sources.files) {
            nodes.append(GraphNode::note(file));
            // Links each note to the one before it: three notes give the edges 0–1 and 1–2.
            if (nodes.size() > 1)
                edges.append(GraphEdge(int(nodes.size()) - 2, int(nodes.size()) - 1));
        }
        if (!nodes.isEmpty())
            nodes[0].title = sources.rootName;
        return GraphData(nodes, edges);
    }

    // The flag changes under the mutex, so a build that is just testing it cannot miss the
    // wake-up.
    void setOpen(bool open)
    {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }
    // Returns a copy made under the lock, as a build may append at the same time.
    QStringList built()
    {
        std::lock_guard lock(m_mutex);
        return m_built;
    }
    // Waits until that many builds have started since the builder was made, not until they have
    // finished. It reports no timeout itself; the check that follows in the test has to.
    void waitForBuilds(qsizetype count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_built.size() >= count; });
    }

private:
    // Guards m_open and m_built, which the test and the build threads share.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    QStringList m_built;
};

// The files need not exist: the gated builder looks at the paths and the root name and reads no
// text.
GraphSources sources(const QString& name, QStringList paths)
{
    GraphSources result;
    result.rootName = name;
    for (const QString& path : paths)
        result.files.append(note(path));
    return result;
}

class ModelTest : public ::testing::Test {
protected:
    // Runs what the layout queue and the build pool have posted to the main
    // thread, until the condition holds (bounded: real threads are involved).
    template <typename Condition> bool pumpUntil(Condition condition)
    {
        QDeadlineTimer deadline(10000);
        // iterations() is called for its wait, not its value: it goes through the layout queue, so
        // frames that queue has posted are in the event loop before processEvents takes them.
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            (void)model.runner()->iterations();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    void pump()
    {
        // Handling an event can give the layout queue new work, whose result needs another round.
        // The fixed number of rounds suits checks that nothing happened, where there is no
        // condition to wait for.
        for (int round = 0; round < 3; ++round) {
            (void)model.runner()->iterations();
            QCoreApplication::processEvents();
        }
    }
    void displayFrame()
    {
        clocks->fire(std::chrono::milliseconds(16));
        pump();
    }
    // Shown and built from four notes, first frame published.
    void showFour()
    {
        // The update comes first, while the graph is still hidden, but marked as used, so it goes
        // through the normal debounce.
        model.update(sources("four", {"a.md", "b.md", "c.md", "d.md"}), true);
        model.setShowsGraph(true);
        scheduler->advance(Scheduler::seconds(0.35));
        // No display frame has fired yet: these positions come from the frame that a layout
        // delivers when it starts. A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(pumpUntil([&] { return model.positions().size() == 4; }));
    }

    std::shared_ptr<Platform::ManualScheduler> scheduler = std::make_shared<Platform::ManualScheduler>();
    std::shared_ptr<Platform::ManualDisplayClocks> clocks = std::make_shared<Platform::ManualDisplayClocks>();
    std::shared_ptr<GatedBuilder> builder = std::make_shared<GatedBuilder>();
    std::shared_ptr<GraphPositionCache> cache = std::make_shared<GraphPositionCache>();
    // Declared last because it is built from the four members above, and so it is also destroyed
    // before them.
    GraphLayoutModel model{cache, builder, scheduler, clocks->factory()};
};

} // namespace

TEST_F(ModelTest, QuickUpdatesGiveOneBuildAfterTheDebounce)
{
    model.update(sources("one", {"a.md"}), true);
    scheduler->advance(Scheduler::seconds(0.1));
    model.update(sources("two", {"a.md", "b.md"}), true);
    scheduler->advance(Scheduler::seconds(0.1));
    model.update(sources("three", {"a.md", "b.md", "c.md"}), true);
    // Each update restarts the 0.35 s wait. The last came at 0.2 s, so the build is due at 0.55 s:
    // nothing has run at 0.54 s, and the next 0.01 s starts it.
    scheduler->advance(Scheduler::seconds(0.34));
    EXPECT_TRUE(builder->built().isEmpty());
    scheduler->advance(Scheduler::seconds(0.01));
    ASSERT_TRUE(pumpUntil([&] { return model.data().nodes.size() == 3; }));
    EXPECT_EQ(builder->built(), QStringList{QStringLiteral("three")});
    EXPECT_FALSE(model.isBuilding());
    // Three updates, but one build and so one new slice.
    EXPECT_EQ(model.revision(), 1);
    EXPECT_EQ(model.slice().count(), 3);
    EXPECT_TRUE(model.hasSources());
}

TEST_F(ModelTest, AnUnusedGraphIsBuiltWhenFirstShown)
{
    // The false says that no view uses the graph, so the update is kept and nothing is scheduled.
    model.update(sources("quiet", {"a.md"}), false);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    model.setShowsGraph(true);
    // Runs without advancing the time: the first showing builds at once instead of waiting for the
    // debounce.
    scheduler->runDue();
    ASSERT_TRUE(pumpUntil([&] { return model.data().nodes.size() == 1; }));
    // Shown: unused updates are debounced like any other.
    model.update(sources("quiet", {"a.md", "b.md"}), false);
    EXPECT_EQ(scheduler->pendingCount(), 1u);
}

// Built once, then hidden: sources that change while nothing shows the graph
// build nothing and lay nothing out until it shows again, which builds the
// latest of them at once.
TEST_F(ModelTest, AHiddenGraphKeepsItsSourcesAndRunsNothingUntilShown)
{
    showFour();
    model.setShowsGraph(false);
    pump();
    // Runs what is already due, so that the counts below start from zero pending tasks.
    scheduler->runDue();
    ASSERT_EQ(scheduler->pendingCount(), 0u);
    const QStringList builtBefore = builder->built();
    model.update(sources("typed", {"a.md", "b.md"}), false);
    model.update(sources("typed more", {"a.md", "b.md", "c.md"}), false);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    // Far longer than the 0.35 s debounce, so a timer set by either update would have fired by
    // now.
    scheduler->advance(Scheduler::seconds(5));
    pump();
    EXPECT_EQ(builder->built(), builtBefore);
    EXPECT_FALSE(model.runner()->isTicking()) << "no layout runs for a hidden graph";
    // The dropped graph's slice goes with it: no index outlives the data
    // (a view that looked one up read past the end).
    EXPECT_EQ(model.slice().count(), 0);
    EXPECT_TRUE(model.data().nodes.isEmpty());

    model.setShowsGraph(true);
    scheduler->runDue();
    ASSERT_TRUE(pumpUntil([&] { return model.data().nodes.size() == 3; }));
    // The last of the two hidden updates wins; "typed" is never built.
    EXPECT_EQ(builder->built().last(), QStringLiteral("typed more"));
    EXPECT_TRUE(pumpUntil([&] { return model.positions().size() == 3; })) << "shown again, it lays out";
}

// Sources kept for no view hold no open note's text (a long note's size in
// memory, or a whole copy on its next key); they still tell an unchanged text
// from a changed one, so the graph built before goes only when it is stale.
TEST_F(ModelTest, HiddenSourcesLetGoOfTheOpenNotesTexts)
{
    showFour();
    model.setShowsGraph(false);
    pump();
    QString text = QStringLiteral("[[b]] unsaved ").repeated(1000);
    GraphSources typed = sources("four", {"a.md", "b.md", "c.md", "d.md"});
    // QString shares its buffer on copy, so the sources now hold the same memory as text.
    typed.openDocuments.insert(QStringLiteral("/a.md"), text);
    model.update(typed, false);
    // Gives up the test's own second reference. After this, text is detached only if the model
    // kept no share of it.
    typed = {};
    EXPECT_TRUE(text.isDetached()) << "the hidden model shares the note's buffer";
    EXPECT_TRUE(model.hasSources());
    ASSERT_TRUE(model.data().nodes.isEmpty()) << "the text is new to the graph: the old graph is stale";

    model.setShowsGraph(true);
    scheduler->runDue();
    ASSERT_TRUE(pumpUntil([&] { return model.data().nodes.size() == 4; }));
    model.setShowsGraph(false);
    pump();
    // The order counts: the unchanged text must leave the graph in place, and then one extra
    // character drops it. The other way round, the graph would already be gone when the unchanged
    // text is tried.
    for (const auto& [texts, stale] : {std::pair{QStringList{text}, false}, {QStringList{text + u'x'}, true}}) {
        GraphSources again = sources("four", {"a.md", "b.md", "c.md", "d.md"});
        again.openDocuments.insert(QStringLiteral("/a.md"), texts.first());
        model.update(again, false);
        // Prints the length, as the text itself runs to 14,000 characters.
        EXPECT_EQ(model.data().nodes.isEmpty(), stale) << texts.first().size();
    }
}

// A graph that a view uses without showing it (an open note's panel) is
// built, but only a graph on screen is laid out.
TEST_F(ModelTest, ABuildForAHiddenGraphStartsNoLayout)
{
    model.update(sources("used", {"a.md", "b.md"}), true);
    scheduler->advance(Scheduler::seconds(0.35));
    ASSERT_TRUE(pumpUntil([&] { return model.slice().count() == 2; }));
    // Gives a layout started by mistake the chance to deliver its first frame before the test
    // looks for none.
    pump();
    EXPECT_TRUE(model.positions().isEmpty());
    EXPECT_FALSE(model.runner()->isTicking());
    EXPECT_EQ(model.framesReceived(), 0);
}

TEST_F(ModelTest, ABuildDueWhileAnotherRunsBuildsTheLatestSourcesAfterIt)
{
    // Closed before the update, so the first build is certain to be running when the second falls
    // due.
    builder->setOpen(false);
    model.update(sources("old", {"a.md"}), true);
    scheduler->advance(Scheduler::seconds(0.35));
    // Returns once the build is inside the builder; advancing the scheduler alone does not prove
    // that.
    builder->waitForBuilds(1);
    EXPECT_TRUE(model.isBuilding());

    model.update(sources("new", {"a.md", "b.md"}), true);
    scheduler->advance(Scheduler::seconds(0.35)); // due while "old" runs: skipped for now
    EXPECT_EQ(builder->built(), QStringList{QStringLiteral("old")});
    // Lets "old" finish. Its one-node graph is discarded and the model goes on to build "new",
    // with no further step of the scheduler.
    builder->setOpen(true);
    ASSERT_TRUE(pumpUntil([&] { return model.data().nodes.size() == 2; }));
    EXPECT_EQ(builder->built(), (QStringList{QStringLiteral("old"), QStringLiteral("new")}));
    EXPECT_EQ(model.data().nodes[0].title, "new");
    EXPECT_EQ(model.revision(), 1) << "the replaced build's result was dropped";
    EXPECT_FALSE(model.isBuilding());
}

// An index update that changes nothing the graph holds leaves the layout
// cooling where it is: no new slice, no start from hot.
TEST_F(ModelTest, AnUpdateThatChangesNothingKeepsTheLayoutGoing)
{
    showFour();
    for (int frame = 0; frame < 3; ++frame)
        displayFrame();
    // Counts the steps of the current layout. A newly started one counts from 0 again, which is
    // how the checks below tell a restart.
    const int steps = model.runner()->iterations();
    ASSERT_GT(steps, 0);
    const auto revision = model.revision();
    // The second argument is the total number of builds so far. showFour made the first, so the
    // calls pass 2 and 3.
    const auto build = [&](const QStringList& paths, qsizetype builds) {
        model.update(sources("four", paths), true);
        scheduler->advance(Scheduler::seconds(0.35));
        builder->waitForBuilds(builds);
        // waitForBuilds shows only that the build began; its result has arrived when isBuilding
        // turns false.
        ASSERT_TRUE(pumpUntil([&] { return !model.isBuilding(); }));
        pump();
    };
    build({"a.md", "b.md", "c.md", "d.md"}, 2);
    EXPECT_EQ(model.revision(), revision);
    EXPECT_GE(model.runner()->iterations(), steps) << "the layout started again";

    // Four notes again, but e.md in place of d.md: the same size with another id is a change, so
    // there is a new slice and a layout starting from 0 steps.
    build({"a.md", "b.md", "c.md", "e.md"}, 3);
    EXPECT_EQ(model.revision(), revision + 1);
    EXPECT_EQ(model.runner()->iterations(), 0);
}

TEST_F(ModelTest, FramesOfAReplacedLayoutAreNotPublished)
{
    showFour();
    std::vector<std::pair<qsizetype, qsizetype>> published; // positions, slice nodes
    // Records both sizes at the moment of the signal. A frame left over from another slice would
    // show up as a pair that differs, such as four positions for the empty "nowhere" slice.
    QObject::connect(&model, &GraphLayoutModel::positionsChanged, &model,
                     [&] { published.emplace_back(model.positions().size(), model.slice().count()); });
    // Three slices of different sizes started before any frame arrives.
    model.setFolder(QString("nowhere"));
    model.setFolder(std::nullopt);
    GraphFilter noOrphans;
    noOrphans.showsOrphans = false;
    model.setFilter(noOrphans);
    displayFrame();
    displayFrame();
    ASSERT_FALSE(published.empty());
    for (const auto& [positions, nodes] : published)
        EXPECT_EQ(positions, nodes);
    // One from showFour and one for each of the three changes. The last counts although a chain
    // has no orphans and its four nodes stay the same.
    EXPECT_EQ(model.revision(), 4);
    model.setFilter(noOrphans);
    EXPECT_EQ(model.revision(), 4) << "an equal filter changes nothing";
}

TEST_F(ModelTest, PositionsSurviveFilterChangesAndHiding)
{
    showFour();
    for (int frame = 0; frame < 5; ++frame)
        displayFrame();
    const GraphPositions moved = model.positions();
    // Makes sure the frames really moved the nodes; otherwise a restart from the spiral would pass
    // for remembered positions.
    EXPECT_NE(moved, GraphLayout::seed(4, std::nullopt, 300));

    model.setShowsGraph(false);
    pump();
    // Taken from the runner after hiding, so it is where the layout stopped.
    const GraphPositions stopped = model.runner()->snapshot();
    model.setShowsGraph(true);
    pump();
    EXPECT_EQ(model.positions(), stopped) << "restarted from the remembered positions";

    // A rebuild that swaps d.md for a note in a folder.
    model.update(sources("four", {"a.md", "b.md", "c.md", "x/e.md"}), true);
    scheduler->advance(Scheduler::seconds(0.35));
    // Waits for the id, because the number of nodes is four before and after the rebuild.
    ASSERT_TRUE(pumpUntil([&] { return model.nodeID(3) == "x/e.md"; }));
    pump();
    const GraphPositions seeds = GraphLayout::seed(4, std::nullopt, 300);
    // No display frame has fired since the restart, so remembered nodes must match exactly,
    // without a tolerance.
    EXPECT_EQ(model.positions()[0], stopped[0]);
    EXPECT_EQ(model.positions()[2], stopped[2]);
    EXPECT_EQ(model.positions()[3], seeds[3]) << "a node never shown starts on the spiral";

    model.setFolder(QString("x"));
    pump();
    ASSERT_EQ(model.positions().size(), 1);
    // Positions are remembered by id, not by index: x/e.md is now node 0 but keeps the place it
    // had as node 3.
    EXPECT_EQ(model.positions()[0], seeds[3]);
    EXPECT_EQ(model.nodeID(0), "x/e.md");
}

TEST_F(ModelTest, ADraggedNodeIsHandedBackOnceTheLayoutShowsIt)
{
    showFour();
    // Four nodes have the indices 0 to 3, so -1 and 4 are the nearest values outside the range.
    EXPECT_FALSE(model.beginDrag(-1));
    EXPECT_FALSE(model.beginDrag(4));
    EXPECT_FALSE(model.dragPoint());

    ASSERT_TRUE(model.beginDrag(1));
    // A drag begins at the node's current position, so the node does not jump when it is grabbed.
    EXPECT_EQ(model.dragPoint(), (GraphDragPoint{1, model.positions()[1]}));
    model.drag(2, {1, 1});
    EXPECT_EQ(model.dragPoint()->index, 1) << "another node's drag is ignored";
    model.drag(1, {500, -200});
    EXPECT_EQ(model.dragPoint(), (GraphDragPoint{1, {500, -200}}));

    // During the drag layout frames wait for the 12 ms flush.
    const qint64 before = model.framesReceived();
    displayFrame();
    EXPECT_EQ(model.framesReceived(), before);
    scheduler->advance(Scheduler::seconds(0.012));
    // Exactly one more, published by the flush and not by the display frame before it.
    EXPECT_EQ(model.framesReceived(), before + 1);
    EXPECT_EQ(model.positions()[1], (GraphPoint{500, -200}));

    model.endDrag();
    EXPECT_TRUE(model.dragPoint()) << "kept until a frame shows the node there";
    // With the drag over, a frame is published without waiting for the flush. It shows the node at
    // the drop point, so the model can let go of its own drag point.
    displayFrame();
    EXPECT_FALSE(model.dragPoint());
    EXPECT_EQ(model.lastHandoverGap(), 0);
    // The pin must be gone from the simulation too, not just from the model.
    model.runner()->inspect([](const GraphSimulation* simulation) { EXPECT_FALSE(simulation->isPinning()); });

    // Without a drag, endDrag only unpins.
    model.endDrag();
    EXPECT_FALSE(model.dragPoint());
}

TEST_F(ModelTest, SettleNowForcesAndQueries)
{
    showFour();
    EXPECT_TRUE(model.isSettling());
    GraphForces forces = model.forces();
    forces.repulsion = 900;
    model.setForces(forces);
    EXPECT_EQ(model.forces().repulsion, 900);
    // Takes effect before it returns: the checks below run without pumping any events.
    model.settleNow();
    EXPECT_FALSE(model.isSettling());
    EXPECT_EQ(model.positions(), model.runner()->snapshot());
    EXPECT_TRUE(model.runner()->isSettled());
    // Delivers frames posted before the call; a late one must not turn settling on again.
    pump();
    EXPECT_FALSE(model.isSettling());

    // The set includes the node itself: the inner node 1 gives three entries, the end node 0 two.
    EXPECT_EQ(model.neighbours(1), QSet<int>({0, 1, 2}));
    EXPECT_EQ(model.neighbours(0), QSet<int>({0, 1}));
    EXPECT_EQ(model.node(3)->id, "d.md");
    EXPECT_FALSE(model.node(4));
    EXPECT_EQ(model.extent(), GraphExtent::enclosing(model.positions()));
}

TEST(GraphLayout, SeedsAndPositionCache)
{
    const GraphPositions one = GraphLayout::seed(1, std::nullopt, 300);
    ASSERT_EQ(one.size(), 1);
    // 300 × √0.5. Node i lies at spacing × √(i + 0.5) from the centre, and the single node has i =
    // 0.
    EXPECT_NEAR(one[0].x, 212.132, 1e-3);
    EXPECT_EQ(one[0].y, 0);
    EXPECT_TRUE(GraphLayout::seed(0, std::nullopt, 300).isEmpty());
    // With a spacing given, that value sets the radii: about 21.2 for the first node and 92.5 for
    // the tenth.
    const GraphPositions spaced = GraphLayout::seed(10, 30.0, 300);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(spaced[i].length(), 30 * std::sqrt(i + 0.5), 1e-9);

    GraphPositionCache cache;
    cache.update("a", {1, 1});
    // Merging replaces a known id and adds a new one; the empty merge after it removes nothing.
    cache.merge({{"a", {2, 2}}, {"b", {3, 3}}});
    cache.merge({});
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.position("a"), (GraphPoint{2, 2}));
    EXPECT_FALSE(cache.position("c"));
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
}
