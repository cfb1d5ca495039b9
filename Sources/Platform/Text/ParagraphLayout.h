#pragma once

#include "Platform/Text/LayoutManager.h"

#include <QtGui/QColor>
#include <QtGui/QTextLayout>

#include <optional>
#include <vector>

namespace Platform {

// One paragraph laid out: its QTextLayout over the layout string and its lines
// with our own metrics. Line rectangles are relative to the paragraph's top
// and character ranges relative to its start, so the layout stays valid when
// an edit before the paragraph moves it.
class ParagraphLayout {
public:
    ParagraphLayout(LayoutManager& manager, TextRange paragraph);

    const QTextLayout& textLayout() const { return m_layout; }
    const std::vector<LineFragment>& lines() const { return m_lines; }
    qreal height() const { return m_height; }
    qsizetype contentLength() const { return m_contentLength; }

    // Whether the paragraph is a row of cells, its lines side by side in columns.
    bool isCellRow() const { return m_isCellRow; }
    // The line under a point (x in the container, y from the paragraph's top),
    // or the nearest: by height alone, or in a row of cells the nearest
    // column first.
    std::size_t lineIndexAt(QPointF point) const;
    // The line holding the paragraph-relative position (the last for positions past the end).
    std::size_t lineIndex(qsizetype relativePosition) const;
    // x of the edge before the relative position, within the line's coordinates.
    qreal cursorX(std::size_t line, qsizetype relativePosition) const;
    // Underlines and strike-through lines of one line as filled rectangles,
    // with the paragraph's top left at origin; a line without a colour of its
    // own takes the painter's pen.
    void drawDecorations(QPainter* painter, std::size_t line, QPointF origin) const;
    // The box around the line's glyphs and decorations, in the paragraph's
    // coordinates, before rasterising rounds them to pixels: glyphs reach
    // past the line's rectangle (stacked marks, a tall or deep glyph).
    // Worked out on first use, so painting asks only for the lines next to
    // what it repaints.
    QRectF inkRect(std::size_t line) const;

private:
    // An underline or strike-through under a stretch of characters (relative,
    // hidden ones and attachment boxes excluded), offset from the baseline
    // (downwards) and thickness from its font.
    struct Decoration {
        qsizetype start;
        qsizetype end;
        qreal offset;
        qreal thickness;
        QColor color;
    };

    // Collects the underline and strike-through of a stretch of ordinary characters.
    void addDecorations(const TextAttributes& attributes, qsizetype from, qsizetype to, const QFont& defaultFont);
    // Calls draw(rect, decoration) for each decoration's rectangle on the
    // line, with the paragraph's top left at origin.
    template <typename Draw>
    void forEachDecorationRect(std::size_t line, QPointF origin, Draw&& draw) const;

    QTextLayout m_layout;
    std::vector<Decoration> m_decorations;
    std::vector<LineFragment> m_lines;
    mutable std::vector<std::optional<QRectF>> m_inkRects; // by line, each once asked for
    qreal m_height = 0;
    qsizetype m_contentLength = 0;
    bool m_isCellRow = false;
};

} // namespace Platform
