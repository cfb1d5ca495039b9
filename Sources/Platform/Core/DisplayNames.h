#pragma once

#include "Platform/Core/TextRange.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

// How a file or note name is written where Kelvo shows it (lists, tabs,
// titles, labels, alerts). The name itself is never changed: these give the
// text to show for it. Safe to call from any thread.
namespace Platform::DisplayNames {

// The bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069): they turn around the text that follows them.
constexpr bool isReorderingControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Those and the direction marks (U+200E, U+200F, U+061C): invisible
// characters that reorder the text around them.
constexpr bool isDirectionControl(char32_t c)
{
    return isReorderingControl(c) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// The name with each direction control written out as its code ("<U+202E>"),
// so a name cannot reorder itself or the text beside it ("evil<U+202E>gpj.md"
// never reads "evildm.jpg").
QString shown(QStringView name);
// Where a position (UTF-16 units) of the name lies in shown(name), so that
// marks made on the name (matched letters) fall on the same characters there.
qsizetype shownPosition(QStringView name, qsizetype position);
// The same for a range of the name (a match marked on it).
Platform::TextRange shownRange(QStringView name, Platform::TextRange range);

// A name short enough for one line of an alert: past `maximumLength` UTF-16
// units its middle gives way to an ellipsis, keeping both ends (where names
// usually differ, and the extension) and never splitting a surrogate pair.
QString shortened(QStringView name, qsizetype maximumLength = 80);

} // namespace Platform::DisplayNames
