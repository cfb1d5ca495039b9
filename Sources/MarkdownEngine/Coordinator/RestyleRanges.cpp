/*
 * Works out which stretches of the text must have their attributes written again, then writes them
 * into the storage. The changed stretch found between two texts is joined with the active lines
 * into a dirty span of whole lines. That span is then merged with the stretches whose attributes
 * differ between the two styled texts, and the attributes are copied from the new styled text for
 * the result. Nothing is kept between calls: the cache of list comparisons lives for a single
 * comparison of two styled texts.
 */
#include "MarkdownEngine/Coordinator/RestyleRanges.h"

#include "MarkdownEngine/Coordinator/CoordinatorText.h"

#include <Platform/Core/Strings.h>
#include <Platform/Text/TextStorage.h>

#include <algorithm>

namespace MarkdownEngine::RestyleRanges {

using Platform::AttributedText;
using Platform::TextRange;

namespace {

using CoordinatorText::CommonEnds;
using CoordinatorText::commonEnds;

// Looks at the last range only, so callers must append in ascending order of location. Ranges that
// merely touch are joined too: 0..4 followed by 4..6 becomes 0..6.
void appendJoined(QList<TextRange>& ranges, TextRange range)
{
    if (range.length <= 0)
        return;
    if (!ranges.isEmpty() && ranges.last().end() >= range.location) {
        ranges.last() = ranges.last().united(range);
        return;
    }
    ranges.append(range);
}

// Whether two attribute lists differ, remembered per pair of lists. Runs of
// both texts share a few lists between many runs, and a value comparison
// (fonts, paragraph styles) costs far more than a look-up. Direct-mapped: a
// collision only costs a comparison again. The lists must stay alive and
// unchanged while the cache is used, which keeps their addresses unique.
class ListComparisons {
public:
    bool differ(const Platform::TextAttributes& a, const Platform::TextAttributes& b)
    {
        const void* first = key(a);
        const void* second = key(b);
        // Lists with the same first entry in memory are the same list, and two empty lists both
        // have the null key, so neither case needs a slot.
        if (first == second)
            return false;
        const std::size_t hash
            = std::size_t((quintptr(first) * 0x9E3779B97F4A7C15ull) ^ (quintptr(second) * 0xC2B2AE3D27D4EB4Full));
        // Picks a slot from twelve bits of the hash; the mask works only while slotCount is a
        // power of two.
        Slot& slot = m_slots[(hash >> 40) & (slotCount - 1)];
        // An unused slot holds two null keys. It cannot give a false hit, because a pair of equal
        // keys has already returned above.
        if (slot.first == first && slot.second == second)
            return slot.differs;
        slot = Slot{first, second, a != b};
        return slot.differs;
    }

private:
    static const void* key(const Platform::TextAttributes& attributes)
    {
        return attributes.isEmpty() ? nullptr : &*attributes.begin();
    }
    struct Slot {
        const void* first = nullptr;
        const void* second = nullptr;
        bool differs = false;
    };
    static constexpr std::size_t slotCount = 4096;
    std::vector<Slot> m_slots = std::vector<Slot>(slotCount);
};

// Walks the runs of next over nextRange beside the runs of previous over the
// same stretch shifted by offset (previous position = next position - offset).
void compareRuns(const AttributedText& previous, const AttributedText& next, TextRange nextRange, qsizetype offset,
                 ListComparisons& comparisons, QList<TextRange>& into)
{
    if (nextRange.length <= 0)
        return;
    // Borrowed, not copied: neither text changes while they are compared.
    struct RunView {
        qsizetype end; // in next's positions
        const Platform::TextAttributes* attributes;
    };
    std::vector<RunView> before;
    // At most one run per unit of the range can turn up, so a short range in a text of many runs
    // reserves little.
    before.reserve(std::size_t(std::min<qsizetype>(previous.runCount(), nextRange.length)));
    previous.forEachRun(nextRange.shifted(-offset), [&](TextRange run, const Platform::TextAttributes& attributes) {
        before.push_back({run.end() + offset, &attributes});
    });
    std::size_t index = 0;
    qsizetype position = nextRange.location;
    next.forEachRun(nextRange, [&](TextRange run, const Platform::TextAttributes& attributes) {
        // Both run lists are walked in step, cutting at whichever boundary comes first. With
        // previous runs ending at 4 and 10 and next runs ending at 6 and 10, the pieces compared
        // are 0..4, 4..6 and 6..10. Position and index carry over from one run of next to the
        // following one.
        while (index < before.size() && position < run.end()) {
            const qsizetype stop = std::min(before[index].end, run.end());
            if (comparisons.differ(*before[index].attributes, attributes))
                appendJoined(into, TextRange::fromBounds(position, stop));
            position = stop;
            if (before[index].end == stop)
                ++index;
        }
    });
}

TextRange changedBetween(QStringView text, qsizetype lastLength, CommonEnds ends)
{
    // Both tests are needed: when "abc" becomes "ab" the prefix covers all of the new text, yet a
    // unit was removed.
    if (ends.prefix == text.size() && text.size() == lastLength)
        return {};
    // Widens by one unit on each side without leaving the text. For "abcd" turned into "abXcd",
    // prefix and suffix are both 2, giving 1..4, the units "bXc". A deletion in the middle thus
    // still yields a range that is not empty.
    const qsizetype start = std::max<qsizetype>(ends.prefix, 1) - 1;
    const qsizetype end = std::min(text.size() - ends.suffix + 1, text.size());
    return TextRange{start, std::max<qsizetype>(end - start, 0)};
}

} // namespace

TextRange changedTextRange(QStringView text, QStringView lastText)
{
    if (text == lastText)
        return {};
    if (lastText.isEmpty())
        return TextRange{0, text.size()};
    return changedBetween(text, lastText.size(), commonEnds(text, lastText));
}

TextRange changedTextRange(QStringView text, QStringView lastText, TextRange edited)
{
    // Where the edited range ended in lastText. With 10 units now, 8 before and edited 3..7, this
    // is 5, so lastText held units 3..5 there. If the result falls before the start or past the
    // end of lastText, the full comparison is used instead.
    const qsizetype oldStop = edited.end() - (text.size() - lastText.size());
    if (edited.location < 0 || edited.length < 0 || edited.end() > text.size() || oldStop < edited.location
        || oldStop > lastText.size())
        return changedTextRange(text, lastText);
    return changedTextRange(text, lastText.size(), lastText.sliced(edited.location, oldStop - edited.location), edited);
}

TextRange changedTextRange(QStringView text, qsizetype lastLength, QStringView lastInside, TextRange edited)
{
    // The ends are compared as commonEnds compares them, from the edited
    // range outwards, and may run past it.
    const qsizetype delta = text.size() - lastLength;
    const qsizetype lastStop = edited.location + lastInside.size();
    // Reads a unit of the previous text without having that text: from text itself before the
    // edit, from lastInside within it, and from text moved by delta after it.
    const auto last = [&](qsizetype position) {
        if (position < edited.location)
            return text[position];
        return position < lastStop ? lastInside[position - edited.location] : text[position + delta];
    };
    const qsizetype shorter = std::min(text.size(), lastLength);
    CommonEnds ends;
    ends.prefix = std::clamp<qsizetype>(edited.location, 0, shorter);
    while (ends.prefix < shorter && text[ends.prefix] == last(ends.prefix))
        ++ends.prefix;
    // Caps the suffix so that it cannot overlap the prefix. When "aa" grows to "aaa" at the end,
    // the prefix takes both old units and leaves the suffix no room, otherwise they would be
    // counted twice.
    const qsizetype room = shorter - ends.prefix;
    ends.suffix = std::clamp<qsizetype>(text.size() - edited.end(), 0, room);
    while (ends.suffix < room && text[text.size() - 1 - ends.suffix] == last(lastLength - 1 - ends.suffix))
        ++ends.suffix;
    return changedBetween(text, lastLength, ends);
}

TextRange dirtyRange(QStringView text, const QList<TextRange>& lastActiveLines, const QList<TextRange>& activeLines,
                     TextRange changed)
{
    std::optional<TextRange> span;
    auto gather = [&](TextRange range) {
        // Only the empty range at 0 stands for nothing; an empty range elsewhere still pulls its
        // line in.
        if (range.location == 0 && range.length == 0)
            return;
        span = span ? span->united(range) : range;
    };
    for (TextRange range : lastActiveLines)
        gather(range);
    for (TextRange range : activeLines)
        gather(range);
    gather(changed);
    if (!span)
        return {};
    // The previous active lines may reach past the end of a text that has since become shorter,
    // hence the clamping.
    const qsizetype start = Platform::lineBounds(text, std::clamp<qsizetype>(span->location, 0, text.size())).start;
    const qsizetype end
        = std::min(Platform::lineBounds(text, std::clamp<qsizetype>(span->end(), 0, text.size())).end, text.size());
    return TextRange{start, std::max<qsizetype>(end - start, 0)};
}

QList<TextRange> styleChanges(const AttributedText& previous, const AttributedText& next)
{
    const CommonEnds ends = commonEnds(next.string(), previous.string());
    const qsizetype offset = next.length() - previous.length();
    QList<TextRange> changes;
    ListComparisons comparisons;
    compareRuns(previous, next, TextRange{0, ends.prefix}, 0, comparisons, changes);
    // The edit itself is added without comparing, as its units have no counterpart in previous.
    // Going prefix, edit, suffix keeps the appends in the order appendJoined needs.
    appendJoined(changes, TextRange::fromBounds(ends.prefix, next.length() - ends.suffix));
    compareRuns(previous, next, TextRange::fromBounds(next.length() - ends.suffix, next.length()), offset, comparisons,
                changes);
    return changes;
}

QList<TextRange> rangesToRewrite(const AttributedText& previous, const AttributedText& next, TextRange dirty,
                                 bool forceAllAttributes)
{
    const TextRange whole = next.fullRange();
    if (whole.isEmpty())
        return {};
    if (forceAllAttributes)
        return {whole};
    QList<TextRange> ranges = styleChanges(previous, next);
    if (const std::optional<TextRange> clipped = dirty.intersection(whole); clipped && !clipped->isEmpty())
        ranges.append(*clipped);
    // The dirty range was appended last, wherever it lies, so the order must be restored before
    // joining. Joining also stops overlaps from being counted twice in covered.
    std::sort(ranges.begin(), ranges.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    QList<TextRange> joined;
    qsizetype covered = 0;
    for (TextRange range : std::as_const(ranges))
        appendJoined(joined, range);
    for (TextRange range : std::as_const(joined))
        covered += range.length;
    // Of 100 units, 50 covered already means rewriting everything, while 49 keeps the separate
    // ranges.
    if (whole.length <= 2 * covered)
        return {whole};
    return joined;
}

void copyAttributes(const AttributedText& styled, const QList<TextRange>& ranges, Platform::TextStorage& storage)
{
    const TextRange whole{0, storage.length()};
    // Every write comes from the one styled text, so overlapping ranges can
    // be joined; then all are written in one splice (run by run, each write
    // would shift the storage's runs).
    std::vector<TextRange> joined;
    for (TextRange range : ranges) {
        if (const std::optional<TextRange> clipped = range.intersection(whole); clipped && !clipped->isEmpty())
            joined.push_back(*clipped);
    }
    std::sort(joined.begin(), joined.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    std::vector<Platform::AttributeRun> writes;
    qsizetype written = 0;
    for (const TextRange range : joined) {
        // Trims off what earlier ranges already supplied, so the runs handed to the storage ascend
        // and never overlap. For 0..10, 3..8 and 5..15 the rests are 0..10, nothing and 10..15.
        const TextRange rest = TextRange::fromBounds(std::max(range.location, written), std::max(range.end(), written));
        if (rest.isEmpty())
            continue;
        styled.forEachRun(rest, [&](TextRange run, const Platform::TextAttributes& attributes) {
            writes.push_back(Platform::AttributeRun{run, attributes});
        });
        written = rest.end();
    }
    storage.setAttributes(writes);
}

} // namespace MarkdownEngine::RestyleRanges
