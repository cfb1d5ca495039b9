/*
 * Paints an antialiased disc on a transparent pixmap and wraps it as an icon.
 */
#include "Kelvo/Menus/ColorSwatch.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>

#include <cmath>

namespace Kelvo {

QIcon colorSwatch(const QColor& color, qreal devicePixelRatio)
{
    constexpr qreal side = 12;
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    // Rounded up so that a fractional ratio never cuts the edge: 12 × 1.3 = 15.6 gives 16 pixels.
    const int pixels = int(std::ceil(side * ratio));
    QPixmap pixmap(pixels, pixels);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, side, side).adjusted(1, 1, -1, -1));
    painter.end();
    return QIcon(pixmap);
}

} // namespace Kelvo
