#pragma once

#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/Waiting.h"

#include <Support/FakeICloudDrive.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QDir>

namespace KelvoStorageTest {

// Answers the open panels with a scripted folder and records what was asked.
struct ScriptedChooser final : Editor::FolderChooser {
    using Editor::FolderChooser::chooseFolder;
    std::optional<Platform::FileURL> chooseFolderFrom(const std::optional<Platform::FileURL>& start,
                                                      const QString& prompt, const QString& message) override
    {
        prompts << prompt;
        messages << message;
        starts << start;
        return answer;
    }
    std::optional<Platform::FileURL> answer;
    QStringList prompts;
    QStringList messages;
    QList<std::optional<Platform::FileURL>> starts;
};

// The state fixture with a scripted chooser, a fixed "now" and, on request,
// a fake iCloud Drive whose "Mobile Documents" is a folder of the test.
class StorageTest : public KelvoStateTest::AppStateTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        environment.chooser = chooser;
        environment.now = [this] { return now; };
        defaults = environment.defaults;
    }

    void TearDown() override
    {
        Editor::ICloudDrive::setProvider(nullptr);
        Editor::NoteTextCache::shared().removeAll();
    }

    // With the drive on, iCloud Drive's folder exists.
    std::shared_ptr<KelvoTest::FakeICloudDrive> installCloud(bool driveOn = true)
    {
        QDir().mkpath(path("Mobile"));
        if (driveOn)
            QDir().mkpath(path(drive));
        auto fake = std::make_shared<KelvoTest::FakeICloudDrive>(url("Mobile"));
        Editor::ICloudDrive::setProvider(fake);
        return fake;
    }

    // Bounded wait for real I/O (the copies run on the thread pool).
    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 10000)
    {
        return KelvoTest::waitUntil(condition, milliseconds);
    }

    void mkdir(const QString& name) { ASSERT_TRUE(QDir().mkpath(path(name))) << name.toStdString(); }

    const QString drive = QStringLiteral("Mobile/com~apple~CloudDocs");
    QDateTime now = QDateTime(QDate(2026, 3, 5), QTime(15, 30));
    std::shared_ptr<Platform::UserDefaults> defaults; // the state's
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
};

} // namespace KelvoStorageTest
