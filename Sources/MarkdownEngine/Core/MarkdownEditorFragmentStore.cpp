#include "MarkdownEngine/Core/MarkdownEditorFragmentStore.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <limits>
#include <span>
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

// The store's order: by location, then priority.
bool storeOrder(const MarkdownEditorFragment& a, const MarkdownEditorFragment& b)
{
    if (a.range.location != b.range.location)
        return a.range.location < b.range.location;
    return a.priority < b.priority;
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

template <typename Key>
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

// The fragments in store order, stably: small keys sorted, each fragment
// moved once (a stable sort of the fragments themselves moves each of them
// many times over).
std::vector<MarkdownEditorFragment> inStoreOrder(std::vector<MarkdownEditorFragment> fragments)
{
    if (std::is_sorted(fragments.begin(), fragments.end(), storeOrder))
        return fragments;
    std::vector<LocationKey> keys;
    keys.reserve(fragments.size());
    for (std::size_t index = 0; index < fragments.size(); ++index)
        keys.push_back({fragments[index].range.location, fragments[index].priority, std::uint32_t(index)});
    std::sort(keys.begin(), keys.end());
    return permuted(fragments, keys);
}

} // namespace

MarkdownEditorFragmentStore::MarkdownEditorFragmentStore()
    : m_storage(empty().m_storage)
{
}

MarkdownEditorFragmentStore::MarkdownEditorFragmentStore(std::shared_ptr<const Storage> storage)
    : m_storage(std::move(storage))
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
    // Fragments moved along with an edit arrive in order already.
    fragments = inStoreOrder(std::move(fragments));
    storage->count = fragments.size();
    auto list = std::make_shared<const std::vector<Fragment>>(std::move(fragments));
    appendPieces(storage->pieces, *list, 0, std::uint32_t(list->size()));
    storage->lists = chained(std::move(list), nullptr);
    measureReach(*storage);
    m_storage = std::move(storage);
}

void MarkdownEditorFragmentStore::measureReach(Storage& storage)
{
    storage.reach.clear();
    storage.reach.reserve(storage.pieces.size());
    qsizetype furthest = std::numeric_limits<qsizetype>::min();
    for (const Piece& piece : storage.pieces) {
        furthest = std::max(furthest, piece.furthestEnd + piece.offset);
        storage.reach.push_back(furthest);
    }
}

std::shared_ptr<const MarkdownEditorFragmentStore::ListChain>
MarkdownEditorFragmentStore::chained(std::shared_ptr<const std::vector<Fragment>> list,
                                     std::shared_ptr<const ListChain> next)
{
    auto link = std::make_shared<ListChain>();
    link->held = list->capacity() + (next ? next->held : 0);
    link->length = 1 + (next ? next->length : 0);
    link->list = std::move(list);
    link->next = std::move(next);
    return link;
}

std::shared_ptr<const MarkdownEditorFragmentStore::ListChain>
MarkdownEditorFragmentStore::pruned(const std::shared_ptr<const ListChain>& lists, const std::vector<Piece>& pieces)
{
    std::vector<const std::vector<Fragment>*> used;
    for (const Piece& piece : pieces)
        if (used.empty() || used.back() != piece.list)
            used.push_back(piece.list);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<std::shared_ptr<const std::vector<Fragment>>> kept;
    for (const ListChain* link = lists.get(); link; link = link->next.get())
        if (std::binary_search(used.begin(), used.end(), link->list.get()))
            kept.push_back(link->list);
    if (kept.size() == lists->length)
        return lists;
    std::shared_ptr<const ListChain> result;
    for (auto list = kept.rbegin(); list != kept.rend(); ++list)
        result = chained(std::move(*list), std::move(result));
    // A store keeps one list at least, used or not.
    return result ? result : chained(lists->list, nullptr);
}

const std::shared_ptr<const std::vector<MarkdownEditorFragment>>&
MarkdownEditorFragmentStore::ownerOf(const std::vector<Fragment>* list) const
{
    const ListChain* link = m_storage->lists.get();
    while (link->list.get() != list)
        link = link->next.get();
    return link->list;
}

std::size_t MarkdownEditorFragmentStore::heldFragmentCount() const
{
    return m_storage->lists->held;
}

MarkdownEditorFragmentStore MarkdownEditorFragmentStore::compacted() const
{
    const std::size_t count = m_storage->count;
    if (m_storage->lists->held <= count + count / 8)
        return *this;
    std::vector<Fragment> all;
    all.reserve(count);
    forEachFragment([&](const Fragment& fragment, qsizetype shift) {
        all.push_back(fragment);
        all.back().range.location += shift;
    });
    return MarkdownEditorFragmentStore(std::move(all));
}

MarkdownEditorFragmentStore::Piece MarkdownEditorFragmentStore::piece(const std::vector<Fragment>& list,
                                                                      std::uint32_t begin, std::uint32_t end,
                                                                      qsizetype offset)
{
    Piece made;
    const Fragment& first = list[begin];
    const Fragment& last = list[end - 1];
    made.begin = begin;
    made.end = end;
    made.offset = offset;
    made.firstLocation = first.range.location;
    made.firstPriority = first.priority;
    made.lastLocation = last.range.location;
    made.lastPriority = last.priority;
    made.furthestEnd = std::numeric_limits<qsizetype>::min();
    for (std::uint32_t index = begin; index < end; ++index)
        made.furthestEnd = std::max(made.furthestEnd, list[index].range.end());
    made.list = &list;
    return made;
}

void MarkdownEditorFragmentStore::appendPieces(std::vector<Piece>& pieces, const std::vector<Fragment>& list,
                                               std::uint32_t begin, std::uint32_t end)
{
    for (std::uint32_t from = begin; from < end; from += std::uint32_t(pieceSize))
        pieces.push_back(piece(list, from, std::min(end, from + std::uint32_t(pieceSize)), 0));
}

const std::vector<MarkdownEditorFragment>& MarkdownEditorFragmentStore::fragments() const
{
    const Storage& storage = *m_storage;
    // A store fresh from a pass is one whole list, unmoved.
    if (storage.pieces.size() >= 1) {
        const std::vector<Fragment>* list = storage.pieces.front().list;
        const bool whole = list->size() == storage.count && storage.pieces.front().begin == 0
                           && std::all_of(storage.pieces.begin(), storage.pieces.end(),
                                          [&](const Piece& piece) { return piece.list == list && piece.offset == 0; });
        if (whole)
            return *list;
    }
    std::call_once(storage.listed, [&] {
        storage.list.reserve(storage.count);
        forEachFragment([&](const Fragment& fragment, qsizetype shift) {
            storage.list.push_back(fragment);
            storage.list.back().range.location += shift;
        });
    });
    return storage.list;
}

const std::vector<Platform::TextRange>& MarkdownEditorFragmentStore::hiddenRanges() const
{
    const Storage& storage = *m_storage;
    std::call_once(storage.merged, [&] {
        std::vector<TextRange> hidden;
        forEachFragment([&](const Fragment& fragment, qsizetype shift) {
            if (fragment.isHidden && fragment.range.length >= 1)
                hidden.push_back(fragment.range.shifted(shift));
        });
        // Already in location order: the fragments are.
        storage.hiddenRanges = coalesce(hidden);
    });
    return storage.hiddenRanges;
}

std::set<MarkdownEditorFragmentRole> MarkdownEditorFragmentStore::roles() const
{
    std::set<MarkdownEditorFragmentRole> result;
    forEachFragment([&](const Fragment& fragment, qsizetype) { result.insert(fragment.role); });
    return result;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::applicationOrder(std::vector<Fragment> fragments)
{
    const std::vector<ApplicationKey> keys = applicationKeys(fragments);
    return permuted(fragments, keys);
}

struct MarkdownEditorFragmentStore::Application::Lists {
    struct Effective {
        Platform::TextAttributes source; // keeps the key's address from being taken
        Platform::TextAttributes effective;
    };
    std::unordered_map<EffectiveKey, Effective, EffectiveHash> effective;
    Platform::TextAttributesMergeCache merges;
};

MarkdownEditorFragmentStore::Application::Application()
    : m_lists(std::make_unique<Lists>())
{
}

MarkdownEditorFragmentStore::Application::~Application() = default;

void MarkdownEditorFragmentStore::apply(Platform::AttributedText& text,
                                        const Platform::TextAttributes& baseAttributes) const
{
    Application application;
    apply(text, baseAttributes, application);
}

void MarkdownEditorFragmentStore::apply(Platform::AttributedText& text, const Platform::TextAttributes& baseAttributes,
                                        Application& application) const
{
    using Platform::TextAttributes;
    const qsizetype length = text.length();
    const std::vector<Fragment>& fragments = this->fragments();

    // Fragments that share one attribute list (markers, the same emphasis)
    // share one effective list too, so that the merges below meet the same
    // lists again and again and are made once each.
    auto& effectiveLists = application.m_lists->effective;
    const auto effectiveOf = [&](const Fragment& fragment) -> const TextAttributes& {
        const EffectiveKey key{fragment.attributes.identity(), int(fragment.role) * 2 + int(fragment.isHidden)};
        const auto [found, inserted] = effectiveLists.try_emplace(key);
        if (inserted)
            found->second = {fragment.attributes, fragment.effectiveAttributes()};
        return found->second.effective;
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
        if (!fragment.replacementAttributes().isEmpty())
            layers.push_back({clipped->location, clipped->end(), fragment.priority, fragment.range.length,
                              std::uint32_t(layers.size()), &fragment.replacementAttributes()});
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
    Platform::TextAttributesMergeCache& merges = application.m_lists->merges;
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
            merged[index]
                = &merges.merged(index == 0 ? baseAttributes : *merged[index - 1], *active[index]->attributes);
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
    bool hidden = false;
    forEachNear(index, index, [&](const Fragment& fragment, qsizetype shift) {
        hidden = fragment.isHidden && fragment.range.shifted(shift).contains(index);
        return !hidden;
    });
    return hidden;
}

std::optional<TextRange> MarkdownEditorFragmentStore::hiddenRange(qsizetype index) const
{
    // Grown at both ends until no hidden fragment overlaps or touches it, as
    // the merged list would have it.
    std::optional<TextRange> found;
    forEachNear(index, index, [&](const Fragment& fragment, qsizetype shift) {
        const TextRange range = fragment.range.shifted(shift);
        if (fragment.isHidden && range.length >= 1 && range.contains(index))
            found = found ? TextRange::fromBounds(std::min(found->location, range.location),
                                                  std::max(found->end(), range.end()))
                          : range;
        return true;
    });
    for (bool grew = found.has_value(); grew;) {
        grew = false;
        forEachNear(found->location, found->end(), [&](const Fragment& fragment, qsizetype shift) {
            const TextRange range = fragment.range.shifted(shift);
            if (!fragment.isHidden || range.length < 1)
                return true;
            if (range.location < found->location || range.end() > found->end()) {
                found = TextRange::fromBounds(std::min(found->location, range.location),
                                              std::max(found->end(), range.end()));
                grew = true;
            }
            return true;
        });
    }
    return found;
}

std::optional<MarkdownEditorFragment> MarkdownEditorFragmentStore::hitTarget(qsizetype index) const
{
    std::optional<Fragment> best;
    forEachNear(index, index, [&](const Fragment& candidate, qsizetype shift) {
        const TextRange range = candidate.range.shifted(shift);
        if (MarkdownEditorFragmentRoles::isHitTarget(candidate.role) && range.contains(index)
            && (!best || range.length < best->range.length)) {
            best = candidate;
            best->range = range;
        }
        return true;
    });
    return best;
}

std::optional<MarkdownEditorFragment> MarkdownEditorFragmentStore::fragment(qsizetype index,
                                                                            MarkdownEditorFragmentRole role) const
{
    std::optional<Fragment> found;
    forEachNear(index, index, [&](const Fragment& candidate, qsizetype shift) {
        if (candidate.role == role && candidate.range.shifted(shift).contains(index)) {
            found = candidate;
            found->range.location += shift;
        }
        return !found;
    });
    return found;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::fragments(MarkdownEditorFragmentRole role) const
{
    std::vector<Fragment> result;
    forEachFragment([&](const Fragment& candidate, qsizetype shift) {
        if (candidate.role == role) {
            result.push_back(candidate);
            result.back().range.location += shift;
        }
    });
    return result;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::fragments(TextRange range) const
{
    std::vector<Fragment> result;
    forEachFragment(range, [&](const Fragment& candidate, qsizetype shift) {
        result.push_back(candidate);
        result.back().range.location += shift;
    });
    return result;
}

bool MarkdownEditorFragmentStore::containsFragment(TextRange range,
                                                   const std::function<bool(const Fragment&)>& test) const
{
    bool found = false;
    if (range.length <= 0)
        return found;
    forEachNear(range.location, range.end(), [&](const Fragment& candidate, qsizetype shift) {
        if (!candidate.range.shifted(shift).intersects(range))
            return true;
        if (shift == 0) {
            found = test(candidate);
        } else {
            Fragment moved = candidate;
            moved.range.location += shift;
            found = test(moved);
        }
        return !found;
    });
    return found;
}

std::vector<MarkdownEditorFragment> MarkdownEditorFragmentStore::decorations(TextRange range) const
{
    std::vector<Fragment> result;
    if (range.length <= 0)
        return result;
    forEachNear(range.location, range.end(), [&](const Fragment& candidate, qsizetype shift) {
        if (MarkdownEditorFragmentRoles::isDecoration(candidate.role)
            && candidate.range.shifted(shift).intersects(range)) {
            result.push_back(candidate);
            result.back().range.location += shift;
        }
        return true;
    });
    return result;
}

MarkdownEditorFragmentStore
MarkdownEditorFragmentStore::replacing(std::vector<TextRange> touched, qsizetype shiftFrom, qsizetype delta,
                                       const std::function<std::optional<Fragment>(const Fragment&)>& transform,
                                       std::vector<Fragment> added) const
{
    std::sort(touched.begin(), touched.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    touched = coalesce(touched);
    // Whether the span [start, stop] (ends included) meets a touched range
    // (binary search: the merged ranges' ends are sorted too).
    const qsizetype touchedFirst = touched.empty() ? 0 : touched.front().location;
    const qsizetype touchedLast = touched.empty() ? -1 : touched.back().end();
    const auto meets = [&](qsizetype start, qsizetype stop) {
        // Most pieces lie wholly before or after every touched range.
        if (stop < touchedFirst || start > touchedLast)
            return false;
        const auto found = std::partition_point(touched.begin(), touched.end(),
                                                [&](TextRange range) { return range.end() < start; });
        return found != touched.end() && found->location <= stop;
    };
    // The store's pieces, or the same cut finer around the edit (below).
    std::span<const Piece> pieces = m_storage->pieces;
    std::vector<Piece> cut;

    // A piece is kept whole, moved or not, unless a touched range meets it or
    // shiftFrom falls inside it; the fragments of the others go through
    // transform, each with the rank of its piece so that sorting them puts
    // them back in store order.
    enum class Fate : std::uint8_t { kept, moved, rebuilt };
    std::vector<Fate> fates(pieces.size(), Fate::rebuilt);
    // The pieces are in order, so their first and last locations only grow,
    // as their reach does: those below `keptBelow` end before every touched
    // range and shiftFrom (kept), those from `movedFrom` on start past both
    // (moved); only the pieces between are asked one by one. A keystroke
    // in a long note touches a piece or two of thousands.
    const auto firstOf = [&](std::size_t index) { return pieces[index].firstLocation + pieces[index].offset; };
    const auto lastOf = [&](std::size_t index) { return pieces[index].lastLocation + pieces[index].offset; };
    std::size_t pieceCount = pieces.size();
    const auto firstIndex = [&](std::size_t from, std::size_t to, auto&& reached) {
        std::size_t low = from;
        std::size_t high = to;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (reached(middle))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const std::vector<qsizetype>& reach = m_storage->reach;
    std::size_t keptBelow = firstIndex(0, pieceCount, [&](std::size_t index) { return lastOf(index) >= shiftFrom; });
    if (!touched.empty())
        keptBelow = std::min(keptBelow, firstIndex(0, pieceCount, [&](std::size_t index) {
                                 return reach[index] >= touchedFirst || lastOf(index) >= touchedFirst;
                             }));
    std::size_t movedFrom = firstIndex(0, pieceCount, [&](std::size_t index) { return firstOf(index) >= shiftFrom; });
    if (!touched.empty())
        movedFrom = std::max(
            movedFrom, firstIndex(0, pieceCount, [&](std::size_t index) { return firstOf(index) > touchedLast; }));
    movedFrom = std::max(movedFrom, keptBelow);
    std::fill(fates.begin(), fates.begin() + std::ptrdiff_t(keptBelow), Fate::kept);
    std::fill(fates.begin() + std::ptrdiff_t(movedFrom), fates.end(), Fate::moved);
    for (std::size_t index = keptBelow; index < movedFrom; ++index) {
        const Piece& piece = pieces[index];
        const qsizetype first = piece.firstLocation + piece.offset;
        if (meets(first, std::max(piece.furthestEnd, piece.lastLocation) + piece.offset))
            continue;
        if (piece.lastLocation + piece.offset < shiftFrom)
            fates[index] = Fate::kept;
        else if (first >= shiftFrom)
            fates[index] = Fate::moved;
    }
    // A piece the edit reaches is cut into runs: the fragments meeting a
    // touched range go through transform, the stretches between them stay
    // slices of their list, kept or moved whole. The transform treats those
    // as the move does, so a keystroke copies the few fragments around the
    // caret, not the hundred of its piece.
    const auto rebuiltFrom = std::find(fates.begin() + std::ptrdiff_t(keptBelow),
                                       fates.begin() + std::ptrdiff_t(movedFrom), Fate::rebuilt);
    if (rebuiltFrom != fates.begin() + std::ptrdiff_t(movedFrom)) {
        std::vector<Fate> cutFates;
        cut.reserve(pieceCount + 8);
        cutFates.reserve(pieceCount + 8);
        const std::size_t firstCut = std::size_t(rebuiltFrom - fates.begin());
        cut.assign(pieces.begin(), pieces.begin() + std::ptrdiff_t(firstCut));
        cutFates.assign(fates.begin(), fates.begin() + std::ptrdiff_t(firstCut));
        std::vector<Fate> fragmentFates;
        for (std::size_t index = firstCut; index < movedFrom; ++index) {
            const Piece& piece = pieces[index];
            if (fates[index] != Fate::rebuilt) {
                cut.push_back(piece);
                cutFates.push_back(fates[index]);
                continue;
            }
            const std::vector<Fragment>& list = *piece.list;
            fragmentFates.clear();
            for (std::uint32_t at = piece.begin; at < piece.end; ++at) {
                const qsizetype location = list[at].range.location + piece.offset;
                fragmentFates.push_back(meets(location, location + list[at].range.length) ? Fate::rebuilt
                                        : location < shiftFrom                           ? Fate::kept
                                                                                         : Fate::moved);
            }
            // A stretch too short to be worth a piece of its own is copied
            // with the fragments around it.
            const std::size_t count = fragmentFates.size();
            for (std::size_t from = 0; from < count;) {
                std::size_t to = from + 1;
                while (to < count && fragmentFates[to] == fragmentFates[from])
                    ++to;
                if (fragmentFates[from] != Fate::rebuilt && to - from < minimumSlice && to - from < count)
                    std::fill(fragmentFates.begin() + std::ptrdiff_t(from), fragmentFates.begin() + std::ptrdiff_t(to),
                              Fate::rebuilt);
                from = to;
            }
            for (std::size_t from = 0; from < count;) {
                std::size_t to = from + 1;
                while (to < count && fragmentFates[to] == fragmentFates[from])
                    ++to;
                cut.push_back(MarkdownEditorFragmentStore::piece(list, piece.begin + std::uint32_t(from),
                                                                 piece.begin + std::uint32_t(to), piece.offset));
                cutFates.push_back(fragmentFates[from]);
                from = to;
            }
        }
        const std::size_t grown = cut.size() - movedFrom;
        cut.insert(cut.end(), pieces.begin() + std::ptrdiff_t(movedFrom), pieces.end());
        cutFates.insert(cutFates.end(), fates.begin() + std::ptrdiff_t(movedFrom), fates.end());
        movedFrom += grown;
        pieceCount = cut.size();
        pieces = cut;
        fates = std::move(cutFates);
    }
    const std::size_t addedRank = pieceCount;
    struct Loose {
        Fragment fragment;
        std::size_t rank;
    };
    // Fragments and kept pieces are ordered by location, then priority, then
    // rank (no fragment is made for a piece: this runs for every piece of the
    // note).
    struct Key {
        qsizetype location;
        int priority;
        std::size_t rank;
        auto operator<=>(const Key&) const = default;
    };
    const auto keyOfLoose = [](const Loose& item) {
        return Key{item.fragment.range.location, item.fragment.priority, item.rank};
    };
    const auto looseBefore = [&](const Loose& a, const Loose& b) { return keyOfLoose(a) < keyOfLoose(b); };
    const auto keyBefore = [&](const Key& key, const Loose& item) { return key < keyOfLoose(item); };
    const auto beforeKey = [&](const Loose& item, const Key& key) { return keyOfLoose(item) < key; };
    std::vector<Loose> loose;
    const auto transformPiece = [&](std::size_t index) {
        const Piece& piece = pieces[index];
        for (std::uint32_t at = piece.begin; at < piece.end; ++at) {
            Fragment fragment = (*piece.list)[at];
            fragment.range.location += piece.offset;
            if (std::optional<Fragment> result = transform(fragment))
                loose.push_back({std::move(*result), index});
        }
    };
    // Room for every fragment at once: a slice of an opening's styling adds
    // thousands, and growing the list step by step copies them again and again.
    std::size_t looseAtMost = added.size();
    for (std::size_t index = 0; index < pieces.size(); ++index)
        if (fates[index] == Fate::rebuilt)
            looseAtMost += pieces[index].end - pieces[index].begin;
    loose.reserve(looseAtMost);
    for (std::size_t index = 0; index < pieces.size(); ++index)
        if (fates[index] == Fate::rebuilt)
            transformPiece(index);
    // Both mostly in order already (the pieces' fragments moved alike, a
    // styler's fragments in text order): then merged, not sorted.
    added = inStoreOrder(std::move(added));
    const std::size_t fromPieces = loose.size();
    for (Fragment& fragment : added)
        loose.push_back({std::move(fragment), addedRank});
    const auto firstAdded = loose.begin() + std::ptrdiff_t(fromPieces);
    if (std::is_sorted(loose.begin(), firstAdded, looseBefore))
        std::inplace_merge(loose.begin(), firstAdded, loose.end(), looseBefore);
    else
        std::stable_sort(loose.begin(), loose.end(), looseBefore);

    // The new position of a kept piece's first and last fragment.
    const auto keyOf = [&](std::size_t index, bool last) {
        const Piece& piece = pieces[index];
        return Key{(last ? piece.lastLocation : piece.firstLocation) + piece.offset
                       + (fates[index] == Fate::moved ? delta : 0),
                   last ? piece.lastPriority : piece.firstPriority, index};
    };
    // A loose fragment that belongs inside a kept piece (a transform that
    // moved a fragment far) breaks that piece up too; rare, so repeated.
    // Only pieces reaching past the first loose fragment and starting before
    // the last can hold one.
    for (bool again = !loose.empty(); again;) {
        again = false;
        const qsizetype looseFirst = loose.front().fragment.range.location;
        const qsizetype looseLast = loose.back().fragment.range.location;
        // Of the kept pieces below `keptBelow`, only those ending at or past
        // the first loose fragment; of the moved ones from `movedFrom` on, only
        // those starting at or before the last.
        const std::size_t from
            = firstIndex(0, keptBelow, [&](std::size_t index) { return lastOf(index) >= looseFirst; });
        const std::size_t to
            = firstIndex(movedFrom, pieceCount, [&](std::size_t index) { return firstOf(index) + delta > looseLast; });
        for (std::size_t index = from; index < to; ++index) {
            if (fates[index] == Fate::rebuilt)
                continue;
            // Told by location first: the keys are made only for pieces near the loose ones.
            const Piece& piece = pieces[index];
            const qsizetype shift = piece.offset + (fates[index] == Fate::moved ? delta : 0);
            if (piece.lastLocation + shift < looseFirst || piece.firstLocation + shift > looseLast)
                continue;
            const Key first = keyOf(index, false);
            const Key last = keyOf(index, true);
            const auto next = std::upper_bound(loose.begin(), loose.end(), first, keyBefore);
            if (next != loose.end() && beforeKey(*next, last)) {
                fates[index] = Fate::rebuilt;
                transformPiece(index);
                again = true;
            }
        }
        if (again && !std::is_sorted(loose.begin(), loose.end(), looseBefore))
            std::stable_sort(loose.begin(), loose.end(), looseBefore);
    }

    // The kept pieces in order with the loose fragments between them; the
    // loose ones in one new list, cut into pieces.
    auto list = std::make_shared<std::vector<Fragment>>();
    list->reserve(loose.size());
    for (Loose& item : loose)
        list->push_back(std::move(item.fragment));
    const std::vector<Fragment>& made = *list;
    auto storage = std::make_shared<Storage>();
    storage->pieces.reserve(pieces.size() + 4);
    std::uint32_t next = 0;
    bool ordered = true;
    const auto emitLooseUpTo = [&](std::uint32_t stop) {
        if (stop > next)
            appendPieces(storage->pieces, made, next, stop);
        next = std::max(next, stop);
    };
    // Kept pieces go over in runs of neighbours of one fate, copied whole:
    // such a run keeps its order, so only where a run starts is it checked
    // against what comes before. A run stops where loose fragments go in.
    for (std::size_t index = 0; index < pieceCount;) {
        if (fates[index] == Fate::rebuilt) {
            ++index;
            continue;
        }
        const Fate fate = fates[index];
        std::size_t stop = index + 1;
        while (stop < pieceCount && fates[stop] == fate)
            ++stop;
        if (next < loose.size()) {
            const Key first = keyOf(index, false);
            if (beforeKey(loose[next], first)) {
                const auto upTo = std::lower_bound(loose.begin() + next, loose.end(), first, beforeKey);
                emitLooseUpTo(std::uint32_t(upTo - loose.begin()));
            }
            // The run ends at the first piece that the next loose fragment goes before.
            if (next < loose.size())
                stop = firstIndex(index + 1, stop,
                                  [&](std::size_t at) { return beforeKey(loose[next], keyOf(at, false)); });
        }
        const qsizetype shift = fate == Fate::moved ? delta : 0;
        if (!storage->pieces.empty()) {
            const Piece& before = storage->pieces.back();
            const Piece& piece = pieces[index];
            const qsizetype previous = before.lastLocation + before.offset;
            const qsizetype location = piece.firstLocation + piece.offset + shift;
            ordered = ordered
                      && (previous < location || (previous == location && before.lastPriority <= piece.firstPriority));
        }
        const std::size_t from = storage->pieces.size();
        storage->pieces.insert(storage->pieces.end(), pieces.begin() + std::ptrdiff_t(index),
                               pieces.begin() + std::ptrdiff_t(stop));
        if (shift != 0)
            for (auto piece = storage->pieces.begin() + std::ptrdiff_t(from); piece != storage->pieces.end(); ++piece)
                piece->offset += shift;
        index = stop;
    }
    emitLooseUpTo(std::uint32_t(loose.size()));
    storage->count = m_storage->count + loose.size();
    for (std::size_t index = 0; index < pieceCount; ++index)
        if (fates[index] == Fate::rebuilt)
            storage->count -= pieces[index].end - pieces[index].begin;
    storage->lists = list->empty() ? m_storage->lists : chained(std::move(list), m_storage->lists);
    // The lists held are this store's and the new one at most: those no
    // piece uses are let go when they might be too many.
    const std::size_t tooMany = 2 * storage->count + 4 * pieceSize;
    if (storage->lists->held > tooMany || storage->lists->length > chainLimit)
        storage->lists = pruned(storage->lists, storage->pieces);

    // Pieces out of order (a delta that moved kept fragments past others),
    // many small pieces after many edits, lists kept alive mostly for
    // fragments no piece uses any more (restyles of many places, a slice of
    // fences at a time, rebuild nearly every piece of the first pass's list),
    // or pieces reading from more lists than a chain holds (else every edit
    // after would prune the chain again): one list again.
    if (!ordered || storage->pieces.size() > 2 * (storage->count / pieceSize) + 16
        || storage->lists->held > tooMany || storage->lists->length > chainLimit) {
        std::vector<Fragment> all;
        all.reserve(storage->count);
        MarkdownEditorFragmentStore(std::shared_ptr<const Storage>(storage))
            .forEachFragment([&](const Fragment& fragment, qsizetype shift) {
                all.push_back(fragment);
                all.back().range.location += shift;
            });
        return MarkdownEditorFragmentStore(std::move(all));
    }
    measureReach(*storage);
    return MarkdownEditorFragmentStore(std::shared_ptr<const Storage>(std::move(storage)));
}

} // namespace MarkdownEngine
