#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace Kelvo {

// The look of the graph views' floating panels and controls: a translucent
// theme surface with rounded corners, a hairline border inside its edge and
// a soft shadow below. The shadow is painted here in a few rings (an effect
// that blurs the whole widget each frame costs far more). The widget keeps a
// margin for its shadow around the surface; lay the content inside
// `surfaceRect()` (the contents margins are set to it).
class GraphFloatingSurface : public QWidget {
    Q_OBJECT

public:
    GraphFloatingSurface(double radius, bool elevated, QWidget* parent = nullptr);

    double radius() const { return m_radius; }
    bool elevated() const { return m_elevated; }
    void setColours(const QColor& surface, const QColor& hairline);
    // The shadow's room on each side (below it takes three points more).
    int shadowMargin() const;
    QRectF surfaceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    bool m_elevated;
    QColor m_surface;
    QColor m_hairline;
};

} // namespace Kelvo
