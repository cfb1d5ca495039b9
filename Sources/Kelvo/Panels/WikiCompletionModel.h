#pragma once

#include <Editor/Model/WorkspaceFile.h>
#include <MarkdownEngine/Coordinator/InlineSelection.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRectF>

#include <optional>

namespace Kelvo {

// The wiki-link completion pop-up: hidden until the editor's inline selection
// opens it; closing it clears what it showed. Main thread only.
class WikiCompletionModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    static constexpr qsizetype limit = 8;

    explicit WikiCompletionModel(QObject* parent = nullptr) : QObject(parent) {}

    bool isVisible() const { return m_isVisible; }
    const QList<Editor::WorkspaceFile>& matches() const { return m_matches; }
    int selectedIndex() const { return m_selectedIndex; }
    const std::optional<QRectF>& caretRect() const { return m_caretRect; }

    void show();
    // Opens or re-ranks for a wiki link or image embed at the caret (images
    // only for an embed), closes for anything else.
    void update(const std::optional<MarkdownEngine::InlineSelectionState>& selection, const QString& documentId,
                const QList<Editor::WorkspaceFile>& files, const std::optional<QRectF>& caretRect);
    // Moves the selection by a step, wrapping at both ends.
    void move(int step);
    void close();
    // Closes and gives the request for the selected note ("[[name]]", or
    // "![[relative/path]]" for an embed); none
    // when hidden or nothing is selected.
    std::optional<MarkdownEngine::InlineReplacementRequest> commit();

signals:
    void isVisibleChanged();
    void matchesChanged();

private:
    // Shown exactly while there is something to choose.
    void setShown(bool shown);

    bool m_isVisible = false;
    QList<Editor::WorkspaceFile> m_matches;
    int m_selectedIndex = 0;
    QString m_documentId;
    std::optional<MarkdownEngine::InlineSelectionState> m_selection;
    std::optional<QRectF> m_caretRect;
};

} // namespace Kelvo
