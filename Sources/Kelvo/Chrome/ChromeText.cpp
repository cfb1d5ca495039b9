/*
 * Builds fonts from the application's font and changes a widget's font or text colours in place.
 * The setters copy the widget's current value, alter the copy and set it back, so the other
 * attributes stay.
 */
#include "Kelvo/Chrome/ChromeText.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace Kelvo::ChromeText {

namespace {

QFont weighted(QFont::Weight weight)
{
    QFont made = QApplication::font();
    made.setWeight(weight);
    return made;
}

} // namespace

QFont systemFont(int pixels, QFont::Weight weight)
{
    QFont made = weighted(weight);
    made.setPixelSize(pixels);
    return made;
}

QFont systemFontInPoints(double points, QFont::Weight weight)
{
    QFont made = weighted(weight);
    made.setPointSizeF(points);
    return made;
}

void setInk(QWidget* widget, const QColor& ink)
{
    // Only the two text roles change, but in every colour group, so a disabled widget takes the
    // same ink.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::ButtonText, ink);
    widget->setPalette(palette);
}

void setPixelFont(QWidget* widget, int pixels, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    widget->setFont(font);
}

} // namespace Kelvo::ChromeText
