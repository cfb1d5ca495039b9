#pragma once

#include <QtCore/QEasingCurve>

namespace Kelvo::WorkspaceMotion {

// The two animations of the interface, both easing out.
inline constexpr int navigationMilliseconds = 240; // panels, columns, expanding and collapsing
inline constexpr int feedbackMilliseconds = 160;   // hover, selection, press
inline QEasingCurve curve() { return QEasingCurve(QEasingCurve::OutCubic); }

// The navigation length under the reduce-motion setting (0 while it is on).
int navigation();
// Feedback is not reduced: it only fades colours.
inline int feedback() { return feedbackMilliseconds; }

} // namespace Kelvo::WorkspaceMotion
