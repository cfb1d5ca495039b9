#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinatorDelegate.h>

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <memory>

class QMimeData;

namespace MarkdownEngine {

class MarkdownEditorCoordinator;
class MarkdownTextView;

// The view a host puts on screen to edit one note. It owns the whole editor:
// the text view (which is its own scroll area) filling it and the coordinator
// driving it. It forwards the configuration, the host and the text to the
// coordinator, centres a column of the reading width, gives the keyboard
// focus to the text, reports the caret for pop-ups and takes image and note
// drops. One per open note, never reused for another. Main thread only.
class MarkdownEditorView final : public QWidget {
    Q_OBJECT
public:
    MarkdownEditorView(MarkdownEditorConfiguration config, const QString& documentId, QWidget* parent = nullptr);
    ~MarkdownEditorView() override;

    MarkdownTextView& textView() const { return *m_textView; }
    MarkdownEditorCoordinator& coordinator() const { return *m_coordinator; }

    const MarkdownEditorConfiguration& config() const { return m_config; }
    // Stores and applies at once.
    void setConfig(MarkdownEditorConfiguration config);

    // The coordinator's host, held weakly.
    std::shared_ptr<MarkdownEditorCoordinatorDelegate> delegate() const;
    void setDelegate(std::weak_ptr<MarkdownEditorCoordinatorDelegate> delegate);

    QString text() const;
    // Replaces the note's text; the caret goes to the start.
    void setText(const QString& text);

    // When set, the text view takes the focus once, the first time the view
    // is shown in a window.
    bool focusesOnFirstAttachment() const { return m_focusesOnFirstAttachment; }
    void setFocusesOnFirstAttachment(bool focuses) { m_focusesOnFirstAttachment = focuses; }
    bool didFocusOnAttachment() const { return m_didFocusOnAttachment; }

    // Makes the text view its window's focus widget; false without a window.
    bool focusEditor();
    // The view is in a window whose focus widget is the text view.
    bool isFocused() const;

    // The caret in this view's coordinates (top-left origin), at least 1 by 1;
    // the empty rectangle when the caret or the view is not on screen.
    QRectF caretRectForOverlay() const;

    // The horizontal text container inset for a view this wide: the
    // configured inset, plus half the spare room when a reading width
    // narrower than the room is set.
    static double horizontalContainerInset(double viewWidth, const MarkdownEditorConfiguration& config);

    // The drop steps, also reached through the widget's drag and drop events.
    // point is in this view's coordinates.
    bool canAcceptDrop(const QMimeData* data) const;
    bool performDrop(const QMimeData* data, QPointF point);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setUpTextView();
    void applyConfiguration();
    void setNeedsLayout();
    void layoutTextContainer();
    bool hasWindow() const;
    bool insertDroppedImage(const QMimeData* data, QPointF point);

    MarkdownEditorConfiguration m_config;
    bool m_focusesOnFirstAttachment = false;
    bool m_didFocusOnAttachment = false;
    // A child widget: deleted by QWidget after the coordinator, which needs it.
    QPointer<MarkdownTextView> m_textView;
    std::unique_ptr<MarkdownEditorCoordinator> m_coordinator;
};

} // namespace MarkdownEngine
