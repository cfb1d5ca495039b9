#include "Platform/Text/AttributedText.h"

#include "Platform/Text/MovingRanges.h"

#include "Platform/Core/Strings.h"

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {
const TextAttributes& emptyAttributes()
{
    static const TextAttributes empty;
    return empty;
}

// Replaces part of the text. One shared with another holder (the text a
// note was opened with) is copied, with room for the keystrokes that follow
// to go in place: an exact copy would be grown again at the next key, by
// QString's own policy, into another fresh buffer.
// An edit in the first half of a long text moves the characters before it
// instead of the rest: the buffer keeps room before its first character too,
// so that a key at the top of a long note moves a few characters, not the
// whole note. The text stays one QString, its room on both sides of it.
constexpr qsizetype shortestMovedHead = 4096; // UTF-16 units; below it the rest moves

// A copy of `text` with `before` units of room ahead of its first character
// and editableCapacity's room after its last. QString lets a removal at the
// front leave its room there; the characters are then appended after it.
QString copyWithRoomBefore(QStringView text, qsizetype before)
{
    QString roomy;
    roomy.reserve(before + editableCapacity(text.size()));
    roomy.resize(before + 1);
    roomy.remove(0, before);
    roomy.resize(0);
    roomy.append(text);
    return roomy;
}

// False when the text is short (the rest is cheap to move) or has no room
// to make before it.
bool replaceMovingTheHead(QString& text, qsizetype at, qsizetype length, const QString& replacement)
{
    const qsizetype delta = replacement.size() - length;
    if (delta == 0 || text.size() < shortestMovedHead || at + length > text.size() / 2)
        return false;
    QString::DataPointer& data = text.data_ptr();
    if (delta > 0 && data.freeSpaceAtBegin() < delta) {
        QString roomy = copyWithRoomBefore(text, editableCapacity(text.size()) - text.size() + delta);
        if (roomy.data_ptr().freeSpaceAtBegin() < delta)
            return false;
        text = std::move(roomy);
    }
    QString::DataPointer& own = text.data_ptr();
    char16_t* head = own.data();
    std::memmove(head - delta, head, std::size_t(at) * sizeof(char16_t));
    own.ptr -= delta;
    own.size += delta;
    std::copy(replacement.utf16(), replacement.utf16() + replacement.size(), own.data() + at);
    return true;
}

void replaceText(QString& text, qsizetype at, qsizetype length, const QString& replacement)
{
    if (text.isDetached()) {
        if (!replaceMovingTheHead(text, at, length, replacement))
            text.replace(at, length, replacement);
        return;
    }
    QString replaced;
    replaced.reserve(editableCapacity(text.size() - length + replacement.size()));
    replaced.append(QStringView(text).first(at));
    replaced.append(replacement);
    replaced.append(QStringView(text).sliced(at + length));
    text = std::move(replaced);
}

} // namespace

AttributedText::AttributedText(QString text, const TextAttributes& attributes)
    : m_text(std::move(text))
{
    if (!m_text.isEmpty())
        m_runs.push_back(Run{0, attributes});
}

AttributedText AttributedText::fromRuns(QString text, std::span<const AttributeRun> runs,
                                        const TextAttributes& attributes)
{
    AttributedText result(std::move(text), attributes);
    if (result.m_text.isEmpty() || runs.empty())
        return result;
    const qsizetype length = result.m_text.size();
    std::vector<Run>& built = result.m_runs;
    built.clear();
    built.reserve(runs.size() * 2 + 1);
    // A piece equal to the one before continues its run.
    auto push = [&built](qsizetype start, const TextAttributes& set) {
        if (built.empty() || !(built.back().attributes == set))
            built.push_back(Run{start, set});
    };

    // Sorted and apart, as a scanner's tokens are: one pass.
    bool inOrder = true;
    qsizetype covered = 0;
    for (const AttributeRun& run : runs) {
        const TextRange clipped = result.clip(run.range);
        if (clipped.isEmpty())
            continue;
        if (clipped.location < covered) {
            inOrder = false;
            break;
        }
        if (clipped.location > covered)
            push(covered, attributes);
        push(clipped.location, run.attributes);
        covered = clipped.end();
    }
    if (inOrder) {
        if (covered < length || built.empty())
            push(covered, attributes);
        return result;
    }

    // Otherwise a sweep, O(m log m + s·a): at each piece the latest run
    // covering it wins, as when setting each in turn.
    built.clear();
    struct Event {
        qsizetype position;
        std::size_t run : 63;
        std::size_t starts : 1;
    };
    std::vector<Event> events;
    events.reserve(runs.size() * 2);
    for (std::size_t index = 0; index < runs.size(); ++index) {
        const TextRange clipped = result.clip(runs[index].range);
        if (clipped.isEmpty())
            continue;
        events.push_back(Event{clipped.location, index, 1});
        events.push_back(Event{clipped.end(), index, 0});
    }
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.position < b.position; });
    std::vector<std::size_t> active; // runs covering the current piece, ascending
    std::size_t nextEvent = 0;
    qsizetype position = 0;
    while (position < length) {
        while (nextEvent < events.size() && events[nextEvent].position == position) {
            const Event& event = events[nextEvent++];
            const std::size_t run = event.run;
            const auto at = std::lower_bound(active.begin(), active.end(), run);
            if (event.starts)
                active.insert(at, run);
            else if (at != active.end() && *at == run)
                active.erase(at);
        }
        const qsizetype stop = nextEvent < events.size() ? qsizetype(events[nextEvent].position) : length;
        push(position, active.empty() ? attributes : runs[active.back()].attributes);
        position = stop;
    }
    return result;
}

AttributedText AttributedText::fromRuns(QString text, std::vector<AttributeRun>&& runs,
                                        const TextAttributes& attributes)
{
    // Only runs sorted and apart are laid as they come; others take the sweep.
    const qsizetype length = text.size();
    qsizetype covered = 0;
    for (const AttributeRun& run : runs) {
        const qsizetype start = std::clamp<qsizetype>(run.range.location, 0, length);
        const qsizetype stop = std::clamp<qsizetype>(run.range.end(), start, length);
        if (stop == start)
            continue;
        if (start < covered)
            return fromRuns(std::move(text), std::span<const AttributeRun>(runs), attributes);
        covered = stop;
    }
    AttributedText result(std::move(text), attributes);
    if (result.m_text.isEmpty() || runs.empty())
        return result;
    std::vector<Run>& built = result.m_runs;
    built.clear();
    built.reserve(runs.size() + 1);
    const auto push = [&built](qsizetype start, TextAttributes&& set) {
        if (built.empty() || !(built.back().attributes == set))
            built.push_back(Run{start, std::move(set)});
    };
    covered = 0;
    for (AttributeRun& run : runs) {
        const TextRange clipped = result.clip(run.range);
        if (clipped.isEmpty())
            continue;
        if (clipped.location > covered)
            push(covered, TextAttributes(attributes));
        push(clipped.location, std::move(run.attributes));
        covered = clipped.end();
    }
    if (covered < length || built.empty())
        push(covered, TextAttributes(attributes));
    return result;
}

TextRange AttributedText::clip(TextRange range) const
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, m_text.size());
    const qsizetype stop = std::clamp<qsizetype>(range.end(), start, m_text.size());
    return TextRange::fromBounds(start, stop);
}

std::size_t AttributedText::runIndex(qsizetype position) const
{
    // Text built in order asks about its last run most.
    if (!m_runs.empty() && runStart(m_runs.size() - 1) <= position)
        return m_runs.size() - 1;
    // Binary search over the run starts: the first run starting after the position.
    std::size_t low = 0;
    std::size_t high = m_runs.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (position < runStart(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low > 0 ? low - 1 : 0;
}

void AttributedText::shiftRuns(std::size_t from, qsizetype delta)
{
    if (delta == 0 || from >= m_runs.size())
        return;
    addPendingShift(m_shiftFrom, m_shift, from, delta,
                    [&](std::size_t index) -> qsizetype& { return m_runs[index].start; });
}

void AttributedText::settleShift()
{
    if (m_shiftFrom == noShift)
        return;
    for (std::size_t index = m_shiftFrom; index < m_runs.size(); ++index)
        m_runs[index].start += m_shift;
    m_shiftFrom = noShift;
    m_shift = 0;
}

bool operator==(const AttributedText& a, const AttributedText& b)
{
    if (a.m_text != b.m_text || a.m_runs.size() != b.m_runs.size())
        return false;
    for (std::size_t index = 0; index < a.m_runs.size(); ++index)
        if (a.runStart(index) != b.runStart(index) || !(a.m_runs[index].attributes == b.m_runs[index].attributes))
            return false;
    return true;
}

std::size_t AttributedText::splitAt(qsizetype position)
{
    settleShift();
    if (position >= m_text.size())
        return m_runs.size();
    if (position <= 0)
        return 0;
    const std::size_t index = runIndex(position);
    if (m_runs[index].start == position)
        return index;
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(index) + 1, Run{position, m_runs[index].attributes});
    return index + 1;
}

void AttributedText::coalesce(std::size_t first, std::size_t last)
{
    settleShift();
    last = std::min(last, m_runs.empty() ? 0 : m_runs.size() - 1);
    if (m_runs.empty() || first >= last)
        return;
    std::size_t kept = first;
    for (std::size_t index = first + 1; index <= last; ++index) {
        if (m_runs[index].attributes == m_runs[kept].attributes)
            continue;
        ++kept;
        if (kept != index)
            m_runs[kept] = std::move(m_runs[index]);
    }
    m_runs.erase(m_runs.begin() + std::ptrdiff_t(kept) + 1, m_runs.begin() + std::ptrdiff_t(last) + 1);
}

template <typename Change> void AttributedText::changeAttributes(TextRange range, Change&& change)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty())
        return;
    settleShift();
    const std::size_t first = splitAt(clipped.location);
    const std::size_t stop = splitAt(clipped.end());
    // Runs that shared one set before the change share its result after it
    // (a split leaves both halves sharing). The input is held, so its
    // identity cannot be reused while it is compared against.
    TextAttributes lastInput;
    TextAttributes lastOutput;
    for (std::size_t index = first; index < stop; ++index) {
        TextAttributes& current = m_runs[index].attributes;
        if (!current.isEmpty() && !lastInput.isEmpty() && current.identity() == lastInput.identity()) {
            current = lastOutput;
            continue;
        }
        lastInput = current;
        change(current);
        lastOutput = current;
    }
    coalesce(first > 0 ? first - 1 : 0, stop);
}

void AttributedText::setAttributes(const TextAttributes& attributes, TextRange range)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty())
        return;
    settleShift();
    const std::size_t first = splitAt(clipped.location);
    const std::size_t stop = splitAt(clipped.end());
    m_runs[first].attributes = attributes;
    m_runs.erase(m_runs.begin() + std::ptrdiff_t(first) + 1, m_runs.begin() + std::ptrdiff_t(stop));
    coalesce(first > 0 ? first - 1 : 0, first + 1);
}

void AttributedText::setAttributes(std::span<const AttributeRun> runs)
{
    std::vector<AttributeRun> clipped;
    clipped.reserve(runs.size());
    for (const AttributeRun& run : runs) {
        const TextRange range = clip(run.range);
        Q_ASSERT(clipped.empty() || clipped.back().range.end() <= range.location || range.isEmpty());
        if (!range.isEmpty())
            clipped.push_back(AttributeRun{range, run.attributes});
    }
    // One run too: a restyle after a keystroke often writes just one, and
    // setting it alone splits and joins the run list up to four times.
    if (clipped.empty())
        return;
    settleShift();
    const qsizetype spanStart = clipped.front().range.location;
    const qsizetype spanEnd = clipped.back().range.end();
    // The old runs meeting the span, [first, stop), not split: on a long note
    // every insert into or erase from the run list moves all the runs after
    // it, so the new runs go in with one splice at most.
    const std::size_t first = runIndex(spanStart);
    const std::size_t stop = runIndex(spanEnd - 1) + 1;

    // The runs of [first, stop) with the new ones laid in, equal neighbours joined.
    std::vector<Run> middle;
    middle.reserve(stop - first + 2 * clipped.size() + 2);
    const auto push = [&](qsizetype start, const TextAttributes& attributes) {
        if (!middle.empty() && middle.back().attributes == attributes)
            return;
        middle.push_back(Run{start, attributes});
    };
    std::size_t old = first;
    // The old runs' attributes over [from, to), a gap between new runs.
    const auto keepOld = [&](qsizetype from, qsizetype to) {
        while (old + 1 < stop && m_runs[old + 1].start <= from)
            ++old;
        for (std::size_t index = old; index < stop && m_runs[index].start < to; ++index)
            push(std::max(m_runs[index].start, from), m_runs[index].attributes);
    };
    std::size_t spliceStart = first;
    std::size_t spliceStop = stop;
    // Joined with the run before when it continues it.
    if (first > 0 && m_runs[first].start == spanStart && m_runs[first - 1].attributes == clipped.front().attributes)
        --spliceStart;
    if (m_runs[spliceStart].start < spanStart)
        push(m_runs[spliceStart].start, m_runs[spliceStart].attributes);
    qsizetype covered = spanStart;
    for (const AttributeRun& run : clipped) {
        if (covered < run.range.location)
            keepOld(covered, run.range.location);
        push(run.range.location, run.attributes);
        covered = run.range.end();
    }
    if (runEnd(stop - 1) > spanEnd)
        push(spanEnd, m_runs[stop - 1].attributes);
    // And with the run after when it goes on with the same attributes.
    if (stop < m_runs.size() && m_runs[stop].attributes == middle.back().attributes)
        ++spliceStop;
    replaceRuns(spliceStart, spliceStop, std::move(middle));
}

void AttributedText::replaceRuns(std::size_t first, std::size_t stop, std::vector<Run> runs)
{
    settleShift();
    const std::size_t count = stop - first;
    const std::size_t common = std::min(count, runs.size());
    // Grown by half again, not doubled: a long note's runs arrive slice by
    // slice, each slice a small growth, so the growth is geometric (a copy
    // per slice otherwise) while leaving at most a third of the list unused.
    if (const std::size_t needed = m_runs.size() - count + runs.size(); needed > m_runs.capacity())
        m_runs.reserve(std::max(needed, m_runs.capacity() + m_runs.capacity() / 2));
    const auto at = m_runs.begin() + std::ptrdiff_t(first);
    std::move(runs.begin(), runs.begin() + std::ptrdiff_t(common), at);
    if (runs.size() > count)
        m_runs.insert(at + std::ptrdiff_t(count), std::make_move_iterator(runs.begin() + std::ptrdiff_t(common)),
                      std::make_move_iterator(runs.end()));
    else if (runs.size() < count)
        m_runs.erase(at + std::ptrdiff_t(common), m_runs.begin() + std::ptrdiff_t(stop));
}

void AttributedText::addAttributes(const TextAttributes& attributes, TextRange range)
{
    if (attributes.isEmpty())
        return;
    changeAttributes(range, [&](TextAttributes& current) { current.merge(attributes); });
}

void AttributedText::addAttribute(AttributeKey key, const AttributeValue& value, TextRange range)
{
    // Set once so that a font is normalised once, not per run.
    TextAttributes single;
    single.set(key, value);
    addAttributes(single, range);
}

void AttributedText::removeAttribute(AttributeKey key, TextRange range)
{
    changeAttributes(range, [&](TextAttributes& current) { current.remove(key); });
}

void AttributedText::addAttributesInOrder(const std::vector<Layer>& layers)
{
    // Boundary events: at each position, the layers that start and stop there.
    struct Event {
        qsizetype position;
        std::size_t layer : 63;
        std::size_t starts : 1;
    };
    // Starts and stops are ordered apart and then merged: callers mostly give
    // layers by location, so the starts are usually in order already. The
    // order of events at one position does not matter.
    std::vector<Event> starts;
    std::vector<Event> stops;
    starts.reserve(layers.size());
    stops.reserve(layers.size());
    for (std::size_t index = 0; index < layers.size(); ++index) {
        const TextRange clipped = clip(layers[index].range);
        if (clipped.isEmpty() || layers[index].attributes.isEmpty())
            continue;
        starts.push_back(Event{clipped.location, index, 1});
        stops.push_back(Event{clipped.end(), index, 0});
    }
    if (starts.empty())
        return;
    settleShift();
    const auto earlier = [](const Event& a, const Event& b) { return a.position < b.position; };
    if (!std::is_sorted(starts.begin(), starts.end(), earlier))
        std::sort(starts.begin(), starts.end(), earlier);
    if (!std::is_sorted(stops.begin(), stops.end(), earlier))
        std::sort(stops.begin(), stops.end(), earlier);
    std::vector<Event> events(starts.size() + stops.size());
    std::merge(starts.begin(), starts.end(), stops.begin(), stops.end(), events.begin(), earlier);

    // The layers covering the current piece, ascending, with the merged set
    // up to each of them: a piece recomputes only above the lowest layer that
    // changed, and each distinct merge of two lists is made once per call, so
    // a layer over many pieces (a paragraph's style under its inline
    // fragments) makes one list that those pieces share.
    TextAttributesMergeCache merges;
    std::vector<std::size_t> active;
    std::vector<const TextAttributes*> merged; // merged[i]: the run's set plus active[0..i]
    std::size_t valid = 0;                     // merged entries still right
    const TextAttributes* lastBelow = nullptr; // the run's set merged[] was made over

    std::vector<Run> result;
    result.reserve(m_runs.size() + events.size());
    // A piece equal to the one before continues its run.
    const auto push = [&result](qsizetype start, const TextAttributes& attributes) {
        if (result.empty() || !(result.back().attributes == attributes))
            result.push_back(Run{start, attributes});
    };
    std::size_t nextEvent = 0;
    std::size_t runIndex = 0;
    qsizetype position = 0;
    const qsizetype length = m_text.size();
    while (position < length) {
        while (nextEvent < events.size() && events[nextEvent].position == position) {
            const Event& event = events[nextEvent++];
            const std::size_t layer = event.layer;
            const auto at = std::lower_bound(active.begin(), active.end(), layer);
            valid = std::min(valid, std::size_t(at - active.begin()));
            if (event.starts)
                active.insert(at, layer);
            else if (at != active.end() && *at == layer)
                active.erase(at);
        }
        while (runIndex + 1 < m_runs.size() && m_runs[runIndex + 1].start <= position)
            ++runIndex;
        const qsizetype nextPosition = nextEvent < events.size() ? qsizetype(events[nextEvent].position) : length;

        if (active.empty()) {
            // Untouched up to the next event: the runs are taken as they are
            // (they already differ from their neighbours). A run wholly
            // before the next event is never read again, so it is moved.
            push(position, m_runs[runIndex].attributes);
            while (runIndex + 1 < m_runs.size() && m_runs[runIndex + 1].start < nextPosition) {
                ++runIndex;
                if (runEnd(runIndex) <= nextPosition)
                    result.push_back(std::move(m_runs[runIndex]));
                else
                    result.push_back(m_runs[runIndex]);
            }
            position = nextPosition;
            continue;
        }

        const TextAttributes* below = &m_runs[runIndex].attributes;
        if (below != lastBelow) {
            valid = 0;
            lastBelow = below;
        }
        merged.resize(active.size());
        for (std::size_t index = valid; index < active.size(); ++index)
            merged[index] = &merges.merged(index == 0 ? *below : *merged[index - 1], layers[active[index]].attributes);
        valid = active.size();
        push(position, *merged.back());
        position = std::min(runEnd(runIndex), nextPosition);
    }
    m_runs = std::move(result);
}

const TextAttributes& AttributedText::attributes(qsizetype position, TextRange* effectiveRange) const
{
    if (position < 0 || position >= m_text.size()) {
        if (effectiveRange)
            *effectiveRange = TextRange{std::clamp<qsizetype>(position, 0, m_text.size()), 0};
        return emptyAttributes();
    }
    const std::size_t index = runIndex(position);
    if (effectiveRange)
        *effectiveRange = TextRange::fromBounds(runStart(index), runEnd(index));
    return m_runs[index].attributes;
}

std::optional<AttributeValue> AttributedText::attribute(AttributeKey key, qsizetype position, TextRange* effectiveRange,
                                                        std::optional<TextRange> limit) const
{
    if (position < 0 || position >= m_text.size()) {
        if (effectiveRange)
            *effectiveRange = TextRange{std::clamp<qsizetype>(position, 0, m_text.size()), 0};
        return std::nullopt;
    }
    const std::size_t index = runIndex(position);
    const AttributeValue* value = m_runs[index].attributes.value(key);
    if (effectiveRange) {
        const TextRange bounds = clip(limit.value_or(fullRange()));
        std::size_t first = index;
        while (first > 0 && runStart(first) > bounds.location
               && sameValue(m_runs[first - 1].attributes.value(key), value))
            --first;
        std::size_t last = index;
        while (last + 1 < m_runs.size() && runEnd(last) < bounds.end()
               && sameValue(m_runs[last + 1].attributes.value(key), value))
            ++last;
        const qsizetype start = std::max(runStart(first), bounds.location);
        const qsizetype stop = std::min(runEnd(last), bounds.end());
        *effectiveRange = stop > start ? TextRange::fromBounds(start, stop) : TextRange{position, 0};
    }
    if (!value)
        return std::nullopt;
    return *value;
}

std::vector<AttributeRun> AttributedText::runs(TextRange range) const
{
    std::vector<AttributeRun> result;
    forEachRun(range, [&](TextRange runRange, const TextAttributes& attributes) {
        result.push_back(AttributeRun{runRange, attributes});
    });
    return result;
}

AttributedText AttributedText::substring(TextRange range) const
{
    const TextRange clipped = clip(range);
    AttributedText result;
    result.m_text = m_text.mid(clipped.location, clipped.length);
    forEachRun(clipped, [&](TextRange runRange, const TextAttributes& attributes) {
        result.m_runs.push_back(Run{runRange.location - clipped.location, attributes});
    });
    return result;
}

void AttributedText::append(const AttributedText& other)
{
    replaceCharacters(TextRange{m_text.size(), 0}, other);
}

void AttributedText::append(const QString& text, const TextAttributes& attributes)
{
    if (text.isEmpty())
        return;
    settleShift();
    const qsizetype start = m_text.size();
    m_text.append(text);
    if (m_runs.empty() || !(m_runs.back().attributes == attributes))
        m_runs.push_back(Run{start, attributes});
}

bool AttributedText::reserveForEditing()
{
    // A long text that must be copied gets room before its first character
    // too: the first key near its top would otherwise copy it once more.
    if (m_text.size() < shortestMovedHead
        || (m_text.isDetached() && m_text.capacity() >= m_text.size() + editableCapacity(0)))
        return Platform::reserveForEditing(m_text);
    m_text = copyWithRoomBefore(m_text, editableCapacity(m_text.size()) - m_text.size());
    return true;
}

void AttributedText::replaceCharacters(TextRange range, const QString& replacement)
{
    const TextRange clipped = clip(range);
    const TextAttributes inherited = clipped.length > 0     ? attributes(clipped.location)
                                     : clipped.location > 0 ? attributes(clipped.location - 1)
                                                            : attributes(0);
    replaceCharacters(clipped, AttributedText(replacement, inherited));
}

void AttributedText::replaceCharacters(TextRange range, const AttributedText& replacement)
{
    const TextRange clipped = clip(range);
    if (clipped.isEmpty() && replacement.isEmpty())
        return;
    // Typing or deleting inside one run, the usual keystroke: the run grows
    // or shrinks and those after it move, with no run made, removed or
    // joined (splitting and splicing a long note's runs cost far more).
    if (!m_runs.empty() && replacement.m_runs.size() <= 1) {
        const std::size_t host = clipped.length > 0     ? runIndex(clipped.location)
                                 : clipped.location > 0 ? runIndex(clipped.location - 1)
                                                        : 0;
        const qsizetype hostStart = runStart(host);
        const qsizetype hostEnd = runEnd(host);
        const qsizetype delta = replacement.length() - clipped.length;
        const bool inside = clipped.location >= hostStart && clipped.end() <= hostEnd;
        const bool sameAttributes
            = replacement.isEmpty() || replacement.m_runs.front().attributes == m_runs[host].attributes;
        if (inside && sameAttributes && hostEnd - hostStart + delta > 0) {
            shiftRuns(host + 1, delta);
            replaceText(m_text, clipped.location, clipped.length, replacement.m_text);
            return;
        }
        // Typed with other attributes (the typing attributes) at the end of
        // a run or inside it: the new run goes in with one splice.
        if (clipped.isEmpty() && !replacement.isEmpty() && clipped.location > hostStart
            && clipped.location <= hostEnd) {
            settleShift();
            const TextAttributes& typed = replacement.m_runs.front().attributes;
            const std::size_t next = host + 1;
            if (clipped.location == hostEnd && next < m_runs.size() && m_runs[next].attributes == typed) {
                // The next run takes the characters: it starts where they do.
                for (std::size_t index = next + 1; index < m_runs.size(); ++index)
                    m_runs[index].start += delta;
            } else {
                for (std::size_t index = next; index < m_runs.size(); ++index)
                    m_runs[index].start += delta;
                const Run pieces[] = {{clipped.location, typed}, {clipped.location + delta, m_runs[host].attributes}};
                const std::size_t count = clipped.location == hostEnd ? 1 : 2;
                m_runs.insert(m_runs.begin() + std::ptrdiff_t(next), pieces, pieces + count);
            }
            replaceText(m_text, clipped.location, clipped.length, replacement.m_text);
            return;
        }
    }
    settleShift();
    const std::size_t first = splitAt(clipped.location);
    const std::size_t stop = splitAt(clipped.end());
    const qsizetype delta = replacement.length() - clipped.length;

    m_runs.erase(m_runs.begin() + std::ptrdiff_t(first), m_runs.begin() + std::ptrdiff_t(stop));
    for (auto run = m_runs.begin() + std::ptrdiff_t(first); run != m_runs.end(); ++run)
        run->start += delta;
    std::vector<Run> inserted;
    inserted.reserve(replacement.m_runs.size());
    // The replacement may hold a pending shift of its own.
    for (std::size_t index = 0; index < replacement.m_runs.size(); ++index)
        inserted.push_back(Run{replacement.runStart(index) + clipped.location, replacement.m_runs[index].attributes});
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(first), std::make_move_iterator(inserted.begin()),
                  std::make_move_iterator(inserted.end()));
    replaceText(m_text, clipped.location, clipped.length, replacement.m_text);

    coalesce(first > 0 ? first - 1 : 0, first + inserted.size());
}

} // namespace Platform
