// The graph screen over a built graph: its camera, the refit rule, pointer
// and key flows through the event layer, search, filters and the picture.
#include "GraphViewsFixture.h"

#include <Kelvo/GraphViews/GraphCanvas.h>
#include <Kelvo/GraphViews/GraphFilterPanel.h>
#include <Kelvo/GraphViews/GraphNodeCard.h>
#include <Kelvo/GraphViews/GraphScreen.h>
#include <Kelvo/GraphModels/GraphViewState.h>
#include <Kelvo/State/OpenDocument.h>
#include <Kelvo/State/ViewWiring.h>

#include <QtTest/QTest>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

using namespace Kelvo;
using namespace GraphViewsTest;

namespace {

// Each test starts from four notes on disk and a state from the base fixture, but no screen. Most
// tests call showScreen(), which builds the graph, brings it to rest and fits the camera.
// CameraOperations and EmptyStates make the screen themselves because they need one without that
// graph.
class GraphScreenTest : public GraphStateTest {
protected:
    // Map, Maths and Roman link in a ring; Plan stands alone in Work/.
    void SetUp() override
    {
        GraphStateTest::SetUp();
        // The search tests depend on these titles: "ma" is in Map, Maths and Roman but not in
        // Plan, while "a" is in all four. The link to Nowhere has no file behind it, so it adds a
        // fifth node.
        writeNotes({{"Map.md", "# Map\n[[Maths]]\n"},
                    {"Maths.md", "# Maths\n[[Roman]]\n"},
                    {"Roman.md", "# Roman\n[[Map]] and [[Nowhere]]\n"},
                    {"Work/Plan.md", "# Plan\n"}});
    }

    // The screen on its own window, graph shown and laid out to rest.
    void showScreen(bool reduceMotion = true)
    {
        // The setting lives in a shared object, so it is set before the screen is made and on
        // every call, whatever an earlier test left there.
        Platform::Accessibility::shared().setReduceMotion(reduceMotion);
        state->setGraphVisible(true);
        // ASSERT_TRUE returns from the enclosing function when it fails, so showScreen has to stay
        // void.
        ASSERT_TRUE(build(5)); // four notes and the missing one
        screen
            = std::make_unique<GraphScreen>(Kelvo::graphParts(*state), state->graphView(), nullptr, clocks->factory());
        screen->resize(1000, 800);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        // Frames queued before the settle must not move the nodes after it.
        state->graph().settleNow();
        QCoreApplication::processEvents();
        state->graph().settleNow();
        // The fit comes after the last settle, since it is computed from the extent of the
        // positions. Fitted earlier, the camera would no longer match the nodes at rest.
        screen->fitCommand();
        // Drawn once, so that the visible camera is the fitted one.
        screen->canvas().repaint();
    }

    // Gives the index within the slice, which is also what positions(), nodeAt() and focused()
    // use. It is not the index into data().nodes; slice.nodes[i] translates between the two. A
    // title outside the slice gives -1, so callers pass titles the current filter shows.
    int position(const QString& title) const
    {
        const auto& slice = state->graph().slice();
        for (int i = 0; i < slice.count(); ++i)
            if (state->graph().data().nodes[slice.nodes[i]].title == title)
                return i;
        return -1;
    }
    // Uses the camera last drawn rather than the one in the view state, so a camera change needs a
    // repaint before this point is right. Rounding to whole pixels moves the point by at most half
    // a pixel on each axis.
    QPoint pointOf(int position) const
    {
        return screen->visibleCamera().toView(state->graph().positions()[position], screen->drawingSize()).toPoint();
    }

    // As a member of the derived fixture it is destroyed before the base fixture's own members.
    std::unique_ptr<GraphScreen> screen;
};

TEST_F(GraphScreenTest, FreshViewState)
{
    GraphViewState view;
    EXPECT_EQ(view.camera(), GraphCamera::identity());
    EXPECT_EQ(view.hovered(), std::nullopt);
    EXPECT_EQ(view.focused(), std::nullopt);
    EXPECT_TRUE(view.query().isEmpty());
    EXPECT_FALSE(view.showsFilters() || view.wantsFit() || view.wantsCentreOnMatch() || view.cameraIsReaders);
    EXPECT_EQ(view.canvasSize, QSizeF(0, 0));
    QSignalSpy camera(&view, &GraphViewState::cameraChanged);
    view.cameraIsReaders = true;
    view.canvasSize = QSizeF(3, 4);
    // The second call sets an equal camera and must not signal again. Together with the two plain
    // fields written above, that leaves exactly one cameraChanged.
    view.setCamera(GraphCamera{QSizeF(1, 0), 1});
    view.setCamera(GraphCamera{QSizeF(1, 0), 1});
    EXPECT_EQ(camera.count(), 1);
}

// The camera operations of the screen in a 1000 × 800 view, before anything
// is drawn (the visible camera is the view state's).
TEST_F(GraphScreenTest, CameraOperations)
{
    // No graph is built here, so there are no positions. That is why even centre(0) further down
    // is out of range.
    screen = std::make_unique<GraphScreen>(Kelvo::graphParts(*state), state->graphView(), nullptr, clocks->factory());
    screen->resize(1000, 800);
    GraphViewState& view = state->graphView();

    screen->zoom(2, {500, 400});
    EXPECT_EQ(view.camera(), (GraphCamera{QSizeF(0, 0), 2}));
    EXPECT_TRUE(view.cameraIsReaders);
    view.setCamera({});
    // The anchor is 100 right of the centre, over layout x = 100. At zoom 2 that point would be
    // drawn 200 right of the centre, so an offset of -100 brings it back under the pointer.
    screen->zoom(2, {600, 400});
    EXPECT_EQ(view.camera(), (GraphCamera{QSizeF(-100, 0), 2}));

    // At the maximum a further zoom changes nothing and takes nothing over.
    view.cameraIsReaders = false;
    screen->presentation()->isInteracting = false;
    // 5 is the largest zoom. The factor 1.3 is clamped away and the camera comes back equal, which
    // is how the screen knows not to mark it as the reader's.
    view.setCamera(GraphCamera{QSizeF(0, 0), 5});
    screen->zoom(1.3, {500, 400});
    EXPECT_EQ(view.camera().zoom, 5);
    EXPECT_FALSE(view.cameraIsReaders);
    // From 5, about 17 steps of 1/1.3 reach the minimum of 0.06. The remaining steps check that
    // the clamp holds there without drifting.
    for (int i = 0; i < 40; ++i)
        screen->zoom(1 / 1.3, {321, 123});
    EXPECT_DOUBLE_EQ(view.camera().zoom, 0.06);

    // A view 1 point wide fits nothing; centring past the positions does nothing.
    const GraphCamera before = view.camera();
    screen->resize(1, 500);
    screen->fit();
    EXPECT_EQ(view.camera(), before);
    view.cameraIsReaders = false;
    screen->centre(0);
    screen->centre(-1);
    EXPECT_EQ(view.camera(), before);
    EXPECT_FALSE(view.cameraIsReaders);
}

// Relayout, pan, relayout, fit command: the camera follows relayouts until
// the pan and again after the fit command.
TEST_F(GraphScreenTest, RefitRule)
{
    showScreen();
    GraphViewState& view = state->graphView();
    // Computed afresh on each call, because every relayout can change the extent. A camera saved
    // once would be out of date after the next filter.
    const auto fitted
        = [&] { return GraphCamera::fitted(state->graph().extent(), screen->drawingSize(), screen->canvas().style()); };
    EXPECT_EQ(view.camera(), fitted());

    // A relayout (a new filter) refits.
    view.setCamera(GraphCamera{QSizeF(5, 5), 0.5});
    // The camera set just above went in through setCamera(), which leaves cameraIsReaders false.
    // The relayout is therefore still free to replace it.
    state->graph().setFilter({true, true, true, std::nullopt});
    state->graph().settleNow();
    EXPECT_EQ(view.camera(), fitted());

    // After a pan, relayouts leave the camera where the user put it.
    screen->canvas().repaint();
    // The press is in the corner, away from the nodes, so the move pans instead of dragging a
    // node. From (5, 5) to (45, 25) is (40, 20) in view points, and the offset grows by just that
    // whatever the zoom.
    QTest::mousePress(&screen->events(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&screen->events(), QPoint(45, 25));
    QTest::mouseRelease(&screen->events(), Qt::LeftButton, {}, QPoint(45, 25));
    EXPECT_TRUE(view.cameraIsReaders);
    const GraphCamera panned = view.camera();
    EXPECT_EQ(panned.offset, fitted().offset + QSizeF(40, 20));
    state->graph().setFilter({false, true, true, std::nullopt});
    state->graph().settleNow();
    // A refit might be queued rather than immediate, so pending events run before the camera is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.camera(), panned);

    // The fit command hands the camera back.
    screen->findChild<QToolButton*>("graph.fit")->click();
    EXPECT_FALSE(view.cameraIsReaders);
    // The click has already been served: no request for a fit is left waiting for a later frame.
    EXPECT_FALSE(view.wantsFit());
    EXPECT_EQ(view.camera(), fitted());
    state->graph().setFilter({true, true, true, std::nullopt});
    state->graph().settleNow();
    EXPECT_EQ(view.camera(), fitted());
}

// A single pixel of movement already starts a drag, so the click is told apart only on release.
// Ending this close to the press, it opens the note and drops the drag instead of leaving the node
// held.
TEST_F(GraphScreenTest, ClickWithJitterOpensTheNoteAndLeavesNoPin)
{
    showScreen();
    const int map = position("Map");
    const QPoint at = pointOf(map);
    // Confirms that Map itself is hit at its rounded centre, and not a neighbour drawn over it.
    // Otherwise the test would go on to open another note.
    ASSERT_EQ(screen->nodeAt(at), map);
    QTest::mousePress(&screen->events(), Qt::LeftButton, {}, at);
    QTest::mouseMove(&screen->events(), at + QPoint(1, 0));
    EXPECT_EQ(screen->dragging(), map); // the jitter started a drag
    QTest::mouseRelease(&screen->events(), Qt::LeftButton, {}, at + QPoint(1, 0));
    EXPECT_EQ(screen->dragging(), std::nullopt);
    EXPECT_EQ(activePath(), noteURL("Map.md").path());
    // No drag is in progress: a further drag step moves nothing.
    const auto before = state->graph().dragPoint();
    state->graph().drag(map, {1e4, 1e4});
    EXPECT_EQ(state->graph().dragPoint(), before);
}

TEST_F(GraphScreenTest, DragFocusesAndStopsRefits)
{
    showScreen();
    GraphViewState& view = state->graphView();
    const int roman = position("Roman");
    const QPoint at = pointOf(roman);
    QTest::mousePress(&screen->events(), Qt::LeftButton, {}, at);
    // Ten steps of (4, 2) end at (40, 20), far enough for the release to count as a drag. It
    // focuses the node and opens no note.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&screen->events(), at + QPoint(4 * step, 2 * step));
    // The held point is the pointer's place in layout coordinates under the current camera, so the
    // node sits under the pointer at any zoom.
    const Editor::GraphPoint held = view.camera().toLayout(QPointF(at + QPoint(40, 20)), screen->drawingSize());
    ASSERT_TRUE(state->graph().dragPoint());
    EXPECT_EQ(state->graph().dragPoint()->point, held);
    QTest::mouseRelease(&screen->events(), Qt::LeftButton, {}, at + QPoint(40, 20));
    EXPECT_EQ(view.focused(), roman);
    EXPECT_TRUE(view.cameraIsReaders);
    EXPECT_TRUE(activePath().isEmpty());
    const GraphCamera kept = view.camera();
    state->graph().setFilter({true, true, true, std::nullopt});
    state->graph().settleNow();
    EXPECT_EQ(view.camera(), kept);

    // Escape clears the focus; Tab focuses and centres; Return opens.
    QTest::keyClick(&screen->events(), Qt::Key_Escape);
    EXPECT_EQ(view.focused(), std::nullopt);
    // With no focus there is no note to open, so Return leaves the active path empty.
    QTest::keyClick(&screen->events(), Qt::Key_Return);
    EXPECT_TRUE(activePath().isEmpty());
    QTest::keyClick(&screen->events(), Qt::Key_Tab);
    EXPECT_EQ(view.focused(), 0);
    const Editor::GraphPoint first = state->graph().positions()[0];
    // A node is centred when the offset cancels its scaled position. At zoom 2 a node at (30, -10)
    // needs the offset (-60, 20).
    EXPECT_EQ(view.camera().offset, QSizeF(-first.x * view.camera().zoom, -first.y * view.camera().zoom));
    // Stepping back from position 0 wraps round to the last one.
    QTest::keyClick(&screen->events(), Qt::Key_Backtab);
    const int count = int(state->graph().positions().size());
    EXPECT_EQ(view.focused(), count - 1);
    // Tab wraps at the end and so visits every position. The loop ends as long as the filter keeps
    // Maths in the slice.
    while (state->graph().node(*view.focused())->title != "Maths")
        QTest::keyClick(&screen->events(), Qt::Key_Tab);
    QTest::keyClick(&screen->events(), Qt::Key_Return);
    EXPECT_EQ(activePath(), noteURL("Maths.md").path());
    EXPECT_FALSE(state->graphVisible()); // opening a note brings the editor back
}

TEST_F(GraphScreenTest, SearchOrderCentringAndClear)
{
    showScreen();
    GraphViewState& view = state->graphView();
    QTest::keyClicks(&screen->searchField(), "ma");
    EXPECT_EQ(view.query(), "ma");
    QStringList titles;
    for (int i : screen->orderedMatches())
        titles << state->graph().node(i)->title;
    // Map and Maths begin with the letters and Roman only contains them. Plan and Nowhere do not
    // have them at all.
    EXPECT_EQ(titles, QStringList({"Map", "Maths", "Roman"}));
    EXPECT_TRUE(screen->findChild<QToolButton*>("graph.search.clear")->isVisibleTo(screen.get()));

    // Return with nothing found opens nothing, but the camera is the user's.
    QTest::keyClicks(&screen->searchField(), "zz");
    QTest::keyClick(&screen->searchField(), Qt::Key_Return);
    EXPECT_TRUE(view.cameraIsReaders);
    EXPECT_TRUE(activePath().isEmpty());
    // Return left the text "mazz" in the field, so two backspaces bring back "ma".
    QTest::keyClick(&screen->searchField(), Qt::Key_Backspace);
    QTest::keyClick(&screen->searchField(), Qt::Key_Backspace);
    ASSERT_EQ(view.query(), "ma");


    // A folder filter leaves out matches outside it.
    state->graph().setFolder(QStringLiteral("Work"));
    // All four notes have an "a" in the title, so only the folder can be what leaves Plan alone.
    // The positions returned belong to the smaller slice, and node() is asked after the filter has
    // changed.
    view.setQuery("a");
    titles.clear();
    for (int i : screen->orderedMatches())
        titles << state->graph().node(i)->title;
    EXPECT_EQ(titles, QStringList({"Plan"}));

    // The clear button empties the field and the matches.
    screen->findChild<QToolButton*>("graph.search.clear")->click();
    EXPECT_TRUE(view.query().isEmpty());
    EXPECT_TRUE(screen->searchField().text().isEmpty());
    EXPECT_TRUE(screen->orderedMatches().isEmpty());

    // Return opens the best match, as a click on it does.
    state->graph().setFolder(std::nullopt);
    // The clear button emptied the field, so these keys make the whole query rather than adding to
    // older text.
    QTest::keyClicks(&screen->searchField(), "ma");
    QTest::keyClick(&screen->searchField(), Qt::Key_Return);
    // Opening the match leaves no request to centre on it pending.
    EXPECT_FALSE(view.wantsCentreOnMatch());
    EXPECT_EQ(activePath(), noteURL("Map.md").path());
    EXPECT_FALSE(state->graphVisible());
}

TEST_F(GraphScreenTest, FilterPanelWritesTheModel)
{
    showScreen();
    GraphViewState& view = state->graphView();
    QToolButton* filters = screen->findChild<QToolButton*>("graph.filters");
    filters->click();
    ASSERT_TRUE(view.showsFilters());
    GraphFilterPanel* panel = screen->filterPanel();
    ASSERT_TRUE(panel->isVisible());

    // Each click must change the model exactly once. Tags on and off again gives the default
    // filter back but raises the revision by two.
    const qint64 revision = state->graph().revision();
    panel->toggle("graph.filter.tags")->click();
    EXPECT_TRUE(state->graph().filter().showsTags);
    panel->toggle("graph.filter.tags")->click();
    EXPECT_EQ(state->graph().filter(), Editor::GraphFilter());
    EXPECT_EQ(state->graph().revision(), revision + 2);

    QComboBox* folders = panel->folderPicker();
    // The extra entry is the first one, which stands for no folder and sets the filter's folder to
    // nullopt.
    EXPECT_EQ(folders->count(), 1 + state->graph().data().folders.size());
    folders->setCurrentIndex(folders->findData("Work"));
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
    // the test emits it by hand. The slider below needs no such help, as setValue() emits
    // valueChanged itself.
    emit folders->activated(folders->currentIndex());
    EXPECT_EQ(state->graph().filter().folder, QString("Work"));
    folders->setCurrentIndex(0);
    emit folders->activated(0);
    EXPECT_EQ(state->graph().filter().folder, std::nullopt);

    QSlider* repulsion = panel->slider(Editor::GraphForces::Parameter::repulsion);
    // The last step maps to the top of the parameter's range, 12000 for repulsion.
    repulsion->setValue(GraphFilterPanel::sliderSteps);
    EXPECT_DOUBLE_EQ(state->graph().forces().repulsion, 12000);
    EXPECT_EQ(panel->valueText(Editor::GraphForces::Parameter::repulsion)->text(), "12000");

    panel->findChild<QToolButton*>("graph.filter.close")->click();
    EXPECT_FALSE(view.showsFilters());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(GraphScreenTest, HoverCardAndPicture)
{
    // Motion stays on, so the animations run on the test's clocks: 120 frames of 16 ms are 1.92
    // seconds of their time. pointOf() reads the drawn camera and would miss Map while the spring
    // was still moving.
    showScreen(false);
    // Let the appearance and the camera spring run out.
    for (int frame = 0; frame < 120; ++frame)
        clocks->fire(std::chrono::milliseconds(16));
    QCoreApplication::processEvents();
    const int map = position("Map");
    QTest::mouseMove(&screen->events(), pointOf(map));
    EXPECT_EQ(state->graphView().hovered(), map);
    ASSERT_TRUE(screen->card().isVisible());
    EXPECT_EQ(screen->card().title(), "Map");
    EXPECT_EQ(screen->card().subtitleText(), "Workspace Root");
    // The card lets mouse events through, so it cannot take the pointer from the event layer below
    // and end the hover that shows it.
    EXPECT_TRUE(screen->card().testAttribute(Qt::WA_TransparentForMouseEvents));
    state->graphView().setQuery("ma");
    // Another 480 ms lets the change from the new query finish before the picture is taken.
    for (int frame = 0; frame < 30; ++frame)
        clocks->fire(std::chrono::milliseconds(16));
    screen->grab().save(GraphFixtures::outputFolder() + "/graph-screen.png");
    QTest::mouseMove(&screen->events(), QPoint(5, 400));
    EXPECT_EQ(state->graphView().hovered(), std::nullopt);
    EXPECT_FALSE(screen->card().isVisible());
}

TEST_F(GraphScreenTest, EmptyStates)
{
    QDir().mkpath(path("Empty"));
    state->openWorkspace(url("Empty"));
    // Made by hand because showScreen() insists on a graph of five nodes, and this workspace has
    // none.
    screen = std::make_unique<GraphScreen>(Kelvo::graphParts(*state), state->graphView(), nullptr, clocks->factory());
    screen->resize(600, 400);
    screen->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen->emptyState().isVisible());
    EXPECT_TRUE(screen->emptyState().testAttribute(Qt::WA_TransparentForMouseEvents));
    // Takes the last label among the children, so the message has to remain the last QLabel in the
    // empty state.
    const auto text = [&] { return screen->emptyState().findChildren<QLabel*>().last()->text(); };
    state->setGraphVisible(true);
    // Building starts only once the debounce has passed. Without this step isBuilding() would not
    // be true yet.
    advance(Editor::GraphLayoutModel::defaultDebounce);
    ASSERT_TRUE(state->graph().isBuilding());
    EXPECT_EQ(text(), QString::fromUtf8("Reading the workspace…"));
    // The build finishes on its own time, so the test waits for it before expecting the second
    // message.
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return !state->graph().isBuilding(); }));
    EXPECT_EQ(text(), "There is nothing to draw yet.");
}

} // namespace
