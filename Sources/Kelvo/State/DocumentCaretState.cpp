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
    const auto first = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), lines.start);
    const auto last = std::upper_bound(first, m_lineStarts.end(), lines.oldEnd);
    const qsizetype delta = change.changeInLength();
    for (auto moved = last; moved != m_lineStarts.end(); ++moved)
        *moved += delta;
    std::vector<qsizetype> found;
    appendLineStarts(text.utf16(), lines.start, lines.end, text.size(), found);
    const auto at = m_lineStarts.erase(first, last);
    m_lineStarts.insert(at, found.begin(), found.end());
    m_length = text.size();
    updateCaret(caret);
}

void DocumentCaretState::updateCaret(qsizetype caret)
{
    // Binary search: the number of line starts at or before the caret.
    const auto count
        = qsizetype(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), caret) - m_lineStarts.begin());
    const qsizetype line = std::max<qsizetype>(count, 1);
    if (line == m_line)
        return;
    m_line = line;
    emit lineChanged(line);
}

} // namespace Kelvo
