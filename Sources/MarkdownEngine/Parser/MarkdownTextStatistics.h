#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QStringView>

namespace MarkdownEngine {

// Words, characters and CJK characters of a note or a selection, counted on
// the raw text (Markdown markers are punctuation and form no words).
struct MarkdownTextStatistics {
    // Words outside CJK scripts.
    qsizetype words = 0;
    // Unicode scalar values, every kind counted.
    qsizetype characters = 0;
    // CJK characters that are not white space, punctuation or symbols.
    qsizetype cjkCharacters = 0;
    bool isSelection = false;

    static MarkdownTextStatistics empty() { return {}; }

    // The statistics of `range`, clamped into the text.
    static MarkdownTextStatistics measure(QStringView text, Platform::TextRange range, bool isSelection);

    // Each CJK character counts as a word.
    qsizetype totalWords() const { return words + cjkCharacters; }
    qsizetype readingMinutes() const { return readingMinutes(words, cjkCharacters); }
    // words / 200 + CJK characters / 400, rounded up, at least 1 when there
    // is anything to read, 0 otherwise.
    static qsizetype readingMinutes(qsizetype words, qsizetype cjkCharacters);

    friend bool operator==(const MarkdownTextStatistics&, const MarkdownTextStatistics&) = default;
};

} // namespace MarkdownEngine
