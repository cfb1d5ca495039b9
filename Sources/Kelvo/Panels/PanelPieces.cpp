#include "Kelvo/Panels/PanelPieces.h"

#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <utility>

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
    // A count that keeps its number of digits keeps its width: the row is
    // laid out again only when the label's size changes, not at each key.
    const int width = m_textWidth;
    layOutText();
    if (width != m_textWidth)
        updateGeometry();
    update();
}

void SymbolLabel::layOutText()
{
    // In the font as a painter on this label resolves it.
    m_layout.emplace(m_text, font(), this);
    m_layout->setCacheEnabled(true);
    m_layout->beginLayout();
    QTextLine line = m_layout->createLine();
    if (line.isValid())
        line.setLineWidth(QWIDGETSIZE_MAX);
    m_layout->endLayout();
    // Whole pixels up: the rounded advance can be a fraction short of the
    // text, and the elision would then take "Omar.md" to "Om…md".
    m_textWidth = line.isValid() ? int(std::ceil(line.horizontalAdvance())) : 0;
}

void SymbolLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        layOutText();
    QWidget::changeEvent(event);
}

void SymbolLabel::setInk(const QColor& ink)
{
    m_ink = ink;
    update();
}

void SymbolLabel::setElidesInMiddle(bool elides)
{
    m_elision = elides ? Elision::middle : Elision::none;
    updateGeometry();
    update();
}

void SymbolLabel::setShortensLongestWords(bool shortens)
{
    m_elision = shortens ? Elision::longestWords : Elision::none;
    updateGeometry();
    update();
}

int SymbolLabel::symbolSize() const
{
    return std::max(fontMetrics().height() - 3, 8);
}

QSize SymbolLabel::sizeHint() const
{
    return {symbolSize() + 4 + m_textWidth, fontMetrics().height()};
}

QSize SymbolLabel::minimumSizeHint() const
{
    // A shortened label gives way only when the row has no room for it.
    return m_elision != Elision::none
               ? QSize(std::min(sizeHint().width(), symbolSize() + 4 + 160), fontMetrics().height())
               : sizeHint();
}

int SymbolLabel::shortestWidth() const
{
    return std::min(sizeHint().width(),
                    symbolSize() + 4 + fontMetrics().horizontalAdvance(QStringLiteral("MMMM\u2026")));
}

namespace {

// A run of a message: a sentence's space, or what may lose its middle (a
// word, a name between curly quotes, a path's folders or its file's name: a
// path runs from its "/" to the end, a closing quote or a dash).
struct MessagePiece {
    QString text;
    bool shortens;
};

QList<MessagePiece> messagePieces(const QString& text)
{
    QList<MessagePiece> pieces;
    QString word;
    const auto endWord = [&] {
        if (!word.isEmpty())
            pieces.append({std::exchange(word, QString()), true});
    };
    for (qsizetype index = 0; index < text.size();) {
        const QChar character = text[index];
        if (character == u'\u201c' && word.isEmpty()) {
            if (const qsizetype close = text.indexOf(u'\u201d', index + 1); close > index) {
                pieces.append({QString(character), false});
                pieces.append({text.mid(index + 1, close - index - 1), true});
                pieces.append({QString(u'\u201d'), false});
                index = close + 1;
                continue;
            }
        }
        if (character == u'/' && word.isEmpty()) {
            qsizetype end = text.size();
            for (const QString& stop : {QStringLiteral(" \u2014 "), QStringLiteral("\u201d")})
                if (const qsizetype at = text.indexOf(stop, index); at > index)
                    end = std::min(end, at);
            // Its folders give way before its file's name.
            const qsizetype slash = text.lastIndexOf(u'/', end - 1);
            pieces.append({text.mid(index, slash + 1 - index), true});
            if (slash + 1 < end)
                pieces.append({text.mid(slash + 1, end - slash - 1), true});
            index = end;
            continue;
        }
        if (character == u' ') {
            endWord();
            pieces.append({QString(character), false});
        } else {
            word += character;
        }
        ++index;
    }
    endWord();
    return pieces;
}

// The text within the room: its longest pieces lose their middles first,
// none below a few letters; then its end is cut. Each round leaves one more
// piece at its floor or the text within the room.
QString shortenedByPieces(const QString& text, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(text) <= room)
        return text;
    QList<MessagePiece> pieces = messagePieces(text);
    const int floor = metrics.horizontalAdvance(QStringLiteral("MMMM\u2026"));
    for (;;) {
        QString joined;
        for (const MessagePiece& piece : pieces)
            joined += piece.text;
        const int excess = metrics.horizontalAdvance(joined) - room;
        if (excess <= 0)
            return joined;
        qsizetype longest = -1;
        int longestWidth = floor;
        for (qsizetype index = 0; index < pieces.size(); ++index)
            if (const int width = metrics.horizontalAdvance(pieces[index].text);
                pieces[index].shortens && width > longestWidth) {
                longest = index;
                longestWidth = width;
            }
        if (longest < 0)
            return metrics.elidedText(joined, Qt::ElideRight, room);
        pieces[longest].text
            = metrics.elidedText(pieces[longest].text, Qt::ElideMiddle, std::max(floor, longestWidth - excess));
    }
}

} // namespace

QString SymbolLabel::shownText() const
{
    const int room = width() - symbolSize() - 4;
    switch (m_elision) {
    case Elision::none:
        return m_text;
    case Elision::middle:
        return fontMetrics().elidedText(m_text, Qt::ElideMiddle, room);
    case Elision::longestWords:
        return shortenedByPieces(m_text, fontMetrics(), room);
    }
    return m_text;
}

void SymbolLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int size = symbolSize();
    ChromePainting::paintSymbol(painter, QRectF(0, (height() - size) / 2.0, size, size), m_symbol, m_ink);
    painter.setPen(m_ink);
    painter.setFont(font());
    const QRect room(size + 4, 0, width() - size - 4, height());
    const QTextLine line = m_layout && m_layout->lineCount() == 1 ? m_layout->lineAt(0) : QTextLine();
    // The whole text fits (always, unless the label shortens it): drawn
    // from its kept layout where drawText would place its one line.
    if (line.isValid() && m_textWidth <= room.width()) {
        m_layout->draw(&painter, QPointF(room.x(), room.y() + (room.height() - line.height()) / 2));
        return;
    }
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace Kelvo::PanelPieces
