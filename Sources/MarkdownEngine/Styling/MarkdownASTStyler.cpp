/*
 * Styles a parsed note, whole or in part. The full pass, style(Request), builds one BlockContext
 * with fonts, visibility rules, gutters and a cache, then collects fragments for blocks, quoted
 * lines between them, inline spans and tags, sorts them into a store and applies that to the text.
 * After a selection change or an edit, blockFragments makes the same kinds of fragments for chosen
 * blocks and reports which ranges they replace. Overlapping fragments are ranked by priority, so
 * the numbers given to fragment have to be weighed against each other across the stylers.
 */
#include "MarkdownEngine/Styling/MarkdownASTStyler.h"

#include "MarkdownEngine/Styling/MarkdownTableColumnLayout.h"
#include "MarkdownEngine/Styling/StylingSupport.h"
#include "MarkdownEngine/Parser/MarkdownTagScanner.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <Platform/Core/Strings.h>

#include <algorithm>
#include <cstdint>

namespace MarkdownEngine {

using Platform::TextAttributes;
using Platform::TextParagraphStyle;
using Platform::TextRange;
using Platform::TextAttribute::font;
using Platform::TextAttribute::foregroundColor;
using Role = MarkdownEditorFragmentRole;
namespace Kinds = MarkdownBlockKinds;
using StylingSupport::appendMarkers;
using StylingSupport::fragment;

MarkdownASTStyler::Request::Request(MarkdownDocument document_, MarkdownSourceEditorState selection_,
                                    MarkdownEditorConfiguration config_,
                                    std::shared_ptr<MarkdownEditorAttachmentFactory> attachments_,
                                    qreal maximumEmbedWidth_, QHash<QString, Platform::AttributedText> highlightedCode_)
    : document(std::move(document_))
    , selection(std::move(selection_))
    , config(std::move(config_))
    , attachments(std::move(attachments_))
    , maximumEmbedWidth(maximumEmbedWidth_)
    , highlightedCode(std::move(highlightedCode_))
{
}

// The attributes a block starts from. The block stylers copy or extend them and replace what their
// kind needs.
TextAttributes MarkdownASTStyler::BlockContext::base(const TextParagraphStyle& paragraph) const
{
    return TextAttributes{{font, bodyFont},
                          {foregroundColor, request.config.theme.bodyText},
                          {Platform::TextAttribute::paragraphStyle, paragraph}};
}

const TextAttributes& MarkdownASTStyler::BlockContext::blockBase(const MarkdownBlock& block) const
{
    // What paragraphStyle reads of a block: its kind (a heading's level too) and its depths.
    const MarkdownBlockKind& kind = block.kind();
    quint64 kindKey = 0;
    // The level sits above the low byte, so a level 2 heading gives 1 + 512 = 513 and cannot meet
    // the plain kinds 2 to 6. Whatever else paragraphStyle comes to read of a block must enter
    // this key too, or blocks that differ in it would share one style.
    if (const auto* heading = kind.as<Kinds::Heading>())
        kindKey = 1 | (quint64(qint64(heading->level)) << 8);
    else if (kind.is<Kinds::Blockquote>())
        kindKey = 2;
    else if (kind.is<Kinds::ListItem>())
        kindKey = 3;
    else if (kind.isFence())
        kindKey = 4;
    else if (kind.isTable())
        kindKey = 5;
    else if (kind.is<Kinds::LatexBlock>())
        kindKey = 6;
    // Quote depth fills the upper half and list depth the lower. Both are limited just as
    // paragraphStyle limits them, so depths that are drawn alike share one entry.
    const quint64 depths = (quint64(quint32(drawnQuoteDepth(block))) << 32)
                           | quint64(quint32(std::max<qsizetype>(block.listDepth(), 0)));
    return cache.attributes(StylingCache::Key{0, kindKey, depths},
                            [&] { return base(paragraphStyle(block, request.config, bodyFont)); });
}

const QFont& MarkdownASTStyler::BlockContext::headingFont(int level) const
{
    enum : int { headingFontKind = 102 };
    // The qualified name picks the styler's static function, which computes the font; the
    // unqualified one would be this method.
    return cache.font(StylingCache::Key{headingFontKind, quint64(qint64(level))},
                      [&] { return MarkdownASTStyler::headingFont(level, request.config, bodyFont); });
}

const QFont& MarkdownASTStyler::BlockContext::tableHeaderFont() const
{
    enum : int { tableHeaderFontKind = 103 };
    return cache.font(StylingCache::Key{tableHeaderFontKind},
                      [&] { return MarkdownFont::applyingTraits(MarkdownFont::bold, bodyFont); });
}

MarkdownEditorFragment MarkdownASTStyler::BlockContext::hidden(TextRange range, MarkdownEditorFragmentRole role) const
{
    // Uses the attributes makeContext prepared once, so hiding a marker builds no new set.
    // Priority 31 puts it above a shown list marker at 30.
    return fragment(range, role, hiddenMarker, 31, true);
}

namespace {

MarkdownEditorFragment tagFragment(TextRange range, const MarkdownEditorTheme& theme)
{
    return fragment(
        range, Role::tag,
        TextAttributes{{foregroundColor, theme.tag}, {Platform::TextAttribute::kelvoRole, QStringLiteral("tag")}}, 6);
}

// The fragments in the store's order (stably by location, then priority),
// given the ends of the parts they were appended in. Each part is nearly in
// order already (a block's or a span's fragments are made around its start),
// so each is sorted by insertion and the parts are merged; the store then
// finds them in order and sorts nothing. Small keys are sorted, and each
// fragment is moved once.
void sortInStoreOrder(MarkdownEditorFragments& fragments, std::initializer_list<std::size_t> partEnds)
{
    // The index breaks ties, so no two keys are equal. That keeps the order of appending for equal
    // location and priority, even through std::sort, which is not stable by itself.
    struct Key {
        qsizetype location;
        int priority;
        std::uint32_t index;
        bool operator<(const Key& other) const
        {
            if (location != other.location)
                return location < other.location;
            if (priority != other.priority)
                return priority < other.priority;
            return index < other.index;
        }
    };
    std::vector<Key> keys;
    keys.reserve(fragments.size());
    for (std::size_t index = 0; index < fragments.size(); ++index)
        keys.push_back({fragments[index].range.location, fragments[index].priority, std::uint32_t(index)});
    // A list already in order is left alone, and no fragment is moved.
    if (std::is_sorted(keys.begin(), keys.end()))
        return;

    // The ends must rise and the last must be the number of fragments, as keys beyond it would
    // stay unsorted. Before each round the keys below start are in order.
    std::size_t start = 0;
    std::vector<Key> merged;
    for (const std::size_t end : partEnds) {
        const auto first = keys.begin() + std::ptrdiff_t(start);
        const auto last = keys.begin() + std::ptrdiff_t(end);
        // Insertion sort while the keys move little; a part far from order
        // (more than a few places per key) is sorted outright.
        std::size_t moves = 0;
        // The allowance grows with the part: 10 keys may make 8 * 10 + 64 = 144 moves before the
        // insertion sort gives up.
        const std::size_t budget = 8 * (end - start) + 64;
        // Starts at the second key, since one key is in order by itself. An empty part must not
        // step past its end, so it adds nothing.
        for (auto current = first + (first != last ? 1 : 0); current < last && moves <= budget; ++current) {
            const Key key = *current;
            auto hole = current;
            // When the budget runs out in the middle of a shift, the key is still put into the
            // hole. No key is lost or doubled, and the std::sort that follows has a complete part
            // to work on.
            for (; hole != first && key < *(hole - 1) && moves <= budget; --hole, ++moves)
                *hole = *(hole - 1);
            *hole = key;
        }
        if (moves > budget)
            std::sort(first, last);
        if (start > 0) {
            // Merged into a second buffer because std::merge may not write over its input. The
            // buffer has exactly end keys, so copying it back leaves the later parts untouched.
            merged.resize(end);
            std::merge(keys.begin(), first, first, last, merged.begin());
            std::copy(merged.begin(), merged.end(), keys.begin());
        }
        start = end;
    }

    MarkdownEditorFragments sorted;
    sorted.reserve(fragments.size());
    // Each index occurs once among the keys, so no fragment is read after it has been moved from.
    for (const Key& key : keys)
        sorted.push_back(std::move(fragments[key.index]));
    fragments = std::move(sorted);
}

} // namespace

// A configured font name wins when it is not empty; otherwise the font follows the configured
// design.
QFont MarkdownASTStyler::bodyFont(const MarkdownEditorConfiguration& config)
{
    if (config.bodyFontName && !config.bodyFontName->isEmpty())
        return MarkdownFont::named(config.bodyFontName, config.bodySize, QFont::Normal);
    return MarkdownFont::font(config.bodyFontDesign, config.bodySize, QFont::Normal);
}

// Takes the selected line ranges as they are and adds the whole line of each caret, that is, of
// each selected range with length 0. The same line can appear twice, which does no harm to the
// overlap test in markerVisibility.
QList<TextRange> MarkdownASTStyler::activeLineRanges(const MarkdownSourceEditorState& selection, QStringView text)
{
    QList<TextRange> lines;
    for (const MarkdownSourceRange& range : selection.selectedLineRanges)
        lines.append(range.textRange());
    for (const MarkdownSourceRange& range : selection.selectedRanges) {
        if (range.length != 0)
            continue;
        // A caret beyond the end counts as standing at the end of the text.
        const qsizetype location = std::clamp<qsizetype>(range.location, 0, text.size());
        lines.append(Platform::lineRange(text, location));
    }
    return lines;
}

// With revealing on, a marker shows when its range overlaps an active line. With it off, markers
// show everywhere.
MarkdownRangePredicate MarkdownASTStyler::markerVisibility(const Request& request, QList<TextRange> activeLines)
{
    if (!request.config.markers.revealsMarkersOnActiveLine)
        return [](TextRange) { return true; };
    // The predicate owns its list of lines, so it can be kept after this function's arguments are
    // gone.
    return [lines = std::move(activeLines)](TextRange range) {
        return std::any_of(lines.begin(), lines.end(), [range](TextRange line) { return line.intersects(range); });
    };
}

namespace {

// The text no block holds before block n (after the last block for n ==
// blocks.size()), within the text.
TextRange gapBefore(const QList<MarkdownBlockPointer>& blocks, qsizetype n, qsizetype textLength)
{
    // For blocks at 0 to 5 and 7 to 12 in a text of 12, gap 1 is 5 to 7, and gaps 0 and 2 are
    // empty. The max below gives an empty gap when a block starts before its predecessor ends.
    const qsizetype start = n > 0 ? std::min(blocks[n - 1]->range().end(), textLength) : 0;
    const qsizetype end = n < blocks.size() ? std::min(blocks[n]->range().location, textLength) : textLength;
    return TextRange::fromBounds(start, std::max(start, end));
}

// Overlap for a selection, strictly inside for a caret.
bool selectionTouches(const MarkdownSourceRange& selected, TextRange range)
{
    if (selected.length > 0)
        return selected.textRange().intersects(range);
    // For a formula from 4 to 9, carets at 5 to 8 count as inside, while those at 4 and 9 stand at
    // its edges and leave the picture in place.
    return range.location < selected.location && selected.location < range.end();
}

} // namespace

// Tells whether a formula shows its source. Unlike markers, formulas stay unrevealed when
// revealing is off, and also in raw source mode; otherwise the selection itself decides, not its
// line.
MarkdownRangePredicate MarkdownASTStyler::formulaVisibility(const Request& request)
{
    if (!request.config.markers.revealsMarkersOnActiveLine || request.config.rawSourceMode)
        return [](TextRange) { return false; };
    return [selected = request.selection.selectedRanges](TextRange range) {
        return std::any_of(selected.begin(), selected.end(),
                           [range](const MarkdownSourceRange& s) { return selectionTouches(s, range); });
    };
}

// Finds the LaTeX fragment the selection touches, by the same test formulaVisibility uses. If
// several are touched, the one that starts first in the text is returned; if none is, nothing.
std::optional<TextRange> MarkdownASTStyler::formulaUnderSelection(const MarkdownSourceEditorState& selection,
                                                                  const MarkdownEditorFragmentStore& store)
{
    std::optional<TextRange> best;
    // Only fragments around each selected range can touch it: a range query
    // each, not a walk over the note.
    for (const MarkdownSourceRange& selected : selection.selectedRanges) {
        // One unit is enough for a caret: a formula it stands strictly inside also covers the unit
        // right after it.
        const TextRange near = selected.length > 0 ? selected.textRange() : TextRange{selected.location, 1};
        for (const MarkdownEditorFragment& candidate : store.fragments(near)) {
            if (candidate.role == Role::latex && selectionTouches(selected, candidate.range)
                && (!best || candidate.range.location < best->location))
                best = candidate.range;
        }
    }
    return best;
}

QString MarkdownASTStyler::codeKey(const MarkdownBlock& block)
{
    const auto* fence = block.kind().as<Kinds::Fence>();
    if (!fence)
        return {};
    const TextRange content = block.contentRange();
    // A fence in "swift" whose content starts at 10 and is 20 long gives "swift", the separator
    // and "10:20". The position is part of the key, so text inserted above a fence changes it. A
    // fence without a language has nothing before the separator, and a block that is no fence
    // gives an empty string.
    return fence->language.value_or(QString()) + QChar(0x0001) + QString::number(content.location) + u':'
           + QString::number(content.length);
}

// The size line metrics are based on: body size, scaled for code fences and by level for headings.
qreal MarkdownASTStyler::blockPointSize(const MarkdownBlock& block, const MarkdownEditorConfiguration& config,
                                        qreal bodySize)
{
    if (block.kind().isFence())
        return bodySize * config.codeBlock.fontSizeScale;
    if (const auto* heading = block.kind().as<Kinds::Heading>())
        return bodySize * config.headings.fontMultiplier(heading->level);
    return bodySize;
}

TextParagraphStyle MarkdownASTStyler::baseParagraphStyle(const MarkdownEditorConfiguration& config, qreal pointSize)
{
    const ParagraphStyle& p = config.paragraph;
    const qreal extra = std::max(p.lineHeightExtraSpacing, 0.0);
    TextParagraphStyle style;
    // A positive factor sets a minimum line height: 16 points, factor 1.5 and extra 2 give 26.
    // Without one, the extra goes between the lines instead. Negative extra counts as 0.
    if (p.lineHeightFactor && *p.lineHeightFactor > 0)
        style.setMinimumLineHeight(extra + pointSize * *p.lineHeightFactor);
    else
        style.setLineSpacing(extra);
    style.setParagraphSpacing(pointSize * p.spacingFactor);
    style.setLineBreakMode(Platform::LineBreakMode::byWordWrapping);
    return style;
}

TextParagraphStyle MarkdownASTStyler::bodyParagraphStyle(const MarkdownEditorConfiguration& config, qreal pointSize)
{
    TextParagraphStyle style = baseParagraphStyle(config, pointSize);
    const double f = config.paragraph.blankLineFactor;
    // Shrinks the paragraph spacing as the factor falls from 1 to 0.7. At 0.85 it is (0.85 - 0.7)
    // / 0.3, half the spacing, and at 0.7 or below it is 0. Factors outside 0 to 1, and 1 itself,
    // leave the spacing as it was.
    if (f >= 0 && f < 1)
        style.setParagraphSpacing(style.paragraphSpacing() * std::max(f - 0.7, 0.0) / 0.3);
    return style;
}

// Builds the style in layers: the base for the block's size, then what its kind changes, and last
// the indents for quote and list depth, which replace any the kind has set. blockBase caches the
// result by the parts of the block read here.
TextParagraphStyle MarkdownASTStyler::paragraphStyle(const MarkdownBlock& block,
                                                     const MarkdownEditorConfiguration& config, const QFont& bodyFont)
{
    const qreal B = bodyFont.pointSizeF();
    TextParagraphStyle style = baseParagraphStyle(config, blockPointSize(block, config, B));
    const MarkdownBlockKind& kind = block.kind();
    if (const auto* heading = kind.as<Kinds::Heading>()) {
        // The spacing scales with the body size, not the heading's own. The bottom setting counts
        // half body sizes, so 2 at 16 points gives 16.
        style.setParagraphSpacingBefore(B * config.headings.topSpacingEmFor(heading->level));
        if (config.headings.bottomSpacingLines)
            style.setParagraphSpacing(*config.headings.bottomSpacingLines * B * 0.5);
        style.setLineSpacing(0);
    } else if (kind.is<Kinds::Blockquote>()) {
        style.setLineSpacing(config.blockquote.extraLineHeight + style.lineSpacing());
    } else if (kind.is<Kinds::ListItem>()) {
        style.setLineSpacing(config.lists.extraLineHeight + style.lineSpacing());
        if (config.lists.itemSpacingLines)
            style.setParagraphSpacing(*config.lists.itemSpacingLines * B);
    } else if (kind.isFence()) {
        style.setParagraphSpacingBefore(config.codeBlock.paragraphSpacing * 0.5);
        style.setParagraphSpacing(config.codeBlock.paragraphSpacing);
        style.setFirstLineHeadIndent(config.codeBlock.horizontalIndent);
        style.setHeadIndent(config.codeBlock.horizontalIndent);
        style.setTailIndent(-config.codeBlock.horizontalIndent);
        style.setLineSpacing(0);
    } else if (kind.isTable()) {
        // With a 16 point body and a cell padding of 4, the row is at least 21.6 + 6 = 27.6 high.
        style.setMinimumLineHeight(B * 1.35 + config.table.cellVerticalPadding * 1.5);
        style.setMaximumLineHeight(0);
        style.setLineSpacing(0);
        style.setParagraphSpacingBefore(0);
        style.setParagraphSpacing(0);
    } else if (kind.is<Kinds::LatexBlock>()) {
        style.setParagraphSpacingBefore(config.blockLatex.paragraphSpacingBefore);
        style.setParagraphSpacing(config.blockLatex.paragraphSpacing);
        style.setAlignment(Platform::TextAlignment::center);
    }
    const qreal q = config.blockquote.calloutPadding * qreal(drawnQuoteDepth(block));
    const qreal l = config.lists.indentPerLevel * std::max<qsizetype>(block.listDepth(), 0);
    const qreal indent = q + l;
    // Padding 12, quote depth 1, a level of 20 and list depth 1 give a first line indent of 32, a
    // head indent of 32 + 12 = 44 and a tail indent of -12. Only quotes narrow the right side. For
    // list items styleListItem later replaces the first line and head indents with measured ones.
    // At depth 0 the indents of the kind, such as a fence's, remain.
    if (indent > 0) {
        style.setFirstLineHeadIndent(indent);
        style.setHeadIndent(indent + (block.listDepth() >= 1 ? 0.6 * config.lists.indentPerLevel : 0));
        style.setTailIndent(-q);
    }
    return style;
}

// Quotes nested deeper than the maximum add no more indent, and a negative depth counts as 0.
// Indents should use this and not quoteDepth, so that they match the key in blockBase.
qsizetype MarkdownASTStyler::drawnQuoteDepth(const MarkdownBlock& block)
{
    return std::clamp<qsizetype>(block.quoteDepth(), 0, maximumDrawnQuoteDepth);
}

QFont MarkdownASTStyler::headingFont(int level, const MarkdownEditorConfiguration& config, const QFont& bodyFont)
{
    const qreal size = bodyFont.pointSizeF() * config.headings.fontMultiplier(level);
    const HeadingStyle& headings = config.headings;
    // A font that is not installed falls through to the serif face, as does an unset or empty
    // name.
    if (headings.fontName && !headings.fontName->isEmpty() && MarkdownFont::isInstalled(*headings.fontName)) {
        QFont named = MarkdownFont::withSize(size, MarkdownFont::named(headings.fontName, size));
        return headings.isBold ? MarkdownFont::applyingTraits(MarkdownFont::bold, named) : named;
    }
    return MarkdownFont::serif(size, headings.isBold ? QFont::Bold : QFont::Normal);
}

// Appends the block's own fragments, chosen by its kind. Inline spans and tags are not made here;
// both passes add them afterwards. A kind with no branch below gets nothing of its own.
void MarkdownASTStyler::style(const MarkdownBlock& block, const BlockContext& context, MarkdownEditorFragments& into)
{
    const MarkdownEditorConfiguration& config = context.config();
    const MarkdownEditorTheme& theme = config.theme;
    const TextAttributes& base = context.blockBase(block);
    const qreal bodySize = context.bodyFont.pointSizeF();
    // Kinds of the sets this function shares through the pass's cache.
    enum : int { headingKind = 100, thematicBreakKind, frontMatterKind };

    visitBlockKind(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, Kinds::Heading>) {
                const TextAttributes& attributes
                    = context.cache.derived(base, StylingCache::Key{headingKind, quint64(qint64(kind.level))}, [&] {
                          TextAttributes made = base;
                          made.set(font, context.headingFont(kind.level));
                          return made;
                      });
                // Beneath the inline spans, like a paragraph's fragment: above
                // them its font would undo emphasis, code and link styling.
                // The spans build on the heading's font instead.
                into.push_back(fragment(block.range(), Role::heading, attributes, 0));
                appendMarkers(block, context, Role::headingMarker, theme.headingMarker, into);
            } else if constexpr (std::is_same_v<Kind, Kinds::ThematicBreak>) {
                // The whole block keeps the paragraph look, and its content is then made
                // transparent at priority 60, above the list and hidden markers at 30 and 31.
                into.push_back(fragment(block.range(), Role::paragraph, base, 0));
                into.push_back(fragment(
                    block.contentRange(), Role::thematicBreak,
                    context.cache.attributes(
                        StylingCache::Key{thematicBreakKind},
                        [&] {
                            return TextAttributes{{font, context.bodyFont}, {foregroundColor, QColor(Qt::transparent)}};
                        }),
                    60, true));
            } else if constexpr (std::is_same_v<Kind, Kinds::Blockquote>) {
                styleQuote(block, context, base, into);
            } else if constexpr (std::is_same_v<Kind, Kinds::ListItem>) {
                styleListItem(block, kind.marker, context, base, into);
            } else if constexpr (std::is_same_v<Kind, Kinds::Fence>) {
                styleFence(block, context, into);
            } else if constexpr (std::is_same_v<Kind, Kinds::Table>) {
                styleTable(block, kind.table, context, base, into);
            } else if constexpr (std::is_same_v<Kind, Kinds::Directive>) {
                styleDirective(block, DirectiveValues{kind.name, kind.arguments, kind.hasBody}, context, base, into);
            } else if constexpr (std::is_same_v<Kind, Kinds::FootnoteDefinition>) {
                styleFootnoteDefinition(block, context, base, into);
            } else if constexpr (std::is_same_v<Kind, Kinds::FrontMatter>) {
                into.push_back(fragment(block.range(), Role::frontMatter,
                                        context.cache.derived(base, StylingCache::Key{frontMatterKind},
                                                              [&] {
                                                                  TextAttributes made = base;
                                                                  made.set(font,
                                                                           MarkdownFont::monospaced(bodySize * 0.9));
                                                                  made.set(foregroundColor, theme.mutedText);
                                                                  return made;
                                                              }),
                                        0));
            } else if constexpr (std::is_same_v<Kind, Kinds::Paragraph>) {
                into.push_back(fragment(block.range(), Role::paragraph, base, 0));
            } else if constexpr (std::is_same_v<Kind, Kinds::LatexBlock>) {
                styleBlockLatex(block, context, base, into);
            }
        },
        static_cast<const MarkdownBlockKind::variant&>(block.kind()));

    // A list, fence or other block inside a quote gets the quote's styling on top of its own. A
    // blockquote has already had it in its branch above and would otherwise get it twice.
    if (block.quoteDepth() > 0 && !block.isBlockquoteKind())
        styleQuote(block, context, base, into);
}

// Collects what the block stylers share in one pass. Without a block list, gutters are measured
// for the whole note. With one, the indexes must be in ascending order, as blocksOnLines gives
// them, for the skipping below to work.
MarkdownASTStyler::BlockContext MarkdownASTStyler::makeContext(const Request& request,
                                                               const QList<TextRange>& activeLines,
                                                               const std::vector<qsizetype>* blocks)
{
    const QFont body = bodyFont(request.config);
    const QString& text = request.documentText();
    QHash<qsizetype, qreal> gutters;
    if (!blocks) {
        gutters = listGutters(request, text, body);
    } else {
        // A list's gutter is its widest prefix: each list the blocks are in
        // is measured whole, the rest of the note not at all.
        const QList<MarkdownBlockPointer>& all = request.document.blocks();
        const auto isItem = [&](qsizetype index) { return all[index]->kind().is<Kinds::ListItem>(); };
        qsizetype measuredEnd = 0;
        for (const qsizetype index : *blocks) {
            if (index < measuredEnd || !isItem(index))
                continue;
            // Widens to the whole run of neighbouring list items. listGutters closes its groups at
            // a block that is no item, so the run holds complete lists and gives the same widths
            // as measuring the whole note.
            qsizetype first = index;
            while (first > 0 && isItem(first - 1))
                --first;
            qsizetype end = index + 1;
            while (end < all.size() && isItem(end))
                ++end;
            gutters.insert(listGutters(request, text, body, first, end));
            // Later blocks of the same run are skipped: if the run covers blocks 3 to 7, block 4
            // measures it and block 6 finds its gutter already there.
            measuredEnd = end;
        }
    }
    return BlockContext{request,
                        MarkdownExtensionRegistry::of(request.config.extensions),
                        body,
                        text,
                        markerVisibility(request, activeLines),
                        formulaVisibility(request),
                        request.attachments,
                        std::move(gutters),
                        MarkdownEditorFragment::hidden({}, MarkdownEditorFragmentRole::body, body,
                                                       request.config.markers.hiddenMarkerFontSize)
                            .attributes};
}

// The full pass. The order matters: the fragments are complete and sorted before the store takes
// them, the store is applied before the table columns are laid out on the styled text, and what
// the result takes over is moved out last.
MarkdownASTStyler::Result MarkdownASTStyler::style(const Request& request)
{
    const QString& text = request.documentText();
    const MarkdownEditorConfiguration& config = request.config;

    // Raw mode shows the note in one monospaced style, with no fragments and no active lines.
    if (config.rawSourceMode) {
        const QFont codeFont = MarkdownFont::monospaced(bodyFont(config).pointSizeF());
        const TextAttributes attributes{
            {font, codeFont},
            {foregroundColor, config.theme.bodyText},
            {Platform::TextAttribute::paragraphStyle, baseParagraphStyle(config, codeFont.pointSizeF())}};
        return Result{Platform::AttributedText(text, attributes), MarkdownEditorFragmentStore::empty(), {}};
    }

    const QList<TextRange> activeLines = activeLineRanges(request.selection, text);
    const BlockContext context = makeContext(request, activeLines);
    // No paragraph style yet, as the inline spans build on this set and would otherwise carry the
    // body's paragraph style into headings, lists and quotes. It is added further down, for the
    // text as a whole.
    TextAttributes baseAttributes{{font, context.bodyFont}, {foregroundColor, config.theme.bodyText}};

    MarkdownEditorFragments fragments;
    // Room for every fragment up front: growing a list this long copies every fragment made so far.
    qsizetype spans = 0;
    for (const MarkdownBlockPointer& block : request.document.blocks())
        spans += block->inlines().size();
    // An estimate of 4 fragments per block and 3 per span: 10 blocks with 20 spans reserve 100. A
    // note that needs more still works, at the cost of a move to larger storage.
    fragments.reserve(std::size_t(request.document.blocks().size() * 4 + spans * 3));
    // The quoted lines between blocks in text order with the blocks, so the
    // part stays nearly sorted.
    const auto styleQuotedLines = [&](TextRange gap) {
        for (const QuotedLine& line : quotedLinesBetween(text, gap))
            styleQuotedLine(line, context, fragments);
    };
    qsizetype styledTo = 0;
    for (const MarkdownBlockPointer& block : request.document.blocks()) {
        if (block->range().location > styledTo)
            styleQuotedLines(TextRange::fromBounds(styledTo, block->range().location));
        context.watchingPictures(*block, [&] { style(*block, context, fragments); });
        // The max keeps the mark from moving back when a block ends before an earlier one, so no
        // line is taken for a gap twice.
        styledTo = std::max(styledTo, block->range().end());
    }
    if (text.size() > styledTo)
        styleQuotedLines(TextRange::fromBounds(styledTo, text.size()));
    // The sizes after the block and inline passes mark where those parts end, as sortInStoreOrder
    // needs them. Something appended in between belongs to the part then open.
    const std::size_t blockFragments = fragments.size();
    // Plain pointers suffice, because the request's document holds the blocks for the whole pass.
    std::vector<const MarkdownBlock*> withInlines;
    for (const MarkdownBlockPointer& block : request.document.blocks())
        if (!block->inlines().isEmpty())
            withInlines.push_back(block.get());
    appendInlineFragments(withInlines, context, baseAttributes, fragments);
    const std::size_t inlineFragments = fragments.size();

    if (!text.isEmpty()) {
        // One list for every tag of the pass. The tags coloured are the ones
        // the scan of the note finds: by its exclusions, not by the roles.
        const TextAttributes tagAttributes = tagFragment({}, config.theme).attributes;
        for (const MarkdownTag& tag :
             MarkdownTagScanner::bodyTags(QStringView(text), MarkdownTagScanner::exclusionRanges(request.document)))
            fragments.push_back(fragment(tag.range, Role::tag, tagAttributes, 6));
    }

    sortInStoreOrder(fragments, {blockFragments, inlineFragments, fragments.size()});
    MarkdownEditorFragmentStore store(std::move(fragments));

    // The text as a whole gets the body's paragraph style, which covers what no fragment styles,
    // such as blank lines between blocks. The store's fragments are applied over it.
    baseAttributes.set(Platform::TextAttribute::paragraphStyle,
                       bodyParagraphStyle(config, context.bodyFont.pointSizeF()));

    Platform::AttributedText attributed(text, baseAttributes);
    store.apply(attributed, baseAttributes);

    QList<MarkdownTable> tables;
    request.document.forEachBlock([&](const MarkdownBlock& block) {
        if (const auto* table = block.kind().as<Kinds::Table>())
            tables.append(table->table);
    });
    if (!tables.isEmpty())
        MarkdownTableColumnLayout::apply(attributed, tables, config);

    return Result{std::move(attributed), std::move(store), activeLines, std::move(context.awaitingPictures)};
}

MarkdownASTStyler::SelectionResult MarkdownASTStyler::selectionFragments(const Request& request,
                                                                         const QList<TextRange>& affectedLines)
{
    return blockFragments(request, blocksOnLines(request.document, affectedLines), affectedLines);
}

// Gives the indexes of the blocks that overlap the lines, in ascending order and without repeats.
// makeContext relies on that order.
std::vector<qsizetype> MarkdownASTStyler::blocksOnLines(const MarkdownDocument& document,
                                                        const QList<TextRange>& affectedLines)
{
    // Blocks are flat and in text order, so each affected line finds its
    // blocks by binary search instead of testing every block of the note.
    const QList<MarkdownBlockPointer>& blocks = document.blocks();
    std::vector<qsizetype> affected;
    for (const TextRange& line : affectedLines) {
        if (line.length <= 0)
            continue;
        // The search finds the first block that starts at or after the line; the steps back add
        // earlier ones that reach into it. With blocks 0 to 10 and 10 to 25 and a line from 12 to
        // 20, the search ends at index 2, one step back gives 1, and block 1 is taken.
        const auto first = std::partition_point(blocks.begin(), blocks.end(), [&](const MarkdownBlockPointer& b) {
            return b->range().location < line.location;
        });
        qsizetype index = first - blocks.begin();
        while (index > 0 && blocks[index - 1]->range().end() > line.location)
            --index;
        for (qsizetype i = index; i < blocks.size() && blocks[i]->range().location < line.end(); ++i)
            if (blocks[i]->range().intersects(line))
                affected.push_back(i);
    }
    // Two lines can lie in the same block, which must be styled once.
    std::sort(affected.begin(), affected.end());
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    return affected;
}

// Styles the quoted lines in the gaps around the affected blocks and returns their ranges, which
// blockFragments adds to the ranges to be replaced. Gap n is the one before block n, and the
// number of blocks stands for the gap after the last.
std::vector<TextRange> MarkdownASTStyler::styleQuotedLinesBeside(const Request& request, const BlockContext& context,
                                                                 const std::vector<qsizetype>& affected,
                                                                 const MarkdownBlock* partialBlock,
                                                                 const QList<TextRange>& extraRanges,
                                                                 MarkdownEditorFragments& into)
{
    const QString& text = request.documentText();
    const QList<MarkdownBlockPointer>& blocks = request.document.blocks();
    const auto gap = [&](qsizetype n) { return gapBefore(blocks, n, text.size()); };
    std::vector<qsizetype> gaps;
    // Beside each block (a slice of an opening styles blocks alone, and
    // every gap lies beside one), and where an extra range meets one (the
    // caret's lines, an edit).
    for (const qsizetype index : affected) {
        // The gaps beside a partial block are left out, as just a part of its text is styled.
        if (blocks[index].get() == partialBlock)
            continue;
        gaps.push_back(index);
        gaps.push_back(index + 1);
    }
    for (const TextRange range : extraRanges) {
        // Starts at the first block that begins at or after the range, since the gap before it is
        // the first that can end inside or beyond the range. Gaps that merely touch the range's
        // end are taken as well.
        qsizetype n = std::partition_point(
                          blocks.begin(), blocks.end(),
                          [&](const MarkdownBlockPointer& block) { return block->range().location < range.location; })
                      - blocks.begin();
        for (; n <= blocks.size() && gap(n).location <= range.end(); ++n)
            gaps.push_back(n);
    }
    std::sort(gaps.begin(), gaps.end());
    // Neighbouring blocks share a gap, and an extra range may name it again; without this its
    // lines would be styled twice.
    gaps.erase(std::unique(gaps.begin(), gaps.end()), gaps.end());
    std::vector<TextRange> styled;
    for (const qsizetype n : gaps) {
        for (const QuotedLine& line : quotedLinesBetween(text, gap(n))) {
            styleQuotedLine(line, context, into);
            styled.push_back(line.range);
        }
    }
    return styled;
}

// The partial pass. It makes fragments for the affected blocks, their inline spans, nearby quoted
// lines and tags, and returns them with the joined ranges they stand for. Of a block styled in
// part, only what lies in the window is kept. The indexes have to be valid and ascending, and the
// partial block has to be among them to be styled at all.
MarkdownASTStyler::SelectionResult MarkdownASTStyler::blockFragments(const Request& request,
                                                                     const std::vector<qsizetype>& affected,
                                                                     const QList<TextRange>& extraRanges,
                                                                     const std::optional<PartialBlock>& partial)
{
    const QString& text = request.documentText();
    const QList<MarkdownBlockPointer>& blocks = request.document.blocks();
    SelectionResult result;
    // Active lines given with the request are used as they are; otherwise they are worked out from
    // the selection, as in the full pass.
    result.activeLines = request.activeLines ? *request.activeLines : activeLineRanges(request.selection, text);
    const BlockContext context = makeContext(request, result.activeLines, &affected);
    const TextAttributes baseAttributes{{font, context.bodyFont}, {foregroundColor, request.config.theme.bodyText}};
    const MarkdownBlock* partialBlock = partial ? blocks[partial->index].get() : nullptr;
    // The window is widened before anything uses it, so the spans, the tag scan and the final
    // filter work with the same bounds.
    if (partialBlock)
        result.window = windowWithTags(text, partialBlock->range(), partial->window);

    MarkdownEditorFragments& fragments = result.fragments;
    // Room up front, as the full pass makes it: a paragraph megabytes long
    // has a hundred thousand spans.
    qsizetype spans = 0;
    // The partial block's spans are left out of the estimate, since only those meeting the window
    // are made.
    for (qsizetype index : affected)
        if (blocks[index].get() != partialBlock)
            spans += blocks[index]->inlines().size();
    fragments.reserve(std::size_t(qsizetype(affected.size()) * 4 + spans * 3));
    for (qsizetype index : affected)
        context.watchingPictures(*blocks[index], [&] { style(*blocks[index], context, fragments); });
    result.quotedLines = styleQuotedLinesBeside(request, context, affected, partialBlock, extraRanges, fragments);
    std::vector<const MarkdownBlock*> withInlines;
    for (qsizetype index : affected)
        if (!blocks[index]->inlines().isEmpty())
            withInlines.push_back(blocks[index].get());
    appendInlineFragments(withInlines, context, baseAttributes, fragments, partialBlock,
                          result.window.value_or(TextRange{}));

    // Each block's tag scan: the block, or of the block being styled in part
    // the window.
    std::vector<TextRange> scans;
    scans.reserve(affected.size());
    for (qsizetype index : affected) {
        // Clamped to the text, because the scan below is used to slice it.
        const TextRange blockRange = blocks[index]->range();
        const qsizetype start = std::clamp<qsizetype>(blockRange.location, 0, text.size());
        TextRange scan = TextRange::fromBounds(start, std::clamp<qsizetype>(blockRange.end(), start, text.size()));
        if (blocks[index].get() == partialBlock) {
            // From the unit before the window, so that a hash sign at its
            // start is judged by what stands before it (the grown window
            // starts after no tag character).
            const TextRange window = *result.window;
            // A window from 50 to 80 is scanned from 49, unless the block itself starts at 50.
            scan = TextRange::fromBounds(std::max(window.location - 1, scan.location), window.end());
        }
        scans.push_back(scan);
    }
    // The gaps between blocks that an extra range meets are replaced whole;
    // they hold no tag (the scan of the note skips the lines no block holds).
    std::vector<TextRange> gaps;
    for (const TextRange& range : extraRanges) {
        if (range.length <= 0)
            continue;
        // Finds the first block that ends after the range starts; the gap before it is the first
        // that can overlap. With blocks 0 to 5 and 8 to 20 and a range from 6 to 9, that is gap 1,
        // from 5 to 8, and the next gap starts at 20 and ends the loop.
        qsizetype index = std::partition_point(blocks.begin(), blocks.end(),
                                               [&](const MarkdownBlockPointer& block) {
                                                   return block->range().end() <= range.location;
                                               })
                          - blocks.begin();
        for (;; ++index) {
            const TextRange gap = gapBefore(blocks, index, text.size());
            if (gap.location >= range.end())
                break;
            if (gap.length > 0 && gap.intersects(range))
                gaps.push_back(gap);
            // At this index the gap after the last block has just been handled, and there is no
            // further one.
            if (index >= blocks.size())
                break;
        }
    }
    std::sort(gaps.begin(), gaps.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    gaps.erase(std::unique(gaps.begin(), gaps.end()), gaps.end());
    // Each block's scan skips what the scan of the note skips in it.
    QList<TextRange> excluded;
    // scans and affected run in parallel, so entry n of both belongs to the same block. Neither
    // may be sorted or filtered alone.
    for (std::size_t n = 0; n < scans.size(); ++n) {
        const TextRange scan = scans[n];
        if (scan.isEmpty())
            continue;
        excluded.clear();
        MarkdownTagScanner::appendExclusions(*blocks[affected[n]], QStringView(text), excluded);
        QList<TextRange> exclusions;
        // The scanner sees a slice, so exclusions are cut to it and counted from its start: in a
        // scan from 49 to 80, the range 55 to 60 becomes 6 to 11. The tags found are shifted back
        // the same way.
        for (const TextRange& range : std::as_const(excluded))
            if (const auto within = range.intersection(scan); within && !within->isEmpty())
                exclusions.append(within->shifted(-scan.location));
        for (const MarkdownTag& tag :
             MarkdownTagScanner::bodyTags(QStringView(text).sliced(scan.location, scan.length), exclusions))
            fragments.push_back(tagFragment(tag.range.shifted(scan.location), request.config.theme));
    }
    if (partialBlock) {
        // Of the partial block, only what lies within the window (the spans
        // reaching into it were styled whole, for the tags' exclusions): the
        // rest is the previous pass's.
        const TextRange block = partialBlock->range();
        const TextRange window = *result.window;
        // A fragment that reaches past the window goes too, such as the paragraph's own one over
        // the whole block, unless the window covers the block.
        std::erase_if(fragments, [&](const MarkdownEditorFragment& made) {
            return made.isMadeWithin(block) && !window.contains(made.range);
        });
    }

    std::vector<TextRange> ranges;
    for (const TextRange& range : extraRanges)
        if (range.length > 0)
            ranges.push_back(range);
    // The partial block is represented by its window, added below. Listing its whole range would
    // have the caller replace text for which no fragments were kept.
    for (qsizetype index : affected)
        if (blocks[index].get() != partialBlock && blocks[index]->range().length > 0)
            ranges.push_back(blocks[index]->range());
    ranges.insert(ranges.end(), gaps.begin(), gaps.end());
    if (result.window && result.window->length > 0)
        ranges.push_back(*result.window);
    ranges.insert(ranges.end(), result.quotedLines.begin(), result.quotedLines.end());
    // The joining below looks at the last range alone, so the ranges must come in order of
    // location.
    std::stable_sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    for (const TextRange& range : ranges) {
        // Touching ranges are joined as well as overlapping ones: 0 to 5 and 5 to 9 become 0 to 9,
        // while 0 to 5 and 6 to 9 stay apart. The caller thus gets separate ranges in text order.
        if (result.ranges.isEmpty() || result.ranges.last().end() < range.location)
            result.ranges.append(range);
        else
            result.ranges.last() = result.ranges.last().united(range);
    }
    result.awaitingPictures = std::move(context.awaitingPictures);
    return result;
}

TextRange MarkdownASTStyler::windowWithTags(QStringView text, TextRange block, TextRange window)
{
    const auto isTagUnit = [&](qsizetype at) {
        const char16_t unit = text[at].unicode();
        return unit == u'#' || MarkdownTagScanner::isTagCharacter(unit);
    };
    // The block has to start within the text, since the clamp below needs its lower bound to be no
    // greater than its upper one.
    const qsizetype blockEnd = std::min(block.end(), text.size());
    qsizetype start = std::clamp(window.location, block.location, blockEnd);
    qsizetype end = std::clamp(window.end(), start, blockEnd);
    // The bound is tested before the unit is read, so the walk does not leave the block or the
    // text.
    while (start > block.location && isTagUnit(start - 1))
        --start;
    while (end < blockEnd && isTagUnit(end))
        ++end;
    return TextRange::fromBounds(start, end);
}

} // namespace MarkdownEngine
