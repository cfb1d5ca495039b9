/*
 * Paints a panel from back to front: shadow rings, then the surface, then the hairline. All three
 * are placed from `surfaceRect`, which follows the contents margins set in the constructor, so
 * changing those margins moves the painting and the content together.
 */
#include "Kelvo/GraphViews/GraphFloatingSurface.h"

#include <Platform/Appearance/SystemColors.h>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace Kelvo {

GraphFloatingSurface::GraphFloatingSurface(double radius, bool elevated, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_elevated(elevated)
    , m_surface(Platform::systemColor(Platform::SystemColor::windowBackground))
    , m_hairline(Platform::systemColor(Platform::SystemColor::separator))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const int margin = shadowMargin();
    // The 3 extra points below match the shadow's downward shift; without them its lowest ring
    // would be cut off.
    setContentsMargins(margin, margin, margin, margin + 3);
}

void GraphFloatingSurface::setColours(const QColor& surface, const QColor& hairline)
{
    m_surface = surface;
    m_hairline = hairline;
    update();
}

int GraphFloatingSurface::shadowMargin() const
{
    return m_elevated ? 12 : 4;
}

QRectF GraphFloatingSurface::surfaceRect() const
{
    return QRectF(contentsRect());
}

void GraphFloatingSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();

    // Black at 0.1 over 12 points when elevated, 0.04 over 4 otherwise,
    // 3 points down: rings that fade outwards stand in for the blur.
    const double opacity = m_elevated ? 0.1 : 0.04;
    const int blur = shadowMargin();
    const int rings = m_elevated ? 6 : 3;
    painter.setPen(Qt::NoPen);
    for (int ring = rings; ring >= 1; --ring) {
        const double grow = blur * double(ring) / rings;
        QColor shade(0, 0, 0);
        // The rings overlap, so the shade builds up towards the surface. When elevated, ring 6
        // grows by 12 points at an alpha of about 0.006, and ring 1 by 2 points at about 0.033.
        shade.setAlphaF(opacity * 2.0 / rings * (1 - double(ring - 1) / rings));
        painter.setBrush(shade);
        painter.drawRoundedRect(surface.translated(0, 3).adjusted(-grow, -grow, grow, grow), m_radius + grow,
                                m_radius + grow);
    }

    // A translucent material: the theme's surface, slightly see-through.
    QColor fill = m_surface;
    // Multiplying keeps any transparency the theme's colour already has.
    fill.setAlphaF(0.94 * fill.alphaF());
    painter.setBrush(fill);
    painter.drawRoundedRect(surface, m_radius, m_radius);

    QColor border = m_hairline;
    border.setAlphaF(0.45 * border.alphaF());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(border, 0.5));
    // Half the pen's width inwards, so the whole 0.5 stroke lies within the surface.
    painter.drawRoundedRect(surface.adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
}

} // namespace Kelvo
