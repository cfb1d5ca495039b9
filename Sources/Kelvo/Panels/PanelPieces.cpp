#include "Kelvo/Panels/PanelPieces.h"

#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <cmath>

namespace Kelvo::PanelPieces {

void setInk(QWidget* widget, const QColor& ink)
{
    ChromeText::setInk(widget, ink);
    // Fields of the panels take it too.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Text, ink);
    widget->setPalette(palette);
}

SymbolLabel::SymbolLabel(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_ink(palette().color(QPalette::WindowText))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SymbolLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void SymbolLabel::setInk(const QColor& ink)
{
    m_ink = ink;
    update();
}

void SymbolLabel::setElidesInMiddle(bool elides)
{
    m_elides = elides;
    updateGeometry();
    update();
}

int SymbolLabel::symbolSize() const
{
    return std::max(fontMetrics().height() - 3, 8);
}

QSize SymbolLabel::sizeHint() const
{
    // Whole pixels up: the rounded advance can be a fraction short of the
    // text, and the elision would then take "Omar.md" to "Om…md".
    const int text = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text)));
    return {symbolSize() + 4 + text, fontMetrics().height()};
}

QSize SymbolLabel::minimumSizeHint() const
{
    // A shortened label gives way only when the row has no room for it.
    return m_elides ? QSize(std::min(sizeHint().width(), symbolSize() + 4 + 160), fontMetrics().height()) : sizeHint();
}

QString SymbolLabel::shownText() const
{
    const int room = width() - symbolSize() - 4;
    return m_elides ? fontMetrics().elidedText(m_text, Qt::ElideMiddle, room) : m_text;
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = symbolSize();
    ChromePainting::paintSymbol(painter, QRectF(0, (height() - size) / 2.0, size, size), m_symbol, m_ink);
    painter.setPen(m_ink);
    painter.setFont(font());
    painter.drawText(QRect(size + 4, 0, width() - size - 4, height()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace Kelvo::PanelPieces
