#include "MarkdownEngine/Core/MarkdownEditorFragmentStore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace MarkdownEngine {

namespace {

using Platform::TextRange;

// Ranges sorted by location; overlapping and touching ranges merge.
std::vector<TextRange> coalesce(const std::vector<TextRange>& ranges)
{
    std::vector<TextRange> result;
    for (const TextRange& range : ranges) {
        if (!result.empty() && result.back().end() >= range.location) {
            TextRange& last = result.back();
            last = TextRange::fromBounds(last.location, std::max(last.end(), range.end()));
        } else {
            result.push_back(range);
        }
    }
    return result;
}

// Growing and sorting fragment vectors must move, not copy.
static_assert(std::is_nothrow_move_constructible_v<MarkdownEditorFragment>);
static_assert(std::is_nothrow_move_assignable_v<MarkdownEditorFragment>);

// Sort keys small enough to sort in place of the fragments; the input index
// as last key gives a stable order from an unstable sort.
struct LocationKey {
    qsizetype location;
    int priority;
    std::uint32_t index;
    friend bool operator<(const LocationKey& a, const LocationKey& b)
    {
        if (a.location != b.location)
            return a.location < b.location;
        if (a.priority != b.priority)
            return a.priority < b.priority;
        return a.index < b.index;
    }
};

struct ApplicationKey {
    int priority;
    qsizetype length;
    qsizetype location;
    std::uint32_t index;
    // Priority ascending, longer first, then location, then input order.
    friend bool operator<(const ApplicationKey& a, const ApplicationKey& b)
    {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        if (a.length != b.length)
            return a.length > b.length;
        if (a.location != b.location)
            return a.location < b.location;
        return a.index < b.index;
    }
};

ApplicationKey applicationKey(const MarkdownEditorFragment& fragment, std::size_t index)
{
    return {fragment.priority, fragment.range.length, fragment.range.location, std::uint32_t(index)};
}

// The indices of the fragments in application order.
std::vector<ApplicationKey> applicationKeys(const std::vector<MarkdownEditorFragment>& fragments)
{
    std::vector<ApplicationKey> keys;
    keys.reserve(fragments.size());
    for (std::size_t index = 0; index < fragments.size(); ++index)
        keys.push_back(applicationKey(fragments[index], index));
    if (!std::is_sorted(keys.begin(), keys.end()))
        std::sort(keys.begin(), keys.end());
    return keys;
}

template<typename Key>
std::vector<MarkdownEditorFragment> permuted(std::vector<MarkdownEditorFragment>& fragments,
                                             const std::vector<Key>& keys)
{
    std::vector<MarkdownEditorFragment> result;
    result.reserve(fragments.size());
    for (const Key& key : keys)
        result.push_back(std::move(fragments[key.index]));
    return result;
}

// A fragment's attribute list with its role and hidden flag.
struct EffectiveKey {
    const void* list;
    int roleAndHidden;
    friend bool operator==(const EffectiveKey&, const EffectiveKey&) = default;
};

struct EffectiveHash {
    std::size_t operator()(const EffectiveKey& key) const noexcept
    {
        return std::hash<const void*>()(key.list) ^ (std::size_t(key.roleAndHidden) * 0x9E3779B97F4A7C15ull);
    }
};

} // namespace

MarkdownEditorFragmentStore::MarkdownEditorFragmentStore()
    : m_storage(empty().m_storage)
{
}

const MarkdownEditorFragmentStore& MarkdownEditorFragmentStore::empty()
{
    static const MarkdownEditorFragmentStore store{std::vector<Fragment>{}};
    return store;
}

MarkdownEditorFragmentStore::MarkdownEditorFragmentStore(std::vector<Fragment> fragments)
{
    auto storage = std::make_shared<Storage>();
    const auto before = [](const Fragment& a, const Fragment& b) {
        if (a.range.location != b.range.location)
            return a.range.location < b.range.location;
        return a.priority < b.priority;
    };
    // Fragments moved along with an edit arrive in order already. Otherwise
    // sort small keys and move each fragment once.
    if (!std::is_sorted(fragments.begin(), fragments.end(), before)) {
        std::vector<LocationKey> keys;
        keys.reserve(fragments.size());
        for (std::size_t index = 0; index < fragments.size(); ++index)
            keys.push_back({fragments[index].range.location, fragments[index].priority, std::uint32_t(index)});
        std::sort(keys.begin(), keys.end());
        fragments = permuted(fragments, keys);
    }

    std::vector<TextRange> hidden;
    for (std::size_t index = 0; index < fragments.size(); ++index) {
        const Fragment& fragment = fragments[index];
        if (fragment.isHidden && fragment.range.length >= 1)
            hidden.push_back(fragment.range);
        if (MarkdownEditorFragmentRoles::isDecoration(fragment.role))
            storage->decorations.push_back(index);
        if (MarkdownEditorFragmentRoles::isHitTarget(fragment.role))
            storage->hitTargets.push_back(index);
    }
    // Already in location order: the fragments were sorted by location first.
    storage->hiddenRanges = coalesce(hidden);
    const auto chunkEnds = [&](std::size_t count, auto fragmentAt) {
        std::vector<qsizetype> ends((count + chunkSize - 1) / chunkSize, std::numeric_limits<qsizetype>::min());
        for (std::size_t i = 0; i < count; ++i)
            ends[i / chunkSize] = std::max(ends[i / chunkSize], fragmentAt(i).range.end());
        return ends;
    };
    storage->fragmentChunkEnds = chunkEnds(fragments.size(), [&](std::size_t i) -> const Fragment& { return fragments[i]; });
    storage->decorationChunkEnds = chunkEnds(storage->decorations.size(), [&](std::size_t i) -> const Fragment& {
        return fragments[storage->decorations[i]];
    });
    storage->fragments = std::move(fragments);
    m_storage = std::move(storage);
}

std::set<MarkdownEditorFragmentRole> MarkdownEditorFragmentStore::roles() const
{
    std::set<MarkdownEditorFragmentRole> result;
    for (const Fragment& fragment : m_storage->fragments)
        result.insert(fragment.role);
    return result;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::applicationOrder(std::vector<Fragment> fragments)
{
    const std::vector<ApplicationKey> keys = applicationKeys(fragments);
    return permuted(fragments, keys);
}

void MarkdownEditorFragmentStore::apply(Platform::AttributedText& text,
                                        const Platform::TextAttributes& baseAttributes) const
{
    using Platform::TextAttributes;
    const qsizetype length = text.length();
    const auto& fragments = m_storage->fragments;

    // Fragments that share one attribute list (markers, the same emphasis)
    // share one effective list too, so that the merges below meet the same
    // lists again and again and are made once each.
    std::unordered_map<EffectiveKey, TextAttributes, EffectiveHash> effectiveLists;
    const auto effectiveOf = [&](const Fragment& fragment) -> const TextAttributes& {
        const EffectiveKey key{fragment.attributes.identity(), int(fragment.role) * 2 + int(fragment.isHidden)};
        const auto [found, inserted] = effectiveLists.try_emplace(key);
        if (inserted)
            found->second = fragment.effectiveAttributes();
        return found->second;
    };

    // Layers in store order, that is by location. Each piece of text is
    // covered by the layers active there, applied in application order:
    // priority ascending, longer first, then store order (which is location
    // order, then input order). A replacement layer follows its fragment's.
    struct Layer {
        qsizetype start;
        qsizetype end;
        int priority;
        qsizetype length; // unclipped, as the application order compares it
        std::uint32_t order;
        const TextAttributes* attributes;
    };
    std::vector<Layer> layers;
    layers.reserve(fragments.size() + 8);
    for (const Fragment& fragment : fragments) {
        if (fragment.range.length == 0)
            continue;
        const auto clipped = fragment.range.intersection(TextRange{0, length});
        if (!clipped || clipped->length < 1)
            continue;
        layers.push_back({clipped->location, clipped->end(), fragment.priority, fragment.range.length,
                          std::uint32_t(layers.size()), &effectiveOf(fragment)});
        if (!fragment.replacementAttributes.isEmpty())
            layers.push_back({clipped->location, clipped->end(), fragment.priority, fragment.range.length,
                              std::uint32_t(layers.size()), &fragment.replacementAttributes});
    }
    const auto appliedBefore = [](const Layer& a, const Layer& b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        if (a.length != b.length)
            return a.length > b.length;
        return a.order < b.order;
    };

    // One sweep over the text, piece by piece. The active layers stay few (a
    // block, its spans, a marker), so they are kept in a small sorted vector
    // with the merged attributes up to each of them; a piece recomputes only
    // above the lowest layer that changed, and each distinct merge of two
    // lists is made once per pass.
    Platform::TextAttributesMergeCache merges;
    std::vector<const Layer*> active;
    std::vector<const TextAttributes*> merged; // merged[i]: base plus active[0..i]
    std::size_t valid = 0;                     // merged entries still right
    std::vector<Platform::AttributeRun> runs;
    runs.reserve(layers.size() * 2 + 1);
    std::size_t next = 0;
    qsizetype position = 0;
    while (position < length) {
        while (next < layers.size() && layers[next].start == position) {
            const Layer* layer = &layers[next++];
            const auto at = std::upper_bound(active.begin(), active.end(), layer,
                                             [&](const Layer* a, const Layer* b) { return appliedBefore(*a, *b); });
            valid = std::min(valid, std::size_t(at - active.begin()));
            active.insert(at, layer);
        }
        qsizetype stop = next < layers.size() ? layers[next].start : length;
        for (const Layer* layer : active)
            stop = std::min(stop, layer->end);

        merged.resize(active.size());
        for (std::size_t index = valid; index < active.size(); ++index)
            merged[index] = &merges.merged(index == 0 ? baseAttributes : *merged[index - 1], *active[index]->attributes);
        valid = active.size();
        const TextAttributes& attributes = active.empty() ? baseAttributes : *merged.back();
        // A piece equal to the one before continues its run.
        if (runs.empty() || !(runs.back().attributes == attributes))
            runs.push_back({TextRange{position, stop - position}, attributes});
        else
            runs.back().range.length += stop - position;
        position = stop;

        for (std::size_t index = 0; index < active.size();) {
            if (active[index]->end <= position) {
                valid = std::min(valid, index);
                active.erase(active.begin() + std::ptrdiff_t(index));
            } else {
                ++index;
            }
        }
    }
    text = Platform::AttributedText::fromRuns(text.string(), std::move(runs), baseAttributes);
}

bool MarkdownEditorFragmentStore::isHidden(qsizetype index) const
{
    const auto& ranges = m_storage->hiddenRanges;
    // The first range ending after the index; the ranges are disjoint and sorted.
    const auto found = std::upper_bound(ranges.begin(), ranges.end(), index,
                                        [](qsizetype value, const TextRange& range) { return value < range.end(); });
    return found != ranges.end() && found->contains(index);
}

std::optional<MarkdownEditorFragment> MarkdownEditorFragmentStore::hitTarget(qsizetype index) const
{
    const Fragment* best = nullptr;
    for (const std::size_t position : m_storage->hitTargets) {
        const Fragment& candidate = m_storage->fragments[position];
        if (candidate.range.location > index)
            break; // sorted by location: no later one can contain the index
        if (candidate.contains(index) && (!best || candidate.range.length < best->range.length))
            best = &candidate;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

std::optional<MarkdownEditorFragment> MarkdownEditorFragmentStore::fragment(qsizetype index,
                                                                            MarkdownEditorFragmentRole role) const
{
    for (const Fragment& candidate : m_storage->fragments) {
        if (candidate.range.location > index)
            break;
        if (candidate.role == role && candidate.contains(index))
            return candidate;
    }
    return std::nullopt;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::fragments(MarkdownEditorFragmentRole role) const
{
    std::vector<Fragment> result;
    for (const Fragment& candidate : m_storage->fragments)
        if (candidate.role == role)
            result.push_back(candidate);
    return result;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::intersecting(const std::vector<std::size_t>* indices,
                                                                              const std::vector<qsizetype>& chunkEnds,
                                                                              TextRange range) const
{
    std::vector<Fragment> result;
    if (range.length <= 0)
        return result; // an empty range intersects nothing
    const auto& all = m_storage->fragments;
    const std::size_t count = indices ? indices->size() : all.size();
    const auto at = [&](std::size_t i) -> const Fragment& { return all[indices ? (*indices)[i] : i]; };
    // Nothing from the first fragment starting at or after the range's end on
    // can intersect it (binary search: the list is sorted by location).
    std::size_t stop = 0;
    for (std::size_t high = count; stop < high;) {
        const std::size_t middle = stop + (high - stop) / 2;
        if (at(middle).range.location < range.end())
            stop = middle + 1;
        else
            high = middle;
    }
    for (std::size_t chunk = 0; chunk * chunkSize < stop; ++chunk) {
        if (chunkEnds[chunk] <= range.location)
            continue; // every fragment of this run ends before the range
        const std::size_t last = std::min(stop, (chunk + 1) * chunkSize);
        for (std::size_t i = chunk * chunkSize; i < last; ++i)
            if (at(i).intersects(range))
                result.push_back(at(i));
    }
    return result;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::fragments(TextRange range) const
{
    return intersecting(nullptr, m_storage->fragmentChunkEnds, range);
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::decorations(TextRange range) const
{
    return intersecting(&m_storage->decorations, m_storage->decorationChunkEnds, range);
}

} // namespace MarkdownEngine
