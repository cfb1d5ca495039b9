#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

class AppState;
class OpenDocument;

// In-note find and replace over the active note. The query, its options and
// the current index are the state's published fields (the find bar observes
// them there); this carries out the operations on them.
class FindController {
public:
    explicit FindController(AppState& state);

    // Computed afresh from the active note's text on every use, never cached.
    QList<Platform::TextRange> matches() const;
    // The match at `findIndex`, else the first, else none.
    std::optional<Platform::TextRange> currentMatchRange() const;
    QString findCountLabel() const;
    void refreshFind(bool revealing);
    void highlightFindMatches();
    // +1 for the next match, -1 for the previous, wrapping around.
    void step(int by);
    void replaceCurrentMatch();
    void replaceAllMatches();

private:
    // The replaced text into the note (and its editor), the selection put there.
    void setNoteText(OpenDocument& document, const QString& text, Platform::TextRange selection);

    AppState& m_state;
};

} // namespace Kelvo
