#pragma once

#include "Kelvo/CompletionModels/CompletionPopUpModel.h"

#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Search/QuickOpenRanking.h>

#include <QtCore/QList>

namespace Kelvo {

// The wiki-link completion pop-up: while the caret stands in "[[…" (notes)
// or "![[…" (image files), the best eight matches of what is typed, one of
// them highlighted. Main thread only.
class WikiCompletionModel final : public CompletionPopUpModel {
    Q_OBJECT

public:
    explicit WikiCompletionModel(QObject* parent = nullptr)
        : CompletionPopUpModel(parent)
    {
    }

    const QList<Editor::QuickOpenRanking::Match>& matches() const { return m_matches; }
    qsizetype matchCount() const override { return m_matches.size(); }
    bool isImageMode() const { return m_isImageMode; }

    // Re-ranks for a wiki link or image embed at the caret; closes for none
    // or any other kind. The highlight stays on its row while that row
    // still exists.
    void update(const std::optional<MarkdownEngine::InlineSelectionState>& selection, const QString& documentId,
                const QList<Editor::WorkspaceFile>& files, const std::optional<QRectF>& caretRect);
    // Closes and gives the request for the highlighted file ("[[name]]", or
    // "![[relative/path]]" for an embed); none when hidden or nothing is
    // highlighted. Only files that text reaches are offered.
    std::optional<MarkdownEngine::InlineReplacementRequest> commit();

private:
    void clearMatches() override { m_matches.clear(); }

    QList<Editor::QuickOpenRanking::Match> m_matches;
    // The notes of the last update as given, and those a wiki link can name
    // prepared for ranking: the index hands the same list keystroke after
    // keystroke, so only a changed list is prepared again.
    QList<Editor::WorkspaceFile> m_notesGiven;
    Editor::QuickOpenRanking::Index m_notes;
    bool m_isImageMode = false;
};

} // namespace Kelvo
