#pragma once

#include "Kelvo/State/TextChange.h"

#include <MarkdownEngine/Parser/MarkdownOutline.h>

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
    const QList<qsizetype>& codeFenceLineStarts() const { return m_codeFences; }

private:
    // A line the outline reads: a heading (inside a fence it does not count)
    // or a fence line, which opens or closes one.
    struct Mark {
        qsizetype lineStart = 0;
        bool isFence = false;
        MarkdownEngine::OutlineEntry heading;
    };

    void scan(const QString& text, qsizetype from, qsizetype to, std::vector<Mark>& marks,
              QList<qsizetype>& codeFences) const;
    qsizetype m_length = 0;
    std::vector<Mark> m_marks;
    QList<qsizetype> m_codeFences;
    mutable QList<MarkdownEngine::OutlineEntry> m_entries;
    mutable bool m_entriesStale = false;
};

} // namespace Kelvo
