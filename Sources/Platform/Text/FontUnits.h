#pragma once

#include <QtCore/QtGlobal>

namespace Platform {

// Logical pixels in one typographic point on the primary screen (96/72 on a
// usual desktop; 96/72 without a screen). Fonts given in points (the
// editor's) and drawings measured in pixels (typeset maths) meet through it.
qreal pixelsPerPoint();

} // namespace Platform
