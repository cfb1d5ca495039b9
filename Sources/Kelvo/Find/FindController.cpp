#include "Kelvo/Find/FindController.h"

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
    const auto splits = [&text](qsizetype at) {
        return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate();
    };
    return range.location >= 0 && range.end() <= text.size() && !splits(range.location) && !splits(range.end());
}

// Where a position lands once the matches before it were replaced: shifted
// by what each replacement added or removed; inside a match, at the start
// of its replacement.
qsizetype shiftedPast(qsizetype position, const QList<TextRange>& replaced, qsizetype replacementLength)
{
    qsizetype shift = 0;
    for (const TextRange& match : replaced) {
        if (match.location >= position)
            break;
        if (match.end() > position)
            return match.location + shift;
        shift += replacementLength - match.length;
    }
    return position + shift;
}

} // namespace

FindController::FindController(AppState& state)
    : m_state(state)
{
}

QList<TextRange> FindController::matches() const
{
    const OpenDocument* document = m_state.activeDocument();
    return FindEngine::matches(document ? document->text() : QString(), m_state.findQuery(),
                               m_state.findCaseSensitive(), m_state.findWholeWord());
}

std::optional<TextRange> FindController::currentMatchRange() const
{
    const QList<TextRange> found = matches();
    if (m_state.findIndex() >= 0 && m_state.findIndex() < found.size())
        return found[m_state.findIndex()];
    if (!found.isEmpty())
        return found.first();
    return std::nullopt;
}

QString FindController::findCountLabel() const
{
    if (m_state.findQuery().isEmpty())
        return {};
    const qsizetype count = matches().size();
    if (count == 0)
        return Localized::string(QStringLiteral("No Results"));
    return Localized::string(QStringLiteral("%lld of %lld"),
                             {qMin<qint64>(m_state.findIndex() + 1, count), static_cast<qint64>(count)});
}

void FindController::refreshFind(bool revealing)
{
    const QList<TextRange> found = matches();
    m_state.setFindIndex(0);
    if (found.size() >= 2)
        m_state.setStatusMessage(
            Localized::string(QStringLiteral("%lld matches found"), {static_cast<qint64>(found.size())}));
    highlightFindMatches();
    if (revealing && !found.isEmpty()) {
        if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_state.editor().coordinator())
            coordinator->selectAndReveal(found.first());
    }
}

void FindController::highlightFindMatches()
{
    MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_state.editor().coordinator();
    if (!coordinator)
        return;
    QList<TextRange> painted = m_state.isFindVisible() ? matches() : QList<TextRange>();
    // Painting only adds colour: matches that are gone must be restyled away.
    if (!coordinator->findHighlights().isEmpty() && coordinator->findHighlights() != painted)
        coordinator->clearFindHighlights();
    coordinator->setFindHighlights(std::move(painted));
}

void FindController::step(int by)
{
    const QList<TextRange> found = matches();
    if (found.isEmpty())
        return;
    if (!m_state.isFindVisible())
        m_state.setFindVisible(true);
    const auto count = static_cast<int>(found.size());
    // The index may be left over from an older text: wrap it into range.
    m_state.setFindIndex((((m_state.findIndex() + by) % count) + count) % count);
    highlightFindMatches();
    if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_state.editor().coordinator())
        coordinator->selectAndReveal(found[m_state.findIndex()]);
}

void FindController::replaceCurrentMatch()
{
    OpenDocument* document = m_state.activeDocument();
    const std::optional<TextRange> current = currentMatchRange();
    if (!document || !current || !fallsOnCharacters(document->text(), *current))
        return;
    QString text = document->text();
    text.replace(current->location, current->length, m_state.findReplacement());
    setNoteText(*document, text, {current->location + m_state.findReplacement().size(), 0});
    const QList<TextRange> found = matches();
    highlightFindMatches();
    if (m_state.findIndex() >= 0 && m_state.findIndex() < found.size()) {
        if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_state.editor().coordinator())
            coordinator->selectAndReveal(found[m_state.findIndex()]);
    }
}

void FindController::replaceAllMatches()
{
    OpenDocument* document = m_state.activeDocument();
    const QList<TextRange> found = matches();
    if (!document || found.isEmpty())
        return;
    QString text = document->text();
    // Last to first, so the ranges still to replace keep their places.
    for (auto match = found.crbegin(); match != found.crend(); ++match)
        text.replace(match->location, match->length, m_state.findReplacement());
    const qsizetype caret = shiftedPast(m_state.editor().selectedRange().location, found, m_state.findReplacement().size());
    setNoteText(*document, text, {std::clamp<qsizetype>(caret, 0, text.size()), 0});
    m_state.setFindIndex(0);
    highlightFindMatches();
    m_state.setStatusMessage(
        Localized::string(QStringLiteral("%lld matches found"), {static_cast<qint64>(found.size())}));
}

void FindController::setNoteText(OpenDocument& document, const QString& text, TextRange selection)
{
    // Through the editor showing the note: one undo step, published to the
    // note as typing is. Without one, the note's text alone.
    if (!m_state.editor().replaceText(document.id(), document.text(), text, selection))
        document.setText(text);
}

} // namespace Kelvo
