#pragma once

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Shell/UpdateController.h>
#include <Kelvo/Settings/SettingsEnvironment.h>
#include <Kelvo/Settings/SettingsView.h>
#include <Kelvo/Settings/SettingsWindow.h>
#include <Kelvo/State/ViewWiring.h>

#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include <memory>

namespace KelvoSettingsTest {

// Records what the relaunch starts and answers as told.
class FakeLauncher final : public Kelvo::AppLauncher {
public:
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started << (QStringList{program} + arguments);
        return starts;
    }
    bool starts = true;
    QList<QStringList> started;
};

// Answers the folder panel with a scripted folder (none: cancelled).
class FakeChooser final : public Editor::FolderChooser {
public:
    std::optional<Platform::FileURL> chooseFolder(const QString&, const QString&) override
    {
        ++asked;
        return answer;
    }
    std::optional<Platform::FileURL> answer;
    int asked = 0;
};

// A state on a manual clock with fakes for every outside effect of the
// settings window, without animations so that every change is whole at once.
class SettingsTest : public KelvoStateTest::AppStateTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override { environment.chooser = chooser; }

    void SetUp() override
    {
        Platform::Accessibility::shared().setReduceMotion(true);
        updates = std::make_unique<Kelvo::UpdateController>(
            std::make_shared<Platform::UserDefaults>(folder.filePath(".updates.json")));
        AppStateTest::SetUp();
    }
    void TearDown() override
    {
        delete state->settingsPresentation().window();
        Platform::Accessibility::shared().setReduceMotion(false);
    }

    Kelvo::SettingsEnvironment environment()
    {
        Kelvo::SettingsEnvironment environment;
        environment.launcher = launcher;
        environment.openURL = [this](const QUrl& url) { opened << url; };
        environment.updates = updates.get();
        environment.program = QStringLiteral("/opt/kelvo/bin/kelvo");
        return environment;
    }

    // The real window, shown and active.
    Kelvo::SettingsWindow& present()
    {
        Kelvo::SettingsWindow& window = Kelvo::SettingsWindow::present(Kelvo::settingsParts(*state), environment());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
        return window;
    }

    // The window's views follow the state a turn later.
    static void settle()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }

    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::unique_ptr<Kelvo::UpdateController> updates;
    QList<QUrl> opened;
};

} // namespace KelvoSettingsTest
