#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>

class QWidget;

namespace Kelvo::ChromeText {

// The application font at a design size (points, which are logical pixels)
// with a weight.
QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal);
// The same at a size in typographic points, as the panels and bars measure.
QFont systemFontInPoints(double points, QFont::Weight weight = QFont::Normal);

// The widget's own font at a size in pixels, with a weight.
void setPixelFont(QWidget* widget, int pixels, QFont::Weight weight = QFont::Normal);
// The text colour of labels and buttons in a widget's palette; children
// that inherit the palette take it too.
void setInk(QWidget* widget, const QColor& ink);

} // namespace Kelvo::ChromeText
