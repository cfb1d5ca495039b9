/*
 * Turns the menu tables into Qt menus and keeps their items in step with the application state.
 * The constructor fills in missing hooks, builds the menus, then creates the enforcer and the
 * reporter. A changed snapshot comes from the reporter to reported(), which stores it in the
 * state, runs update() and then lets the enforcer refresh, so the enforcer's rules win where both
 * decide. m_built ties each action to its table entry and is the list that update(), items() and
 * shareShortcuts() walk.
 */
#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Menus/MainMenuBar.h"

#include "Kelvo/Menus/MenuCommand.h"
#include "Kelvo/Menus/MenuSnapshotReporter.h"
#include "Kelvo/Shell/AppNotifications.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/ViewWiring.h"

#include <Editor/Localized.h>

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace Kelvo {

// The window owns this object as its QObject parent, while the state is only watched through a
// QPointer.
MainMenuBar::MainMenuBar(QMainWindow& window, AppState& state, MenuHooks hooks)
    : QObject(&window)
    , m_state(&state)
    , m_hooks(std::move(hooks))
    , m_menuBar(window.menuBar())
{
    // Must be set before the first addMenu(): localized() calls the hook unchecked, and an empty
    // std::function throws.
    if (!m_hooks.localize)
        m_hooks.localize = &Editor::Localized::string;
    // What a window does not supply, the state and the notifications do.
    const QPointer<AppState> weak(&state);
    if (!m_hooks.newFolder)
        m_hooks.newFolder = &AppNotifications::postNewFolder;
    if (!m_hooks.rename)
        m_hooks.rename = &AppNotifications::postRename;
    // Answers false once the state is gone, which disables the daily steps.
    if (!m_hooks.hasDailyNote)
        m_hooks.hasDailyNote = [weak](int direction) { return weak && weak->dailyNotes().hasDailyNote(direction); };
    if (!m_hooks.stepDailyNote)
        m_hooks.stepDailyNote = [weak](int direction) {
            if (weak)
                (void)weak->dailyNotes().stepDailyNote(direction);
        };

    // Each menu's own update is connected to aboutToShow before the
    // enforcer adopts the menus, so the enforcer's rules come last.
    addMenu(QStringLiteral("File"), MenuTables::file(*this));
    addMenu(QStringLiteral("Edit"), MenuTables::edit(*this));
    addMenu(QStringLiteral("View"), MenuTables::view(*this));
    addMenu(QStringLiteral("Format"), MenuTables::format(*this));
    addMenu(QStringLiteral("Window"), MenuTables::window(*this));
    addMenu(QStringLiteral("Help"), MenuTables::help(*this));

    m_enforcer = std::make_unique<MenuStateEnforcer>(m_menuBar, menuStateActions(state, m_hooks.hasDailyNote),
                                                     m_hooks.localize);
    m_enforcer->adopt();

    m_reporter = std::make_unique<MenuSnapshotReporter>(menuSnapshots(state),
                                                        [this](const MenuSnapshot& snapshot) { reported(snapshot); });
    // Every published change of the state, and of the models it watches.
    connect(&state, &AppState::aboutToChange, m_reporter.get(), &MenuSnapshotReporter::stateChanged);
    // The daily steps depend on the active note, which no snapshot carries.
    connect(&state, &AppState::activeIDChanged, this, [this] {
        // Bypasses the reporter, which would drop a snapshot equal to the last one and leave the
        // daily steps stale.
        update();
        m_enforcer->refresh();
    });
    // Comes last because start() may report at once, and reported() uses m_enforcer without a
    // check.
    m_reporter->start();
}

// Defined here because the header only forward-declares MenuSnapshotReporter, and unique_ptr needs
// the complete type to delete it.
MainMenuBar::~MainMenuBar() = default;

QString MainMenuBar::localized(const QString& key, const QVariantList& arguments) const
{
    return m_hooks.localize(key, arguments);
}

// The focused window is asked at each call, so the answer should not be kept. The fallback needs
// the state to be alive.
EditorHandle& MainMenuBar::targetEditor()
{
    if (m_hooks.focusedEditor)
        if (EditorHandle* focused = m_hooks.focusedEditor())
            return *focused;
    return m_state->editor();
}

QList<QAction*> MainMenuBar::items() const
{
    QList<QAction*> result;
    for (const Built& built : m_built)
        if (built.action)
            result << built.action;
    return result;
}

// Adds the same actions, not copies, so enabled and checked states stay shared. Items without a
// shortcut at the time of the call are left out.
void MainMenuBar::shareShortcuts(QWidget& window)
{
    for (const Built& built : m_built)
        if (built.action && !built.action->shortcuts().isEmpty())
            window.addAction(built.action);
}

void MainMenuBar::reported(const MenuSnapshot& snapshot)
{
    // Stored first, because update() reads the snapshot back from the state.
    if (m_state)
        m_state->setMenuSnapshot(snapshot);
    update();
    m_enforcer->refresh();
}

QMenu* MainMenuBar::addMenu(const QString& title, const QList<MenuEntry>& entries)
{
    QMenu* menu = m_menuBar->addMenu(displayedTitle(localized(title)));
    connect(menu, &QMenu::aboutToShow, this, &MainMenuBar::menuAboutToShow);
    build(*menu, entries);
    return menu;
}

// Recurses into submenus. A submenu is recorded after its children, so items() lists the colors
// before "Text Color" itself.
void MainMenuBar::build(QMenu& menu, const QList<MenuEntry>& entries)
{
    for (const MenuEntry& entry : entries) {
        const QString title = entry.verbatim ? entry.title : localized(entry.title, entry.titleArguments);
        switch (entry.kind) {
        case MenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            QMenu* submenu = menu.addMenu(displayedTitle(title));
            connect(submenu, &QMenu::aboutToShow, this, &MainMenuBar::menuAboutToShow);
            build(*submenu, entry.children);
            m_built.push_back({submenu->menuAction(), entry, submenu});
            break;
        }
        case MenuEntry::Kind::item: {
            auto* item = new MenuCommand(displayedTitle(title), entry.action, &menu);
            // Standard keys win over the entry's own key when both are set.
            if (!entry.standardKeys.isEmpty())
                item->setShortcuts(entry.standardKeys);
            else if (!entry.key.isEmpty())
                item->setShortcut(entry.key.sequence());
            // Application-wide, so the keys also reach the note window.
            item->setShortcutContext(Qt::ApplicationShortcut);
            // Decided once, by whether the entry has a `checked` condition at all.
            item->setCheckable(entry.checked != nullptr);
            if (!entry.icon.isNull())
                item->setIcon(entry.icon);
            menu.addAction(item);
            m_built.push_back({item, entry, nullptr});
            break;
        }
        }
    }
}

void MainMenuBar::menuAboutToShow()
{
    // The recent notes are looked for on disk as a menu opens, not at each
    // key: one deleted since is gone from "Open Recent" before it shows.
    if (m_state)
        m_state->recheckRecents();
    if (m_reporter)
        m_reporter->evaluate();
    // Runs even if the snapshot is unchanged, since currentTitle and available() can change
    // without it.
    update();
}

void MainMenuBar::update()
{
    const MenuSnapshot& snapshot = m_state ? m_state->menuSnapshot() : MenuSnapshot::empty();
    for (const Built& built : m_built) {
        QAction* action = built.action;
        if (!action)
            continue;
        const MenuEntry& entry = built.entry;
        if (entry.currentTitle)
            action->setText(displayedTitle(localized(entry.currentTitle())));
        // No condition means enabled. With no document open, "Bold" is therefore enabled here and
        // disabled by the enforcer's refresh afterwards.
        bool enabled = !entry.enabled || entry.enabled(snapshot);
        if (entry.kind == MenuEntry::Kind::item) {
            const auto* command = dynamic_cast<const MenuCommand*>(action);
            enabled = enabled && command && command->hasReceiver() && (!entry.available || entry.available());
        }
        action->setEnabled(enabled);
        if (entry.checked)
            action->setChecked(entry.checked(snapshot));
        // Items added by a refill are not in m_built, so later updates reach them only through the
        // next refill.
        if (entry.refill && built.menu)
            entry.refill(*built.menu, snapshot);
    }
}

} // namespace Kelvo
