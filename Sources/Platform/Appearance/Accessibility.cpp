/*
 * Combines the stored user defaults with what a settings portal reports, and emits one change
 * signal for the result. Construction loads the defaults; `follow` then attaches a portal, and
 * each of its signals leads to `readPortal`, which works out contrast and motion afresh from the
 * portal's stored values instead of from the signal's arguments. The static readers fix the order
 * in which keys are tried.
 */
#include <Platform/Appearance/Accessibility.h>

#include <Platform/Appearance/SettingsPortal.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QCoreApplication>

#include <utility>

namespace Platform {

namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString desktopInterface = QStringLiteral("org.gnome.desktop.interface");
const QString desktopAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");

// A portal number or flag; none for a value of another shape.
std::optional<uint> number(const std::optional<QVariant>& value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    // `ok` keeps an unconvertible value from reading as 0, which the callers would take for an
    // explicit "off".
    const uint result = value->toUInt(&ok);
    return ok ? std::optional(result) : std::nullopt;
}

std::optional<bool> flag(const std::optional<QVariant>& value)
{
    // The type is checked because `toBool` also converts strings and numbers: the string "no"
    // would read as true.
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

} // namespace

Accessibility& Accessibility::shared()
{
    // Owned by the application object so it goes before Qt does.
    static Accessibility* instance = [] {
        auto* made = new Accessibility();
        if (QCoreApplication::instance())
            made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *instance;
}

Accessibility::Accessibility()
{
    const auto defaults = UserDefaults::standard();
    m_defaultReduceMotion = m_reduceMotion = defaults->boolValue(QStringLiteral("reduceMotion"));
    m_defaultIncreaseContrast = m_increaseContrast = defaults->boolValue(QStringLiteral("increaseContrast"));
    m_reduceTransparency = defaults->boolValue(QStringLiteral("reduceTransparency"));
}

QStringList Accessibility::portalNamespaces()
{
    return {appearance, desktopInterface, desktopAccessibility};
}

std::optional<bool> Accessibility::portalIncreaseContrast(const SettingsPortal& portal)
{
    // A readable number settles the matter: contrast 0 returns false without a look at
    // "high-contrast", which counts only when this key is missing or unconvertible.
    if (const auto contrast = number(portal.value(appearance, QStringLiteral("contrast"))))
        return *contrast == 1;
    return flag(portal.value(desktopAccessibility, QStringLiteral("high-contrast")));
}

std::optional<bool> Accessibility::portalReduceMotion(const SettingsPortal& portal)
{
    if (const auto reduced = number(portal.value(appearance, QStringLiteral("reduced-motion"))))
        return *reduced == 1;
    // This key has the opposite sense: animations false means reduce motion true.
    if (const auto animations = flag(portal.value(desktopInterface, QStringLiteral("enable-animations"))))
        return !*animations;
    return std::nullopt;
}

void Accessibility::setReduceMotion(bool on)
{
    // `exchange` stores the new value and returns the old, so setting an equal value is silent.
    // The default is left alone, so the next portal read replaces what was set here.
    if (std::exchange(m_reduceMotion, on) != on)
        emit changed();
}

void Accessibility::setIncreaseContrast(bool on)
{
    if (std::exchange(m_increaseContrast, on) != on)
        emit changed();
}

void Accessibility::setReduceTransparency(bool on)
{
    if (std::exchange(m_reduceTransparency, on) != on)
        emit changed();
}

void Accessibility::follow(SettingsPortal& portal)
{
    // Without this, a second call would leave the earlier portal still triggering `readPortal`.
    disconnect(m_portalConnection);
    m_portal = &portal;
    m_portalConnection = connect(&portal, &SettingsPortal::settingChanged, this, [this] { readPortal(); });
    readPortal();
}

void Accessibility::followDesktop()
{
    // The portal's query is still unanswered when `follow` first reads it, so the defaults hold
    // until the reply is delivered.
    static auto* portal = new DBusSettingsPortal(portalNamespaces(), QDBusConnection::sessionBus(), this);
    follow(*portal);
}

void Accessibility::readPortal()
{
    if (!m_portal)
        return;
    // Set both before announcing, so a listener never sees half a change.
    const bool contrast = portalIncreaseContrast(*m_portal).value_or(m_defaultIncreaseContrast);
    const bool motion = portalReduceMotion(*m_portal).value_or(m_defaultReduceMotion);
    const bool contrastChanged = std::exchange(m_increaseContrast, contrast) != contrast;
    const bool motionChanged = std::exchange(m_reduceMotion, motion) != motion;
    if (contrastChanged || motionChanged)
        emit changed();
}

} // namespace Platform
