/*
 * Paints the text of a layout manager owned elsewhere, shifted in from the top left by the insets.
 * The size hint and the paint code read the same insets, so the hinted size leaves them free on
 * both sides.
 */
#include "MarkdownEngine/Layout/MarkdownLayoutPreview.h"

#include <Platform/Text/LayoutManager.h>

#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>

#include <cmath>

namespace MarkdownEngine {

MarkdownLayoutPreview::MarkdownLayoutPreview(Platform::LayoutManager& layout, QWidget* parent)
    : QWidget(parent)
    , m_layout(layout)
{
}

QSize MarkdownLayoutPreview::sizeHint() const
{
    return QSize(int(std::ceil(m_layout.containerWidth() + 2 * m_insets.x())),
                 int(std::ceil(m_layout.documentHeight() + 2 * m_insets.y())));
}

void MarkdownLayoutPreview::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    // The exposed area is in widget coordinates, so it is moved back by the insets into layout
    // coordinates.
    const QRectF clip = QRectF(event->rect()).translated(-m_insets);
    m_layout.draw(&painter, clip, m_insets);
}

} // namespace MarkdownEngine
