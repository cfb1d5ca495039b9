#pragma once

#include <QtCore/QEasingCurve>

class QWidget;

namespace Kelvo::WorkspaceMotion {

// The two animations of the interface, both easing out.
inline constexpr int navigationMilliseconds = 240; // panels, columns, expanding and collapsing
inline constexpr int feedbackMilliseconds = 160;   // hover, selection, press
inline QEasingCurve curve()
{
    return QEasingCurve(QEasingCurve::OutCubic);
}

// The navigation length under the reduce-motion setting (0 while it is on).
int navigation();
// Feedback is not reduced: it only fades colours.
inline int feedback()
{
    return feedbackMilliseconds;
}

// Lets a change of the area's layout happen at once and fades the picture
// from before it out over `milliseconds` (nothing with 0, or while the area
// is not on screen): the state every caller reads is the new one at once.
// Call it just before making the change.
void crossFade(QWidget* area, int milliseconds);

} // namespace Kelvo::WorkspaceMotion
