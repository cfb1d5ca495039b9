#pragma once

#include "MarkdownEngine/Core/MarkdownEditorFragment.h"

#include <Platform/Text/AttributedText.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace MarkdownEngine {

// The fragments of one styling pass, sorted once, with the merged hidden
// ranges, the decorations and the hit targets derived from them. An immutable
// value: copies share the same storage.
//
// The fragments are held in runs of at most a few hundred, each a slice of a
// shared list plus an offset, so that a store following an edit shares every
// run the edit did not reach (moved by changing its offset only) instead of
// copying the note's whole list.
class MarkdownEditorFragmentStore {
public:
    using Fragment = MarkdownEditorFragment;

    MarkdownEditorFragmentStore();
    explicit MarkdownEditorFragmentStore(std::vector<Fragment> fragments);
    static const MarkdownEditorFragmentStore& empty();

    // Sorted stably by location, then priority. Made into one list on first
    // use after an edit: the hot paths use the queries below instead.
    const std::vector<Fragment>& fragments() const;
    // Hidden fragments' ranges, sorted, with overlapping and touching ranges merged.
    const std::vector<Platform::TextRange>& hiddenRanges() const;
    bool isEmpty() const { return m_storage->count == 0; }
    std::size_t size() const { return m_storage->count; }
    // Room for fragments in the lists this store keeps alive, used or not.
    std::size_t heldFragmentCount() const;
    // The same fragments in one list of their own size, when the lists this
    // store keeps alive hold much more room than it uses (restyles slice by
    // slice keep whole lists for a few of their fragments); else this store.
    MarkdownEditorFragmentStore compacted() const;
    std::set<MarkdownEditorFragmentRole> roles() const;

    // The order fragments are applied in: priority ascending, then longer
    // first, then by location (stable), so higher priorities and shorter
    // fragments win where they overlap.
    static std::vector<Fragment> applicationOrder(std::vector<Fragment> fragments);

    // Replaces every attribute with the base attributes, then adds each
    // fragment's effective attributes (and then its replacement attributes)
    // over its range clipped to the text, in application order.
    void apply(Platform::AttributedText& text, const Platform::TextAttributes& baseAttributes) const;

    // The lists apply() derives (each fragment list's effective attributes,
    // each merge of two lists), kept from one call to the next: texts styled
    // range by range with it share their lists, each derived once for all of
    // them. It holds the lists it derived from, so no other list takes
    // their addresses while it lives.
    class Application {
    public:
        Application();
        ~Application();
        Application(const Application&) = delete;
        Application& operator=(const Application&) = delete;

    private:
        friend class MarkdownEditorFragmentStore;
        struct Lists;
        std::unique_ptr<Lists> m_lists;
    };
    void apply(Platform::AttributedText& text, const Platform::TextAttributes& baseAttributes,
               Application& application) const;

    bool isHidden(qsizetype index) const;
    // The merged hidden range holding the index, if any.
    std::optional<Platform::TextRange> hiddenRange(qsizetype index) const;
    // The smallest clickable fragment containing the index; on equal lengths the first in store order.
    std::optional<Fragment> hitTarget(qsizetype index) const;
    // The first fragment of the role containing the index.
    std::optional<Fragment> fragment(qsizetype index, MarkdownEditorFragmentRole role) const;
    std::vector<Fragment> fragments(MarkdownEditorFragmentRole role) const;
    // Fragments sharing at least one character with the range, in store order.
    std::vector<Fragment> fragments(Platform::TextRange range) const;
    // Whether one of them passes the test (given at its true range); stops
    // at the first, copying none: the range may be a paragraph of megabytes.
    bool containsFragment(Platform::TextRange range, const std::function<bool(const Fragment&)>& test) const;
    std::vector<Fragment> decorations(Platform::TextRange range) const;

    // Every fragment in store order, without making one list: visit(fragment,
    // shift), where the fragment's true range is fragment.range shifted by shift.
    template <typename Visit> void forEachFragment(Visit&& visit) const
    {
        for (const Piece& piece : m_storage->pieces)
            for (std::uint32_t index = piece.begin; index < piece.end; ++index)
                visit((*piece.list)[index], piece.offset);
    }

    // The fragments sharing at least one character with the range, in store
    // order, copying none: visit(fragment, shift) as above.
    template <typename Visit> void forEachFragment(Platform::TextRange range, Visit&& visit) const
    {
        if (range.length <= 0)
            return; // an empty range intersects nothing
        forEachNear(range.location, range.end(), [&](const Fragment& candidate, qsizetype shift) {
            if (candidate.range.shifted(shift).intersects(range))
                visit(candidate, shift);
            return true;
        });
    }

    // The same, run by run: visit(list, begin, end, shift) for the fragments
    // (*list)[begin, end), each shift further than its range says. Stores
    // that share a run (one followed an edit of the other) give the same
    // list and bounds, so a reader may keep what it derived from a run.
    template <typename Visit> void forEachRun(Visit&& visit) const
    {
        // Neighbouring runs mostly slice the same list: its owner is looked up once.
        const std::vector<Fragment>* list = nullptr;
        const std::shared_ptr<const std::vector<Fragment>>* owner = nullptr;
        for (const Piece& piece : m_storage->pieces) {
            if (piece.list != list) {
                list = piece.list;
                owner = &ownerOf(list);
            }
            visit(*owner, piece.begin, piece.end, piece.offset);
        }
    }

    // The store after an edit or a partial restyle. Fragments at or after
    // shiftFrom move by delta. Every fragment that meets one of the touched
    // ranges (ends included; positions before the edit), and some of those
    // near it, go through transform instead, which is given it at its
    // position before the edit and answers what takes its place (moved as it
    // sees fit) or nothing to drop it; for a fragment meeting no touched
    // range it must answer what the move makes of it. added (positions after
    // the edit, any order) joins them; on equal location and priority a kept
    // fragment comes first. Stretches of fragments the touched ranges do not
    // meet are shared with this store, not copied.
    MarkdownEditorFragmentStore replacing(std::vector<Platform::TextRange> touched, qsizetype shiftFrom,
                                          qsizetype delta,
                                          const std::function<std::optional<Fragment>(const Fragment&)>& transform,
                                          std::vector<Fragment> added = {}) const;

private:
    // A slice [begin, end) of a list the storage keeps alive, whose fragments
    // sit offset further than their stored ranges say. The bounds are of the
    // stored ranges. Plain data, so that a store following an edit copies the
    // pieces it keeps in bulk, without touching a reference count each.
    struct Piece {
        const std::vector<Fragment>* list = nullptr;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        qsizetype offset = 0;
        qsizetype firstLocation = 0;
        qsizetype lastLocation = 0;
        qsizetype furthestEnd = 0;
        int firstPriority = 0;
        int lastPriority = 0;
    };
    // The lists a store keeps alive, newest first: a store following an edit
    // adds its one new list in front of the chain it shares with the store
    // before. Lists no piece uses any more stay until the chain is pruned.
    struct ListChain {
        std::shared_ptr<const std::vector<Fragment>> list;
        std::shared_ptr<const ListChain> next;
        std::size_t length = 1;
        // The room of every list in the chain.
        std::size_t held = 0;
    };
    struct Storage {
        std::vector<Piece> pieces;
        std::shared_ptr<const ListChain> lists;
        std::size_t count = 0;
        // The furthest end of the pieces up to each (shifted): the first
        // piece reaching a position is found by binary search, not by
        // walking every piece before it.
        std::vector<qsizetype> reach;
        // Made on first use.
        mutable std::once_flag listed;
        mutable std::vector<Fragment> list;
        mutable std::once_flag merged;
        mutable std::vector<Platform::TextRange> hiddenRanges;
    };
    static constexpr std::size_t pieceSize = 128;
    // The fewest fragments an edit leaves in a slice of its own.
    static constexpr std::size_t minimumSlice = 16;
    // Past this many lists the chain is pruned to the lists pieces use.
    static constexpr std::size_t chainLimit = 32;
    const std::shared_ptr<const std::vector<Fragment>>& ownerOf(const std::vector<Fragment>* list) const;
    static std::shared_ptr<const ListChain> chained(std::shared_ptr<const std::vector<Fragment>> list,
                                                    std::shared_ptr<const ListChain> next);
    // The chain without the lists no piece uses.
    static std::shared_ptr<const ListChain> pruned(const std::shared_ptr<const ListChain>& lists,
                                                   const std::vector<Piece>& pieces);
    explicit MarkdownEditorFragmentStore(std::shared_ptr<const Storage> storage);
    static Piece piece(const std::vector<Fragment>& list, std::uint32_t begin, std::uint32_t end, qsizetype offset);
    static void appendPieces(std::vector<Piece>& pieces, const std::vector<Fragment>& list, std::uint32_t begin,
                             std::uint32_t end);
    static void measureReach(Storage& storage);
    // Calls visit(fragment, shift) for the fragments that may intersect the
    // span [start, stop] (both ends included), in store order; visit answers
    // false to stop.
    template <typename Visit> void forEachNear(qsizetype start, qsizetype stop, Visit&& visit) const
    {
        const std::vector<Piece>& pieces = m_storage->pieces;
        // Pieces are in location order: none from the first starting after the
        // span on can reach it (binary search); of those before, the ones ending
        // before the span are skipped whole.
        const auto last = std::partition_point(pieces.begin(), pieces.end(), [&](const Piece& piece) {
            return piece.firstLocation + piece.offset <= stop;
        });
        const std::vector<qsizetype>& reach = m_storage->reach;
        const auto first
            = pieces.begin()
              + (std::partition_point(reach.begin(), reach.end(), [&](qsizetype end) { return end < start; })
                 - reach.begin());
        for (auto piece = first; piece < last; ++piece) {
            if (piece->furthestEnd + piece->offset < start)
                continue;
            const std::vector<Fragment>& list = *piece->list;
            for (std::uint32_t index = piece->begin; index < piece->end; ++index) {
                const Fragment& fragment = list[index];
                if (fragment.range.location + piece->offset > stop)
                    break;
                if (fragment.range.end() + piece->offset < start)
                    continue;
                if (!visit(fragment, piece->offset))
                    return;
            }
        }
    }

    std::shared_ptr<const Storage> m_storage;
};

} // namespace MarkdownEngine
