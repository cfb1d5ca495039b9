#pragma once

#include <MarkdownEngine/Core/MarkdownEditorFragmentStore.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>

#include <optional>

// Whether a pass after an edit may restyle only part of the block holding
// it. The re-parse reports the one span it made again when it took a block's
// spans over; every other span of that block is the previous one, moved. The
// block's other fragments then equal the previous pass's, moved, when the
// block kept its kind, depths, markers and callout, the caret's lines meet
// it where they did, no formula there changed its reveal, and the remade
// span pairs no coloured text. Pure functions; UTF-16 units throughout.
namespace MarkdownEngine::PartialRestyle {

// All but the spans of the block holding an edit, taken before the re-parse
// consumes the previous document.
struct BlockBefore {
    Platform::TextRange range;
    Platform::TextRange contentRange;
    MarkdownBlockKind kind;
    TextRangeList markerRanges;
    qsizetype quoteDepth = 0;
    qsizetype listDepth = 0;
};

// The last block starting at or before `location` (the block an edit there
// lies in, when one does).
std::optional<BlockBefore> blockBefore(const MarkdownDocument& document, qsizetype location);

// What the previous pass left: its active lines, selection and fragments,
// positions of the previous text.
struct PreviousPass {
    const BlockBefore& block;
    const QList<Platform::TextRange>& activeLines;
    Platform::TextRange selection;
    const MarkdownEditorFragmentStore& fragments;
};

// The block to restyle in part, and around what.
struct Narrowed {
    qsizetype block = 0;
    // The span made again, in the new and in the previous text.
    Platform::TextRange remade;
    Platform::TextRange remadeBefore;
    // The remade span and the edited characters, in the new text.
    Platform::TextRange window;
    qsizetype delta = 0;
};

// The block of `document` (after the re-parse that `change` describes, its
// text `text`) that a pass may restyle within `Narrowed::window` alone; none
// when it must be restyled whole. `edited` covers the characters the storage
// changed since the previous pass; `activeLines` and `selection` are the new
// pass's.
std::optional<Narrowed> narrowed(const MarkdownDocument& document, QStringView text,
                                 const MarkdownDocument::BlockChange& change, const PreviousPass& previous,
                                 Platform::TextRange edited, const QList<Platform::TextRange>& activeLines,
                                 Platform::TextRange selection);

// A previous-text position of a fragment kept outside the restyled window
// (previous text, holding the remade span) in the new text: those before the
// remade span stay, those after it move by delta.
qsizetype moved(qsizetype position, Platform::TextRange windowBefore, const Narrowed& narrowed);

} // namespace MarkdownEngine::PartialRestyle
