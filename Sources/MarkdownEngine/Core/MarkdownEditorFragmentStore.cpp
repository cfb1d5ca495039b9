#include "MarkdownEngine/Core/MarkdownEditorFragmentStore.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <type_traits>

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
    const qsizetype length = text.length();
    text.setAttributes(baseAttributes, TextRange{0, length});

    const auto& fragments = m_storage->fragments;
    const std::vector<ApplicationKey> order = applicationKeys(fragments);

    // Fragments that share one attribute list (markers, the same emphasis)
    // share one effective list too, so merges that meet the same list again
    // can share it instead of building another. A few recent lists per role
    // and hidden flag catch nearly all of them without a table per pass.
    constexpr int ways = 8;
    struct Slot {
        std::array<const void*, ways> lists{};
        std::array<Platform::TextAttributes, ways> effective;
        std::uint8_t used = 0;
        std::uint8_t next = 0;
    };
    std::vector<Slot> cache(std::size_t(MarkdownEditorFragmentRoles::count) * 2);
    const auto effectiveOf = [&](const Fragment& fragment) -> const Platform::TextAttributes& {
        const void* list = fragment.attributes.isEmpty() ? nullptr : &*fragment.attributes.begin();
        Slot& slot = cache[std::size_t(fragment.role) * 2 + std::size_t(fragment.isHidden)];
        for (int way = 0; way < slot.used; ++way)
            if (slot.lists[way] == list)
                return slot.effective[way];
        const int way = slot.used < ways ? slot.used++ : slot.next;
        slot.next = std::uint8_t((way + 1) % ways);
        slot.lists[way] = list;
        slot.effective[way] = fragment.effectiveAttributes();
        return slot.effective[way];
    };

    std::vector<Platform::AttributedText::Layer> layers;
    layers.reserve(order.size() * 2);
    for (const ApplicationKey& key : order) {
        const Fragment* fragment = &fragments[key.index];
        if (fragment->range.length == 0)
            continue;
        const auto clipped = fragment->range.intersection(TextRange{0, length});
        if (!clipped || clipped->length < 1)
            continue;
        layers.push_back({*clipped, effectiveOf(*fragment)});
        if (!fragment->replacementAttributes.isEmpty())
            layers.push_back({*clipped, fragment->replacementAttributes});
    }
    // One sweep over the text: the same result as adding layer after layer.
    text.addAttributesInOrder(layers);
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
                                                                              TextRange range) const
{
    std::vector<Fragment> result;
    const auto& all = m_storage->fragments;
    const std::size_t count = indices ? indices->size() : all.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Fragment& candidate = all[indices ? (*indices)[i] : i];
        if (candidate.range.location >= range.end())
            break;
        if (candidate.intersects(range))
            result.push_back(candidate);
    }
    return result;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::fragments(TextRange range) const
{
    return intersecting(nullptr, range);
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::decorations(TextRange range) const
{
    return intersecting(&m_storage->decorations, range);
}

} // namespace MarkdownEngine
