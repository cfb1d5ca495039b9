/*
 * Walks the parsed inline spans of a block and builds the fragments (range, role, attributes,
 * priority, hidden or not) that give them their look. The three public overloads lead to one
 * visitor that branches on the span's kind, appends to a shared output list and recurses through
 * emphasis; a last pass then pairs the colour tags of the whole list. The environment carries the
 * caches and a per-block picture flag, which must be set before visiting because the image branch
 * reads it. Overlaps are left to priority: plain text at 0, code and footnotes at 10, pictures at
 * 20, markers at 30. Only the table of inline pictures outlives a pass.
 */
#include "MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h"

#include "MarkdownEngine/Styling/Inline/InlineStylingSupport.h"

#include <MarkdownEngine/Core/MarkdownEditorAttachment.h>
#include <MarkdownEngine/MarkdownFont.h>

#include <QtCore/QHash>

#include <algorithm>

namespace MarkdownEngine {

using namespace InlineStyling;
using Platform::TextAttributes;
using Platform::TextRange;
namespace Attribute = Platform::TextAttribute;
namespace Kinds = MarkdownInlineKinds;
using Role = MarkdownEditorFragmentRole;
using Fragments = MarkdownInlineStyler::Fragments;

namespace {

// The content fragment of a span, only when its content holds a character.
void appendContent(const MarkdownInline& span, Role role, const TextAttributes& attributes, Fragments& into)
{
    // Priority 0 is the lowest used here, so a colour painted at 5 or more by the colour-tag pass
    // wins over the content's own text colour.
    if (span.contentRange.length >= 1)
        into.push_back(fragment(span.contentRange, role, attributes, 0));
}

// Each non-empty marker outside the content: shown in the kind's marker
// colour, or hidden with no attributes of its own; both at priority 30.
void appendMarkers(const MarkdownInline& span, Role role, const QColor& shownColor,
                   const MarkdownInlineStyler::Environment& environment, Fragments& into)
{
    // A marker range that overlaps the content is left out, since hiding it would hide content
    // characters too.
    for (const TextRange& range : span.markerRanges) {
        if (range.length < 1 || range.intersects(span.contentRange))
            continue;
        // An unset callback counts as "hidden"; calling an empty std::function would throw.
        if (environment.showsMarkers && environment.showsMarkers(range))
            into.push_back(fragment(range, role, environment.cache.foreground(shownColor), 30));
        else
            into.push_back(fragment(range, role, {}, 30, true));
    }
}

// Only a configured extension that the registry holds under the identifier has attributes.
std::optional<TextAttributes> extensionAttributes(const QString& identifier, const QFont& font,
                                                  const MarkdownInlineStyler::Environment& environment)
{
    // The configuration is asked only whether it lists anything; which extension applies is
    // settled by the registry lookup below.
    if (environment.config.extensions.isEmpty() || environment.registry.byID().isEmpty())
        return std::nullopt;
    // An identifier the registry does not hold yields a null pointer, which the next check turns
    // into "no attributes".
    const MarkdownExtensionPointer extension = environment.registry.byID().value(identifier);
    if (!extension)
        return std::nullopt;
    return extension->contentAttributes(environment.config.theme, font);
}

// The configured family is used only when it is set, non-empty and installed; otherwise the
// monospaced font stands in. Both get the scaled size: a 15-point font at a scale of 0.9 gives
// 13.5-point code.
QFont makeInlineCodeFont(const QFont& font, const MarkdownEditorConfiguration& config)
{
    const qreal size = font.pointSizeF() * config.inlineCode.fontSizeScale;
    const std::optional<QString>& name = config.inlineCode.fontName;
    if (name && !name->isEmpty() && MarkdownFont::isInstalled(*name))
        return MarkdownFont::withSize(size, MarkdownFont::named(name, size));
    return MarkdownFont::monospaced(size);
}

// The key is the surrounding text's size before scaling, not the size of the code font. That is
// enough because family and scale come from the configuration, which is fixed for the
// environment's life.
QFont inlineCodeFont(const QFont& font, const MarkdownInlineStyler::Environment& environment)
{
    const qreal size = font.pointSizeF();
    auto found = environment.codeFonts.constFind(size);
    // Made on the first miss for a size; the environment is const here, and the table can grow
    // only because it is mutable.
    if (found == environment.codeFonts.constEnd())
        found = environment.codeFonts.insert(size, makeInlineCodeFont(font, environment.config));
    return *found;
}

// The traits are applied to the font passed in, so a heading's size and family carry over into its
// emphasis.
QFont emphasisFont(MarkdownEmphasis emphasis, const QFont& font)
{
    switch (emphasis) {
    case MarkdownEmphasis::italic:
        return MarkdownFont::applyingTraits(MarkdownFont::italic, font);
    case MarkdownEmphasis::bold:
        return MarkdownFont::applyingTraits(MarkdownFont::bold, font);
    case MarkdownEmphasis::boldItalic:
        return MarkdownFont::applyingTraits(MarkdownFont::bold | MarkdownFont::italic, font);
    }
    // Reached only by a value outside the three cases; the font then stays as it was.
    return font;
}

// Looks at the list's own spans, not at their children. Image, soft break, image gives false, so
// each picture stands as a block; image followed by text gives true, so the picture sits in the
// line.
bool sharesLinesWithPictures(const MarkdownInlineList& inlines)
{
    bool pictures = false;
    bool others = false;
    for (const MarkdownInline& span : inlines) {
        if (span.kind.is<Kinds::Image>())
            pictures = true;
        else if (!span.kind.is<Kinds::SoftBreak>() && !span.kind.is<Kinds::HardBreak>())
            others = true;
    }
    return pictures && others;
}

// A picture drawn within a line of text: the embed's picture at its size,
// sitting on the baseline. One per block picture, kept while it lives, so a
// restyle hands the layout the same attachment again.
MarkdownEditorAttachmentPointer inlinePicture(const MarkdownEditorAttachmentPointer& block)
{
    // Keyed by address, with a weak pointer beside it: an address can be reused after its
    // attachment dies, and only the weak pointer tells the old owner from the new. The table lives
    // as long as the process and has no lock, so it relies on the main-thread rule.
    static QHash<const MarkdownEditorAttachment*,
                 std::pair<std::weak_ptr<const MarkdownEditorAttachment>, MarkdownEditorAttachmentPointer>>
        made;
    if (const auto found = made.constFind(block.get()); found != made.cend() && found->first.lock() == block)
        return found->second;
    // Past 256 entries, those whose block picture is gone are swept before the next insertion.
    // Live entries stay, so 256 is the point where sweeping starts and not a limit. The iterator
    // moves on through erase's return value, because the erased one is no longer valid.
    if (made.size() > 256)
        for (auto entry = made.begin(); entry != made.end();)
            entry = entry->first.expired() ? made.erase(entry) : std::next(entry);
    auto picture = std::make_shared<const MarkdownEditorAttachment>(
        block->image(), block->size(), MarkdownEditorAttachment::Placement::inline_(0), block->size().height());
    // Replaces a stale entry left under the same address, so the next lookup finds this picture.
    made.insert(block.get(), {block, picture});
    return picture;
}

} // namespace

MarkdownInlineStyler::Fragments MarkdownInlineStyler::fragments(const MarkdownInlineList& inlines,
                                                                const Environment& environment) const
{
    // The base font is passed by reference and must not be copied on the way: the emphasis branch
    // compares its address with the environment's to decide whether the cache may be used.
    return fragments(inlines, environment, environment.baseAttributes, environment.baseFont);
}

MarkdownInlineStyler::Fragments MarkdownInlineStyler::fragments(const MarkdownInlineList& inlines,
                                                                const Environment& environment,
                                                                const TextAttributes& baseAttributes,
                                                                const QFont& baseFont, const Lead* lead) const
{
    Fragments result;
    // Written once for the whole block before the first visit; pictures nested in emphasis read
    // the same answer.
    environment.picturesShareTheirLines = sharesLinesWithPictures(inlines);
    // Room for the usual few fragments a span makes up front: growing a long
    // paragraph's list moves every fragment made so far, again and again.
    result.reserve(std::size_t(inlines.size()) * 3);
    for (const MarkdownInline& span : inlines) {
        // The start alone decides, and a span is never split. With a lead ending at 12, a span
        // over 11 to 20 takes the lead's look throughout, while one starting at 12 takes the base.
        const bool leads = lead && span.range.location < lead->end;
        visit(span, leads ? *lead->attributes : baseAttributes, leads ? *lead->font : baseFont, environment, result);
    }
    // Has to follow the visits: it removes the raw HTML fragments they made for paired tags and
    // puts marker fragments in their place.
    applyTextColors(inlines, environment, result);
    return result;
}

MarkdownInlineStyler::Fragments MarkdownInlineStyler::fragments(const MarkdownInlineList& inlines, TextRange window,
                                                                const Environment& environment,
                                                                const TextAttributes& baseAttributes,
                                                                const QFont& baseFont, const Lead* lead) const
{
    // Top-level spans follow one another in text order: the first one
    // reaching the window is found by halves.
    auto span = std::partition_point(inlines.begin(), inlines.end(),
                                     [&](const MarkdownInline& each) { return each.range.end() < window.location; });
    Fragments result;
    // Judged over the whole list and not just the window; otherwise restyling a window holding
    // only the picture would turn an inline picture into a block.
    environment.picturesShareTheirLines = sharesLinesWithPictures(inlines);
    // Touching counts as meeting. For a window from 10 to 20, a span ending at 10 and one starting
    // at 20 are both visited, and one starting at 21 ends the loop.
    for (; span != inlines.end() && span->range.location <= window.end(); ++span) {
        const bool leads = lead && span->range.location < lead->end;
        visit(*span, leads ? *lead->attributes : baseAttributes, leads ? *lead->font : baseFont, environment, result);
    }
    // Colour tags pair across the whole list.
    applyTextColors(inlines, environment, result);
    return result;
}

// Takes the attributes and font of the surrounding text and adds fragments for one span. A kind
// without a branch adds nothing.
void MarkdownInlineStyler::visit(const MarkdownInline& span, const TextAttributes& attributes, const QFont& font,
                                 const Environment& environment, Fragments& into)
{
    const MarkdownEditorTheme& theme = environment.config.theme;
    const QColor& markerColor = theme.marker;

    if (span.kind.is<Kinds::Escape>()) {
        appendContent(span, Role::body, attributes, into);
        // The backslash stays hidden even where other markers show.
        for (const TextRange& range : span.markerRanges)
            if (range.length >= 1)
                into.push_back(fragment(range, Role::escapeMarker, {}, 30, true));
    } else if (span.kind.is<Kinds::Code>()) {
        // The code font depends only on the font's size.
        into.push_back(fragment(
            span.range, Role::inlineCode,
            environment.cache.derived(attributes, StylingCache::Key{codeKind, StylingCache::sizeKey(font.pointSizeF())},
                                      [&] {
                                          // Built on the surrounding attributes, so whatever is
                                          // not replaced here carries over; the body text colour
                                          // is set outright, which keeps code inside coloured text
                                          // from taking that colour.
                                          return with(attributes, {{Attribute::font, inlineCodeFont(font, environment)},
                                                                   {Attribute::foregroundColor, theme.bodyText},
                                                                   {Attribute::backgroundColor, theme.codeBackground}});
                                      }),
            10));
        // The code fragment above covers the whole span, markers included, at priority 10; these
        // come over it at 30.
        appendMarkers(span, Role::codeMarker, withAlpha(theme.marker, environment.config.markers.inlineCodeMarkerAlpha),
                      environment, into);
    } else if (const auto* emphasis = span.kind.as<Kinds::Emphasis>()) {
        // The font is handed to the children by reference as well, so emphasis nested in emphasis
        // still passes the address test below. A local copy would look the same but would miss the
        // cache.
        const auto make = [&] { return with(attributes, {{Attribute::font, emphasisFont(emphasis->emphasis, font)}}); };
        // Shared only under the pass's own font (every span's, in practice): the key holds no font.
        const TextAttributes emphasized
            = &font == &environment.baseFont ? environment.cache.derived(
                  attributes, StylingCache::Key{emphasisKind, quint64(emphasis->emphasis)}, make)
                                             : make();
        appendContent(span, Role::body, emphasized, into);
        // The children convert the font this span received, so bold inside
        // italic is bold only.
        for (const MarkdownInline& child : span.children)
            visit(child, emphasized, font, environment, into);
        appendMarkers(span, Role::emphasisMarker, markerColor, environment, into);
    } else if (const auto* link = span.kind.as<Kinds::Link>()) {
        visitLink(span, link->destination, link->title, attributes, font, environment, into);
    } else if (const auto* wikiLink = span.kind.as<Kinds::WikiLink>()) {
        // The target travels in the same attribute that footnotes use for their label; the role
        // string tells the two apart.
        const TextAttributes linked = with(
            attributes, {{Attribute::foregroundColor, theme.link},
                         {Attribute::underlineColor, withAlpha(theme.link, environment.config.link.underlineAlpha)},
                         {Attribute::underlineStyle, Platform::TextLineStyle::single},
                         {Attribute::kelvoRole, QStringLiteral("wikiLink")},
                         {Attribute::wikiLinkID, wikiLink->target}});
        appendContent(span, Role::wikiLink, linked, into);
        appendMarkers(span, Role::linkMarker, markerColor, environment, into);
    } else if (const auto* image = span.kind.as<Kinds::Image>()) {
        // An image that is not an embed shows its source dimmed, in a monospaced font at 0.9 of
        // the text size (13.5 for 15), and no picture is requested. The set ignores the
        // surrounding attributes, so kind and size suffice as its key.
        if (!image->isEmbed) {
            into.push_back(fragment(span.range, Role::imageEmbed,
                                    environment.cache.attributes(
                                        StylingCache::Key{imageKind, StylingCache::sizeKey(font.pointSizeF())},
                                        [&] {
                                            return TextAttributes{
                                                {Attribute::foregroundColor, theme.disabledText},
                                                {Attribute::font, MarkdownFont::monospaced(font.pointSizeF() * 0.9)}};
                                        }),
                                    0));
            return;
        }
        // Stays null without a factory or when the factory returns none; the source is then shown
        // dimmed in the last branch.
        MarkdownEditorAttachmentPointer attachment;
        if (environment.attachments)
            attachment = environment.attachments->embeddedImage(trimmedBlanks(image->source), std::nullopt,
                                                                std::nullopt, environment.maximumEmbedWidth);
        if (attachment && environment.picturesShareTheirLines) {
            // Among words the picture keeps its place in the line: the kern
            // makes its room, a tall one raises the line as a formula does.
            const MarkdownEditorAttachmentPointer picture = inlinePicture(attachment);
            // The font is enlarged only when 0.6 of the picture's height exceeds the text size. In
            // 14-point text, a picture 40 high gives 24, while one 20 high would give 12, so 14
            // stays.
            into.push_back(fragment(
                span.range, Role::imageEmbed,
                {{Attribute::kelvoAttachment, Platform::TextAttachmentPointer(picture)},
                 {Attribute::kern, double(picture->size().width())},
                 {Attribute::font, MarkdownFont::withSize(
                                       std::max(font.pointSizeF(), 0.6 * picture->size().height()), font)}},
                20));
        } else if (attachment)
            into.push_back(fragment(span.range, Role::imageEmbed,
                                    {{Attribute::kelvoAttachment, Platform::TextAttachmentPointer(attachment)}}, 20));
        else
            into.push_back(fragment(span.range, Role::imageEmbed,
                                    with(attributes, {{Attribute::foregroundColor, theme.disabledText}}), 0));
    } else if (const auto* latex = span.kind.as<Kinds::Latex>()) {
        visitLatex(span, latex->source, latex->isBlock, font, environment, into);
    } else if (const auto* footnote = span.kind.as<Kinds::FootnoteReference>()) {
        // Both the reduced size and the lift scale with the text: a 16-point font gives a 12-point
        // label raised by 5.28.
        const qreal size = font.pointSizeF();
        into.push_back(fragment(span.range, Role::footnote,
                                with(attributes, {{Attribute::font, MarkdownFont::withSize(size * 0.75, font)},
                                                  {Attribute::baselineOffset, double(size * 0.33)},
                                                  {Attribute::foregroundColor, theme.link},
                                                  {Attribute::kelvoRole, QStringLiteral("footnote")},
                                                  {Attribute::wikiLinkID, footnote->label}}),
                                10));
    } else if (span.kind.is<Kinds::Html>()) {
        // Made for colour tags too. The colour pass finds the fragments to remove by this role and
        // this exact range, so changing either here would leave the plain HTML look beside the
        // tag's marker.
        into.push_back(fragment(
            span.range, Role::html,
            environment.cache.attributes(StylingCache::Key{htmlKind, StylingCache::sizeKey(font.pointSizeF())},
                                         [&] {
                                             return TextAttributes{
                                                 {Attribute::foregroundColor, theme.disabledText},
                                                 {Attribute::font, MarkdownFont::monospaced(font.pointSizeF() * 0.92)}};
                                         }),
            0));
    } else if (const auto* extension = span.kind.as<Kinds::ExtensionSpan>()) {
        // Not combined with the parent's: an unknown extension gets nothing at all.
        appendContent(span, Role::directiveBody,
                      extensionAttributes(extension->identifier, font, environment).value_or(TextAttributes{}), into);
        appendMarkers(span, Role::directiveMarker, markerColor, environment, into);
    } else if (span.kind.is<Kinds::Text>() || span.kind.is<Kinds::SoftBreak>() || span.kind.is<Kinds::HardBreak>()) {
        // Line breaks get the text's attributes like the words around them.
        into.push_back(fragment(span.range, Role::body, attributes, 0));
    } else if (span.kind.is<Kinds::Strikethrough>()) {
        // The strike line itself comes only from the extension.
        TextAttributes struck = attributes;
        if (auto extra = extensionAttributes(QStringLiteral("strikethrough"), font, environment))
            struck.merge(*extra);
        // Set after the merge, so the theme's colour stands even if the extension brought its own.
        struck.set(Attribute::strikethroughColor, theme.strikethroughColor);
        appendContent(span, Role::body, struck, into);
        appendMarkers(span, Role::emphasisMarker, markerColor, environment, into);
    } else if (span.kind.is<Kinds::Highlight>()) {
        TextAttributes highlighted = attributes;
        // The theme's highlight colour is a fallback for a missing extension. An extension that is
        // found supplies the whole set, and the theme's background is not added to it.
        highlighted.merge(extensionAttributes(QStringLiteral("highlight"), font, environment)
                              .value_or(TextAttributes{{Attribute::backgroundColor, theme.highlightColor}}));
        appendContent(span, Role::body, highlighted, into);
        appendMarkers(span, Role::emphasisMarker, markerColor, environment, into);
    }
}

} // namespace MarkdownEngine
