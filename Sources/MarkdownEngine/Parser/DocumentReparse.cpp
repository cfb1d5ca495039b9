// Parsing a note again after an edit: only the blocks around the edit are
// parsed; the rest are taken over from the previous document.
//
// The block pass is a function of the line it starts at: at a block start its
// only state is the line (front matter is tried at line 0 alone). So a parse
// started at an old block boundary before the edit, and stopped at the first
// block start after the edit that was also an old block start (shifted by the
// edit), gives exactly the blocks a whole parse gives. What reaches across
// blocks is checked apart and answered by a whole parse: definitions made,
// changed or removed (their labels steer the inline parse of every block), a
// front matter's closer, and maths closers (an unclosed "$$" looks for one to
// the end of the note). An edit inside the body of a fence or maths block
// that cannot close one moves the block's end and parses nothing.

#include "MarkdownDocument.h"

#include "BlockTokenizer.h"
#include "ParseMemory.h"
#include "ParserText.h"

#include <Platform/Core/Strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>
#include <span>
#include <vector>

namespace MarkdownEngine {

namespace {

qsizetype lineStart(QStringView text, qsizetype position)
{
    return position <= 0 ? 0 : text.first(position).lastIndexOf(u'\n') + 1;
}

qsizetype lineEnd(QStringView text, qsizetype position)
{
    const qsizetype found = text.indexOf(u'\n', position);
    return found < 0 ? text.size() : found + 1;
}

bool containsAny(QStringView text, std::initializer_list<QStringView> needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](QStringView needle) { return text.contains(needle); });
}

// The first line could open front matter (a "---" line); then a "---" or
// "..." line anywhere below decides whether it does.
bool mayOpenFrontMatter(QStringView text)
{
    QStringView first = text.first(lineEnd(text, 0));
    while (!first.isEmpty()
           && (first.back() == u'\n' || first.back() == u'\r' || first.back() == u' ' || first.back() == u'\t'))
        first.chop(1);
    return first == u"---";
}

// A paragraph right after another one may be the same run of lines split at
// a change of quote depth: the block pass did not start there, so neither a
// re-parse nor its stop may.
bool continuesParagraph(const QList<MarkdownBlockPointer>& blocks, qsizetype index)
{
    return index > 0 && blocks[index]->kind().is<MarkdownBlockKinds::Paragraph>()
           && blocks[index - 1]->kind().is<MarkdownBlockKinds::Paragraph>()
           && blocks[index - 1]->range().end() == blocks[index]->range().location;
}

// Whether a line after `from` ends with `closer` (then every maths opener
// above it found a closer).
bool hasCloserLineFrom(QStringView text, qsizetype from, QStringView closer)
{
    for (qsizetype found = text.indexOf(closer, from); found >= 0; found = text.indexOf(closer, found + 1)) {
        // As the block pass reads a line: carriage returns before its line
        // feed are cut, then spaces and tabs trimmed.
        qsizetype after = found + closer.size();
        while (after < text.size() && (text[after] == u' ' || text[after] == u'\t'))
            ++after;
        while (after < text.size() && text[after] == u'\r')
            ++after;
        if (after == text.size() || text[after] == u'\n')
            return true;
    }
    return false;
}

// Whether the edited lines hold a maths closer that an opener above them,
// one that found none before the edit, may take now: that opener's block
// starts above anything a re-parse looks at. Such an opener found no closer
// anywhere below it, so a closer line below the edit rules it out, and so
// does the absence of any opener above. A closer removed or an opener added
// changes only blocks the re-parse covers. Above and below the touched lines
// the previous text is the new one, which is read there.
bool addsACloserAbove(QStringView text, QStringView newTouched, qsizetype touchedStart, qsizetype newChangeEnd,
                      QStringView closer, QStringView opener)
{
    return newTouched.contains(closer) && !hasCloserLineFrom(text, lineEnd(text, newChangeEnd), closer)
           && text.first(touchedStart).contains(opener);
}

// The lines between `blocks` (in order) from `from` to `to` that are not
// blank: those lines are blank or link definitions, nothing else, and a
// definition may run over several of them. The same lines in the same order
// define the same labels alike. `text` is the note's from `offset` on, at
// least to the end of the line at `to`.
std::vector<QStringView> linesBetween(QStringView text, qsizetype offset, std::span<const MarkdownBlockPointer> blocks,
                                      qsizetype from, qsizetype to)
{
    std::vector<QStringView> found;
    const auto scan = [&](qsizetype start, qsizetype end) {
        if (start >= end)
            return;
        const BlockTokenizer::SourceLines lines = BlockTokenizer::split(text, start - offset, end - offset);
        for (const BlockTokenizer::SourceLine& line : lines.lines) {
            if (line.start >= end - offset)
                break;
            if (!line.isBlank())
                found.push_back(text.sliced(line.start, line.end() - line.start));
        }
    };
    qsizetype position = from;
    for (const MarkdownBlockPointer& block : blocks) {
        const TextRange range = block->range();
        scan(position, std::min(range.location, to));
        position = std::max(position, range.end());
    }
    scan(position, to);
    return found;
}

// Where two texts differ: [prefix, oldEnd) of the old became [prefix,
// newEnd) of the new one.
struct TextDifference {
    qsizetype prefix = 0;
    qsizetype oldEnd = 0;
    qsizetype newEnd = 0;
};

// The previous text, told by the new one and the difference: the new text
// outside it, `removed` inside it. The document keeps no second copy of the
// note to read it from, and a re-parse reads it around the edit only.
struct TextBefore {
    QStringView text;
    TextDifference difference;
    QString removed;

    qsizetype delta() const { return difference.newEnd - difference.oldEnd; }
    qsizetype size() const { return text.size() - delta(); }

    // lineStart and lineEnd over the previous text.
    qsizetype startOfLine(qsizetype position) const
    {
        if (position <= difference.prefix)
            return lineStart(text, position);
        if (position > difference.oldEnd) {
            const qsizetype found = text.sliced(difference.newEnd, position - difference.oldEnd).lastIndexOf(u'\n');
            if (found >= 0)
                return difference.oldEnd + found + 1;
        }
        const qsizetype found
            = QStringView(removed).first(std::min(position, difference.oldEnd) - difference.prefix).lastIndexOf(u'\n');
        return found >= 0 ? difference.prefix + found + 1 : lineStart(text, difference.prefix);
    }
    qsizetype endOfLine(qsizetype position) const
    {
        if (position >= difference.oldEnd)
            return lineEnd(text, position + delta()) - delta();
        if (position < difference.prefix) {
            if (const qsizetype found = text.first(difference.prefix).indexOf(u'\n', position); found >= 0)
                return found + 1;
        }
        const qsizetype found
            = QStringView(removed).indexOf(u'\n', std::max(position, difference.prefix) - difference.prefix);
        return found >= 0 ? difference.prefix + found + 1 : lineEnd(text, difference.newEnd) - delta();
    }
    // The characters of [from, to), copied.
    QString sliced(qsizetype from, qsizetype to) const
    {
        QString result;
        result.reserve(std::max<qsizetype>(to - from, 0));
        if (from < difference.prefix)
            result.append(text.sliced(from, std::min(to, difference.prefix) - from));
        if (const qsizetype start = std::max(from, difference.prefix), end = std::min(to, difference.oldEnd);
            start < end)
            result.append(QStringView(removed).sliced(start - difference.prefix, end - start));
        if (const qsizetype start = std::max(from, difference.oldEnd); start < to)
            result.append(text.sliced(start + delta(), to - start));
        return result;
    }
};

// A whole line of a fence's or maths block's body that would close one.
bool mayCloseBody(const BlockTokenizer::SourceLine& line)
{
    const QStringView trimmedText = line.trimmed();
    for (const char16_t fence : {u'`', u'~'})
        if (trimmedText.size() >= 3 && ParserText::runLength(trimmedText, 0, fence) == trimmedText.size())
            return true;
    return trimmedText.endsWith(u"$$") || trimmedText.endsWith(u"\\]");
}

// The fence or maths block whose body holds the touched lines, [from, oldEnd)
// before the edit and [from, newEnd) after it, when none of those lines could
// close a block: then the block keeps its extent and nothing else changes.
// The lines stay two lines below the opening one (the line after an opener
// may decide whether a paragraph above ends there) and above the closing one.
// Every kind that searches for a closer (fence, maths, directive, HTML)
// either found it before this block or runs to the note's end and holds it.
std::optional<qsizetype> bodyHolding(const QList<MarkdownBlockPointer>& blocks, const TextBefore& old, qsizetype from,
                                     qsizetype oldEnd, qsizetype newEnd)
{
    const auto found = std::partition_point(
        blocks.begin(), blocks.end(), [&](const MarkdownBlockPointer& block) { return block->range().end() <= from; });
    if (found == blocks.end())
        return std::nullopt;
    const MarkdownBlock& block = **found;
    const auto* fence = block.kind().as<MarkdownBlockKinds::Fence>();
    if (!fence && !block.kind().is<MarkdownBlockKinds::LatexBlock>())
        return std::nullopt;
    // A quoted fence also ends at a line with fewer ">" markers, which any
    // edit of its lines may make.
    if (fence && block.quoteDepth() > 0)
        return std::nullopt;
    const TextRange range = block.range();
    const qsizetype bodyStart = old.endOfLine(old.endOfLine(range.location));
    const bool closed = !fence || fence->closed;
    const qsizetype bodyEnd = closed ? old.startOfLine(range.end() - 1) : range.end();
    if (from < bodyStart || oldEnd > bodyEnd)
        return std::nullopt;
    // The previous lines copied out, from position 0.
    const QString oldLines = old.sliced(from, oldEnd);
    const std::tuple<QStringView, qsizetype, qsizetype> touched[]
        = {{oldLines, 0, oldEnd - from}, {old.text, from, newEnd}};
    for (const auto& [view, start, end] : touched) {
        const BlockTokenizer::SourceLines lines = BlockTokenizer::split(view, start, end);
        for (const BlockTokenizer::SourceLine& line : lines.lines)
            if (line.start < end && mayCloseBody(line))
                return std::nullopt;
    }
    return found - blocks.begin();
}

// Compared a block at a time (memcmp), then unit by unit inside the block
// that differs: a megabyte note is compared on every keystroke. None when the
// texts are equal.
std::optional<TextDifference> differenceBetween(QStringView old, QStringView text)
{
    const qsizetype oldLength = old.size();
    const qsizetype newLength = text.size();
    const qsizetype shorter = std::min(oldLength, newLength);
    const QChar* oldUnits = old.data();
    const QChar* newUnits = text.data();
    constexpr qsizetype block = 256;
    qsizetype prefix = 0;
    while (prefix + block <= shorter
           && std::memcmp(oldUnits + prefix, newUnits + prefix, size_t(block) * sizeof(QChar)) == 0)
        prefix += block;
    while (prefix < shorter && oldUnits[prefix] == newUnits[prefix])
        ++prefix;
    if (prefix == oldLength && prefix == newLength)
        return std::nullopt;
    qsizetype suffix = 0;
    while (suffix + block <= shorter - prefix
           && std::memcmp(oldUnits + oldLength - suffix - block, newUnits + newLength - suffix - block,
                          size_t(block) * sizeof(QChar))
                  == 0)
        suffix += block;
    while (suffix < shorter - prefix && oldUnits[oldLength - 1 - suffix] == newUnits[newLength - 1 - suffix])
        ++suffix;
    return TextDifference{prefix, oldLength - suffix, newLength - suffix};
}

// The same, where only the characters inside `edited` (positions of the new
// text) may differ; none when the range cannot hold the change in length.
std::optional<std::optional<TextDifference>> differenceWithin(const MarkdownDocument& previous, QStringView text,
                                                              Platform::TextRange edited)
{
    const qsizetype oldLength = previous.textLength();
    const qsizetype delta = text.size() - oldLength;
    const qsizetype start = edited.location;
    const qsizetype newStop = edited.end();
    const qsizetype oldStop = newStop - delta;
    if (start < 0 || newStop > text.size() || edited.length < 0 || oldStop < start || oldStop > oldLength)
        return std::nullopt;
    std::optional<TextDifference> inside = differenceBetween(
        previous.textIn(Platform::TextRange::fromBounds(start, oldStop)), text.sliced(start, newStop - start));
    if (inside) {
        inside->prefix += start;
        inside->oldEnd += start;
        inside->newEnd += start;
    }
    return inside;
}

// Whether the edit may change blocks above the lines it touched, which
// only a whole parse finds: a maths closer an opener above takes, or a
// front matter's closer.
bool reachesAbove(const MarkdownParseOptions& options, const TextBefore& old, qsizetype touchedStart)
{
    const TextDifference& difference = old.difference;
    const QStringView text = old.text;
    const QString oldTouched = old.sliced(touchedStart, old.endOfLine(difference.oldEnd));
    const QStringView newTouched = text.sliced(touchedStart, lineEnd(text, difference.newEnd) - touchedStart);
    if (options.latex
        && (addsACloserAbove(text, newTouched, touchedStart, difference.newEnd, u"$$", u"$$")
            || addsACloserAbove(text, newTouched, touchedStart, difference.newEnd, u"\\]", u"\\[")))
        return true;
    // The previous first line is the new one unless the edit touched it.
    return options.frontMatter
           && (mayOpenFrontMatter(touchedStart > 0 ? text : QStringView(oldTouched)) || mayOpenFrontMatter(text))
           && (containsAny(oldTouched, {u"---", u"..."}) || containsAny(newTouched, {u"---", u"..."}));
}

// The blocks parsed again: they replace the previous blocks [first,
// resumed), which stood over [restart, oldStop) of the old text; they stand
// over [restart, newStop) of the new one.
struct Reparse {
    QList<MarkdownBlockPointer> parsed;
    qsizetype first = 0;
    qsizetype resumed = 0;
    qsizetype restart = 0;
    qsizetype oldStop = 0;
    qsizetype newStop = 0;
    // The span made again in the block that took its spans over, if one did.
    std::optional<TextRange> remadeSpans;
};

// Only the body of one fence or maths block changed: the block keeps its
// lines and its closer, moved, and takes the touched lines' ">" markers. Its
// lines are neither split nor parsed again (a formula may run for a
// megabyte).
Reparse movedBody(const MarkdownBlock& block, qsizetype holder, const TextBefore& old, qsizetype touchedStart)
{
    const QStringView text = old.text;
    const TextDifference& difference = old.difference;
    const qsizetype delta = old.delta();
    const qsizetype oldTouchedEnd = old.endOfLine(difference.oldEnd);
    const qsizetype newTouchedEnd = lineEnd(text, difference.newEnd);
    TextRangeList markers;
    for (const TextRange marker : block.markerRanges())
        if (marker.location < touchedStart)
            markers.append(marker);
    const BlockTokenizer::SourceLines touched = BlockTokenizer::split(text, touchedStart, newTouchedEnd);
    for (const BlockTokenizer::SourceLine& line : touched.lines)
        if (line.start < newTouchedEnd)
            for (const TextRange marker : touched.quoteMarkersOf(line))
                markers.append(marker);
    for (const TextRange marker : block.markerRanges())
        if (marker.location >= oldTouchedEnd)
            markers.append(marker.shifted(delta));
    const TextRange range = block.range();
    const TextRange content = block.contentRange();
    Reparse reparse;
    reparse.parsed.append(std::make_shared<MarkdownBlock>(block.kind(), TextRange{range.location, range.length + delta},
                                                          TextRange{content.location, content.length + delta},
                                                          std::move(markers), QList<MarkdownBlockPointer>{},
                                                          block.quoteDepth(), block.listDepth()));
    reparse.first = holder;
    reparse.resumed = holder + 1;
    reparse.restart = range.location;
    reparse.oldStop = range.end();
    reparse.newStop = range.end() + delta;
    return reparse;
}

// The first previous block a re-parse starts at, and where in the text it
// starts. A block's extent is decided by its own lines and at most the two
// lines after it (a paragraph's next line and, for a table header, the one
// after that): restart at the first block that ends at most two lines above
// the touched line.
std::pair<qsizetype, qsizetype> restartPoint(const QList<MarkdownBlockPointer>& blocks, const TextBefore& old,
                                             qsizetype touchedStart)
{
    qsizetype reach = touchedStart;
    for (int line = 0; line < 2 && reach > 0; ++line)
        reach = old.startOfLine(reach - 1);
    qsizetype first
        = std::partition_point(blocks.begin(), blocks.end(),
                               [&](const MarkdownBlockPointer& block) { return block->range().end() <= reach; })
          - blocks.begin();
    while (first < blocks.size() && continuesParagraph(blocks, first))
        --first;
    // Lines between two blocks (blank lines, definitions) belong to none: a
    // definition there may join the edited line (a setext underline below
    // it), so the parse starts where the block before them ended.
    const qsizetype gapStart = first > 0 ? blocks[first - 1]->range().end() : 0;
    const qsizetype restart = std::min(
        first < blocks.size() ? std::min(blocks[first]->range().location, touchedStart) : touchedStart, gapStart);
    return {first, restart};
}

// The blocks from the restart point to the first block start after the edit
// that was also a previous block start; none when a definition was made,
// changed or removed (then a whole parse answers).
std::optional<Reparse> reparsedBlocks(const QString& text, const MarkdownParseOptions& options,
                                      const MarkdownDocument& previous, const TextBefore& old, qsizetype touchedStart)
{
    const QList<MarkdownBlockPointer>& blocks = previous.blocks();
    const TextDifference& difference = old.difference;
    const QStringView newView(text);
    const qsizetype newLength = text.size();
    const qsizetype delta = old.delta();
    Reparse reparse;
    std::tie(reparse.first, reparse.restart) = restartPoint(blocks, old, touchedStart);

    // The lines are split from the restart up to a stretch past the edit,
    // where the parse is expected to stop, not to the note's end. A parse
    // that runs into the last of those lines (an opened fence, a paragraph
    // longer than the stretch), or a maths opener that found no closer in
    // them, is done again with every line to the end.
    constexpr qsizetype stretch = 4096;
    const qsizetype splitFrom = lineStart(newView, reparse.restart);
    qsizetype splitTo
        = difference.newEnd + stretch >= newLength ? newLength : lineEnd(newView, difference.newEnd + stretch);
    std::optional<BlockTokenizer> tokenizer;
    for (;;) {
        tokenizer.emplace(text, options, splitFrom, splitTo);
        const auto& lines = tokenizer->sourceLines().lines;
        const qsizetype fromLine
            = std::partition_point(lines.begin(), lines.end(),
                                   [&](const BlockTokenizer::SourceLine& line) { return line.start < reparse.restart; })
              - lines.begin();
        reparse.resumed = blocks.size();
        const auto meetsOldBoundary = [&](qsizetype index) {
            const qsizetype position = lines[size_t(index)].start;
            if (position < difference.newEnd)
                return false;
            const qsizetype oldPosition = position - delta;
            const auto found = std::partition_point(
                blocks.begin() + reparse.first, blocks.end(),
                [&](const MarkdownBlockPointer& block) { return block->range().location < oldPosition; });
            if (found == blocks.end() || (*found)->range().location != oldPosition
                || continuesParagraph(blocks, found - blocks.begin()))
                return false;
            reparse.resumed = found - blocks.begin();
            return true;
        };
        reparse.parsed = tokenizer->parseBlocks(fromLine, meetsOldBoundary);
        const qsizetype stopLine = tokenizer->stoppedAt();
        // A block is decided by its lines and at most the two after it.
        if (splitTo < newLength && (stopLine + 2 >= qsizetype(lines.size()) || tokenizer->missedALatexCloser())) {
            splitTo = newLength;
            continue;
        }
        reparse.newStop = stopLine < qsizetype(lines.size()) ? lines[size_t(stopLine)].start : newLength;
        break;
    }
    reparse.oldStop = reparse.resumed < blocks.size() ? blocks[reparse.resumed]->range().location : old.size();

    // A definition made, changed or removed changes what the inline parse
    // of any block finds. Footnote definitions are blocks; link definitions
    // are lines between blocks, and when the same ones stand there in the
    // same order, every label still means what it meant.
    const std::span<const MarkdownBlockPointer> replaced(blocks.begin() + reparse.first,
                                                         blocks.begin() + reparse.resumed);
    const bool replacesFootnote = std::any_of(replaced.begin(), replaced.end(), [](const MarkdownBlockPointer& block) {
        return block->kind().is<MarkdownBlockKinds::FootnoteDefinition>();
    });
    if (!tokenizer->footnoteDefinitions().isEmpty() || replacesFootnote)
        return std::nullopt;
    // The previous lines from the restart to the end of the line at the stop.
    const QString oldLines = old.sliced(reparse.restart, old.endOfLine(reparse.oldStop));
    if (linesBetween(oldLines, reparse.restart, replaced, reparse.restart, reparse.oldStop)
        != linesBetween(newView, 0, std::span<const MarkdownBlockPointer>(reparse.parsed.begin(), reparse.parsed.end()),
                        reparse.restart, reparse.newStop))
        return std::nullopt;

    const BlockTokenizer::ReplacedInlines replacedInlines{replaced, old.removed,
                                                          InlineParser::Edit{difference.prefix,
                                                                             difference.oldEnd - difference.prefix,
                                                                             difference.newEnd - difference.prefix},
                                                          blocks.isDetached(), &reparse.remadeSpans};
    tokenizer->attachQuoteMarkersAndInlines(reparse.parsed, previous.linkDefinitions(), previous.linkTitles(),
                                            previous.footnoteDefinitions(), &replacedInlines);
    return reparse;
}

// The previous blocks before the re-parsed ones, those parsed again, and the
// previous ones after them moved by delta. A block held anywhere else
// (another copy of the previous document, a styling request) keeps its
// positions there: it is copied, not moved.
//
// Each re-parse leaves the blocks after its edit, and only them, following
// one origin, held by its document alone; that run of blocks is told by the
// last block's origin and its count of followers. Typing in one place then
// moves them without a visit of each: only the blocks between the previous
// run's start and the new one's change origin, as a pending shift writes
// out only what lies between its two starts. A block taken out of the list
// and kept past the next re-parse would move with it: a holder keeps a copy
// of the document instead, whose shared list the re-parse sees.
QList<MarkdownBlockPointer> joinedBlocks(QList<MarkdownBlockPointer>& previous, Reparse&& reparse, qsizetype delta)
{
    const qsizetype first = reparse.first;
    const qsizetype resumed = reparse.resumed;
    const qsizetype inserted = reparse.parsed.size();
    // The previous run of followers, read before the replaced blocks go
    // (through const reads: a shared list must stay shared to be seen).
    std::shared_ptr<MarkdownBlockOrigin> followed;
    qsizetype followedFrom = 0;
    if (!previous.isEmpty() && previous.constLast()->origin()) {
        const std::shared_ptr<MarkdownBlockOrigin>& last = previous.constLast()->origin();
        followedFrom = previous.size() - last.use_count();
        if (followedFrom >= 0 && previous.at(followedFrom)->origin() == last
            && (followedFrom == 0 || previous.at(followedFrom - 1)->origin() != last))
            followed = last;
    }
    // The previous list is dropped by the caller: when no other document
    // shares it, the re-parsed blocks are spliced into it in place (typing
    // replaces one block by one), rather than every pointer moving to a new
    // list and the old one being freed.
    QList<MarkdownBlockPointer> result;
    const bool ownsList = previous.isDetached();
    if (ownsList) {
        result = std::move(previous);
        // The replaced blocks go now, so that they do not count as others.
        for (qsizetype index = first; index < resumed; ++index)
            result[index].reset();
        const qsizetype reused = std::min(inserted, resumed - first);
        if (inserted < resumed - first)
            result.remove(first + inserted, resumed - first - inserted);
        else if (inserted > resumed - first)
            result.insert(first + reused, inserted - reused, MarkdownBlockPointer());
        std::move(reparse.parsed.begin(), reparse.parsed.end(), result.begin() + first);
    } else {
        result.reserve(previous.size() - (resumed - first) + inserted);
        result.append(previous.first(first));
        result.append(std::move(reparse.parsed));
        result.append(previous.sliced(resumed));
    }
    const qsizetype firstMoved = first + inserted;
    if (delta == 0 || firstMoved == result.size())
        return result;
    const qsizetype movedCount = result.size() - firstMoved;
    // A block only this list holds may follow an origin; one held elsewhere
    // is copied first, so that its holder keeps its positions.
    const auto takeOver = [&](MarkdownBlockPointer& block, const std::shared_ptr<MarkdownBlockOrigin>& origin) {
        if (block.use_count() > 1)
            block = std::make_shared<MarkdownBlock>(*block);
        block->follow(origin);
    };
    if (ownsList && followed) {
        // The previous followers from followedFrom on are, in the result,
        // those before the re-parsed blocks from there on, then those after
        // them from where the previous ones resumed.
        if (first > followedFrom) {
            // Blocks now before the edit stay where they are, on an origin of their own.
            auto staying = std::make_shared<MarkdownBlockOrigin>();
            staying->offset.store(followed->offset.load(std::memory_order_relaxed), std::memory_order_relaxed);
            for (qsizetype index = followedFrom; index < first; ++index)
                result[index]->follow(staying);
        }
        // Blocks that came after the edit but did not follow join in.
        const qsizetype joining = std::min(std::max<qsizetype>(followedFrom - resumed, 0), movedCount);
        for (qsizetype index = firstMoved; index < firstMoved + joining; ++index)
            takeOver(result[index], followed);
        // Every follower is one of the moved blocks: none dropped but held
        // elsewhere, none outside the list.
        if (followed.use_count() == movedCount + 1) {
            followed->offset.fetch_add(delta, std::memory_order_relaxed);
            return result;
        }
    }
    std::shared_ptr<MarkdownBlockOrigin> moved = result[firstMoved]->origin();
    if (!moved)
        moved = std::make_shared<MarkdownBlockOrigin>();
    for (qsizetype index = firstMoved; index < result.size(); ++index)
        takeOver(result[index], moved);
    // Blocks before the edit, or ones dropped but held elsewhere, still
    // follow the old origin: the moved blocks take a new one instead.
    if (moved.use_count() != movedCount + 1) {
        auto fresh = std::make_shared<MarkdownBlockOrigin>();
        fresh->offset.store(moved->offset.load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (qsizetype index = firstMoved; index < result.size(); ++index)
            result[index]->follow(fresh);
        moved = std::move(fresh);
    }
    moved->offset.fetch_add(delta, std::memory_order_relaxed);
    return result;
}

} // namespace

MarkdownDocument MarkdownDocument::parse(const QString& text, const MarkdownParseOptions& options,
                                         MarkdownDocument&& previous, BlockChange* change)
{
    return reparse(text, options, std::move(previous), std::nullopt, change);
}

MarkdownDocument MarkdownDocument::parse(const QString& text, const MarkdownParseOptions& options,
                                         MarkdownDocument&& previous, Platform::TextRange edited, BlockChange* change)
{
    return reparse(text, options, std::move(previous), edited, change);
}

MarkdownDocument MarkdownDocument::reparse(const QString& text, const MarkdownParseOptions& options,
                                           MarkdownDocument&& previous, std::optional<Platform::TextRange> edited,
                                           BlockChange* change)
{
    const ParseMemory::ParseScope parsing;
    BlockChange ignored;
    BlockChange& answer = change ? *change : ignored;
    const qsizetype oldLength = previous.textLength();
    const auto whole = [&] {
        MarkdownDocument document = parse(text, options);
        answer = BlockChange{0,
                             previous.m_blocks.size(),
                             document.m_blocks.size(),
                             text.size() - oldLength,
                             Platform::TextRange{0, oldLength},
                             Platform::TextRange{0, text.size()},
                             true};
        // Never the caller's buffer: the editor edits its own text in place
        // on every keystroke, and a document sharing that text would make it
        // copy the whole note for the next key. The previous document's
        // buffer takes the copy when nothing else holds it (a styled text of
        // the last pass may).
        document.m_text = std::move(previous.m_text);
        document.m_text.assignCopy(text);
        return document;
    };
    if (!(options == previous.m_options) || previous.m_blocks.isEmpty())
        return whole();
    std::optional<std::optional<TextDifference>> within;
    if (edited)
        within = differenceWithin(previous, text, *edited);
    const std::optional<TextDifference> difference = within ? *within : differenceBetween(previous.text(), text);
    if (!difference) {
        answer = BlockChange{previous.m_blocks.size(), 0, 0, 0, {oldLength, 0}, {text.size(), 0}, false};
        return std::move(previous);
    }
    const TextBefore old{text, *difference,
                         previous.textIn(Platform::TextRange::fromBounds(difference->prefix, difference->oldEnd))};

    // The lines the edit touched, before and after.
    const qsizetype touchedStart = lineStart(text, difference->prefix);
    if (reachesAbove(options, old, touchedStart))
        return whole();
    std::optional<Reparse> reparse;
    if (const std::optional<qsizetype> holder = bodyHolding(
            previous.m_blocks, old, touchedStart, old.endOfLine(difference->oldEnd), lineEnd(text, difference->newEnd)))
        reparse = movedBody(*previous.m_blocks[*holder], *holder, old, touchedStart);
    else
        reparse = reparsedBlocks(text, options, previous, old, touchedStart);
    if (!reparse)
        return whole();

    const qsizetype delta = old.delta();
    answer = BlockChange{reparse->first,
                         reparse->resumed - reparse->first,
                         reparse->parsed.size(),
                         delta,
                         Platform::TextRange::fromBounds(reparse->restart, reparse->oldStop),
                         Platform::TextRange::fromBounds(reparse->restart, reparse->newStop),
                         false,
                         reparse->remadeSpans};
    MarkdownDocument document;
    document.m_text = std::move(previous.m_text);
    document.m_text.follow(text, Platform::TextRange::fromBounds(difference->prefix, difference->oldEnd));
    document.m_options = options;
    document.m_linkDefinitions = std::move(previous.m_linkDefinitions);
    document.m_linkTitles = std::move(previous.m_linkTitles);
    document.m_footnoteDefinitions = std::move(previous.m_footnoteDefinitions);
    document.m_blocks = joinedBlocks(previous.m_blocks, std::move(*reparse), delta);
    previous.m_blocks.clear();
    return document;
}

} // namespace MarkdownEngine
