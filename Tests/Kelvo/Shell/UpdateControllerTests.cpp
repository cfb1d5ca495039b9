// Updates come from the system's packages: nothing can be checked, and the
// automatic-check choice is only kept.

#include <Kelvo/Shell/UpdateController.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Kelvo::UpdateController;

// Builds an UpdateController over a UserDefaults file in a temporary folder and checks how the
// automatic-check choice is read and written. A table of stored values covers reading: a boolean
// is taken as it is, while a missing value or one of another type gives true. The second test
// covers writing, with a signal spy counting announcements and the key read back from the same
// defaults object.
TEST(UpdateController, TheStoredChoiceIsReadWhenItIsABoolean)
{
    struct Case {
        const char* name;
        QVariant stored;
        bool expected;
    };
    const Case cases[] = {
        {"nothing stored", QVariant(), true},
        {"off", false, false},
        {"on", true, true},
        {"a text is ignored", QStringLiteral("false"), true},
        {"a number is ignored", 0, true},
    };
    for (const Case& row : cases) {
        QTemporaryDir folder;
        auto defaults = std::make_shared<Platform::UserDefaults>(folder.filePath("defaults.json"));
        // An invalid QVariant means the key is never written. The number 0 is written, and since
        // it would convert to false, expecting true there shows that the type is checked.
        if (row.stored.isValid())
            defaults->set(UpdateController::automaticChecksKey, row.stored);
        const UpdateController controller(defaults);
        EXPECT_EQ(controller.automaticallyChecksForUpdates(), row.expected) << row.name;
        EXPECT_FALSE(controller.canCheckForUpdates()) << row.name;
    }
}

TEST(UpdateController, SettingTheChoiceStoresItAndAnnouncesOnlyAChange)
{
    QTemporaryDir folder;
    auto defaults = std::make_shared<Platform::UserDefaults>(folder.filePath("defaults.json"));
    UpdateController controller(defaults);
    QSignalSpy changes(&controller, &UpdateController::automaticallyChecksForUpdatesChanged);

    controller.setAutomaticallyChecksForUpdates(true); // the value it has
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(defaults->boolean(UpdateController::automaticChecksKey), true) << "stored all the same";

    controller.setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(defaults->boolean(UpdateController::automaticChecksKey), false);
    EXPECT_FALSE(UpdateController(defaults).automaticallyChecksForUpdates()) << "a later run finds it";
}

} // namespace
