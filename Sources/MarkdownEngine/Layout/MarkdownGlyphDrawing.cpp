// Glyph drawing with focus mode, hidden rules left undrawn, and attachments.
#include "MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h"

#include <QtGui/QPainter>

namespace MarkdownEngine {

using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

void MarkdownTextViewLayoutManager::setFocusedParagraphRanges(std::vector<TextRange> ranges)
{
    // Compared before the move below replaces the old ranges. A change can dim or light text
    // anywhere, so the whole text is repainted, and an equal list repaints nothing.
    const bool changed = ranges != m_focusedParagraphRanges;
    m_focusedParagraphRanges = std::move(ranges);
    if (changed && textStorage())
        invalidateDisplay(TextRange{0, textLength()});
}

// Subtracts the hidden thematic breaks from the range and returns the pieces left, in ascending
// order. A range 0 to 20 with a hidden rule at 5 to 8 gives 0 to 5 and 8 to 20; a range hidden
// entirely gives no pieces.
std::vector<TextRange> MarkdownTextViewLayoutManager::drawableGlyphRanges(TextRange range) const
{
    std::vector<TextRange> result;
    if (range.length < 1)
        return result;
    std::vector<TextRange> excluded;
    // The rules near the range, not every rule of the note at each paint.
    for (const Fragment& fragment : m_fragments.fragments(range)) {
        if (fragment.role != Role::thematicBreak || !fragment.isHidden)
            continue;
        const TextRange clipped = clipToText(fragment.range);
        if (clipped.length < 1)
            continue;
        if (const auto overlap = clipped.intersection(range); overlap && overlap->length > 0)
            excluded.push_back(*overlap);
    }
    // The sweep below moves only forward, so it needs the exclusions ordered by start.
    std::stable_sort(excluded.begin(), excluded.end(),
                     [](TextRange a, TextRange b) { return a.location < b.location; });
    qsizetype cursor = range.location;
    for (TextRange skip : excluded) {
        if (cursor < skip.location)
            result.push_back(TextRange::fromBounds(cursor, skip.location));
        // The maximum keeps an exclusion nested in an earlier one from moving the cursor back and
        // exposing hidden text.
        cursor = std::max(cursor, skip.end());
    }
    if (cursor < range.end())
        result.push_back(TextRange::fromBounds(cursor, range.end()));
    return result;
}

// Splits the range into adjoining runs, each with one opacity, that cover it without overlap, so
// no glyph is drawn twice. With focus mode on and no focused paragraph in the range, the whole
// range is one dimmed run.
std::vector<MarkdownTextViewLayoutManager::FocusRun>
MarkdownTextViewLayoutManager::focusDrawingRuns(TextRange range) const
{
    if (!m_config.focusMode || range.length < 1)
        return {FocusRun{range, focusedOpacity}};
    std::vector<TextRange> focused;
    for (TextRange paragraph : m_focusedParagraphRanges) {
        const TextRange clipped = clipToText(paragraph);
        if (clipped.length < 1)
            continue;
        if (const auto overlap = clipped.intersection(range); overlap && overlap->length > 0)
            focused.push_back(*overlap);
    }
    std::sort(focused.begin(), focused.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    std::vector<FocusRun> runs;
    qsizetype cursor = range.location;
    for (TextRange paragraph : focused) {
        if (cursor < paragraph.location)
            runs.push_back({TextRange::fromBounds(cursor, paragraph.location), dimmedOpacity});
        // Where focused paragraphs overlap, only the part past the cursor is added. For a range 0
        // to 30 with focus on 5 to 12 and 10 to 18, the runs are 0 to 5 dimmed, 5 to 12 and 12 to
        // 18 focused, and 18 to 30 dimmed.
        if (paragraph.end() > cursor)
            runs.push_back(
                {TextRange::fromBounds(std::max(paragraph.location, cursor), paragraph.end()), focusedOpacity});
        cursor = std::max(cursor, paragraph.end());
    }
    if (cursor < range.end())
        runs.push_back({TextRange::fromBounds(cursor, range.end()), dimmedOpacity});
    return runs;
}

void MarkdownTextViewLayoutManager::drawGlyphs(Platform::LayoutManager&, QPainter* painter, TextRange characters,
                                               QPointF origin)
{
    // Pictures after the view's selection, which would hide them.
    if (textLength() >= 1)
        for (const Fragment& fragment : m_fragments.fragments(characters))
            if (fragment.attributes.contains(TextAttribute::kelvoAttachment))
                draw(painter, fragment, origin);
    for (TextRange drawable : drawableGlyphRanges(characters)) {
        for (const FocusRun& run : focusDrawingRuns(drawable)) {
            // Saved and restored for each run, so that its opacity multiplies the one the painter
            // came with and not that of the run before.
            painter->save();
            painter->setOpacity(painter->opacity() * run.opacity);
            drawGlyphRange(painter, run.range, origin);
            painter->restore();
        }
    }
}

// The rectangle is in layout coordinates, without the drawing origin, which drawAttachment adds. A
// block attachment is centred in its area; an inline one stands on the text baseline.
std::optional<QRectF> MarkdownTextViewLayoutManager::attachmentDrawingRect(const Fragment& fragment)
{
    const auto attachment = fragment.attributes.get<Platform::TextAttachmentPointer>(TextAttribute::kelvoAttachment);
    if (!attachment || !*attachment)
        return std::nullopt;
    const auto d = drawingRect(fragment);
    if (!d)
        return std::nullopt;
    const QSizeF size = (*attachment)->size();
    if ((*attachment)->isBlock()) {
        QRectF area = *d;
        // A formula is centred in its whole line rather than in the box of its own characters.
        if (isFormula(fragment.effectiveAttributes()))
            if (const auto line = lineRect(fragment))
                area = *line;
        // The offset never goes below zero: a picture 200 wide in an area of 300 starts 50 in, but
        // one 400 wide starts at the left edge and runs over on the right.
        return QRectF(area.left() + std::max<qreal>((area.width() - size.width()) * 0.5, 0),
                      area.top() + std::max<qreal>((area.height() - size.height()) * 0.5, 0), size.width(),
                      size.height());
    }
    const auto line = lineRect(fragment);
    const TextRange clipped = clipToText(fragment.range);
    if (!line || clipped.isEmpty())
        return std::nullopt;
    // The baseline is measured from the line's top and y grows downward. With the line at 100, a
    // baseline of 15, an offset of 4 and a height of 20, the top is 99 and the bottom 119, 4 below
    // the baseline.
    const qreal baseline = locationInLine(clipped.location).y();
    return QRectF(d->left(), line->top() + baseline + (*attachment)->baselineOffset() - size.height(), size.width(),
                  size.height());
}

void MarkdownTextViewLayoutManager::drawAttachment(QPainter* painter, const Fragment& fragment, QPointF origin)
{
    // Formula and image fragments reach this by their role alone, so one without an attachment
    // ends here undrawn.
    const auto attachment = fragment.attributes.get<Platform::TextAttachmentPointer>(TextAttribute::kelvoAttachment);
    if (!attachment || !*attachment)
        return;
    if (const auto rect = attachmentDrawingRect(fragment)) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect->translated(origin), (*attachment)->image());
    }
}

std::optional<qsizetype> MarkdownTextViewLayoutManager::attachmentCharacterIndex(QPointF point)
{
    // The first entry containing the point wins, and the point is compared without any drawing
    // origin.
    for (const AttachmentEntry& entry : m_attachmentEntries) {
        const TextRange clipped = clipToText(entry.range);
        if (clipped.isEmpty())
            continue;
        const QRectF box = boundingRect(clipped);
        QRectF test = box;
        // A block picture can be larger or smaller than the box of its characters, so the test
        // takes the picture's own size around that box's centre.
        if (entry.attachment->isBlock()) {
            const QSizeF size = entry.attachment->size();
            test = QRectF(box.center().x() - size.width() * 0.5, box.center().y() - size.height() * 0.5, size.width(),
                          size.height());
        }
        if (test.contains(point))
            return entry.range.location;
    }
    return std::nullopt;
}

} // namespace MarkdownEngine
