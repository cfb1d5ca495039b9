#include "MarkdownEngine/Coordinator/RestyleRanges.h"

#include <Platform/Core/Strings.h>
#include <Platform/Text/TextStorage.h>

#include <QtCore/QHash>

#include <algorithm>

namespace MarkdownEngine::RestyleRanges {

using Platform::AttributedText;
using Platform::TextRange;

namespace {

struct CommonEnds {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

// The suffix never reaches into the prefix of the shorter text.
CommonEnds commonEnds(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    CommonEnds ends;
    while (ends.prefix < shorter && a[ends.prefix] == b[ends.prefix])
        ++ends.prefix;
    while (ends.suffix < shorter - ends.prefix && a[a.size() - 1 - ends.suffix] == b[b.size() - 1 - ends.suffix])
        ++ends.suffix;
    return ends;
}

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

// Walks the runs of next over nextRange beside the runs of previous over the
// same stretch shifted by offset (previous position = next position - offset).
void compareRuns(const AttributedText& previous, const AttributedText& next, TextRange nextRange, qsizetype offset,
                 QList<TextRange>& into)
{
    if (nextRange.length <= 0)
        return;
    // Borrowed, not copied: neither text changes while they are compared.
    struct RunView {
        TextRange range;
        const Platform::TextAttributes* attributes;
    };
    const auto viewRuns = [](const AttributedText& text, TextRange range) {
        std::vector<RunView> views;
        views.reserve(std::size_t(std::min<qsizetype>(text.runCount(), range.length)));
        text.forEachRun(range, [&](TextRange run, const Platform::TextAttributes& attributes) {
            views.push_back({run, &attributes});
        });
        return views;
    };
    const std::vector<RunView> before = viewRuns(previous, nextRange.shifted(-offset));
    const std::vector<RunView> after = viewRuns(next, nextRange);
    // Runs of both texts share a few attribute lists between many runs, so
    // each pair of lists is compared once (the texts stay untouched meanwhile,
    // which keeps the lists alive and their addresses unique).
    QHash<std::pair<const void*, const void*>, bool> differs;
    const auto listOf = [](const Platform::TextAttributes& attributes) -> const void* {
        return attributes.isEmpty() ? nullptr : &*attributes.begin();
    };
    const auto different = [&](const Platform::TextAttributes& a, const Platform::TextAttributes& b) {
        const std::pair<const void*, const void*> key{listOf(a), listOf(b)};
        if (key.first == key.second)
            return false;
        if (const auto known = differs.constFind(key); known != differs.cend())
            return *known;
        const bool answer = a != b;
        differs.insert(key, answer);
        return answer;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    qsizetype position = nextRange.location;
    while (i < before.size() && j < after.size()) {
        const qsizetype stop = std::min(before[i].range.end() + offset, after[j].range.end());
        if (different(*before[i].attributes, *after[j].attributes))
            appendJoined(into, TextRange::fromBounds(position, stop));
        position = stop;
        if (before[i].range.end() + offset == stop)
            ++i;
        if (after[j].range.end() == stop)
            ++j;
    }
}

} // namespace

TextRange changedTextRange(QStringView text, QStringView lastText)
{
    if (text == lastText)
        return {};
    if (lastText.isEmpty())
        return TextRange{0, text.size()};
    const CommonEnds ends = commonEnds(text, lastText);
    const qsizetype start = std::max<qsizetype>(ends.prefix, 1) - 1;
    const qsizetype end = std::min(text.size() - ends.suffix + 1, text.size());
    return TextRange{start, std::max<qsizetype>(end - start, 0)};
}

TextRange dirtyRange(QStringView text, const QList<TextRange>& lastActiveLines, const QList<TextRange>& activeLines,
                     TextRange changed)
{
    std::optional<TextRange> span;
    auto gather = [&](TextRange range) {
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
    const qsizetype start = Platform::lineBounds(text, std::clamp<qsizetype>(span->location, 0, text.size())).start;
    const qsizetype end = std::min(Platform::lineBounds(text, std::clamp<qsizetype>(span->end(), 0, text.size())).end,
                                   text.size());
    return TextRange{start, std::max<qsizetype>(end - start, 0)};
}

QList<TextRange> styleChanges(const AttributedText& previous, const AttributedText& next)
{
    const CommonEnds ends = commonEnds(next.string(), previous.string());
    const qsizetype offset = next.length() - previous.length();
    QList<TextRange> changes;
    compareRuns(previous, next, TextRange{0, ends.prefix}, 0, changes);
    appendJoined(changes, TextRange::fromBounds(ends.prefix, next.length() - ends.suffix));
    compareRuns(previous, next, TextRange::fromBounds(next.length() - ends.suffix, next.length()), offset, changes);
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
    std::sort(ranges.begin(), ranges.end(),
              [](TextRange a, TextRange b) { return a.location < b.location; });
    QList<TextRange> joined;
    qsizetype covered = 0;
    for (TextRange range : std::as_const(ranges))
        appendJoined(joined, range);
    for (TextRange range : std::as_const(joined))
        covered += range.length;
    if (whole.length <= 2 * covered)
        return {whole};
    return joined;
}

void copyAttributes(const AttributedText& styled, const QList<TextRange>& ranges, Platform::TextStorage& storage)
{
    const TextRange whole{0, storage.length()};
    for (TextRange range : ranges) {
        const std::optional<TextRange> clipped = range.intersection(whole);
        if (!clipped || clipped->isEmpty())
            continue;
        styled.forEachRun(*clipped, [&](TextRange run, const Platform::TextAttributes& attributes) {
            storage.setAttributes(attributes, run);
        });
    }
}

} // namespace MarkdownEngine::RestyleRanges
