#include "Kelvo/State/TextChange.h"

#include <Platform/Core/Strings.h>

#include <algorithm>

namespace Kelvo {

TextChange TextChange::of(Platform::TextRange edited, qsizetype changeInLength, qsizetype newLength)
{
    return {newLength - changeInLength, newLength, edited.location, newLength - edited.end()};
}

void TextChange::add(Platform::TextRange edited, qsizetype changeInLength, qsizetype length)
{
    // An edit missed on the way leaves lengths that do not add up: the
    // change can no longer be trusted and reads as inconsistent.
    if (newLength + changeInLength != length)
        prefix = -1;
    // The units before the first edit and after the last stay untouched
    // through every edit of the run, whatever order they came in.
    newLength = length;
    prefix = std::min(prefix, edited.location);
    suffix = std::min(suffix, length - edited.end());
}

bool TextChange::isConsistent() const
{
    return prefix >= 0 && suffix >= 0 && oldLength >= 0 && newLength >= 0
           && prefix + suffix <= std::min(oldLength, newLength);
}

ChangedLines changedLines(QStringView newText, const TextChange& change)
{
    const qsizetype length = newText.size();
    ChangedLines lines;
    // The line of the unit before the change: a CR there may pair with an
    // LF the change put after it.
    lines.start = change.prefix > 0 ? Platform::lineBounds(newText, change.prefix - 1).start : 0;
    const qsizetype changedEnd = std::max(length - change.suffix, lines.start);
    lines.end = changedEnd >= length ? length : Platform::lineBounds(newText, changedEnd).end;
    lines.oldEnd = lines.end - change.changeInLength();
    return lines;
}

} // namespace Kelvo
