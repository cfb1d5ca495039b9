#include "Kelvo/Find/FindController.h"

#include "Kelvo/EditorHost/FindEngine.h"
#include "Kelvo/State/AppState.h"

#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Editor/Localized.h>

#include <algorithm>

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
    const QString text = document ? document->text() : QString();
    // The same buffer is the same text: the copy kept here makes any edit of
    // the note's string detach into a new one.
    if (m_found && m_found->text.constData() == text.constData() && m_found->text.size() == text.size()
        && m_found->query == m_state.findQuery() && m_found->caseSensitive == m_state.findCaseSensitive()
        && m_found->wholeWord == m_state.findWholeWord())
        return m_found->ranges;
    m_found = Found{text, m_state.findQuery(), m_state.findCaseSensitive(), m_state.findWholeWord(),
                    FindEngine::matches(text, m_state.findQuery(), m_state.findCaseSensitive(), m_state.findWholeWord())};
    return m_found->ranges;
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
    if (found.size() >= 2) {
        m_countMessage
            = Localized::string(QStringLiteral("%lld matches found"), {static_cast<qint64>(found.size())});
        m_state.setStatusMessage(m_countMessage);
    } else if (m_countMessage && m_state.statusMessage() == m_countMessage) {
        // An older query's count would contradict the bar's counter.
        m_state.setStatusMessage(std::nullopt);
    }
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
    QList<TextRange> painted;
    m_paintedWindow.reset();
    if (m_state.isFindVisible()) {
        const QList<TextRange> found = matches();
        // Only the matches on screen and a few screens around it: a common
        // letter in a long note has tens of thousands, and painting them all
        // costs seconds, at every key and at every restyle after it.
        if (MarkdownEngine::MarkdownTextView* view = m_state.editor().textView.data()) {
            const TextRange shown = view->visibleCharacterRange();
            constexpr qsizetype margin = 16 * 1024; // UTF-16 units each side
            m_paintedWindow = TextRange::fromBounds(std::max<qsizetype>(shown.location - margin, 0),
                                                    shown.end() + margin);
            const auto first = std::partition_point(found.cbegin(), found.cend(), [this](TextRange range) {
                return range.end() <= m_paintedWindow->location;
            });
            const auto last = std::partition_point(first, found.cend(), [this](TextRange range) {
                return range.location < m_paintedWindow->end();
            });
            painted = QList<TextRange>(first, last);
        } else {
            painted = found;
        }
    }
    if (coordinator->findHighlights() == painted)
        return;
    // Painting only adds colour: matches that are gone must be restyled away.
    if (!coordinator->findHighlights().isEmpty())
        coordinator->clearFindHighlights();
    coordinator->setFindHighlights(std::move(painted));
}

void FindController::followScroll()
{
    MarkdownEngine::MarkdownTextView* view = m_state.editor().textView.data();
    if (!view || !m_state.isFindVisible() || !m_paintedWindow)
        return;
    const TextRange shown = view->visibleCharacterRange();
    if (shown.location < m_paintedWindow->location || shown.end() > m_paintedWindow->end())
        highlightFindMatches();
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
