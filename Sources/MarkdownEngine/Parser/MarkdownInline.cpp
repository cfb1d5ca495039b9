/*
 * Walks, moves and compares trees of spans by recursing through their children, and builds the
 * flat token record. A token counts as a standalone paragraph only when its kind, its ranges and
 * its lack of markers all agree.
 */
#include "MarkdownInline.h"

namespace MarkdownEngine {

void MarkdownInline::forEach(const std::function<void(const MarkdownInline&)>& visit) const
{
    visit(*this);
    for (const MarkdownInline& child : children)
        child.forEach(visit);
}

void MarkdownInline::shift(qsizetype delta)
{
    // Positions count from the start of the text, not from the parent, so children need the same
    // delta: with 3, a span at 10 and its child at 11 move to 13 and 14. Lengths stay.
    range.location += delta;
    contentRange.location += delta;
    markerRanges.shift(delta);
    for (MarkdownInline& child : children)
        child.shift(delta);
}

namespace MarkdownInlineNodes {
// Defined here, where MarkdownInlineNode is complete.
bool operator==(const Emphasis& a, const Emphasis& b)
{
    return a.emphasis == b.emphasis && a.children == b.children;
}
bool operator==(const Strikethrough& a, const Strikethrough& b)
{
    return a.children == b.children;
}
bool operator==(const Highlight& a, const Highlight& b)
{
    return a.children == b.children;
}
bool operator==(const Link& a, const Link& b)
{
    // An absent title and an empty one compare as different, since both are optionals.
    return a.destination == b.destination && a.title == b.title && a.children == b.children;
}
bool operator==(const ExtensionSpan& a, const ExtensionSpan& b)
{
    return a.identifier == b.identifier && a.children == b.children;
}
} // namespace MarkdownInlineNodes

MarkdownToken::MarkdownToken(MarkdownTokenKind kind, TextRange range, std::optional<TextRange> contentRange,
                             QList<TextRange> markerRanges)
    : kind(std::move(kind))
    , range(range)
    , contentRange(contentRange.value_or(range))
    , markerRanges(std::move(markerRanges))
{
}

bool MarkdownToken::isStandaloneParagraph() const
{
    using namespace MarkdownTokenKinds;
    const bool standaloneKind = kind.is<ExtensionBlock>() || kind.is<CodeBlock>() || kind.is<BlockLatex>()
                                || kind.is<ImageEmbed>() || kind.is<Table>();
    // A token made without a content range passes the range test, because the constructor copies
    // its whole range.
    return standaloneKind && contentRange == range && markerRanges.isEmpty();
}

std::optional<TextRange> MarkdownToken::standaloneParagraphRange() const
{
    if (!isStandaloneParagraph())
        return std::nullopt;
    return contentRange;
}

} // namespace MarkdownEngine
