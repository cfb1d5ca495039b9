/*
 * Makes failed assertions print strings, points and edges readably, and builds notes and graph
 * nodes from a bare path or title.
 */
#pragma once

#include <Editor/Graph/GraphData.h>

#include <QtCore/QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace Editor {
// GoogleTest finds PrintTo through the argument's namespace, so it has to stand beside the type.
inline void PrintTo(const GraphPoint& point, std::ostream* out)
{
    *out << '(' << point.x << ", " << point.y << ')';
}
// Tag edges print as 3-#-5, others as 3--5.
inline void PrintTo(const GraphEdge& edge, std::ostream* out)
{
    *out << edge.first << (edge.kind == GraphEdgeKind::tag ? "-#-" : "--") << edge.second;
}
} // namespace Editor

namespace GraphTest {

// A note of a workspace at /ws; the relative path decides name and folder.
inline Editor::WorkspaceFile note(const QString& relativePath)
{
    return Editor::WorkspaceFile(Platform::FileURL(QStringLiteral("/ws/") + relativePath), relativePath);
}

inline Editor::GraphNode titled(const QString& title, int degree = 0)
{
    Editor::GraphNode node = Editor::GraphNode::note(note(title + QStringLiteral(".md")));
    // Set by hand, not counted from edges.
    node.degree = degree;
    return node;
}

} // namespace GraphTest
