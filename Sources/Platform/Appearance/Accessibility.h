#pragma once

#include <QtCore/QObject>

namespace Platform {

// The accessibility settings the interface follows: reduce motion, increase
// contrast, reduce transparency. Read once from the user defaults
// ("reduceMotion", "increaseContrast", "reduceTransparency"); whoever learns
// of a change (the settings portal, a test) sets it here and every view
// hears the change signal. Main thread only.
class Accessibility final : public QObject {
    Q_OBJECT

public:
    static Accessibility& shared();

    bool reduceMotion() const { return m_reduceMotion; }
    bool increaseContrast() const { return m_increaseContrast; }
    bool reduceTransparency() const { return m_reduceTransparency; }
    void setReduceMotion(bool on);
    void setIncreaseContrast(bool on);
    void setReduceTransparency(bool on);

    // An animation's length under the reduce-motion setting: 0 while it is on.
    int duration(int milliseconds) const { return m_reduceMotion ? 0 : milliseconds; }

signals:
    void changed();

private:
    Accessibility();
    bool m_reduceMotion = false;
    bool m_increaseContrast = false;
    bool m_reduceTransparency = false;
};

} // namespace Platform
