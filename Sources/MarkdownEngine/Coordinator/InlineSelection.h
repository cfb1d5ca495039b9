#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

// The values that travel between the live editor and its completion pop-ups:
// what the caret stands in, what a chosen entry replaces, and the keys an
// open pop-up may take. Positions are UTF-16 units of the note's text.
namespace MarkdownEngine {

enum class InlineSelectionKind {
    wikiLink,
    imageEmbed,
    tag,
    slashCommand,
};

inline size_t qHash(InlineSelectionKind kind, size_t seed = 0)
{
    return ::qHash(static_cast<int>(kind), seed);
}

// The ranges of an unfinished construct at the caret, used for every kind
// (not only wiki links).
struct WikiLinkSelection {
    // The part of the text the pop-up completes.
    Platform::TextRange displayRange;
    // The whole construct from opener to closer, when it has got that far.
    std::optional<Platform::TextRange> storageRange;
    // What the user has typed so far: the pop-up's query.
    QString placeholder;

    // A chosen completion replaces this range.
    Platform::TextRange replacementRange() const { return storageRange.value_or(displayRange); }

    friend bool operator==(const WikiLinkSelection&, const WikiLinkSelection&) = default;
};

// What the caret stands in. Deliberately without an equality of its own: the
// coordinator decides sameness field by field (InlineSelection::isSame).
struct InlineSelectionState {
    InlineSelectionKind kind = InlineSelectionKind::wikiLink;
    WikiLinkSelection selection;
};

namespace InlineSelection {
// Both absent, or both present with equal kinds, display ranges, storage
// ranges and placeholders.
bool isSame(const std::optional<InlineSelectionState>& a, const std::optional<InlineSelectionState>& b);
} // namespace InlineSelection

// Sent back by a pop-up when the user chooses an entry.
struct InlineReplacementRequest {
    QUuid id;
    // The editor's document the pop-up was opened for.
    QString documentId;
    // The selection the pop-up was opened with.
    WikiLinkSelection selection;
    // The text put in place of the selection's replacement range.
    QString storageFragment;
    bool isImageEmbedMode = false;
};

} // namespace MarkdownEngine
