#include "InlineParser.h"

#include "InlineScanning.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Strings.h>

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarkdownEngine {

using namespace InlineScanning;

namespace {

// Units that may start an atom, and the emphasis characters; every other
// unit is skipped at once.
enum UnitClass : unsigned char { plainUnit, atomStart, emphasisUnit };

constexpr std::array<unsigned char, 128> unitClasses = [] {
    std::array<unsigned char, 128> classes{};
    for (char16_t c : u"!$<=[\\`~:.@")
        if (c != 0)
            classes[c] = atomStart;
    classes[u'*'] = emphasisUnit;
    classes[u'_'] = emphasisUnit;
    return classes;
}();

inline unsigned char unitClass(char16_t c)
{
    return c < 128 ? unitClasses[c] : (unsigned char)(plainUnit);
}

// The first position at or after `from` holding an atom start or an emphasis
// character, looked for sixteen units at a time, or `end`. The units read
// may run past `end` as far as `textEnd` (the text's end), and hits past
// `end` are dropped: most ranges are a block's, followed by more text, so
// their last units are not left to a unit-by-unit loop. Only the last
// sixteen units of the text may be; then it stops early and leaves the rest
// to the caller's loop.
inline qsizetype skipPlainUnits(const char16_t* text, qsizetype from, qsizetype end, qsizetype textEnd)
{
#if defined(__SSE2__)
    const __m128i bang = _mm_set1_epi8('!');
    const __m128i dollar = _mm_set1_epi8('$');
    const __m128i star = _mm_set1_epi8('*');
    const __m128i less = _mm_set1_epi8('<');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i bracket = _mm_set1_epi8('[');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i underscore = _mm_set1_epi8('_');
    const __m128i backtick = _mm_set1_epi8('`');
    const __m128i tilde = _mm_set1_epi8('~');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i period = _mm_set1_epi8('.');
    const __m128i lowerW = _mm_set1_epi8('w');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i at = _mm_set1_epi8('@');
    qsizetype i = from;
    // Bare addresses are met at "://", at a "." after a "w" and at "@": the
    // units beside ":" and "." are compared too, so the full stops and
    // colons of prose do not stop the skip. The callers pass `from` >= 1.
    while (i < end && i >= 1 && i + 17 <= textEnd) {
        const __m128i units = narrowedUnits(text + i);
        const __m128i before = narrowedUnits(text + i - 1);
        const __m128i after = narrowedUnits(text + i + 1);
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(units, bang), _mm_cmpeq_epi8(units, dollar));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(units, star), _mm_cmpeq_epi8(units, less)));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(units, equals), _mm_cmpeq_epi8(units, bracket)));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(units, backslash), _mm_cmpeq_epi8(units, underscore)));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(units, backtick), _mm_cmpeq_epi8(units, tilde)));
        hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(units, colon), _mm_cmpeq_epi8(after, slash)));
        hits = _mm_or_si128(
            hits, _mm_and_si128(_mm_cmpeq_epi8(units, period), _mm_cmpeq_epi8(_mm_or_si128(before, caseBit), lowerW)));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(units, at));
        const unsigned mask = unsigned(_mm_movemask_epi8(hits));
        if (mask != 0)
            return std::min(end, i + qsizetype(std::countr_zero(mask)));
        i += 16;
    }
    return std::min(i, end);
#else
    Q_UNUSED(text);
    Q_UNUSED(end);
    Q_UNUSED(textEnd);
    return from;
#endif
}

// The first unit of [start, end) that the atom scan stops at (a unit that may
// start an atom, or "*" or "_"), or `end`.
qsizetype firstCandidate(const char16_t* text, qsizetype start, qsizetype end, qsizetype textEnd)
{
    qsizetype i = start;
    while (i < end && unitClass(text[i]) == plainUnit)
        i = skipPlainUnits(text, i + 1, end, textEnd);
    return std::min(i, end);
}

std::optional<TextRange> clipped(TextRange range, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype stop = std::clamp<qsizetype>(range.end(), start, length);
    if (range.length < 0 || stop <= start)
        return std::nullopt;
    return TextRange::fromBounds(start, stop);
}

thread_local int nestingDepth = 0;

} // namespace

namespace InlineScanning {

NestingGuard::NestingGuard()
{
    ++nestingDepth;
}
NestingGuard::~NestingGuard()
{
    --nestingDepth;
}
bool NestingGuard::atLimit()
{
    return nestingDepth >= InlineParser::maximumNestingDepth;
}

QStringView trimmedHorizontal(QStringView text)
{
    qsizetype start = 0;
    qsizetype stop = text.size();
    while (start < stop && isHorizontalSpace(text[start].unicode()))
        ++start;
    while (stop > start && isHorizontalSpace(text[stop - 1].unicode()))
        --stop;
    return text.sliced(start, stop - start);
}

qsizetype CloserTable::lookup(qsizetype opener) const
{
    const auto it = std::lower_bound(closers.begin(), closers.end(), opener,
                                     [](const auto& entry, qsizetype value) { return entry.first < value; });
    return it != closers.end() && it->first == opener ? it->second : notFound;
}

Shared::Shared(const Context& context, TextRange range)
    : context(context)
    , text(reinterpret_cast<const char16_t*>(context.text.utf16()))
    , textLength(context.text.size())
    , range(range)
    , bracketBudget(range.length)
    , parenBudget(range.length)
    , tailBudget(range.length)
    , precedenceBudget(range.length)
{
}

namespace {

// One sweep over [start, end) resolving every opener; see CloserTable.
// `lineFeedFailsAll`: for parentheses a line feed ends every open search;
// for brackets only those at depth 1.
void buildCloserTable(CloserTable& table, const char16_t* text, qsizetype start, qsizetype end, char16_t open,
                      char16_t close, bool lineFeedFailsAll)
{
    table.built = true;
    // (level at the opener, index into closers); levels never decrease
    // from bottom to top, so resolving pops from the top.
    ParseMemory::Vector<std::pair<qsizetype, size_t>> pending;
    qsizetype level = 0;
    for (qsizetype x = start; x < end; ++x) {
        x = findFirstOf(text, x, end, u'\\', open, close, u'\n');
        if (x == end)
            break;
        const char16_t c = text[x];
        if (c == u'\\') {
            // The escaped unit is skipped by every search passing here, but
            // a search may start on it.
            if (x + 1 < end && text[x + 1] == open) {
                pending.emplace_back(level, table.closers.size());
                table.closers.emplace_back(x + 1, -1);
            }
            ++x;
            continue;
        }
        if (c == open) {
            ++level;
            pending.emplace_back(level, table.closers.size());
            table.closers.emplace_back(x, -1);
        } else if (c == close) {
            while (!pending.empty() && pending.back().first == level) {
                table.closers[pending.back().second].second = x;
                pending.pop_back();
            }
            --level;
        } else if (c == u'\n') {
            if (lineFeedFailsAll)
                pending.clear();
            else
                while (!pending.empty() && pending.back().first == level)
                    pending.pop_back();
        }
    }
}

} // namespace

std::optional<qsizetype> directCloser(const char16_t* text, qsizetype from, qsizetype stop, char16_t open,
                                      char16_t close, bool lineFeedFailsAll, qsizetype& read)
{
    qsizetype depth = 0;
    qsizetype x = from;
    for (; x < stop; ++x) {
        x = findFirstOf(text, x, stop, u'\\', open, close, u'\n');
        if (x == stop)
            break;
        const char16_t c = text[x];
        if (c == u'\\') {
            ++x;
        } else if (c == open) {
            ++depth;
        } else if (c == close) {
            if (--depth == 0) {
                read += x + 1 - from;
                return x;
            }
        } else if (c == u'\n' && (lineFeedFailsAll || depth == 1)) {
            read += x + 1 - from;
            return std::nullopt;
        }
    }
    read += x - from;
    return std::nullopt;
}

std::optional<qsizetype> Shared::bracketCloser(qsizetype from, qsizetype end)
{
    if (!brackets.built && bracketBudget > 0 && from >= 0) {
        qsizetype read = 0;
        const std::optional<qsizetype> closer
            = directCloser(text, from, std::min(end, textLength), u'[', u']', false, read);
        bracketBudget -= read;
        return closer;
    }
    if (!brackets.built)
        buildCloserTable(brackets, text, range.location, range.end(), u'[', u']', false);
    const qsizetype closer = brackets.lookup(from);
    if (closer == CloserTable::notFound)
        return InlineParser::matchingBracket(from, end, context);
    if (closer < 0 || closer >= end)
        return std::nullopt;
    return closer;
}

std::optional<qsizetype> Shared::parenCloser(qsizetype from, qsizetype end)
{
    if (!parens.built && parenBudget > 0 && from >= 0) {
        qsizetype read = 0;
        const std::optional<qsizetype> closer
            = directCloser(text, from, std::min(end, textLength), u'(', u')', true, read);
        parenBudget -= read;
        return closer;
    }
    if (!parens.built)
        buildCloserTable(parens, text, range.location, range.end(), u'(', u')', true);
    const qsizetype closer = parens.lookup(from);
    if (closer == CloserTable::notFound)
        return InlineParser::matchingParen(from, end, context);
    if (closer < 0 || closer >= end)
        return std::nullopt;
    return closer;
}

Scan::Scan(Shared& shared, TextRange range)
    : shared(shared)
    , context(shared.context)
    , text(shared.text)
    , start(range.location)
    , end(range.end())
    , backtickBudget(range.length)
{
}

qsizetype Scan::find(LiteralCache& cache, char16_t first, char16_t second, qsizetype from)
{
    if (cache.from >= 0 && cache.from <= from && from <= cache.found)
        return cache.found;
    qsizetype j = from;
    if (second == 0) {
        if (j < end)
            j = findFirstOf(text, j, end, first);
    } else {
        // The pair's first unit, then its second, until both match.
        while (j + 1 < end) {
            j = findFirstOf(text, j, end - 1, first);
            if (j + 1 >= end || text[j + 1] == second)
                break;
            ++j;
        }
        if (j + 1 >= end)
            j = end;
    }
    cache = LiteralCache{from, j};
    return j;
}

namespace {

// Calls visit(location, length) for each maximal backtick run in [from, end)
// until it answers true; answers where that happened.
template <typename Visit>
std::optional<qsizetype> findBacktickRun(const char16_t* text, qsizetype from, qsizetype end, Visit visit)
{
    for (qsizetype x = from; x < end;) {
        x = findFirstOf(text, x, end, u'`');
        if (x == end)
            break;
        qsizetype y = x;
        while (y < end && text[y] == u'`')
            ++y;
        if (visit(x, y - x))
            return x;
        x = y;
    }
    return std::nullopt;
}

} // namespace

std::optional<qsizetype> Scan::closingBacktickRun(qsizetype count, qsizetype from)
{
    // `from` never lies inside a run (it follows the opening run), so the
    // runs met from there on are maximal ones.
    if (!backtickRuns.isBuilt() && backtickBudget > 0) {
        const std::optional<qsizetype> found
            = findBacktickRun(text, from, end, [&](qsizetype, qsizetype length) { return length == count; });
        backtickBudget -= found ? *found + count - from : end - from;
        return found;
    }
    if (!backtickRuns.isBuilt())
        backtickRuns.build(text, start, end);
    return backtickRuns.next(count, from);
}

void BacktickRunIndex::build(const char16_t* text, qsizetype start, qsizetype end)
{
    m_built = true;
    // Two walks: count the runs of each length, then place each run's
    // location in its bucket (a counting sort, linear in the range).
    findBacktickRun(text, start, end, [&](qsizetype, qsizetype length) {
        ++m_byLength[length].count;
        return false;
    });
    qsizetype total = 0;
    for (Bucket& bucket : m_byLength) {
        bucket.first = total;
        total += bucket.count;
    }
    m_locations.resize(size_t(total));
    findBacktickRun(text, start, end, [&](qsizetype location, qsizetype length) {
        Bucket& bucket = m_byLength[length];
        m_locations[size_t(bucket.first + bucket.cursor++)] = location;
        return false;
    });
    for (Bucket& bucket : m_byLength)
        bucket.cursor = 0;
}

std::optional<qsizetype> BacktickRunIndex::next(qsizetype length, qsizetype from)
{
    const auto found = m_byLength.find(length);
    if (found == m_byLength.end())
        return std::nullopt;
    Bucket& bucket = *found;
    const qsizetype* locations = m_locations.data() + bucket.first;
    // A look-up from before the cursor (never made by one scan) starts over.
    if (bucket.cursor > 0 && locations[bucket.cursor - 1] >= from)
        bucket.cursor = 0;
    while (bucket.cursor < bucket.count && locations[bucket.cursor] < from)
        ++bucket.cursor;
    if (bucket.cursor == bucket.count)
        return std::nullopt;
    return locations[bucket.cursor];
}

std::optional<MarkdownInline> Scan::atomAt(qsizetype i)
{
    // Each case returns its recogniser's span as made, never moved through
    // a local of its own.
    const MarkdownParseOptions& options = context.options;
    const char16_t next = i + 1 < end ? text[i + 1] : 0;
    switch (text[i]) {
    case u'!':
        if (next == u'[')
            return image(i);
        return std::nullopt;
    case u'$':
        return latex(i);
    case u'<':
        return angleConstruct(i);
    case u'=':
        if (next == u'=' && options.highlight)
            return pairedSpan(i, u'=');
        return std::nullopt;
    case u'[':
        return bracketConstruct(i);
    case u'\\':
        if (std::optional<MarkdownInline> maths = latex(i))
            return maths;
        return escape(i);
    case u'`':
        return codeSpan(i);
    case u'~':
        if (options.strikethrough)
            return pairedSpan(i, u'~');
        return std::nullopt;
    case u':':
    case u'.':
    case u'@':
        return bareAddress(i);
    default:
        return std::nullopt;
    }
}

void Scan::scanAtoms(SpanBuffer& atoms, InlineParser::ClaimedIndex& claimed, bool gaps)
{
    qsizetype covered = start;
    qsizetype i = std::max(start, scanFrom);
    while (i < end) {
        const char16_t c = text[i];
        const unsigned char unit = unitClass(c);
        if (unit == emphasisUnit) {
            if (firstDelimiter < 0)
                firstDelimiter = i;
            ++i;
            continue;
        }
        if (unit == plainUnit) {
            i = skipPlainUnits(text, i + 1, end, shared.textLength);
            continue;
        }
        // Most ":", "." and "@" in prose start no address: the units beside
        // them tell at once ("://", "www.", a letter or digit before "@").
        if ((c == u':' && (i + 2 >= end || text[i + 1] != u'/' || text[i + 2] != u'/'))
            || (c == u'.' && (i < covered + 3 || (text[i - 1] | 0x20) != u'w'))
            || (c == u'@' && (i == covered || !Platform::Ascii::isAlphanumeric(text[i - 1])))) {
            ++i;
            continue;
        }
        // A backslash that opens no maths is an escape or nothing: made in
        // place, as a line of escapes makes one span every two units.
        const bool opensMaths = i + 1 < end && context.options.latex && (text[i + 1] == u'(' || text[i + 1] == u'[');
        if (c == u'\\' && !opensMaths) {
            if (!escapes(i)) {
                ++i;
                continue;
            }
            if (gaps && firstDelimiter < 0 && i > covered)
                atoms.appendText(TextRange::fromBounds(covered, i));
            makeEscape(atoms.append(), i, text[i + 1]);
            claimed.claim(TextRange{i, 2});
            i += 2;
            covered = i;
            continue;
        }
        earliestBareAddress = covered;
        std::optional<MarkdownInline> atom = atomAt(i);
        if (!atom) {
            ++i;
            continue;
        }
        // Once a "*" or "_" is met the merge with emphasis fills the gaps
        // itself, and gap spans would only double the buffer.
        if (gaps && firstDelimiter < 0 && atom->range.location > covered)
            atoms.appendText(TextRange::fromBounds(covered, atom->range.location));
        i = atom->range.end();
        covered = i;
        lastAtomEnd = i;
        claimed.claim(atom->range);
        atoms.append(std::move(*atom));
    }
    if (gaps && firstDelimiter < 0 && covered < end)
        atoms.appendText(TextRange::fromBounds(covered, end));
}

bool Scan::escapes(qsizetype at) const
{
    // Only ASCII punctuation: a backslash before "«" stays a backslash.
    return at + 1 < end && Platform::Ascii::isPunctuation(text[at + 1]);
}

void Scan::makeEscape(MarkdownInline& span, qsizetype at, char16_t escaped)
{
    span.kind = MarkdownInlineKinds::Escape{QChar(escaped)};
    span.range = TextRange{at, 2};
    span.contentRange = TextRange{at + 1, 1};
    span.markerRanges.append(TextRange{at, 1});
}

std::optional<MarkdownInline> Scan::escape(qsizetype at)
{
    if (!escapes(at))
        return std::nullopt;
    std::optional<MarkdownInline> span(std::in_place);
    makeEscape(*span, at, text[at + 1]);
    return span;
}

std::optional<MarkdownInline> Scan::codeSpan(qsizetype at)
{
    // The rest of a run whose opening failed is text: "```foo``" holds no
    // code span of two.
    if (at > openerRunStart && at < openerRunEnd)
        return std::nullopt;
    qsizetype runEnd = at;
    while (runEnd < end && text[runEnd] == u'`')
        ++runEnd;
    openerRunStart = at;
    openerRunEnd = runEnd;
    if (runEnd >= end)
        return std::nullopt;
    const qsizetype n = runEnd - at;
    const std::optional<qsizetype> closing = closingBacktickRun(n, runEnd);
    if (!closing)
        return std::nullopt;
    const qsizetype k = *closing;

    MarkdownInline span;
    span.range = TextRange{at, k + n - at};
    span.contentRange = TextRange{runEnd, k - runEnd};
    span.markerRanges = {TextRange{at, n}, TextRange{k, n}};
    std::optional<QString> language;
    const QStringView content = QStringView(context.text).sliced(runEnd, k - runEnd);
    // A run of three or more read like a fence names its language on its
    // first line, but only when a line follows: on one line the whole
    // content is code ("Run ```npm install``` first").
    if (n >= 3 && content.contains(u'\n')) {
        const QStringView trimmed = Platform::trimmedWhitespaceAndNewlines(content);
        for (QStringView piece : trimmed.tokenize(u'\n', Qt::SkipEmptyParts)) {
            language = Platform::trimmedWhitespace(piece).toString();
            break;
        }
        if (language) {
            const qsizetype r = content.indexOf(*language);
            const qsizetype d = (r < 0 ? 0 : r) + language->size();
            span.contentRange = TextRange{runEnd + d, std::max<qsizetype>(0, span.contentRange.length - d)};
        }
    }
    if (!language && content.size() >= 2) {
        // One space (a line feed reads as one) on each side is padding, so
        // "`` `a` ``" holds "`a`"; content made only of spaces keeps them.
        const auto isSpace = [](QChar c) { return c == u' ' || c == u'\n'; };
        if (isSpace(content.front()) && isSpace(content.back())
            && !std::all_of(content.begin(), content.end(), isSpace))
            span.contentRange = TextRange{runEnd + 1, content.size() - 2};
    }
    span.kind = MarkdownInlineKinds::Code{std::move(language)};
    return span;
}

namespace {

// "scheme:rest": a scheme of two to 32 letters, digits, "+", "." and "-"
// starting with a letter, then no white space, control character or "<"
// (the caller has left out ">").
bool isAbsoluteURI(QStringView inner)
{
    qsizetype colon = 0;
    while (colon < inner.size() && colon <= 32) {
        const char16_t c = inner[colon].unicode();
        if (c == u':')
            break;
        if (!(colon == 0 ? Platform::Ascii::isLetter(c)
                         : Platform::Ascii::isAlphanumeric(c) || c == u'+' || c == u'.' || c == u'-'))
            return false;
        ++colon;
    }
    if (colon < 2 || colon > 32 || colon >= inner.size())
        return false;
    return std::none_of(inner.begin() + colon, inner.end(),
                        [](QChar c) { return c.unicode() <= 0x20 || c == u'<' || c.unicode() == 0x7F; });
}

// An address as HTML's e-mail inputs accept it: a local part of letters,
// digits and ".!#$%&'*+/=?^_`{|}~-", an "@", and labels of letters, digits
// and "-" (at most 63, not starting or ending with "-") joined by ".".
bool isEmailAddress(QStringView inner)
{
    static constexpr QStringView localPunctuation = u".!#$%&'*+/=?^_`{|}~-";
    const qsizetype at = inner.indexOf(u'@');
    if (at <= 0)
        return false;
    for (qsizetype i = 0; i < at; ++i)
        if (!Platform::Ascii::isAlphanumeric(inner[i].unicode()) && !localPunctuation.contains(inner[i]))
            return false;
    const QStringView domain = inner.sliced(at + 1);
    if (domain.isEmpty())
        return false;
    for (QStringView label : domain.tokenize(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
            return false;
        for (QChar c : label)
            if (!Platform::Ascii::isAlphanumeric(c.unicode()) && c != u'-')
                return false;
    }
    return true;
}

} // namespace

qsizetype Scan::findLiteral(LiteralCache& cache, QStringView literal, qsizetype from)
{
    if (cache.from >= 0 && cache.from <= from && from <= cache.found)
        return cache.found;
    const char16_t first = literal.front().unicode();
    qsizetype j = from;
    for (; (j = findFirstOf(text, j, end, first)) < end; ++j)
        if (j + literal.size() <= end && QStringView(text + j, literal.size()) == literal)
            break;
    if (j + literal.size() > end)
        j = end;
    cache = LiteralCache{from, j};
    return j;
}

qsizetype Scan::rawHTMLEnd(qsizetype at)
{
    const auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; };
    const auto skipSpace = [&](qsizetype i) {
        while (i < end && isSpace(text[i]))
            ++i;
        return i;
    };
    const auto startsWith = [&](qsizetype i, QStringView literal) {
        return i + literal.size() <= end && QStringView(text + i, literal.size()) == literal;
    };
    const qsizetype none = -1;
    qsizetype i = at + 1;
    if (i >= end)
        return none;
    // Comments, processing instructions, character data and declarations
    // run to their closer (a search remembered for the rest of the scan).
    if (startsWith(i, u"!--")) {
        if (startsWith(i + 3, u">"))
            return i + 4;
        if (startsWith(i + 3, u"->"))
            return i + 5;
        const qsizetype j = findLiteral(commentEnd, u"-->", i + 3);
        return j < end ? j + 3 : none;
    }
    if (startsWith(i, u"![CDATA[")) {
        const qsizetype j = findLiteral(characterDataEnd, u"]]>", i + 8);
        return j < end ? j + 3 : none;
    }
    if (text[i] == u'?') {
        const qsizetype j = findLiteral(instructionEnd, u"?>", i + 1);
        return j < end ? j + 2 : none;
    }
    if (text[i] == u'!') {
        if (i + 1 >= end || !Platform::Ascii::isLetter(text[i + 1]))
            return none;
        const qsizetype j = find(greater, u'>', 0, i + 1);
        return j < end ? j + 1 : none;
    }
    const bool closing = text[i] == u'/';
    i += closing;
    if (i >= end || !Platform::Ascii::isLetter(text[i]))
        return none;
    while (i < end && (Platform::Ascii::isAlphanumeric(text[i]) || text[i] == u'-'))
        ++i;
    if (closing) {
        i = skipSpace(i);
        return i < end && text[i] == u'>' ? i + 1 : none;
    }
    // Attributes: white space, a name, and an optional value after "=".
    // No part of a failed tag holds a "<" but a quoted value, whose closing
    // quote is a remembered search, so the tries of a line stay linear.
    for (;;) {
        const qsizetype afterName = i;
        i = skipSpace(i);
        if (i >= end)
            return none;
        if (text[i] == u'>')
            return i + 1;
        if (text[i] == u'/')
            return i + 1 < end && text[i + 1] == u'>' ? i + 2 : none;
        if (i == afterName)
            return none; // an attribute needs white space before it
        const char16_t first = text[i];
        if (!Platform::Ascii::isLetter(first) && first != u'_' && first != u':')
            return none;
        while (i < end
               && (Platform::Ascii::isAlphanumeric(text[i]) || text[i] == u'_' || text[i] == u'.' || text[i] == u':'
                   || text[i] == u'-'))
            ++i;
        const qsizetype beforeValue = skipSpace(i);
        if (beforeValue >= end || text[beforeValue] != u'=')
            continue;
        i = skipSpace(beforeValue + 1);
        if (i >= end)
            return none;
        const char16_t quote = text[i];
        if (quote == u'"' || quote == u'\'') {
            const qsizetype j = find(quote == u'"' ? doubleQuote : singleQuote, quote, 0, i + 1);
            if (j >= end)
                return none;
            i = j + 1;
        } else {
            const qsizetype valueStart = i;
            while (i < end && !isSpace(text[i]) && text[i] != u'"' && text[i] != u'\'' && text[i] != u'='
                   && text[i] != u'<' && text[i] != u'>' && text[i] != u'`')
                ++i;
            if (i == valueStart)
                return none;
        }
    }
}

std::optional<MarkdownInline> Scan::angleConstruct(qsizetype at)
{
    MarkdownInline span;
    span.markerRanges.reserve(2);
    const qsizetype k = find(greater, u'>', 0, at + 1);
    // An autolink holds neither a line feed nor a "<".
    if (k < end && find(less, u'<', 0, at + 1) > k && find(lineFeed, u'\n', 0, at + 1) > k) {
        const QStringView inner = QStringView(context.text).sliced(at + 1, k - at - 1);
        // An autolink's destination is its text as written
        // ("<MAILTO:A@B.C>", "<localhost:5001/x>"); a bare address gets
        // "mailto:" before it.
        if (isAbsoluteURI(inner) || isEmailAddress(inner)) {
            const QString destination
                = isAbsoluteURI(inner) ? context.repeated(inner) : QStringLiteral("mailto:").append(inner);
            span.range = TextRange{at, k + 1 - at};
            span.contentRange = TextRange{at + 1, k - at - 1};
            span.markerRanges = {TextRange{at, 1}, TextRange{k, 1}};
            span.kind = MarkdownInlineKinds::Link{destination, std::nullopt};
            span.children = {textSpan(span.contentRange)};
            return span;
        }
    }
    // A tag as HTML writes it, attributes checked ("<a h*#ref>" is text);
    // a comment, a processing instruction, a declaration or character data.
    const qsizetype stop = rawHTMLEnd(at);
    if (stop < 0)
        return std::nullopt;
    span.range = TextRange::fromBounds(at, stop);
    span.contentRange = TextRange::fromBounds(at + 1, stop - 1);
    span.markerRanges = {TextRange{at, 1}, TextRange{stop - 1, 1}};
    span.kind = MarkdownInlineKinds::Html{repeatedTextOf(context, span.contentRange)};
    return span;
}

std::optional<MarkdownInline> Scan::latex(qsizetype at)
{
    if (!context.options.latex)
        return std::nullopt;
    const std::optional<InlineParser::LatexOpener> opener
        = InlineParser::latexOpener(QStringView(text + at, end - at), 0);
    if (!opener)
        return std::nullopt;
    const qsizetype s = at + opener->length;
    if (s >= end)
        return std::nullopt;
    qsizetype j;
    if (text[at] == u'\\')
        j = find(opener->display ? backslashBracket : backslashParen, u'\\', opener->closer[1].unicode(), s);
    else
        j = opener->display ? find(doubleDollar, u'$', u'$', s) : find(dollar, u'$', 0, s);
    if (j >= end || (text[at] == u'$' && j <= s))
        return std::nullopt;
    const qsizetype length = opener->closer.size();
    MarkdownInline span;
    span.kind = MarkdownInlineKinds::Latex{textOf(context, TextRange::fromBounds(s, j)), opener->display};
    span.range = TextRange{at, j + length - at};
    span.contentRange = TextRange::fromBounds(s, j);
    span.markerRanges = {TextRange{at, opener->length}, TextRange{j, length}};
    return span;
}

qsizetype Scan::closingTildeRun(qsizetype count, qsizetype from)
{
    LiteralCache& cache = tildeRuns[count - 1];
    if (cache.from >= 0 && cache.from <= from && from <= cache.found)
        return cache.found;
    qsizetype j = from;
    while (j < end) {
        j = findFirstOf(text, j, end, u'~');
        if (j == end)
            break;
        // An escaped tilde ("\~") closes nothing.
        qsizetype backslashes = 0;
        while (j - backslashes > start && text[j - backslashes - 1] == u'\\')
            ++backslashes;
        if (backslashes % 2 == 1) {
            ++j;
            continue;
        }
        // Two tildes close at the first pair; a single one only as a run
        // of its own after a word ("~5 to ~10" strikes nothing).
        if (count == 2) {
            if (j + 1 < end && text[j + 1] == u'~')
                break;
            ++j;
            continue;
        }
        qsizetype runEnd = j;
        while (runEnd < end && text[runEnd] == u'~')
            ++runEnd;
        if (runEnd - j == 1 && !isWhitespaceUnit(text[j - 1]))
            break;
        j = runEnd;
    }
    cache = LiteralCache{from, j};
    return j;
}

std::optional<MarkdownInline> Scan::pairedSpan(qsizetype at, char16_t marker)
{
    if (marker == u'~') {
        // One or two tildes, closed by a run of the same length: "~~~a~~~"
        // strikes nothing, nor does a tilde before white space.
        // Inside a run (after an unescaped tilde that ends no span) no
        // span opens: "~~~a~~~" strikes nothing, "~~a~~~~b~~" twice.
        if (at > start && at != lastAtomEnd && text[at - 1] == u'~') {
            qsizetype backslashes = 0;
            while (at - 1 - backslashes > start && text[at - 2 - backslashes] == u'\\')
                ++backslashes;
            if (backslashes % 2 == 0)
                return std::nullopt;
        }
        qsizetype n = 0;
        while (at + n < end && text[at + n] == u'~')
            ++n;
        if (n > 2 || at + n >= end || (n == 1 && isWhitespaceUnit(text[at + 1])))
            return std::nullopt;
        const qsizetype j = closingTildeRun(n, at + n);
        if (j >= end || j <= at + n)
            return std::nullopt;
        MarkdownInline span;
        span.kind = MarkdownInlineKinds::Strikethrough{};
        span.range = TextRange{at, j + n - at};
        span.contentRange = TextRange::fromBounds(at + n, j);
        span.markerRanges = {TextRange{at, n}, TextRange{j, n}};
        return span;
    }
    const qsizetype s = at + 2;
    if (s >= end)
        return std::nullopt;
    const qsizetype j = find(equals, marker, marker, s);
    if (j >= end || j <= s)
        return std::nullopt;
    MarkdownInline span;
    span.kind = MarkdownInlineKinds::Highlight{};
    span.range = TextRange{at, j + 2 - at};
    span.contentRange = TextRange::fromBounds(s, j);
    span.markerRanges = {TextRange{at, 2}, TextRange{j, 2}};
    return span;
}

MarkdownInlineList Scan::children(TextRange content)
{
    return nestedSpans(shared, content);
}

MarkdownInlineList nestedSpans(Shared& shared, TextRange content)
{
    const std::optional<TextRange> range = clipped(content, shared.textLength);
    if (!range)
        return {};
    if (NestingGuard::atLimit())
        return {textSpan(*range)};
    NestingGuard guard;
    return parseRange(shared, *range);
}

bool takesChildren(const MarkdownInlineKind& kind)
{
    namespace K = MarkdownInlineKinds;
    return kind.is<K::Link>() || kind.is<K::Emphasis>() || kind.is<K::Highlight>() || kind.is<K::Strikethrough>();
}

void fillChildren(Shared& shared, MarkdownInlineList& spans)
{
    // Most runs of spans are plain text: a list without a span that takes
    // children is never written to (writing would detach it), and the nested
    // parses need no scan of their own (each made one, nine caches cleared,
    // for nothing).
    const auto needsChildren = [&](qsizetype index) {
        const MarkdownInline& span = spans.at(index);
        return span.children.isEmpty() && takesChildren(span.kind);
    };
    for (qsizetype index = 0; index < spans.size(); ++index) {
        if (!needsChildren(index))
            continue;
        const bool linkText = spans.at(index).kind.is<MarkdownInlineKinds::Link>();
        shared.linkTextDepth += linkText;
        MarkdownInlineList children = nestedSpans(shared, spans.at(index).contentRange);
        shared.linkTextDepth -= linkText;
        spans[index].children = std::move(children);
    }
}

MarkdownInlineList parseRange(Shared& shared, TextRange range, qsizetype scanFrom)
{
    MarkdownInlineList spans;
    {
        InlineParser::ClaimedIndex claimed;
        SpanBuffer atoms;
        EmphasisMatches emphasis;
        qsizetype firstDelimiter = -1;
        {
            Scan scan(shared, range);
            scan.scanFrom = scanFrom;
            scan.scanAtoms(atoms, claimed, true);
            firstDelimiter = scan.firstDelimiter;
        }
        // Delimiter runs are looked for from the first "*" or "_" the atom
        // scan met outside the atoms: before it there is none.
        if (firstDelimiter >= 0)
            matchEmphasisRuns(shared, TextRange::fromBounds(firstDelimiter, range.end()), claimed.ranges(), emphasis);
        if (!emphasis.isEmpty())
            return emphasisLevels(shared, atoms, emphasis, range);
        // Past the first delimiter the atoms lack their gap spans: the merge
        // fills them in.
        spans = firstDelimiter < 0 ? atoms.takeList() : mergedWithEmphasis(atoms, emphasis, range);
    }
    // The scan's buffers are gone before the nested parses begin.
    fillChildren(shared, spans);
    return spans;
}

} // namespace InlineScanning

void InlineParser::ClaimedIndex::add(TextRange range)
{
    // Scans claim in ascending order, so this is almost always an append.
    if (m_ranges.isEmpty() || m_ranges.back().location <= range.location) {
        m_ranges.push_back(range);
        return;
    }
    const auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), range,
                                     [](TextRange a, TextRange b) { return a.location < b.location; });
    m_ranges.insert(it, range);
}

bool InlineParser::ClaimedIndex::contains(qsizetype position) const
{
    size_t low = 0;
    size_t high = size_t(m_ranges.size());
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const TextRange& range = m_ranges[middle];
        if (position < range.location)
            high = middle;
        else if (position < range.end())
            return true;
        else
            low = middle + 1;
    }
    return false;
}

std::optional<InlineParser::LatexOpener> InlineParser::latexOpener(QStringView text, qsizetype at)
{
    if (at + 1 < text.size() && text[at] == u'\\') {
        if (text[at + 1] == u'(')
            return LatexOpener{2, u"\\)", false};
        if (text[at + 1] == u'[')
            return LatexOpener{2, u"\\]", true};
        return std::nullopt;
    }
    if (at >= text.size() || text[at] != u'$')
        return std::nullopt;
    if (at + 1 < text.size() && text[at + 1] == u'$')
        return LatexOpener{2, u"$$", true};
    if (at + 1 < text.size()) {
        const char16_t next = text[at + 1].unicode();
        if (next == u' ' || next == u'\t' || next == u'\n')
            return std::nullopt;
        if (!QChar::isSurrogate(next) && Platform::Unicode::isDecimalDigit(next))
            return std::nullopt;
    }
    return LatexOpener{1, u"$", false};
}

MarkdownInlineList InlineParser::parse(TextRange range, const Context& context)
{
    const std::optional<TextRange> clippedRange = clipped(range, context.text.size());
    if (!clippedRange)
        return {};
    // Many blocks (most headings and list items) hold nothing but
    // text: told by one sweep, they skip the scan's set-up, and the others
    // begin their scan where the sweep stopped.
    const auto* text = reinterpret_cast<const char16_t*>(context.text.utf16());
    const qsizetype first = firstCandidate(text, clippedRange->location, clippedRange->end(), context.text.size());
    if (first == clippedRange->end()) {
        MarkdownInlineList spans;
        spans.reserve(1);
        MarkdownInline& span = spans.emplace_back();
        span.range = *clippedRange;
        span.contentRange = *clippedRange;
        return spans;
    }
    Shared shared(context, *clippedRange);
    return parseRange(shared, *clippedRange, first);
}

MarkdownInlineList InlineParser::scanAtoms(TextRange range, const Context& context, ClaimedIndex& claimed)
{
    const std::optional<TextRange> clippedRange = clipped(range, context.text.size());
    if (!clippedRange)
        return {};
    Shared shared(context, *clippedRange);
    Scan scan(shared, *clippedRange);
    SpanBuffer buffer;
    scan.scanAtoms(buffer, claimed);
    MarkdownInlineList atoms = buffer.takeList();
    fillChildren(shared, atoms);
    return atoms;
}

namespace {

// A recogniser run on its own: a scan from `at` to `end`.
template <typename Recognise>
std::optional<MarkdownInline> recogniseAlone(qsizetype at, qsizetype end, const InlineParser::Context& context,
                                             Recognise recognise)
{
    const qsizetype stop = std::min(end, context.text.size());
    if (at < 0 || at >= stop)
        return std::nullopt;
    Shared shared(context, TextRange::fromBounds(at, stop));
    Scan scan(shared, shared.range);
    std::optional<MarkdownInline> span = recognise(scan);
    if (span && span->children.isEmpty() && takesChildren(span->kind))
        span->children = scan.children(span->contentRange);
    return span;
}

} // namespace

std::optional<MarkdownInline> InlineParser::escape(qsizetype at, qsizetype end, const Context& context)
{
    return recogniseAlone(at, end, context, [at](Scan& scan) { return scan.escape(at); });
}

std::optional<MarkdownInline> InlineParser::codeSpan(qsizetype at, qsizetype end, const Context& context)
{
    return recogniseAlone(at, end, context, [at](Scan& scan) { return scan.codeSpan(at); });
}

std::optional<MarkdownInline> InlineParser::angleConstruct(qsizetype at, qsizetype end, const Context& context)
{
    return recogniseAlone(at, end, context, [at](Scan& scan) { return scan.angleConstruct(at); });
}

std::optional<MarkdownInline> InlineParser::latex(qsizetype at, qsizetype end, const Context& context)
{
    return recogniseAlone(at, end, context, [at](Scan& scan) { return scan.latex(at); });
}

std::optional<MarkdownInline> InlineParser::bracketConstruct(qsizetype at, qsizetype end, const Context& context)
{
    return recogniseAlone(at, end, context, [at](Scan& scan) { return scan.bracketConstruct(at); });
}

std::optional<MarkdownInline> InlineParser::wikiLink(qsizetype at, qsizetype end, const Context& context)
{
    return recogniseAlone(at, end, context, [at](Scan& scan) { return scan.wikiLink(at); });
}

std::optional<MarkdownInline> InlineParser::footnoteReference(qsizetype at, qsizetype end, const Context& context)
{
    return recogniseAlone(at, end, context, [at](Scan& scan) { return scan.footnoteReference(at); });
}

std::vector<MarkdownInlineNode> InlineParser::nodes(TextRange range, const Context& context)
{
    return toNodes(parse(range, context), context);
}

std::vector<MarkdownInlineNode> InlineParser::toNodes(const MarkdownInlineList& spans, const Context& context)
{
    namespace Kinds = MarkdownInlineKinds;
    namespace Nodes = MarkdownInlineNodes;
    std::vector<MarkdownInlineNode> result;
    result.reserve(spans.size());
    for (const MarkdownInline& span : spans) {
        const MarkdownInlineKind& kind = span.kind;
        if (kind.is<Kinds::Text>()) {
            const std::optional<TextRange> content = clipped(span.contentRange, context.text.size());
            result.emplace_back(Nodes::Text{content ? textOf(context, *content) : QString()});
        } else if (const auto* code = kind.as<Kinds::Code>()) {
            result.emplace_back(Nodes::Code{code->code});
        } else if (const auto* emphasis = kind.as<Kinds::Emphasis>()) {
            result.emplace_back(Nodes::Emphasis{emphasis->emphasis, toNodes(span.children, context)});
        } else if (kind.is<Kinds::Strikethrough>()) {
            result.emplace_back(Nodes::Strikethrough{toNodes(span.children, context)});
        } else if (kind.is<Kinds::Highlight>()) {
            result.emplace_back(Nodes::Highlight{toNodes(span.children, context)});
        } else if (const auto* link = kind.as<Kinds::Link>()) {
            result.emplace_back(Nodes::Link{link->destination, link->title, toNodes(span.children, context)});
        } else if (const auto* wiki = kind.as<Kinds::WikiLink>()) {
            result.emplace_back(Nodes::WikiLink{wiki->target, wiki->display});
        } else if (const auto* image = kind.as<Kinds::Image>()) {
            result.emplace_back(Nodes::Image{image->source, image->alt, image->isEmbed});
        } else if (const auto* latex = kind.as<Kinds::Latex>()) {
            result.emplace_back(Nodes::Latex{latex->source, latex->isBlock});
        } else if (const auto* footnote = kind.as<Kinds::FootnoteReference>()) {
            result.emplace_back(Nodes::FootnoteReference{footnote->label});
        } else if (const auto* html = kind.as<Kinds::Html>()) {
            result.emplace_back(Nodes::Html{html->html});
        } else if (const auto* escape = kind.as<Kinds::Escape>()) {
            result.emplace_back(Nodes::Escape{escape->character});
        } else if (const auto* extension = kind.as<Kinds::ExtensionSpan>()) {
            result.emplace_back(Nodes::ExtensionSpan{extension->identifier, toNodes(span.children, context)});
        } else if (kind.is<Kinds::SoftBreak>()) {
            result.emplace_back(Nodes::SoftBreak{});
        } else {
            result.emplace_back(Nodes::HardBreak{});
        }
    }
    return result;
}

} // namespace MarkdownEngine
