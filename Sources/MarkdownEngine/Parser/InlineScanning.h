#pragma once

// The inline parser's working state for one top-level parse. Private to the
// parser's own sources.

#include "InlineParser.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QChar>
#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <iterator>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarkdownEngine::InlineScanning {

using Context = InlineParser::Context;

// --- Character classes on single UTF-16 units (a surrogate half is none) ---

inline bool isPunctuationUnit(char16_t c)
{
    if (c < 0x80)
        return Platform::Ascii::isPunctuation(c);
    if (QChar::isSurrogate(c))
        return false;
    return Platform::Unicode::isPunctuation(c);
}

inline bool isWhitespaceUnit(char16_t c)
{
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0)
        return true;
    if (c < 0x80)
        return c >= 0x0B && c <= 0x0C;
    if (QChar::isSurrogate(c))
        return false;
    return Platform::Unicode::isWhitespaceOrNewline(c);
}

// Zs and the tab: the horizontal white space links and wiki links trim.
inline bool isHorizontalSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || c == u'\t';
    return !QChar::isSurrogate(c) && Platform::Unicode::isWhitespace(c);
}

QStringView trimmedHorizontal(QStringView text);

// A link destination or title as it reads: backslash escapes of ASCII
// punctuation and character references replaced by what they stand for.
QString unescapedLinkText(QStringView text);
// The same, taken from `repeated` when it holds no escape nor reference.
QString decodedIfNeeded(QStringView text, RepeatedStrings* repeated);

// --- Skipping units that cannot start a construct, sixteen at a time ---

#if defined(__SSE2__)
// Sixteen units narrowed to bytes with saturation: a unit above U+00FF
// becomes 0x00 or 0xFF, never one of the ASCII characters searched for.
inline __m128i narrowedUnits(const char16_t* units)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
    return _mm_packus_epi16(low, high);
}

inline qsizetype firstHit(__m128i hits)
{
    return qsizetype(std::countr_zero(unsigned(_mm_movemask_epi8(hits))));
}
#endif

// The first position in [from, end) holding one of the ASCII units `wanted`,
// or `end`. The searches for closers and literals run over link targets and
// whole lines, so they look at sixteen units at a time.
template <typename... Wanted>
inline qsizetype findFirstOf(const char16_t* text, qsizetype from, qsizetype end, Wanted... wanted)
{
    static_assert(sizeof...(Wanted) >= 1 && sizeof...(Wanted) <= 6);
    qsizetype i = from;
#if defined(__SSE2__)
    if (i + 16 <= end) {
        const __m128i patterns[] = {_mm_set1_epi8(char(wanted))...};
        for (; i + 16 <= end; i += 16) {
            const __m128i units = narrowedUnits(text + i);
            __m128i hits = _mm_cmpeq_epi8(units, patterns[0]);
            for (size_t p = 1; p < sizeof...(Wanted); ++p)
                hits = _mm_or_si128(hits, _mm_cmpeq_epi8(units, patterns[p]));
            const unsigned mask = unsigned(_mm_movemask_epi8(hits));
            if (mask != 0)
                return i + qsizetype(std::countr_zero(mask));
        }
    }
#endif
    for (; i < end; ++i) {
        const char16_t c = text[i];
        if (((c == wanted) || ...))
            return i;
    }
    return end;
}

// The closer that balances the opener at `from` (`open`/`close` nest, a
// backslash escapes the next unit) before `stop`, or none. A line feed fails
// the search when `lineFeedFailsAll`, else only at the outermost level. Adds
// the units it read to `read`.
std::optional<qsizetype> directCloser(const char16_t* text, qsizetype from, qsizetype stop, char16_t open,
                                      char16_t close, bool lineFeedFailsAll, qsizetype& read);

// The first "*" or "_" at or after `from`, or `end`.
inline qsizetype skipToEmphasisCharacter(const char16_t* text, qsizetype from, qsizetype end)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i star = _mm_set1_epi8('*');
    const __m128i underscore = _mm_set1_epi8('_');
    for (; i + 16 <= end; i += 16) {
        const __m128i units = narrowedUnits(text + i);
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(units, star), _mm_cmpeq_epi8(units, underscore));
        if (_mm_movemask_epi8(hits) != 0)
            return i + firstHit(hits);
    }
#endif
    while (i < end && text[i] != u'*' && text[i] != u'_')
        ++i;
    return i;
}

// The spans of one range as they are found: most ranges hold a handful,
// kept on the stack and copied once into a list of the exact size, where
// growing the list span by span would cost several allocations for each.
// Spans are relocatable, so that copy moves their bytes: nothing is
// constructed or destroyed on the way. Past the stack's room the spans move
// once into a list that grows in place (one realloc, which the allocator
// does for large blocks without copying) and is handed over as it is: a
// block of a hundred thousand spans is never held twice.
class SpanBuffer {
public:
    SpanBuffer() = default;
    SpanBuffer(const SpanBuffer&) = delete;
    SpanBuffer& operator=(const SpanBuffer&) = delete;
    ~SpanBuffer() { std::destroy(stack(), stack() + m_stackSize); }

    void append(MarkdownInline&& span)
    {
        if (void* room = stackRoom())
            new (room) MarkdownInline(std::move(span));
        else
            m_list.append(std::move(span));
    }
    // A span made in place, for the caller to fill: a line of escapes makes
    // hundreds of thousands, and moving each one in cost as much as the rest
    // of its making.
    MarkdownInline& append()
    {
        if (void* room = stackRoom())
            return *new (room) MarkdownInline;
        return m_list.emplace_back();
    }

    // A text span made in place: most spans are the text between atoms.
    void appendText(TextRange range)
    {
        MarkdownInline& span = append();
        span.range = range;
        span.contentRange = range;
    }

    qsizetype size() const { return m_spilled ? m_list.size() : m_stackSize; }
    bool isEmpty() const { return size() == 0; }
    MarkdownInline* begin() { return m_spilled ? m_list.data() : stack(); }
    MarkdownInline* end() { return begin() + size(); }

    // The spans as a list; the buffer is left empty.
    MarkdownInlineList takeList()
    {
        if (m_spilled) {
            m_spilled = false;
            MarkdownInlineList list = std::exchange(m_list, {});
            // A list of a few dozen spans would keep a memory block of
            // ParseMemory several times its size (room for 64 spans at
            // least): moved into the slabs, it lets the next long block's
            // spans use that block again instead of fresh memory.
            if (list.capacity() > list.size() && list.size() <= slabSpans) {
                MarkdownInlineList exact;
                exact.reserve(list.size());
                for (MarkdownInline& span : list)
                    exact.append(std::move(span));
                return exact;
            }
            return list;
        }
        if (m_stackSize == 0)
            return {};
        return relocated(m_stackSize);
    }

private:
    static_assert(QTypeInfo<MarkdownInline>::isRelocatable);
    static constexpr qsizetype stackSpans = 16;
    // About the most spans a list placed in a slab holds (past its header).
    static constexpr qsizetype slabSpans
        = qsizetype((BlockSlabs::largestObject - 2 * sizeof(void*)) / sizeof(MarkdownInline));

    MarkdownInline* stack() { return std::launder(reinterpret_cast<MarkdownInline*>(m_stack)); }

    // Room on the stack for the next span, counted as made (the caller
    // makes it there at once, and making a span by default or by moving
    // throws nothing); none once the spans are in the list.
    void* stackRoom()
    {
        static_assert(std::is_nothrow_default_constructible_v<
                          MarkdownInline> && std::is_nothrow_move_constructible_v<MarkdownInline>);
        if (!m_spilled && m_stackSize == stackSpans) {
            m_list = relocated(4 * stackSpans);
            m_spilled = true;
        }
        return m_spilled ? nullptr : stack() + m_stackSize++;
    }

    // A list of `capacity` holding the stack's spans, moved by copying their
    // bytes; the stack is left empty without destroying them.
    MarkdownInlineList relocated(qsizetype capacity)
    {
        const qsizetype size = std::exchange(m_stackSize, 0);
        return MarkdownInlineList::relocatedFrom(stack(), size, capacity);
    }

    alignas(MarkdownInline) std::byte m_stack[stackSpans * sizeof(MarkdownInline)];
    qsizetype m_stackSize = 0;
    MarkdownInlineList m_list;
    bool m_spilled = false;
};

// The closers of every "[" (or "(") of one top-level range, found by one
// left-to-right sweep. A scan started at any opener skips backslash pairs in
// step with the sweep from the opener on (the opener is never a backslash),
// so its depth is the sweep's level minus the level at the opener, and the
// first place it returns to 0 (or fails at a line feed) is found for every
// opener at once with a stack: linear, where scanning from each opener is
// quadratic on "[[[[…". A nested scan with an earlier end gets the same
// closer when it lies before that end, and none otherwise.
struct CloserTable {
    bool built = false;
    // (opener, closer or -1), sorted by opener.
    ParseMemory::Vector<std::pair<qsizetype, qsizetype>> closers;

    // The opener's entry: its closer or -1; notFound when it has no entry.
    static constexpr qsizetype notFound = -2;
    qsizetype lookup(qsizetype opener) const;
};

// An inline link's "(destination title)": the position of its ")".
struct LinkTail {
    qsizetype closer = 0;
    InlineParser::Destination destination;
};
// With `repeated`, a destination or title read as it stands is shared with
// an equal one read before.
std::optional<LinkTail> linkTail(QStringView text, bool endCloses, qsizetype& read,
                                 RepeatedStrings* repeated = nullptr);

// Shared by every scan of one top-level parse (the nested parses included).
struct Shared {
    Shared(const Context& context, TextRange range);

    const Context& context;
    const char16_t* text;
    qsizetype textLength;
    TextRange range;
    CloserTable brackets;
    CloserTable parens;
    // Units the direct closer searches may still read before the tables
    // are built. Most blocks hold a few short links, whose direct searches
    // cost far less than two sweeps over the block; past this budget (the
    // range's length) the tables take over, so the work stays linear.
    qsizetype bracketBudget = 0;
    qsizetype parenBudget = 0;

    std::optional<qsizetype> bracketCloser(qsizetype from, qsizetype end);
    std::optional<qsizetype> parenCloser(qsizetype from, qsizetype end);
    // The "(destination title)" after a link's text, the "(" at `paren`.
    // Read directly while `tailBudget` lasts (units read, the range's
    // length at first), then up to the ")" the parenthesis sweep pairs.
    std::optional<LinkTail> inlineLinkTail(qsizetype paren, qsizetype end);
    qsizetype tailBudget = 0;
    // Units the searches for a link text's "]" that step over code spans,
    // autolinks and raw HTML may still read (Scan::linkTextCloser); past
    // it the "]" is the one the bracket sweep pairs, so the work stays
    // linear on texts built to exhaust it.
    qsizetype precedenceBudget = 0;

    // A link's text holds no link. The "[" that open one (by their brackets
    // and destination or label alone) are found by one sweep that only moves
    // forward, each "[" judged once; asking whether a text holds one is then
    // a binary search, so "[[[[…](a)](a)](a)" stays linear.
    ParseMemory::ScratchLists<qsizetype>::Lease linkOpenersLease{context.scratch};
    ParseMemory::Vector<qsizetype>& linkOpeners = *linkOpenersLease;
    qsizetype linkOpenersSweptTo = -1;
    // Whether a "[" in (from, to) opens a link; the "[" at `from` is one
    // whose brackets make a link.
    bool holdsLinkOpener(qsizetype from, qsizetype to);
    // Above 0 while a link's text is parsed: bare addresses there stay text.
    int linkTextDepth = 0;
};

// A remembered literal search: the first occurrence at or after `from` was
// `found` (the scan's end when there was none). A later search from a
// position in between has the same answer, so the searches of one scan,
// which start at increasing positions, cost one pass over it in all.
struct LiteralCache {
    qsizetype from = -1;
    qsizetype found = -1;
};

// The maximal backtick runs of a range grouped by length: for each length,
// the locations of its runs in order and a cursor. Closing runs are asked for
// at increasing positions within one scan, so each cursor only moves forward
// and all the look-ups of a scan cost one pass over its runs.
class BacktickRunIndex {
public:
    bool isBuilt() const { return m_built; }
    void build(const char16_t* text, qsizetype start, qsizetype end);
    // The first run of exactly `length` units at or after `from`.
    std::optional<qsizetype> next(qsizetype length, qsizetype from);

private:
    struct Bucket {
        qsizetype first = 0;
        qsizetype count = 0;
        qsizetype cursor = 0;
    };
    bool m_built = false;
    QHash<qsizetype, Bucket> m_byLength;
    // The locations of every bucket, one bucket after another.
    ParseMemory::Vector<qsizetype> m_locations;
};

// One scan of the atoms of a range.
struct Scan {
    Scan(Shared& shared, TextRange range);

    Shared& shared;
    const Context& context;
    const char16_t* text;
    qsizetype start;
    qsizetype end;

    LiteralCache dollar, doubleDollar, equals, backslashParen, backslashBracket, greater, less, lineFeed, doubleQuote,
        singleQuote, commentEnd, characterDataEnd, instructionEnd;
    // Where scanAtoms begins (parseRange's scanFrom); the range's start
    // when it is before it.
    qsizetype scanFrom = -1;
    // The first "*" or "_" outside the atoms found by scanAtoms; -1 when
    // there is none, and then the range has no emphasis to match.
    qsizetype firstDelimiter = -1;
    // Units the direct searches for closing runs may still read before the
    // index is built (as for Shared's closer tables): a few code spans cost
    // less than indexing the whole range, and the work stays linear.
    qsizetype backtickBudget = 0;
    BacktickRunIndex backtickRuns;
    // The backtick run that the last code span opener stood in. An opener
    // that fails is tried again from the next unit of its run, so without
    // this each run of n would be counted n times (quadratic in n).
    qsizetype openerRunStart = -1;
    qsizetype openerRunEnd = -1;

    // First occurrence of `first` (followed by `second` when not 0) in
    // [from, end); `end` when there is none.
    qsizetype find(LiteralCache& cache, char16_t first, char16_t second, qsizetype from);
    // The first maximal backtick run of exactly `count` units at or after `from`.
    std::optional<qsizetype> closingBacktickRun(qsizetype count, qsizetype from);
    // Where a strikethrough opened by `count` (1 or 2) tildes closes, at or
    // after `from`; `end` when nowhere.
    qsizetype closingTildeRun(qsizetype count, qsizetype from);
    // Where the last atom found ends.
    qsizetype lastAtomEnd = -1;
    LiteralCache tildeRuns[2];

    // With `gaps`, the text between atoms is appended as text spans too, up
    // to the first "*" or "_": a range without one is then already the
    // merged list, and one with one goes through the merge, which fills the
    // gaps itself.
    void scanAtoms(SpanBuffer& atoms, InlineParser::ClaimedIndex& claimed, bool gaps = false);
    // The atom starting at `i`, as the scan finds it there.
    std::optional<MarkdownInline> atomAt(qsizetype i);

    std::optional<MarkdownInline> escape(qsizetype at);
    // Whether the backslash at `at` escapes the unit after it.
    bool escapes(qsizetype at) const;
    // `span`, a span made with no kind, becomes the escape at `at`.
    static void makeEscape(MarkdownInline& span, qsizetype at, char16_t escaped);
    std::optional<MarkdownInline> codeSpan(qsizetype at);
    std::optional<MarkdownInline> angleConstruct(qsizetype at);
    // The end of the raw HTML (tag, comment, processing instruction,
    // declaration or character data) starting with the "<" at `at`, or -1.
    qsizetype rawHTMLEnd(qsizetype at);
    // The first occurrence of `literal` in [from, end); `end` when none.
    qsizetype findLiteral(LiteralCache& cache, QStringView literal, qsizetype from);
    std::optional<MarkdownInline> latex(qsizetype at);
    std::optional<MarkdownInline> pairedSpan(qsizetype at, char16_t marker);
    // A link, wiki link or footnote reference. An image's link may hold
    // links in its text; any other may not.
    std::optional<MarkdownInline> bracketConstruct(qsizetype at, bool forImage = false);
    // The "]" closing the link text opened at `at`: code spans, autolinks
    // and raw HTML that start inside the text bind tighter than its
    // brackets, so "[a `]` b]" closes at the last "]" and "[a `](b)`" not
    // at all.
    std::optional<qsizetype> linkTextCloser(qsizetype at);
    std::optional<MarkdownInline> wikiLink(qsizetype at);
    std::optional<MarkdownInline> footnoteReference(qsizetype at);
    std::optional<MarkdownInline> image(qsizetype at);
    // A bare web or e-mail address met at its ":", "." or "@" (at), starting
    // no earlier than earliestBareAddress.
    std::optional<MarkdownInline> bareAddress(qsizetype at);
    qsizetype earliestBareAddress = 0;

    // The nested parse of a span's content.
    MarkdownInlineList children(TextRange content);
};

// The three steps over a range of the shared parse.
//
// Recognisers and emphasis matching leave children out; they are parsed
// only for the spans that survive the merge. A span dropped by the merge is
// found again inside the span that covers it, so parsing its children at
// once would parse the same text twice per level: exponential in the depth
// on "*[*[*[…](b)*](b)*](b)*".
// `scanFrom`, when given, is where the atom scan begins: the units before it
// are known to hold no unit that may start an atom and no "*" or "_".
MarkdownInlineList parseRange(Shared& shared, TextRange range, qsizetype scanFrom = -1);
// The nested parse of a span's content (Scan::children without a scan).
MarkdownInlineList nestedSpans(Shared& shared, TextRange content);
// Whether spans of this kind get their children from the nested parse.
bool takesChildren(const MarkdownInlineKind& kind);
// Parses the children of every span that takes them and has none yet.
void fillChildren(Shared& shared, MarkdownInlineList& spans);
MarkdownInlineList matchEmphasis(Shared& shared, TextRange range, std::span<const TextRange> claimed);

// A pair of delimiter runs, before it becomes a span.
struct EmphasisMatch {
    qsizetype start;
    qsizetype openerEnd;
    qsizetype closerLocation;
    qsizetype width;

    MarkdownInline span() const;
};
using EmphasisMatches = ParseMemory::SmallVector<EmphasisMatch, 16>;
using DelimiterBuffer = QVarLengthArray<InlineParser::Delimiter, 32>;
// Appends the matches in the order the closing runs occur.
void matchEmphasisRuns(const Shared& shared, TextRange range, std::span<const TextRange> claimed,
                       EmphasisMatches& matches);
// `merged` for atoms (gap fillers among them are ignored) and matches.
MarkdownInlineList mergedWithEmphasis(SpanBuffer& atoms, EmphasisMatches& emphasis, TextRange range);
// The same with the children of every span filled, those of emphasis made
// from these atoms and matches instead of a scan of each content.
MarkdownInlineList emphasisLevels(Shared& shared, SpanBuffer& atoms, EmphasisMatches& emphasis, TextRange range);
void collectDelimiters(const Shared& shared, TextRange range, std::span<const TextRange> claimed,
                       DelimiterBuffer& delimiters);

// The longest lower-cased link label in UTF-16 units, worked out on first use.
qsizetype longestLinkLabel(const Context& context);

// The text of a range.
inline QString textOf(const Context& context, TextRange range)
{
    return context.text.sliced(range.location, range.length);
}

// The same, shared with an equal text the parse kept a moment before.
inline QString repeatedTextOf(const Context& context, TextRange range)
{
    return context.repeated(QStringView(context.text).sliced(range.location, range.length));
}

inline MarkdownInline textSpan(TextRange range)
{
    MarkdownInline span;
    span.kind = MarkdownInlineKinds::Text{};
    span.range = range;
    span.contentRange = range;
    return span;
}

// Counts nested parses on this thread, across the document parses that
// image descriptions start, against InlineParser::maximumNestingDepth.
class NestingGuard {
public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    static bool atLimit();
};

// A label's key case-folded in full, so that "ẞ" and "SS" meet; ASCII keys,
// nearly all of them, lower-cased alone.
inline QString foldedLabel(QStringView label)
{
    for (const QChar c : label)
        if (c.unicode() >= 0x80)
            return Platform::Unicode::caseFolded(label);
    return Platform::Unicode::lowercased(label);
}

// A label's key written into `out` (room for `room` units) without a string
// of its own, for a label that is its key but for the case: ASCII alone,
// nothing to collapse, not longer than the room. The units written, or -1.
inline qsizetype plainLabelKey(QStringView label, char16_t* out, qsizetype room)
{
    const char16_t* units = label.utf16();
    const qsizetype size = label.size();
    if (size == 0 || size > room || units[0] == u' ' || units[size - 1] == u' ')
        return -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c >= 0x80 || c == u'\t' || c == u'\n' || c == u'\r' || (c == u' ' && units[i + 1] == u' '))
            return -1;
        out[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    return size;
}

// The key a link label is stored and looked up under: case-folded, each run
// of white space one space, none at either end. Definitions and references
// must agree on it to the letter.
inline QString linkLabelKey(QStringView label)
{
    // Most labels have nothing to collapse: lower-cased as they stand.
    bool plain = label.isEmpty() || (label.front() != u' ' && label.back() != u' ');
    for (qsizetype i = 0; plain && i < label.size(); ++i)
        plain = !(label[i] == u'\t' || label[i] == u'\n' || label[i] == u'\r'
                  || (label[i] == u' ' && i + 1 < label.size() && label[i + 1] == u' '));
    if (plain)
        return foldedLabel(label);
    QString collapsed;
    collapsed.reserve(label.size());
    bool space = false;
    for (QChar c : label) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            space = true;
            continue;
        }
        if (space && !collapsed.isEmpty())
            collapsed += u' ';
        space = false;
        collapsed += c;
    }
    return foldedLabel(collapsed);
}

} // namespace MarkdownEngine::InlineScanning
