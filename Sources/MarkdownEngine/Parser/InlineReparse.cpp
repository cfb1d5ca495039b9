// A block's spans after an edit inside it, taken over from its spans before
// the edit: a keystroke in a paragraph a megabyte long costs a walk over its
// spans, not a parse of its text.
//
// The parse is a function of the range's text: an atom found at a position
// reads only from there on, up to its closer, and emphasis pairs the runs of
// "*" and "_" outside the atoms by their order and their two neighbours. An
// edit whose characters, and the two beside it, are none of those that start,
// close or pair a construct or decide one beside them (syntax units below)
// therefore moves every closer and every delimiter run without changing it.
// What it may change is a construct whose reading crosses it:
// - one that holds it: made again at its start, and taken only if it keeps
//   its extent (so the scan goes on after it as before); the spans inside
//   it are the nested parse of its content, taken over the same way;
// - one whose success hangs on the content it read across. Closers are found
//   by counting syntax units alone, so only what reads its content to decide
//   can turn: a reference label or wiki link (a "[" whose "]" lies after
//   the edit) and an angle construct (a "<" whose ">" does). One held
//   in a span that takes the edit (a link inside emphasis) turns that span's
//   nested parse too, so any of those sends the range to a whole parse. An
//   inline link's destination never decides whether it is one.

#include "InlineParser.h"

#include "InlineScanning.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace MarkdownEngine {

using namespace InlineScanning;

namespace {

// Units that start, close or pair a construct, or decide one beside them (an
// escape's backslash, the digit test after "$", a run's flanking), and the
// control characters (a line feed ends searches).
constexpr bool isSyntaxUnit(char16_t c)
{
    switch (c) {
    case u'!':
    case u'$':
    case u'(':
    case u')':
    case u'*':
    case u'<':
    case u'=':
    case u'>':
    case u'[':
    case u'\\':
    case u']':
    case u'_':
    case u'`':
    case u'~':
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

// Whether any of the sixteen units at `units` is one the walks below read.
inline bool holdsBracketOrAngle(const char16_t* units)
{
#if defined(__SSE2__)
    const __m128i narrowed = narrowedUnits(units);
    __m128i hits
        = _mm_or_si128(_mm_cmpeq_epi8(narrowed, _mm_set1_epi8('[')), _mm_cmpeq_epi8(narrowed, _mm_set1_epi8(']')));
    hits = _mm_or_si128(
        hits, _mm_or_si128(_mm_cmpeq_epi8(narrowed, _mm_set1_epi8('<')), _mm_cmpeq_epi8(narrowed, _mm_set1_epi8('>'))));
    hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(narrowed, _mm_set1_epi8('\\')),
                                           _mm_cmpeq_epi8(narrowed, _mm_set1_epi8('\n'))));
    return _mm_movemask_epi8(hits) != 0;
#else
    Q_UNUSED(units);
    return true;
#endif
}

// Whether the word around [from, to) (up to white space either side) holds
// what a bare address is met by: "://", "www." or "@". An address reads the
// units around it to decide where it starts and ends, so an edit there is
// parsed whole. Linear in the word's length.
bool touchesBareAddress(QStringView text, qsizetype from, qsizetype to, TextRange range)
{
    const auto isSpace = [](QChar c) { return isWhitespaceUnit(c.unicode()); };
    qsizetype start = from;
    while (start > range.location && !isSpace(text[start - 1]))
        --start;
    qsizetype stop = to;
    while (stop < range.end() && !isSpace(text[stop]))
        ++stop;
    const QStringView word = text.sliced(start, stop - start);
    return word.contains(u'@') || word.contains(u"://") || word.contains(u"www.", Qt::CaseInsensitive);
}

bool holdsSyntax(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isSyntaxUnit(c.unicode()); });
}

// The edit in the text after it: [at, oldEnd) became [at, newEnd).
struct EditedText {
    Shared& shared;
    qsizetype at;
    qsizetype oldEnd;
    qsizetype newEnd;
    qsizetype delta;
};

// Whether the bracket construct at `opener`, whose search found the "]" at
// `closer` past an edit of up to `margin` units, may succeed or fail by its
// content: a wiki link (its target) or a reference (its label) may; an
// inline link, a footnote reference and text too long to be any defined
// label cannot.
bool decidesByContent(const EditedText& edit, qsizetype opener, qsizetype closer, qsizetype end, qsizetype margin)
{
    const char16_t* text = edit.shared.text;
    const InlineParser::Context& context = edit.shared.context;
    if (context.options.wikiLinks) {
        // "[[" is only ever a wiki link, found by its inner bracket's "]]".
        if (text[opener + 1] == u'[')
            return false;
        if (opener > 0 && text[opener - 1] == u'[' && closer + 1 < end && text[closer + 1] == u']')
            return true;
    }
    if (text[opener + 1] == u'^')
        return closer - opener <= 3 + margin;
    if (closer + 1 < end && text[closer + 1] == u'(')
        return false;
    if (context.linkDefinitions.isEmpty())
        return false;
    // Too long a label fails; the label of "[…][label]" lies past the edit.
    return closer - opener - 1 - margin <= 2 * longestLinkLabel(context);
}

// Whether a construct that reads its content to decide, started in [from,
// to), may find its closer at or after `to` (in [to, end)): a "[" (its label
// or target decides) or a "<" (its inner text). One that finds none fails
// whatever its content. Brackets are paired as the forward searches pair
// them, walking back from `to`, and those left open are followed forward. A
// doubt answers yes: walking back a "]" after a backslash is not counted,
// and line feeds (which end bracket searches early) are ignored.
bool mayReadAcross(const EditedText& edit, qsizetype from, qsizetype to, qsizetype end)
{
    const char16_t* text = edit.shared.text;
    // Brackets still open at `to`, the innermost first.
    std::vector<qsizetype> openBrackets;
    qsizetype closingBrackets = 0;
    bool angleClosed = false;
    bool openAngle = false;
    for (qsizetype i = to - 1; i >= from; --i) {
        // Sixteen units at a time past those no search here reads.
        while (i - 16 >= from && !holdsBracketOrAngle(text + i - 15))
            i -= 16;
        const char16_t c = text[i];
        if (c > u']')
            continue;
        const bool escaped = i > from && text[i - 1] == u'\\';
        switch (c) {
        case u']':
            if (!escaped)
                ++closingBrackets;
            break;
        case u'[':
            if (closingBrackets > 0)
                --closingBrackets;
            else
                openBrackets.push_back(i);
            break;
        case u'>':
            angleClosed = true;
            break;
        case u'<':
            openAngle = openAngle || !angleClosed;
            break;
        default:
            break;
        }
    }
    if (openBrackets.empty() && !openAngle)
        return false;
    const qsizetype margin = edit.oldEnd - edit.at + edit.newEnd - edit.at;
    std::size_t closed = 0;
    // Forward, a backslash makes the bracket searches skip the unit after it
    // (a run of them just before `to` started after any opener); the search
    // for ">" reads every unit.
    qsizetype backslashes = 0;
    while (to - backslashes > from && text[to - backslashes - 1] == u'\\')
        ++backslashes;
    bool skipped = backslashes % 2 == 1;
    qsizetype brackets = 0;
    for (qsizetype i = to; i < end; ++i) {
        if (!skipped)
            while (i + 16 <= end && !holdsBracketOrAngle(text + i))
                i += 16;
        if (i >= end)
            break;
        const char16_t c = text[i];
        if (c > u']') {
            skipped = false;
            continue;
        }
        if (c == u'\n' || c == u'<')
            openAngle = false;
        else if (c == u'>' && openAngle)
            return true;
        if (std::exchange(skipped, false))
            continue;
        if (c == u'\\') {
            skipped = true;
        } else if (c == u'[') {
            ++brackets;
        } else if (c == u']') {
            if (brackets > 0)
                --brackets;
            else if (closed < openBrackets.size() && decidesByContent(edit, openBrackets[closed++], i, end, margin))
                return true;
        }
    }
    return false;
}

bool takeOver(const EditedText& edit, MarkdownInlineList& spans, TextRange range, qsizetype* holderIndex = nullptr,
              std::optional<qsizetype> answeredAt = std::nullopt);

// The children of `made`, a span holding the edit made again in place of one
// whose content was `contentBefore` with `childrenBefore`. `answeredAt` is
// where mayReadAcross answered no over the range holding `made`.
void childrenAfterEdit(const EditedText& edit, TextRange contentBefore, MarkdownInlineList childrenBefore,
                       MarkdownInline& made, Scan& scan, qsizetype answeredAt)
{
    if (!made.children.isEmpty() || !takesChildren(made.kind))
        return;
    const TextRange content = made.contentRange;
    if (!childrenBefore.isEmpty() && content.location == contentBefore.location) {
        if (contentBefore.end() <= edit.at && content == contentBefore) {
            made.children = std::move(childrenBefore);
            return;
        }
        if (contentBefore.location <= edit.at && edit.oldEnd <= contentBefore.end()
            && content.length == contentBefore.length + edit.delta) {
            // As Scan::children counts the nesting.
            if (NestingGuard::atLimit()) {
                made.children = {textSpan(content)};
                return;
            }
            NestingGuard guard;
            if (takeOver(edit, childrenBefore, content, nullptr, answeredAt))
                made.children = std::move(childrenBefore);
            else
                made.children = parseRange(edit.shared, content);
            return;
        }
    }
    made.children = scan.children(content);
}

// `spans`, those of a range holding the edit before it, become those of
// `range`, the same range after it; false (and `spans` unusable) when they
// cannot be taken over. `holderIndex` is given the index of the span made
// again. `answeredAt`: mayReadAcross answered no from that point over a
// range holding this one. Walked from the same point over a range inside
// that one, it meets the same units first, so its brackets and angles open
// at the point are among those and pair with the same closers: it answers
// no again, and the content of a span megabytes long, nested a few deep,
// is not walked once per level.
bool takeOver(const EditedText& edit, MarkdownInlineList& spans, TextRange range, qsizetype* holderIndex,
              std::optional<qsizetype> answeredAt)
{
    namespace Kinds = MarkdownInlineKinds;
    // The span holding the edit: the last one starting at or before it.
    const auto after = std::partition_point(spans.cbegin(), spans.cend(),
                                            [&](const MarkdownInline& span) { return span.range.location <= edit.at; });
    if (after == spans.cbegin())
        return false;
    const qsizetype index = after - spans.cbegin() - 1;
    if (edit.oldEnd > spans.at(index).range.end())
        return false;
    const bool isText = spans.at(index).kind.is<Kinds::Text>();
    const bool isEmphasis = spans.at(index).kind.is<Kinds::Emphasis>();
    // Atoms claim their range, so inside one nothing else was tried.
    const qsizetype walkedFrom = isText || isEmphasis ? edit.at : spans.at(index).range.location;
    if (answeredAt != walkedFrom && mayReadAcross(edit, range.location, walkedFrom, range.end()))
        return false;

    MarkdownInline& holder = spans[index];
    if (isText) {
        holder.range.length += edit.delta;
        holder.contentRange = holder.range;
    } else if (isEmphasis) {
        const TextRange content = holder.contentRange;
        if (edit.at < content.location || edit.oldEnd > content.end())
            return false;
        MarkdownInline made = holder;
        made.children.clear();
        made.range.length += edit.delta;
        made.contentRange.length += edit.delta;
        for (qsizetype slot = 0; slot < made.markerRanges.size(); ++slot)
            if (const TextRange marker = made.markerRanges[slot]; marker.location >= edit.oldEnd)
                made.markerRanges.set(slot, marker.shifted(edit.delta));
        Scan scan(edit.shared, range);
        childrenAfterEdit(edit, content, std::move(holder.children), made, scan, walkedFrom);
        holder = std::move(made);
    } else {
        Scan scan(edit.shared, range);
        std::optional<MarkdownInline> made = scan.atomAt(holder.range.location);
        if (!made || made->range != TextRange{holder.range.location, holder.range.length + edit.delta})
            return false;
        childrenAfterEdit(edit, holder.contentRange,
                          takesChildren(holder.kind) ? std::move(holder.children) : MarkdownInlineList{}, *made, scan,
                          walkedFrom);
        holder = std::move(*made);
    }
    if (edit.delta != 0)
        for (qsizetype later = index + 1; later < spans.size(); ++later)
            spans[later].shift(edit.delta);
    if (holderIndex)
        *holderIndex = index;
    return true;
}

} // namespace

MarkdownInlineList InlineParser::reparse(TextRange range, const Context& context, Previous previous, Edit edit,
                                         std::optional<TextRange>* remade)
{
    if (remade)
        remade->reset();
    const QString& text = context.text;
    const qsizetype delta = edit.inserted - edit.removed;
    const qsizetype newEnd = edit.location + edit.inserted;
    const bool inside = range.location >= 0 && range.length > 0 && range.end() <= text.size()
                        && previous.range == TextRange{range.location, range.length - delta}
                        && previous.removed.size() == edit.removed && edit.inserted >= 0
                        && edit.location >= range.location && edit.location + edit.removed <= previous.range.end()
                        && !previous.spans.isEmpty();
    if (inside && !holdsSyntax(previous.removed) && !holdsSyntax(QStringView(text).sliced(edit.location, edit.inserted))
        && (edit.location == 0 || !isSyntaxUnit(text[edit.location - 1].unicode()))
        && (newEnd == text.size() || !isSyntaxUnit(text[newEnd].unicode()))
        && !touchesBareAddress(text, edit.location, newEnd, range)) {
        Shared shared(context, range);
        const EditedText edited{shared, edit.location, edit.location + edit.removed, newEnd, delta};
        // Moved out of the previous spans' list, so that it is changed in place.
        MarkdownInlineList spans = std::move(previous.spans);
        qsizetype holder = 0;
        if (takeOver(edited, spans, range, &holder)) {
            if (remade)
                *remade = spans.at(holder).range;
            return spans;
        }
    }
    return parse(range, context);
}

} // namespace MarkdownEngine
