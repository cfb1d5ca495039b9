#pragma once

#include "Kelvo/State/TextChange.h"

#include <Platform/Text/MovingRanges.h>

#include <QtCore/QObject>
#include <QtCore/QStringView>

#include <vector>

namespace Kelvo {

// The 1-based line of an open note's caret, for the status bar. Lines end at
// LF, CR, CRLF (one break), U+0085, U+2028 and U+2029; an offset just past a
// break starts a line, so a text ending in a break has a last, empty line.
// Main thread only.
class DocumentCaretState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qsizetype line READ line NOTIFY lineChanged)

public:
    explicit DocumentCaretState(QObject* parent = nullptr);

    qsizetype line() const { return m_line; }

    // Rebuilds the line starts (one pass over the text, no allocation per
    // character), then places the caret (UTF-16 offset).
    void updateText(QStringView text, qsizetype caret);
    // After an edit of the text last given: only the lines it touched are
    // read again and the later line starts move by its change in length
    // (see m_shift: keys typed in one place move none of them). A change
    // that does not fit the last text reads the whole text.
    void updateText(QStringView text, qsizetype caret, const TextChange& change);
    void updateCaret(qsizetype caret);

    // Every start as it is now (the waiting move applied first).
    const std::vector<qsizetype>& lineStarts() const;

signals:
    // Only when the line number really changes: moves within a line are silent.
    void lineChanged(qsizetype line);

private:
    qsizetype startAt(qsizetype index) const
    {
        return m_lineStarts[size_t(index)] + (size_t(index) >= m_shiftFrom ? m_shift : 0);
    }
    // The number of starts at or before `offset` (binary search).
    qsizetype startsUpTo(qsizetype offset) const;
    // Puts the waiting move's boundary at `index`, moving the starts between.
    void moveShiftBoundary(qsizetype index) const;

    // The starts from m_shiftFrom on (Platform::noPendingShift: none) are
    // stored m_shift short of where they are: the edits after a start add to
    // m_shift instead of moving every later start, and only a boundary that
    // moves costs the starts it passes (Platform::addPendingShift).
    mutable std::vector<qsizetype> m_lineStarts{0};
    mutable std::size_t m_shiftFrom = Platform::noPendingShift;
    mutable qsizetype m_shift = 0;
    qsizetype m_length = 0;
    qsizetype m_line = 1;
};

} // namespace Kelvo
