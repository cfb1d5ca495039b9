/*
 * Keeps a flat table of settings and announces each write to it. The D-Bus subclass fills the
 * table by two routes, the reply to its ReadAll call and the SettingChanged signals, and both
 * unwrap the value and end in `store`. Replies and signals are delivered through the event loop,
 * so the table is still empty when the constructor returns.
 */
#include "Platform/Appearance/SettingsPortal.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>

namespace Platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

QString composite(const QString& nameSpace, const QString& key)
{
    // The newline keeps pairs apart: "a" with "bc" and "ab" with "c" would otherwise share one
    // entry.
    return nameSpace + u'\n' + key;
}

// Portal values arrive as variants, sometimes wrapped once more (older portals).
QVariant unwrapped(QVariant value)
{
    // Peels at most four layers. A wrapper left on would fail a reader's exact type check, such as
    // the one for Bool in Accessibility.cpp.
    for (int depth = 0;
         depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

using NamespaceValues = QMap<QString, QVariantMap>;

} // namespace

std::optional<QVariant> SettingsPortal::value(const QString& nameSpace, const QString& key) const
{
    const auto found = m_values.constFind(composite(nameSpace, key));
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void SettingsPortal::store(const QString& nameSpace, const QString& key, const QVariant& value)
{
    // Stored before the signal, because listeners may call `value` from their handler and must
    // find the new value there.
    m_values.insert(composite(nameSpace, key), value);
    emit settingChanged(nameSpace, key, value);
}

DBusSettingsPortal::DBusSettingsPortal(const QStringList& namespaces, QDBusConnection bus, QObject* parent)
    : SettingsPortal(parent)
    , m_namespaces(namespaces)
{
    if (!bus.isConnected())
        return;
    // Qt D-Bus can turn the reply into this nested map only once the type is registered.
    qDBusRegisterMetaType<NamespaceValues>();
    // Subscribed before ReadAll is sent, so that a change made in between is not missed.
    bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QDBusMessage)));
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ReadAll"));
    message << namespaces;
    // Asynchronous: a portal that is slow to start must not hold up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        // Deferred, since the watcher is still emitting the signal that runs this code.
        watcher->deleteLater();
        const QDBusPendingReply<NamespaceValues> reply = *watcher;
        if (reply.isError())
            return;
        const NamespaceValues values = reply.value();
        for (auto space = values.cbegin(); space != values.cend(); ++space)
            for (auto entry = space->cbegin(); entry != space->cend(); ++entry)
                store(space.key(), entry.key(), unwrapped(entry.value()));
    });
}

void DBusSettingsPortal::onSettingChanged(const QDBusMessage& message)
{
    // (namespace, key, value): anything else is not the portal's signal.
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3)
        return;
    const QString nameSpace = arguments.at(0).toString();
    // The subscription covers changes in every namespace, so those not asked for are dropped here.
    if (m_namespaces.contains(nameSpace))
        store(nameSpace, arguments.at(1).toString(), unwrapped(arguments.at(2)));
}

} // namespace Platform
