#pragma once

#include "Kelvo/State/TextChange.h"

#include <MarkdownEngine/Parser/MarkdownOutline.h>
#include <Platform/Text/MovingRanges.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <vector>

namespace Kelvo {

// The outline of the note in an editor, and the lines that open or close a
// code fence, kept up to date from each edit's changed lines instead of
// reading the whole note per keystroke. Only heading and fence lines are
// remembered; the lines after an edit move by its change in length. The
// entries equal MarkdownOutline::entries of the same text, the fence lines
// CoordinatorText::fenceLineStarts.
class OutlineTracker {
public:
    // Reads the whole text.
    void reset(const QString& text);
    // After an edit of the text last seen; a change that does not fit it
    // reads the whole text. False when the edit kept every heading and fence
    // line as it was, and only moved those after it.
    bool update(const QString& text, const TextChange& change);

    // Collected on the first read after a change (most keystrokes move every
    // heading after them, and the list is read once typing pauses).
    const QList<MarkdownEngine::OutlineEntry>& entries() const;
    // Starts of the lines that, after spaces and tabs, begin with "```" or "~~~".
    const QList<qsizetype>& codeFenceLineStarts() const;
    // Whether the line starting at `lineStart` is inside a fence, as
    // CoordinatorText::isInsideFence reads codeFenceLineStarts (binary
    // search, nothing moved).
    bool isInsideFence(qsizetype lineStart) const;

private:
    // A line the outline reads: a heading (inside a fence it does not count)
    // or a fence line, which opens or closes one. A note of code keeps one
    // for each of its fence lines and "#" comments: the heading's positions
    // are held from its line's start, in 40 bytes a line rather than 64.
    struct Mark {
        qsizetype lineStart = 0;
        // From the line's start to the heading's first "#".
        qint32 contentOffset = 0;
        // The heading's level; 0 on a fence line.
        qint32 level = 0;
        QString title;

        bool isFence() const { return level == 0; }
        MarkdownEngine::OutlineEntry heading() const { return {level, lineStart, lineStart + contentOffset, title}; }
    };

    void scan(const QString& text, qsizetype from, qsizetype to, std::vector<Mark>& marks,
              QList<qsizetype>& codeFences) const;
    qsizetype markStart(std::size_t index) const
    {
        return m_marks[index].lineStart + (index >= m_marksShiftFrom ? m_marksShift : 0);
    }
    qsizetype fenceStart(std::size_t index) const
    {
        return m_codeFences[qsizetype(index)] + (index >= m_fencesShiftFrom ? m_fencesShift : 0);
    }
    // The first mark (fence line) starting at or after `position`.
    std::size_t marksBefore(qsizetype position, std::size_t from = 0) const;
    std::size_t fencesBefore(qsizetype position, std::size_t from = 0) const;
    // Writes out the waiting moves.
    void moveAll() const;

    qsizetype m_length = 0;
    // The marks and fence lines from their shift's index on are stored that
    // shift short of where they are (Platform::addPendingShift): keys typed
    // in one line move none of the heading and fence lines after it; a key
    // in another line moves only those between the two.
    mutable std::vector<Mark> m_marks;
    mutable std::size_t m_marksShiftFrom = Platform::noPendingShift;
    mutable qsizetype m_marksShift = 0;
    mutable QList<qsizetype> m_codeFences;
    mutable std::size_t m_fencesShiftFrom = Platform::noPendingShift;
    mutable qsizetype m_fencesShift = 0;
    mutable QList<MarkdownEngine::OutlineEntry> m_entries;
    mutable bool m_entriesStale = false;
};

} // namespace Kelvo
