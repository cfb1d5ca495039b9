// The window a script acts on, its size and its screen, and the front
// window: "resize", "focus" and the window operations "shot" shares.

#include "Kelvo/Automation/UIDriver.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/UIDump.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace Kelvo {

namespace {

constexpr double minimumWindowWidth = 760;
constexpr double minimumWindowHeight = 520;

bool canBecomeKey(const QWidget& window)
{
    return window.isEnabled() && !window.testAttribute(Qt::WA_ShowWithoutActivating)
           && !window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

// Among equals the first: the comparison is strict.
QScreen* screenByRefreshRate(bool fastest)
{
    QScreen* chosen = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!chosen
            || (fastest ? screen->refreshRate() > chosen->refreshRate()
                        : screen->refreshRate() < chosen->refreshRate()))
            chosen = screen;
    }
    return chosen;
}

QScreen* screenNamed(const QString& name)
{
    if (name == u"builtin" || name == u"fastest")
        return screenByRefreshRate(true);
    if (name == u"slowest")
        return screenByRefreshRate(false);
    if (name == u"main")
        return QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name().contains(name, Qt::CaseInsensitive))
            return screen;
    return nullptr;
}

// A size the window can take: finite (the reader sees to that), at least
// the minimum, and no larger than a widget may be, so that it also fits the
// integers of the window and of the reply.
std::optional<double> readWindowExtent(const QString& text, double minimum)
{
    const std::optional<double> value = AutomationNumbers::readDouble(text);
    if (!value || *value < minimum || *value > QWIDGETSIZE_MAX)
        return std::nullopt;
    return value;
}

} // namespace

QWidget* UIDriver::scriptWindow(const std::optional<QString>& name)
{
    QList<QWidget*> candidates;
    for (QWidget* window : UIDump::windows())
        if (window->isVisible() && window->frameGeometry().width() > 1)
            candidates << window;
    if (name) {
        for (QWidget* window : candidates)
            if (window->windowTitle().contains(*name, Qt::CaseSensitive))
                return window;
        return nullptr;
    }
    if (QWidget* key = QApplication::activeWindow(); key && key->isVisible())
        return key;
    for (QWidget* window : candidates)
        if (UIDump::isSheet(window))
            return window;
    for (QWidget* window : candidates)
        if (canBecomeKey(*window))
            return window;
    return nullptr;
}

QString UIDriver::place(QWidget& window, const QString& screenName)
{
    QScreen* screen = screenNamed(screenName);
    if (!screen)
        return QStringLiteral("no screen called ") + screenName;
    // Centred in the screen's free area; where the window is larger it
    // starts at the area's top-left corner, so its title bar stays reachable.
    const QRect visible = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    const int x = visible.x() + int(std::max(0.0, (visible.width() - frame.width()) * 0.5));
    const int y = visible.y() + int(std::max(0.0, (visible.height() - frame.height()) * 0.5));
    window.move(x, y);
    return QStringLiteral("moved to ") + screen->name();
}

QString UIDriver::screenDescription(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return QStringLiteral("no screen");
    return screen->name() + u' ' + QString::number(qRound(screen->refreshRate())) + QStringLiteral("Hz");
}

QString UIDriver::focus()
{
    for (QWidget* window : UIDump::windows()) {
        if (!window->isVisible() || !canBecomeKey(*window))
            continue;
        window->raise();
        window->activateWindow();
        // The window system answers later; the reply reads the key window
        // now, so the application takes it as key at once.
        QApplication::setActiveWindow(window);
        break;
    }
    const QWidget* key = QApplication::activeWindow();
    return QStringLiteral("keyWindow=") + (key ? key->windowTitle() : QStringLiteral("-"));
}

QString UIDriver::resize(const QString& argument, const QStringList& parts)
{
    const QString usage = QStringLiteral("resize needs width:height (minimum 760:520), optionally |title|screen");
    const QStringList pieces = parts.value(2).split(u'|');
    const std::optional<double> width = readWindowExtent(argument, minimumWindowWidth);
    const std::optional<double> height = readWindowExtent(pieces.value(0), minimumWindowHeight);
    if (!width || !height)
        return usage;
    std::optional<QString> title;
    if (pieces.size() > 1 && !pieces[1].isEmpty())
        title = pieces[1];
    const QString screenName = pieces.value(2);
    QWidget* window = scriptWindow(title);
    if (!window)
        return usage;

    // No larger than the screen it goes to: a window far beyond it would
    // need a backing store the size of the request (999999 × 999999 ends
    // the process). Widgets are sized in whole points: a fraction is
    // rounded as the window system rounds the backing pixels.
    QSize size(int(std::lround(*width)), int(std::lround(*height)));
    const QScreen* screen = screenName.isEmpty() ? window->screen() : screenNamed(screenName);
    if (!screen)
        screen = window->screen();
    const bool clamped
        = screen && (size.width() > screen->availableSize().width() || size.height() > screen->availableSize().height());
    if (clamped)
        size = size.boundedTo(screen->availableSize());
    window->resize(size);
    QString suffix;
    if (clamped)
        suffix += QStringLiteral(" (the screen's size)");
    if (!screenName.isEmpty())
        suffix += QStringLiteral(" \u2014 ") + place(*window, screenName);
    const qint64 shownWidth = clamped ? size.width() : qint64(*width);
    const qint64 shownHeight = clamped ? size.height() : qint64(*height);
    return QStringLiteral("window \"") + window->windowTitle() + QStringLiteral("\" ") + QString::number(shownWidth)
           + u'x' + QString::number(shownHeight) + QStringLiteral(" on ") + screenDescription(*window) + suffix;
}

} // namespace Kelvo
