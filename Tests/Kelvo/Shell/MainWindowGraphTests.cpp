// The graph in the main window on a generated folder of 2,000 notes: the
// toolbar's graph button shows the screen with the nodes drawn, a search
// narrows it, a click on a node opens that note, and the local graph follows
// the open note.
#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/GraphViews/GraphFixtures.h"
#include "Support/Waiting.h"

#include <Kelvo/EditorHost/WorkspaceToolbar.h>
#include <Kelvo/SideColumn/SideColumn.h>
#include <Kelvo/GraphViews/GraphCanvas.h>
#include <Kelvo/GraphViews/GraphScreen.h>
#include <Kelvo/GraphModels/GraphViewState.h>
#include <Kelvo/GraphModels/LocalGraphModel.h>
#include <Kelvo/GraphViews/LocalGraphPanel.h>
#include <Kelvo/State/OpenDocument.h>

#include <Editor/Graph/GraphLayoutModel.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtWidgets/QLineEdit>

using namespace KelvoWindowTest;

namespace {

// Pixels of the picture that are not its background.
int drawnPixels(const QImage& image, const QColor& background)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (QColor(image.pixel(x, y)) != background)
                ++count;
    return count;
}

class MainWindowGraphTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        Platform::Accessibility::shared().setReduceMotion(false);
        MainWindowTest::TearDown();
    }
};

TEST_F(MainWindowGraphTest, GraphOfTwoThousandNotes)
{
    const QString generator = QStringLiteral(KELVO_WORKSPACE_GENERATOR);
    ASSERT_TRUE(QFileInfo::exists(generator)) << generator.toStdString();
    const QString notes = path("Notes");
    ASSERT_EQ(QProcess::execute("python3", {generator, QStringLiteral(KELVO_NOTES_CORPUS), notes, "-n", "2000",
                                            "--seed", "7"}),
              0);
    // The fit, centring and appearance jump, so the picture is final at once.
    Platform::Accessibility::shared().setReduceMotion(true);
    state->openWorkspace(Platform::FileURL::fromPath(notes));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    settle();

    window->screen().toolbar().graphAction()->trigger();
    settle();
    auto* screen = qobject_cast<Kelvo::GraphScreen*>(area().graphScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->isVisible());
    Editor::GraphLayoutModel& graph = state->graph();
    advance(Editor::GraphLayoutModel::defaultDebounce);
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] { return graph.data().noteCount() >= 2000 && graph.positions().size() == graph.slice().count(); }, 30000));
    graph.settleNow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return screen->canvas().reveal() == 1; }));
    screen->canvas().repaint();
    const QColor background = screen->canvas().style().palette.background;
    const QImage whole = screen->canvas().grab().toImage();
    EXPECT_GT(drawnPixels(whole, background), 2000);
    window->grab().save(GraphFixtures::outputFolder() + "/window-graph.png");

    // A search narrows the picture to the matches.
    const Editor::GraphNode sample = *graph.node(int(graph.slice().count() / 2));
    const QString query = sample.title.left(6);
    QTest::keyClicks(&screen->searchField(), query);
    const QList<int> matches = screen->orderedMatches();
    ASSERT_FALSE(matches.isEmpty());
    EXPECT_LT(matches.size(), graph.slice().count());
    QTest::keyClick(&screen->searchField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    screen->canvas().repaint();
    window->grab().save(GraphFixtures::outputFolder() + "/window-graph-search.png");

    // A click on the first note among the matches opens it.
    int target = -1;
    for (int position : matches)
        if (graph.node(position)->file) {
            target = position;
            break;
        }
    ASSERT_GE(target, 0);
    const Editor::GraphNode node = *graph.node(target);
    const QPoint at = screen->visibleCamera().toView(graph.positions()[target], screen->drawingSize()).toPoint();
    ASSERT_EQ(screen->nodeAt(at), target);
    QTest::mouseClick(&screen->events(), Qt::LeftButton, {}, at);
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().path(), node.file->url.path());
    EXPECT_FALSE(state->graphVisible());
    EXPECT_FALSE(screen->isVisible());
    EXPECT_FALSE(graph.showsGraph()); // hidden: the full layout stops

    // The side column's local graph follows the open note.
    state->settings().setOutlineVisible(true);
    settle();
    window->screen().sideColumn().finishAnimation();
    settle();
    ASSERT_FALSE(window->screen().sideColumn().column().sections().isEmpty());
    auto* panel
        = qobject_cast<Kelvo::LocalGraphPanel*>(window->screen().sideColumn().column().sections().last().data());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(state->localGraphShown());
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return state->localGraph().slice().count() > 0; }, 10000));
    EXPECT_EQ(state->localGraph().centre()->id, node.id);
    state->localGraph().settleNow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return panel->canvas().reveal() == 1; }));
    panel->canvas().repaint();
    window->grab().save(GraphFixtures::outputFolder() + "/window-local-graph.png");
    EXPECT_GT(drawnPixels(panel->canvas().grab().toImage(), panel->style().palette.background), 200);

    const Editor::GraphNode other = *state->localGraph().node(state->localGraph().slice().count() > 1 ? 1 : 0);
    if (other.file) {
        state->open(other.file->url, true);
        // Rebuilt around the note once the graph's sources catch up (on the
        // manual clock, the build waits for its debounce).
        EXPECT_TRUE(KelvoTest::waitUntil(
            [&] {
                advance(Editor::GraphLayoutModel::defaultDebounce);
                return state->localGraph().centre() && state->localGraph().centre()->id == other.id;
            },
            10000));
    }
    // The column hidden: the local layout stops, the graph is no longer kept built for it.
    state->settings().setOutlineVisible(false);
    settle();
    window->screen().sideColumn().finishAnimation();
    settle();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(state->localGraphShown());
}

} // namespace
