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

namespace {

// Calls visit(delimiter) for each run of "*" or "_" in the range outside the
// claimed ranges, in text order.
template <typename Visit>
void forEachDelimiter(const Shared& shared, TextRange range, std::span<const TextRange> claimed, Visit visit)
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
        visit(InlineParser::Delimiter{c, i, runEnd - i, canOpen, canClose});
        i = runEnd;
    }
}

} // namespace

void collectDelimiters(const Shared& shared, TextRange range, std::span<const TextRange> claimed,
                       DelimiterBuffer& delimiters)
{
    forEachDelimiter(shared, range, claimed,
                     [&](const InlineParser::Delimiter& delimiter) { delimiters.append(delimiter); });
}

void matchEmphasisRuns(const Shared& shared, TextRange range, std::span<const TextRange> claimed,
                       EmphasisMatches& matches)
{
    // The runs in text order, linked both ways: pairing a closer with an
    // opener drops the runs between them, which then pair with nothing.
    struct Run {
        qsizetype location; // of the units not yet used
        qsizetype count;    // units not yet used
        qsizetype length;   // of the whole run, for the rule of three
        qsizetype previous;
        qsizetype next;
        bool canOpen;
        bool canClose;
    };
    ParseMemory::SmallVector<Run, 32> runs;
    forEachDelimiter(shared, range, claimed, [&](const InlineParser::Delimiter& delimiter) {
        const qsizetype index = runs.size();
        runs.push_back(Run{delimiter.location, delimiter.count, delimiter.count, index - 1, index + 1,
                           delimiter.canOpen, delimiter.canClose});
    });
    const qsizetype count = runs.size();
    // Where the search for an opener stops, by whether the closer may open
    // and its length modulo 3: an earlier search of the same kind found
    // nothing below it, and nothing below it has changed since. So each run
    // is passed over once per kind: linear on "*a *a *a …" and "a* a* a* …".
    qsizetype bottoms[2][3] = {{-1, -1, -1}, {-1, -1, -1}};
    const auto unlink = [&](qsizetype index) {
        const Run& run = runs[index];
        if (run.previous >= 0)
            runs[run.previous].next = run.next;
        if (run.next < count)
            runs[run.next].previous = run.previous;
    };
    for (qsizetype c = 0; c < count;) {
        Run& closer = runs[c];
        if (!closer.canClose) {
            c = closer.next;
            continue;
        }
        qsizetype& bottom = bottoms[closer.canOpen][closer.length % 3];
        // Either character closes either: "*a _b* c_" pairs "_" with "*".
        qsizetype o = closer.previous;
        for (; o > bottom; o = runs[o].previous) {
            const Run& opener = runs[o];
            if (!opener.canOpen)
                continue;
            // A run that may both open and close pairs only when the two
            // lengths do not add up to a multiple of 3, unless both are.
            const bool bothWays = closer.canOpen || opener.canClose;
            if (bothWays && (opener.length + closer.length) % 3 == 0
                && (opener.length % 3 != 0 || closer.length % 3 != 0))
                continue;
            break;
        }
        if (o <= bottom) {
            bottom = closer.previous;
            const qsizetype next = closer.next;
            if (!closer.canOpen)
                unlink(c);
            c = next;
            continue;
        }
        Run& opener = runs[o];
        const qsizetype width = opener.count >= 2 && closer.count >= 2 ? 2 : 1;
        opener.count -= width;
        const qsizetype start = opener.location + opener.count;
        // "***a***" is one bold italic span: the strong pair inside the
        // italic one, sharing its runs, is made one span of width 3.
        if (width == 1 && !matches.empty()) {
            EmphasisMatch& inner = matches.back();
            if (inner.width == 2 && inner.start == start + 1 && inner.closerLocation == closer.location - 2) {
                inner = EmphasisMatch{start, start + 3, inner.closerLocation, 3};
                closer.location += 1;
                closer.count -= 1;
            } else {
                matches.push_back(EmphasisMatch{start, start + width, closer.location, width});
                closer.location += width;
                closer.count -= width;
            }
        } else {
            matches.push_back(EmphasisMatch{start, start + width, closer.location, width});
            closer.location += width;
            closer.count -= width;
        }
        // The runs between the pair are text now.
        opener.next = c;
        closer.previous = o;
        if (opener.count == 0)
            unlink(o);
        if (closer.count == 0) {
            const qsizetype next = closer.next;
            unlink(c);
            c = next;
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

namespace {

// A range's emphasis laid out as the nesting its spans make, with the atoms
// each span holds, so that every level is made from the range's own scan.
//
// The nested parse of a span's content finds the atoms and the matches that
// the range's parse found inside it. No atom crosses the span's runs (it
// would claim them), so a scan of the content meets the same constructs. No
// closer inside it reaches the span's opener (it would be the span's
// closer), so the runs inside pair among themselves as they did. And the
// one run whose neighbour differs (the unit after the content, a line feed
// to the nested parse) differs only in whether it could open, which a run
// right before the span's closer never did: that closer would have closed it.
// Scanning each content again cost a pass over it per level: quadratic on a
// line of "*a *a … b* b*", where this is one pass and a sort.
class EmphasisLevels {
    using Lease = ParseMemory::ScratchLists<qsizetype>::Lease;

public:
    EmphasisLevels(Shared& shared, SpanBuffer& atoms, EmphasisMatches& matches)
        : m_shared(shared)
        , m_atoms(atoms)
        , m_matches(matches)
        , m_matchStarts(shared.context.scratch)
        , m_matchOrder(shared.context.scratch)
        , m_atomStarts(shared.context.scratch)
        , m_atomOrder(shared.context.scratch)
    {
        // Starts are all different (each opener run is used once): a sort
        // in place orders them as the merge's stable sort does.
        std::sort(matches.begin(), matches.end(),
                  [](const EmphasisMatch& a, const EmphasisMatch& b) { return a.start < b.start; });
        const qsizetype count = matches.size();
        const auto endOf = [&](qsizetype match) { return matches[match].closerLocation + matches[match].width; };
        // The span around each match and each atom (`count` for the range
        // itself), by one walk with the stack of spans open at it.
        Lease parentsLease(shared.context.scratch);
        Lease openLease(shared.context.scratch);
        ParseMemory::Vector<qsizetype>& parents = *parentsLease;
        ParseMemory::Vector<qsizetype>& open = *openLease;
        parents.resize(size_t(count));
        for (qsizetype match = 0; match < count; ++match) {
            while (!open.empty() && matches[match].start >= endOf(open.back()))
                open.pop_back();
            parents[size_t(match)] = open.empty() ? count : open.back();
            open.push_back(match);
        }
        Lease ownersLease(shared.context.scratch);
        ParseMemory::Vector<qsizetype>& owners = *ownersLease;
        owners.assign(size_t(atoms.size()), -1);
        open.clear();
        qsizetype next = 0;
        for (qsizetype atom = 0; atom < atoms.size(); ++atom) {
            const MarkdownInline& span = atoms.begin()[atom];
            if (span.kind.is<MarkdownInlineKinds::Text>())
                continue; // a gap filler of the scan; the levels fill their own
            const qsizetype location = span.range.location;
            for (; next < count && matches[next].start <= location; ++next) {
                while (!open.empty() && matches[next].start >= endOf(open.back()))
                    open.pop_back();
                open.push_back(next);
            }
            while (!open.empty() && location >= endOf(open.back()))
                open.pop_back();
            owners[size_t(atom)] = open.empty() ? count : open.back();
        }
        group(parents, count, *m_matchStarts, *m_matchOrder);
        group(owners, count, *m_atomStarts, *m_atomOrder);
    }

    MarkdownInlineList spans(TextRange range) { return level(m_matches.size(), range); }

private:
    // Indexes grouped by owner (0 to `top`; -1 is none), each group in the
    // order given: the members of owner o are order[starts[o]] up to
    // order[starts[o + 1]].
    static void group(const ParseMemory::Vector<qsizetype>& owners, qsizetype top,
                      ParseMemory::Vector<qsizetype>& starts, ParseMemory::Vector<qsizetype>& order)
    {
        starts.assign(size_t(top + 3), 0);
        for (const qsizetype owner : owners)
            if (owner >= 0)
                ++starts[size_t(owner + 2)];
        for (size_t owner = 2; owner < starts.size(); ++owner)
            starts[owner] += starts[owner - 1];
        order.resize(size_t(starts.back()));
        for (qsizetype index = 0; index < qsizetype(owners.size()); ++index)
            if (const qsizetype owner = owners[size_t(index)]; owner >= 0)
                order[size_t(starts[size_t(owner + 1)]++)] = index;
    }

    // The spans of one level: the matches and atoms directly in `owner`,
    // with the gaps between them as text; like the merge, a span starting
    // inside an earlier one is dropped (none does).
    MarkdownInlineList level(qsizetype owner, TextRange range)
    {
        const ParseMemory::Vector<qsizetype>& matchStarts = *m_matchStarts;
        const ParseMemory::Vector<qsizetype>& atomStarts = *m_atomStarts;
        const qsizetype* matches = m_matchOrder->data() + matchStarts[size_t(owner)];
        const qsizetype matchCount = matchStarts[size_t(owner + 1)] - matchStarts[size_t(owner)];
        const qsizetype* atoms = m_atomOrder->data() + atomStarts[size_t(owner)];
        const qsizetype atomCount = atomStarts[size_t(owner + 1)] - atomStarts[size_t(owner)];
        // Counted first and made at its size: room for a gap beside every
        // span, most of it never used, stayed with the document.
        MarkdownInlineList result;
        result.reserve(levelSize(matches, matchCount, atoms, atomCount, range));
        qsizetype cursor = range.location;
        const auto take = [&](MarkdownInline&& span) {
            if (span.range.location < cursor)
                return;
            if (span.range.location > cursor)
                result.append(textSpan(TextRange::fromBounds(cursor, span.range.location)));
            cursor = span.range.end();
            result.append(std::move(span));
        };
        qsizetype m = 0;
        qsizetype a = 0;
        while (m < matchCount || a < atomCount) {
            MarkdownInline* atom = a < atomCount ? m_atoms.begin() + atoms[a] : nullptr;
            // Atoms come first on equal locations.
            if (m == matchCount || (atom && atom->range.location <= m_matches[matches[m]].start)) {
                take(std::move(*atom));
                ++a;
                continue;
            }
            const qsizetype match = matches[m++];
            MarkdownInline span = m_matches[match].span();
            if (span.range.location >= cursor)
                span.children = nested(match, span.contentRange);
            take(std::move(span));
        }
        if (cursor < range.end())
            result.append(textSpan(TextRange::fromBounds(cursor, range.end())));
        fillChildren(m_shared, result);
        return result;
    }

    // The spans level() makes of these matches and atoms, gaps included,
    // walked in the same order.
    qsizetype levelSize(const qsizetype* matches, qsizetype matchCount, const qsizetype* atoms, qsizetype atomCount,
                        TextRange range) const
    {
        qsizetype count = 0;
        qsizetype cursor = range.location;
        const auto take = [&](qsizetype location, qsizetype end) {
            if (location < cursor)
                return;
            count += location > cursor ? 2 : 1;
            cursor = end;
        };
        qsizetype m = 0;
        qsizetype a = 0;
        while (m < matchCount || a < atomCount) {
            const MarkdownInline* atom = a < atomCount ? m_atoms.begin() + atoms[a] : nullptr;
            if (m == matchCount || (atom && atom->range.location <= m_matches[matches[m]].start)) {
                take(atom->range.location, atom->range.end());
                ++a;
                continue;
            }
            const EmphasisMatch& match = m_matches[matches[m++]];
            take(match.start, match.closerLocation + match.width);
        }
        return cursor < range.end() ? count + 1 : count;
    }

    // What nestedSpans gives for a match's content, from its level.
    MarkdownInlineList nested(qsizetype match, TextRange content)
    {
        if (content.isEmpty())
            return {};
        if (NestingGuard::atLimit())
            return {textSpan(content)};
        NestingGuard guard;
        return level(match, content);
    }

    Shared& m_shared;
    SpanBuffer& m_atoms;
    EmphasisMatches& m_matches;
    Lease m_matchStarts;
    Lease m_matchOrder;
    Lease m_atomStarts;
    Lease m_atomOrder;
};

} // namespace

MarkdownInlineList emphasisLevels(Shared& shared, SpanBuffer& atoms, EmphasisMatches& emphasis, TextRange range)
{
    return EmphasisLevels(shared, atoms, emphasis).spans(range);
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
    if (spans.isEmpty())
        return spans;
    // Runs pair in one pass over the range, so a span's children are the
    // spans of its content as that pass left them, not a parse of the
    // content alone ("***a* b**": the run of three is cut by neither).
    Shared whole(context, *clipped);
    const MarkdownInlineList tree = parseRange(whole, *clipped);
    QHash<qsizetype, const MarkdownInline*> byStart;
    const auto collect = [&](const auto& self, const MarkdownInlineList& list) -> void {
        for (const MarkdownInline& span : list) {
            if (!span.kind.is<MarkdownInlineKinds::Emphasis>())
                continue;
            byStart.insert(span.range.location, &span);
            self(self, span.children);
        }
    };
    collect(collect, tree);
    for (MarkdownInline& span : spans) {
        const MarkdownInline* found = byStart.value(span.range.location);
        if (found && found->range == span.range)
            span.children = found->children;
        else if (!span.contentRange.isEmpty())
            span.children = {textSpan(span.contentRange)};
    }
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
