/*
 * Styles a fenced code block either as a drawn diagram or as code. styleFence asks
 * diagramAttachment for a picture first and, unless the source is to be revealed, appends it and
 * returns. Otherwise it adds a box over the block, the code font over the content, token colours
 * if the request holds highlighted code for the block, the markers and the info text. Fonts and
 * attribute sets are shared through the pass's cache.
 */
#include "MarkdownEngine/Styling/StylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <Platform/Core/Strings.h>

namespace MarkdownEngine {

using Platform::TextAttributes;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
using StylingSupport::fragment;
namespace Attribute = Platform::TextAttribute;

// Gives null, which leaves the block to be styled as code, when the block is no fence, no
// attachments are at hand, the language names no diagram kind, or the source is blank.
MarkdownEditorAttachmentPointer MarkdownASTStyler::diagramAttachment(const MarkdownBlock& block,
                                                                     const BlockContext& context)
{
    const auto* fence = block.kind().as<MarkdownBlockKinds::Fence>();
    if (!fence || !context.attachments)
        return nullptr;
    const std::optional<QString> kind = MarkdownDiagramKind::kind(fence->language);
    if (!kind)
        return nullptr;
    // sliced() needs a range inside the text, so the content range is cut to the text's length
    // first.
    const TextRange content = clampedToLength(block.contentRange(), context.text.size());
    const QStringView source
        = Platform::trimmedWhitespaceAndNewlines(QStringView(context.text).sliced(content.location, content.length));
    if (source.isEmpty())
        return nullptr;
    return context.attachments->diagram(source.toString(), *kind, context.request.maximumEmbedWidth);
}

std::optional<TextRange> MarkdownASTStyler::fenceInfoRange(const MarkdownBlock& block, QStringView text)
{
    const auto* fence = block.kind().as<MarkdownBlockKinds::Fence>();
    if (!fence || fence->info.isEmpty())
        return std::nullopt;
    const qsizetype start = block.range().location;
    const qsizetype openingLength = block.contentRange().location - start;
    // Guards the slice below: it needs at least one character before the content and a text that
    // reaches the content's start.
    if (openingLength < 1 || start < 0 || text.size() < block.contentRange().location)
        return std::nullopt;
    // Searches only the part before the content, so the same word inside the code cannot match.
    // With "```swift" and a line break at 10, the content starts at 19: the slice is 9 long,
    // "swift" is found at 3 and the result is {13, 5}.
    const qsizetype found = text.sliced(start, openingLength).indexOf(fence->info);
    if (found < 0)
        return std::nullopt;
    return TextRange{start + found, fence->info.size()};
}

void MarkdownASTStyler::appendHighlight(const Platform::AttributedText& highlighted, const MarkdownBlock& block,
                                        const QFont& codeFont, const BlockContext& context,
                                        MarkdownEditorFragments& into)
{
    // Tokens of a kind share one set in the coloured code; deriving through
    // the pass's cache keeps them sharing one here too, instead of a set per
    // token that the note's runs would keep.
    enum : int { tokenKind = 210 };
    // The kind 210 keeps clear of 200 to 203, which styleFence uses. The size belongs in the key
    // because the set may take on codeFont.
    const StylingCache::Key key{tokenKind, StylingCache::sizeKey(codeFont.pointSizeF())};
    const TextRange content = block.contentRange();
    highlighted.forEachRun(highlighted.fullRange(), [&](TextRange run, const TextAttributes& runAttributes) {
        // Runs count from the start of the highlighted code, so they are moved to the block's
        // content and cut at its end. With content at 100 of length 20, a run {15, 10} becomes
        // {115, 5}.
        const std::optional<TextRange> clipped = run.shifted(content.location).intersection(content);
        if (!clipped || clipped->isEmpty())
            return;
        const TextAttributes& attributes = context.cache.derived(runAttributes, key, [&] {
            TextAttributes made = runAttributes;
            // A font that the highlighter set for a token is kept; the code font only fills the
            // gap.
            if (!made.contains(Attribute::font))
                made.set(Attribute::font, codeFont);
            made.set(Attribute::kelvoRole, QStringLiteral("fence"));
            return made;
        });
        into.push_back(fragment(*clipped, Role::fence, attributes, 6));
    });
}

void MarkdownASTStyler::styleFence(const MarkdownBlock& block, const BlockContext& context,
                                   MarkdownEditorFragments& into)
{
    const MarkdownEditorConfiguration& config = context.config();
    // The picture is asked for before the reveal test, so a revealed diagram still requests its
    // attachment and is then styled as code below.
    if (MarkdownEditorAttachmentPointer diagram = diagramAttachment(block, context);
        diagram && !context.revealsFormula(block.range())) {
        StylingSupport::appendBlockPicture(block.range(), Role::imageEmbed, QStringLiteral("imageEmbed"), Role::fence,
                                           diagram, context, into);
        return;
    }

    // Kinds of the sets and fonts this styler shares through the pass's cache.
    enum : int { codeFontKind = 200, contentKind, boxKind, infoKind };
    const qreal codeSize = context.bodyFont.pointSizeF() * config.codeBlock.fontSizeScale;
    // The configured font is used only if it is installed; with no name, or one that is missing,
    // the monospaced font steps in.
    const QFont& codeFont = context.cache.font(StylingCache::Key{codeFontKind, StylingCache::sizeKey(codeSize)}, [&] {
        return config.codeBlock.fontName && MarkdownFont::isInstalled(*config.codeBlock.fontName)
                   ? MarkdownFont::named(config.codeBlock.fontName, codeSize)
                   : MarkdownFont::monospaced(codeSize);
    });

    const TextAttributes& base = context.blockBase(block);
    const TextAttributes& content = context.cache.derived(base, StylingCache::Key{contentKind}, [&] {
        TextAttributes made = base;
        made.set(Attribute::font, codeFont);
        made.set(Attribute::foregroundColor, config.theme.bodyText);
        return made;
    });

    // The box spans the whole block with its fence lines, while the code font and body colour
    // below cover the content alone.
    into.push_back(fragment(block.range(), Role::fence,
                            context.cache.attributes(StylingCache::Key{boxKind},
                                                     [] {
                                                         return TextAttributes{
                                                             {Attribute::kelvoRole, QStringLiteral("fence")},
                                                             {Attribute::kelvoFenceBox, true}};
                                                     }),
                            3));
    into.push_back(fragment(block.contentRange(), Role::fence, content, 5));

    // Nothing is highlighted here: without an entry under this block's key, the code keeps the
    // plain body colour.
    const auto highlighted = context.request.highlightedCode.constFind(codeKey(block));
    if (highlighted != context.request.highlightedCode.constEnd())
        appendHighlight(*highlighted, block, codeFont, context, into);

    StylingSupport::appendMarkers(block, context, Role::fenceMarker, config.theme.marker, into);

    // A fence without info text gets no fragment here. The info is set at 0.95 of the code size,
    // so 20 pt code gives 19 pt.
    if (const std::optional<TextRange> info = fenceInfoRange(block, context.text))
        into.push_back(fragment(
            *info, Role::fenceInfo,
            context.cache.attributes(StylingCache::Key{infoKind, StylingCache::sizeKey(codeSize)},
                                     [&] {
                                         return TextAttributes{
                                             {Attribute::foregroundColor, config.theme.mutedText},
                                             {Attribute::font, MarkdownFont::monospaced(codeFont.pointSizeF() * 0.95)}};
                                     }),
            0));
}

} // namespace MarkdownEngine
