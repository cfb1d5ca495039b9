/*
 * Holds the state behind the completion pop-ups and turns a chosen row into a replacement request.
 * An update passes through `beginUpdate()`, which checks the selection's kind and sets the anchor,
 * then ranks the matches, then `endUpdate()`, which settles the highlight and visibility.
 * `commit()` reads the chosen match, closes the pop-up and builds the request from the stored
 * selection and document.
 */
#include "Kelvo/CompletionModels/CompletionPopUpModel.h"
#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"

#include <Editor/Tags/TagCompletion.h>

#include <QtCore/QUuid>

#include <algorithm>

namespace Kelvo {

using MarkdownEngine::InlineReplacementRequest;
using MarkdownEngine::InlineSelectionKind;
using MarkdownEngine::InlineSelectionState;

// --- Shared ---

void CompletionPopUpModel::setVisible(bool visible)
{
    // Sent before the value is stored, so its receivers still read the old one, while the specific
    // signal below comes after. Both are sent even if the value stays the same.
    emit changed();
    m_isVisible = visible;
    emit isVisibleChanged();
}

void CompletionPopUpModel::setSelection(int selection)
{
    emit changed();
    m_selection = selection;
    emit selectionChanged();
}

void CompletionPopUpModel::setAnchor(std::optional<QRectF> anchor)
{
    emit changed();
    m_anchor = anchor;
    emit anchorChanged();
}

void CompletionPopUpModel::show()
{
    setVisible(true);
}

bool CompletionPopUpModel::beginUpdate(const std::optional<InlineSelectionState>& selection, const QString& documentId,
                                       std::initializer_list<InlineSelectionKind> kinds,
                                       const std::optional<QRectF>& caretRect)
{
    // Stored even when the update ends in closing.
    m_documentId = documentId;
    if (!selection || std::ranges::find(kinds, selection->kind) == kinds.end()) {
        close();
        return false;
    }
    m_inlineSelection = selection;
    // The line just below the caret (top-down coordinates).
    setAnchor(caretRect ? std::optional(caretRect->translated(0, caretRect->height())) : std::nullopt);
    return true;
}

void CompletionPopUpModel::endUpdate()
{
    // The index stays while it fits, even though the rows under it changed.
    if (m_selection >= matchCount())
        setSelection(0);
    setVisible(matchCount() > 0);
}

void CompletionPopUpModel::move(int step)
{
    if (!m_isVisible || matchCount() == 0)
        return;
    const auto count = int(matchCount());
    // Wraps at both ends. With 5 matches, a step of -1 from 0 leaves a remainder of -1, and adding
    // the count gives 4; a step of 1 from 4 gives 0.
    setSelection(((m_selection + step) % count + count) % count);
}

void CompletionPopUpModel::choose(int index)
{
    if (index >= 0 && index < matchCount())
        setSelection(index);
}

void CompletionPopUpModel::close()
{
    // Already closed and empty: returning here spares the receivers a round of signals on each
    // update without a completion.
    if (!m_isVisible && matchCount() == 0 && !m_anchor)
        return;
    // The stored selection and document id are left alone, because `commit()` still reads them
    // after closing.
    setVisible(false);
    publishMatches([this] { clearMatches(); });
    setSelection(0);
    setAnchor(std::nullopt);
}

bool CompletionPopUpModel::canCommit() const
{
    return m_isVisible && m_selection >= 0 && m_selection < matchCount() && m_inlineSelection;
}

// --- Tags ---

void TagCompletionModel::update(const std::optional<InlineSelectionState>& selection, const QString& documentId,
                                const QStringList& tags, const std::optional<QRectF>& caretRect)
{
    if (!beginUpdate(selection, documentId, {InlineSelectionKind::tag}, caretRect))
        return;
    // The selection can be read without a check, since `beginUpdate()` returns false when there is
    // none.
    publishMatches([&] { m_matches = Editor::TagCompletion::rank(tags, selection->selection.placeholder, limit); });
    endUpdate();
}

std::optional<InlineReplacementRequest> TagCompletionModel::commit()
{
    if (!canCommit())
        return std::nullopt;
    // Copied before closing, which clears the matches and sets the highlight back to 0. The tag
    // "work/notes" becomes "#work/notes " in the request.
    const QString tag = m_matches[selection()];
    close();
    // The typed range starts at the hash sign, which the tag keeps; the space
    // after it puts the caret past the tag.
    return InlineReplacementRequest{QUuid::createUuid(), documentId(), inlineSelection()->selection, u'#' + tag + u' ',
                                    false};
}

// --- Slash commands ---

void SlashMenuModel::update(const std::optional<InlineSelectionState>& selection, const QString& documentId,
                            const std::optional<QRectF>& caretRect)
{
    if (!beginUpdate(selection, documentId, {InlineSelectionKind::slashCommand}, caretRect))
        return;
    publishMatches([&] { m_matches = Editor::SlashMenuCatalog::matches(selection->selection.placeholder, limit); });
    endUpdate();
}

std::optional<std::pair<InlineReplacementRequest, Editor::SlashMenuItem>> SlashMenuModel::commit()
{
    if (!canCommit())
        return std::nullopt;
    // A copy again, as it is returned after the matches are cleared. The caller gets the item
    // along with the request.
    const Editor::SlashMenuItem item = m_matches[selection()];
    close();
    // Applied, the empty replacement deletes the "/" and the query.
    return std::pair{
        InlineReplacementRequest{QUuid::createUuid(), documentId(), inlineSelection()->selection, QString(), false},
        item};
}

} // namespace Kelvo
