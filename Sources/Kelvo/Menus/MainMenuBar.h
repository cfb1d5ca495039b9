#pragma once

#include "Kelvo/Menus/MenuEntry.h"
#include "Kelvo/Menus/MenuStateEnforcer.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/AppState.h"

#include <Platform/Core/FileURL.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QMenuBar>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMainWindow;
class QMenu;

namespace Kelvo {

class MenuSnapshotReporter;

// What the window that carries the menu bar may supply in place of the
// standard behaviour (tests watch the calls through them). Unset: the new
// folder and rename items post their notifications, the daily steps ask the
// state, the note window's item has no receiver and stays disabled.
struct MenuHooks {
    // The editor handle of the focused window; none (or a null answer): the
    // state's own handle.
    std::function<EditorHandle*()> focusedEditor;
    std::function<void()> showNoteWindow;
    // The main window carries these out: a new folder in the workspace, the
    // rename sheet of the active note.
    std::function<void()> newFolder;
    std::function<void()> rename;
    // Whether a daily note exists before (-1) or after (+1) the active one.
    std::function<bool(int)> hasDailyNote;
    std::function<void(int)> stepDailyNote;
    // The files to import; none: a modal file dialog.
    std::function<std::optional<QList<Platform::FileURL>>()> chooseImportFiles;
    // The displayed text of an English title; none: the string tables.
    MenuStateEnforcer::Localize localize;
};

// The application's menu bar, installed into a main window: File, Edit,
// View, Format, Window and Help, each built from one table of title,
// shortcut, action and declared condition. update() sets titles, enabled
// and checked states from the state's menu snapshot; the menu state
// enforcer then has the last word on the items it knows. Shortcuts are
// application-wide, so they also work from the note window.
class MainMenuBar final : public QObject {
public:
    // Builds the menus into the window's menu bar and makes the first report.
    MainMenuBar(QMainWindow& window, AppState& state, MenuHooks hooks = {});
    ~MainMenuBar() override;

    QMenuBar* menuBar() const { return m_menuBar; }
    MenuStateEnforcer& enforcer() { return *m_enforcer; }
    MenuSnapshotReporter& reporter() { return *m_reporter; }
    // Every item the tables made, in building order (enforcer-made items not).
    QList<QAction*> items() const;

    // Declared titles, enabled and checked states from the state's snapshot.
    void update();

    // Makes the menus' shortcuts work in another window (the note window)
    // even while the main window is hidden: Qt fires a shortcut only for a
    // visible widget that carries its item.
    void shareShortcuts(QWidget& window);

    // Where Format commands go: the focused window's handle, else the state's.
    EditorHandle& targetEditor();
    QString localized(const QString& key, const QVariantList& arguments = {}) const;
    AppState& state() { return *m_state; }
    const MenuHooks& hooks() const { return m_hooks; }

private:
    struct Built {
        QPointer<QAction> action;
        MenuEntry entry;
        QPointer<QMenu> menu; // for submenus
    };

    QMenu* addMenu(const QString& title, const QList<MenuEntry>& entries);
    void build(QMenu& menu, const QList<MenuEntry>& entries);
    void reported(const MenuSnapshot& snapshot);
    // Before a menu shows: the snapshot made anew, the recents checked on disk.
    void menuAboutToShow();

    QPointer<AppState> m_state;
    MenuHooks m_hooks;
    QPointer<QMenuBar> m_menuBar;
    std::vector<Built> m_built;
    std::unique_ptr<MenuSnapshotReporter> m_reporter;
    std::unique_ptr<MenuStateEnforcer> m_enforcer;
};

// The menus' tables, one per menu, in their own files.
namespace MenuTables {
QList<MenuEntry> file(MainMenuBar& bar);
QList<MenuEntry> edit(MainMenuBar& bar);
QList<MenuEntry> view(MainMenuBar& bar);
QList<MenuEntry> format(MainMenuBar& bar);
QList<MenuEntry> window(MainMenuBar& bar);
QList<MenuEntry> help(MainMenuBar& bar);
// What Edit ▸ Paste does: the focused widget pastes (nothing without one).
void pasteIntoFocusWidget();
// A check-mark item that flips a setting.
MenuEntry settingCheckItem(const QPointer<AppState>& weak, const char* title, KeyEquivalent key,
                           MenuEntry::Condition checked, bool (Editor::EditorSettings::*read)() const,
                           void (Editor::EditorSettings::*write)(bool));
} // namespace MenuTables

} // namespace Kelvo
