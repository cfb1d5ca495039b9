#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QStringView>

namespace Kelvo {

// What a run of edits changed between an old text and a new one, told by how
// many UTF-16 units at each end no edit touched. Each edit only narrows the
// two ends, so following a burst of keystrokes costs nothing per character,
// and readers of the note (caret lines, outline) look at the lines between
// the ends instead of the whole text.
struct TextChange {
    qsizetype oldLength = 0;
    qsizetype newLength = 0;
    // Units at the start and at the end that are the same in both texts.
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    // One edit: `edited` is where the new characters are in the new text.
    static TextChange of(Platform::TextRange edited, qsizetype changeInLength, qsizetype newLength);
    // The next edit, made to this change's new text.
    void add(Platform::TextRange edited, qsizetype changeInLength, qsizetype newLength);

    qsizetype changeInLength() const { return newLength - oldLength; }
    // The ends fit both lengths (an edit told out of order would break them).
    bool isConsistent() const;

    friend bool operator==(const TextChange&, const TextChange&) = default;
};

// The whole lines a change touched, as positions in the new text: `start`
// begins a line in both texts, `end` ends one (after its terminator, or at
// the text's end) in both, and the old text's lines end at `oldEnd`. Before
// `start` and from `end` on (from `oldEnd` in the old text) the lines are the
// same. A CR before the change that an inserted LF joins is taken in.
struct ChangedLines {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype oldEnd = 0;
};
ChangedLines changedLines(QStringView newText, const TextChange& change);

} // namespace Kelvo
