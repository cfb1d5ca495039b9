// The graph words on a real workspace: one table of word, argument, reply and
// model change, run in order as a script would; the numeric words refusing
// non-finite numbers as they refuse a text that is no number.

#include "GraphAutomationFixture.h"

#include <Kelvo/Automation/PendingWork.h>
#include <Kelvo/GraphModels/LocalGraphModel.h>
#include <Kelvo/State/OpenDocument.h>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace Kelvo;
using GraphAutomationTest::GraphAutomationTest;

namespace {

struct ReplyRow {
    QString command;
    QString reply;               // the whole reply, or its start when `startsWith`
    std::function<void()> check; // the model change
    bool startsWith = false;
};

class GraphCommandTest : public GraphAutomationTest {
protected:
    void runTable(const std::vector<ReplyRow>& rows)
    {
        for (const ReplyRow& row : rows) {
            SCOPED_TRACE(row.command.toStdString());
            const QString answer = reply(row.command);
            if (row.startsWith)
                EXPECT_TRUE(answer.startsWith(row.reply)) << answer.toStdString();
            else
                EXPECT_EQ(answer.toStdString(), row.reply.toStdString());
            if (row.check)
                row.check();
        }
    }
};

TEST_F(GraphCommandTest, ReplyTable)
{
    GraphViewState& v = view();
    Editor::GraphLayoutModel& graph = state->graph();
    const int map = position("Map"), maths = position("Maths"), roman = position("Roman");
    const int count = int(graph.slice().count());
    ASSERT_EQ(count, 6); // tags hidden
    ASSERT_TRUE(map >= 0 && maths >= 0 && roman >= 0);
    const auto at = [&](int i) { return QString::number(i) + u' ' + graph.node(i)->title; };
    const QString statsFile = path("stats.tsv");
    const Editor::GraphPoint first = graph.positions()[0];

    runTable({
        // Case matters; only "off" and "0" hide.
        {"GRAPH", "unknown command GRAPH"},
        {"graph:false", "graph visible true nodes 6 edges ", [&] { EXPECT_TRUE(state->graphVisible()); }, true},

        // Hover: a prefix takes the best linked note, an exact title wins,
        // numbers are taken unchecked, missing notes are never named.
        {"graphhover:Ma", "graph hover " + at(maths), [&] { EXPECT_EQ(v.hovered(), maths); }},
        {"graphhover:Map", "graph hover " + at(map), [&] { EXPECT_EQ(v.hovered(), map); }},
        {"graphhover:12", "graph hover 12 no node", [&] { EXPECT_EQ(v.hovered(), 12); }},
        {"graphhover:Nowhere", "no node named Nowhere", [&] { EXPECT_EQ(v.hovered(), 12); }},
        {"graphhover:", "graph hover off", [&] { EXPECT_EQ(v.hovered(), std::nullopt); }},

        // Focus steps wrap; a number is stored as given; other text clears.
        {"graphfocus", "graph focus - ", [&] { EXPECT_EQ(v.focused(), std::nullopt); }},
        {"graphfocus:prev", "graph focus " + at(count - 1)},
        {"graphfocus:next", "graph focus " + at(0)},
        {"graphfocus:previous", "graph focus " + at(count - 1)},
        {"graphfocus:2147483647", "graph focus 2147483647 ", [&] { EXPECT_EQ(v.focused(), INT_MAX); }},
        {"graphfocus:next", "graph focus " + at(int((2147483647LL + 1) % count))},
        {"graphfocus:-99999999999", "graph focus -2147483648 "},
        {"graphfocus:prev", "graph focus " + at(int((((-2147483648LL - 1) % count) + count) % count))},
        {"graphfocus:abc", "graph focus - ", [&] { EXPECT_EQ(v.focused(), std::nullopt); }},

        // Search and the screen's requests.
        {"graphquery:ma", "graph query \"ma\" matches 4", [&] { EXPECT_EQ(v.query(), "ma"); }},
        {"graphquery", "graph query \"\" matches 0"},
        {"graphquery:Roman", "graph query \"Roman\" matches 1"},
        {"graphmatch", "graph match on \"Roman\"",
         [&] {
             EXPECT_TRUE(v.wantsCentreOnMatch());
             EXPECT_TRUE(v.cameraIsReaders);
         }},
        {"graphfit", "graph fit asked",
         [&] {
             EXPECT_TRUE(v.wantsFit());
             EXPECT_FALSE(v.cameraIsReaders);
         }},

        // The camera: zero and negative zooms pass on.
        {"graphzoom:2.5", "graph zoom 2.50", [&] { EXPECT_EQ(v.camera().zoom, 2.5); }},
        {"graphzoom:in", "graph zoom 3.00", [&] { EXPECT_TRUE(v.cameraIsReaders); }},
        {"graphzoom:out", "graph zoom 2.50", [&] { EXPECT_NEAR(v.camera().zoom, 2.5, 1e-12); }},
        {"graphzoom:0", "graph zoom 0.00"},
        {"graphzoom:-1", "graph zoom -1.00"},
        {"graphzoom:much", "graphzoom needs in:out:reset:factor", [&] { EXPECT_EQ(v.camera().zoom, -1); }},
        {"graphzoom:reset", "graph zoom 1.00",
         [&] {
             EXPECT_EQ(v.camera(), GraphCamera::identity());
             EXPECT_FALSE(v.cameraIsReaders);
         }},
        {"graphpan:-5:2.25", "graph pan -5,2 zoom 1.00",
         [&] {
             EXPECT_EQ(v.camera().offset, QSizeF(-5, 2.25));
             EXPECT_TRUE(v.cameraIsReaders);
         }},
        {"graphpan:5", "graphpan needs dx:dy"},
        {"graphpan:a:b", "graphpan needs dx:dy", [&] { EXPECT_EQ(v.camera().offset, QSizeF(-5, 2.25)); }},

        // Filter panel, filter and forces.
        {"graphfilters:false", "graph filter panel true"},
        {"graphfilters:0", "graph filter panel false"},
        {"graphfilter:tags", "graph filter tags nodes 7 ", [&] { EXPECT_TRUE(graph.filter().showsTags); }, true},
        {"graphfilter:tags=false", "graph filter tags nodes 6 ", {}, true},
        {"graphfilter:orphans=off", "graph filter orphans nodes 5 ", {}, true},
        {"graphfilter:folder=Work", "graph filter folder ", [&] { EXPECT_EQ(graph.filter().folder, "Work"); }, true},
        {"graphfilter:folder=", "graph filter folder ", [&] { EXPECT_EQ(graph.filter().folder, std::nullopt); }, true},
        {"graphfilter:colour=red", "graphfilter needs tags:missing:orphans:folder:all[=value]"},
        {"graphfilter:all", "graph filter all nodes 6 edges ",
         [&] { EXPECT_EQ(graph.filter(), Editor::GraphFilter::defaultFilter()); }, true},
        {"graphforce:link=90", "graph force link 90.000", [&] { EXPECT_EQ(graph.forces().linkDistance, 90); }},
        {"graphforce:linkDistance=80", "graph force linkDistance 80.000"},
        {"graphforce:centre=-0.5", "graph force centre -0.500", [&] { EXPECT_EQ(graph.forces().centering, -0.5); }},
        {"graphforce:repulsion=0", "graph force repulsion 0.000", [&] { EXPECT_EQ(graph.forces().repulsion, 0); }},
        {"graphforce:speed=3", "graphforce needs repulsion:link:centre"},
        {"graphforce:link", "graphforce needs name=value"},
        {"graphforce:link=x", "graphforce needs name=value", [&] { EXPECT_EQ(graph.forces().linkDistance, 80); }},

        // Counters, the trace, positions and the listing.
        {"graphstats:reset", "graph stats reset"},
        {"graphstats", "graph frames: nothing drawn yet"},
        {"graphstats:stats.tsv", "graph frames: nothing drawn yet"},
        {"graphstats:" + statsFile, "frame trace 0 frames, 0 drags written to " + statsFile,
         [&] { EXPECT_TRUE(QFile::exists(statsFile)); }},
        {"graphframes", "renderer entries ", {}, true},
        {"graphframesmain", "layout frames ", {}, true},
        {"graphat:0", "node 0 " + graph.node(0)->title + QString::asprintf(" at %.1f,%.1f", first.x, first.y)},
        {"graphat:-1", "graphat needs a node index"},
        {"graphat:" + QString::number(count), "graphat needs a node index"},
        {"graphat:x", "graphat needs a node index"},
        {"graphnodes", "graph nodes 6 of 7 extent ", {}, true},

        // Pointer runs need the screen's canvas; benchmarks other than pan
        // and drag are the raster one.
        {"graphdrag:0:10:10", "graphdrag: no picture to drag in"},
        {"graphpanrun:10:10", "graphpanrun: no picture to pan in"},
        {"graphbench:PAN", "graph raster 6 nodes ", {}, true},
        {"localgraph", "local graph depth 1 centre - nodes 0 edges 0 data 7 sources true showing true"},
    });
    EXPECT_EQ(UIDriver::pendingWork, nullptr);

    // Activation by kind: a missing note opens nothing, a tag node selects
    // its tag, a note opens (and the editor takes the graph's place).
    const int nowhere = position("Nowhere");
    runTable({
        {"graphactivate", "graph activate needs a focused node"},
        {"graphfocus:" + QString::number(nowhere), "graph focus " + at(nowhere)},
        {"graphactivate", "graph activated missing Nowhere opened -"},
        {"graphfilter:tags", "graph filter tags ", {}, true},
    });
    const int history = position("#history");
    runTable({
        {"graphfocus:" + QString::number(history), "graph focus " + at(history)},
        {"graphactivate", "graph activated tag #history opened -",
         [&] { EXPECT_EQ(state->sidebar().selectedTag(), "history"); }},
        {"graphfilter:all", "graph filter all ", {}, true},
        {"graphfocus:" + QString::number(roman), "graph focus " + at(roman)},
        {"graphactivate", "graph activated note Roman opened Roman",
         [&] {
             EXPECT_EQ(activePath(), noteURL("Roman.md").path());
             EXPECT_FALSE(state->graphVisible());
         }},
        {"graph", "graph visible true ", [&] { EXPECT_TRUE(state->graphVisible()); }, true},
    });

    // The local graph around the open note; a depth outside the panel's passes on.
    ASSERT_TRUE(build(7));
    runTable({
        {"localgraph", "local graph depth 1 centre Roman nodes ", {}, true},
        {"localgraph:0", "local graph depth 0 centre Roman nodes 1 edges 0 data 7 sources true showing true"},
        {"localgraph:deep", "local graph depth 0 centre Roman ", [&] { EXPECT_EQ(state->localGraph().depth(), 0); },
         true},
        {"graph:0", "graph visible false ", [&] { EXPECT_FALSE(state->graphVisible()); }, true},
        {"graph:off", "graph visible false ", {}, true},
    });
}

TEST_F(GraphCommandTest, LocalGraphWithoutAnOpenNoteHasNoCentre)
{
    EXPECT_EQ(reply("localgraph:2"), "local graph depth 2 centre - nodes 0 edges 0 data 7 sources true showing true");
    const qint64 revision = state->localGraph().revision();
    EXPECT_EQ(reply("localgraph:2"), "local graph depth 2 centre - nodes 0 edges 0 data 7 sources true showing true");
    EXPECT_EQ(state->localGraph().revision(), revision + 1); // the update's rebuild, not a second one
}

// Every numeric word with a number that is not finite answers as with a text
// that is no number, and nothing moves: camera, forces, filter, focus, depth.
TEST_F(GraphCommandTest, NonFiniteNumbersAnswerAsNonNumbers)
{
    view().canvasSize = QSizeF(1000, 800); // so that a pointer run would start
    view().setCamera({QSizeF(3, 4), 1.5});
    const auto snapshot = [this] {
        const auto& graph = state->graph();
        return std::tuple(view().camera(), graph.forces(), graph.filter(), view().focused(), view().hovered(),
                          state->localGraph().depth());
    };
    const auto before = snapshot();
    const QStringList commands{
        "graphzoom:%1",         "graphpan:%1:1",    "graphpan:1:%1",    "graphforce:repulsion=%1", "graphforce:link=%1",
        "graphforce:centre=%1", "graphdrag:0:%1:1", "graphdrag:0:1:%1", "graphpanrun:%1:1",        "graphpanrun:1:%1",
        "graphat:%1",           "graphfocus:%1",    "localgraph:%1"};
    for (const QString& command : commands) {
        const QString asText = reply(command.arg(QStringLiteral("x")));
        for (const char* value : {"nan", "inf", "-inf", "1e999", "NaN", "-Infinity"}) {
            const QString withValue = command.arg(QLatin1String(value));
            SCOPED_TRACE(withValue.toStdString());
            EXPECT_EQ(reply(withValue), asText);
            EXPECT_TRUE(snapshot() == before);
            EXPECT_EQ(UIDriver::pendingWork, nullptr);
        }
    }
    // A finite number whose result would overflow is refused too.
    view().setCamera({QSizeF(3, 4), 1.7e308});
    EXPECT_EQ(reply("graphzoom:in"), "graphzoom needs in:out:reset:factor");
    EXPECT_EQ(view().camera().zoom, 1.7e308);
    view().setCamera({QSizeF(1e308, 4), 1});
    EXPECT_EQ(reply("graphpan:1e308:0"), "graphpan needs dx:dy");
    EXPECT_EQ(view().camera().offset.width(), 1e308);
}

} // namespace
