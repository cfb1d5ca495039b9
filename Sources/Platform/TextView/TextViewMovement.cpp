/*
 * Works out where a caret movement lands and applies it to the selection. Control enters through
 * move, which either collapses an existing selection to one of its edges or asks movedPosition for
 * a target, then sets caret and anchor and scrolls to the result. movedPosition steps through the
 * string for characters and words, and asks the layout manager for geometry when the target
 * depends on lines. The two share m_desiredX, the column that a series of vertical moves aims for;
 * movedPosition fills it in and move resets it after other movements.
 */
#include "Platform/TextView/TextView.h"

#include "Platform/Core/Strings.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace Platform {

// --- Movement ---

qsizetype TextView::movedPosition(qsizetype from, Movement movement)
{
    const QString& string = m_storage.string();
    const qsizetype length = string.size();
    // Both lookups match a collapsed run only at its edge. With a run over 5 to 9 and single-unit
    // characters around it, right from 5 jumps to 9 and lands on 10, while left from 9 jumps to 5
    // and lands on 4.
    auto runStartingAt = [&](qsizetype position) { return m_layoutManager->collapsedRangeStartingAt(position); };
    auto runEndingAt = [&](qsizetype position) { return m_layoutManager->collapsedRangeEndingAt(position); };
    switch (movement) {
    case Movement::right: {
        qsizetype position = from;
        if (auto run = runStartingAt(position))
            position = run->end(); // the run takes no room: step over it and one character more
        if (position < length)
            position = nextGraphemeBoundary(string, position);
        return clippedPosition(position, true);
    }
    case Movement::left: {
        qsizetype position = from;
        if (auto run = runEndingAt(position))
            position = run->location;
        if (position > 0)
            position = previousGraphemeBoundary(string, position);
        return clippedPosition(position, false);
    }
    case Movement::up:
    case Movement::down:
    case Movement::pageUp:
    case Movement::pageDown: {
        const QRectF caret = caretRect(from);
        // A negative value means no column is remembered. Only the first vertical move records
        // one, so passing through a short line does not lose the original column.
        if (m_desiredX < 0)
            m_desiredX = caret.left();
        // One pixel beyond the caret's box is enough to hit the neighbouring line. Paging shifts
        // by the viewport's height: a caret top of 400 in a 300 high viewport gives 100.
        qreal y;
        if (movement == Movement::up)
            y = caret.top() - 1;
        else if (movement == Movement::down)
            y = caret.bottom() + 1;
        else if (movement == Movement::pageUp)
            y = caret.top() - viewport()->height();
        else
            y = caret.bottom() + viewport()->height();
        // Leaving through the top goes to the start of the text, and through the bottom to its
        // end. The remembered column survives, so moving back returns to it.
        if (y < 0)
            return 0;
        if (y >= m_layoutManager->documentHeight())
            return length;
        qsizetype position = m_layoutManager->insertionIndex(QPointF(m_desiredX, y));
        const bool forward = movement == Movement::down || movement == Movement::pageDown;
        // In a row of cells a shorter cell ends above the row's bottom: a
        // step that stays on its line goes on past the row.
        const qsizetype paragraph = m_layoutManager->paragraphIndex(from);
        // True on the empty line after a final line break, as at 3 in "ab\n", which is not part of
        // the row above it. Testing the length first keeps back() off an empty string.
        const bool onExtraLine = from == length && (length == 0 || isLineTerminator(string.back().unicode()));
        if ((movement == Movement::up || movement == Movement::down) && !onExtraLine
            && m_layoutManager->isCellRow(paragraph)
            && m_layoutManager->lineFragment(position).characters == m_layoutManager->lineFragment(from).characters) {
            const qreal top = m_layoutManager->paragraphTop(paragraph);
            // For a row at 100 that is 40 high, down tries again at 141 and up at 99.
            const qreal beyond = forward ? top + m_layoutManager->paragraphHeight(paragraph) + 1 : top - 1;
            if (beyond < 0)
                return 0;
            if (beyond >= m_layoutManager->documentHeight())
                return length;
            position = m_layoutManager->insertionIndex(QPointF(m_desiredX, beyond));
        }
        return clippedPosition(position, forward);
    }
    case Movement::lineStart: {
        if (length == 0)
            return 0;
        // The empty last line is its own start and end, so the caret stays. The length check above
        // must come first, since back() needs a character.
        if (from == length && isLineTerminator(string.back().unicode()))
            return from;
        const LineFragment line = m_layoutManager->lineFragment(from);
        return clippedPosition(line.characters.location, true);
    }
    case Movement::lineEnd: {
        if (length == 0 || (from == length && isLineTerminator(string.back().unicode())))
            return from;
        const LineFragment line = m_layoutManager->lineFragment(from);
        // In a row of cells a line's end is its cell's: where a click at the
        // column's right edge puts the caret, before the cell's closing
        // character. The last cell's closing character, drawn as nothing,
        // ends the row: a caret after it has left the row's cells, and a
        // step from before it to after it reads as one into the next row.
        if (m_layoutManager->isCellRow(m_layoutManager->paragraphIndex(from))) {
            // Half a pixel inside the right edge keeps the hit in this cell rather than on its
            // border with the next.
            qsizetype end = m_layoutManager->insertionIndex(QPointF(line.rect.right() - 0.5, line.rect.center().y()));
            qsizetype contentEnd = line.characters.end();
            while (contentEnd > line.characters.location && isLineTerminator(string.at(contentEnd - 1).unicode()))
                --contentEnd;
            // A character that does not advance x counts as the undrawn closing one. If the line
            // covers 10 to 15 with a line break at 14, contentEnd is 14, and an undrawn character
            // at 13 brings the end back to 13.
            if (end >= contentEnd && contentEnd - 1 > line.characters.location
                && m_layoutManager->lineFragment(contentEnd - 1).characters == line.characters
                && m_layoutManager->locationInLine(contentEnd - 1).x()
                       >= m_layoutManager->locationInLine(contentEnd).x())
                end = contentEnd - 1;
            return clippedPosition(end, false);
        }
        // Trailing terminators are dropped together, so "abc\r\n" ends at 3. If none was dropped
        // and text follows, the line is soft-wrapped and gives up a single blank: "hello " ends at
        // 5.
        qsizetype end = line.characters.end();
        while (end > line.characters.location && isLineTerminator(string.at(end - 1).unicode()))
            --end;
        // A soft-wrapped line ends before the blank it broke at.
        if (end == line.characters.end() && end < length && end > line.characters.location)
            end = end - (string.at(end - 1).isSpace() ? 1 : 0);
        return clippedPosition(end, false);
    }
    case Movement::wordLeft:
    case Movement::wordRight: {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, string);
        finder.setPosition(from);
        const bool right = movement == Movement::wordRight;
        qsizetype position = from;
        while (true) {
            // Boundaries also fall between words, so the loop runs until one ends a word going
            // right or starts one going left. In "one two", right from 0 stops at 3 and then 7;
            // left from 7 stops at 4 and then 0.
            position = right ? finder.toNextBoundary() : finder.toPreviousBoundary();
            // The finder returns -1 when no boundary remains, which sends the caret to that end of
            // the text.
            if (position < 0)
                return right ? length : 0;
            const auto reasons = finder.boundaryReasons();
            if (right ? reasons.testFlag(QTextBoundaryFinder::EndOfItem)
                      : reasons.testFlag(QTextBoundaryFinder::StartOfItem))
                return clippedPosition(position, right);
        }
    }
    case Movement::documentStart:
        return 0;
    case Movement::documentEnd:
        return length;
    }
    return from;
}

void TextView::move(Movement movement, bool extend)
{
    // Typing after a movement starts a new undo step, even if the caret ends up where it was.
    breakUndoCoalescing();
    const TextRange selection = selectedRange();
    const bool vertical = movement == Movement::up || movement == Movement::down || movement == Movement::pageUp
                          || movement == Movement::pageDown;
    qsizetype caret;
    // With 3 to 8 selected, left gives 3 and right gives 8, without a further character step.
    // Other movements start from the caret's end of the selection.
    if (!extend && !selection.isEmpty() && (movement == Movement::left || movement == Movement::right))
        caret = movement == Movement::left ? selection.location : selection.end();
    else
        caret = movedPosition(m_caret, movement);
    if (!vertical)
        m_desiredX = -1;
    // Extending keeps the anchor in place; otherwise anchor and caret coincide, leaving an empty
    // selection. The scroll below reads m_caret, so it has to come after this.
    setCaret(caret, extend ? m_anchor : caret);
    scrollRangeToVisible(TextRange{m_caret, 0});
}

} // namespace Platform
