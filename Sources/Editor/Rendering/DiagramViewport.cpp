#include "Editor/Rendering/DiagramViewport.h"

#include "Editor/Rendering/DiagramRenderer.h"

#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>
#include <Platform/TextView/TextView.h>

#include <QtCore/QEvent>
#include <QtWidgets/QScrollBar>

namespace Editor {

DiagramViewport::DiagramViewport(Platform::TextView& view)
    : QObject(&view)
    , m_view(&view)
{
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &DiagramViewport::scheduleUpdate);
    connect(&view, &Platform::TextView::textChanged, this, &DiagramViewport::scheduleUpdate);
    connect(&DiagramNotifier::instance(), &DiagramNotifier::diagramDeferred, this, &DiagramViewport::scheduleUpdate);
    // Pictures that arrive move what follows them.
    connect(&MarkdownEngine::AttachmentReadyNotifier::instance(),
            &MarkdownEngine::AttachmentReadyNotifier::attachmentReady, this, &DiagramViewport::scheduleUpdate);
    view.viewport()->installEventFilter(this);
    DiagramRenderer::setNearViewport(this, QString());
    scheduleUpdate();
}

DiagramViewport::~DiagramViewport()
{
    DiagramRenderer::removeViewport(this);
}

bool DiagramViewport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        scheduleUpdate();
    return QObject::eventFilter(watched, event);
}

void DiagramViewport::scheduleUpdate()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void DiagramViewport::update()
{
    m_scheduled = false;
    // Nothing waits: no layout work (this runs after every key). A diagram
    // put off later asks for a fresh look (diagramDeferred).
    if (!m_view || !DiagramRenderer::hasDeferred())
        return;
    // One screen above and below the viewport: a diagram there is drawn
    // before it scrolls in.
    const QRectF screen = QRectF(m_view->viewport()->rect()).translated(-m_view->textContainerOrigin());
    const QRectF near = screen.adjusted(0, -screen.height(), 0, screen.height());
    const Platform::TextRange range = m_view->layoutManager().characterRangeForRect(near);
    DiagramRenderer::setNearViewport(this, m_view->text(), range.location, range.location + range.length);
}

} // namespace Editor
