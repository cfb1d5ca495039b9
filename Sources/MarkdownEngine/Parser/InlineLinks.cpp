// The atoms that begin with a square bracket: inline and reference links,
// wiki links, footnote references and images.

#include "InlineParser.h"

#include "InlineScanning.h"
#include "HTMLEntities.h"
#include "MarkdownDocument.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Unicode.h>

namespace MarkdownEngine {

using namespace InlineScanning;

namespace InlineScanning {

qsizetype longestLinkLabel(const Context& context)
{
    if (context.longestLinkLabel < 0) {
        qsizetype longest = 0;
        for (auto it = context.linkDefinitions.cbegin(); it != context.linkDefinitions.cend(); ++it)
            longest = std::max(longest, it.key().size());
        context.longestLinkLabel = longest;
    }
    return context.longestLinkLabel;
}

namespace {

// The key of a reference label as definitions are stored (lower-cased, each
// run of white space one space and none at either end), to look them up
// with. A label of ASCII alone with nothing to collapse, nearly every one,
// is lower-cased into room of its own: a string on the heap for each
// reference, let go at once, cost more than the look-up.
class LabelLookup {
public:
    // False when the label is longer than twice every defined key
    // (lower-casing never shrinks a code point below one unit, so it can
    // hardly match; skipping it keeps nested brackets from lower-casing the
    // block over and over).
    bool read(const Context& context, TextRange label)
    {
        if (label.length > 2 * longestLinkLabel(context))
            return false;
        const QStringView text = QStringView(context.text).sliced(label.location, label.length);
        const qsizetype size = plainLabelKey(text, m_units, qsizetype(std::size(m_units)));
        m_key = size >= 0 ? QString::fromRawData(reinterpret_cast<const QChar*>(m_units), size)
                          : InlineScanning::linkLabelKey(text);
        return true;
    }
    // Valid while this lives.
    const QString& key() const { return m_key; }

private:
    char16_t m_units[128];
    QString m_key;
};

// The key a reference link with its text in [at + 1, j) reads, with the end
// of the construct; the second bracket pair, when there is one, in `second`.
struct ReferenceKey {
    TextRange label;
    qsizetype constructEnd;
    std::optional<TextRange> second;
};

ReferenceKey referenceKeyRange(Shared& shared, qsizetype at, qsizetype j, qsizetype end)
{
    ReferenceKey key{TextRange::fromBounds(at + 1, j), j + 1, std::nullopt};
    if (j + 1 < end && shared.text[j + 1] == u'[') {
        if (const std::optional<qsizetype> second = shared.bracketCloser(j + 1, end)) {
            const qsizetype q = *second;
            if (q > j + 2)
                key.label = TextRange::fromBounds(j + 2, q);
            key.second = TextRange{j + 1, q - j};
            key.constructEnd = q + 1;
        }
    }
    return key;
}

// Whether the "[" at `x` opens a link by its brackets and what follows them:
// not an image's, a wiki link's, a footnote's or an escaped one.
// `byBrackets`: its brackets and what follows them are known to make a link.
bool opensLink(Shared& shared, qsizetype x, bool byBrackets)
{
    const char16_t* text = shared.text;
    const qsizetype end = shared.range.end();
    const char16_t before = x > shared.range.location ? text[x - 1] : 0;
    const char16_t after = x + 1 < end ? text[x + 1] : 0;
    if (before == u'!' || before == u'\\' || after == u'^')
        return false;
    if (shared.context.options.wikiLinks && (after == u'[' || before == u'['))
        return false;
    if (byBrackets)
        return true;
    const std::optional<qsizetype> closer = shared.bracketCloser(x, end);
    if (!closer)
        return false;
    const qsizetype j = *closer;
    if (j + 1 < end && text[j + 1] == u'(' && shared.inlineLinkTail(j + 1, end))
        return true;
    if (shared.context.linkDefinitions.isEmpty())
        return false;
    LabelLookup lookup;
    return lookup.read(shared.context, referenceKeyRange(shared, x, j, end).label)
           && shared.context.linkDefinitions.contains(lookup.key());
}

} // namespace

std::optional<LinkTail> Shared::inlineLinkTail(qsizetype paren, qsizetype end)
{
    if (paren + 1 > end)
        return std::nullopt;
    const QStringView rest(text + paren + 1, end - paren - 1);
    if (tailBudget > 0) {
        qsizetype read = 0;
        std::optional<LinkTail> tail = linkTail(rest, false, read, &context.repeated);
        tailBudget -= read;
        if (tail)
            tail->closer += paren + 1;
        return tail;
    }
    // Past the budget a tail ends at the ")" balancing the "(", found by
    // the sweep of all parentheses: "[a](b[a](b[a](b…" stays linear.
    const std::optional<qsizetype> closer = parenCloser(paren, end);
    if (!closer)
        return std::nullopt;
    qsizetype read = 0;
    std::optional<LinkTail> tail = linkTail(rest.first(*closer - paren - 1), true, read, &context.repeated);
    if (!tail || tail->closer != *closer - paren - 1)
        return std::nullopt;
    tail->closer = *closer;
    return tail;
}

bool Shared::holdsLinkOpener(qsizetype from, qsizetype to)
{
    if (linkOpenersSweptTo < range.location)
        linkOpenersSweptTo = range.location;
    while (linkOpenersSweptTo < to) {
        const qsizetype x = findFirstOf(text, linkOpenersSweptTo, to, u'[');
        linkOpenersSweptTo = x + 1;
        // The link asking opens one by its brackets: no second search.
        if (x < to && opensLink(*this, x, x == from))
            linkOpeners.push_back(x);
    }
    const auto found = std::upper_bound(linkOpeners.begin(), linkOpeners.end(), from);
    return found != linkOpeners.end() && *found < to;
}

std::optional<MarkdownInline> Scan::bracketConstruct(qsizetype at, bool forImage)
{
    const char16_t next = at + 1 < end ? text[at + 1] : 0;
    if (next == u'[' && context.options.wikiLinks)
        return wikiLink(at);
    if (next == u'^')
        return footnoteReference(at);

    const std::optional<qsizetype> closer = linkTextCloser(at);
    if (!closer)
        return std::nullopt;
    const qsizetype j = *closer;
    const TextRange content = TextRange::fromBounds(at + 1, j);
    // "[a [b](c) d](e)": the inner link is the link, the outer brackets text.
    const auto holdsLink = [&] { return !forImage && shared.holdsLinkOpener(at, j); };

    MarkdownInline span;
    span.contentRange = content;
    span.markerRanges = {TextRange{at, 1}, TextRange{j, 1}};

    if (j + 1 < end && text[j + 1] == u'(') {
        // Not of the form "(destination title)": maybe a reference,
        // "[foo](not a link)" with "foo" defined.
        if (std::optional<LinkTail> tail = shared.inlineLinkTail(j + 1, end)) {
            if (holdsLink())
                return std::nullopt;
            const qsizetype p = tail->closer;
            span.kind = MarkdownInlineKinds::Link{std::move(tail->destination.destination),
                                                  std::move(tail->destination.title)};
            span.range = TextRange{at, p + 1 - at};
            span.markerRanges.append(TextRange{j + 1, p - j});
            return span;
        }
    }

    const QHash<QString, QString>& definitions = context.linkDefinitions;
    if (definitions.isEmpty())
        return std::nullopt;
    const ReferenceKey reference = referenceKeyRange(shared, at, j, end);
    if (reference.second)
        span.markerRanges.append(*reference.second);
    LabelLookup lookup;
    if (!lookup.read(context, reference.label))
        return std::nullopt;
    const auto definition = definitions.constFind(lookup.key());
    if (definition == definitions.cend() || holdsLink())
        return std::nullopt;
    const auto title = context.linkTitles.constFind(lookup.key());
    span.kind = MarkdownInlineKinds::Link{
        definition.value(), title == context.linkTitles.cend() ? std::nullopt : std::optional<QString>(*title)};
    span.range = TextRange::fromBounds(at, reference.constructEnd);
    return span;
}

std::optional<qsizetype> Scan::linkTextCloser(qsizetype at)
{
    const std::optional<qsizetype> closer = shared.bracketCloser(at, end);
    if (shared.precedenceBudget <= 0)
        return closer;
    // Most link texts hold no "`" or "<": their "]" is the swept one.
    const qsizetype limit = closer ? *closer : end;
    const qsizetype first = findFirstOf(text, at + 1, limit, u'`', u'<');
    shared.precedenceBudget -= first - at;
    if (first == limit)
        return closer;
    // Walk the brackets again from the "[", stepping over each code span,
    // autolink and raw HTML as the scan will find it.
    qsizetype depth = 1;
    qsizetype x = at + 1;
    for (; x < end; ++x) {
        x = findFirstOf(text, x, end, u'\\', u'[', u']', u'\n', u'`', u'<');
        if (x == end)
            break;
        const char16_t c = text[x];
        if (c == u'\\') {
            ++x;
        } else if (c == u'[') {
            ++depth;
        } else if (c == u']') {
            if (--depth == 0)
                break;
        } else if (c == u'\n') {
            if (depth == 1) {
                x = end;
                break;
            }
        } else if (const std::optional<MarkdownInline> atom = c == u'`' ? codeSpan(x) : angleConstruct(x)) {
            x = atom->range.end() - 1;
        } else {
            // A backtick run that opens no code span is text as a whole.
            while (c == u'`' && x + 1 < end && text[x + 1] == u'`')
                ++x;
        }
    }
    shared.precedenceBudget -= std::min(x + 1, end) - at;
    if (x >= end)
        return std::nullopt;
    return x;
}

std::optional<MarkdownInline> Scan::wikiLink(qsizetype at)
{
    if (at + 1 >= end)
        return std::nullopt;
    const std::optional<qsizetype> closer = shared.bracketCloser(at + 1, end);
    if (!closer)
        return std::nullopt;
    const qsizetype j = *closer;
    if (j + 1 >= end || text[j + 1] != u']')
        return std::nullopt;
    if (j <= at + 2 || find(lineFeed, u'\n', 0, at + 2) < j)
        return std::nullopt;
    const QStringView inner = QStringView(context.text).sliced(at + 2, j - at - 2);
    const qsizetype bar = inner.indexOf(u'|');
    const QStringView target = trimmedHorizontal(bar < 0 ? inner : inner.first(bar));
    if (target.isEmpty())
        return std::nullopt;
    const QStringView display = bar < 0 ? target : trimmedHorizontal(inner.sliced(bar + 1));

    MarkdownInline span;
    span.kind = MarkdownInlineKinds::WikiLink{target.toString(), display.toString()};
    span.range = TextRange{at, j + 2 - at};
    span.contentRange = TextRange::fromBounds(at + 2, j);
    span.markerRanges = {TextRange{at, 2}, TextRange{j, 2}};
    span.children = {textSpan(span.contentRange)};
    return span;
}

std::optional<MarkdownInline> Scan::footnoteReference(qsizetype at)
{
    const std::optional<qsizetype> closer = shared.bracketCloser(at, end);
    if (!closer || *closer <= at + 2)
        return std::nullopt;
    const qsizetype j = *closer;
    MarkdownInline span;
    span.kind = MarkdownInlineKinds::FootnoteReference{textOf(context, TextRange::fromBounds(at + 2, j))};
    span.range = TextRange{at, j + 1 - at};
    span.contentRange = TextRange::fromBounds(at + 2, j);
    span.markerRanges = {TextRange{at, 2}, TextRange{j, 1}};
    return span;
}

std::optional<MarkdownInline> Scan::image(qsizetype at)
{
    std::optional<MarkdownInline> link = bracketConstruct(at + 1, true);
    if (!link)
        return std::nullopt;
    const auto* payload = link->kind.as<MarkdownInlineKinds::Link>();
    if (!payload)
        return std::nullopt;

    QString source = payload->destination.value_or(QString());
    const QString content = textOf(context, link->contentRange);
    // The description is parsed as a note of its own for its readable text;
    // that parse counts towards the nesting bound like any nested parse.
    static thread_local int descriptionDepth = 0;
    QString alt;
    if (NestingGuard::atLimit() || descriptionDepth >= InlineParser::maximumDescriptionDepth) {
        alt = content;
        alt.replace(u'\n', u' ');
    } else {
        NestingGuard guard;
        ++descriptionDepth;
        alt = MarkdownDocument::plainText(content);
        --descriptionDepth;
    }

    MarkdownInline span;
    const bool isEmbed = !source.isEmpty();
    span.kind = MarkdownInlineKinds::Image{std::move(source), std::move(alt), isEmbed, payload->title};
    span.range = TextRange{at, link->range.length + 1};
    span.contentRange = link->contentRange;
    span.markerRanges.reserve(link->markerRanges.size() + 1);
    span.markerRanges.append(TextRange{at, 2});
    span.markerRanges.append(link->markerRanges);
    return span;
}

} // namespace InlineScanning

namespace {

std::optional<qsizetype> closerIn(const QString& text, qsizetype from, qsizetype end, char16_t open, char16_t close,
                                  bool lineFeedFailsAll)
{
    if (from < 0)
        return std::nullopt;
    qsizetype read = 0;
    return InlineScanning::directCloser(reinterpret_cast<const char16_t*>(text.utf16()), from,
                                        std::min(end, text.size()), open, close, lineFeedFailsAll, read);
}

} // namespace

std::optional<qsizetype> InlineParser::matchingParen(qsizetype from, qsizetype end, const Context& context)
{
    return closerIn(context.text, from, end, u'(', u')', true);
}

std::optional<qsizetype> InlineParser::matchingBracket(qsizetype from, qsizetype end, const Context& context)
{
    return closerIn(context.text, from, end, u'[', u']', false);
}

namespace {

bool isLinkSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The first unit at or after `from` that may end a destination written
// without angle brackets or needs a look of its own (white space, a control
// character, a backslash or a parenthesis), sixteen units at a time, or
// `size`. A unit above U+00FF may be stopped at too; the caller looks at
// each unit stopped at.
qsizetype skipDestinationUnits(const char16_t* units, qsizetype from, qsizetype size)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i erase = _mm_set1_epi8(0x7F);
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('(');
    const __m128i close = _mm_set1_epi8(')');
    for (; i + 16 <= size; i += 16) {
        const __m128i narrowed = narrowedUnits(units + i);
        __m128i hits = _mm_cmpeq_epi8(_mm_min_epu8(narrowed, space), narrowed);
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(narrowed, erase));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(narrowed, backslash));
        hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(narrowed, open), _mm_cmpeq_epi8(narrowed, close)));
        if (_mm_movemask_epi8(hits) != 0)
            return i + firstHit(hits);
    }
#endif
    for (; i < size; ++i) {
        const char16_t c = units[i];
        if (c <= 0x20 || c == 0x7F || c == u'\\' || c == u'(' || c == u')')
            return i;
    }
    return size;
}

} // namespace

namespace InlineScanning {

// What follows the "(" of an inline link as links are read elsewhere: white
// space, a destination in "<…>" or a run without white space whose
// parentheses balance, then optionally white space and a title in double
// quotes, apostrophes or parentheses, white space and the ")". `text`
// starts after the "("; with `endCloses` its end stands for the ")". None
// when the text is not of that form; `read` counts the units looked at.
std::optional<LinkTail> linkTail(QStringView text, bool endCloses, qsizetype& read, RepeatedStrings* repeated)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    const auto closesAt = [&](qsizetype at) -> bool {
        read += std::min(at + 1, size);
        return at < size ? text[at] == u')' : endCloses;
    };
    while (i < size && isLinkSpace(text[i]))
        ++i;
    if (closesAt(i))
        return LinkTail{i, {QString(), std::nullopt}};
    QStringView destination;
    if (text[i] == u'<') {
        const qsizetype start = ++i;
        for (; i < size && text[i] != u'>'; ++i) {
            if (text[i] == u'\n' || text[i] == u'<') {
                read += i;
                return std::nullopt;
            }
            if (text[i] == u'\\' && i + 1 < size && Platform::Ascii::isPunctuation(text[i + 1].unicode()))
                ++i;
        }
        if (i == size) {
            read += i;
            return std::nullopt;
        }
        destination = text.sliced(start, i - start);
        ++i;
    } else {
        const qsizetype start = i;
        int depth = 0;
        for (; i < size; ++i) {
            i = skipDestinationUnits(text.utf16(), i, size);
            if (i == size || isLinkSpace(text[i]) || text[i].unicode() < 0x20 || text[i].unicode() == 0x7F)
                break;
            if (text[i] == u'\\' && i + 1 < size && Platform::Ascii::isPunctuation(text[i + 1].unicode()))
                ++i;
            else if (text[i] == u'(')
                ++depth;
            else if (text[i] == u')' && --depth < 0)
                break;
        }
        if (depth > 0) {
            read += i;
            return std::nullopt;
        }
        destination = text.sliced(start, i - start);
    }
    InlineParser::Destination result{decodedIfNeeded(destination, repeated), std::nullopt};
    const qsizetype afterDestination = i;
    while (i < size && isLinkSpace(text[i]))
        ++i;
    if (closesAt(i))
        return LinkTail{i, std::move(result)};
    if (i == afterDestination || i == size)
        return std::nullopt;
    const char16_t open = text[i].unicode();
    const char16_t close = open == u'(' ? u')' : open;
    if (open != u'"' && open != u'\'' && open != u'(')
        return std::nullopt;
    const qsizetype start = ++i;
    for (; i < size && text[i] != close; ++i) {
        if (text[i] == u'\\' && i + 1 < size && Platform::Ascii::isPunctuation(text[i + 1].unicode()))
            ++i;
        else if (open == u'(' && text[i] == u'(')
            break;
    }
    if (i >= size || text[i] != close) {
        read += i;
        return std::nullopt;
    }
    result.title = decodedIfNeeded(text.sliced(start, i - start), repeated);
    ++i;
    while (i < size && isLinkSpace(text[i]))
        ++i;
    if (!closesAt(i))
        return std::nullopt;
    return LinkTail{i, std::move(result)};
}

} // namespace InlineScanning

namespace {

// The destination and title of the text between a link's parentheses when
// it is of the form links are read in elsewhere.
std::optional<InlineParser::Destination> strictDestination(QStringView text)
{
    qsizetype read = 0;
    std::optional<LinkTail> tail = linkTail(text, true, read);
    if (!tail || tail->closer != text.size())
        return std::nullopt;
    return std::move(tail->destination);
}

} // namespace

namespace InlineScanning {

QString unescapedLinkText(QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype at = findFirstOf(units, 0, size, u'\\', u'&');
    if (at == size)
        return text.toString();
    // Copied in runs between escapes and references (addresses with a
    // query hold many "&" that stand for themselves).
    QString result;
    result.reserve(size);
    QString decoded;
    qsizetype copied = 0;
    for (; at < size; at = findFirstOf(units, at, size, u'\\', u'&')) {
        if (units[at] == u'\\') {
            if (at + 1 < size && Platform::Ascii::isPunctuation(units[at + 1])) {
                result.append(text.sliced(copied, at - copied));
                copied = at + 1; // the escaped unit is kept, and escapes nothing
                ++at;
            }
            ++at;
        } else if (const qsizetype length = characterReferenceAt(text, at, decoded); length > 0) {
            result.append(text.sliced(copied, at - copied));
            result += decoded;
            at += length;
            copied = at;
        } else {
            ++at;
        }
    }
    result.append(text.sliced(copied));
    return result;
}

QString decodedIfNeeded(QStringView text, RepeatedStrings* repeated)
{
    const char16_t* units = text.utf16();
    if (findFirstOf(units, 0, text.size(), u'\\', u'&') == text.size())
        return repeated ? (*repeated)(text) : text.toString();
    return unescapedLinkText(text);
}

} // namespace InlineScanning

InlineParser::Destination InlineParser::splitDestination(QStringView text)
{
    // Escapes and character references count in the usual form; text that
    // is not of it is still a link, split the forgiving way below.
    if (std::optional<Destination> strict = strictDestination(text))
        return std::move(*strict);

    const auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    const auto trimQuotes = [&](QStringView piece, bool spacesToo) {
        qsizetype start = 0;
        qsizetype stop = piece.size();
        const auto trimmable = [&](QChar c) { return isQuote(c) || (spacesToo && c == u' '); };
        while (start < stop && trimmable(piece[start]))
            ++start;
        while (stop > start && trimmable(piece[stop - 1]))
            --stop;
        return piece.sliced(start, stop - start);
    };

    const QStringView trimmed = trimmedHorizontal(text);
    if (trimmed.isEmpty())
        return Destination{QString(), std::nullopt};

    if (trimmed.front() == u'<') {
        const qsizetype close = findFirstOf(trimmed.utf16(), 0, trimmed.size(), u'>');
        if (close < trimmed.size()) {
            Destination result{trimmed.sliced(1, close - 1).toString(), std::nullopt};
            const QStringView rest = trimmedHorizontal(trimmed.sliced(close + 1));
            if (!rest.isEmpty())
                result.title = trimQuotes(rest, false).toString();
            return result;
        }
    }

    // A double quote anywhere starts the title, else a single quote, else
    // a "(" when the text ends with ")": one walk finds the first of each.
    qsizetype doubleQuote = -1;
    qsizetype singleQuote = -1;
    qsizetype open = -1;
    const char16_t* units = trimmed.utf16();
    for (qsizetype i = findFirstOf(units, 0, trimmed.size(), u'"', u'\'', u'('); i < trimmed.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'"') {
            doubleQuote = i;
            break;
        }
        if (c == u'\'' && singleQuote < 0)
            singleQuote = i;
        else if (c == u'(' && open < 0)
            open = i;
    }
    if (const qsizetype split = doubleQuote >= 0 ? doubleQuote : singleQuote; split >= 0)
        return Destination{trimmedHorizontal(trimmed.first(split)).toString(),
                           trimQuotes(trimmed.sliced(split + 1), true).toString()};

    if (open >= 0 && trimmed.back() == u')') {
        return Destination{trimmedHorizontal(trimmed.first(open)).toString(),
                           trimmed.sliced(open + 1, trimmed.size() - open - 2).toString()};
    }
    return Destination{trimmed.toString(), std::nullopt};
}

} // namespace MarkdownEngine
