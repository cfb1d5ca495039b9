/*
 * Supplies the names, titles and hex values of the offered text colours, and finds and reads
 * colour values written in notes. One table indexed by the enum feeds the small accessors, and
 * color() sends its hex through parse(), so offered and hand-written colours take the same path.
 * parse() trims and lower-cases the value, swaps a known name for its hex, then hands over to the
 * hex or the rgb reader. findSpans() only locates spans; turning a span's value into a colour
 * takes a separate parse().
 */
#include "MarkdownEngine/MarkdownTextColor.h"
#include <Platform/Core/Strings.h>

#include "MarkdownEngine/MarkdownEditorTheme.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace MarkdownEngine::MarkdownTextColors {

namespace {

struct ColorInfo {
    const char16_t* rawValue;
    const char16_t* title;
    const char16_t* hex;
};

// Indexed by MarkdownTextColor.
constexpr ColorInfo colorTable[] = {
    {u"red", u"Red", u"#E5484D"},     {u"orange", u"Orange", u"#F76B15"}, {u"yellow", u"Yellow", u"#D4A017"},
    {u"green", u"Green", u"#30A46C"}, {u"blue", u"Blue", u"#0090FF"},     {u"purple", u"Purple", u"#8E4EC6"},
    {u"gray", u"Gray", u"#8B8D98"},
};

// The names parse() understands besides the seven raw values. This table is
// not the colour directive's: the two differ on purpose.
constexpr std::pair<const char16_t*, const char16_t*> extraNames[] = {
    {u"grey", u"#8B8D98"}, {u"black", u"#000000"}, {u"white", u"#FFFFFF"},
    {u"pink", u"#D6409F"}, {u"brown", u"#AD7F58"}, {u"teal", u"#12A594"},
};

// The enumerator's number is the row, so the table must keep the enum's order: red is 0 and reads
// the first row.
const ColorInfo& info(MarkdownTextColor color)
{
    return colorTable[static_cast<int>(color)];
}

// Merges both tables into one lookup. The hex values are lower-cased as well as the input, because
// parseHex() accepts only the digits a to f in lower case.
const QHash<QString, QString>& namedColors()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> result;
        for (const ColorInfo& entry : colorTable)
            result.insert(QString::fromUtf16(entry.rawValue), QString::fromUtf16(entry.hex).toLower());
        for (const auto& [name, hex] : extraNames)
            result.insert(QString::fromUtf16(name), QString::fromUtf16(hex).toLower());
        return result;
    }();
    return names;
}

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

QStringView trimmedBlanks(QStringView text)
{
    return Platform::trimmed(text, isBlank);
}

// Takes the digits without their "#". Three digits are doubled first: "0af" becomes "00aaff",
// which gives 0, 170, 255.
std::optional<QColor> parseHex(QStringView digits)
{
    QString expanded = digits.toString();
    if (expanded.size() == 3)
        expanded = QString(2, expanded[0]) + QString(2, expanded[1]) + QString(2, expanded[2]);
    if (expanded.size() != 6)
        return std::nullopt;
    uint value = 0;
    for (const QChar c : expanded) {
        const char16_t u = c.unicode();
        const int digit = u >= u'0' && u <= u'9' ? u - u'0' : u >= u'a' && u <= u'f' ? u - u'a' + 10 : -1;
        if (digit < 0) // already lower-cased
            return std::nullopt;
        value = value << 4 | uint(digit);
    }
    return QColor(int(value >> 16 & 0xff), int(value >> 8 & 0xff), int(value & 0xff));
}

// Pieces that are no number are dropped before the count, so "1,,2,3" still has three channels,
// while two or four numbers give nothing.
std::optional<QColor> parseRgb(QStringView arguments)
{
    std::vector<double> numbers;
    for (QStringView piece : arguments.split(u',', Qt::SkipEmptyParts)) {
        piece = trimmedBlanks(piece);
        if (piece.isEmpty() || std::any_of(piece.begin(), piece.end(), [](QChar c) { return c.isSpace(); }))
            continue;
        bool ok = false;
        // The C locale keeps the decimal sign a point whatever the user's language.
        const double number = QLocale::c().toDouble(piece, &ok);
        // "inf" and "nan" are not channel values: skipped like any other non-number.
        if (ok && std::isfinite(number))
            numbers.push_back(number);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    // Not clamped: values beyond 0–255 make an extended-range colour.
    return QColor::fromRgbF(float(numbers[0] / 255.0), float(numbers[1] / 255.0), float(numbers[2] / 255.0), 1.0f);
}

} // namespace

QString rawValue(MarkdownTextColor color)
{
    return QString::fromUtf16(info(color).rawValue);
}
QString title(MarkdownTextColor color)
{
    return QString::fromUtf16(info(color).title);
}
QString hex(MarkdownTextColor color)
{
    return QString::fromUtf16(info(color).hex);
}
QColor color(MarkdownTextColor color)
{
    return parse(hex(color)).value_or(platformLabelColor());
}

std::optional<MarkdownTextColor> fromRawValue(QStringView text)
{
    for (const MarkdownTextColor candidate : allCases)
        if (text == rawValue(candidate))
            return candidate;
    return std::nullopt;
}

QString openTag(QStringView value)
{
    return u"<span style=\"color:"_qs + value.toString() + u"\">"_qs;
}
QString closeTag()
{
    return u"</span>"_qs;
}

// Both groups are lazy: the value stops before trailing blanks and the optional semicolon, and the
// text at the first closing tag on the same line. A second style property after the colour
// prevents a match, since the value cannot hold a semicolon. openTag() and closeTag() must keep
// writing what this matches.
QString spanPatternSource()
{
    return uR"(<span\s+style\s*=\s*["']\s*color\s*:\s*([^;"'<>]+?)\s*;?\s*["']\s*>([^\n]*?)</span>)"_qs;
}

const Platform::Regex& spanPattern()
{
    // A constant pattern: it always compiles.
    static const Platform::Regex pattern
        = *Platform::Regex::compile(spanPatternSource(), Platform::Regex::caseInsensitive);
    return pattern;
}

std::vector<ColorSpan> findSpans(QStringView text)
{
    std::vector<ColorSpan> spans;
    for (const Platform::RegexMatch& match : spanPattern().matches(text))
        spans.push_back(ColorSpan{match.range(0), match.range(1), match.range(2)});
    return spans;
}

std::optional<QColor> parse(QStringView value)
{
    QString text = trimmedBlanks(value).toString().toLower();
    // This must come before the "#" test: "gray" turns into "#8b8d98" and is then read as hex.
    if (const auto named = namedColors().constFind(text); named != namedColors().cend())
        text = named.value();
    if (text.startsWith(u'#'))
        return parseHex(QStringView(text).mid(1));
    // Five units are not arguments, "rgb(" and ")": of the ten in "rgb(1,2,3)" the middle five are
    // passed on.
    if (text.startsWith(u"rgb(") && text.endsWith(u')'))
        return parseRgb(QStringView(text).mid(4, text.size() - 5));
    return std::nullopt;
}

} // namespace MarkdownEngine::MarkdownTextColors
