/*
 * Keeps the state of the link pop-up and turns the highlighted file into a replacement request.
 * update() starts from the inline selection at the caret: it places the anchor, ranks the files
 * against the typed placeholder, repairs the highlight and last of all sets the visibility. move()
 * and choose() shift the highlight and commit() reads it back, so a request needs an update() that
 * found matches first. The setters emit even when the value stays the same.
 */
#include "Kelvo/Panels/WikiCompletionModel.h"

#include "Kelvo/Panels/DocumentIndex.h"

#include <QtCore/QUuid>

namespace Kelvo {

using MarkdownEngine::InlineSelectionKind;

// `changed` goes out while the field still holds its old value; isVisibleChanged follows once the
// new one can be read. The other setters keep the same order.
void WikiCompletionModel::setVisible(bool visible)
{
    emit changed();
    m_isVisible = visible;
    emit isVisibleChanged();
}

void WikiCompletionModel::setMatches(QList<Editor::QuickOpenRanking::Match> matches)
{
    emit changed();
    m_matches = std::move(matches);
    emit matchesChanged();
}

void WikiCompletionModel::setSelection(int selection)
{
    emit changed();
    m_selection = selection;
    emit selectionChanged();
}

void WikiCompletionModel::setAnchor(std::optional<QRectF> anchor)
{
    emit changed();
    m_anchor = anchor;
    emit anchorChanged();
}

void WikiCompletionModel::show() { setVisible(true); }

void WikiCompletionModel::update(const std::optional<MarkdownEngine::InlineSelectionState>& selection,
                                 const QString& documentId, const QList<Editor::WorkspaceFile>& files,
                                 const std::optional<QRectF>& caretRect)
{
    m_documentId = documentId;
    if (!selection
        || (selection->kind != InlineSelectionKind::wikiLink && selection->kind != InlineSelectionKind::imageEmbed)) {
        close();
        return;
    }
    m_inlineSelection = selection;
    m_isImageMode = selection->kind == InlineSelectionKind::imageEmbed;

    // The line just below the caret (top-down coordinates).
    setAnchor(caretRect ? std::optional(caretRect->translated(0, caretRect->height())) : std::nullopt);

    const QString& query = selection->selection.placeholder;
    if (m_isImageMode) {
        QList<Editor::WorkspaceFile> images;
        for (const auto& file : files)
            if (DocumentIndex::imageExtensions().contains(file.url.pathExtension().toLower()))
                images.append(file);
        setMatches(Editor::QuickOpenRanking::rank(images, query, limit));
    } else {
        const QList<Editor::WorkspaceFile>& prepared = m_notes.files();
        // The same shared list is recognised at once; another one only by
        // comparing its notes.
        if (prepared.constData() != files.constData() || prepared.size() != files.size())
            if (prepared != files)
                m_notes = Editor::QuickOpenRanking::Index(files);
        setMatches(m_notes.rank(query, limit));
    }
    // A highlight past the end of a shortened list returns to the top: row 5 of eight becomes row
    // 0 when three matches remain. With no matches the size is 0, so it resets as well.
    if (m_selection >= m_matches.size())
        setSelection(0);
    setVisible(!m_matches.isEmpty());
}

void WikiCompletionModel::move(int step)
{
    if (!m_isVisible || m_matches.isEmpty())
        return;
    const auto count = int(m_matches.size());
    // The remainder of a negative number is negative or zero in C++, hence the added count: from
    // row 0 of 3, a step of -1 gives (-1 + 3) % 3 = 2.
    setSelection(((m_selection + step) % count + count) % count);
}

void WikiCompletionModel::choose(int index)
{
    if (index >= 0 && index < m_matches.size())
        setSelection(index);
}

std::optional<MarkdownEngine::InlineReplacementRequest> WikiCompletionModel::commit()
{
    if (!m_isVisible || m_selection >= m_matches.size() || !m_inlineSelection)
        return std::nullopt;
    // Copied before close() empties m_matches. The inline selection and the document id are not
    // reset by close(), so the request can still read them below.
    const Editor::WorkspaceFile file = m_matches[m_selection].file;
    // As the user chose it: no escaping.
    const QString fragment = m_isImageMode ? QStringLiteral("![[") + file.relativePath + QStringLiteral("]]")
                                           : QStringLiteral("[[") + file.name + QStringLiteral("]]");
    close();
    return MarkdownEngine::InlineReplacementRequest{QUuid::createUuid(), m_documentId, m_inlineSelection->selection,
                                                    fragment, m_isImageMode};
}

void WikiCompletionModel::close()
{
    if (!m_isVisible && m_matches.isEmpty() && !m_anchor)
        return;
    setVisible(false);
    setMatches({});
    setSelection(0);
    setAnchor(std::nullopt);
}

} // namespace Kelvo
