// The settings window: its tabs, the arrows of the tab column, opening and
// the three ways of closing it, the one event filter on its window, and
// quitting from its bar.

#include "Kelvo/Panels/PanelPictures.h"
#include "Kelvo/Settings/SettingsTestFixture.h"

#include <Kelvo/State/SettingsTab.h>
#include <Kelvo/Settings/SettingsWindowReference.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

using Kelvo::SettingsTab;
using Kelvo::SettingsView;
namespace Tabs = Kelvo::SettingsTabs;
using KelvoSettingsTest::SettingsTest;

TEST(SettingsTabs, RawValuesReadBackAndNothingElseNamesATab)
{
    QStringList raw;
    for (const SettingsTab tab : Tabs::allCases) {
        raw << Tabs::rawValue(tab);
        EXPECT_EQ(Tabs::fromRawValue(Tabs::rawValue(tab)), tab);
    }
    EXPECT_EQ(raw, QStringList({"general", "editing", "theme", "markdown", "about"}));
    for (const char* other : {"General", "themes", "", " about", "editor"})
        EXPECT_EQ(Tabs::fromRawValue(QString::fromUtf8(other)), std::nullopt) << other;
    EXPECT_EQ(Tabs::title(SettingsTab::markdown), "Markdown");
    EXPECT_EQ(Tabs::title(SettingsTab::about), "About Kelvo");
}

// The arrows step through the column and stop at both ends; every press is
// handled, and keyboard focus follows the selection.
TEST_F(SettingsTest, ArrowsClampAtBothEndsAndReportHandled)
{
    SettingsView& view = present().view();
    const struct {
        SettingsTab from;
        int offset;
        SettingsTab selected;
    } cases[] = {
        {SettingsTab::general, -1, SettingsTab::general}, {SettingsTab::general, +1, SettingsTab::editing},
        {SettingsTab::theme, +1, SettingsTab::markdown},  {SettingsTab::markdown, -1, SettingsTab::theme},
        {SettingsTab::about, +1, SettingsTab::about},     {SettingsTab::about, -1, SettingsTab::markdown},
    };
    for (const auto& step : cases) {
        state->settingsPresentation().setTab(step.from);
        view.row(step.from)->setFocus();
        EXPECT_EQ(view.selectAdjacentTab(step.from, step.offset), SettingsView::KeyPress::handled);
        EXPECT_EQ(state->settingsPresentation().tab(), step.selected) << Tabs::rawValue(step.from).toStdString();
        EXPECT_EQ(view.focusedTab(), step.selected);
        EXPECT_EQ(view.shownTab(), step.selected);
        EXPECT_TRUE(view.row(step.selected)->isChecked());
    }

    // The keys themselves, on the focused row: the pane and its header follow.
    state->settingsPresentation().setTab(SettingsTab::theme);
    view.row(SettingsTab::theme)->setFocus();
    QTest::keyClick(view.row(SettingsTab::theme), Qt::Key_Down);
    EXPECT_EQ(state->settingsPresentation().tab(), SettingsTab::markdown);
    EXPECT_EQ(view.focusedTab(), SettingsTab::markdown);
    EXPECT_EQ(view.header().text(), "Markdown");
    EXPECT_EQ(view.pane()->objectName(), "settings.pane.markdown");
    QTest::keyClick(view.row(SettingsTab::markdown), Qt::Key_Down);
    QTest::keyClick(view.row(SettingsTab::about), Qt::Key_Down);
    EXPECT_EQ(state->settingsPresentation().tab(), SettingsTab::about);
    EXPECT_EQ(view.focusedTab(), SettingsTab::about);
}

TEST_F(SettingsTest, RowsAreNamedCheckableButtonsAndAClickSelectsTheirTab)
{
    Kelvo::SettingsWindow& window = present();
    EXPECT_EQ(window.objectName(), "kelvo.settings");
    EXPECT_EQ(state->settingsPresentation().window(), &window);
    for (const SettingsTab tab : Tabs::allCases) {
        auto* row = window.findChild<QAbstractButton*>("settings.navigation." + Tabs::rawValue(tab));
        ASSERT_NE(row, nullptr) << Tabs::rawValue(tab).toStdString();
        EXPECT_TRUE(row->isCheckable());
        EXPECT_EQ(row->accessibleName(), Tabs::title(tab));
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_EQ(state->settingsPresentation().tab(), tab);
        EXPECT_EQ(window.view().header().text(), Tabs::title(tab));
        EXPECT_EQ(window.view().pane()->objectName(), "settings.pane." + Tabs::rawValue(tab));
        // The highlight sits under the row selected.
        EXPECT_EQ(window.view().selectionRect(), QRectF(row->geometry()));
        for (const SettingsTab other : Tabs::allCases)
            EXPECT_EQ(window.view().row(other)->isChecked(), other == tab);
    }
    EXPECT_TRUE(window.view().doneButton().isDefault());
    EXPECT_FALSE(window.view().quitButton().isDefault());
}

// Escape, "Done" and the window's own close all close it and leave the state
// told that it is not showing; reopening shows the tab last selected.
TEST_F(SettingsTest, EscapeDoneAndClosingLeaveItHidden)
{
    const struct {
        const char* way;
        std::function<void(Kelvo::SettingsWindow&)> close;
    } ways[] = {
        {"escape",
         [](Kelvo::SettingsWindow& window) {
             QTest::keyClick(window.view().row(SettingsTab::editing), Qt::Key_Escape);
         }},
        {"done", [](Kelvo::SettingsWindow& window) { QTest::mouseClick(&window.view().doneButton(), Qt::LeftButton); }},
        {"return",
         [](Kelvo::SettingsWindow& window) {
             QTest::keyClick(window.view().row(SettingsTab::editing), Qt::Key_Return);
         }},
        {"close", [](Kelvo::SettingsWindow& window) { window.close(); }},
    };
    for (const auto& way : ways) {
        Kelvo::SettingsWindow& window = present();
        ASSERT_TRUE(state->settingsPresentation().isVisible()) << way.way;
        ASSERT_TRUE(state->hasTransientPanels());
        state->settingsPresentation().setTab(SettingsTab::editing);
        window.view().row(SettingsTab::editing)->setFocus();
        const QPointer<Kelvo::SettingsWindow> watched(&window);
        way.close(window);
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(state->settingsPresentation().isVisible()) << way.way;
        EXPECT_TRUE(watched.isNull()) << way.way; // closed windows go
        EXPECT_EQ(state->settingsPresentation().window(), nullptr) << way.way;
    }
    EXPECT_EQ(present().view().shownTab(), SettingsTab::editing);
}

// Activating marks the window showing, closing it hidden; one filter per
// window however often it is attached, and a new window takes the filter
// from the old one.
TEST_F(SettingsTest, AWindowAttachedTwiceIsFilteredOnce)
{
    QWidget first;
    QWidget second;
    Kelvo::SettingsWindowReference reference;
    QSignalSpy announced(&state->settingsPresentation(), &Kelvo::SettingsPresentation::isVisibleChanged);
    reference.attach(&first, state->settingsPresentation());
    reference.attach(&first, state->settingsPresentation());
    EXPECT_EQ(first.objectName(), "kelvo.settings");
    EXPECT_EQ(state->settingsPresentation().window(), &first);

    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&first, &activate);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_TRUE(state->settingsPresentation().isVisible());
    QCloseEvent close;
    QApplication::sendEvent(&first, &close);
    EXPECT_EQ(announced.count(), 2);
    EXPECT_FALSE(state->settingsPresentation().isVisible());

    reference.attach(&second, state->settingsPresentation());
    EXPECT_EQ(state->settingsPresentation().window(), &second);
    QApplication::sendEvent(&first, &activate);
    EXPECT_EQ(announced.count(), 2); // the old window is no longer watched
    QApplication::sendEvent(&second, &activate);
    EXPECT_EQ(announced.count(), 3);
    EXPECT_TRUE(state->settingsPresentation().isVisible());
}

// "Quit Kelvo" closes the window first and asks to terminate 0.3 s later.
TEST_F(SettingsTest, QuitFromTheBarClosesTheWindowThenTerminates)
{
    Kelvo::SettingsWindow& window = present();
    const QPointer<Kelvo::SettingsWindow> watched(&window);
    QTest::mouseClick(&window.view().quitButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(state->settingsPresentation().isVisible());
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
    EXPECT_EQ(terminations, 0);
    advance(Kelvo::AppState::quitPanelDelay);
    EXPECT_EQ(terminations, 1);
}

// Opening again brings the one window forward rather than making a second.
TEST_F(SettingsTest, OpeningAgainKeepsOneWindow)
{
    Kelvo::SettingsWindow& first = present();
    Kelvo::SettingsWindow& again = present();
    EXPECT_EQ(&first, &again);
    int windows = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        windows += top->isVisible() && top->objectName() == "kelvo.settings";
    EXPECT_EQ(windows, 1);
}

// Every tab drawn, with the highlight under the selected row only.
TEST_F(SettingsTest, EveryTabIsDrawnWithItsRowHighlighted)
{
    Kelvo::SettingsWindow& window = present();
    for (const SettingsTab tab : Tabs::allCases) {
        state->settingsPresentation().setTab(tab);
        settle();
        // One pane in sight, the tab's own, even before the old one is deleted.
        QStringList shown;
        for (const QWidget* pane : window.findChildren<QWidget*>())
            if (pane->objectName().startsWith("settings.pane.") && pane->isVisible())
                shown << pane->objectName();
        EXPECT_EQ(shown, QStringList{"settings.pane." + Tabs::rawValue(tab)});
        const QImage image = KelvoPanelsTest::picture(window, "settings-" + Tabs::rawValue(tab));
        EXPECT_GT(KelvoPanelsTest::colours(image), 20) << Tabs::rawValue(tab).toStdString();
        const qreal ratio = image.devicePixelRatio();
        const auto probe = [&](SettingsTab row) {
            const QAbstractButton* button = window.view().row(row);
            const QPoint at = button->mapTo(&window, QPoint(6, button->height() / 2));
            return image.pixelColor(at * ratio);
        };
        for (const SettingsTab other : Tabs::allCases) {
            if (other != tab) {
                EXPECT_NE(probe(tab), probe(other)) << Tabs::rawValue(tab).toStdString();
            }
        }
    }
}

} // namespace
