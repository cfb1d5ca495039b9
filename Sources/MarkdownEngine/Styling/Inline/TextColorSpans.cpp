#include "MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h"

#include "MarkdownEngine/Styling/Inline/InlineStylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <MarkdownEngine/MarkdownTextColor.h>

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <algorithm>

namespace MarkdownEngine {

using namespace InlineStyling;
using Platform::TextRange;
namespace Attribute = Platform::TextAttribute;
using Role = MarkdownEditorFragmentRole;

namespace {

// A raw-HTML span that opens (with its colour value) or closes a coloured span.
struct ColorTag {
    TextRange range;
    std::optional<QString> value;
};

// The white space the tag's parts may be spaced with: the White_Space
// property, line ends included.
qsizetype skipSpace(QStringView text, qsizetype at)
{
    while (at < text.size() && Platform::Unicode::hasWhiteSpaceProperty(text[at].unicode()))
        ++at;
    return at;
}

// Where `keyword` (ASCII, lower case) ends when it stands at `at`, each
// character compared by its full case folding: "ſ" and the ligature "ﬆ"
// stand for the letters they fold to. -1 when it does not stand there.
qsizetype caselessKeywordEnd(QStringView text, qsizetype at, QLatin1StringView keyword)
{
    qsizetype matched = 0;
    while (matched < keyword.size()) {
        if (at >= text.size())
            return -1;
        const char16_t unit = text[at].unicode();
        if (Platform::Ascii::isASCII(unit)) {
            if (Platform::Ascii::toLower(unit) != keyword[matched].unicode())
                return -1;
            ++matched;
            ++at;
            continue;
        }
        const qsizetype length = Platform::Unicode::utf16Length(Platform::Unicode::codePointAt(text, at));
        const QString folded = Platform::Unicode::caseFolded(text.sliced(at, length));
        if (!keyword.sliced(matched).startsWith(folded))
            return -1;
        matched += folded.size();
        at += length;
    }
    return at;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// The colour value of what lies between the angle brackets of an opening
// tag: a style attribute holding only the color property, keywords in any
// case (`span style="color: red;"`). The value is trimmed; a value of white
// space alone is its last character. Read by hand: a caseless regular
// expression would be the only one an opening compiles, and the first one
// loads the pattern engine's code and tables, megabytes that stay resident.
std::optional<QString> openingTagColor(QStringView html)
{
    qsizetype at = caselessKeywordEnd(html, 0, QLatin1StringView("span"));
    if (at < 0)
        return std::nullopt;
    const qsizetype styleAt = skipSpace(html, at);
    if (styleAt == at)
        return std::nullopt;
    at = caselessKeywordEnd(html, styleAt, QLatin1StringView("style"));
    if (at < 0)
        return std::nullopt;
    at = skipSpace(html, at);
    if (at >= html.size() || html[at] != u'=')
        return std::nullopt;
    at = skipSpace(html, at + 1);
    if (at >= html.size() || !isQuote(html[at]))
        return std::nullopt;
    at = caselessKeywordEnd(html, skipSpace(html, at + 1), QLatin1StringView("color"));
    if (at < 0)
        return std::nullopt;
    at = skipSpace(html, at);
    if (at >= html.size() || html[at] != u':')
        return std::nullopt;
    ++at;

    // The value runs to the first quote, which only white space may follow;
    // a semicolon may end it, with only white space up to the quote.
    qsizetype quote = at;
    while (quote < html.size() && !isQuote(html[quote]))
        ++quote;
    if (quote == html.size() || skipSpace(html, quote + 1) != html.size())
        return std::nullopt;
    qsizetype end = quote;
    if (const qsizetype semicolon = html.indexOf(u';', at); semicolon >= 0 && semicolon < quote) {
        if (skipSpace(html, semicolon + 1) != quote)
            return std::nullopt;
        end = semicolon;
    }
    const QStringView value = html.sliced(at, end - at);
    if (value.isEmpty() || value.contains(u'<') || value.contains(u'>'))
        return std::nullopt;
    const QStringView kept = Platform::trimmed(value, Platform::Unicode::hasWhiteSpaceProperty);
    return (kept.isEmpty() ? value.last(1) : kept).toString();
}

// Depth-first: each span before the spans inside it (tags nested in emphasis pair too).
void collect(const MarkdownInlineList& inlines, std::vector<ColorTag>& tags)
{
    for (const MarkdownInline& span : inlines) {
        if (const auto* html = span.kind.as<MarkdownInlineKinds::Html>()) {
            if (std::optional<QString> color = openingTagColor(html->html))
                tags.push_back({span.range, std::move(color)});
            else if (Platform::Unicode::lowercased(Platform::trimmedWhitespace(html->html)) == u"/span")
                tags.push_back({span.range, std::nullopt});
        }
        collect(span.children, tags);
    }
}

struct ColorSpan {
    TextRange content;
    QColor color;
    int depth = 0;
};

} // namespace

bool MarkdownInlineStyler::isTextColorTag(const QString& html)
{
    return openingTagColor(html).has_value()
           || Platform::Unicode::lowercased(Platform::trimmedWhitespace(html)) == u"/span";
}

void MarkdownInlineStyler::applyTextColors(const MarkdownInlineList& inlines, const Environment& environment,
                                           Fragments& fragments)
{
    std::vector<ColorTag> tags;
    collect(inlines, tags);
    if (std::none_of(tags.begin(), tags.end(), [](const ColorTag& tag) { return tag.value.has_value(); }))
        return;
    std::stable_sort(tags.begin(), tags.end(),
                     [](const ColorTag& a, const ColorTag& b) { return a.range.location < b.range.location; });

    // Innermost last; a closing tag pairs with the innermost open one.
    std::vector<const ColorTag*> open;
    std::vector<TextRange> paired;
    std::vector<ColorSpan> spans;
    for (const ColorTag& tag : tags) {
        if (tag.value) {
            open.push_back(&tag);
            continue;
        }
        if (open.empty())
            continue; // a stray closing tag stays ordinary HTML
        const ColorTag* opening = open.back();
        open.pop_back();
        paired.push_back(opening->range);
        paired.push_back(tag.range);
        const TextRange content = TextRange::fromBounds(opening->range.end(), tag.range.location);
        if (content.length >= 1)
            if (const std::optional<QColor> color = MarkdownTextColors::parse(*opening->value))
                spans.push_back({content, *color, int(open.size())});
    }
    if (paired.empty())
        return;

    // Sorted once and searched by halves: a paragraph of thousands of tags
    // must not make this pass quadratic.
    const auto byPosition = [](TextRange a, TextRange b) {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    };
    std::vector<TextRange> pairedSorted = paired;
    std::sort(pairedSorted.begin(), pairedSorted.end(), byPosition);
    std::erase_if(fragments, [&](const MarkdownEditorFragment& fragment) {
        return fragment.role == Role::html
               && std::binary_search(pairedSorted.begin(), pairedSorted.end(), fragment.range, byPosition);
    });

    for (const TextRange& range : paired) {
        if (environment.showsMarkers && environment.showsMarkers(range))
            fragments.push_back(
                fragment(range, Role::html,
                         {{Attribute::foregroundColor, environment.config.theme.marker},
                          {Attribute::font, MarkdownFont::monospaced(environment.baseFont.pointSizeF() * 0.8)}},
                         30));
        else
            fragments.push_back(fragment(range, Role::html, {}, 30, true));
    }
    // An inner span (deeper) outranks the span around it.
    for (const ColorSpan& span : spans)
        fragments.push_back(
            fragment(span.content, Role::body, {{Attribute::foregroundColor, span.color}}, 5 + span.depth));
}

} // namespace MarkdownEngine
