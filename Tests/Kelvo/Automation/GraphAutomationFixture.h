#pragma once

#include "Kelvo/GraphViews/GraphViewsFixture.h"

#include <Automation/GraphBenchCommands.h>
#include <Kelvo/Automation/UIDriver.h>
#include <Kelvo/GraphViews/GraphTrace.h>
#include <Kelvo/GraphModels/GraphViewState.h>

// A state whose graph is shown, built and laid out to rest, driven through
// the automation words. Nothing processes events after the set-up, so no
// layout frame moves the nodes under a test.
namespace GraphAutomationTest {

class GraphAutomationTest : public GraphViewsTest::GraphStateTest {
protected:
    // Maths and Roman are the best linked; Mars stands alone; Roman links
    // the missing Nowhere and carries the tag #history.
    void SetUp() override
    {
        GraphStateTest::SetUp();
        // The pointer runs and frame timings are the benchmark build's words.
        Kelvo::GraphBenchCommands::install();
        Kelvo::GraphTrace::shared().reset();
        Kelvo::GraphTrace::shared().handoverNote.clear();
        writeNotes({{"Map.md", "# Map\n[[Maths]] [[Roman]]\n"},
                    {"Maths.md", "# Maths\n[[Roman]] [[Plan]]\n"},
                    {"Roman.md", "# Roman\n[[Map]] and [[Nowhere]] #history\n"},
                    {"Mars.md", "# Mars\n"},
                    {"Work/Plan.md", "# Plan\n"}});
        state->refreshTags();
        advance(Kelvo::AppState::tagRefreshDelay);
        ASSERT_TRUE(KelvoTest::waitUntil([this] { return state->tags().names().contains("history"); }));
        state->setGraphVisible(true);
        ASSERT_TRUE(build(7)); // five notes, the missing note and the tag
        state->graph().settleNow();
    }
    void TearDown() override
    {
        Kelvo::UIDriver::reset();
        Kelvo::GraphTrace::shared().reset();
        Kelvo::GraphTrace::shared().handoverNote.clear();
        qunsetenv("KELVO_UI_FRAME_MS");
        GraphStateTest::TearDown();
    }

    QString reply(const QString& command) { return Kelvo::UIDriver::perform(command, *state, state->editor()); }

    // The slice position of the node with that title, or -1.
    int position(const QString& title) const
    {
        const auto& graph = state->graph();
        for (int i = 0; i < graph.slice().count(); ++i)
            if (graph.node(i)->title == title)
                return i;
        return -1;
    }
    Kelvo::GraphViewState& view() const { return state->graphView(); }
};

} // namespace GraphAutomationTest
