#pragma once

#include "Kelvo/State/TextChange.h"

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
    // read again and the later line starts move by its change in length. A
    // change that does not fit the last text reads the whole text.
    void updateText(QStringView text, qsizetype caret, const TextChange& change);
    void updateCaret(qsizetype caret);

    const std::vector<qsizetype>& lineStarts() const { return m_lineStarts; }

signals:
    // Only when the line number really changes: moves within a line are silent.
    void lineChanged(qsizetype line);

private:
    std::vector<qsizetype> m_lineStarts{0};
    qsizetype m_length = 0;
    qsizetype m_line = 1;
};

} // namespace Kelvo
