#pragma once

#include "Kelvo/GraphViews/GraphFloatingSurface.h"

#include <Editor/Graph/GraphData.h>
#include <Editor/Graph/GraphStyle.h>

#include <QtCore/QStringList>

class QLabel;

namespace Kelvo {

// The card beside the hovered node of the graph screen: a coloured dot and
// the title, the kind or folder with the first tags, and the link count.
// Shows the values it is given; takes no input (the pointer passes through).
class GraphNodeCard final : public GraphFloatingSurface {
    Q_OBJECT

public:
    explicit GraphNodeCard(QWidget* parent = nullptr);

    void show(const Editor::GraphNode& node, const Editor::GraphStyle& style, const QColor& colour,
              const QStringList& tags);
    using QWidget::show;

    // "Tag", "Note not written yet", or the folder ("Workspace Root" at the
    // top) followed by " · " and at most three tags with "#".
    static QString subtitle(const Editor::GraphNode& node, const QStringList& tags);
    static QString linksText(const Editor::GraphNode& node);
    static QString accessibilityText(const Editor::GraphNode& node, const QStringList& tags);

    QString title() const;
    QString subtitleText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_links;
    QColor m_colour;
};

} // namespace Kelvo
