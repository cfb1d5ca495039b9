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

    // The matches of the query in the active note's text: searched once per
    // text, query and options, so the bar's counter, its tooltip, the status
    // line and the highlights of one key share one search.
    QList<Platform::TextRange> matches() const;
    // The match at `findIndex`, else the first, else none.
    std::optional<Platform::TextRange> currentMatchRange() const;
    QString findCountLabel() const;
    void refreshFind(bool revealing);
    void highlightFindMatches();
    // The editor scrolled: paints the matches that came on screen when they
    // lie outside what was painted.
    void followScroll();
    // +1 for the next match, -1 for the previous, wrapping around.
    void step(int by);
    void replaceCurrentMatch();
    void replaceAllMatches();

private:
    // The replaced text into the note (and its editor), the selection put there.
    void setNoteText(OpenDocument& document, const QString& text, Platform::TextRange selection);

    AppState& m_state;

    struct Found {
        QString text; // shares the note's buffer: an edit detaches it
        QString query;
        bool caseSensitive = false;
        bool wholeWord = false;
        QList<Platform::TextRange> ranges;
    };
    mutable std::optional<Found> m_found;
    // The stretch of text whose matches the editor paints (all of them when
    // there is no view to ask what shows).
    std::optional<Platform::TextRange> m_paintedWindow;
    // The count this put on the status line, while it may still show there.
    std::optional<QString> m_countMessage;
};

} // namespace Kelvo
