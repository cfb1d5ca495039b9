#include "MarkdownEngine/Styling/StylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>
#include <MarkdownEngine/Parser/BlockTokenizer.h>

#include <Platform/Core/Strings.h>

namespace MarkdownEngine {

using Platform::TextAttributes;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
using StylingSupport::fragment;
namespace Attribute = Platform::TextAttribute;

namespace {

QStringView contentText(const MarkdownBlock& block, QStringView text)
{
    const TextRange content = clampedToLength(block.contentRange(), text.size());
    return text.sliced(content.location, content.length);
}

} // namespace

void MarkdownASTStyler::styleQuote(const MarkdownBlock& block, const BlockContext& context, const TextAttributes& base,
                                   MarkdownEditorFragments& into)
{
    const MarkdownEditorTheme& theme = context.config().theme;
    // Only what quoting adds: the depth, the indented paragraph style and a
    // callout's colour. The block's font and body colour come from its own
    // fragment already; repeated here, above the inline spans' priority, they
    // would undo bold, italic, code and link styling inside the quote.
    const bool isListItem = block.kind().is<MarkdownBlockKinds::ListItem>();
    const auto quoteAttributes = [&] {
        TextAttributes made{{Attribute::kelvoDepth, qint64(drawnQuoteDepth(block))}};
        if (!isListItem)
            if (const auto paragraph = base.get<Platform::TextParagraphStyle>(Attribute::paragraphStyle))
                made.set(Attribute::paragraphStyle, *paragraph);
        return made;
    };
    // Kinds of the sets this styler shares through the pass's cache.
    enum : int { quoteKind = 400 };

    if (const std::optional<MarkdownCallout> callout = MarkdownCallouts::detect(contentText(block, context.text))) {
        TextAttributes attributes = quoteAttributes();
        attributes.set(Attribute::foregroundColor, theme.color(*callout));
        into.push_back(fragment(block.range(), Role::blockquote,
                                TextAttributes{{Attribute::kelvoCallout, MarkdownCallouts::rawValue(*callout)}}, 50));
        appendCalloutMarker(block, *callout, context, into);
        into.push_back(fragment(block.range(), Role::blockquote, std::move(attributes), 2));
    } else {
        into.push_back(
            fragment(block.range(), Role::blockquote,
                     context.cache.derived(
                         base, StylingCache::Key{quoteKind, quint64(drawnQuoteDepth(block)), quint64(isListItem)},
                         quoteAttributes),
                     2));
    }
    StylingSupport::appendMarkers(block, context, Role::blockquoteMarker, theme.quoteBar, into);
}

std::vector<MarkdownASTStyler::QuotedLine> MarkdownASTStyler::quotedLinesBetween(QStringView text, TextRange gap)
{
    const TextRange clamped = clampedToLength(gap, text.size());
    // A quoted line starts with its marker; most gaps are a blank line or two.
    if (clamped.isEmpty() || !text.sliced(clamped.location, clamped.length).contains(u'>'))
        return {};
    // The parser's own reading of the lines, so the markers are the ones a
    // block on such a line would carry.
    const BlockTokenizer::SourceLines lines = BlockTokenizer::split(text, clamped.location, clamped.end());
    std::vector<QuotedLine> quoted;
    for (const BlockTokenizer::SourceLine& line : lines.lines) {
        if (line.quoteDepth == 0 || line.start >= clamped.end())
            continue;
        const std::span<const TextRange> markers = lines.quoteMarkersOf(line);
        quoted.push_back(QuotedLine{line.fullRange(), line.quoteDepth, {markers.begin(), markers.end()}});
    }
    return quoted;
}

void MarkdownASTStyler::styleQuotedLine(const QuotedLine& line, const BlockContext& context,
                                        MarkdownEditorFragments& into)
{
    const MarkdownEditorConfiguration& config = context.config();
    const qsizetype depth = std::clamp<qsizetype>(line.depth, 0, maximumDrawnQuoteDepth);
    // A blank line's paragraph style, indented as a quoted paragraph of its
    // depth: the bar stands where its neighbours' bars stand.
    enum : int { quotedLineKind = 402 };
    const TextAttributes& attributes = context.cache.attributes(StylingCache::Key{quotedLineKind, quint64(depth)}, [&] {
        Platform::TextParagraphStyle paragraph = bodyParagraphStyle(config, context.bodyFont.pointSizeF());
        const qreal indent = config.blockquote.calloutPadding * qreal(depth);
        if (indent > 0) {
            paragraph.setFirstLineHeadIndent(indent);
            paragraph.setHeadIndent(indent);
            paragraph.setTailIndent(-indent);
        }
        return TextAttributes{{Attribute::kelvoDepth, qint64(depth)}, {Attribute::paragraphStyle, paragraph}};
    });
    into.push_back(fragment(line.range, Role::blockquote, attributes, 2));
    StylingSupport::appendMarkers(line.markers, context, Role::blockquoteMarker, config.theme.quoteBar, into);
}

void MarkdownASTStyler::appendCalloutMarker(const MarkdownBlock& block, MarkdownCallout callout,
                                            const BlockContext& context, MarkdownEditorFragments& into)
{
    const QStringView content = contentText(block, context.text);
    const QString marker = QStringLiteral("[!") + MarkdownCallouts::rawValue(callout) + u']';
    // An ASCII marker: ignoring case by simple folding keeps the found range as long as the marker.
    const qsizetype found = content.indexOf(marker, 0, Qt::CaseInsensitive);
    if (found < 0)
        return;
    const qsizetype foldSign = MarkdownCallouts::foldSignLength(content.sliced(found + marker.size()));
    const TextRange range{clampedToLength(block.contentRange(), context.text.size()).location + found,
                          marker.size() + foldSign};
    const QColor color = context.config().theme.color(callout);
    if (context.showsMarkers(range)) {
        into.push_back(
            fragment(range, Role::blockquoteMarker, TextAttributes{{Attribute::foregroundColor, color}}, 51));
        return;
    }
    into.push_back(context.hidden(range, Role::blockquoteMarker));
}

QFont MarkdownASTStyler::footnoteFont(const QFont& bodyFont)
{
    return MarkdownFont::withSize(bodyFont.pointSizeF() * 0.95, bodyFont);
}

void MarkdownASTStyler::styleFootnoteDefinition(const MarkdownBlock& block, const BlockContext& context,
                                                const TextAttributes& base, MarkdownEditorFragments& into)
{
    const MarkdownEditorTheme& theme = context.config().theme;
    // Shared through the pass's cache (its kind follows the quote's).
    const TextAttributes& attributes = context.cache.derived(base, StylingCache::Key{401}, [&] {
        TextAttributes made = base;
        made.set(Attribute::font, footnoteFont(context.bodyFont));
        made.set(Attribute::foregroundColor, theme.mutedText);
        return made;
    });
    // Beneath the inline spans, which build on the same font and colour: above
    // them it would undo emphasis, code and link styling in the definition.
    into.push_back(fragment(block.range(), Role::footnote, attributes, 0));
    // Away from the caret only "[^" and "]:" hide: the label stays as the
    // footnote's number, raised and coloured as its references are.
    const auto& markers = block.markerRanges();
    if (markers.size() != 1 || markers.front().length <= 4 || context.showsMarkers(markers.front())) {
        StylingSupport::appendMarkers(block, context, Role::footnoteMarker, theme.marker, into);
        return;
    }
    const TextRange marker = markers.front();
    const TextRange label{marker.location + 2, marker.length - 4};
    const QFont font = footnoteFont(context.bodyFont);
    const qreal size = font.pointSizeF();
    into.push_back(context.hidden({marker.location, 2}, Role::footnoteMarker));
    into.push_back(fragment(label, Role::footnoteMarker,
                            {{Attribute::font, MarkdownFont::withSize(size * 0.75, font)},
                             {Attribute::baselineOffset, double(size * 0.33)},
                             {Attribute::foregroundColor, theme.link}},
                            30));
    into.push_back(context.hidden({label.end(), 2}, Role::footnoteMarker));
}

} // namespace MarkdownEngine
