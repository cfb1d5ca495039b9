// The background pass: quote bars, code boxes, list markers, checkboxes,
// thematic breaks and highlighted backgrounds.
#include "MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h"

#include <MarkdownEngine/MarkdownCallout.h>
#include <MarkdownEngine/MarkdownFont.h>

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace MarkdownEngine {

using Platform::TextAttributes;
using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

namespace {
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

qreal roundHalfAway(qreal value)
{
    return std::round(value); // std::round rounds halves away from zero
}

// The right edge of the text column over a block of whole lines: the line's
// right edge less the padding and the deepest tail inset among the block's
// paragraph styles, never left of the glyphs themselves. A box drawn behind
// such a block reaches this far, so that it does not hug the text and change
// width with every character typed.
// The area a paint covers, in the painter's coordinates.
QRectF paintedArea(QPainter* painter)
{
    return painter->hasClipping() ? painter->clipBoundingRect()
                                  : painter->worldTransform().inverted().mapRect(
                                      QRectF(0, 0, painter->device()->width(), painter->device()->height()));
}

// A block's right edge, from the paragraph styles of the lines the paint
// reaches and of the block's first two lines: a paint reaching only a marker
// line (which has no tail indent) must draw the edge a full repaint draws,
// and a block a megabyte long is not read whole at every paint.
qreal textColumnRight(Platform::LayoutManager& layout, TextRange block, TextRange drawn, qreal glyphsRight)
{
    const std::optional<TextRange> part = block.intersection(drawn);
    const TextRange painted = part && !part->isEmpty() ? *part : block;
    const qsizetype firstLineEnd = std::min(block.end(), layout.lineFragment(block.location).characters.end());
    const qsizetype headEnd = firstLineEnd < block.end()
                                  ? std::min(block.end(), layout.lineFragment(firstLineEnd).characters.end())
                                  : firstLineEnd;
    qreal tailInset = 0;
    const auto takeInset = [&](TextRange, const TextAttributes& attributes) {
        if (const auto style = attributes.get<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle))
            if (style->tailIndent() <= 0)
                tailInset = std::max(tailInset, -style->tailIndent());
    };
    const Platform::AttributedText& text = layout.textStorage()->attributedText();
    text.forEachRun(TextRange::fromBounds(block.location, headEnd), takeInset);
    text.forEachRun(painted, takeInset);
    const QRectF line = layout.lineFragmentRect(painted.location);
    return std::max(line.right() - layout.lineFragmentPadding() - tailInset, glyphsRight);
}

// A code box is filled opaque; drawn after the bars of the quotes it stands
// in, it would cover them.
bool isCodeBox(const MarkdownEditorFragment& fragment)
{
    return fragment.role == MarkdownEditorFragmentRole::fence
           && fragment.attributes.contains(TextAttribute::kelvoFenceBox)
           && !fragment.attributes.contains(TextAttribute::kelvoAttachment);
}
} // namespace

void MarkdownTextViewLayoutManager::drawBackground(Platform::LayoutManager&, QPainter* painter, TextRange characters,
                                                   QPointF origin)
{
    m_drawOrigin = origin;
    m_drawCharacters = characters;
    if (textLength() < 1)
        return;
    const std::vector<Fragment> decorations = m_fragments.decorations(characters);
    // Code boxes first, so that the bar of a quote around the code stays on top.
    for (const Fragment& fragment : decorations)
        if (isCodeBox(fragment))
            draw(painter, fragment, origin);
    for (const Fragment& fragment : decorations)
        if (!isCodeBox(fragment))
            draw(painter, fragment, origin);
}

void MarkdownTextViewLayoutManager::draw(QPainter* painter, const Fragment& fragment, QPointF origin)
{
    painter->save();
    qreal opacity = focusedOpacity;
    if (m_config.focusMode) {
        const bool focused = std::any_of(m_focusedParagraphRanges.begin(), m_focusedParagraphRanges.end(),
                                         [&](TextRange range) { return range.intersects(fragment.range); });
        if (!focused)
            opacity = dimmedOpacity;
    }
    painter->setOpacity(painter->opacity() * opacity);
    if (fragment.attributes.contains(TextAttribute::kelvoAttachment)) {
        drawAttachment(painter, fragment, origin);
    } else {
        switch (fragment.role) {
        case Role::blockquote:
            drawQuote(painter, fragment, origin);
            break;
        case Role::bullet:
            drawBullet(painter, fragment, origin);
            break;
        case Role::taskCheckbox:
            drawCheckbox(painter, fragment, origin);
            break;
        case Role::fence:
            drawFence(painter, fragment, origin);
            break;
        case Role::table:
            if (fragment.attributes.contains(TextAttribute::kelvoTableGrid))
                drawTableGrid(painter, fragment, origin);
            break;
        case Role::latex:
        case Role::imageEmbed:
            drawAttachment(painter, fragment, origin);
            break;
        case Role::thematicBreak:
            if (const auto rule = ruleDrawingRect(fragment)) {
                painter->setPen(QPen(withAlpha(m_config.theme.marker, 0.55), 1.0));
                const qreal y = origin.y() + rule->center().y();
                painter->drawLine(QPointF(origin.x() + rule->left(), y), QPointF(origin.x() + rule->right(), y));
            }
            break;
        default:
            break;
        }
    }
    painter->restore();
}

std::optional<QRectF> MarkdownTextViewLayoutManager::drawingRect(const Fragment& fragment)
{
    const TextRange clipped = clipToText(fragment.range);
    if (clipped.isEmpty())
        return std::nullopt;
    const QRectF box = boundingRect(clipped);
    if (box.isNull() && box.height() <= 0)
        return std::nullopt;
    return box;
}

std::optional<QRectF> MarkdownTextViewLayoutManager::lineRect(const Fragment& fragment)
{
    const TextRange clipped = clipToText(fragment.range);
    if (!textStorage() || textLength() == 0)
        return std::nullopt;
    const qsizetype glyph = clipped.isEmpty() ? std::max<qsizetype>(clipped.location - 1, 0) : clipped.location;
    return lineFragmentRect(std::min(glyph, textLength() - 1));
}

std::optional<QRectF> MarkdownTextViewLayoutManager::ruleDrawingRect(const Fragment& fragment)
{
    const TextRange clipped = clipToText(fragment.range);
    if (clipped.isEmpty())
        return std::nullopt;
    const QRectF line = lineFragmentRect(clipped.location);
    const auto box = drawingRect(fragment);
    if (!box || fragment.range.location >= textLength())
        return std::nullopt;
    qreal head = 0, tail = 0;
    if (const auto style = textStorage()->attributedText().attributeAs<Platform::TextParagraphStyle>(
            TextAttribute::paragraphStyle, fragment.range.location)) {
        head = style->firstLineHeadIndent() >= 0 ? style->firstLineHeadIndent() : 0;
        tail = style->tailIndent() <= 0 ? -style->tailIndent() : 0;
    }
    const qreal inset = lineFragmentPadding() + 8.0;
    const qreal width = line.width() - 2 * inset - head - tail;
    if (width <= 0)
        return std::nullopt;
    return QRectF(line.left() + inset + head, box->top(), width, box->height());
}

// The fragment's box as boundingRect gives it, measured over the lines being
// painted only: where the fragment runs on above or below them, the box runs
// on past the painted area by `margin` (beyond any rounded corner), so what
// shows is the same. A quote or code block a megabyte long is laid out where
// it shows, not whole at every paint. Its left edge also takes the block's
// first line, so that it does not move as the block scrolls.
std::optional<QRectF> MarkdownTextViewLayoutManager::paintedBox(QPainter* painter, const Fragment& fragment,
                                                                QPointF origin, qreal margin)
{
    const TextRange clipped = clipToText(fragment.range);
    if (clipped.isEmpty())
        return std::nullopt;
    const std::optional<TextRange> shown = clipped.intersection(m_drawCharacters);
    if (!shown || shown->isEmpty() || *shown == clipped)
        return boundingRect(clipped);
    QRectF box = boundingRect(*shown);
    if (shown->location > clipped.location) {
        const TextRange firstLine = TextRange::fromBounds(
            clipped.location, std::min(clipped.end(), lineFragment(clipped.location).characters.end()));
        box.setLeft(std::min(box.left(), boundingRect(firstLine).left()));
    }
    const QRectF painted = paintedArea(painter).translated(-origin);
    if (shown->location > clipped.location)
        box.setTop(std::min(box.top(), painted.top() - margin));
    if (shown->end() < clipped.end())
        box.setBottom(std::max(box.bottom(), painted.bottom() + margin));
    return box;
}

void MarkdownTextViewLayoutManager::drawQuote(QPainter* painter, const Fragment& fragment, QPointF origin)
{
    const std::optional<QRectF> painted = paintedBox(painter, fragment, origin, 8.0);
    if (!painted)
        return;
    QRectF box = *painted;
    const qint64 depth = fragment.attributes.get<qint64>(TextAttribute::kelvoDepth).value_or(1);
    const auto callout = fragment.attributes.get<QString>(TextAttribute::kelvoCallout);
    const QColor color
        = callout ? m_config.theme.color(MarkdownCallouts::fromRawValue(*callout)) : m_config.theme.quoteBar;
    // One bar per depth, side by side: the outermost where a quote of this
    // depth puts its bar, each deeper one a quote padding further right. A
    // single bar at the outermost place would fall on the enclosing quote's
    // bar, and a nested quote would show one bar.
    const qreal padding = m_config.blockquote.calloutPadding;
    painter->setPen(Qt::NoPen);
    QPainterPath barPath;
    barPath.setFillRule(Qt::WindingFill);
    for (qint64 level = 1; level <= std::max<qint64>(depth, 1); ++level) {
        const QRectF bar(origin.x() + box.left() - qreal(depth - level + 1) * padding + 2.0, origin.y() + box.top(),
                         3.0, box.height());
        barPath.addRoundedRect(bar, 1.5, 1.5);
    }
    painter->fillPath(barPath, withAlpha(color, 0.85));
    if (callout) {
        // The tint spans the text column, as the code box does.
        const TextRange clipped = clipToText(fragment.range);
        box.setRight(textColumnRight(*this, clipped, m_drawCharacters, box.right()));
        QPainterPath tint;
        tint.addRoundedRect(box.translated(origin), 4.0, 4.0);
        painter->fillPath(tint, withAlpha(color, 0.08));
        // A marker on a line of its own ("> [!note]") leaves that line
        // empty while it is hidden: the kind's title stands there instead,
        // in the callout's colour, as a callout's heading.
        if (!clipped.isEmpty()) {
            const Platform::LineFragment first = lineFragment(clipped.location);
            qsizetype end = first.characters.end();
            const QString& text = textStorage()->string();
            while (end > first.characters.location && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
                --end;
            qsizetype at = first.characters.location;
            while (at < end) {
                const std::optional<TextRange> hidden = m_fragments.hiddenRange(at);
                if (!hidden || hidden->end() <= at)
                    break;
                at = hidden->end();
            }
            if (at >= end && end > first.characters.location) {
                QFont font = bodyFont();
                font.setWeight(QFont::DemiBold);
                painter->save();
                painter->setFont(font);
                painter->setPen(color);
                painter->drawText(QPointF(origin.x() + box.left(), origin.y() + first.rect.top() + first.baseline),
                                  MarkdownCallouts::title(MarkdownCallouts::fromRawValue(*callout)));
                painter->restore();
            }
        }
    }
}

void MarkdownTextViewLayoutManager::drawFence(QPainter* painter, const Fragment& fragment, QPointF origin)
{
    if (!fragment.attributes.contains(TextAttribute::kelvoFenceBox))
        return;
    const qreal radius = m_config.codeBlock.cornerRadius;
    const qreal margin = radius + 4.0;
    const auto r = paintedBox(painter, fragment, origin, margin + 4.0);
    if (!r || r->height() <= 0)
        return;
    // The box spans the text column, from 6 points before the code to 6
    // points past the column's right edge.
    const TextRange clipped = clipToText(fragment.range);
    const qreal columnRight = textColumnRight(*this, clipped, m_drawCharacters, r->right());
    const qreal height = std::max<qreal>(bodyFont().pointSizeF(), r->height());
    const qreal width = std::max<qreal>(columnRight - r->left() + 12.0, 1.0);
    QRectF box(origin.x() + r->left() - 6.0, origin.y() + r->top() - 4.0, width, height + 8.0);
    // A fence thousands of lines long is stroked only where it can show: cut
    // above and below the painted area, beyond the rounded corners, so that
    // what shows is the same.
    const QRectF painted = paintedArea(painter);
    box.setTop(std::max(box.top(), painted.top() - margin));
    box.setBottom(std::min(box.bottom(), painted.bottom() + margin));
    if (box.height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter->fillPath(path, m_config.theme.codeBackground);
    painter->strokePath(path, QPen(withAlpha(m_config.theme.marker, 0.12), 1.0));
}

std::optional<qsizetype> MarkdownTextViewLayoutManager::listContentLocation(const Fragment& fragment) const
{
    const qsizetype length = textLength();
    if (length == 0)
        return std::nullopt;
    qsizetype location = fragment.end();
    if (const std::optional<TextRange> hidden = m_fragments.hiddenRange(fragment.range.location))
        location = hidden->end();
    return std::clamp<qsizetype>(location, 0, length - 1);
}

std::optional<qreal> MarkdownTextViewLayoutManager::listContentBaseline(const Fragment& fragment)
{
    const auto location = listContentLocation(fragment);
    if (!location || *location >= textLength())
        return std::nullopt;
    const QRectF line = lineFragmentRect(*location);
    return line.top() + locationInLine(*location).y();
}

std::optional<QFont> MarkdownTextViewLayoutManager::listContentFont(const Fragment& fragment) const
{
    const auto location = listContentLocation(fragment);
    if (!location || *location >= textLength())
        return std::nullopt;
    const auto found = textStorage()->attributedText().attributeAs<QFont>(TextAttribute::font, *location);
    if (found && found->pointSizeF() > 1.0)
        return found;
    return std::nullopt;
}

std::optional<QRectF> MarkdownTextViewLayoutManager::listDecorationRect(const Fragment& fragment)
{
    if (fragment.isHidden || !textStorage() || fragment.range.location < 0 || fragment.range.location >= textLength())
        return std::nullopt;
    const auto style = textStorage()->attributedText().attributeAs<Platform::TextParagraphStyle>(
        TextAttribute::paragraphStyle, fragment.range.location);
    if (!style)
        return std::nullopt;
    qreal width = 0, height = 0, gap = 0;
    if (const auto marker = fragment.attributes.get<QString>(TextAttribute::kelvoListMarker)) {
        const QFontMetricsF metrics(MarkdownFont::tabularDigits(bodyFont()));
        width = metrics.horizontalAdvance(*marker);
        height = metrics.lineSpacing();
        gap = *marker == QString(QChar(0x2022)) ? 6.0 : metrics.horizontalAdvance(u' ');
    } else if (fragment.attributes.contains(TextAttribute::taskCheckbox)) {
        const qreal side = std::min(std::max<qreal>(bodyFont().pointSizeF() * 0.8, 11.0), 16.0);
        width = height = side;
        gap = 6.0;
    } else {
        return std::nullopt;
    }
    const auto baseline = listContentBaseline(fragment);
    if (!baseline)
        return std::nullopt;
    const QFont content = listContentFont(fragment).value_or(bodyFont());
    const qreal size = content.pointSizeF();
    const qreal mid = std::max(QFontMetricsF(content).capHeight() * 0.5, (size * 0.88 - size * 0.12) * 0.5);
    return QRectF(style->headIndent() + lineFragmentPadding() - width - gap, *baseline - mid - height * 0.5, width,
                  height);
}

// A marker or checkbox ends a gap left of the indent (listDecorationRect).
// A caret blink in the item's text paints a few pixels right of it: measuring
// the marker there (fonts made, text shaped) would be most of an idle blink.
bool MarkdownTextViewLayoutManager::paintReachesListMarker(QPainter* painter, const Fragment& fragment,
                                                           QPointF origin) const
{
    if (!textStorage() || fragment.range.location < 0 || fragment.range.location >= textLength())
        return true;
    const auto style = textStorage()->attributedText().attributeAs<Platform::TextParagraphStyle>(
        TextAttribute::paragraphStyle, fragment.range.location);
    return !style || paintedArea(painter).left() - origin.x() < style->headIndent() + lineFragmentPadding();
}

void MarkdownTextViewLayoutManager::drawBullet(QPainter* painter, const Fragment& fragment, QPointF origin)
{
    if (!paintReachesListMarker(painter, fragment, origin))
        return;
    const auto rect = listDecorationRect(fragment);
    const auto marker = fragment.attributes.get<QString>(TextAttribute::kelvoListMarker);
    const auto baseline = listContentBaseline(fragment);
    if (!rect || !marker || !baseline)
        return;
    const QFont font = MarkdownFont::tabularDigits(bodyFont());
    painter->setFont(font);
    painter->setPen(withAlpha(m_config.theme.marker, 0.9));
    // Top-left at baseline minus ascender: drawText takes the baseline itself.
    painter->drawText(QPointF(origin.x() + rect->left(), origin.y() + *baseline), *marker);
}

void MarkdownTextViewLayoutManager::drawCheckbox(QPainter* painter, const Fragment& fragment, QPointF origin)
{
    if (!paintReachesListMarker(painter, fragment, origin))
        return;
    const auto rect = listDecorationRect(fragment);
    const auto done = fragment.attributes.get<bool>(TextAttribute::taskCheckbox);
    if (!rect || !done)
        return;
    const QRectF box = rect->translated(origin);
    const qreal w = box.width();
    QPainterPath path;
    path.addRoundedRect(box, 3.5, 3.5);
    painter->setRenderHint(QPainter::Antialiasing);
    if (*done) {
        painter->fillPath(path, m_config.theme.link);
        QPen pen(Qt::white, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        const QPointF points[] = {{box.left() + 0.24 * w, box.center().y()},
                                  {box.left() + 0.44 * w, box.bottom() - 0.28 * w},
                                  {box.right() - 0.22 * w, box.top() + 0.28 * w}};
        painter->drawPolyline(points, 3);
    } else {
        painter->strokePath(path, QPen(m_config.theme.mutedText, 1.2));
    }
}

std::optional<MarkdownEditorFragment> MarkdownTextViewLayoutManager::taskCheckbox(QPointF point)
{
    for (const Fragment& fragment : m_fragments.fragments(Role::taskCheckbox)) {
        const auto rect = listDecorationRect(fragment);
        if (rect && rect->adjusted(-4.0, -4.0, 4.0, 4.0).contains(point))
            return fragment;
    }
    return std::nullopt;
}

void MarkdownTextViewLayoutManager::fillBackgroundRects(Platform::LayoutManager& manager, QPainter* painter,
                                                        const std::vector<QRectF>& rects, TextRange characters,
                                                        const QColor& color)
{
    const bool ours
        = textStorage() && characters.location >= 0 && characters.location < textLength() && !rects.empty()
          && textStorage()->attributedText().attributeAs<QColor>(TextAttribute::backgroundColor, characters.location)
                 == color;
    if (!ours) {
        LayoutManagerDelegate::fillBackgroundRects(manager, painter, rects, characters, color);
        return;
    }
    // Rectangles arrive with the origin added; the drawing origin is where the
    // first rectangle's line lies minus its container position.
    const QPointF origin = m_drawOrigin;
    std::vector<QRectF> boxes;
    for (const QRectF& rect : rects) {
        if (coversOnlyHiddenText(rect, origin, characters))
            continue;
        boxes.push_back(textBox(rect, origin, characters).value_or(rect));
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->setRenderHint(QPainter::Antialiasing);
    for (const QRectF& box : boxes) {
        const qreal radius = std::min<qreal>(box.height() * 0.25, 3.0);
        painter->drawRoundedRect(box, radius, radius);
    }
    painter->restore();
}

bool MarkdownTextViewLayoutManager::coversOnlyHiddenText(QRectF rect, QPointF origin, TextRange range)
{
    if (!textStorage() || textLength() == 0)
        return false;
    const qsizetype glyph = characterIndex(rect.center() - origin);
    if (glyph >= textLength())
        return false;
    const Platform::LineFragment line = lineFragment(glyph);
    const auto overlap = line.characters.intersection(range);
    if (!overlap || overlap->isEmpty())
        return true;
    const QString& text = textStorage()->string();
    for (qsizetype index = overlap->location; index < overlap->end(); ++index) {
        const char16_t unit = text.at(index).unicode();
        if (unit == u'\r' || unit == u'\n')
            continue;
        if (!textStorage()->attributedText().attributes(index).flag(TextAttribute::kelvoHidden))
            return false;
    }
    return true;
}

std::optional<QRectF> MarkdownTextViewLayoutManager::textBox(QRectF rect, QPointF origin, TextRange range)
{
    if (!textStorage() || textLength() == 0)
        return std::nullopt;
    const qsizetype glyph = characterIndex(rect.center() - origin);
    if (glyph >= textLength())
        return std::nullopt;
    const Platform::LineFragment line = lineFragment(glyph);
    const qreal baseline = origin.y() + line.rect.top() + locationInLine(glyph).y();
    const auto overlap = line.characters.intersection(range);
    if (!overlap || overlap->isEmpty())
        return std::nullopt;
    qreal ascent = 0, descent = 0, size = 0;
    textStorage()->attributedText().forEachRun(*overlap, [&](TextRange, const TextAttributes& attributes) {
        const auto runFont = attributes.get<QFont>(TextAttribute::font);
        if (!runFont || runFont->pointSizeF() <= 1.0)
            return;
        const QFontMetricsF metrics(*runFont);
        const qreal points = runFont->pointSizeF();
        ascent = std::max({ascent, metrics.ascent(), points * 0.88});
        descent = std::max({descent, metrics.descent(), points * 0.14});
        size = std::max(size, points);
    });
    if (size <= 0)
        return std::nullopt;
    const qreal pad = roundHalfAway(size * 0.12);
    const qreal top = baseline - ascent - pad;
    const qreal height = ascent + descent + 2 * pad;
    if (height < rect.height() + 0.5)
        return QRectF(rect.left(), top, rect.width(), height);
    return std::nullopt;
}

} // namespace MarkdownEngine
