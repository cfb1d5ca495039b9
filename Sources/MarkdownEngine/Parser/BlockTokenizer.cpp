#include "BlockTokenizer.h"

#include "BlockIDRun.h"
#include "InlineParser.h"
#include "MarkdownOutline.h"
#include "ParserText.h"

#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarkdownEngine {

using namespace ParserText;

BlockTokenizer::BlockTokenizer(const QString& text, const MarkdownParseOptions& options)
    : m_text(text)
    , m_view(m_text)
    , m_options(options)
    , m_lines(split(m_view))
{
}

BlockTokenizer::BlockTokenizer(const QString& text, const MarkdownParseOptions& options, qsizetype from, qsizetype to)
    : m_text(text)
    , m_view(m_text)
    , m_options(options)
    , m_lines(split(m_view, from, to))
{
}

namespace {

// The line feeds of a text, found sixty-four units at a time: the mask of
// where they lie in the units ahead is kept from one line to the next, so
// that most lines end at a bit scan. Searched line by line, the end of the
// search was a branch the processor guessed wrong at nearly every line.
class LineFeeds {
public:
    LineFeeds(const char16_t* units, qsizetype length)
        : m_units(units)
        , m_length(length)
    {
    }

    // The first line feed at or after `from`, or -1; `from` never goes back.
    qsizetype next(qsizetype from)
    {
        for (;;) {
            if (const qsizetype offset = from - m_base; offset < window) {
                if (const quint64 ahead = m_mask & (~quint64(0) << offset))
                    return m_base + qsizetype(std::countr_zero(ahead));
                from = m_base + window;
            }
            if (from >= m_length)
                return -1;
            load(from);
        }
    }

private:
    static constexpr qsizetype window = 64;

    void load(qsizetype from)
    {
        m_base = from;
        quint64 mask = 0;
        qsizetype i = from;
#if defined(__SSE2__)
        if (from + window <= m_length) {
            const __m128i lineFeed = _mm_set1_epi16('\n');
            for (int quarter = 0; quarter < 4; ++quarter, i += 16) {
                const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_units + i));
                const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_units + i + 8));
                const unsigned bits = unsigned(_mm_movemask_epi8(
                    _mm_packs_epi16(_mm_cmpeq_epi16(low, lineFeed), _mm_cmpeq_epi16(high, lineFeed))));
                mask |= quint64(bits) << (16 * quarter);
            }
            m_mask = mask;
            return;
        }
#endif
        const qsizetype end = std::min(from + window, m_length);
        for (; i < end; ++i)
            mask |= quint64(m_units[i] == u'\n') << (i - from);
        m_mask = mask;
    }

    const char16_t* m_units;
    qsizetype m_length;
    // The mask covers [m_base, m_base + window); none at first.
    qsizetype m_base = std::numeric_limits<qsizetype>::min() / 2;
    quint64 m_mask = 0;
};

// How many line feeds [from, to) holds, sixteen units at a time. Lines are
// made at their exact number (a guess grown by doubling held and copied up to
// twice the lines, and a note of short lines holds more lines than anything
// else), but counting a whole long note first read its text twice, and a note
// larger than the cache came from memory both times: see expectedLines.
// Counting keeps no list of where they lie: on a process's first parse every
// page of such a list was memory the system had to hand over, which cost more
// than searching each line's end again.
qsizetype lineFeedsIn(const char16_t* units, qsizetype from, qsizetype to)
{
    qsizetype count = 0;
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16('\n');
    // Each lane counts its matches down from 0 (a match compares as -1),
    // summed across the lanes every few thousand rounds, before a lane could
    // overflow: the machine's popcount is not assumed, and the library's
    // stand-in cost more than the rest of the count.
    const auto sumLanes = [](__m128i lanes) {
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(-1));
        alignas(16) int sums[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), pairs);
        return qsizetype(sums[0]) + sums[1] + sums[2] + sums[3];
    };
    while (i + 16 <= to) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 8192 && i + 16 <= to; ++round, i += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
            lanes
                = _mm_add_epi16(lanes, _mm_add_epi16(_mm_cmpeq_epi16(low, lineFeed), _mm_cmpeq_epi16(high, lineFeed)));
        }
        count += sumLanes(lanes);
    }
#endif
    for (; i < to; ++i)
        count += units[i] == u'\n';
    return count;
}

// Room for the lines of [from, to), counted where that is short and else
// told from samples spread over it, with a margin: the split then reads the
// text once. Room left unwritten is never touched (the pool maps it and the
// system hands it over only when written). When the lines outrun the guess,
// the rest is counted and the table grows once, to its exact size.
qsizetype expectedLines(const char16_t* units, qsizetype from, qsizetype to)
{
    constexpr qsizetype counted = qsizetype(1) << 16;
    constexpr qsizetype samples = 16;
    constexpr qsizetype sample = counted / samples;
    if (to - from <= counted)
        return lineFeedsIn(units, from, to) + 1;
    qsizetype feeds = 0;
    const qsizetype stride = (to - from) / samples;
    for (qsizetype index = 0; index < samples; ++index) {
        const qsizetype start = from + index * stride;
        feeds += lineFeedsIn(units, start, start + sample);
    }
    // A tenth more than the samples tell, and room for short lines where
    // the samples met none: a large guess still counts as memory in use.
    const qsizetype estimate = qsizetype(double(feeds) * double(to - from) / double(counted) * 1.1);
    return estimate + (to - from) / 8192 + 16;
}

// The blocks as the document's list, moved in as one range: appended one by
// one, each pointer paid a check of the list's room and sharing. A long
// note's list is heap memory new to the process on its first parse, and each
// small page of it cost a fault (asked for at once, the first write to each
// still cost most of one): past a few dozen pages it lies in whole huge pages
// of a larger allocation, whose room before them is never written. Those are
// resident whole once written, and so is their room after the blocks (1.7 of
// 2 MB for a note of 17,000 paragraphs): the room's pages go back.
QList<MarkdownBlockPointer> blockListOf(ParseMemory::Vector<MarkdownBlockPointer>& blocks)
{
    using Data = QTypedArrayData<MarkdownBlockPointer>;
    constexpr qsizetype fewestHuge = qsizetype((std::size_t(256) << 10) / sizeof(MarkdownBlockPointer));
    const qsizetype count = qsizetype(blocks.size());
    const std::size_t used = size_t(count) * sizeof(MarkdownBlockPointer);
    QList<MarkdownBlockPointer> list;
    std::size_t room = 0;
    if (count >= fewestHuge) {
        // The whole huge pages of an allocation hold at least its size less
        // one huge page, rounded down to huge pages.
        const std::size_t pagesBytes = (used + ParseMemory::hugePageBytes - 1) & ~(ParseMemory::hugePageBytes - 1);
        const std::size_t capacity = (pagesBytes + ParseMemory::hugePageBytes) / sizeof(MarkdownBlockPointer);
        auto [header, start] = Data::allocate(qsizetype(capacity));
        Q_CHECK_PTR(header);
        const auto [pages, bytes] = ParseMemory::hugePagesWithin(start, capacity * sizeof(MarkdownBlockPointer));
        if (bytes >= used) {
            list = QList<MarkdownBlockPointer>(
                QArrayDataPointer<MarkdownBlockPointer>(header, reinterpret_cast<MarkdownBlockPointer*>(pages), 0));
            room = bytes - used;
        } else {
            Data::deallocate(header);
        }
    }
    if (room == 0 && list.capacity() < count) {
        list.reserve(count);
        ParseMemory::prefault(list.data(), used);
    }
    list.resize(count);
    std::move(blocks.begin(), blocks.end(), list.begin());
    if (room > 0)
        ParseMemory::releasePages(list.data() + count, room);
    return list;
}

} // namespace

BlockTokenizer::SourceLines BlockTokenizer::split(QStringView text)
{
    return split(text, 0, text.size());
}

BlockTokenizer::SourceLines BlockTokenizer::split(QStringView text, qsizetype from, qsizetype to)
{
    SourceLines result;
    const char16_t* units = text.utf16();
    const qsizetype length = text.size();
    qsizetype start = std::clamp<qsizetype>(from, 0, length);
    to = std::clamp<qsizetype>(to, start, length);
    result.lines.reserve(size_t(expectedLines(units, start, to)));

    LineFeeds lineFeeds(units, length);
    for (;;) {
        // The last line may run past `to`.
        const qsizetype lineFeed = lineFeeds.next(start);
        const qsizetype lineEnd = lineFeed < 0 ? length : lineFeed;
        const qsizetype fullEnd = lineFeed < 0 ? length : lineFeed + 1;
        qsizetype contentEnd = lineEnd;
        while (contentEnd > start && units[contentEnd - 1] == u'\r')
            --contentEnd;

        SourceLine line;
        line.start = start;
        qsizetype position = start;
        while (position < contentEnd && units[position] == u'>') {
            const qsizetype markerLength = (position + 1 < contentEnd && units[position + 1] == u' ') ? 2 : 1;
            result.quoteMarkers.push_back(TextRange{position, markerLength});
            position += markerLength;
            ++line.quoteDepth;
        }
        line.text = text.sliced(position, contentEnd - position);
        line.quoteWidth = qint32(position - start);
        line.tailWidth = qint32(fullEnd - contentEnd);

        qsizetype i = position;
        qsizetype indent = 0;
        for (; i < contentEnd; ++i) {
            if (units[i] == u'\t')
                indent += 4;
            else if (units[i] == u' ')
                indent += 1;
            else
                break;
        }
        // Four columns a tab: only this count may pass 32 bits within a line.
        line.indent = qint32(std::min<qsizetype>(indent, std::numeric_limits<qint32>::max()));
        while (i < contentEnd && isTrimSpace(units[i]))
            ++i;
        qsizetype trimmedEnd = contentEnd;
        while (trimmedEnd > i && isTrimSpace(units[trimmedEnd - 1]))
            --trimmedEnd;
        line.trimmedStart = qint32(i - position);
        line.trimmedLength = qint32(trimmedEnd - i);

        if (result.lines.size() == result.lines.capacity()) [[unlikely]]
            result.lines.reserve(result.lines.size() + size_t(lineFeedsIn(units, start, to)) + 1);
        result.lines.push_back(line);
        if (start == length || lineFeed < 0)
            break;
        start = fullEnd;
        if (start >= to && to < length)
            break;
    }
    return result;
}

QList<MarkdownBlockPointer> BlockTokenizer::parseBlocks()
{
    return parseBlocks(0, {});
}

QList<MarkdownBlockPointer> BlockTokenizer::parseBlocks(qsizetype fromLine,
                                                        const std::function<bool(qsizetype)>& stopsBefore)
{
    // The boxed kinds (fences, tables, directives) go in the slabs beside
    // their blocks.
    const BlockSlabs::Scope scope(m_slabs);
    const BlockIDRun ids;
    // Collected in the parses' memory and handed over in a list of their
    // exact count: a list grown a block at a time held and copied up to
    // twice the pointers, in memory new to the first parse of a process
    // (two fifths of the pages that parse faulted in).
    ParseMemory::Vector<MarkdownBlockPointer> blocks;
    m_cursor = fromLine;
    if (m_options.frontMatter) {
        if (MarkdownBlockPointer block = parseFrontMatter())
            blocks.push_back(std::move(block));
    }
    if (m_quoteCursor)
        attachQuoteMarkers(blocks);

    while (m_cursor < lineCount()) {
        if (line(m_cursor).isBlank()) {
            ++m_cursor;
            continue;
        }
        if (stopsBefore && stopsBefore(m_cursor))
            break;
        // A recogniser is tried only on a line whose first unit (after the
        // indentation) it can take: most lines start with a letter and go
        // to the heading, table and paragraph recognisers alone, and a list
        // item's line skips the fence, maths, directive and bracket scans.
        const char16_t first = line(m_cursor).trimmed().front().unicode();
        const bool bracket = first == u'[';
        MarkdownBlockPointer block;
        if (first == u':' && m_options.directives)
            block = parseDirective();
        if (!block && (first == u'`' || first == u'~'))
            block = parseFence();
        if (!block && (first == u'$' || first == u'\\') && m_options.latex)
            block = parseLatexBlock();
        if (!block && bracket && m_options.footnotes)
            block = parseFootnoteDefinition();
        if (!block)
            block = parseHeading();
        if (!block && m_options.tables)
            block = parseTable();
        if (!block && (first == u'-' || first == u'*' || first == u'_'))
            block = parseThematicBreak();
        if (!block && bracket && parseLinkDefinition())
            continue;
        if (!block && (first == u'-' || first == u'*' || first == u'+' || (first >= u'0' && first <= u'9')))
            block = parseListItem();
        if (block)
            blocks.push_back(std::move(block));
        else
            parseParagraph(blocks);
        if (m_quoteCursor)
            attachQuoteMarkers(blocks);
    }
    return blockListOf(blocks);
}

MarkdownBlockPointer BlockTokenizer::parseFrontMatter()
{
    // Only the note's first line opens front matter.
    if (m_cursor != 0 || lineCount() < 2 || line(0).start != 0)
        return nullptr;
    const SourceLine& opening = line(0);
    if (opening.quoteDepth != 0 || opening.indent != 0 || opening.trimmed() != u"---")
        return nullptr;
    for (qsizetype index = 1; index < lineCount(); ++index) {
        const SourceLine& closing = line(index);
        const QStringView trimmedText = closing.trimmed();
        if (trimmedText != u"---" && trimmedText != u"...")
            continue;
        const TextRange range = TextRange::fromBounds(opening.start, closing.end());
        const TextRange content = TextRange::fromBounds(line(1).start, closing.start);
        m_cursor = index + 1;
        return makeBlock(MarkdownBlockKinds::FrontMatter{}, range, content,
                         TextRangeList{opening.contentRange(), closing.contentRange()});
    }
    return nullptr;
}

namespace {

// The first unit (after trimming) of a fence, heading, thematic break, list
// marker, directive, footnote definition or "$$" line.
bool mayStartBlock(char16_t c)
{
    switch (c) {
    case u'`':
    case u'~':
    case u'#':
    case u'-':
    case u'*':
    case u'_':
    case u'+':
    case u':':
    case u'[':
    case u'$':
        return true;
    default:
        return c >= u'0' && c <= u'9';
    }
}

} // namespace

bool BlockTokenizer::startsNewBlock(const SourceLine& sourceLine, qsizetype index, qint32 paragraphIndent) const
{
    const QStringView trimmedText = sourceLine.trimmed();
    // Every interrupting line but a table header starts (after its
    // indentation) with one of a few characters; most paragraph lines start
    // with a letter and skip the scanners.
    if (!trimmedText.isEmpty() && mayStartBlock(trimmedText[0].unicode())) {
        if (fenceMarker(trimmedText) || MarkdownOutline::headingLevel(trimmedText)
            || thematicBreakCharacter(sourceLine.text))
            return true;
        // Of the ordered markers only "1." and "1)" end a paragraph: a wrapped
        // line that starts "14. The number" or "2024. was" stays prose. A
        // marker left of an indented paragraph is the next item of the list
        // that paragraph belongs to, whatever its number.
        if (const std::optional<MarkdownListMarker> marker = listMarker(sourceLine)) {
            const auto* ordered = std::get_if<MarkdownListKinds::Ordered>(&marker->kind);
            if (!ordered || ordered->number == 1 || sourceLine.indent < paragraphIndent)
                return true;
        }
        if (m_options.directives && opensDirective(sourceLine.text))
            return true;
        if (m_options.footnotes && footnoteDefinition(sourceLine.text))
            return true;
    }
    if (m_options.tables && opensTable(index))
        return true;
    return trimmedText == u"$$";
}

void BlockTokenizer::parseParagraph(ParseMemory::Vector<MarkdownBlockPointer>& blocks)
{
    const qsizetype first = m_cursor;
    qsizetype end = first + 1;
    while (end < lineCount() && !line(end).isBlank() && !startsNewBlock(line(end), end, line(first).indent))
        ++end;
    m_cursor = end;

    // A change of quote depth splits the paragraph instead of continuing it.
    qsizetype runStart = first;
    while (runStart < end) {
        const qsizetype depth = line(runStart).quoteDepth;
        qsizetype runEnd = runStart + 1;
        while (runEnd < end && line(runEnd).quoteDepth == depth)
            ++runEnd;
        const SourceLine& firstLine = line(runStart);
        const SourceLine& lastLine = line(runEnd - 1);
        blocks.push_back(
            makeBlock(MarkdownBlockKinds::Paragraph{}, TextRange::fromBounds(firstLine.start, lastLine.end()),
                      TextRange::fromBounds(firstLine.contentRange().location, lastLine.contentRange().end()),
                      TextRangeList{}, QList<MarkdownBlockPointer>{}, depth));
        runStart = runEnd;
    }
}

void BlockTokenizer::attachQuoteMarkers(ParseMemory::Vector<MarkdownBlockPointer>& blocks)
{
    for (; m_quoteCursor->attached < qsizetype(blocks.size()); ++m_quoteCursor->attached)
        attachQuoteMarkers(*blocks[size_t(m_quoteCursor->attached)], *m_quoteCursor);
}

void BlockTokenizer::attachQuoteMarkers(QList<MarkdownBlockPointer>& blocks) const
{
    QuoteCursor cursor;
    for (const MarkdownBlockPointer& block : blocks)
        attachQuoteMarkers(*block, cursor);
}

void BlockTokenizer::attachQuoteMarkers(MarkdownBlock& block, QuoteCursor& cursor) const
{
    if (!block.children().isEmpty()) {
        QList<MarkdownBlockPointer> children = block.children();
        attachQuoteMarkers(children);
        block.setChildren(std::move(children));
    }
    // The lines looked at for a block are those from the first line at or
    // after `reached` (the furthest block start so far) up to the block's
    // end. `index` is that first line, found only for a block that may be
    // quoted: a quoted line's first ">" marker is its start, so a block with
    // no marker in [reached, end) has no quoted line, and most blocks are
    // told so by the markers alone, without walking their lines.
    const TextRange range = block.range();
    const auto& quoteMarkers = m_lines.quoteMarkers;
    cursor.reached = std::max(cursor.reached, range.location);
    while (cursor.marker < quoteMarkers.size() && quoteMarkers[cursor.marker].location < cursor.reached)
        ++cursor.marker;
    const bool mayBeQuoted = cursor.marker < quoteMarkers.size() && quoteMarkers[cursor.marker].location < range.end();
    if (mayBeQuoted) {
        // Blocks come in text order, so the line lies at or just after the
        // cursor: the search gallops from there instead of halving all the
        // lines after it, each step of which fetched a line from memory.
        const auto lines = m_lines.lines.begin();
        const auto before = [&](const SourceLine& line) { return line.start < cursor.reached; };
        qsizetype low = cursor.line;
        qsizetype step = 1;
        while (low + step <= lineCount() && before(lines[low + step - 1])) {
            low += step;
            step *= 2;
        }
        const qsizetype high = std::min(low + step, lineCount());
        cursor.line = std::partition_point(lines + low, lines + high, before) - lines;
    }

    const auto byLocation = [](TextRange a, TextRange b) { return a.location < b.location; };
    const auto byLocationThenLength = [](TextRange a, TextRange b) {
        return a.location < b.location || (a.location == b.location && a.length < b.length);
    };
    const qsizetype index = cursor.line;
    qsizetype scanEnd = index;
    bool quoted = false;
    while (mayBeQuoted && scanEnd < lineCount() && line(scanEnd).start < range.end()) {
        quoted = quoted || line(scanEnd).quoteDepth > 0;
        ++scanEnd;
    }
    if (!quoted) {
        if (!std::is_sorted(block.markerRanges().begin(), block.markerRanges().end(), byLocation)) {
            QVarLengthArray<TextRange, 8> markers(block.markerRanges().begin(), block.markerRanges().end());
            std::stable_sort(markers.begin(), markers.end(), byLocation);
            block.setMarkerRanges(TextRangeList(markers.constData(), markers.size()));
        }
        return;
    }

    // The list hands out copies of its ranges: sorted here in a plain array.
    QVarLengthArray<TextRange, 8> markers(block.markerRanges().begin(), block.markerRanges().end());
    // The block's own markers, sorted, for the "already present" check.
    QVarLengthArray<TextRange, 8> own = markers;
    std::sort(own.begin(), own.end(), byLocationThenLength);
    for (qsizetype scan = index; scan < scanEnd; ++scan) {
        for (const TextRange& quoteMarker : m_lines.quoteMarkersOf(line(scan))) {
            if (!std::binary_search(own.begin(), own.end(), quoteMarker, byLocationThenLength))
                markers.append(quoteMarker);
        }
    }
    std::stable_sort(markers.begin(), markers.end(), byLocation);
    block.setMarkerRanges(TextRangeList(markers.constData(), markers.size()));
}

namespace {

InlineParser::Context inlineContext(const QString& text, const MarkdownParseOptions& options,
                                    const QHash<QString, QString>& linkDefinitions,
                                    const QHash<QString, QString>& linkTitles,
                                    const QHash<QString, QString>& footnoteDefinitions, RepeatedStrings& repeated)
{
    InlineParser::Context context;
    // The spans' strings go on in the blocks the block pass's began.
    context.repeated = std::move(repeated);
    context.text = text;
    context.linkDefinitions = linkDefinitions;
    context.linkTitles = linkTitles;
    for (auto it = footnoteDefinitions.cbegin(); it != footnoteDefinitions.cend(); ++it)
        context.footnoteLabels.insert(it.key());
    context.options = options;
    return context;
}

// The spans of the replaced block whose content started where `content`
// does, moved out of it when no one else holds it.
std::optional<InlineParser::Previous> previousInlines(const BlockTokenizer::ReplacedInlines& replaced,
                                                      TextRange content)
{
    const auto found
        = std::partition_point(replaced.blocks.begin(), replaced.blocks.end(), [&](const MarkdownBlockPointer& block) {
              return block->contentRange().location < content.location;
          });
    if (found == replaced.blocks.end() || (*found)->contentRange().location != content.location
        || (*found)->kind().is<MarkdownBlockKinds::Table>())
        return std::nullopt;
    const MarkdownBlockPointer& block = *found;
    InlineParser::Previous previous{replaced.removed, block->contentRange(), block->inlines()};
    if (replaced.listIsOwn && block.use_count() == 1)
        block->setInlines({});
    return previous;
}

// Kept out of attachInlinesTo, which every block passes through: a table's
// cells and a re-parse's take-over are the rare paths.
[[gnu::noinline]] void attachTableInlines(MarkdownBlock& block, const MarkdownTable& table,
                                          const InlineParser::Context& context)
{
    // The block's list is made once, at its full size: appended cell by
    // cell, it grew at each cell, and every size it outgrew stayed in the
    // parse's slabs for as long as the document (a long table's spans many
    // times over).
    const auto& cells = table.rows.cells();
    ParseMemory::Vector<MarkdownInlineList> parsed;
    parsed.reserve(cells.size());
    qsizetype count = 0;
    for (const MarkdownTableCell& cell : cells) {
        parsed.push_back(InlineParser::parse(cell.range, context));
        count += parsed.back().size();
    }
    MarkdownInlineList inlines;
    inlines.reserve(count);
    for (MarkdownInlineList& spans : parsed)
        for (MarkdownInline& span : spans)
            inlines.append(std::move(span));
    block.setInlines(std::move(inlines));
}

[[gnu::noinline]] bool takeOverInlines(MarkdownBlock& block, const InlineParser::Context& context,
                                       const BlockTokenizer::ReplacedInlines& replaced)
{
    std::optional<InlineParser::Previous> previous = previousInlines(replaced, block.contentRange());
    if (!previous)
        return false;
    std::optional<TextRange> remade;
    block.setInlines(InlineParser::reparse(block.contentRange(), context, std::move(*previous), replaced.edit,
                                           replaced.remadeSpans ? &remade : nullptr));
    if (remade)
        *replaced.remadeSpans = remade;
    return true;
}

void attachInlinesTo(MarkdownBlock& block, const InlineParser::Context& context,
                     const BlockTokenizer::ReplacedInlines* replaced = nullptr)
{
    const MarkdownBlockKind& kind = block.kind();
    if (kind.is<MarkdownBlockKinds::Fence>() || kind.is<MarkdownBlockKinds::FrontMatter>()
        || kind.is<MarkdownBlockKinds::LatexBlock>())
        return;
    if (const auto* table = kind.as<MarkdownBlockKinds::Table>())
        attachTableInlines(block, table->table, context);
    else if (!replaced || !takeOverInlines(block, context, *replaced))
        block.setInlines(InlineParser::parse(block.contentRange(), context));
}

} // namespace

void BlockTokenizer::attachInlines(const QList<MarkdownBlockPointer>& blocks) const
{
    attachInlines(blocks, m_linkDefinitions, m_linkTitles, m_footnoteDefinitions);
}

void BlockTokenizer::attachInlines(const QList<MarkdownBlockPointer>& blocks,
                                   const QHash<QString, QString>& linkDefinitions,
                                   const QHash<QString, QString>& linkTitles,
                                   const QHash<QString, QString>& footnoteDefinitions) const
{
    const BlockSlabs::Scope scope(m_slabs);
    const InlineParser::Context context
        = inlineContext(m_text, m_options, linkDefinitions, linkTitles, footnoteDefinitions, m_repeated);
    for (const MarkdownBlockPointer& block : blocks)
        attachInlinesTo(*block, context);
}

QList<MarkdownBlockPointer> BlockTokenizer::parseBlocksWithQuoteMarkers()
{
    QuoteCursor cursor;
    m_quoteCursor = &cursor;
    QList<MarkdownBlockPointer> blocks;
    try {
        blocks = parseBlocks();
    } catch (...) {
        m_quoteCursor = nullptr;
        throw;
    }
    m_quoteCursor = nullptr;
    return blocks;
}

void BlockTokenizer::attachQuoteMarkersAndInlines(QList<MarkdownBlockPointer>& blocks) const
{
    attachQuoteMarkersAndInlines(blocks, m_linkDefinitions, m_linkTitles, m_footnoteDefinitions);
}

void BlockTokenizer::attachQuoteMarkersAndInlines(QList<MarkdownBlockPointer>& blocks,
                                                  const QHash<QString, QString>& linkDefinitions,
                                                  const QHash<QString, QString>& linkTitles,
                                                  const QHash<QString, QString>& footnoteDefinitions,
                                                  const ReplacedInlines* replaced) const
{
    // One walk over the blocks: a parse makes more of them than the cache
    // holds, and a second walk would fetch each from memory again.
    const BlockSlabs::Scope scope(m_slabs);
    const InlineParser::Context context
        = inlineContext(m_text, m_options, linkDefinitions, linkTitles, footnoteDefinitions, m_repeated);
    QuoteCursor cursor;
    for (const MarkdownBlockPointer& block : blocks) {
        attachQuoteMarkers(*block, cursor);
        attachInlinesTo(*block, context, replaced);
    }
}

} // namespace MarkdownEngine
