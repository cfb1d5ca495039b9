#pragma once

#include "MarkdownEngine/Core/MarkdownEditorFragment.h"

#include <Platform/Text/AttributedText.h>

#include <memory>
#include <set>
#include <vector>

namespace MarkdownEngine {

// The fragments of one styling pass, sorted once, with the merged hidden
// ranges, the decorations and the hit targets derived from them. An immutable
// value: copies share the same storage.
class MarkdownEditorFragmentStore {
public:
    using Fragment = MarkdownEditorFragment;

    MarkdownEditorFragmentStore();
    explicit MarkdownEditorFragmentStore(std::vector<Fragment> fragments);
    static const MarkdownEditorFragmentStore& empty();

    // Sorted stably by location, then priority.
    const std::vector<Fragment>& fragments() const { return m_storage->fragments; }
    // Hidden fragments' ranges, sorted, with overlapping and touching ranges merged.
    const std::vector<Platform::TextRange>& hiddenRanges() const { return m_storage->hiddenRanges; }
    bool isEmpty() const { return m_storage->fragments.empty(); }
    std::set<MarkdownEditorFragmentRole> roles() const;

    // The order fragments are applied in: priority ascending, then longer
    // first, then by location (stable), so higher priorities and shorter
    // fragments win where they overlap.
    static std::vector<Fragment> applicationOrder(std::vector<Fragment> fragments);

    // Replaces every attribute with the base attributes, then adds each
    // fragment's effective attributes (and then its replacement attributes)
    // over its range clipped to the text, in application order.
    void apply(Platform::AttributedText& text, const Platform::TextAttributes& baseAttributes) const;

    // Binary search over the merged hidden ranges.
    bool isHidden(qsizetype index) const;
    // The smallest clickable fragment containing the index; on equal lengths the first in store order.
    std::optional<Fragment> hitTarget(qsizetype index) const;
    // The first fragment of the role containing the index.
    std::optional<Fragment> fragment(qsizetype index, MarkdownEditorFragmentRole role) const;
    std::vector<Fragment> fragments(MarkdownEditorFragmentRole role) const;
    // Fragments sharing at least one character with the range, in store order.
    std::vector<Fragment> fragments(Platform::TextRange range) const;
    std::vector<Fragment> decorations(Platform::TextRange range) const;

private:
    struct Storage {
        std::vector<Fragment> fragments;
        std::vector<Platform::TextRange> hiddenRanges;
        std::vector<std::size_t> decorations; // indices into fragments
        std::vector<std::size_t> hitTargets;
        // The furthest end of each run of chunkSize fragments (of the whole
        // list, and of the decorations), so a query skips whole runs that end
        // before it instead of walking from the note's start.
        std::vector<qsizetype> fragmentChunkEnds;
        std::vector<qsizetype> decorationChunkEnds;
    };
    static constexpr std::size_t chunkSize = 32;
    // Listed fragments that intersect the range, in store order.
    std::vector<Fragment> intersecting(const std::vector<std::size_t>* indices,
                                       const std::vector<qsizetype>& chunkEnds, Platform::TextRange range) const;

    std::shared_ptr<const Storage> m_storage;
};

} // namespace MarkdownEngine
