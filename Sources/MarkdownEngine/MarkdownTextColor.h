#pragma once

#include <Platform/Core/Regex.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>
#include <vector>

namespace MarkdownEngine {

// The colours the interface offers for coloured text, written in notes as
// <span style="color:…">text</span>.
enum class MarkdownTextColor { red, orange, yellow, green, blue, purple, gray };

namespace MarkdownTextColors {

inline constexpr MarkdownTextColor allCases[]
    = {MarkdownTextColor::red,  MarkdownTextColor::orange, MarkdownTextColor::yellow, MarkdownTextColor::green,
       MarkdownTextColor::blue, MarkdownTextColor::purple, MarkdownTextColor::gray};

QString rawValue(MarkdownTextColor color); // "red"
QString title(MarkdownTextColor color);    // "Red"
QString hex(MarkdownTextColor color);      // "#E5484D"
QColor color(MarkdownTextColor color);
// Exactly a raw value (lower case); "grey" is only a name for parse().
std::optional<MarkdownTextColor> fromRawValue(QStringView text);

QString openTag(QStringView value); // <span style="color:VALUE">
QString closeTag();                 // </span>

// The one pattern that recognises a coloured span everywhere (ICU syntax,
// case-insensitive): group 1 is the colour value, group 2 the coloured text.
// Compiled once, on first use.
QString spanPatternSource();
const Platform::Regex& spanPattern();

struct ColorSpan {
    Platform::TextRange range;      // the whole span, tags included
    Platform::TextRange valueRange; // group 1
    Platform::TextRange textRange;  // group 2
};
// Every span the pattern finds, left to right, in UTF-16 positions of the text.
std::vector<ColorSpan> findSpans(QStringView text);

// Reads a colour value: one of the colour names, "#rgb", "#rrggbb" or
// "rgb(r, g, b)" on the 0–255 scale; anything else is nothing.
std::optional<QColor> parse(QStringView value);

} // namespace MarkdownTextColors

} // namespace MarkdownEngine
