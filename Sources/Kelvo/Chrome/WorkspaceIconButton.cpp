/*
 * Holds what the button looks like as plain state and paints from it: the setters and the pointer
 * events store a value and ask for a repaint, then paintEvent() draws the quiet background and the
 * symbol over it. A click reaches the given action through the clicked signal.
 */
#include "Kelvo/Chrome/WorkspaceIconButton.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"

#include <Platform/Appearance/Accessibility.h>

#include <QtGui/QPainter>

namespace Kelvo {

WorkspaceIconButton::WorkspaceIconButton(const QString& symbol, const QString& title, std::function<void()> action,
                                         QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setObjectName(title);
    setToolTip(title);
    setAccessibleName(title);
    setFixedSize(28, 28);
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void WorkspaceIconButton::setOn(bool on)
{
    if (std::exchange(m_isOn, on) != on)
        update();
}

void WorkspaceIconButton::setInk(std::optional<QColor> ink)
{
    m_ink = std::move(ink);
    update();
}

void WorkspaceIconButton::setTheme(std::optional<Editor::KelvoTheme> theme)
{
    m_theme = std::move(theme);
    update();
}

void WorkspaceIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Editor::KelvoTheme* theme = m_theme ? &*m_theme : nullptr;
    ChromePainting::QuietRowLook look;
    look.isSelected = m_isOn;
    // The hover flag is masked here, not cleared, so a button enabled again under a resting
    // pointer shows its hover at the next paint.
    look.isHovered = m_isHovered && isEnabled();
    look.increasedContrast = Platform::Accessibility::shared().increaseContrast();
    ChromePainting::paintQuietRow(painter, rect(), look, theme, ChromeColors::accent(theme));
    QColor ink = m_ink.value_or(ChromeColors::primaryInk(theme));
    if (!isEnabled())
        ink = ChromeColors::withAlpha(ink, 0.4);
    // The centre of an integer rectangle rounds down: for 28 × 28 it is 13, so the symbol runs
    // from 5.5 to 20.5 on both axes.
    const QRectF symbolRect(rect().center().x() - 7.5, rect().center().y() - 7.5, 15, 15);
    ChromePainting::paintSymbol(painter, symbolRect, m_symbol, ink);
}

void WorkspaceIconButton::enterEvent(QEnterEvent* event)
{
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WorkspaceIconButton::leaveEvent(QEvent* event)
{
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace Kelvo
