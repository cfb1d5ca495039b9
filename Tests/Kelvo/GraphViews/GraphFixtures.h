/*
 * Builds graph nodes with predictable ids and supplies a paint back end that stores drawing calls
 * instead of painting them. A test makes nodes with note(), tag() and missing(), hands them to a
 * renderer, lets it draw into a RecordingBackend and then asserts on the recorded lists. Nothing
 * is shared between tests except the standard style and the picture folder on disk.
 */
#pragma once

#include <Kelvo/GraphViews/GraphPaintBackend.h>

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphStyle.h>

#include <QtCore/QDir>
#include <QtCore/QString>

#include <vector>

// Small graphs and a back end that records what the renderer asks for.
namespace GraphFixtures {

inline const Editor::GraphStyle& style()
{
    return Editor::GraphStyle::standard();
}

// The id is a path built from folder and title: "a" in "work" becomes "work/a.md", and without a
// folder it is "a.md".
inline Editor::GraphNode note(const QString& title, const QString& folder = {}, int degree = 0)
{
    Editor::GraphNode node;
    node.id = (folder.isEmpty() ? title : folder + QLatin1Char('/') + title) + QStringLiteral(".md");
    node.kind = Editor::GraphNodeKind::note;
    node.title = title;
    node.folder = folder;
    node.degree = degree;
    return node;
}

// Starts from a note and then overwrites the id and kind. The prefix keeps a tag "t" ("tag:t")
// apart from a note "t" ("t.md") in the same graph.
inline Editor::GraphNode tag(const QString& name, int degree = 0)
{
    Editor::GraphNode node = note(name, {}, degree);
    node.id = QStringLiteral("tag:") + name;
    node.kind = Editor::GraphNodeKind::tag;
    node.tag = name;
    return node;
}

inline Editor::GraphNode missing(const QString& name, int degree = 0)
{
    Editor::GraphNode node = note(name, {}, degree);
    node.id = QStringLiteral("missing:") + name;
    node.kind = Editor::GraphNodeKind::missing;
    return node;
}

// Calls are kept in call order within each kind, but the order between kinds, such as a fill
// against a stroke, is not recorded. The colour of a rectangle and the font and colour of a text
// are dropped.
struct RecordingBackend final : Kelvo::GraphPaintBackend {
    struct Stroke {
        Kelvo::GraphEdgeBucket bucket;
        Kelvo::GraphStroke stroke;
        // A copy, because the span passed in does not own its elements and may not outlive the
        // call.
        std::vector<QLineF> segments;
    };
    struct Fill {
        Kelvo::GraphFillKey key;
        QColor colour;
        double opacity;
        std::vector<Kelvo::GraphNodeShape> shapes;
    };
    struct Ring {
        Kelvo::GraphRing ring;
        Kelvo::GraphStroke stroke;
        std::vector<QRectF> ellipses;
    };
    struct Text {
        QString text;
        QRectF rect;
        double opacity;
    };

    std::vector<double> opacities;
    std::vector<QRectF> rects;
    std::vector<Stroke> strokes;
    std::vector<Fill> fills;
    std::vector<Ring> rings;
    std::vector<Text> texts;

    void setOpacity(double opacity) override { opacities.push_back(opacity); }
    void fillRect(const QRectF& rect, const QColor&) override { rects.push_back(rect); }
    void strokeSegments(Kelvo::GraphEdgeBucket bucket, const Kelvo::GraphStroke& stroke,
                        std::span<const QLineF> segments) override
    {
        strokes.push_back({bucket, stroke, {segments.begin(), segments.end()}});
    }
    void fillNodes(const Kelvo::GraphFillKey& key, const QColor& colour, double opacity,
                   std::span<const Kelvo::GraphNodeShape> shapes) override
    {
        fills.push_back({key, colour, opacity, {shapes.begin(), shapes.end()}});
    }
    void strokeEllipses(Kelvo::GraphRing ring, const Kelvo::GraphStroke& stroke,
                        std::span<const QRectF> ellipses) override
    {
        rings.push_back({ring, stroke, {ellipses.begin(), ellipses.end()}});
    }
    void drawText(const QString& text, const QRectF& rect, const QFont&, const QColor&, double opacity) override
    {
        texts.push_back({text, rect, opacity});
    }

    // Gives one entry for each strokeSegments call, so its size counts paths and not segments. The
    // pointers go into strokes and dangle once another stroke is recorded or the back end is gone.
    std::vector<const Stroke*> bucket(Kelvo::GraphEdgeBucket wanted) const
    {
        std::vector<const Stroke*> found;
        for (const Stroke& stroke : strokes)
            if (stroke.bucket == wanted)
                found.push_back(&stroke);
        return found;
    }
    // Gives the first ring of that kind, or null when none was drawn, so check for null before
    // using it.
    const Ring* ring(Kelvo::GraphRing wanted) const
    {
        for (const Ring& ring : rings)
            if (ring.ring == wanted)
                return &ring;
        return nullptr;
    }
};

// A folder inside the test's temporary home for pictures a reader can open;
// KELVO_GRAPH_PICTURES names one that outlives the run.
inline QString outputFolder()
{
    const QString given = qEnvironmentVariable("KELVO_GRAPH_PICTURES");
    const QString folder = given.isEmpty() ? QDir::tempPath() + QStringLiteral("/graph-pictures") : given;
    QDir().mkpath(folder);
    return folder;
}

} // namespace GraphFixtures
