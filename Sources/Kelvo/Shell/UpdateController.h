#pragma once

#include <Platform/Core/UserDefaults.h>

#include <QtCore/QObject>

#include <memory>

namespace Kelvo {

// What the menu bar and the settings window know about updates. Kelvo is
// updated by the system's packages, so no run ever has an updater: checking
// is never possible, and the automatic-check choice is only kept in the user
// defaults for the settings window.
class UpdateController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates CONSTANT)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)

public:
    static inline const QString automaticChecksKey = QStringLiteral("KelvoAutomaticallyChecksForUpdates");

    // Process-wide: the menu bar and the settings window of every window show the one choice.
    static UpdateController& shared();
    explicit UpdateController(std::shared_ptr<Platform::UserDefaults> defaults, QObject* parent = nullptr);

    static bool isSupported() { return false; }
    bool canCheckForUpdates() const { return false; }
    // Nothing to start: there is no updater.
    void checkForUpdates() { }

    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    // Announces only a real change, but always stores the choice.
    void setAutomaticallyChecksForUpdates(bool checks);

signals:
    void automaticallyChecksForUpdatesChanged();

private:
    std::shared_ptr<Platform::UserDefaults> m_defaults;
    bool m_automaticallyChecksForUpdates;
};

} // namespace Kelvo
