// The graph group: showing the graph, hover, focus and activation, search,
// the camera, the filter and forces, counters and the node listing.

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/GraphReports.h"
#include "Kelvo/Automation/UIDriver.h"
#include "Kelvo/GraphModels/GraphCamera.h"
#include "Kelvo/GraphViews/GraphTrace.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/GraphModels/LocalGraphModel.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphForces.h>
#include <Editor/Graph/GraphLayoutModel.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Kelvo {

namespace {

using AutomationNumbers::readDouble;
using AutomationNumbers::readInteger;

// Node numbers are kept as int: a number beyond it names no node either way.
int nodeNumber(qint64 value)
{
    // Clamping keeps an oversized number out of range instead of letting the cast wrap it onto a
    // real node: 5000000000 becomes 2147483647, where a plain cast would give 705032704.
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// Gives the same fallback for no position and for a position the graph has no node at, so callers
// can pass numbers nobody has checked.
QString graphTitleAt(const Editor::GraphLayoutModel& graph, std::optional<int> position, const QString& none)
{
    if (position)
        if (const auto node = graph.node(*position))
            return node->title;
    return none;
}

// A number reads as that position (unchecked); any other text as the note
// whose title it begins: an exact title first, else the best linked.
std::optional<int> graphNodeIndex(const QString& text, AppState& state)
{
    // Empty text skips the number reading and goes on to the title search, where every title
    // begins with it.
    if (!text.isEmpty())
        if (const auto number = readInteger(text))
            return nodeNumber(*number);
    const Editor::GraphLayoutModel& graph = state.graph();
    const QList<Editor::GraphNode>& nodes = graph.data().nodes;
    // The slice lists the nodes on show as indexes into the data's node list. The loop returns the
    // place in the slice, not that index, because graph.node(), the focus and the hover all count
    // in slice places.
    const Editor::GraphSlice& slice = graph.slice();
    std::optional<int> best;
    int bestDegree = 0;
    for (qsizetype i = 0; i < slice.count(); ++i) {
        const int index = slice.nodes[i];
        // An index that does not fit the node list is passed over, since it is used to read the
        // list directly below.
        if (index < 0 || index >= nodes.size())
            continue;
        const Editor::GraphNode& node = nodes[index];
        if (node.kind != Editor::GraphNodeKind::note || !node.title.startsWith(text))
            continue;
        // An exact title ends the search at once, even if a longer title with more links was
        // already the best so far.
        if (node.title == text)
            return int(i);
        // Only a strictly higher degree replaces the best, so the earlier node wins a tie: degrees
        // 3, 5, 5 pick the second. The test on best lets a first match with degree 0 in.
        if (!best || node.degree > bestDegree) {
            best = int(i);
            bestDegree = node.degree;
        }
    }
    return best;
}

// Wraps into 0..count-1; the sum is taken in 128 bits, so a focus stored at
// the edge of its type cannot overflow.
void stepGraphFocus(int step, AppState& state)
{
    const qsizetype count = state.graph().positions().size();
    // With nothing placed there is no place to step to and the remainder below would divide by
    // zero; the focus is left as it was.
    if (count == 0)
        return;
    GraphViewState& view = state.graphView();
    // With no focus yet, a forward step lands on the first node and a backward one on the last,
    // without adding the step.
    const __int128 start = view.focused() ? __int128(*view.focused()) + step : (step > 0 ? 0 : count - 1);
    // The second remainder turns negative results round: with 5 nodes, 0 stepped by -1 gives -1,
    // then 4, and 4 stepped by +1 gives 0. A stored focus outside the range is pulled in too: 12
    // stepped by +1 gives 3.
    view.setFocused(int(((start % count) + count) % count));
}

// Opens whatever the focused node stands for, by its kind, and answers with the document that is
// active afterwards.
QString activateFocusedNode(AppState& state)
{
    const std::optional<int> focused = state.graphView().focused();
    // The focus may hold a number that names no node, as graphfocus stores numbers unchecked; that
    // ends in the same reply as no focus. The node is held by value, so its kind and title can
    // still be read after the state has changed.
    const std::optional<Editor::GraphNode> node = focused ? state.graph().node(*focused) : std::nullopt;
    if (!node)
        return QStringLiteral("graph activate needs a focused node");
    switch (node->kind) {
    case Editor::GraphNodeKind::note:
        // A note node without a file is refused before anything is opened.
        if (!node->file)
            return QStringLiteral("graph node %1 has no note").arg(*focused);
        state.open(node->file->url, true);
        break;
    case Editor::GraphNodeKind::tag:
        // The node's own tag is used when it has one, else its title.
        state.selectTagFromEditor(node->tag.value_or(node->title));
        break;
    case Editor::GraphNodeKind::missing:
        state.openWikiLink(node->title);
        break;
    }
    // Read only after the switch, so the reply names the document active at that moment, or "-"
    // when there is none. For a tag this need not be related to the node.
    const OpenDocument* active = state.activeDocument();
    const QString opened = active ? active->url().deletingPathExtension().lastPathComponent() : QStringLiteral("-");
    return QStringLiteral("graph activated ") + Editor::rawValue(node->kind) + u' ' + node->title
           + QStringLiteral(" opened ") + opened;
}

QString graphZoom(const QString& argument, AppState& state)
{
    GraphViewState& view = state.graphView();
    // Changes are made to a local copy, so an argument that fails leaves the view's camera
    // untouched.
    GraphCamera camera = view.camera();
    const QString usage = QStringLiteral("graphzoom needs in:out:reset:factor");
    if (argument == u"reset") {
        // A reset puts the identity camera in place, gives up the reader's hold on the camera and
        // asks for a fit, the same two flags graphfit sets.
        view.setCamera(GraphCamera::identity());
        view.cameraIsReaders = false;
        view.setWantsFit(true);
    } else {
        if (argument == u"in")
            camera.zoom *= 1.2;
        else if (argument == u"out")
            camera.zoom *= 1 / 1.2;
        else if (const auto factor = readDouble(argument))
            camera.zoom = *factor;
        else
            return usage;
        // Zero and negative zooms pass on; an overflow to infinity does not.
        if (!std::isfinite(camera.zoom))
            return usage;
        // Marked as the reader's only once the zoom has passed its checks. In and out undo each
        // other up to rounding: 1.00 goes to 1.20 and back to 1.00.
        view.cameraIsReaders = true;
        view.setCamera(camera);
    }
    return QString::asprintf("graph zoom %.2f", view.camera().zoom);
}

QString graphPan(const QStringList& parts, AppState& state)
{
    // The word itself counts as a part, so a complete command has three: the word, dx and dy.
    const QString usage = QStringLiteral("graphpan needs dx:dy");
    if (parts.size() != 3)
        return usage;
    const std::optional<double> dx = readDouble(parts[1]);
    const std::optional<double> dy = readDouble(parts[2]);
    GraphViewState& view = state.graphView();
    // The sums are tested, not just the inputs, since two finite values can add up to infinity:
    // 1e308 and 1e308 do. The missing-value tests must come first, because the sums read dx and
    // dy.
    if (!dx || !dy || !std::isfinite(view.camera().offset.width() + *dx)
        || !std::isfinite(view.camera().offset.height() + *dy))
        return usage;
    view.cameraIsReaders = true;
    GraphCamera camera = view.camera();
    camera.offset.rwidth() += *dx;
    view.setCamera(camera);
    camera.offset.rheight() += *dy;
    view.setCamera(camera);
    // The reply is read back from the view: an offset of 10,20 moved by 5:-3 reads 15,17.
    const GraphCamera& moved = view.camera();
    return QString::asprintf("graph pan %.0f,%.0f zoom %.2f", moved.offset.width(), moved.offset.height(), moved.zoom);
}

// No value is on; "0", "off" and "false" are off; any other value is on.
bool graphFilterEnabled(const QStringList& pieces)
{
    // A name with an empty value, such as "tags=", also arrives here as one piece and so means on.
    if (pieces.size() < 2)
        return true;
    // The comparison is exact, so "OFF" in capitals counts as on.
    return pieces[1] != u"0" && pieces[1] != u"off" && pieces[1] != u"false";
}

// Cut at the first "=" only, empty pieces left out.
QStringList graphNameAndValue(const QString& text)
{
    const qsizetype equals = text.indexOf(u'=');
    // The later "=" signs stay in the value: "folder=a=b" gives "folder" and "a=b". A text without
    // "=" is a single piece.
    const QStringList pieces = equals < 0 ? QStringList{text} : QStringList{text.left(equals), text.mid(equals + 1)};
    QStringList kept;
    for (const QString& piece : pieces)
        if (!piece.isEmpty())
            kept << piece;
    return kept;
}

// Changes one setting of the current filter and keeps the rest; "all" goes back to the default
// filter and ignores a value.
QString graphFilter(const QString& argument, AppState& state)
{
    const QStringList pieces = graphNameAndValue(argument);
    // value(0) gives an empty name when there are no pieces, which then falls through to the usage
    // reply.
    const QString name = pieces.value(0);
    Editor::GraphFilter filter = state.graph().filter();
    if (name == u"tags")
        filter.showsTags = graphFilterEnabled(pieces);
    else if (name == u"missing")
        filter.showsMissing = graphFilterEnabled(pieces);
    else if (name == u"orphans")
        filter.showsOrphans = graphFilterEnabled(pieces);
    else if (name == u"folder")
        filter.folder = pieces.size() > 1 ? std::optional(pieces[1]) : std::nullopt;
    else if (name == u"all")
        filter = Editor::GraphFilter::defaultFilter();
    else
        return QStringLiteral("graphfilter needs tags:missing:orphans:folder:all[=value]");
    // Reached only with a known name, so a mistyped one changes nothing. The summary is taken
    // after the filter is set.
    state.graph().setFilter(filter);
    return QStringLiteral("graph filter ") + name + u' ' + UIDriver::summary(state);
}

QString graphForce(const QStringList& parts, AppState& state)
{
    const QString usage = QStringLiteral("graphforce needs name=value");
    if (parts.size() != 2)
        return usage;
    const QStringList pieces = graphNameAndValue(parts[1]);
    // Both pieces must be there: "link=" and "=3" each leave one piece and get the usage reply.
    const std::optional<double> value = pieces.size() == 2 ? readDouble(pieces[1]) : std::nullopt;
    if (!value)
        return usage;
    const QString& name = pieces[0];
    // Starts from the present forces, so the ones not named keep their values.
    Editor::GraphForces forces = state.graph().forces();
    if (name == u"repulsion")
        forces.repulsion = *value;
    else if (name == u"link" || name == u"linkDistance")
        forces.linkDistance = *value;
    else if (name == u"centre" || name == u"centering")
        forces.centering = *value;
    else
        return QStringLiteral("graphforce needs repulsion:link:centre");
    state.graph().setForces(forces);
    return QStringLiteral("graph force ") + name + QString::asprintf(" %.3f", *value);
}

// The parts after the word, joined and cut again at every ":", empty pieces
// left out: graphdrag, 3 and 10:20:30 give 3, 10, 20, 30.
QString localGraphReply(const QString& argument, AppState& state)
{
    const Editor::GraphLayoutModel& graph = state.graph();
    LocalGraphModel& local = state.localGraph();
    // The local graph is given the present data and centre before the depth is set and the counts
    // are read, so the reply speaks of the current graph.
    local.update(graph.data(), state.graphCentreID());
    // Any depth passes on, the panel's or not; setDepth rebuilds only on a change.
    if (const auto depth = readInteger(argument))
        local.setDepth(nodeNumber(*depth));
    // A centre whose ID is not in the data is shown as "-", like no centre at all.
    const auto centre = local.centreID() ? graph.data().node(*local.centreID()) : std::nullopt;
    // "nodes" and "edges" count the local slice, while "data" counts the nodes of the whole graph.
    // Numbers are filled in before the title is joined on, so a "%1" in a title stays as it is.
    return QStringLiteral("local graph depth %1 centre ").arg(local.depth())
           + (centre ? centre->title : QStringLiteral("-"))
           + QStringLiteral(" nodes %1 edges %2 ").arg(local.slice().count()).arg(local.slice().edges.size())
           + QStringLiteral("data %1 sources ").arg(graph.data().nodes.size())
           + AutomationNumbers::writeBool(graph.hasSources()) + QStringLiteral(" showing ")
           + AutomationNumbers::writeBool(graph.showsGraph());
}

} // namespace

// Runs one word of the graph group and returns its reply. Mistakes in the arguments are replies
// too; no value means solely that the word does not belong to this group.
std::optional<QString> UIDriver::graphCommand(const QString& word, const QString& argument, const QStringList& parts,
                                              AppState& state)
{
    Editor::GraphLayoutModel& graph = state.graph();
    GraphViewState& view = state.graphView();

    if (word == u"graph") {
        // Only "off" and "0" hide the graph; no argument shows it.
        state.setGraphVisible(argument != u"off" && argument != u"0");
        return QStringLiteral("graph visible ") + AutomationNumbers::writeBool(state.graphVisible()) + u' '
               + summary(state);
    }
    if (word == u"graphhover") {
        if (argument.isEmpty() || argument == u"off") {
            view.setHovered(std::nullopt);
            return QStringLiteral("graph hover off");
        }
        // Takes a number or the beginning of a title. A number is stored even if no node has it,
        // and the title then reads "no node"; a title that matches nothing leaves the hover as it
        // was.
        const std::optional<int> position = graphNodeIndex(argument, state);
        if (!position)
            return QStringLiteral("no node named ") + argument;
        view.setHovered(position);
        return QStringLiteral("graph hover %1 ").arg(*position)
               + graphTitleAt(graph, position, QStringLiteral("no node"));
    }
    // Unlike graphhover, this takes no titles: text that is neither a step word nor a number
    // clears the focus.
    if (word == u"graphfocus") {
        if (argument == u"next")
            stepGraphFocus(+1, state);
        else if (argument == u"prev" || argument == u"previous")
            stepGraphFocus(-1, state);
        else if (argument.isEmpty() || argument == u"off")
            view.setFocused(std::nullopt);
        else if (const auto number = readInteger(argument))
            view.setFocused(nodeNumber(*number));
        else
            view.setFocused(std::nullopt);
        // Read back from the view, so the reply shows where a step ended after wrapping.
        const std::optional<int> focused = view.focused();
        return QStringLiteral("graph focus ") + (focused ? QString::number(*focused) : QStringLiteral("-")) + u' '
               + graphTitleAt(graph, focused, QString());
    }
    if (word == u"graphactivate")
        return activateFocusedNode(state);
    if (word == u"graphquery") {
        view.setQuery(argument);
        // The matches are looked up in the whole data, not in the filtered slice.
        return QStringLiteral("graph query \"") + argument + QStringLiteral("\" matches ")
               + QString::number(graph.data().matches(argument, 200).size());
    }
    if (word == u"graphmatch") {
        // Without an argument the query already set is used again.
        if (!argument.isEmpty())
            view.setQuery(argument);
        // The camera is marked as the reader's here, the opposite of graphfit, and then the
        // centring is asked for.
        view.cameraIsReaders = true;
        view.setWantsCentreOnMatch(true);
        return QStringLiteral("graph match on \"") + view.query() + u'"';
    }
    if (word == u"graphfit") {
        view.cameraIsReaders = false;
        view.setWantsFit(true);
        return QStringLiteral("graph fit asked");
    }
    if (word == u"graphzoom")
        return graphZoom(argument, state);
    if (word == u"graphpan")
        return graphPan(parts, state);
    if (word == u"graphfilters") {
        view.setShowsFilters(argument != u"off" && argument != u"0");
        return QStringLiteral("graph filter panel ") + AutomationNumbers::writeBool(view.showsFilters());
    }
    if (word == u"graphfilter")
        return graphFilter(argument, state);
    if (word == u"graphforce")
        return graphForce(parts, state);
    if (word == u"graphstats") {
        if (argument == u"reset") {
            GraphTrace::shared().reset();
            return QStringLiteral("graph stats reset");
        }
        // An argument beginning with a slash goes to write(); any other, or none, gives the report
        // as the reply.
        if (argument.startsWith(u'/'))
            return GraphTrace::shared().write(argument);
        return GraphTrace::shared().report();
    }
    if (word == u"graphnodes")
        return nodes(state);
    if (word == u"graphframes") {
        // The counts are taken once, so the total and the off-main number come from the same
        // reading.
        const FrameProbe::Counts counts = FrameProbe::shared().counts();
        return QStringLiteral("renderer entries %1 (%2 off main) | layout frames %3 | ")
                   .arg(counts.total)
                   .arg(counts.offMain)
                   .arg(graph.framesReceived())
               + GraphTrace::shared().report();
    }
    if (word == u"graphframesmain")
        return QStringLiteral("layout frames %1 | ").arg(graph.framesReceived()) + GraphTrace::shared().report();
    if (word == u"graphat") {
        const std::optional<qint64> number = readInteger(argument);
        // The number is compared in 64 bits before it is narrowed, and the list is read directly
        // below, so an index outside it must stop here: with 5 positions, 0 to 4 pass.
        if (!number || *number < 0 || *number >= graph.positions().size())
            return QStringLiteral("graphat needs a node index");
        const int position = int(*number);
        const Editor::GraphPoint point = graph.positions()[position];
        return QStringLiteral("node %1 ").arg(position) + graphTitleAt(graph, position, QStringLiteral("-"))
               + QString::asprintf(" at %.1f,%.1f", point.x, point.y);
    }
    if (word == u"localgraph")
        return localGraphReply(argument, state);
    return std::nullopt;
}

} // namespace Kelvo
