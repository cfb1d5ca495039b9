#include "Platform/TextView/TextView.h"
#include "Platform/TextView/TextViewRewrap.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace Platform {

namespace {

// What drawing a caret in rect can touch: from a pixel left of the one its
// left edge falls in to two pixels right of it (the caret is 1.5 wide).
QRect insertionPointArea(QRectF rect)
{
    return QRectF(std::floor(rect.left()) - 1, rect.top(), 4, rect.height()).toAlignedRect();
}

// Whether the line starting at lineStart may break before `start` at a
// space followed by a character that is not one, both before `start`: the
// line before ended where its next word did not fit, and that word (the
// characters up to such a break) is untouched by an edit from `start` on,
// so the line before keeps its characters. A key typed past the first word
// of a long paragraph's line repaints that line, not the one above too.
bool breaksBefore(const QString& text, qsizetype lineStart, qsizetype start)
{
    const qsizetype stop = std::min(start, text.size()) - 1;
    for (qsizetype index = std::max<qsizetype>(lineStart, 0); index < stop; ++index) {
        const QChar character = text[index];
        const QChar next = text[index + 1];
        if ((character == u' ' || character == u'\t') && next != u' ' && next != u'\t')
            return true;
    }
    return false;
}

} // namespace

// --- Painting ---

void TextView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // Said outright so that drawing which cuts tall shapes to the painted
    // area (a long code box) strokes only the lines being repainted.
    painter.setClipRect(event->rect());
    painter.fillRect(event->rect(), m_backgroundColor.isValid() ? m_backgroundColor : palette().color(QPalette::Base));
    const QPointF origin = textContainerOrigin();
    const QRectF clip = QRectF(event->rect()).translated(-origin);

    const TextRange selection = selectedRange();
    // Over the backgrounds a block draws (a code box or a callout is filled
    // opaque), under the glyphs.
    const auto drawSelection = [&] {
        if (selection.isEmpty())
            return;
        const QColor color = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        // Laid out first so that the paragraphs meeting the area are found by their real heights.
        m_layoutManager->ensureLayout(clip);
        for (const QRectF& rect : m_layoutManager->rangeRects(selection, clip))
            painter.fillRect(rect.translated(origin), color);
    };
    m_layoutManager->draw(&painter, clip, origin, drawSelection);

    if (hasMarkedText()) {
        painter.setPen(QPen(palette().color(QPalette::Text), 1));
        for (const QRectF& rect : m_layoutManager->rangeRects(m_markedRange)) {
            const QRectF shifted = rect.translated(origin);
            painter.drawLine(QPointF(shifted.left(), shifted.bottom() - 1),
                             QPointF(shifted.right(), shifted.bottom() - 1));
        }
    }
    if (selection.isEmpty() && hasFocus() && m_editable) {
        const QColor color = m_insertionPointColor.isValid() ? m_insertionPointColor : palette().color(QPalette::Text);
        const QRectF caret = caretRect(m_caret).translated(origin);
        drawInsertionPoint(&painter, caret, color, m_caretVisible);
        m_paintedCaret = insertionPointArea(caret);
        // A caret shows again (a selection collapsed, the text was replaced,
        // the view scrolled back to it): its blink resumes.
        if (!m_caretTimer.isActive() && m_paintedCaret.intersects(viewport()->rect()))
            m_caretTimer.start();
    }
}

void TextView::invalidateText(TextRange range)
{
    // The changed lines' bottom as it was painted: taken before anything lays
    // them out again (a reveal of the caret may do so before the repaint is
    // worked out), and kept when a later change ends in a paragraph already
    // stale, which may have been laid out since (a key typed ahead of the
    // repaint, after one that wrapped the line, must still repaint what the
    // wrap moved down).
    // Paragraphs added or removed: the heights below the edit are estimates
    // for the new paragraphs, not what was painted, and all below moved.
    const qsizetype paragraphs = m_layoutManager->paragraphCount();
    const bool paragraphsChanged = std::exchange(m_paragraphsSeen, paragraphs) != paragraphs;
    if (paragraphsChanged)
        m_staleBottom = std::numeric_limits<qreal>::infinity();
    else if (!m_staleText)
        m_staleBottom = staleBottom(range);
    else if (lastStaleParagraph(range) > lastStaleParagraph(*m_staleText))
        m_staleBottom = std::max(m_staleBottom, staleBottom(range));
    m_staleText = m_staleText ? m_staleText->united(range) : range;
    if (!std::exchange(m_repaintPosted, true))
        QMetaObject::invokeMethod(this, &TextView::repaintInvalidated, Qt::QueuedConnection);
}

void TextView::invalidateCaret()
{
    m_caretStale = true;
    if (!std::exchange(m_repaintPosted, true))
        QMetaObject::invokeMethod(this, &TextView::repaintInvalidated, Qt::QueuedConnection);
}

void TextView::noteInkBeforeChange(TextRange range)
{
    const QRectF visible = QRectF(viewport()->rect()).translated(-textContainerOrigin());
    if (const std::optional<QRectF> ink = m_layoutManager->inkBeyondLaidOutLines(range, visible))
        m_staleInk = m_staleInk ? m_staleInk->united(*ink) : *ink;
}

void TextView::repaintInvalidated()
{
    m_repaintPosted = false;
    QRegion area;
    // Glyphs the changed lines draw beyond themselves, before the change and after it.
    std::optional<QRectF> ink = std::exchange(m_staleInk, std::nullopt);
    const std::optional<TextRange> stale = std::exchange(m_staleText, std::nullopt);
    if (stale) {
        area = staleTextArea(*stale);
        const QPointF origin = textContainerOrigin();
        if (area != QRegion(viewport()->rect()))
            if (const std::optional<QRectF> after = m_layoutManager->inkBeyondLaidOutLines(
                    *stale, QRectF(viewport()->rect()).translated(-origin)))
                ink = ink ? ink->united(*after) : *after;
    }
    if (ink)
        area |= ink->translated(textContainerOrigin()).toAlignedRect() & viewport()->rect();
    if (std::exchange(m_caretStale, false)) {
        area |= m_paintedCaret;
        area |= insertionPointArea(caretRect(m_caret).translated(textContainerOrigin()));
    }
    if (!area.isEmpty())
        viewport()->update(area);
    // The caret's moves alone keep what the lines are.
    if (stale)
        notePaintedLines();
}

// The caret's line and the one before as the view shows them once the
// repaint asked for is drawn.
void TextView::notePaintedLines()
{
    m_paintedLines.reset();
    LayoutManager& layout = *m_layoutManager;
    if (layout.paragraphCount() == 0)
        return;
    const qsizetype paragraph = layout.paragraphIndex(m_caret);
    if (!layout.hasLiveLayout(paragraph))
        return;
    const qsizetype lineStart = layout.lineFragment(m_caret).characters.location;
    if (lineStart > layout.paragraphRange(paragraph).location)
        m_paintedLines = PaintedLines{lineStart, layout.lineFragment(lineStart - 1).characters.location};
}

// The lines of the changed paragraphs that show, laid out now so that a
// change of their height repaints everything below them too. Changed
// paragraphs above the view are laid out as well, since their height moves
// all that shows; past a bound the whole view is repainted instead. In the
// first changed paragraph the lines above the change keep their glyphs, but
// for the one just before its line (breaking and shaping may reach back
// across a line's start). A change within a paragraph's last line that
// leaves the paragraph's height as it was repaints that line from the word
// it starts in.
QRegion TextView::staleTextArea(TextRange range)
{
    constexpr qsizetype maximumLaidOutAbove = 64;
    const QRect all = viewport()->rect();
    LayoutManager& layout = *m_layoutManager;
    if (layout.paragraphCount() == 0)
        return all;
    const QPointF origin = textContainerOrigin();
    const QRectF visible = QRectF(all).translated(-origin);
    const qsizetype length = m_storage.length();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
    const qsizetype first = layout.paragraphIndex(start);
    const qsizetype last = layout.paragraphIndex(std::max(end - 1, start));
    const qreal top = layout.paragraphTop(first);
    if (top >= visible.bottom())
        return {};
    // The last paragraph of [first, last] starting above the bottom, and the
    // last of [first, lastShown] starting at or above the top: found by
    // search, as a restyle may mark thousands of paragraphs stale.
    qsizetype lastShown = std::clamp(layout.paragraphAtY(visible.bottom()), first, last);
    while (lastShown > first && layout.paragraphTop(lastShown) >= visible.bottom())
        --lastShown;
    while (lastShown < last && layout.paragraphTop(lastShown + 1) < visible.bottom())
        ++lastShown;
    qsizetype firstShown = std::clamp(layout.paragraphAtY(visible.top()), first, lastShown);
    while (firstShown > first && layout.paragraphTop(firstShown) > visible.top())
        --firstShown;
    while (firstShown < lastShown && layout.paragraphTop(firstShown + 1) <= visible.top())
        ++firstShown;
    if (firstShown - first > maximumLaidOutAbove)
        return all;
    const qsizetype atTop = layout.paragraphAtY(visible.top());
    const qreal atTopBefore = layout.paragraphTop(atTop);
    layout.ensureLayout(
        TextRange::fromBounds(layout.paragraphRange(first).location, layout.paragraphRange(lastShown).end()));
    // Changed paragraphs wholly above the view took new heights: what shows
    // stays where it was instead of jumping by their difference (a restyle
    // above, or code coloured there, must not carry the caret off screen).
    if (first < atTop) {
        const int moved = int(std::lround(layout.paragraphTop(atTop) - atTopBefore));
        if (moved != 0) {
            updateScrollBars();
            verticalScrollBar()->setValue(verticalScrollBar()->value() + moved);
            return all;
        }
    }
    const qreal bottomAfter = staleBottom(range);
    qreal changedTop = top;
    if (firstShown == first) {
        const LineFragment line = layout.lineFragment(start);
        if (line.characters.location > layout.paragraphRange(first).location)
            // The line before in the text may stand lower (a row's cells side by side).
            changedTop
                = breaksBefore(m_storage.string(), line.characters.location, start) || lineBeforeKept(line, range)
                      ? line.rect.top()
                      : std::min(line.rect.top(), layout.lineFragment(line.characters.location - 1).rect.top());
    }
    const bool movesBelow = lastShown == last && end < length && bottomAfter != m_staleBottom;
    const qreal areaTop = std::max(changedTop, visible.top());
    const qreal areaBottom
        = movesBelow ? visible.bottom() : std::min(std::max(bottomAfter, m_staleBottom), visible.bottom());
    if (areaBottom <= areaTop)
        return {};
    if (first == last && bottomAfter == m_staleBottom) {
        const LineFragment line = layout.lineFragment(start);
        if (line.rect.top() == changedTop && end <= line.characters.end()
            && line.characters.end() >= layout.paragraphRange(first).end()) {
            if (const std::optional<qreal> left = unchangedLineLeft(line, start)) {
                const QRectF changed(*left, line.rect.top(), visible.right() - *left, line.rect.height());
                return QRegion(changed.intersected(visible).translated(origin).toAlignedRect()) & all;
            }
        }
    }
    return QRectF(visible.left(), areaTop, visible.width(), areaBottom - areaTop).translated(origin).toAlignedRect()
           & all;
}

// The words before the one holding start keep their glyphs and places when
// the line keeps its start and height (the caller's part) and nothing after
// them can push them: a line set from the left, no right-to-left text (whose
// order the change may turn), the whole width of the text (not a cell of a
// row laid out by its neighbours), no composition underlined. Whitespace
// before the word ends any shaping that could reach back into it.
std::optional<qreal> TextView::unchangedLineLeft(const LineFragment& line, qsizetype start)
{
    if (hasMarkedText() || start <= line.characters.location)
        return std::nullopt;
    const LayoutManager& layout = *m_layoutManager;
    if (line.rect.left() > 0 || line.rect.width() < layout.containerWidth())
        return std::nullopt;
    const TextParagraphStyle style
        = m_storage.attributedText()
              .attributeAs<TextParagraphStyle>(TextAttribute::paragraphStyle, line.characters.location)
              .value_or(TextParagraphStyle());
    if ((style.alignment() != TextAlignment::left && style.alignment() != TextAlignment::natural)
        || style.baseWritingDirection() == WritingDirection::rightToLeft)
        return std::nullopt;
    const QString& text = m_storage.string();
    const qsizetype lineEnd = std::min(line.characters.end(), text.size());
    qsizetype space = -1;
    for (qsizetype index = line.characters.location; index < lineEnd; ++index) {
        switch (text[index].direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
            return std::nullopt;
        default:
            break;
        }
        if (index < start && (text[index] == u' ' || text[index] == u'\t'))
            space = index;
    }
    if (space <= line.characters.location)
        return std::nullopt;
    // From a pixel left of the space, as the caret's area reaches.
    return std::floor(caretRect(space).left()) - 1;
}

// The line before kept its characters when it and the changed line start
// where they did when last painted, and every change since came after its
// end; it broke at whitespace, which ends any shaping reaching
// across. Right-to-left text anywhere up to the changed line's end may
// reorder it (a typed letter can resolve its neutrals or the paragraph's
// direction anew), as may a line with no left-to-right letter of its own.
bool TextView::lineBeforeKept(const LineFragment& line, TextRange changed)
{
    LayoutManager& layout = *m_layoutManager;
    const qsizetype lineStart = line.characters.location;
    if (!m_paintedLines || m_paintedLines->lineStart != lineStart || changed.location < lineStart)
        return false;
    const qsizetype paragraph = layout.paragraphIndex(lineStart);
    const qsizetype paragraphStart = layout.paragraphRange(paragraph).location;
    const QString& text = m_storage.string();
    const qsizetype lineEnd = std::min(line.characters.end(), text.size());
    if (lineStart <= paragraphStart || lineStart > text.size()
        || (text[lineStart - 1] != u' ' && text[lineStart - 1] != u'\t'))
        return false;
    const qsizetype lineBeforeStart = m_paintedLines->lineBeforeStart;
    // The scan below runs per key: a very long paragraph (a pasted page on
    // one line) repaints the line before instead.
    constexpr qsizetype longestScan = 8192;
    if (lineBeforeStart < paragraphStart || lineBeforeStart >= lineStart || lineEnd - paragraphStart > longestScan)
        return false;
    const TextParagraphStyle style = m_storage.attributedText()
                                         .attributeAs<TextParagraphStyle>(TextAttribute::paragraphStyle, paragraphStart)
                                         .value_or(TextParagraphStyle());
    if (style.baseWritingDirection() == WritingDirection::rightToLeft)
        return false;
    bool leftToRight = false;
    for (qsizetype index = paragraphStart; index < lineEnd; ++index) {
        switch (text[index].direction()) {
        case QChar::DirL:
            leftToRight = leftToRight || (index >= lineBeforeStart && index < lineStart);
            break;
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirLRI:
            return false;
        default:
            break;
        }
    }
    // Last, as it may lay out the line before anew.
    return leftToRight && layout.lineFragment(lineStart - 1).characters.location == lineBeforeStart;
}

qsizetype TextView::lastStaleParagraph(TextRange range) const
{
    const qsizetype length = m_storage.length();
    // An empty range (a deletion) stands in the paragraph it is in, not the one before.
    return m_layoutManager->paragraphIndex(
        std::clamp<qsizetype>(std::max(range.end() - 1, range.location), 0, std::max<qsizetype>(length, 0)));
}

// Where the range's last paragraph ends; at the text's end, where the empty
// line after a final line break ends, since an edit can make or remove it.
qreal TextView::staleBottom(TextRange range) const
{
    const LayoutManager& layout = *m_layoutManager;
    const qsizetype length = m_storage.length();
    if (layout.paragraphCount() == 0 || range.end() >= length)
        return layout.documentHeight();
    const qsizetype last = lastStaleParagraph(range);
    return layout.paragraphTop(last) + layout.paragraphHeight(last);
}

void TextView::drawInsertionPoint(QPainter* painter, QRectF rect, const QColor& color, bool turnedOn)
{
    if (turnedOn)
        painter->fillRect(QRectF(std::floor(rect.left()), rect.top(), 1.5, rect.height()), color);
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const qreal width = std::max<qreal>(viewport()->width() - 2 * m_inset.width(), 1);
    const std::optional<qreal> caretTop = TextViewRewrap::caretTopBefore(*this, width);
    m_layoutManager->setContainerWidth(width);
    m_paintedLines.reset();
    updateScrollBars();
    if (caretTop)
        TextViewRewrap::restoreCaretTop(*this, *caretTop);
    scheduleSpellCheck();
}

TextRange TextView::visibleCharacterRange()
{
    return m_layoutManager->characterRangeForRect(QRectF(viewport()->rect()).translated(-textContainerOrigin()));
}

void TextView::scrollContentsBy(int, int)
{
    viewport()->update();
    scheduleSpellCheck(); // what came on screen
}

// Nothing but the caret changes: its few pixels are repainted, not its line
// (a line of a long paragraph costs hundreds of times more to draw).
void TextView::blinkCaret()
{
    const bool drawn = selectedRange().isEmpty() && m_editable;
    const QRect caret = drawn ? insertionPointArea(caretRect(m_caret).translated(textContainerOrigin())) : QRect();
    if (!caret.intersects(viewport()->rect())) {
        // No caret shows (beside a selection, or scrolled out of sight): the
        // timer would wake an idle window twice a second for nothing. The
        // paint that shows a caret again restarts it.
        m_caretTimer.stop();
        m_caretVisible = true;
        return;
    }
    m_caretVisible = !m_caretVisible;
    viewport()->update(m_paintedCaret | caret);
}

void TextView::restartCaretBlink()
{
    m_caretVisible = true;
    if (hasFocus() && m_editable && selectedRange().isEmpty())
        m_caretTimer.start();
    else
        m_caretTimer.stop();
    if (QWidget::inputMethodHints() != Qt::ImhNone || hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition
                                               | Qt::ImSurroundingText);
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Typing after a visit elsewhere is a new undo step, wherever the caret is.
    breakUndoCoalescing();
    m_caretTimer.stop();
    viewport()->update();
}

void TextView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    scheduleSpellCheck();
}

bool TextView::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the text
}

} // namespace Platform
