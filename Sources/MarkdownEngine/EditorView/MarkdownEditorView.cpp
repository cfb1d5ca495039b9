#include "MarkdownEngine/EditorView/MarkdownEditorView.h"

#include "MarkdownEngine/EditorView/EditorDrops.h"

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Core/MainQueue.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace MarkdownEngine {

using Platform::TextRange;

namespace {

Qt::ScrollBarPolicy scrollBarPolicy(bool shown, bool autohides)
{
    if (!shown)
        return Qt::ScrollBarAlwaysOff;
    return autohides ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn;
}

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
           && std::isfinite(rect.height());
}

} // namespace

MarkdownEditorView::MarkdownEditorView(MarkdownEditorConfiguration config, const QString& documentId, QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
{
    // The text view brings its own storage and layout manager; the layout
    // manager gets the configuration before anything is laid out.
    m_textView = new MarkdownTextView(this);
    m_textView->markdownLayoutManager().setConfig(m_config);
    m_coordinator = std::make_unique<MarkdownEditorCoordinator>(m_config, *m_textView, documentId);
    setUpTextView();
    // The view, not the text view, takes drops: the text view leaves
    // acceptDrops off, so Qt hands drags over it to this view.
    setAcceptDrops(true);
    applyConfiguration();
    m_coordinator->setText(QString(), 0);
}

MarkdownEditorView::~MarkdownEditorView()
{
    // The coordinator refers to the text view, which QWidget deletes later.
    m_coordinator.reset();
}

void MarkdownEditorView::setUpTextView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_textView);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setMinimumSize(0, 0);
    // The room the text has is the viewport's: it narrows when a scroll bar
    // takes space, so the insets follow its size.
    m_textView->viewport()->installEventFilter(this);
}

// --- Configuration ---

void MarkdownEditorView::setConfig(MarkdownEditorConfiguration config)
{
    m_config = std::move(config);
    applyConfiguration();
}

void MarkdownEditorView::applyConfiguration()
{
    const bool sameStyle = m_config.hasSameStyle(m_coordinator->config());

    const ScrollersPolicy& scrollers = m_config.scrollers;
    m_textView->setVerticalScrollBarPolicy(
        scrollBarPolicy(scrollers.hasVerticalScroller, scrollers.autohidesScrollers));
    m_textView->setHorizontalScrollBarPolicy(
        scrollBarPolicy(scrollers.hasHorizontalScroller, scrollers.autohidesScrollers));
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, m_config.theme.background);
    palette.setColor(QPalette::Window, m_config.theme.background);
    m_textView->setPalette(palette);
    setAutoFillBackground(true);
    QPalette ownPalette = this->palette();
    ownPalette.setColor(QPalette::Window, m_config.theme.background);
    setPalette(ownPalette);

    if (!sameStyle)
        m_textView->markdownLayoutManager().setConfig(m_config);
    m_coordinator->update(m_config);
    // The insets depend on the configuration, and a text view that takes a
    // new configuration resets its horizontal inset even when the style is
    // the same (new services): lay out again on a later turn either way.
    setNeedsLayout();
}

void MarkdownEditorView::setNeedsLayout()
{
    // Posted layout requests are compressed: one layout per turn.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

// --- Layout ---

double MarkdownEditorView::horizontalContainerInset(double viewWidth, const MarkdownEditorConfiguration& config)
{
    const double available = std::max(viewWidth - config.safeAreaInsets.leading - config.safeAreaInsets.trailing, 0.0);
    const double inset = config.textInsets.horizontal;
    if (config.readingWidth && *config.readingWidth > 0 && *config.readingWidth < available)
        return inset + (available - *config.readingWidth) / 2;
    return inset;
}

void MarkdownEditorView::layoutTextContainer()
{
    const double width = m_textView->viewport()->width();
    m_textView->setTextContainerInset(QSizeF(horizontalContainerInset(width, m_config), m_config.textInsets.vertical));
    m_textView->refreshWritingModes(true, true);
}

bool MarkdownEditorView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest)
        layoutTextContainer();
    return handled;
}

bool MarkdownEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textView->viewport() && event->type() == QEvent::Resize)
        layoutTextContainer();
    return QWidget::eventFilter(watched, event);
}

// --- Text ---

std::shared_ptr<MarkdownEditorCoordinatorDelegate> MarkdownEditorView::delegate() const
{
    return m_coordinator->delegate();
}

void MarkdownEditorView::setDelegate(std::weak_ptr<MarkdownEditorCoordinatorDelegate> delegate)
{
    m_coordinator->setDelegate(std::move(delegate));
}

QString MarkdownEditorView::text() const
{
    return m_textView->text();
}

void MarkdownEditorView::setText(const QString& text)
{
    m_coordinator->setText(text, 0);
}

// --- Focus ---

bool MarkdownEditorView::hasWindow() const
{
    // A view is in a window once it is shown inside one (its own or a parent's).
    return isVisible() && window()->windowHandle() != nullptr;
}

bool MarkdownEditorView::focusEditor()
{
    if (!hasWindow())
        return false;
    m_textView->setFocus(Qt::OtherFocusReason);
    return window()->focusWidget() == m_textView;
}

bool MarkdownEditorView::isFocused() const
{
    return hasWindow() && window()->focusWidget() == m_textView;
}

void MarkdownEditorView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focusesOnFirstAttachment || m_didFocusOnAttachment || !hasWindow())
        return;
    // One turn later, once the window has settled; the context (this view)
    // and the window are held weakly.
    QPointer<QWidget> shownIn = window();
    Platform::MainQueue::async(this, [this, shownIn] {
        if (!shownIn || window() != shownIn || m_didFocusOnAttachment || !hasWindow())
            return;
        m_didFocusOnAttachment = focusEditor();
    });
}

// --- Caret ---

QRectF MarkdownEditorView::caretRectForOverlay() const
{
    if (!hasWindow())
        return {};
    const MarkdownTextView& view = *m_textView;
    const QRectF caret = view.caretRect(); // document coordinates
    if (!isFinite(caret) || (caret.width() <= 0 && caret.height() <= 0))
        return {};
    if (rect().isEmpty())
        return {};
    const QPointF topLeft = view.viewport()->mapTo(this, view.documentToViewport(caret.topLeft()));
    return QRectF(topLeft.x(), topLeft.y(), std::max<qreal>(caret.width(), 1), std::max<qreal>(caret.height(), 1));
}

// --- Drops ---

bool MarkdownEditorView::canAcceptDrop(const QMimeData* data) const
{
    return EditorDrops::accepts(data);
}

bool MarkdownEditorView::performDrop(const QMimeData* data, QPointF point)
{
    if (PasteboardImageReader::canPasteImage(data))
        return insertDroppedImage(data, point);
    const QList<Platform::FileURL> notes = EditorDrops::noteFileURLs(data);
    if (notes.isEmpty())
        return false;
    if (const auto host = delegate())
        host->open(*m_coordinator, notes);
    return true;
}

bool MarkdownEditorView::insertDroppedImage(const QMimeData* data, QPointF point)
{
    const std::optional<PastedImage> image = PasteboardImageReader::image(data);
    if (!image)
        return false;
    if (hasWindow())
        m_textView->setFocus(Qt::MouseFocusReason);
    MarkdownTextView& view = *m_textView;
    const QPointF viewportPoint = view.viewport()->mapFrom(this, point);
    const qsizetype index = std::clamp<qsizetype>(view.positionAt(viewportPoint), 0, view.text().size());
    view.setSelectedRange(TextRange{index, 0});

    const auto host = delegate();
    if (!host)
        return true;
    const std::optional<QString> markdown = host->markdownForPastedImage(*m_coordinator, *image);
    if (!markdown || markdown->isEmpty())
        return true;
    view.insertText(view.insertionText(*markdown, index), TextRange{index, 0});
    return true;
}

void MarkdownEditorView::dragEnterEvent(QDragEnterEvent* event)
{
    if (canAcceptDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MarkdownEditorView::dragMoveEvent(QDragMoveEvent* event)
{
    if (canAcceptDrop(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MarkdownEditorView::dropEvent(QDropEvent* event)
{
    if (canAcceptDrop(event->mimeData()) && performDrop(event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace MarkdownEngine
