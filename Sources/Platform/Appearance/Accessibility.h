#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>

namespace Platform {

class SettingsPortal;

// The accessibility settings the interface follows: reduce motion, increase
// contrast, reduce transparency. Each starts from the user defaults
// ("reduceMotion", "increaseContrast", "reduceTransparency", off when
// unset); once it follows a settings portal, a key the portal gives wins
// over the default, and every change of it is heard. Whoever learns of a
// change sets it here and every view hears the change signal. Main thread only.
class Accessibility final : public QObject {
    Q_OBJECT

public:
    // Process-wide: the desktop's settings are one for the program, and every window follows them.
    static Accessibility& shared();

    // The portal namespaces whose keys are read.
    static QStringList portalNamespaces();
    // What a portal says, when it says anything: "contrast" (1: high) and
    // "reduced-motion" (1: reduce) of org.freedesktop.appearance, else the
    // desktop's own "high-contrast" and "enable-animations". No portal key
    // speaks of transparency.
    static std::optional<bool> portalIncreaseContrast(const SettingsPortal& portal);
    static std::optional<bool> portalReduceMotion(const SettingsPortal& portal);

    bool reduceMotion() const { return m_reduceMotion; }
    bool increaseContrast() const { return m_increaseContrast; }
    bool reduceTransparency() const { return m_reduceTransparency; }
    void setReduceMotion(bool on);
    void setIncreaseContrast(bool on);
    void setReduceTransparency(bool on);

    // Takes the portal's answers now and whenever they change; the portal
    // must outlive nothing here (a portal that goes is simply no longer heard).
    void follow(SettingsPortal& portal);
    // The real portal of the session bus, made once (the application's start).
    void followDesktop();

    // An animation's length under the reduce-motion setting: 0 while it is on.
    int duration(int milliseconds) const { return m_reduceMotion ? 0 : milliseconds; }

signals:
    void changed();

private:
    Accessibility();
    void readPortal();

    bool m_reduceMotion = false;
    bool m_increaseContrast = false;
    bool m_reduceTransparency = false;
    // The user defaults' values, which a portal without the key leaves in force.
    bool m_defaultReduceMotion = false;
    bool m_defaultIncreaseContrast = false;
    QPointer<SettingsPortal> m_portal;
    QMetaObject::Connection m_portalConnection;
};

} // namespace Platform
