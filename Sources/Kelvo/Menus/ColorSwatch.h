#pragma once

#include <QtGui/QColor>
#include <QtGui/QIcon>

namespace Kelvo {

// A text colour's menu swatch: 12 by 12 points, a circle 10 points across
// filled with the colour, drawn at the screen's pixel ratio and never tinted.
QIcon colorSwatch(const QColor& color, qreal devicePixelRatio);

} // namespace Kelvo
