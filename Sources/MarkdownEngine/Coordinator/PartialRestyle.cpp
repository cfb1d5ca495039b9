#include "MarkdownEngine/Coordinator/PartialRestyle.h"

#include <MarkdownEngine/MarkdownCallout.h>
#include <MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h>

#include <algorithm>
#include <vector>

namespace MarkdownEngine::PartialRestyle {

using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;

namespace {

// The ranges outside `span`, those after it moved by `shift`; none when one
// reaches into the span without lying inside it.
std::optional<std::vector<TextRange>> outside(const TextRangeList& ranges, TextRange span, qsizetype shift)
{
    std::vector<TextRange> kept;
    for (const TextRange range : ranges) {
        if (range.end() <= span.location)
            kept.push_back(range);
        else if (range.location >= span.end())
            kept.push_back(range.shifted(shift));
        else if (!span.contains(range))
            return std::nullopt;
    }
    return kept;
}

// Where the lines meet the block: the pieces before and after the span
// (those after moved by `shift`), and whether any line meets the span
// itself (a range at -1). Sorted, no repeats.
std::vector<TextRange> linePieces(const QList<TextRange>& lines, TextRange block, TextRange span, qsizetype shift)
{
    std::vector<TextRange> pieces;
    const TextRange before = TextRange::fromBounds(block.location, span.location);
    const TextRange after = TextRange::fromBounds(span.end(), block.end());
    for (const TextRange line : lines) {
        if (!line.intersects(block))
            continue;
        if (const std::optional<TextRange> piece = line.intersection(before); piece && piece->length > 0)
            pieces.push_back(*piece);
        if (const std::optional<TextRange> piece = line.intersection(after); piece && piece->length > 0)
            pieces.push_back(piece->shifted(shift));
        if (line.intersects(span))
            pieces.push_back(TextRange{-1, 0});
    }
    std::sort(pieces.begin(), pieces.end(), [](TextRange a, TextRange b) {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    });
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    return pieces;
}

// Whether the selection (previous text) reveals a formula of the previous
// pass outside the remade span: a caret one strictly around it, a
// selection one it overlaps.
bool revealsFormulaOutside(TextRange selection, const MarkdownEditorFragmentStore& fragments, TextRange remadeBefore)
{
    const TextRange near = selection.length > 0 ? selection : TextRange{selection.location, 1};
    for (const MarkdownEditorFragment& fragment : fragments.fragments(near)) {
        if (fragment.role != Role::latex || remadeBefore.contains(fragment.range))
            continue;
        const TextRange range = fragment.range;
        if (selection.length > 0 ? selection.intersects(range)
                                 : range.location < selection.location && selection.location < range.end())
            return true;
    }
    return false;
}

// Whether the previous pass made the block (its range then) a callout.
bool wasCallout(const MarkdownEditorFragmentStore& fragments, TextRange block)
{
    return fragments.containsFragment(TextRange{block.location, 1}, [&](const MarkdownEditorFragment& fragment) {
        return fragment.role == Role::blockquote && fragment.range == block
               && fragment.attributes.contains(Platform::TextAttribute::kelvoCallout);
    });
}

// Whether an edit starting `editStart` units into a quoted block's content
// (its text after the edit; the units before the start are as they were)
// leaves the block's callout as it was (`previous`: the last pass's
// fragments, `blockBefore` the block's range then). A quote is a callout by
// the first bracket pair of its whole content, wherever it lies, and the
// kind's own marker is hidden where it first occurs. Reads up to the first
// pair only.
bool keepsCallout(QStringView content, qsizetype editStart, const MarkdownEditorFragmentStore& previous,
                  TextRange blockBefore)
{
    const QStringView before = content.first(editStart);
    const qsizetype open = before.indexOf(u'[');
    const qsizetype close = open < 0 ? -1 : before.indexOf(u']', open + 1);
    if (close >= 0) {
        // The same pair in both texts: the same kind, and the same marker
        // when the pair is the marker (an alias or blanks inside the
        // brackets send its search through the whole content).
        const QStringView pair = before.sliced(open, close + 1 - open);
        const std::optional<MarkdownCallout> kind = MarkdownCallouts::detect(pair);
        return !kind || pair.compare(MarkdownCallouts::marker(*kind), Qt::CaseInsensitive) == 0;
    }
    // The first pair reaches the edit or lies past it, in either text:
    // kept only when the quote is no callout before or after.
    return !MarkdownCallouts::detect(content.sliced(open < 0 ? editStart : open))
           && !wasCallout(previous, blockBefore);
}

bool holdsColorTag(const MarkdownInline& span)
{
    if (const auto* html = span.kind.as<MarkdownInlineKinds::Html>();
        html && MarkdownInlineStyler::isTextColorTag(html->html))
        return true;
    return std::any_of(span.children.begin(), span.children.end(), holdsColorTag);
}

} // namespace

std::optional<BlockBefore> blockBefore(const MarkdownDocument& document, qsizetype location)
{
    const QList<MarkdownBlockPointer>& blocks = document.blocks();
    const auto after = std::partition_point(blocks.begin(), blocks.end(), [&](const MarkdownBlockPointer& block) {
        return block->range().location <= location;
    });
    if (after == blocks.begin())
        return std::nullopt;
    const MarkdownBlock& block = **(after - 1);
    return BlockBefore{block.range(),        block.contentRange(), block.kind(),
                       block.markerRanges(), block.quoteDepth(),   block.listDepth()};
}

std::optional<Narrowed> narrowed(const MarkdownDocument& document, QStringView text,
                                 const MarkdownDocument::BlockChange& change, const PreviousPass& previous,
                                 TextRange edited, const QList<TextRange>& activeLines, TextRange selection)
{
    if (change.isWhole || !change.remadeSpans)
        return std::nullopt;
    const qsizetype delta = change.delta;
    const TextRange remade = *change.remadeSpans;
    const TextRange remadeBefore{remade.location, remade.length - delta};
    if (remade.length <= 0 || remadeBefore.length <= 0)
        return std::nullopt;

    const QList<MarkdownBlockPointer>& blocks = document.blocks();
    const auto after = std::partition_point(blocks.begin(), blocks.end(), [&](const MarkdownBlockPointer& block) {
        return block->range().location <= remade.location;
    });
    if (after == blocks.begin())
        return std::nullopt;
    const qsizetype index = after - blocks.begin() - 1;
    const MarkdownBlock& block = *blocks[index];
    const TextRange range = block.range();
    const TextRange content = block.contentRange();
    if (!range.contains(remade) || !range.contains(edited))
        return std::nullopt;

    // A list item's task checkbox is read from the first units of its
    // content, and its marker reaches over the box and the space after it.
    if (block.kind().is<MarkdownBlockKinds::ListItem>() && remade.location < content.location + 4)
        return std::nullopt;

    // The block kept all but its spans, so its own fragments are the
    // previous ones, moved.
    const BlockBefore& before = previous.block;
    if (before.range != TextRange{range.location, range.length - delta}
        || before.contentRange != TextRange{content.location, content.length - delta} || !(before.kind == block.kind())
        || before.quoteDepth != block.quoteDepth() || before.listDepth != block.listDepth())
        return std::nullopt;
    // A quote's callout is read from its whole content: the edit must leave
    // it as it was.
    if (block.quoteDepth() > 0 || block.isBlockquoteKind()) {
        if (remade.location < content.location || remade.location > content.end() || content.end() > text.size())
            return std::nullopt;
        const QStringView quoted = text.sliced(content.location, content.length);
        if (!keepsCallout(quoted, remade.location - content.location, previous.fragments, before.range))
            return std::nullopt;
    }
    const std::optional<std::vector<TextRange>> markersBefore = outside(before.markerRanges, remadeBefore, delta);
    const std::optional<std::vector<TextRange>> markers = outside(block.markerRanges(), remade, 0);
    if (!markersBefore || !markers || *markersBefore != *markers)
        return std::nullopt;

    // Markers outside the remade span show or hide as they did.
    if (linePieces(previous.activeLines, before.range, remadeBefore, delta)
        != linePieces(activeLines, range, remade, 0))
        return std::nullopt;

    // No formula outside the remade span changes its reveal: the previous
    // pass's, met by either selection (the new one in the previous text;
    // inside the remade span it meets only that span's own).
    const auto toBefore = [&](qsizetype position) {
        if (position <= remade.location)
            return position;
        return position >= remade.end() ? position - delta : remade.location;
    };
    const TextRange selectionBefore = TextRange::fromBounds(toBefore(selection.location), toBefore(selection.end()));
    if (revealsFormulaOutside(previous.selection, previous.fragments, remadeBefore)
        || revealsFormulaOutside(selectionBefore, previous.fragments, remadeBefore))
        return std::nullopt;

    // A colour tag made, changed or unmade recolours text beyond the span;
    // the previous pass marks a paired one at priority 30.
    const MarkdownInlineList& spans = block.inlines();
    for (auto span
         = std::partition_point(spans.begin(), spans.end(),
                                [&](const MarkdownInline& each) { return each.range.end() <= remade.location; });
         span != spans.end() && span->range.location < remade.end(); ++span)
        if (holdsColorTag(*span))
            return std::nullopt;
    const std::vector<MarkdownEditorFragment> near = previous.fragments.fragments(remadeBefore);
    if (std::any_of(near.begin(), near.end(), [](const MarkdownEditorFragment& fragment) {
            return fragment.role == Role::html && fragment.priority == 30;
        }))
        return std::nullopt;

    return Narrowed{index, remade, remadeBefore, remade.united(edited), delta};
}

qsizetype moved(qsizetype position, TextRange windowBefore, const Narrowed& narrowed)
{
    if (position <= windowBefore.location)
        return position;
    if (position >= windowBefore.end())
        return position + narrowed.delta;
    if (position <= narrowed.remadeBefore.location)
        return position;
    if (position >= narrowed.remadeBefore.end())
        return position + narrowed.delta;
    // Inside the remade span: only its own fragments end there, and they lie
    // within the window.
    return narrowed.remade.location;
}

} // namespace MarkdownEngine::PartialRestyle
