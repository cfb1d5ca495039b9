/*
 * Maps callout kinds to their names, symbols and colours, and reads kinds back from marker text.
 * The lookups go through one constant table indexed by the enum's value. Parsing has two levels:
 * detect isolates and checks the bracketed word, then passes only known aliases to fromRawValue,
 * which accepts anything. Colours are stored as hex text and parsed by the theme's colour reader,
 * while the theme in turn takes its built-in callout colours from here.
 */
#include "MarkdownEngine/MarkdownCallout.h"
#include <Platform/Core/Strings.h>

#include "MarkdownEngine/MarkdownEditorTheme.h"

namespace MarkdownEngine::MarkdownCallouts {

namespace {

struct CalloutInfo {
    const char16_t* rawValue;
    const char16_t* title;
    const char16_t* symbolName;
    const char16_t* cssColor;
};

// Indexed by MarkdownCallout. The colours are the one table the theme shares.
constexpr CalloutInfo calloutTable[] = {
    {u"NOTE", u"Note", u"info.circle.fill", u"#4493f8"},
    {u"TIP", u"Tip", u"lightbulb.fill", u"#3fb950"},
    {u"IMPORTANT", u"Important", u"exclamationmark.circle.fill", u"#ab7df8"},
    {u"WARNING", u"Warning", u"exclamationmark.triangle.fill", u"#d29922"},
    {u"CAUTION", u"Caution", u"flame.fill", u"#f85149"},
};

// The enum value is the row number with no range check, so the enumerators and the table rows must
// keep the same order and count.
const CalloutInfo& info(MarkdownCallout callout)
{
    return calloutTable[static_cast<int>(callout)];
}

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

QStringView trimmedBlanks(QStringView text)
{
    return Platform::trimmed(text, isBlank);
}

} // namespace

QString rawValue(MarkdownCallout callout)
{
    return QString::fromUtf16(info(callout).rawValue);
}
QString title(MarkdownCallout callout)
{
    return QString::fromUtf16(info(callout).title);
}
QString symbolName(MarkdownCallout callout)
{
    return QString::fromUtf16(info(callout).symbolName);
}
QString cssColor(MarkdownCallout callout)
{
    return QString::fromUtf16(info(callout).cssColor);
}
QString marker(MarkdownCallout callout)
{
    return u"[!"_qs + rawValue(callout) + u']';
}

QColor color(MarkdownCallout callout)
{
    return colorFromKelvoHex(cssColor(callout)).value_or(platformAccentColor());
}

MarkdownCallout fromRawValue(QStringView word)
{
    const QString lower = word.toString().toLower();
    if (lower == u"tip" || lower == u"hint")
        return MarkdownCallout::tip;
    if (lower == u"important")
        return MarkdownCallout::important;
    if (lower == u"warning" || lower == u"warn")
        return MarkdownCallout::warning;
    if (lower == u"caution" || lower == u"danger" || lower == u"error")
        return MarkdownCallout::caution;
    return MarkdownCallout::note;
}

// Only the first "[" counts: "[a] [!TIP]" yields nothing. For "[! warn ]" the inside is "! warn ",
// which trims to "warn" and gives warning.
std::optional<MarkdownCallout> detect(QStringView text)
{
    const qsizetype open = text.indexOf(u'[');
    if (open < 0)
        return std::nullopt;
    const qsizetype close = text.indexOf(u']', open + 1);
    if (close < 0)
        return std::nullopt;
    const QStringView inside = text.mid(open + 1, close - open - 1);
    if (inside.size() < 2 || inside.front() != u'!')
        return std::nullopt;
    const QString word = trimmedBlanks(inside.mid(1)).toString().toLower();
    // Aliases are listed here because fromRawValue turns unknown words into a note. A new alias
    // has to be added in both places.
    if (word == u"hint" || word == u"warn" || word == u"danger" || word == u"error")
        return fromRawValue(word);
    for (const MarkdownCallout callout : allCases)
        if (word == rawValue(callout).toLower())
            return callout;
    return std::nullopt;
}

qsizetype foldSignLength(QStringView afterMarker)
{
    if (afterMarker.isEmpty() || (afterMarker.front() != u'-' && afterMarker.front() != u'+'))
        return 0;
    // Must come before the read of the second character, which a lone sign doesn't have.
    if (afterMarker.size() == 1)
        return 1;
    const char16_t next = afterMarker[1].unicode();
    return next == u' ' || next == u'\t' || Platform::isLineTerminator(next) ? 1 : 0;
}

} // namespace MarkdownEngine::MarkdownCallouts
