#include "Kelvo/StylesBar/BarControls.h"

#include "Kelvo/Chrome/ChromeColors.h"
#include "Kelvo/Chrome/ChromePainting.h"
#include "Kelvo/Chrome/ChromeText.h"
#include "Kelvo/Chrome/WorkspaceMotion.h"
#include "Kelvo/Menus/ColorSwatch.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

namespace Kelvo {

// --- Entries ---

QString BarMenuEntry::title() const
{
    if (const auto* item = as<BarMenuEntries::Item>())
        return item->title;
    if (const auto* swatch = as<BarMenuEntries::Swatch>())
        return swatch->title;
    return {};
}

bool BarMenuEntry::isOn() const
{
    const auto* item = as<BarMenuEntries::Item>();
    return item && item->isOn;
}

void BarMenuEntry::run() const
{
    const std::function<void()>* action = nullptr;
    if (const auto* item = as<BarMenuEntries::Item>())
        action = &item->action;
    else if (const auto* swatch = as<BarMenuEntries::Swatch>())
        action = &swatch->action;
    if (action && *action)
        (*action)();
}

// --- The shared look ---

BarControl::BarControl(const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , m_fillAnimation(new QVariantAnimation(this))
{
    setObjectName(help);
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    m_fillAnimation->setEasingCurve(WorkspaceMotion::curve());
    m_fillAnimation->setDuration(WorkspaceMotion::feedback());
    connect(m_fillAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toDouble();
        update();
    });
}

double BarControl::cornerRadius(const Editor::KelvoTheme& theme)
{
    const auto& radius = theme.file.chrome.radius;
    if (!radius)
        return 5;
    return std::max(*radius - 4, 3.0);
}

double BarControl::fillLevel(bool isOn, bool isHovered)
{
    return isOn ? 1 : isHovered ? 0.6 : 0;
}

void BarControl::setOn(bool on)
{
    if (std::exchange(m_isOn, on) == on)
        return;
    // Assistive technology hears the lit state as a checked button.
    setCheckable(on);
    setChecked(on);
    animateFill();
}

void BarControl::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    update();
}

QColor BarControl::ink() const
{
    return m_isOn ? ChromeColors::accent(&m_theme) : ChromeColors::primaryInk(&m_theme);
}

void BarControl::animateFill()
{
    const double target = fillLevel(m_isOn, m_isHovered);
    m_fillAnimation->stop();
    if (!isVisible()) {
        m_fill = target;
        update();
        return;
    }
    m_fillAnimation->setStartValue(m_fill);
    m_fillAnimation->setEndValue(target);
    m_fillAnimation->start();
}

void BarControl::paintBackground(QPainter& painter) const
{
    if (m_fill <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChromeColors::withAlpha(ChromeColors::control(&m_theme), m_fill));
    const double radius = cornerRadius(m_theme);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.restore();
}

void BarControl::enterEvent(QEnterEvent* event)
{
    m_isHovered = true;
    animateFill();
    QAbstractButton::enterEvent(event);
}

void BarControl::leaveEvent(QEvent* event)
{
    m_isHovered = false;
    animateFill();
    QAbstractButton::leaveEvent(event);
}

// --- Buttons ---

BarButton::BarButton(const QString& symbol, const QString& help, std::function<void()> action, QWidget* parent)
    : BarControl(help, parent)
    , m_symbol(symbol)
{
    setFixedSize(36, 34);
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    const QPointF centre = QRectF(rect()).center();
    ChromePainting::paintSymbol(painter, QRectF(centre.x() - 7, centre.y() - 7, 14, 14), m_symbol, ink());
}

// --- Menu buttons ---

namespace {

constexpr double chevronSize = 7;

QFont labelFont()
{
    return ChromeText::systemFontInPoints(12);
}

} // namespace

BarMenu::BarMenu(const QString& label, const QString& symbol, const QString& help, QWidget* parent)
    : BarControl(help, parent)
    , m_label(label)
    , m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &BarMenu::showMenu);
}

void BarMenu::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    updateGeometry();
    update();
}

QSize BarMenu::sizeHint() const
{
    const double content = m_symbol.isEmpty() ? QFontMetricsF(labelFont()).horizontalAdvance(m_label) : 14;
    const int width = int(std::ceil(content + 2 + chevronSize + 16));
    return {std::max(width, 40), 34};
}

void BarMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    const QColor colour = ink();
    const QFontMetricsF metrics(labelFont());
    const double content = m_symbol.isEmpty() ? metrics.horizontalAdvance(m_label) : 14;
    const double total = content + 2 + chevronSize;
    const double left = (width() - total) / 2;
    const double middle = height() / 2.0;
    if (!m_symbol.isEmpty()) {
        ChromePainting::paintSymbol(painter, QRectF(left, middle - 7, 14, 14), m_symbol, colour);
    } else {
        painter.setFont(labelFont());
        painter.setPen(colour);
        painter.drawText(QRectF(left, 0, content + 1, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_label);
    }
    // The chevron: bold, small.
    const double x = left + content + 2;
    QPainterPath chevron;
    chevron.moveTo(x + 0.5, middle - 1.5);
    chevron.lineTo(x + chevronSize / 2, middle + 1.8);
    chevron.lineTo(x + chevronSize - 0.5, middle - 1.5);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
}

QMenu* BarMenu::buildMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QList<std::function<void()>> actions;
    const qreal ratio = devicePixelRatioF();
    for (const BarMenuEntry& entry : m_entries) {
        if (entry.is<BarMenuEntries::Divider>()) {
            menu->addSeparator();
            continue;
        }
        const int tag = int(actions.size());
        QAction* action = menu->addAction(entry.title());
        if (const auto* item = entry.as<BarMenuEntries::Item>()) {
            // Only a checked item shows a mark; the others stay plain.
            action->setCheckable(item->isOn);
            action->setChecked(item->isOn);
            actions.append(item->action);
        } else if (const auto* swatch = entry.as<BarMenuEntries::Swatch>()) {
            // Drawn in its own colour, never tinted.
            action->setIcon(colorSwatch(swatch->color, ratio));
            action->setIconVisibleInMenu(true);
            actions.append(swatch->action);
        }
        const QPointer<BarMenu> button(this);
        connect(action, &QAction::triggered, this, [button, tag] {
            if (button)
                button->run(tag);
        });
    }
    // The previous menu's actions are dropped here.
    m_actions = std::move(actions);
    return menu;
}

void BarMenu::showMenu()
{
    QMenu* menu = buildMenu();
    m_shown = menu;
    menu->popup(mapToGlobal(QPoint(0, -4)));
}

void BarMenu::run(int index) const
{
    if (index >= 0 && index < m_actions.size() && m_actions[index])
        m_actions[index]();
}

// --- Dividers ---

ThemedDivider::ThemedDivider(bool vertical, QWidget* parent)
    : QWidget(parent)
    , m_vertical(vertical)
{
    if (vertical)
        setFixedSize(5, 18);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (!vertical)
        setFixedHeight(5);
}

void ThemedDivider::setTheme(const Editor::KelvoTheme& theme)
{
    m_theme = theme;
    update();
}

QSize ThemedDivider::sizeHint() const
{
    return m_vertical ? QSize(5, 18) : QSize(1, 5);
}

void ThemedDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor line = ChromeColors::hairline(&m_theme);
    if (m_vertical)
        painter.fillRect(QRect(2, 0, 1, height()), line);
    else
        painter.fillRect(QRect(0, 2, width(), 1), line);
}

} // namespace Kelvo
