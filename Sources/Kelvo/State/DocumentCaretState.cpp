#include "Kelvo/State/DocumentCaretState.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace Kelvo {

DocumentCaretState::DocumentCaretState(QObject* parent)
    : QObject(parent)
{
}

namespace {

// Appends the start of every line that begins after a terminator in
// [from, to); `length` is the whole text's, so a CR at `to - 1` still sees
// the LF after it.
void appendLineStarts(const char16_t* units, qsizetype from, qsizetype to, qsizetype length,
                      std::vector<qsizetype>& starts)
{
    for (qsizetype index = from; index < to; ++index) {
        const char16_t unit = units[index];
        // Most units are ordinary characters: one comparison skips them.
        if ((unit > u'\r' && unit < 0x85) || (unit > 0x85 && unit < 0x2028) || unit > 0x2029)
            continue;
        if (!Platform::isLineTerminator(unit))
            continue;
        if (unit == u'\r' && index + 1 < length && units[index + 1] == u'\n')
            ++index;
        starts.push_back(index + 1);
    }
}

} // namespace

void DocumentCaretState::updateText(QStringView text, qsizetype caret)
{
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    appendLineStarts(text.utf16(), 0, text.size(), text.size(), m_lineStarts);
    m_shiftFrom = Platform::noPendingShift;
    m_shift = 0;
    m_length = text.size();
    updateCaret(caret);
}

void DocumentCaretState::updateText(QStringView text, qsizetype caret, const TextChange& change)
{
    if (!change.isConsistent() || change.oldLength != m_length || change.newLength != text.size()) {
        updateText(text, caret);
        return;
    }
    const ChangedLines lines = changedLines(text, change);
    // The starts after `lines.start` up to the old end are found again; a
    // start at the end itself is one too (the line after the change).
    const qsizetype first = startsUpTo(lines.start);
    const qsizetype last = std::max(first, startsUpTo(lines.oldEnd));
    std::vector<qsizetype> found;
    appendLineStarts(text.utf16(), lines.start, lines.end, text.size(), found);
    // The starts found again are stored as they are; those after them wait
    // for the change in length.
    moveShiftBoundary(last);
    const qsizetype replaced = last - first;
    const qsizetype count = qsizetype(found.size());
    const auto at = m_lineStarts.begin() + first;
    std::copy_n(found.begin(), std::min(replaced, count), at);
    if (count < replaced)
        m_lineStarts.erase(at + count, at + replaced);
    else if (count > replaced)
        m_lineStarts.insert(at + replaced, found.begin() + replaced, found.end());
    // The pending move, its boundary now just after the starts found, takes
    // this change's too.
    m_shift += change.changeInLength();
    m_shiftFrom = m_shift != 0 ? std::size_t(first + count) : Platform::noPendingShift;
    m_length = text.size();
    updateCaret(caret);
}

qsizetype DocumentCaretState::startsUpTo(qsizetype offset) const
{
    qsizetype low = 0;
    qsizetype high = qsizetype(m_lineStarts.size());
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (startAt(middle) <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void DocumentCaretState::moveShiftBoundary(qsizetype index) const
{
    if (m_shiftFrom == Platform::noPendingShift)
        return;
    Platform::addPendingShift(m_shiftFrom, m_shift,
                              std::size_t(std::clamp<qsizetype>(index, 0, qsizetype(m_lineStarts.size()))), 0,
                              [this](std::size_t at) -> qsizetype& { return m_lineStarts[at]; });
}

const std::vector<qsizetype>& DocumentCaretState::lineStarts() const
{
    moveShiftBoundary(qsizetype(m_lineStarts.size()));
    return m_lineStarts;
}

void DocumentCaretState::updateCaret(qsizetype caret)
{
    // The number of line starts at or before the caret.
    const qsizetype line = std::max<qsizetype>(startsUpTo(caret), 1);
    if (line == m_line)
        return;
    m_line = line;
    emit lineChanged(line);
}

} // namespace Kelvo
