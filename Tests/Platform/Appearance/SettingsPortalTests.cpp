/*
 * Checks how the contrast and reduced-motion settings follow from desktop portal keys, at three
 * levels. First, values stored by hand in a SettingsPortal are read by the static Accessibility
 * functions; then the shared Accessibility object follows such a portal and announces changes;
 * last, a DBusSettingsPortal reads a fake portal over a private dbus-daemon. The shared object
 * belongs to the whole process, so the test using it ends by following an empty portal.
 */
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SettingsPortal.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusVirtualObject>
#include <gtest/gtest.h>

#include <functional>

using Platform::Accessibility;
using Platform::SettingsPortal;

namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString desktop = QStringLiteral("org.gnome.desktop.interface");
const QString desktopAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");

// One stored entry. The type inside the variant counts: the rows use unsigned numbers for the
// freedesktop keys and booleans for the desktop's own, and a string in either place is ignored.
struct PortalKey {
    QString nameSpace;
    QString key;
    QVariant value;
};

// What the two settings read from the portal's keys: the freedesktop key wins
// over the desktop's own, an unknown shape says nothing.
TEST(SettingsPortal, AccessibilityReadsTheKeysThatExist)
{
    // An empty optional means that the portal gave no answer, which differs from false, an answer
    // of "off".
    struct Row {
        const char* what;
        std::vector<PortalKey> keys;
        std::optional<bool> contrast;
        std::optional<bool> motion;
    };
    // The animation key is inverted: enable-animations false means reduced motion true. In
    // "freedesktop wins" the value 0 is a real answer, so it yields false even though the desktop
    // keys ask for both settings.
    const std::vector<Row> rows = {
        {"nothing given", {}, std::nullopt, std::nullopt},
        {"high contrast", {{appearance, "contrast", 1u}}, true, std::nullopt},
        {"no preference", {{appearance, "contrast", 0u}, {appearance, "reduced-motion", 0u}}, false, false},
        {"reduced motion", {{appearance, "reduced-motion", 1u}}, std::nullopt, true},
        {"desktop keys",
         {{desktopAccessibility, "high-contrast", true}, {desktop, "enable-animations", false}},
         true,
         true},
        {"desktop animations on", {{desktop, "enable-animations", true}}, std::nullopt, false},
        {"freedesktop wins",
         {{appearance, "contrast", 0u},
          {desktopAccessibility, "high-contrast", true},
          {appearance, "reduced-motion", 0u},
          {desktop, "enable-animations", false}},
         false,
         false},
        {"wrong shapes",
         {{desktopAccessibility, "high-contrast", QStringLiteral("yes")},
          {appearance, "contrast", QStringLiteral("high")}},
         std::nullopt,
         std::nullopt},
    };
    for (const Row& row : rows) {
        // A fresh portal for each row keeps the keys of one row out of the next.
        SettingsPortal portal;
        for (const PortalKey& key : row.keys)
            portal.store(key.nameSpace, key.key, key.value);
        EXPECT_EQ(Accessibility::portalIncreaseContrast(portal), row.contrast) << row.what;
        EXPECT_EQ(Accessibility::portalReduceMotion(portal), row.motion) << row.what;
    }
}

TEST(SettingsPortal, FollowingAPortalAnnouncesItsChangesOnce)
{
    Accessibility& accessibility = Accessibility::shared();
    SettingsPortal portal;
    // Following a portal with no keys turns both settings off, which gives the checks below a
    // known start.
    accessibility.follow(portal);
    EXPECT_FALSE(accessibility.increaseContrast());
    EXPECT_FALSE(accessibility.reduceMotion());

    int announced = 0;
    // Connected after the first follow, so whatever that call announces is not counted.
    const auto connection = QObject::connect(&accessibility, &Accessibility::changed, [&] { ++announced; });
    portal.store(appearance, QStringLiteral("contrast"), 1u);
    EXPECT_TRUE(accessibility.increaseContrast());
    EXPECT_EQ(announced, 1);
    portal.store(appearance, QStringLiteral("contrast"), 1u); // the same value again: no news
    EXPECT_EQ(announced, 1);
    // One store changes one setting and gives one announcement, so the count goes from 1 to 2; it
    // counts changes of a result, not calls of store.
    portal.store(desktop, QStringLiteral("enable-animations"), false);
    EXPECT_TRUE(accessibility.reduceMotion());
    EXPECT_EQ(announced, 2);
    portal.store(appearance, QStringLiteral("contrast"), 0u);
    EXPECT_FALSE(accessibility.increaseContrast());
    // Transparency has no portal key: it stays the user's.
    EXPECT_FALSE(accessibility.reduceTransparency());
    // The lambda holds a reference to the local counter while the shared object outlives this
    // test, so the connection has to go before the function returns.
    QObject::disconnect(connection);

    SettingsPortal quiet;
    // Reduced motion was still on from the previous portal, so this shows that its values are
    // dropped and not merged with the new portal's.
    accessibility.follow(quiet); // nothing known: back to the defaults (off)
    EXPECT_FALSE(accessibility.reduceMotion());
    EXPECT_FALSE(accessibility.increaseContrast());
}

using NamespaceValues = QMap<QString, QVariantMap>;

// The settings interface of a portal on a private bus: ReadAll answers from
// a table; `emitChange` sends SettingChanged.
class FakePortalObject final : public QDBusVirtualObject {
public:
    // Namespace to key to plain value; the wrapping for the bus is done when a call is answered.
    std::map<QString, QVariantMap> values;
    QDBusConnection* bus = nullptr;

    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves any other call unhandled, and QtDBus then answers it with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ReadAll"))
            return false;
        // A call without arguments gives an empty list here and so an empty reply.
        const QStringList asked = message.arguments().value(0).toStringList();
        NamespaceValues reply;
        for (const QString& space : asked) {
            QVariantMap wrapped;
            const auto found = values.find(space);
            // An unknown namespace is left out of the reply instead of being sent as an empty map.
            if (found == values.end())
                continue;
            // QtDBus already sends each value of a QVariantMap as a variant, so the QDBusVariant
            // put in here travels as a variant within a variant, and the reader has to unwrap
            // both.
            for (auto entry = found->second.cbegin(); entry != found->second.cend(); ++entry)
                wrapped.insert(entry.key(), QVariant::fromValue(QDBusVariant(entry.value())));
            reply.insert(space, wrapped);
        }
        connection.send(message.createReply(QVariant::fromValue(reply)));
        return true;
    }
};

// Runs the event loop while it polls, because the process output and bus messages waited for
// arrive through it. Gives up after 5 seconds and returns the condition's last state, so the
// caller decides whether that is a failure.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The real reader against a portal on a bus of the test's own: the
// marshalling of ReadAll and SettingChanged, wrapped variants included.
TEST(SettingsPortal, ReadsAPortalOnTheBus)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QProcess process;
    // Without forking the daemon stays this process's child, so terminate() reaches it. It prints
    // its address on standard output, which is why a full line is awaited before reading.
    process.start(daemon,
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return process.canReadLine(); }));
    const QString address = QString::fromUtf8(process.readLine()).trimmed();

    // QtDBus can marshal the nested map only once its type is registered, so this comes before the
    // first reply is sent.
    qDBusRegisterMetaType<NamespaceValues>();
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("portal-service"));
    ASSERT_TRUE(service.isConnected());
    FakePortalObject object;
    // The values are in place before the object is registered, so the first ReadAll already finds
    // them. The colour scheme is an extra key that must not disturb the two settings.
    object.values[appearance] = {{QStringLiteral("contrast"), 1u}, {QStringLiteral("color-scheme"), 1u}};
    object.values[desktop] = {{QStringLiteral("enable-animations"), false}};
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &object));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    {
        QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("portal-client"));
        Platform::DBusSettingsPortal portal(Accessibility::portalNamespaces(), client);
        // Waits for the contrast key alone; the motion check below relies on its key having
        // arrived by then.
        ASSERT_TRUE(waitFor([&] { return Accessibility::portalIncreaseContrast(portal).has_value(); }));
        EXPECT_EQ(Accessibility::portalIncreaseContrast(portal), true);
        EXPECT_EQ(Accessibility::portalReduceMotion(portal), true);

        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The signal carries namespace, key and a variant. Its 0 comes from the freedesktop key,
        // which outranks the disabled animations read earlier, so reduced motion turns from true
        // to false.
        signal << appearance << QStringLiteral("reduced-motion") << QVariant::fromValue(QDBusVariant(0u));
        service.send(signal);
        // Waits for the key itself: the motion setting already had a value from the desktop key,
        // so waiting for that would end at once.
        ASSERT_TRUE(waitFor([&] { return portal.value(appearance, QStringLiteral("reduced-motion")).has_value(); }));
        EXPECT_EQ(Accessibility::portalReduceMotion(portal), false);
    }
    // Connections made by name stay open until they are closed by name. The block above has
    // already destroyed the reader, and both connections are closed before the daemon is stopped.
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("portal-service"));
    process.terminate();
    process.waitForFinished();
}

} // namespace
