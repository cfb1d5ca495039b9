#pragma once

#include <MarkdownEngine/Coordinator/InlineSelection.h>

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QStringList>

#include <optional>

namespace Kelvo {

// The tag completion pop-up: hidden until the editor's inline selection opens
// it; closing it clears what it showed. Main thread only.
class TagCompletionModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    static constexpr qsizetype limit = 8;

    explicit TagCompletionModel(QObject* parent = nullptr) : QObject(parent) {}

    bool isVisible() const { return m_isVisible; }
    const QStringList& matches() const { return m_matches; }
    int selectedIndex() const { return m_selectedIndex; }

    void show();
    // Opens or re-ranks for a tag at the caret, closes for anything else.
    void update(const std::optional<MarkdownEngine::InlineSelectionState>& selection, const QString& documentId,
                const QStringList& tags, const std::optional<QRectF>& caretRect);
    void move(int step);
    void close();
    // Closes and gives the request for the selected tag ("#tag "); none when
    // hidden or nothing is selected.
    std::optional<MarkdownEngine::InlineReplacementRequest> commit();

signals:
    void isVisibleChanged();
    void matchesChanged();

private:
    // Shown exactly while there is something to choose.
    void setShown(bool shown);

    bool m_isVisible = false;
    QStringList m_matches;
    int m_selectedIndex = 0;
    QString m_documentId;
    std::optional<MarkdownEngine::InlineSelectionState> m_selection;
    std::optional<QRectF> m_caretRect;
};

} // namespace Kelvo
