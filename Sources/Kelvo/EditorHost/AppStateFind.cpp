/*
 * Searches the active note for the find query, steps through the matches, paints them and replaces
 * them. No match list is kept: matches() searches the current text again on each call, so ranges
 * taken before an edit must not be used after it. What lasts between calls is the query with its
 * options and m_findIndex, which can outlive the text it was counted in, so its readers check,
 * clamp or wrap it.
 */
#include "Kelvo/EditorHost/FindEngine.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>

namespace Kelvo {

using Editor::Localized;
using Platform::TextRange;

namespace {

// A range that splits no surrogate pair of the text.
bool fallsOnCharacters(const QString& text, TextRange range)
{
    // Positions count UTF-16 units. In "a😀b" the emoji fills units 1 and 2, so position 2 splits
    // it while 1 and 3 do not. The start and end of the text never split.
    const auto splits = [&text](qsizetype at) {
        return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
    };
    return range.location >= 0 && range.end() <= text.size() && !splits(range.location) && !splits(range.end());
}

} // namespace

QList<TextRange> AppState::matches() const
{
    const OpenDocument* document = activeDocument();
    // With no active note the search runs over an empty text.
    return FindEngine::matches(document ? document->text() : QString(), m_findQuery, m_findCaseSensitive,
                               m_findWholeWord);
}

std::optional<TextRange> AppState::currentMatchRange() const
{
    const QList<TextRange> found = matches();
    // A stale index falls back to the first match, so there is a current match whenever anything
    // matches.
    if (m_findIndex >= 0 && m_findIndex < found.size())
        return found[m_findIndex];
    if (!found.isEmpty())
        return found.first();
    return std::nullopt;
}

QString AppState::findCountLabel() const
{
    if (m_findQuery.isEmpty())
        return {};
    const qsizetype count = matches().size();
    if (count == 0)
        return Localized::string(QStringLiteral("No Results"));
    // The index counts from 0 and the label from 1. The clamp keeps a stale index within the
    // total: index 7 with 3 matches reads "3 of 3".
    return Localized::string(QStringLiteral("%lld of %lld"),
                             {qMin<qint64>(m_findIndex + 1, count), static_cast<qint64>(count)});
}

void AppState::refreshFind(bool revealing)
{
    const QList<TextRange> found = matches();
    setFindIndex(0);
    if (found.size() >= 2)
        setStatusMessage(Localized::string(QStringLiteral("%lld matches found"), {static_cast<qint64>(found.size())}));
    highlightFindMatches();
    // Painting happens either way; only a revealing refresh moves the selection and scroll
    // position.
    if (revealing && !found.isEmpty()) {
        if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator())
            coordinator->selectAndReveal(found.first());
    }
}

void AppState::highlightFindMatches()
{
    MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator();
    if (!coordinator)
        return;
    // A hidden find bar paints an empty list, which also clears whatever was painted before.
    QList<TextRange> painted = m_isFindVisible ? matches() : QList<TextRange>();
    // Painting only adds colour: matches that are gone must be restyled away.
    if (!coordinator->findHighlights().isEmpty() && coordinator->findHighlights() != painted)
        coordinator->clearFindHighlights();
    coordinator->setFindHighlights(std::move(painted));
}

void AppState::step(int by)
{
    const QList<TextRange> found = matches();
    if (found.isEmpty())
        return;
    if (!m_isFindVisible)
        setFindVisible(true);
    const auto count = static_cast<int>(found.size());
    // The index may be left over from an older text: wrap it into range.
    setFindIndex((((m_findIndex + by) % count) + count) % count);
    highlightFindMatches();
    if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator())
        coordinator->selectAndReveal(found[m_findIndex]);
}

void AppState::replaceCurrentMatch()
{
    OpenDocument* document = activeDocument();
    const std::optional<TextRange> current = currentMatchRange();
    // The range is checked before the edit, since replacing half a surrogate pair would leave a
    // broken character in the note.
    if (!document || !current || !fallsOnCharacters(document->text(), *current))
        return;
    QString text = document->text();
    text.replace(current->location, current->length, m_findReplacement);
    document->setText(text);
    // The index stays put while the text changes. If the replacement no longer matches, the
    // following match slides into the same index and is selected next; after the last match the
    // index is past the end and nothing is revealed.
    const QList<TextRange> found = matches();
    highlightFindMatches();
    if (m_findIndex >= 0 && m_findIndex < found.size()) {
        if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator())
            coordinator->selectAndReveal(found[m_findIndex]);
    }
}

void AppState::replaceAllMatches()
{
    OpenDocument* document = activeDocument();
    const QList<TextRange> found = matches();
    if (!document || found.isEmpty())
        return;
    QString text = document->text();
    // Last to first, so the ranges still to replace keep their places.
    for (auto match = found.crbegin(); match != found.crend(); ++match)
        text.replace(match->location, match->length, m_findReplacement);
    document->setText(text);
    setFindIndex(0);
    highlightFindMatches();
    // This count was taken before the edit, so it tells how many were replaced even when the
    // replacement itself contains the query.
    setStatusMessage(Localized::string(QStringLiteral("%lld matches found"), {static_cast<qint64>(found.size())}));
}

} // namespace Kelvo
