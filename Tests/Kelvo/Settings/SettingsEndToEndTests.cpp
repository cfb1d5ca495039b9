// The settings window from the main window's menu, offscreen: a change of
// the font size restyles the open note at once, Escape closes the window,
// and the choice holds in the next run.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Kelvo/State/SettingsTab.h>
#include <Kelvo/Settings/SettingsView.h>
#include <Kelvo/Settings/SettingsWindow.h>

#include <Platform/Appearance/Accessibility.h>

#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSlider>

namespace {

using KelvoWindowTest::settle;

class SettingsEndToEndTest : public KelvoWindowTest::MainWindowTest {
protected:
    void SetUp() override
    {
        Platform::Accessibility::shared().setReduceMotion(true);
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        Platform::Accessibility::shared().setReduceMotion(false);
    }
};

TEST_F(SettingsEndToEndTest, AFontSizeChosenInSettingsRestylesTheNoteAndHolds)
{
    showOnFolder();
    show("Note.md", "# Note\n\nSome words to restyle.\n");
    const double before = state->settings().fontSize();
    ASSERT_EQ(textView()->config().bodySize, before);

    QAction* item = Kelvo::MenuStateEnforcer::firstItem(QStringLiteral("Settings…"), window->menuBar());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    settle();
    auto* settings = qobject_cast<Kelvo::SettingsWindow*>(state->settingsPresentation().window());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    EXPECT_TRUE(state->settingsPresentation().isVisible());
    EXPECT_EQ(settings->objectName(), "kelvo.settings");

    QTest::mouseClick(settings->view().row(Kelvo::SettingsTab::editing), Qt::LeftButton);
    auto* size = settings->view().pane()->findChild<QSlider*>(QStringLiteral("settings.fontSize"));
    ASSERT_NE(size, nullptr);
    size->setFocus();
    for (int step = 0; step < 4; ++step)
        QTest::keyClick(size, Qt::Key_Right);
    const double chosen = before + 2;
    EXPECT_EQ(state->settings().fontSize(), chosen);
    settle();
    // The open note took the new size without being touched.
    EXPECT_EQ(textView()->config().bodySize, chosen);

    const QPointer<Kelvo::SettingsWindow> watched(settings);
    QTest::keyClick(size, Qt::Key_Escape);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_FALSE(state->settingsPresentation().isVisible());

    // The next run reads the stored settings (written 0.6 s after the change).
    advance(Kelvo::AppState::observationDebounce);
    window.reset();
    make(true);
    window = std::make_unique<Kelvo::MainWindow>(*state);
    EXPECT_EQ(state->settings().fontSize(), chosen);
    EXPECT_EQ(state->configuration().bodySize, chosen);
}

} // namespace
