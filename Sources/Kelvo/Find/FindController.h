#pragma once

#include "Kelvo/State/PublishedField.h"
#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QTimer;

namespace Kelvo {

class OpenDocument;
class OpenDocuments;
class StatusLine;
struct EditorHandle;

// In-note find and replace over the active note: the find bar's fields (the
// query, its options, the current index, whether the bar and its replace
// row show) and the operations on them, through the live editor; counts and
// replacements are said on the status line. The state makes it and passes
// its announcements on as its own. Main thread only.
class FindController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isFindVisible READ isFindVisible WRITE setFindVisible NOTIFY isFindVisibleChanged)

public:
    FindController(const OpenDocuments& open, EditorHandle& editor, StatusLine& status);
    ~FindController() override;

    KELVO_PUBLISHED(bool, isFindVisible, setFindVisible, false)
    KELVO_PUBLISHED(bool, isReplaceVisible, setReplaceVisible, false)
    KELVO_PUBLISHED(QString, findQuery, setFindQuery, {})
    KELVO_PUBLISHED(QString, findReplacement, setFindReplacement, {})
    KELVO_PUBLISHED(bool, findCaseSensitive, setFindCaseSensitive, false)
    KELVO_PUBLISHED(bool, findWholeWord, setFindWholeWord, false)
    KELVO_PUBLISHED(int, findIndex, setFindIndex, 0)

public:
    // The matches of the query in the active note's text: searched once per
    // text, query and options, so the bar's counter, its tooltip, the status
    // line and the highlights of one key share one search. A long note is
    // searched in slices between events (see refreshFind); asking for all its
    // matches finishes the search at once.
    QList<Platform::TextRange> matches() const;
    // How many matches there are, once the search has gone through the whole
    // note; none while the slices are still being searched.
    std::optional<qsizetype> countedMatches() const;
    // The first match of the note, searching only as far as it takes.
    std::optional<Platform::TextRange> firstMatch() const;
    // The match at `findIndex`, else the first, else none.
    std::optional<Platform::TextRange> currentMatchRange() const;
    QString findCountLabel() const;
    void refreshFind(bool revealing);
    // Find or Find and Replace asked for: the bar shows, and its search
    // field takes the keyboard even when the bar already showed.
    void showFind(bool replacing);
    void highlightFindMatches();
    // The editor scrolled: paints the matches that came on screen when they
    // lie outside what was painted.
    void followScroll();
    // +1 for the next match, -1 for the previous, wrapping around.
    void step(int by);
    void replaceCurrentMatch();
    void replaceAllMatches();

signals:
    // Before every real change of a field.
    void aboutToChange();
    void isFindVisibleChanged();
    void isReplaceVisibleChanged();
    void findQueryChanged();
    void findReplacementChanged();
    void findCaseSensitiveChanged();
    void findWholeWordChanged();
    void findIndexChanged();
    // A long note's search, done in slices after the query changed, is done:
    // the count is known.
    void findMatchesCounted();
    // The bar already shows and is asked for again: its search field takes
    // the keyboard, as when the bar appears.
    void findFieldWanted();

private:
    // The replaced text into the note (and its editor), the selection put there.
    void setNoteText(OpenDocument& document, const QString& text, Platform::TextRange selection);

    struct Found {
        QString text; // shares the note's buffer: an edit detaches it
        QString query;
        bool caseSensitive = false;
        bool wholeWord = false;
        QList<Platform::TextRange> ranges; // every match before `searched`
        qsizetype searched = 0;            // a line start, or the text's end
        bool isComplete() const { return searched >= text.size(); }
    };
    // The search of the current text, query and options, started afresh when
    // any of them changed; a note no longer than one slice is searched whole.
    Found& current() const;
    // Searches the next slice (the text up to a line start at least `units` on).
    void searchOn(Found& found, qsizetype units) const;
    // The matches within a stretch (widened to whole lines), without waiting
    // for the search to get there.
    QList<Platform::TextRange> matchesWithin(Platform::TextRange stretch) const;
    // One slice between events; the count is announced when the last is done.
    void searchNextSlice();
    // The count of two or more on the status line; an older count taken off.
    void showCount(qsizetype count);

    const OpenDocuments& m_open;
    EditorHandle& m_editor;
    StatusLine& m_status;
    mutable std::optional<Found> m_found;
    // Runs the slices of a long note's search between events.
    std::unique_ptr<QTimer> m_slices;
    // The stretch of text whose matches the editor paints (all of them when
    // there is no view to ask what shows).
    std::optional<Platform::TextRange> m_paintedWindow;
    // The count this put on the status line, while it may still show there.
    std::optional<QString> m_countMessage;
    // The query changed while its search was still going on: its count goes
    // on the status line when the search is done.
    mutable bool m_countPending = false;
};

} // namespace Kelvo
