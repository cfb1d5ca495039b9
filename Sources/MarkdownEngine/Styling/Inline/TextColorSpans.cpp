#include "MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h"

#include "MarkdownEngine/Styling/Inline/InlineStylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <MarkdownEngine/MarkdownTextColor.h>

#include <Platform/Core/Regex.h>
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

// What lies between the angle brackets of an opening tag: a style attribute
// holding only the color property.
const Platform::Regex* openingTagPattern()
{
    static const auto pattern = Platform::Regex::compile(
        uR"(^span\s+style\s*=\s*["']\s*color\s*:\s*([^;"'<>]+?)\s*;?\s*["']\s*$)", Platform::Regex::caseInsensitive);
    return pattern ? &*pattern : nullptr;
}

// Depth-first: each span before the spans inside it (tags nested in emphasis pair too).
void collect(const MarkdownInlineList& inlines, std::vector<ColorTag>& tags)
{
    const Platform::Regex* pattern = openingTagPattern();
    for (const MarkdownInline& span : inlines) {
        if (const auto* html = span.kind.as<MarkdownInlineKinds::Html>()) {
            const std::optional<Platform::RegexMatch> match = pattern ? pattern->firstMatch(html->html) : std::nullopt;
            if (match && match->participated(1))
                tags.push_back({span.range, match->captured(html->html, 1).toString()});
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
    const Platform::Regex* pattern = openingTagPattern();
    const std::optional<Platform::RegexMatch> match = pattern ? pattern->firstMatch(html) : std::nullopt;
    return (match && match->participated(1))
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
