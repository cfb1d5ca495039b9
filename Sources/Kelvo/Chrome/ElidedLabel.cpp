/*
 * Keeps the whole text apart from the text on show and cuts it anew when the text, the font or the
 * size changes. The size hints measure the whole text, so a label that has been cut still asks for
 * its full width and can grow back.
 */
#include "Kelvo/Chrome/ElidedLabel.h"

#include <QtCore/QEvent>
#include <QtGui/QFontMetrics>

#include <algorithm>

namespace Kelvo {

ElidedLabel::ElidedLabel(QWidget* parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , m_mode(mode)
{
    setWordWrap(false);
    setTextFormat(Qt::PlainText); // a name is never markup
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_fullText && !text.isEmpty())
        return;
    m_fullText = text;
    m_fullWidth = QFontMetrics(font()).horizontalAdvance(text);
    setAccessibleName(text);
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {m_fullWidth + margins.left() + margins.right() + 2 * margin(),
            QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for a few letters and the ellipsis; the layout gives it more when it can.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // A text narrower than the sample asks for no more than its own width: 20 against a sample of
    // 50 gives 20.
    const int least = std::min(m_fullWidth, metrics.horizontalAdvance(QStringLiteral("MMM…")));
    return {least + margins.left() + margins.right() + 2 * margin(), QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // The stored width belongs to the old font, so it is measured again before elide() compares it
    // with the room.
    if (event->type() == QEvent::FontChange) {
        m_fullWidth = QFontMetrics(font()).horizontalAdvance(m_fullText);
        updateGeometry();
        elide();
    }
}

void ElidedLabel::elide()
{
    const int room = std::max(contentsRect().width() - 2 * margin(), 0);
    const QString shown
        = m_fullWidth <= room ? m_fullText : QFontMetrics(font()).elidedText(m_fullText, m_mode, room);
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

} // namespace Kelvo
