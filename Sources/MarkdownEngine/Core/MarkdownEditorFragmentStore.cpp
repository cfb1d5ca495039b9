#include "MarkdownEngine/Core/MarkdownEditorFragmentStore.h"

#include <QtCore/QHash>

#include <algorithm>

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

bool appliedBefore(const MarkdownEditorFragment& a, const MarkdownEditorFragment& b)
{
    if (a.priority != b.priority)
        return a.priority < b.priority;
    if (a.range.length != b.range.length)
        return a.range.length > b.range.length;
    return a.range.location < b.range.location;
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
    // Fragments moved along with an edit arrive in order already; a stable
    // sort of an ordered list would only copy it around.
    if (!std::is_sorted(fragments.begin(), fragments.end(), before))
        std::stable_sort(fragments.begin(), fragments.end(), before);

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
    std::stable_sort(fragments.begin(), fragments.end(), appliedBefore);
    return fragments;
}

void MarkdownEditorFragmentStore::apply(Platform::AttributedText& text,
                                        const Platform::TextAttributes& baseAttributes) const
{
    const qsizetype length = text.length();
    text.setAttributes(baseAttributes, TextRange{0, length});

    // Sort pointers, not fragments: the store's own order stays untouched and nothing is copied.
    std::vector<const Fragment*> order;
    order.reserve(m_storage->fragments.size());
    for (const Fragment& fragment : m_storage->fragments)
        order.push_back(&fragment);
    std::stable_sort(order.begin(), order.end(),
                     [](const Fragment* a, const Fragment* b) { return appliedBefore(*a, *b); });

    // Fragments that share one attribute list (markers, the same emphasis)
    // share one effective list too: made once, and merges that meet the same
    // list again can share it instead of building another.
    using EffectiveKey = std::pair<const void*, int>; // the list, then the role and the hidden flag
    QHash<EffectiveKey, Platform::TextAttributes> effective;
    effective.reserve(qsizetype(order.size()));
    const auto effectiveOf = [&](const Fragment& fragment) -> const Platform::TextAttributes& {
        const void* list = fragment.attributes.isEmpty() ? nullptr : &*fragment.attributes.begin();
        const EffectiveKey key{list, int(fragment.role) * 2 + int(fragment.isHidden)};
        auto found = effective.find(key);
        if (found == effective.end())
            found = effective.insert(key, fragment.effectiveAttributes());
        return *found;
    };

    std::vector<Platform::AttributedText::Layer> layers;
    layers.reserve(order.size() * 2);
    for (const Fragment* fragment : order) {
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
