#include "Kelvo/Find/FindController.h"

#include "Kelvo/EditorHost/FindEngine.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/StatusLine.h"

#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Editor/Localized.h>

#include <Platform/Core/Unicode.h>

#include <QtCore/QTimer>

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

// How much of a note one slice of the search covers: about a millisecond's
// worth with a common letter, so the key that started it and those typed
// while it goes on are answered within a frame.
constexpr qsizetype sliceUnits = 128 * 1024;

// The start of the line holding `at`'s unit, or the text's end: no match of a
// query without a line break crosses a line start, and the boundaries a
// whole-word match needs look the same there as at the text's own ends.
qsizetype lineStartAtOrBefore(const QString& text, qsizetype at)
{
    if (at <= 0)
        return 0;
    if (at >= text.size())
        return text.size();
    return text.lastIndexOf(u'\n', at - 1) + 1;
}

qsizetype lineStartAtOrAfter(const QString& text, qsizetype at)
{
    if (at <= 0)
        return 0;
    if (at >= text.size())
        return text.size();
    const qsizetype lineFeed = text.indexOf(u'\n', at - 1);
    return lineFeed < 0 ? text.size() : lineFeed + 1;
}

} // namespace

FindController::FindController(const OpenDocuments& open, EditorHandle& editor, StatusLine& status)
    : m_open(open)
    , m_editor(editor)
    , m_status(status)
    , m_slices(std::make_unique<QTimer>())
{
    m_slices->setSingleShot(true);
    m_slices->setInterval(0);
    QObject::connect(m_slices.get(), &QTimer::timeout, this, [this] { searchNextSlice(); });
}

FindController::~FindController() = default;

FindController::Found& FindController::current() const
{
    const OpenDocument* document = m_open.activeDocument();
    const QString text = document ? document->text() : QString();
    // The same buffer is the same text: the copy kept here makes any edit of
    // the note's string detach into a new one.
    if (m_found && m_found->text.constData() == text.constData() && m_found->text.size() == text.size()
        && m_found->query == findQuery() && m_found->caseSensitive == findCaseSensitive()
        && m_found->wholeWord == findWholeWord())
        return *m_found;
    m_found = Found{text, findQuery(), findCaseSensitive(), findWholeWord(), {}, 0};
    m_countPending = false;
    // A query spanning lines could cross any slice's edge: searched whole.
    if (text.size() <= sliceUnits || m_found->query.isEmpty()
        || std::any_of(m_found->query.cbegin(), m_found->query.cend(),
                       [](QChar unit) { return Platform::Unicode::isNewline(unit.unicode()); }))
        searchOn(*m_found, text.size());
    else
        m_slices->start();
    return *m_found;
}

void FindController::searchOn(Found& found, qsizetype units) const
{
    if (found.isComplete())
        return;
    const qsizetype from = found.searched;
    const qsizetype to = units >= found.text.size() - from ? found.text.size()
                                                           : lineStartAtOrAfter(found.text, from + units);
    const QList<TextRange> slice = FindEngine::matches(QStringView(found.text).sliced(from, to - from), found.query,
                                                       found.caseSensitive, found.wholeWord);
    found.ranges.reserve(found.ranges.size() + slice.size());
    for (const TextRange range : slice)
        found.ranges.append(range.shifted(from));
    found.searched = to;
}

QList<TextRange> FindController::matches() const
{
    Found& found = current();
    searchOn(found, found.text.size());
    return found.ranges;
}

std::optional<qsizetype> FindController::countedMatches() const
{
    const Found& found = current();
    return found.isComplete() ? std::optional(found.ranges.size()) : std::nullopt;
}

std::optional<TextRange> FindController::firstMatch() const
{
    Found& found = current();
    while (found.ranges.isEmpty() && !found.isComplete())
        searchOn(found, sliceUnits);
    return found.ranges.isEmpty() ? std::nullopt : std::optional(found.ranges.first());
}

QList<TextRange> FindController::matchesWithin(TextRange stretch) const
{
    const Found& found = current();
    const qsizetype from = lineStartAtOrBefore(found.text, stretch.location);
    const qsizetype to = lineStartAtOrAfter(found.text, stretch.end());
    if (to <= found.searched) {
        const auto first = std::partition_point(found.ranges.cbegin(), found.ranges.cend(),
                                                [from](TextRange range) { return range.end() <= from; });
        const auto last = std::partition_point(first, found.ranges.cend(),
                                               [to](TextRange range) { return range.location < to; });
        return QList<TextRange>(first, last);
    }
    QList<TextRange> within = FindEngine::matches(QStringView(found.text).sliced(from, to - from), found.query,
                                                  found.caseSensitive, found.wholeWord);
    for (TextRange& range : within)
        range = range.shifted(from);
    return within;
}

void FindController::searchNextSlice()
{
    // After an edit or another query this goes on with the new search; one
    // finished at once for a step or a replacement is announced here too.
    Found& found = current();
    searchOn(found, sliceUnits);
    if (!found.isComplete()) {
        m_slices->start();
        return;
    }
    if (std::exchange(m_countPending, false))
        showCount(found.ranges.size());
    emit findMatchesCounted();
}

void FindController::showCount(qsizetype count)
{
    if (count >= 2) {
        m_countMessage = Localized::string(QStringLiteral("%lld matches found"), {static_cast<qint64>(count)});
        m_status.setMessage(m_countMessage);
    } else if (m_countMessage && m_status.message() == m_countMessage) {
        // An older query's count would contradict the bar's counter.
        m_status.setMessage(std::nullopt);
    }
}

std::optional<TextRange> FindController::currentMatchRange() const
{
    const QList<TextRange> found = matches();
    if (findIndex() >= 0 && findIndex() < found.size())
        return found[findIndex()];
    if (!found.isEmpty())
        return found.first();
    return std::nullopt;
}

QString FindController::findCountLabel() const
{
    if (findQuery().isEmpty())
        return {};
    const qsizetype count = matches().size();
    if (count == 0)
        return Localized::string(QStringLiteral("No Results"));
    return Localized::string(QStringLiteral("%lld of %lld"),
                             {qMin<qint64>(findIndex() + 1, count), static_cast<qint64>(count)});
}

void FindController::refreshFind(bool revealing)
{
    // In a long note only what shows and the first match are searched now;
    // the rest follows in slices, and the count when they are done.
    const std::optional<qsizetype> count = countedMatches();
    setFindIndex(0);
    m_countPending = !count;
    if (count)
        showCount(*count);
    else if (m_countMessage && m_status.message() == m_countMessage)
        m_status.setMessage(std::nullopt);
    highlightFindMatches();
    // The selection moves now, never when the count comes: keys typed
    // meanwhile meet the selection they see.
    if (revealing) {
        if (const std::optional<TextRange> first = firstMatch()) {
            if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator())
                coordinator->selectAndReveal(*first);
        }
    }
}

void FindController::highlightFindMatches()
{
    MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator();
    if (!coordinator)
        return;
    QList<TextRange> painted;
    m_paintedWindow.reset();
    if (isFindVisible()) {
        // Only the matches on screen and a few screens around it: a common
        // letter in a long note has tens of thousands, and painting them all
        // costs seconds, at every key and at every restyle after it.
        if (MarkdownEngine::MarkdownTextView* view = m_editor.textView.data()) {
            const TextRange shown = view->visibleCharacterRange();
            constexpr qsizetype margin = 16 * 1024; // UTF-16 units each side
            m_paintedWindow = TextRange::fromBounds(std::max<qsizetype>(shown.location - margin, 0),
                                                    shown.end() + margin);
            const TextRange window = *m_paintedWindow;
            painted = matchesWithin(window);
            // Whole lines were searched: keep to the window asked for.
            const auto outside = [window](TextRange range) {
                return range.end() <= window.location || range.location >= window.end();
            };
            painted.removeIf(outside);
        } else {
            painted = matches();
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
    MarkdownEngine::MarkdownTextView* view = m_editor.textView.data();
    if (!view || !isFindVisible() || !m_paintedWindow)
        return;
    const TextRange shown = view->visibleCharacterRange();
    if (shown.location < m_paintedWindow->location || shown.end() > m_paintedWindow->end())
        highlightFindMatches();
}

void FindController::showFind(bool replacing)
{
    setReplaceVisible(replacing);
    if (isFindVisible())
        emit findFieldWanted();
    else
        setFindVisible(true);
}

void FindController::step(int by)
{
    const QList<TextRange> found = matches();
    if (found.isEmpty())
        return;
    if (!isFindVisible())
        setFindVisible(true);
    const auto count = static_cast<int>(found.size());
    // The index may be left over from an older text: wrap it into range.
    setFindIndex((((findIndex() + by) % count) + count) % count);
    highlightFindMatches();
    if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator())
        coordinator->selectAndReveal(found[findIndex()]);
}

void FindController::replaceCurrentMatch()
{
    OpenDocument* document = m_open.activeDocument();
    const std::optional<TextRange> current = currentMatchRange();
    if (!document || !current || !fallsOnCharacters(document->text(), *current))
        return;
    QString text = document->text();
    text.replace(current->location, current->length, findReplacement());
    setNoteText(*document, text, {current->location + findReplacement().size(), 0});
    const QList<TextRange> found = matches();
    highlightFindMatches();
    if (findIndex() >= 0 && findIndex() < found.size()) {
        if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = m_editor.coordinator())
            coordinator->selectAndReveal(found[findIndex()]);
    }
}

void FindController::replaceAllMatches()
{
    OpenDocument* document = m_open.activeDocument();
    const QList<TextRange> found = matches();
    if (!document || found.isEmpty())
        return;
    QString text = document->text();
    // Last to first, so the ranges still to replace keep their places.
    for (auto match = found.crbegin(); match != found.crend(); ++match)
        text.replace(match->location, match->length, findReplacement());
    const qsizetype caret = shiftedPast(m_editor.selectedRange().location, found, findReplacement().size());
    setNoteText(*document, text, {std::clamp<qsizetype>(caret, 0, text.size()), 0});
    setFindIndex(0);
    highlightFindMatches();
    m_status.setMessage(Localized::string(QStringLiteral("%lld matches found"), {static_cast<qint64>(found.size())}));
}

void FindController::setNoteText(OpenDocument& document, const QString& text, TextRange selection)
{
    // Through the editor showing the note: one undo step, published to the
    // note as typing is. Without one, the note's text alone.
    if (!m_editor.replaceText(document.id(), document.text(), text, selection))
        document.setText(text);
}

} // namespace Kelvo
