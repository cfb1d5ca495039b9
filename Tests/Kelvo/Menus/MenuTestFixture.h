#pragma once

#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Menus/MainMenuBar.h>
#include <Kelvo/Menus/MenuCommand.h>
#include <Kelvo/Menus/MenuStateEnforcer.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>

#include <memory>

namespace KelvoMenuTest {

// The real menu bar on a plain main window over a state on a manual clock.
class MenuBarTest : public KelvoStateTest::AppStateTest {
protected:
    // Folder panels answer "cancelled" at once: a test never waits on a modal panel.
    void configure(Kelvo::AppState::Environment& environment) override
    {
        environment.chooser = std::make_shared<Editor::FolderChooser>();
    }

    void install(Kelvo::MenuHooks hooks = {})
    {
        window = std::make_unique<QMainWindow>();
        window->resize(600, 400);
        bar = new Kelvo::MainMenuBar(*window, *state, std::move(hooks));
        window->show();
    }

    // Lets the state's forwarded announcements and the reporter's one
    // evaluation per burst run.
    static void settle()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }

    void showMenus()
    {
        settle();
        Kelvo::MenuStateEnforcer::simulateMenuDisplay(bar->menuBar());
    }

    QAction* item(const QString& title) const
    {
        QAction* found = Kelvo::MenuStateEnforcer::firstItem(title, bar->menuBar());
        EXPECT_NE(found, nullptr) << title.toStdString();
        return found;
    }

    QMenu* submenu(const QString& title) const
    {
        QAction* found = item(title);
        return found ? found->menu() : nullptr;
    }

    static QStringList titles(const QMenu& menu)
    {
        QStringList result;
        for (const QAction* action : menu.actions())
            result << (action->isSeparator() ? QStringLiteral("—") : Kelvo::plainTitle(*action));
        return result;
    }

    void openLocalWorkspace() { state->openWorkspace(Platform::FileURL::fromPath(folder.path())); }

    std::unique_ptr<QMainWindow> window;
    Kelvo::MainMenuBar* bar = nullptr; // owned by the window
};

} // namespace KelvoMenuTest
