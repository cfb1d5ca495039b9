#include "Kelvo/CompletionModels/WikiCompletionModel.h"

#include "Kelvo/DocumentIndex/DocumentIndex.h"

#include <Editor/Links/WorkspaceLinks.h>

#include <QtCore/QUuid>

namespace Kelvo {

using MarkdownEngine::InlineSelectionKind;

void WikiCompletionModel::update(const std::optional<MarkdownEngine::InlineSelectionState>& selection,
                                 const QString& documentId, const QList<Editor::WorkspaceFile>& files,
                                 const std::optional<QRectF>& caretRect)
{
    // Set before the anchor is published, so that a view redrawn on it
    // already sees the mode.
    if (selection
        && (selection->kind == InlineSelectionKind::wikiLink || selection->kind == InlineSelectionKind::imageEmbed))
        m_isImageMode = selection->kind == InlineSelectionKind::imageEmbed;
    if (!beginUpdate(selection, documentId, {InlineSelectionKind::wikiLink, InlineSelectionKind::imageEmbed},
                     caretRect))
        return;

    const QString& query = selection->selection.placeholder;
    if (m_isImageMode) {
        QList<Editor::WorkspaceFile> images;
        for (const auto& file : files)
            if (DocumentIndex::imageExtensions().contains(file.url.pathExtension().toLower())
                && Editor::WorkspaceLinks::isWikiLinkable(file.relativePath))
                images.append(file);
        publishMatches([&] { m_matches = Editor::QuickOpenRanking::rank(images, query, limit); });
    } else {
        // The same shared list is recognised at once; another one only by
        // comparing its notes.
        if (m_notesGiven.constData() != files.constData() || m_notesGiven.size() != files.size())
            if (m_notesGiven != files) {
                m_notesGiven = files;
                // A note whose name holds what a wiki link reads as its own
                // syntax ("a|b", "C#", "x]]y", a line break) is not offered:
                // "[[" + name + "]]" would name another note, or none.
                QList<Editor::WorkspaceFile> linkable;
                for (const auto& file : files)
                    if (Editor::WorkspaceLinks::isWikiLinkable(file.name))
                        linkable.append(file);
                m_notes = Editor::QuickOpenRanking::Index(std::move(linkable));
            }
        publishMatches([&] { m_matches = m_notes.rank(query, limit); });
    }
    endUpdate();
}

std::optional<MarkdownEngine::InlineReplacementRequest> WikiCompletionModel::commit()
{
    if (!canCommit())
        return std::nullopt;
    const Editor::WorkspaceFile file = m_matches[selection()].file;
    // As the user chose it: no escaping.
    const QString fragment = m_isImageMode ? QStringLiteral("![[") + file.relativePath + QStringLiteral("]]")
                                           : QStringLiteral("[[") + file.name + QStringLiteral("]]");
    close();
    return MarkdownEngine::InlineReplacementRequest{QUuid::createUuid(), documentId(), inlineSelection()->selection,
                                                    fragment, m_isImageMode};
}

} // namespace Kelvo
