#pragma once

#include <KelvoMath/TeXLayout.h>

#include <QtGui/QImage>

class QPainter;

namespace KelvoMath {

// Draws a finished box tree. Immutable: holds the box, the colour and the padding only, so
// one renderer may be shared and painted from any thread.
class TeXRenderer {
public:
    TeXRenderer(TeXBox box, QColor color, qreal padding);

    const TeXBox& box() const { return m_box; }
    QColor color() const { return m_color; }
    qreal padding() const { return m_padding; }
    // The picture's size: the box plus the padding on every side.
    QSizeF size() const;

    // Paints the picture with its top left corner at `topLeft`. Without an active painter
    // nothing is drawn and false is given.
    bool paint(QPainter* painter, QPointF topLeft = {}) const;
    // A transparent image of the picture at the given device pixel ratio.
    QImage image(qreal devicePixelRatio = 1.0) const;

    // Draws a box with its origin (baseline, left edge) at the painter's origin.
    static void draw(const TeXBox& box, QPainter& painter, const QColor& color);

private:
    TeXBox m_box;
    QColor m_color;
    qreal m_padding;
};

} // namespace KelvoMath
