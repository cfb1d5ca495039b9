// Tables drawn as a grid: rows of cells, each wrapped in its column.
#include "MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h"

#include <Platform/Core/Strings.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>

#include <cmath>

namespace MarkdownEngine {

using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

namespace {

// The pipes of a row that are not escaped by a backslash (the row's first
// character always counts).
std::vector<qsizetype> unescapedPipes(QStringView text, TextRange row)
{
    std::vector<qsizetype> pipes;
    for (qsizetype index = row.location; index < row.end(); ++index)
        if (text[index] == u'|' && (index == row.location || text[index - 1] != u'\\'))
            pipes.push_back(index);
    return pipes;
}

} // namespace

// Returns where each cell after the first begins, so at most columnCount - 1 positions, and none
// for a paragraph whose first character lacks the grid attribute. For "| a | b |" with two columns
// the pipes are at 0, 4 and 8: the loop skips the opening pipe, adds 5, and stops before the
// closing one.
std::vector<qsizetype> MarkdownTextViewLayoutManager::cellStarts(const Platform::LayoutManager&, TextRange paragraph,
                                                                 qsizetype columnCount)
{
    std::vector<qsizetype> starts;
    if (!textStorage() || paragraph.isEmpty() || paragraph.end() > textLength())
        return starts;
    if (!textStorage()->attributedText().attributes(paragraph.location).contains(TextAttribute::kelvoTableGrid))
        return starts;
    // Cell k runs from after pipe k to its closing pipe k + 1 included, the
    // first from the row's start; the last takes the rest of the row.
    const std::vector<qsizetype> pipes = unescapedPipes(textStorage()->string(), paragraph);
    for (std::size_t index = 1; index < pipes.size() && qsizetype(index) < columnCount; ++index)
        if (pipes[index] + 1 < paragraph.end())
            starts.push_back(pipes[index] + 1);
    return starts;
}

// An explicitly set scale wins over the primary screen's. The result is never below 1, so snap and
// the line width can divide by it.
qreal MarkdownTextViewLayoutManager::backingScale() const
{
    if (m_backingScale)
        return std::max<qreal>(*m_backingScale, 1.0);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::max<qreal>(screen->devicePixelRatio(), 1.0);
    return 2.0;
}

// Rounds to a whole device pixel, then adds half of one, so that a line one device pixel wide
// fills a single pixel row instead of blurring over two. At scale 2, 10.3 becomes 21 / 2 + 0.25 =
// 10.75.
qreal MarkdownTextViewLayoutManager::snap(qreal value) const
{
    const qreal scale = backingScale();
    return std::round(value * scale) / scale + 0.5 / scale;
}

// Builds one entry per non-empty line of the fragment, in layout coordinates: its band and the x
// positions of its column edges. Rows laid out as cells take their edges from the line fragments,
// other rows from their pipe characters. The separator gets a band but no edges.
std::vector<MarkdownTextViewLayoutManager::TableGridRow>
MarkdownTextViewLayoutManager::tableGridRows(const Fragment& fragment)
{
    std::vector<TableGridRow> rows;
    if (!textStorage() || textLength() == 0)
        return rows;
    const TextRange clipped = clipToText(fragment.range);
    if (clipped.isEmpty())
        return rows;
    const QString& text = textStorage()->string();
    // The first row of cells' edges: every row of cells has its columns.
    std::vector<qreal> columnEdges;
    qsizetype position = clipped.location;
    for (int lineIndex = 0; position < clipped.end(); ++lineIndex) {
        const TextRange line = Platform::lineRange(text, position);
        // Always moves on by at least one character, so the loop ends even if a line range comes
        // back empty.
        position = std::max(line.end(), position + 1);
        qsizetype contentEnd = std::min(clipped.end(), line.end());
        while (contentEnd > line.location && (text.at(contentEnd - 1) == u'\n' || text.at(contentEnd - 1) == u'\r'))
            --contentEnd;
        // A line holding only its terminator adds no row, yet it still counts in lineIndex, which
        // decides what the separator is.
        if (contentEnd <= line.location)
            continue;
        const qsizetype firstGlyph = line.location;
        const qsizetype lastGlyph = contentEnd - 1;
        if (firstGlyph >= textLength() || lastGlyph >= textLength())
            continue;
        TableGridRow row;
        row.isSeparator = lineIndex == 1;
        if (!row.isSeparator && isCellRow(paragraphIndex(line.location))) {
            // Its cells' columns: the lines of one cell share their left edge.
            QRectF band;
            for (const Platform::LineFragment& cellLine :
                 lineFragments(TextRange::fromBounds(line.location, contentEnd))) {
                // A wrapped cell repeats its left edge, so only a larger one opens a column: lefts
                // of 0, 0, 120, 240 give 0, 120, 240. This relies on the fragments coming cell by
                // cell from left to right.
                if (row.pipes.empty() || cellLine.rect.left() > row.pipes.back())
                    row.pipes.push_back(cellLine.rect.left());
                band = band.isNull() ? cellLine.rect : band.united(cellLine.rect);
            }
            // The right side closes the last cell, so n cells have n + 1 edges.
            if (!row.pipes.empty())
                row.pipes.push_back(band.right());
            if (columnEdges.empty()) {
                columnEdges = row.pipes;
            } else if (!row.pipes.empty() && row.pipes.size() < columnEdges.size()) {
                // A row of fewer cells: the ones it lacks are empty, ruled as the others'.
                row.pipes.insert(row.pipes.end(), columnEdges.begin() + qsizetype(row.pipes.size()), columnEdges.end());
                band.setRight(std::max(band.right(), columnEdges.back()));
            } else if (row.pipes.size() > columnEdges.size()) {
                // A row of more cells: the ones past the header's stand outside the grid.
                row.pipes.resize(columnEdges.size());
                band.setRight(columnEdges.back());
            }
            row.band = band;
            rows.push_back(std::move(row));
            continue;
        }
        const QRectF first = lineFragmentRect(firstGlyph);
        const QRectF last = lineFragmentRect(lastGlyph);
        if (!row.isSeparator) {
            for (const qsizetype index : unescapedPipes(text, TextRange::fromBounds(line.location, contentEnd))) {
                const QFont font = textStorage()
                                       ->attributedText()
                                       .attributeAs<QFont>(TextAttribute::font, index)
                                       .value_or(bodyFont());
                const QRectF pipeLine = lineFragmentRect(index);
                // Half the pipe's advance puts the edge in the middle of the character, measured
                // in the font at that index.
                row.pipes.push_back(pipeLine.left() + locationInLine(index).x()
                                    + QFontMetricsF(font).horizontalAdvance(u'|') * 0.5);
            }
        }
        // A wrapped row spans several line fragments, so the band runs from the top of the first
        // to the bottom of the last.
        row.band = QRectF(first.left(), first.top(), first.width(), std::max<qreal>(last.bottom() - first.top(), 0));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Draws the fills first, then the rules, then the border, with o added to the layout coordinates
// of the rows. Nothing is drawn unless some row other than the separator has at least two edges.
void MarkdownTextViewLayoutManager::drawTableGrid(QPainter* painter, const Fragment& fragment, QPointF o)
{
    const std::vector<TableGridRow> rows = tableGridRows(fragment);
    // These pointers refer into rows, which must stay unchanged while they are in use.
    std::vector<const TableGridRow*> content;
    for (const TableGridRow& row : rows)
        if (!row.isSeparator && row.pipes.size() >= 2)
            content.push_back(&row);
    if (content.empty())
        return;
    qreal left = content.front()->pipes.front();
    qreal right = content.front()->pipes.back();
    for (const TableGridRow* row : content) {
        left = std::min(left, row->pipes.front());
        right = std::max(right, row->pipes.back());
    }
    if (left >= right)
        return;
    const TableStyle& style = m_config.table;
    const QColor marker = m_config.theme.marker;
    // Scales the marker colour's own alpha rather than replacing it: a marker at 0.5 asked for
    // 0.05 ends up at 0.025.
    auto markerAt = [&](qreal alpha) {
        QColor color = marker;
        color.setAlphaF(float(marker.alphaF() * alpha));
        return color;
    };
    const qreal x0 = snap(o.x() + left);
    const qreal y0 = snap(o.y() + content.front()->band.top());
    // Both sides are snapped before subtracting, so the half pixels cancel and the size is a whole
    // number of device pixels.
    const qreal width = snap(o.x() + right) - x0;
    const qreal height = snap(o.y() + rows.back().band.bottom()) - y0;
    if (width <= 0 || height <= 0)
        return;
    const QRectF grid(x0, y0, width, height);
    const qreal lineWidth = 1.0 / backingScale();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath border;
    border.addRoundedRect(grid, 5.0, 5.0);
    // Keeps the header and separator fills inside the rounded corners. The restore after them
    // drops the clip, which would otherwise cut off the outer half of the border's stroke.
    painter->setClipPath(border, Qt::IntersectClip);
    painter->fillRect(
        QRectF(grid.left(), grid.top(), grid.width(), snap(o.y() + content.front()->band.bottom()) - grid.top()),
        markerAt(std::max(style.headerFillAlpha, 0.05)));
    const auto separator
        = std::find_if(rows.begin(), rows.end(), [](const TableGridRow& row) { return row.isSeparator; });
    if (separator != rows.end() && separator->band.height() > 4.0)
        painter->fillRect(
            QRectF(grid.left(), snap(o.y() + separator->band.top()), grid.width(), separator->band.height()),
            markerAt(0.03));
    painter->restore();

    QPainterPath rules;
    // Rules run along the tops of rows from the third on, as the header's lower edge is stroked
    // separately below. The third row is skipped too unless a separator taller than 4 stands
    // between, because its top would then fall at or near the header rule.
    for (std::size_t index = 2; index < rows.size(); ++index) {
        if (index == 2 && !(rows[1].isSeparator && rows[1].band.height() > 4.0))
            continue;
        const qreal y = snap(o.y() + rows[index].band.top());
        // A rule this close to the bottom would run into the border.
        if (y < grid.bottom() - 1.0) {
            rules.moveTo(grid.left(), y);
            rules.lineTo(grid.right(), y);
        }
    }
    if (style.showsColumnRules) {
        for (const TableGridRow* row : content) {
            // Only inner edges are ruled: 0, 100, 200, 300 gives lines at 100 and 200. Each row
            // draws its own segments, as edges may differ between rows.
            for (std::size_t pipe = 1; pipe + 1 < row->pipes.size(); ++pipe) {
                const qreal x = snap(o.x() + row->pipes[pipe]);
                rules.moveTo(x, snap(o.y() + row->band.top()));
                rules.lineTo(x, snap(o.y() + row->band.bottom()));
            }
        }
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->strokePath(rules, QPen(markerAt(style.ruleAlpha * 0.6), lineWidth));
    // A table of one row has nothing below its header to divide off.
    if (rows.size() >= 2) {
        const qreal y = snap(o.y() + content.front()->band.bottom());
        if (y < grid.bottom() - 1.0) {
            QPainterPath header;
            header.moveTo(grid.left(), y);
            header.lineTo(grid.right(), y);
            // Without a header alpha of its own the rule uses the common one, and its factor of
            // 0.7 still makes it stronger than the 0.6 of the inner rules.
            painter->strokePath(header,
                                QPen(markerAt(style.headerRuleAlpha.value_or(style.ruleAlpha) * 0.7), lineWidth));
        }
    }
    if (style.showsOuterBorder)
        painter->strokePath(border, QPen(markerAt(style.ruleAlpha * 0.75), lineWidth));
    painter->restore();
}

} // namespace MarkdownEngine
