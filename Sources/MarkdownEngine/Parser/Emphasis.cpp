// Emphasis matching and the merge of atoms and emphasis into one covering
// list of spans.

#include "InlineParser.h"

#include "InlineScanning.h"

#include <algorithm>

namespace MarkdownEngine {

using namespace InlineScanning;

namespace {

std::pair<bool, bool> flankingOf(char16_t character, char16_t before, char16_t after)
{
    const bool beforeSpace = isWhitespaceUnit(before);
    const bool afterSpace = isWhitespaceUnit(after);
    const bool beforePunctuation = before != u'\n' && before != 0 && isPunctuationUnit(before);
    const bool afterPunctuation = after != u'\n' && after != 0 && isPunctuationUnit(after);
    const bool left = !afterSpace && (!afterPunctuation || beforeSpace || beforePunctuation);
    const bool right = !beforeSpace && (!beforePunctuation || afterSpace || afterPunctuation);
    if (character == u'*')
        return {left, right};
    return {left && (!right || beforePunctuation), right && (!left || afterPunctuation)};
}

} // namespace

namespace InlineScanning {

void collectDelimiters(const Shared& shared, TextRange range, std::span<const TextRange> claimed,
                       DelimiterBuffer& delimiters)
{
    const char16_t* text = shared.text;
    const qsizetype end = range.end();
    // Claimed ranges are sorted and disjoint, and positions only grow, so
    // one cursor replaces a search per run.
    size_t cursor = 0;
    qsizetype i = range.location;
    while (i < end) {
        const char16_t c = text[i];
        if (c != u'*' && c != u'_') {
            i = skipToEmphasisCharacter(text, i + 1, end);
            continue;
        }
        while (cursor < claimed.size() && claimed[cursor].end() <= i)
            ++cursor;
        if (cursor < claimed.size() && claimed[cursor].location <= i) {
            i = claimed[cursor].end();
            continue;
        }
        qsizetype runEnd = i;
        while (runEnd < end && text[runEnd] == c)
            ++runEnd;
        const char16_t before = i == 0 ? u'\n' : text[i - 1];
        const char16_t after = runEnd < end ? text[runEnd] : u'\n';
        const auto [canOpen, canClose] = flankingOf(c, before, after);
        delimiters.append(InlineParser::Delimiter{c, i, runEnd - i, canOpen, canClose});
        i = runEnd;
    }
}

void matchEmphasisRuns(const Shared& shared, TextRange range, std::span<const TextRange> claimed,
                       EmphasisMatches& matches)
{
    DelimiterBuffer delimiters;
    collectDelimiters(shared, range, claimed, delimiters);
    if (delimiters.isEmpty())
        return;
    QVarLengthArray<qsizetype, 32> openers;
    for (qsizetype index = 0; index < delimiters.size(); ++index) {
        const InlineParser::Delimiter& closer = delimiters[index];
        if (closer.canClose && !openers.empty()) {
            const InlineParser::Delimiter& opener = delimiters[openers.back()];
            openers.pop_back();
            // Either character closes either: "*a _b* c_" pairs "_" with "*".
            const qsizetype width = (opener.count >= 3 && closer.count >= 3)   ? 3
                                    : (opener.count >= 2 && closer.count >= 2) ? 2
                                                                               : 1;
            const qsizetype openerEnd = opener.location + opener.count;
            matches.push_back(EmphasisMatch{openerEnd - width, openerEnd, closer.location, width});
        } else if (closer.canOpen) {
            openers.push_back(index);
        }
    }
}

MarkdownInline EmphasisMatch::span() const
{
    MarkdownInline result;
    result.kind = MarkdownInlineKinds::Emphasis{width == 3   ? MarkdownEmphasis::boldItalic
                                                : width == 2 ? MarkdownEmphasis::bold
                                                             : MarkdownEmphasis::italic};
    result.range = TextRange{start, closerLocation + width - start};
    result.contentRange = TextRange{openerEnd, std::max<qsizetype>(0, closerLocation - openerEnd)};
    result.markerRanges = {TextRange{start, width}, TextRange{closerLocation, width}};
    return result;
}

MarkdownInlineList matchEmphasis(Shared& shared, TextRange range, std::span<const TextRange> claimed)
{
    EmphasisMatches matches;
    matchEmphasisRuns(shared, range, claimed, matches);
    MarkdownInlineList spans;
    spans.reserve(matches.size());
    for (const EmphasisMatch& match : matches)
        spans.append(match.span());
    return spans;
}

namespace {

// The walk of the merge: calls gap(from, to), match(index) or atom(span) for
// each span of the merged list, in order. Gap fillers among the atoms are
// ignored.
template <typename Gap, typename Match, typename Atom>
void walkMerge(SpanBuffer& atoms, const EmphasisMatches& emphasis, TextRange range, Gap gap, Match match, Atom atom)
{
    qsizetype cursor = range.location;
    const auto gapTo = [&](qsizetype location) {
        if (location > cursor)
            gap(cursor, location);
    };
    const auto takeMatch = [&](qsizetype e) {
        const EmphasisMatch& candidate = emphasis[e];
        if (candidate.start < cursor)
            return;
        gapTo(candidate.start);
        match(e);
        cursor = candidate.closerLocation + candidate.width;
    };
    qsizetype e = 0;
    for (MarkdownInline& span : atoms) {
        if (span.kind.is<MarkdownInlineKinds::Text>())
            continue;
        // Atoms come first on equal locations.
        for (; e < emphasis.size() && emphasis[e].start < span.range.location; ++e)
            takeMatch(e);
        if (span.range.location < cursor)
            continue;
        gapTo(span.range.location);
        cursor = span.range.end();
        atom(span);
    }
    for (; e < emphasis.size(); ++e)
        takeMatch(e);
    gapTo(range.end());
}

} // namespace

MarkdownInlineList mergedWithEmphasis(SpanBuffer& atoms, EmphasisMatches& emphasis, TextRange range)
{
    // Spans are made only for the emphasis that survives: on deeply nested
    // emphasis nearly every match is covered by an outer one.
    std::stable_sort(emphasis.begin(), emphasis.end(),
                     [](const EmphasisMatch& a, const EmphasisMatch& b) { return a.start < b.start; });
    // The list is held beside the atoms until they are moved over, so it is
    // counted first and made at its exact size: on a long line of inlines a
    // guess (or growing) held twice the spans' memory at the peak.
    qsizetype count = 0;
    walkMerge(
        atoms, emphasis, range, [&](qsizetype, qsizetype) { ++count; }, [&](qsizetype) { ++count; },
        [&](MarkdownInline&) { ++count; });
    MarkdownInlineList result;
    result.reserve(count);
    walkMerge(
        atoms, emphasis, range,
        [&](qsizetype from, qsizetype to) { result.append(textSpan(TextRange::fromBounds(from, to))); },
        [&](qsizetype e) { result.append(emphasis[e].span()); },
        [&](MarkdownInline& span) { result.append(std::move(span)); });
    return result;
}

} // namespace InlineScanning

std::pair<bool, bool> InlineParser::flanking(char16_t character, char16_t before, char16_t after, qsizetype count,
                                             qsizetype index, const Context& context)
{
    Q_UNUSED(count);
    Q_UNUSED(index);
    Q_UNUSED(context);
    return flankingOf(character, before, after);
}

std::pair<bool, bool> InlineParser::flanking(char16_t character, char16_t before, char16_t after)
{
    return flankingOf(character, before, after);
}

QList<InlineParser::Delimiter> InlineParser::collectDelimiters(TextRange range, const Context& context,
                                                               const ClaimedIndex& claimed)
{
    const std::optional<TextRange> clipped = range.intersection(TextRange{0, context.text.size()});
    if (!clipped || clipped->isEmpty())
        return {};
    Shared shared(context, *clipped);
    DelimiterBuffer delimiters;
    InlineScanning::collectDelimiters(shared, *clipped, claimed.ranges(), delimiters);
    return QList<InlineParser::Delimiter>(delimiters.begin(), delimiters.end());
}

MarkdownInlineList InlineParser::matchEmphasis(TextRange range, const Context& context, const ClaimedIndex& claimed)
{
    const std::optional<TextRange> clipped = range.intersection(TextRange{0, context.text.size()});
    if (!clipped || clipped->isEmpty())
        return {};
    Shared shared(context, *clipped);
    MarkdownInlineList spans = InlineScanning::matchEmphasis(shared, *clipped, claimed.ranges());
    fillChildren(shared, spans);
    return spans;
}

MarkdownInlineList InlineParser::merged(const MarkdownInlineList& atoms, const MarkdownInlineList& emphasis,
                                        TextRange range)
{
    // Atoms come sorted by location; emphasis comes in closing order. A
    // stable two-way merge (atoms first on equal locations) equals a stable
    // sort of the concatenation.
    const auto byLocation
        = [](const MarkdownInline& a, const MarkdownInline& b) { return a.range.location < b.range.location; };
    std::vector<const MarkdownInline*> atomOrder;
    atomOrder.reserve(size_t(atoms.size()));
    for (const MarkdownInline& atom : atoms)
        atomOrder.push_back(&atom);
    if (!std::is_sorted(atoms.begin(), atoms.end(), byLocation))
        std::stable_sort(atomOrder.begin(), atomOrder.end(),
                         [&](const MarkdownInline* a, const MarkdownInline* b) { return byLocation(*a, *b); });
    std::vector<const MarkdownInline*> emphasisOrder;
    emphasisOrder.reserve(size_t(emphasis.size()));
    for (const MarkdownInline& span : emphasis)
        emphasisOrder.push_back(&span);
    std::stable_sort(emphasisOrder.begin(), emphasisOrder.end(),
                     [&](const MarkdownInline* a, const MarkdownInline* b) { return byLocation(*a, *b); });

    MarkdownInlineList result;
    qsizetype cursor = range.location;
    const auto take = [&](const MarkdownInline& span) {
        if (span.range.location < cursor)
            return;
        if (span.range.location > cursor)
            result.append(textSpan(TextRange::fromBounds(cursor, span.range.location)));
        cursor = span.range.end();
        result.append(span);
    };
    size_t a = 0;
    size_t e = 0;
    while (a < atomOrder.size() || e < emphasisOrder.size()) {
        if (e == emphasisOrder.size()
            || (a < atomOrder.size() && atomOrder[a]->range.location <= emphasisOrder[e]->range.location))
            take(*atomOrder[a++]);
        else
            take(*emphasisOrder[e++]);
    }
    if (cursor < range.end())
        result.append(textSpan(TextRange::fromBounds(cursor, range.end())));
    return result;
}

} // namespace MarkdownEngine
