#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <optional>

namespace Platform {

// The desktop's settings as the freedesktop settings portal gives them
// (org.freedesktop.portal.Settings): values by namespace and key, and a
// signal for each value that arrives or changes. This base only holds what it
// was told, so a test sets values through `store`; `DBusSettingsPortal` fills
// it from the session bus. Main thread only.
class SettingsPortal : public QObject {
    Q_OBJECT

public:
    explicit SettingsPortal(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // None while the portal has not given the key (or has no such key).
    std::optional<QVariant> value(const QString& nameSpace, const QString& key) const;
    // Records a value and announces it (equal values too: the portal's own
    // change signal repeats them).
    void store(const QString& nameSpace, const QString& key, const QVariant& value);

signals:
    void settingChanged(const QString& nameSpace, const QString& key, const QVariant& value);

private:
    QHash<QString, QVariant> m_values; // namespace + "\n" + key
};

// Reads the portal of the session bus without blocking: one ReadAll for the
// namespaces asked for, then every SettingChanged. Without a bus or a portal
// nothing ever arrives, and every value stays unknown. Tests
// pass a private bus.
class DBusSettingsPortal final : public SettingsPortal {
    Q_OBJECT

public:
    explicit DBusSettingsPortal(const QStringList& namespaces, QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    QStringList m_namespaces;
};

} // namespace Platform
