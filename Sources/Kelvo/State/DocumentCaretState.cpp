#include "Kelvo/State/DocumentCaretState.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace Kelvo {

DocumentCaretState::DocumentCaretState(QObject* parent) : QObject(parent) {}

void DocumentCaretState::updateText(QStringView text, qsizetype caret)
{
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    const char16_t* units = text.utf16();
    const qsizetype length = text.size();
    for (qsizetype index = 0; index < length; ++index) {
        const char16_t unit = units[index];
        // Most units are ordinary characters: one comparison skips them.
        if ((unit > u'\r' && unit < 0x85) || (unit > 0x85 && unit < 0x2028) || unit > 0x2029)
            continue;
        if (!Platform::isLineTerminator(unit))
            continue;
        if (unit == u'\r' && index + 1 < length && units[index + 1] == u'\n')
            ++index;
        m_lineStarts.push_back(index + 1);
    }
    updateCaret(caret);
}

void DocumentCaretState::updateCaret(qsizetype caret)
{
    // Binary search: the number of line starts at or before the caret.
    const auto count = qsizetype(std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), caret) - m_lineStarts.begin());
    const qsizetype line = std::max<qsizetype>(count, 1);
    if (line == m_line)
        return;
    m_line = line;
    emit lineChanged(line);
}

} // namespace Kelvo
