/*
 * Drives two lists that follow what is typed at the caret, one for tags and one for slash
 * commands, from the editor's inline selection to a replacement request. update() fetches the
 * matches for the typed placeholder and shows the list if there are some, move() shifts the
 * selected row, and commit() closes the list and returns the request for the caller to apply. Both
 * models take the same steps; they differ in the selection kind they answer to and in what
 * replaces the typed text.
 */
#include "Kelvo/Panels/SlashMenuModel.h"
#include "Kelvo/Panels/TagCompletionModel.h"

#include <Editor/Tags/TagCompletion.h>

#include <QtCore/QUuid>

namespace Kelvo {

using MarkdownEngine::InlineReplacementRequest;
using MarkdownEngine::InlineSelectionKind;
using MarkdownEngine::InlineSelectionState;

namespace {

// (index + step) wrapped into 0..<count.
int wrapped(int index, int step, qsizetype count)
{
    // With no matches the modulo below would divide by zero, so the index falls back to 0.
    if (count <= 0)
        return 0;
    const auto size = static_cast<int>(count);
    // In C++ the remainder keeps the sign of the dividend, so size is added before the second
    // modulo. With 5 rows, a step of -1 from row 0 gives -1, then 4; a step of 1 from row 4 gives
    // 0.
    return ((index + step) % size + size) % size;
}

// Each request gets a fresh UUID, so two commits of the same text stay distinct.
InlineReplacementRequest request(const QString& documentId, const InlineSelectionState& selection,
                                 const QString& replacement)
{
    return {QUuid::createUuid(), documentId, selection.selection, replacement,
            selection.kind == InlineSelectionKind::imageEmbed};
}

} // namespace

// --- Tags ---

void TagCompletionModel::show()
{
    m_isVisible = true;
    emit isVisibleChanged();
}

void TagCompletionModel::update(const std::optional<InlineSelectionState>& selection, const QString& documentId,
                                const QStringList& tags, const std::optional<QRectF>& caretRect)
{
    // A selection of another kind ends the completion. The visibility test keeps close() from
    // announcing a list that is already hidden.
    if (!selection || selection->kind != InlineSelectionKind::tag) {
        if (m_isVisible)
            close();
        return;
    }
    m_matches = Editor::TagCompletion::rank(tags, selection->selection.placeholder, limit);
    m_documentId = documentId;
    m_selection = selection;
    m_caretRect = caretRect;
    // The new matches may be fewer or in another order, so the old row could lie past the end or
    // name another tag.
    m_selectedIndex = 0;
    emit matchesChanged();
    // Hiding for lack of matches keeps the stored selection, unlike close(); a later update with
    // matches shows the list again.
    setShown(!m_matches.isEmpty());
}

void TagCompletionModel::setShown(bool shown)
{
    if (shown == m_isVisible)
        return;
    m_isVisible = shown;
    emit isVisibleChanged();
}

void TagCompletionModel::move(int step)
{
    m_selectedIndex = wrapped(m_selectedIndex, step, m_matches.size());
    emit matchesChanged();
}

void TagCompletionModel::close()
{
    m_isVisible = false;
    m_matches.clear();
    m_selection.reset();
    m_selectedIndex = 0;
    emit isVisibleChanged();
}

// Gives nothing while the list is hidden or the row is out of range. For the tag "work" the
// replacement is "#work ", with a space so that typing goes on after the tag.
std::optional<InlineReplacementRequest> TagCompletionModel::commit()
{
    if (!m_isVisible || !m_selection || m_selectedIndex < 0 || m_selectedIndex >= m_matches.size())
        return std::nullopt;
    // Copied before close(), which clears the matches and the selection these values come from.
    const InlineSelectionState selection = *m_selection;
    const QString tag = m_matches[m_selectedIndex];
    const QString documentId = m_documentId;
    close();
    // The typed range starts at the hash sign, which the tag keeps.
    return request(documentId, selection, u'#' + tag + u' ');
}

// --- Slash commands ---

void SlashMenuModel::show()
{
    m_isVisible = true;
    emit isVisibleChanged();
}

void SlashMenuModel::update(const std::optional<InlineSelectionState>& selection, const QString& documentId,
                            const std::optional<QRectF>& caretRect)
{
    // Any other selection kind, a tag included, closes this list, so the two models never both
    // take up the same selection.
    if (!selection || selection->kind != InlineSelectionKind::slashCommand) {
        if (m_isVisible)
            close();
        return;
    }
    m_matches = Editor::SlashMenuCatalog::matches(selection->selection.placeholder, limit);
    m_documentId = documentId;
    m_selection = selection;
    m_caretRect = caretRect;
    m_selectedIndex = 0;
    emit matchesChanged();
    setShown(!m_matches.isEmpty());
}

void SlashMenuModel::setShown(bool shown)
{
    if (shown == m_isVisible)
        return;
    m_isVisible = shown;
    emit isVisibleChanged();
}

void SlashMenuModel::move(int step)
{
    m_selectedIndex = wrapped(m_selectedIndex, step, m_matches.size());
    emit matchesChanged();
}

void SlashMenuModel::close()
{
    m_isVisible = false;
    m_matches.clear();
    m_selection.reset();
    m_selectedIndex = 0;
    emit isVisibleChanged();
}

// The request carries an empty replacement, which removes the typed command, and the item tells
// the caller which command was chosen.
std::optional<std::pair<InlineReplacementRequest, Editor::SlashMenuItem>> SlashMenuModel::commit()
{
    if (!m_isVisible || !m_selection || m_selectedIndex < 0 || m_selectedIndex >= m_matches.size())
        return std::nullopt;
    const InlineSelectionState selection = *m_selection;
    const Editor::SlashMenuItem item = m_matches[m_selectedIndex];
    const QString documentId = m_documentId;
    close();
    return std::pair{request(documentId, selection, QString()), item};
}

} // namespace Kelvo
