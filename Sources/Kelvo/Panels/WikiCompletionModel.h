#pragma once

#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Search/QuickOpenRanking.h>
#include <MarkdownEngine/Coordinator/InlineSelection.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRectF>

#include <optional>

namespace Kelvo {

// The wiki-link completion pop-up: while the caret stands in "[[…" (notes)
// or "![[…" (image files), the best eight matches of what is typed, one of
// them highlighted. Every published field announces `changed` before its
// own signal. Main thread only.
class WikiCompletionModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(int selection READ selection NOTIFY selectionChanged)

public:
    static constexpr qsizetype limit = 8;

    explicit WikiCompletionModel(QObject* parent = nullptr) : QObject(parent) {}

    bool isVisible() const { return m_isVisible; }
    const QList<Editor::QuickOpenRanking::Match>& matches() const { return m_matches; }
    int selection() const { return m_selection; }
    // The line under the caret, in the editor view's coordinates.
    const std::optional<QRectF>& anchor() const { return m_anchor; }
    bool isImageMode() const { return m_isImageMode; }

    // Shows the pop-up as it stands (the key routing's tests).
    void show();
    // Re-ranks for a wiki link or image embed at the caret; closes for none
    // or any other kind. The highlight stays on its row while that row
    // still exists.
    void update(const std::optional<MarkdownEngine::InlineSelectionState>& selection, const QString& documentId,
                const QList<Editor::WorkspaceFile>& files, const std::optional<QRectF>& caretRect);
    // Moves the highlight by a step, wrapping at both ends.
    void move(int step);
    // Highlights a row that exists.
    void choose(int index);
    // Closes and gives the request for the highlighted file ("[[name]]", or
    // "![[relative/path]]" for an embed); none when hidden or nothing is
    // highlighted.
    std::optional<MarkdownEngine::InlineReplacementRequest> commit();
    // Hides and empties the list; announces nothing when already closed.
    void close();

signals:
    void changed();
    void isVisibleChanged();
    void matchesChanged();
    void selectionChanged();
    void anchorChanged();

private:
    void setVisible(bool visible);
    void setMatches(QList<Editor::QuickOpenRanking::Match> matches);
    void setSelection(int selection);
    void setAnchor(std::optional<QRectF> anchor);

    bool m_isVisible = false;
    QList<Editor::QuickOpenRanking::Match> m_matches;
    int m_selection = 0;
    std::optional<QRectF> m_anchor;
    // The notes of the last update prepared for ranking: the index hands the
    // same list keystroke after keystroke, so only a changed list is
    // prepared again.
    Editor::QuickOpenRanking::Index m_notes;
    std::optional<MarkdownEngine::InlineSelectionState> m_inlineSelection;
    QString m_documentId;
    bool m_isImageMode = false;
};

} // namespace Kelvo
