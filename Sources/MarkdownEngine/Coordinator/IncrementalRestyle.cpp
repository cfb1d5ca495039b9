// The restyle pass after an edit: the blocks the re-parse changed, the blocks
// whose look depends on them or on the caret, and nothing else. Every other
// fragment moves with the edit, and the storage's attributes outside the
// restyled ranges (moved along by the storage itself) stay as they are. The
// result is the full pass's, which the randomised tests hold it to.

#include "MarkdownEngine/Coordinator/CodeCacheKey.h"
#include "MarkdownEngine/Coordinator/CoordinatorText.h"
#include "MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h"

#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>
#include <MarkdownEngine/Styling/MarkdownTableColumnLayout.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Text/TextStorage.h>

#include <QtCore/QScopedValueRollback>

#include <algorithm>
#include <optional>

namespace MarkdownEngine {

using Platform::AttributedText;
using Platform::TextRange;

namespace {

using Change = MarkdownDocument::BlockChange;

// A range of the previous text in the new one; a range that met the
// re-parsed part becomes that part.
TextRange toNewText(TextRange range, const Change& change)
{
    if (range.location >= change.previousRange.end())
        return range.shifted(change.delta);
    if (range.end() <= change.previousRange.location)
        return range;
    return change.range;
}

// A range of the new text, made of whole restyled blocks and the re-parsed
// part, in the previous text.
TextRange toPreviousText(TextRange range, const Change& change)
{
    if (range.end() <= change.range.location)
        return range;
    if (range.location >= change.range.end())
        return range.shifted(-change.delta);
    return TextRange::fromBounds(range.location, range.end() - change.delta);
}

bool isListItem(const MarkdownBlock& block)
{
    return block.kind().is<MarkdownBlockKinds::ListItem>();
}

// Where the storage's characters really changed since the last pass: it may
// lie beside what the text compare found (typing one of two equal
// characters).
TextRange editedRange(TextRange reparsed, const std::optional<TextRange>& edited, qsizetype length)
{
    if (!edited)
        return reparsed;
    const qsizetype start = std::clamp<qsizetype>(edited->location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(edited->end(), start, length);
    return TextRange::fromBounds(std::min(reparsed.location, start), std::max(reparsed.end(), end));
}

// Sorted and unique.
std::vector<qsizetype> sortedIndices(std::vector<qsizetype> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

// The re-parsed blocks.
std::vector<qsizetype> reparsedBlocks(const QList<MarkdownBlockPointer>& blocks, const Change& change)
{
    std::vector<qsizetype> reparsed;
    for (qsizetype index = change.firstBlock;
         index < std::min(change.firstBlock + change.insertedBlocks, blocks.size()); ++index)
        reparsed.push_back(index);
    return reparsed;
}

// The blocks on the given lines; the lines no block meets (between blocks)
// are appended to `between`.
std::vector<qsizetype> blocksOnLines(const QList<MarkdownBlockPointer>& blocks, const QList<TextRange>& lines,
                                     QList<TextRange>& between)
{
    std::vector<qsizetype> found;
    for (const TextRange line : lines) {
        qsizetype index = std::partition_point(
                              blocks.begin(), blocks.end(),
                              [&](const MarkdownBlockPointer& block) { return block->range().end() <= line.location; })
                          - blocks.begin();
        const std::size_t before = found.size();
        for (; index < blocks.size() && blocks[index]->range().location <= line.end(); ++index)
            found.push_back(index);
        if (found.size() == before)
            between.append(line);
    }
    return found;
}

// The blocks just before and after the re-parsed ones (a list the edit split
// or joined).
std::vector<qsizetype> neighboursOf(const QList<MarkdownBlockPointer>& blocks, const Change& change)
{
    std::vector<qsizetype> neighbours;
    if (change.firstBlock > 0 && change.firstBlock - 1 < blocks.size())
        neighbours.push_back(change.firstBlock - 1);
    if (change.firstBlock + change.insertedBlocks < blocks.size())
        neighbours.push_back(change.firstBlock + change.insertedBlocks);
    return neighbours;
}

// Whether the edit may have changed which items form the lists beside it. A
// list is a run of list items (its gutter follows its widest prefix), so the
// lists on either side keep their items when a block that is no list item
// stood between them before the edit and still does, and the edit made or
// replaced no item (`previous`: the last pass's fragments, whose list items
// tell what the re-parsed part of the previous text held).
bool mayRegroupLists(const QList<MarkdownBlockPointer>& blocks, const Change& change,
                     const MarkdownEditorFragmentStore& previous)
{
    if (change.removedBlocks == 0 || change.insertedBlocks == 0)
        return true;
    for (const qsizetype index : reparsedBlocks(blocks, change))
        if (isListItem(*blocks[index]))
            return true;
    return previous.containsFragment(change.previousRange, [](const MarkdownEditorFragment& fragment) {
        return fragment.role == MarkdownEditorFragmentRole::listItem;
    });
}

// Every item of a list any of the blocks (sorted) belongs to joins them (its
// gutter and numbers follow its neighbours).
std::vector<qsizetype> withWholeLists(const QList<MarkdownBlockPointer>& blocks, const std::vector<qsizetype>& restyled)
{
    std::vector<qsizetype> withLists;
    for (const qsizetype index : restyled) {
        qsizetype first = index;
        qsizetype last = index;
        if (isListItem(*blocks[index])) {
            while (first > 0 && isListItem(*blocks[first - 1]))
                --first;
            while (last + 1 < blocks.size() && isListItem(*blocks[last + 1]))
                ++last;
        }
        for (qsizetype item = std::max(first, withLists.empty() ? 0 : withLists.back() + 1); item <= last; ++item)
            withLists.push_back(item);
    }
    return withLists;
}

// The ranges sorted and joined where they meet, so that a binary search over
// their ends holds.
std::vector<TextRange> sortedAndJoined(std::vector<TextRange> ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    std::vector<TextRange> joined;
    for (const TextRange range : ranges) {
        if (!joined.empty() && joined.back().end() >= range.location)
            joined.back() = TextRange::fromBounds(joined.back().location, std::max(joined.back().end(), range.end()));
        else
            joined.push_back(range);
    }
    return joined;
}

// The restyled ranges and the re-parsed part in the previous text, sorted
// and joined where they meet, so that a binary search over their ends holds.
std::vector<TextRange> replacedRanges(const QList<TextRange>& restyled, const Change& change)
{
    std::vector<TextRange> replaced;
    for (const TextRange range : restyled)
        replaced.push_back(toPreviousText(range, change));
    replaced.push_back(change.previousRange);
    return sortedAndJoined(std::move(replaced));
}

// Whether a previous fragment lies in one of the replaced ranges (sorted).
bool meetsReplaced(const MarkdownEditorFragment& fragment, const std::vector<TextRange>& replaced)
{
    const TextRange range = fragment.range;
    // The first replaced range ending at or after the fragment's start.
    auto found
        = std::partition_point(replaced.begin(), replaced.end(), [&](TextRange r) { return r.end() < range.location; });
    for (; found != replaced.end() && found->location <= range.end(); ++found)
        if (fragment.isMadeWithin(*found))
            return true;
    return false;
}

// Where the characters changed since the last pass, in the previous text
// and in the new one: every character outside lies where it did, moved by
// the change in length past the edit.
struct EditedSpan {
    TextRange before;
    TextRange now;

    // A range of the previous text in the new one, its ends moved to the
    // edit's ends where they lie inside it.
    TextRange inNewText(TextRange range) const
    {
        const qsizetype delta = now.length - before.length;
        const auto moved = [&](qsizetype position, qsizetype inside) {
            if (position <= before.location)
                return position;
            return position >= before.end() ? position + delta : inside;
        };
        const qsizetype start = moved(range.location, now.location);
        return TextRange::fromBounds(start, std::max(start, moved(range.end(), now.end())));
    }
};

// The parts of the restyled ranges that may draw differently from the last
// pass: the drawn fragments meeting the edit, and a whole range whose other
// drawn fragments are not those of the last pass moved by the edit. A block
// restyled beside the edit mostly comes out as it was, and repainting it at
// every key would cost more than the restyle (the storage repaints the
// characters whose attributes it rewrites itself).
QList<TextRange> redrawnParts(const MarkdownEditorFragmentStore& previous, const MarkdownEditorFragmentStore& current,
                              const QList<TextRange>& restyled, const Change& change, const EditedSpan& edit)
{
    const qsizetype delta = edit.now.length - edit.before.length;
    QList<TextRange> redrawn;
    std::vector<MarkdownEditorFragment> moved;
    std::vector<MarkdownEditorFragment> kept;
    for (const TextRange range : restyled) {
        moved.clear();
        kept.clear();
        std::optional<TextRange> touched;
        const auto touch = [&](TextRange part) { touched = touched ? touched->united(part) : part; };
        // Only the drawn fragments are copied: most are not.
        previous.forEachFragment(toPreviousText(range, change),
                                 [&](const MarkdownEditorFragment& fragment, qsizetype shift) {
                                     if (!fragment.isDrawn())
                                         return;
                                     const TextRange at = fragment.range.shifted(shift);
                                     if (at.location >= edit.before.end() || at.end() <= edit.before.location) {
                                         moved.push_back(fragment);
                                         moved.back().range = at.location >= edit.before.end() ? at.shifted(delta) : at;
                                     } else {
                                         touch(edit.inNewText(at));
                                     }
                                 });
        current.forEachFragment(range, [&](const MarkdownEditorFragment& fragment, qsizetype shift) {
            if (!fragment.isDrawn())
                return;
            const TextRange at = fragment.range.shifted(shift);
            if (at.location >= edit.now.end() || at.end() <= edit.now.location) {
                kept.push_back(fragment);
                kept.back().range = at;
            } else {
                touch(at);
            }
        });
        // With a character on either side: a code box or a table's border
        // reaches a few pixels past its lines.
        const auto withEdges = [](TextRange part) {
            return TextRange::fromBounds(std::max<qsizetype>(part.location - 1, 0), part.end() + 1);
        };
        if (kept != moved)
            redrawn.append(withEdges(range));
        else if (touched)
            redrawn.append(withEdges(*touched));
    }
    return redrawn;
}

// The previous fragments outside the replaced ranges, moved by the edit,
// merged with the new ones (both lists are in store order).
MarkdownEditorFragmentStore movedFragments(const MarkdownEditorFragmentStore& previous,
                                           const std::vector<TextRange>& replaced, const Change& change,
                                           std::vector<MarkdownEditorFragment> fresh)
{
    const auto isReplaced = [&](const MarkdownEditorFragment& fragment) {
        return meetsReplaced(fragment, replaced);
    };
    const qsizetype movedFrom = change.previousRange.end();
    return previous.replacing(
        replaced, movedFrom, change.delta,
        [&](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
            if (isReplaced(fragment))
                return std::nullopt;
            MarkdownEditorFragment kept = fragment;
            if (kept.range.location >= movedFrom)
                kept.range.location += change.delta;
            return kept;
        },
        std::move(fresh));
}

// The same after a pass that restyled one block only within a window
// (`windowBefore`, of the previous text): its previous fragments lying
// within the window go, and those reaching out of it stay, moved as the
// edit moves their ends (the paragraph's own fragment grows with it).
MarkdownEditorFragmentStore narrowedFragments(const MarkdownEditorFragmentStore& previous,
                                              const std::vector<TextRange>& replaced, TextRange windowBefore,
                                              const PartialRestyle::Narrowed& narrowed,
                                              std::vector<MarkdownEditorFragment> fresh)
{
    const auto isReplaced = [&](const MarkdownEditorFragment& fragment) {
        return meetsReplaced(fragment, replaced) || windowBefore.contains(fragment.range);
    };
    std::vector<TextRange> touched = replaced;
    touched.push_back(windowBefore);
    return previous.replacing(
        std::move(touched), windowBefore.end(), narrowed.delta,
        [&](const MarkdownEditorFragment& fragment) -> std::optional<MarkdownEditorFragment> {
            if (isReplaced(fragment))
                return std::nullopt;
            MarkdownEditorFragment kept = fragment;
            kept.range = TextRange::fromBounds(PartialRestyle::moved(fragment.range.location, windowBefore, narrowed),
                                               PartialRestyle::moved(fragment.range.end(), windowBefore, narrowed));
            return kept;
        },
        std::move(fresh));
}

// The ranges of the new text a narrowed pass restyles whole (the other
// blocks and what lies between the re-parsed blocks), in the previous text,
// sorted and joined where they meet.
std::vector<TextRange> wholeRangesBefore(const QList<TextRange>& ranges, const PartialRestyle::Narrowed& narrowed)
{
    std::vector<TextRange> before;
    for (const TextRange range : ranges) {
        if (range.length <= 0)
            continue;
        before.push_back(range.location >= narrowed.remade.end() ? range.shifted(-narrowed.delta) : range);
    }
    return sortedAndJoined(std::move(before));
}

// The tables among the restyled blocks, with their ranges.
struct RestyledTables {
    QList<MarkdownTable> tables;
    QList<TextRange> ranges;

    // Those inside `range`, moved to start where it starts.
    QList<MarkdownTable> inside(TextRange range) const
    {
        QList<MarkdownTable> result;
        for (qsizetype table = 0; table < tables.size(); ++table) {
            if (!range.contains(ranges[table]))
                continue;
            MarkdownBlock moved(MarkdownBlockKinds::Table{tables[table]}, ranges[table]);
            moved.shift(-range.location);
            result.append(moved.kind().as<MarkdownBlockKinds::Table>()->table);
        }
        return result;
    }
};

RestyledTables tablesAmong(const QList<MarkdownBlockPointer>& blocks, const std::vector<qsizetype>& restyled)
{
    RestyledTables found;
    for (const qsizetype index : restyled) {
        if (const auto* table = blocks[index]->kind().as<MarkdownBlockKinds::Table>()) {
            found.tables.append(table->table);
            found.ranges.append(blocks[index]->range());
        }
    }
    return found;
}

// Where the styled range's runs differ from the present ones, as runs joined
// where they meet with equal attributes: a long paragraph restyled whole
// mostly keeps its runs, and every write invalidates layout.
void appendDifferingRuns(const AttributedText& styled, qsizetype at, const AttributedText& present,
                         Platform::TextAttributesPoolPass& shared, std::vector<Platform::AttributeRun>& writes)
{
    styled.forEachRun(styled.fullRange(), [&](TextRange run, const Platform::TextAttributes& attributes) {
        present.forEachRun(run.shifted(at), [&](TextRange piece, const Platform::TextAttributes& old) {
            if (old == attributes)
                return;
            if (!writes.empty() && writes.back().range.end() == piece.location
                && writes.back().attributes == attributes)
                writes.back().range.length += piece.length;
            else
                writes.push_back(Platform::AttributeRun{piece, shared.intern(attributes)});
        });
    });
}

} // namespace

// The coloured code of the fences a pass restyles; the others keep theirs
// under their block's id for when they are restyled. A fence far from the
// view waits for it, as on opening: one keystroke that re-pairs every fence
// below it must not colour them all at once. Every fence waits while the
// highlighter is still to load its engine, as in a full pass.
QHash<QString, AttributedText> MarkdownEditorCoordinator::highlightedCodeOf(const std::vector<qsizetype>& indices)
{
    QHash<QString, AttributedText> result;
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    const std::shared_ptr<SyntaxHighlighter>& highlighter = m_config.services.syntaxHighlighter;
    std::optional<TextRange> near;
    if (highlighter && !highlighter->isReady())
        near = TextRange{};
    for (const qsizetype index : indices) {
        const MarkdownBlock& block = *blocks[index];
        if (!block.kind().isFence() || block.contentRange().length <= 0)
            continue;
        const QString key = MarkdownASTStyler::codeKey(block);
        if (const auto kept = m_highlightedByBlock.constFind(block.id()); kept != m_highlightedByBlock.cend()) {
            result.insert(key, *kept);
            continue;
        }
        if (!near)
            near = viewWindow();
        // Where a reveal is taking the view counts as near too.
        if (!block.contentRange().intersects(*near)
            && !(m_revealing && block.contentRange().intersects(*m_revealing))) {
            deferFence(block.id());
            continue;
        }
        m_deferredFences.remove(block.id());
        if (std::optional<AttributedText> coloured = colouredCode(block)) {
            m_highlightedByBlock.insert(block.id(), *coloured);
            result.emplace(key, std::move(*coloured));
        }
    }
    return result;
}

std::optional<AttributedText> MarkdownEditorCoordinator::cachedCode(const MarkdownBlock& block) const
{
    const TextRange content = block.contentRange();
    const auto cached = m_codeCache.constFind(
        codeCacheKey(block.kind().as<MarkdownBlockKinds::Fence>()->language, m_document.textIn(content)));
    if (cached == m_codeCache.cend())
        return std::nullopt;
    return *cached;
}

std::optional<AttributedText> MarkdownEditorCoordinator::colouredCode(const MarkdownBlock& block)
{
    const TextRange content = block.contentRange();
    const QString code = m_document.textIn(content);
    const std::optional<QString>& language = block.kind().as<MarkdownBlockKinds::Fence>()->language;
    const QString cacheKey = codeCacheKey(language, code);
    if (const auto cached = m_codeCache.constFind(cacheKey); cached != m_codeCache.cend())
        return *cached;
    const std::shared_ptr<SyntaxHighlighter>& highlighter = m_config.services.syntaxHighlighter;
    if (!highlighter)
        return std::nullopt;
    std::optional<AttributedText> coloured = highlighter->highlightedCode(code, language);
    if (coloured) {
        // Bounded by the code it holds, so that a note of many fences keeps
        // all of them; dropped whole rather than evicted past that.
        constexpr qsizetype cacheCharacters = qsizetype(4) << 20;
        if (m_codeCacheCharacters + code.size() > cacheCharacters) {
            m_codeCache.clear();
            m_codeCacheCharacters = 0;
        }
        m_codeCache.insert(cacheKey, *coloured);
        m_codeCacheCharacters += code.size();
    }
    return coloured;
}

// Amortised: the whole document is visited only once the table has doubled
// since the last visit.
void MarkdownEditorCoordinator::dropHighlightsOfGoneBlocks()
{
    if (m_highlightedByBlock.size() <= 2 * m_highlightedAfterPrune + 16)
        return;
    QHash<qint64, AttributedText> live;
    for (const MarkdownBlockPointer& block : m_document.blocks()) {
        if (const auto kept = m_highlightedByBlock.find(block->id()); kept != m_highlightedByBlock.end())
            live.emplace(block->id(), std::move(*kept));
    }
    m_highlightedByBlock = std::move(live);
    m_highlightedAfterPrune = m_highlightedByBlock.size();
}

bool MarkdownEditorCoordinator::incrementalPass(const Change& change,
                                                const std::optional<PartialRestyle::BlockBefore>& before,
                                                bool replacedPlain)
{
    if (!documentIsCurrent())
        return false;
    const QString& text = documentText();
    // The storage holds the document's text (checked above).
    const QList<TextRange> activeLines = caretActiveLines();
    const TextRange edited = editedRange(change.range, m_editedRange, text.size());

    // Besides the re-parsed blocks, those on the lines the caret left or
    // entered and on the edited characters.
    QList<TextRange> caretLines = activeLines;
    caretLines.append(edited);
    for (const TextRange line : std::as_const(m_lastActiveLines))
        caretLines.append(toNewText(line, change));
    const QList<MarkdownBlockPointer>& blocks = m_document.blocks();
    // A list's gutter follows its widest prefix: the lists of re-parsed
    // items go whole, and those beside the edit when it may have regrouped
    // them (a key in the paragraph after a long list leaves the list alone;
    // blocks an opening left plain in place of those re-parsed have no
    // fragments to tell what was replaced). Markers shown or hidden on the
    // caret's lines change their own item only. A block that kept its
    // structure (the re-parse remade one span of it) leaves its neighbours
    // as they were.
    const std::vector<qsizetype> neighbours = neighboursOf(blocks, change);
    std::vector<qsizetype> wholeLists = reparsedBlocks(blocks, change);
    const bool mayRegroup = replacedPlain || mayRegroupLists(blocks, change, m_fragments);
    if (mayRegroup)
        wholeLists.insert(wholeLists.end(), neighbours.begin(), neighbours.end());
    std::vector<qsizetype> restyled = withWholeLists(blocks, sortedIndices(std::move(wholeLists)));
    if (mayRegroup || !change.remadeSpans)
        restyled.insert(restyled.end(), neighbours.begin(), neighbours.end());
    // A quoted line between blocks shows or hides its markers with the caret
    // too, and no block restyles it.
    QList<TextRange> between;
    const std::vector<qsizetype> onCaretLines = blocksOnLines(blocks, caretLines, between);
    restyled.insert(restyled.end(), onCaretLines.begin(), onCaretLines.end());
    restyled = sortedIndices(std::move(restyled));

    // The block holding the edit restyled only around the span the re-parse
    // made again, when the rest of it keeps its look.
    std::optional<PartialRestyle::Narrowed> narrowed;
    if (before && m_editedRange)
        narrowed = PartialRestyle::narrowed(
            m_document, text, change,
            PartialRestyle::PreviousPass{*before, m_lastActiveLines, m_lastSelection, m_fragments},
            CoordinatorText::clamped(*m_editedRange, text.size()), activeLines, m_textView.selectedRange());
    if (narrowed && !std::binary_search(restyled.begin(), restyled.end(), narrowed->block))
        narrowed.reset();

    dropHighlightsOfGoneBlocks();
    ++m_fullStylePassCount;
    ++m_incrementalStylePassCount;
    if (narrowed) {
        ++m_partialBlockPassCount;
        // The re-parsed part beside the block goes whole, as its blocks do.
        const TextRange block = blocks[narrowed->block]->range();
        between.append(TextRange::fromBounds(change.range.location, std::max(change.range.location, block.location)));
        between.append(TextRange::fromBounds(std::min(block.end(), change.range.end()), change.range.end()));
        restyleBlocks(restyled, change, activeLines, between, narrowed);
        return true;
    }
    between.append(change.range);
    between.append(edited);
    restyleBlocks(restyled, change, activeLines, between);
    return true;
}

void MarkdownEditorCoordinator::restyleBlocks(const std::vector<qsizetype>& restyled, const Change& change,
                                              const QList<TextRange>& activeLines, const QList<TextRange>& extraRanges,
                                              const std::optional<PartialRestyle::Narrowed>& narrowed)
{
    const QScopedValueRollback styling(m_stylingDepth, m_stylingDepth + 1);
    // Blocks left plain that a pass restyles (beside an edit, on the
    // caret's lines) are no longer left.
    if (!m_deferredBlocks.isEmpty())
        for (const qsizetype index : restyled)
            m_deferredBlocks.remove(m_document.blocks()[index]->id());
    MarkdownASTStyler::SelectionResult answer;
    {
        // Scoped: a request holding the document would make the next
        // re-parse copy the blocks it could otherwise move.
        MarkdownASTStyler::Request request(m_document, m_editorState, m_config, m_attachmentFactory,
                                           m_maximumEmbedWidth, highlightedCodeOf(restyled));
        request.text = documentText();
        request.activeLines = activeLines;
        std::optional<MarkdownASTStyler::PartialBlock> partial;
        if (narrowed)
            partial = MarkdownASTStyler::PartialBlock{narrowed->block, narrowed->window};
        answer = MarkdownASTStyler::blockFragments(request, restyled, extraRanges, partial);
    }
    noteAwaitingPictures(answer.awaitingPictures, restyled,
                         narrowed ? std::optional<qsizetype>(narrowed->block) : std::nullopt);
    MarkdownEditorFragmentStore store;
    if (narrowed && answer.window) {
        QList<TextRange> whole = extraRanges;
        for (const qsizetype index : restyled)
            if (index != narrowed->block)
                whole.append(m_document.blocks()[index]->range());
        whole.append(QList<TextRange>(answer.quotedLines.begin(), answer.quotedLines.end()));
        const TextRange windowBefore{answer.window->location, answer.window->length - narrowed->delta};
        store = narrowedFragments(m_fragments, wholeRangesBefore(whole, *narrowed), windowBefore, *narrowed,
                                  std::move(answer.fragments));
    } else {
        store = movedFragments(m_fragments, replacedRanges(answer.ranges, change), change,
                               std::move(answer.fragments));
    }
    writeRestyledRanges(answer.ranges, store, restyled);
    // The characters edited since the last pass, when they tell where the
    // rest moved; else the re-parsed part.
    EditedSpan edit{change.previousRange, change.range};
    if (m_editedRange) {
        const TextRange now = CoordinatorText::clamped(*m_editedRange, m_document.textLength());
        if (now.length >= change.delta)
            edit = EditedSpan{TextRange{now.location, now.length - change.delta}, now};
    }
    const QList<TextRange> redrawn = redrawnParts(m_fragments, store, answer.ranges, change, edit);

    m_fragments = store;
    m_textView.setFragments(m_fragments);
    m_textView.markdownLayoutManager().updateRestyled(m_fragments, answer.ranges, redrawn);
    finishPass(activeLines);
}

// Each restyled range laid out as the full pass lays the whole text, tables
// aligned, then written over the storage's runs where they differ.
void MarkdownEditorCoordinator::writeRestyledRanges(const QList<TextRange>& ranges,
                                                    const MarkdownEditorFragmentStore& store,
                                                    const std::vector<qsizetype>& blocks)
{
    const QString& text = documentText();
    const RestyledTables tables = tablesAmong(m_document.blocks(), blocks);
    Platform::TextStorage& storage = m_textView.textStorage();
    const Platform::TextAttributes base = bodyBaseAttributes();
    const SavedView saved = saveView();
    m_textView.setApplyingStyle(true);
    storage.beginEditing();
    m_attributeSets.trim(storage.attributedText());
    // The ranges share their derived lists, and equal sets are written as
    // one list: each range's own would fill the storage with copies. The
    // application holds the lists it derived; the tables' lists are the
    // ranges' own, kept until the writes are made, so that no list the
    // interning knows by its address goes and another takes its place.
    MarkdownEditorFragmentStore::Application application;
    Platform::TextAttributesPoolPass shared(m_attributeSets);
    std::vector<AttributedText> withTables;
    std::vector<Platform::AttributeRun> writes;
    for (const TextRange range : ranges) {
        std::vector<MarkdownEditorFragment> inside = store.fragments(range);
        for (MarkdownEditorFragment& fragment : inside)
            fragment.range.location -= range.location;
        AttributedText styled(text.mid(range.location, range.length), base);
        MarkdownEditorFragmentStore(std::move(inside)).apply(styled, base, application);
        const QList<MarkdownTable> tablesInside = tables.inside(range);
        if (!tablesInside.isEmpty())
            MarkdownTableColumnLayout::apply(styled, tablesInside, m_config);
        appendDifferingRuns(styled, range.location, storage.attributedText(), shared, writes);
        if (!tablesInside.isEmpty())
            withTables.push_back(std::move(styled));
    }
    // In one splice: a slice of many fences writes thousands of runs.
    storage.setAttributes(writes);
    storage.endEditing();
    restore(saved);
    m_textView.setApplyingStyle(false);
    recomputeEditorState();
    trace(storage.attributedText());
}

} // namespace MarkdownEngine
