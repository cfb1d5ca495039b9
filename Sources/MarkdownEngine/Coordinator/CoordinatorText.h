#pragma once

#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QStringView>

#include <functional>
#include <limits>

// The coordinator's small questions about the text, answered without a view:
// the selection snapshot, clamping, the range a line reveal selects and
// whether a line lies inside a code fence. UTF-16 units throughout.
namespace MarkdownEngine::CoordinatorText {

// Location into 0…length, then the length into what is left.
Platform::TextRange clamped(Platform::TextRange range, qsizetype textLength);

// The selected ranges clamped to the text, each with its whole lines
// (terminators included), in the same order.
MarkdownSourceEditorState editorState(QStringView text, const QList<Platform::TextRange>& selectedRanges);

// The 1-based line's start (lines past the end give the text's end; 1 or less
// the first line), or the first case-insensitive match of the query on that
// line, terminator included.
Platform::TextRange revealLineRange(QStringView text, qsizetype line, QStringView query = {});

// Starts of the lines that, after leading spaces and tabs, begin with "```"
// or "~~~": each opens or closes a fence.
QList<qsizetype> fenceLineStarts(QStringView text);
// Inside a fence when an odd number of fence lines start before the line
// (binary search).
bool isInsideFence(const QList<qsizetype>& fenceLineStarts, qsizetype lineStart);

// The lengths of the common prefix and of the common suffix of two texts;
// the suffix never reaches into the prefix of the shorter text. Compares
// blocks with memcmp first: a keystroke compares two long notes. Ends
// already known to be common are not compared again.
struct CommonEnds {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};
CommonEnds commonEnds(QStringView a, QStringView b, CommonEnds known = {});
// Ends no edit has touched yet: all of both texts.
inline constexpr CommonEnds untouchedEnds{std::numeric_limits<qsizetype>::max(), std::numeric_limits<qsizetype>::max()};

// The whole-text statistics of newText, given those of oldText: only the
// lines the edit between them touched are measured again. Counting restarts
// after every line feed (no word, joiner or surrogate pair spans one), so the
// lines around the edit are measured alone and the rest is carried over.
MarkdownTextStatistics updatedStatistics(const MarkdownTextStatistics& oldStatistics, QStringView oldText,
                                         QStringView newText);
// The same, told how much of both ends the edits left alone (at most the
// common ends; less is fine): no compare of the two texts.
MarkdownTextStatistics updatedStatistics(const MarkdownTextStatistics& oldStatistics, QStringView oldText,
                                         QStringView newText, CommonEnds unchanged);
// The same, the old text told by its length and by what measureOld counts
// over a range of it (a range around the edit).
MarkdownTextStatistics updatedStatistics(const MarkdownTextStatistics& oldStatistics, qsizetype oldLength,
                                         const std::function<MarkdownTextStatistics(Platform::TextRange)>& measureOld,
                                         QStringView newText, CommonEnds unchanged);

} // namespace MarkdownEngine::CoordinatorText
