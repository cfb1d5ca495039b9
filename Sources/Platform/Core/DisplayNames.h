#pragma once

#include "Platform/Core/TextRange.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <limits>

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

// Those and the other characters that hide or fake text on a one-line label:
// C0 and C1 controls (a tab reads as a menu's shortcut column), line and
// paragraph separators, the deprecated shaping controls (U+206A-U+206F) and
// the invisible spaces, joiners and hyphen (U+00AD, U+200B, U+2060-U+2064,
// U+FEFF) that make two names look alike. The zero-width (non-)joiners stay:
// emoji and scripts need them.
constexpr bool isHiddenCharacter(char32_t c)
{
    return isDirectionControl(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x00AD || c == 0x200B || c == 0x2028
           || c == 0x2029 || (c >= 0x2060 && c <= 0x2064) || (c >= 0x206A && c <= 0x206F) || c == 0xFEFF;
}

// What a text shown on one line is. A name (a file's, a folder's, a note's
// title, a theme's) writes out every hidden character: a line break would
// wrap its row and a control would vanish from it. A line of a note's text (a
// search hit, a backlink's context) writes out only its direction controls:
// its tabs and invisible spaces are the writer's own.
enum class Kind { name, noteLine };

// The text with each such character written out as its code
// ("evil<U+202E>gpj.md" never reads "evildm.jpg"; "Line<U+000A>Break" stays
// on one line).
QString shown(QStringView name, Kind kind = Kind::name);
// Where a position (UTF-16 units) of the text lies in shown(text), so that
// marks made on it (matched letters) fall on the same characters there.
qsizetype shownPosition(QStringView name, qsizetype position, Kind kind = Kind::name);
// The same for a range of the text (a match marked on it).
Platform::TextRange shownRange(QStringView name, Platform::TextRange range, Kind kind = Kind::name);

// A name for one line of an alert, a menu or a picker: shown(name), so it
// shows its characters in order; then, past `maximumLength` UTF-16
// units, its middle gives way to an ellipsis, keeping both ends (where names
// usually differ, and the extension) and never splitting a surrogate pair or
// a written-out code.
QString shortened(QStringView name, qsizetype maximumLength = 80);
// The maximum length for a name written out whole (a tooltip's).
constexpr qsizetype uncut = std::numeric_limits<qsizetype>::max();

} // namespace Platform::DisplayNames
