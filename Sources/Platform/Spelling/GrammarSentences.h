#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <vector>

namespace Platform::GrammarSentences {

// A sentence as the grammar checker reads it, and where each of its UTF-16
// units stands in the note.
struct Sentence {
    QString text;
    std::vector<qsizetype> positions;

    // The note's range of a range of the text (a word the checker names).
    TextRange noteRange(TextRange inText) const;
};

// The sentences of a paragraph (its text, positions shifted by base), with
// the ranges spell checking leaves out (sorted by start) taken out: one
// without letters or digits is markup and simply dropped ("**", "# ", a
// link's brackets); a sentence that holds one with letters or digits (code,
// maths, an address, a link's destination) is not read at all, as its words
// are missing. A sentence ends after ".", "!", "?" or "…" followed by white
// space or the paragraph's end (not after a one-letter word's full stop:
// "e.g.", "J. Smith"); one without a letter is left out.
std::vector<Sentence> sentences(QStringView paragraph, qsizetype base, const std::vector<TextRange>& excluded);

} // namespace Platform::GrammarSentences
