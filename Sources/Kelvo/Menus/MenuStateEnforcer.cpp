/*
 * Sets enabled and checked states by looking up each item's displayed title in tables of rules.
 * The constructor fills the lookups with English and localized titles, adopt() connects each
 * menu's aboutToShow to refresh(), and refresh() walks the whole menu tree with one snapshot.
 * During that walk the Open Recent submenu is rebuilt if its notes differ. An item that no rule
 * matches keeps the state it already had, so rewording a title silently takes it out of these
 * rules.
 */
#include "Kelvo/Menus/MenuStateEnforcer.h"

#include "Kelvo/Menus/MenuCommand.h"
#include "Kelvo/Storage/PlaceNames.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>
#include <Editor/Model/ICloudDrive.h>
#include <MarkdownEngine/MarkdownCallout.h>
#include <Platform/Core/DisplayNames.h>

#include <QtCore/QUrl>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace Kelvo {

namespace {

using Condition = MenuStateEnforcer::Condition;
using Entry = std::pair<QString, Condition>;

bool hasWorkspace(const MenuSnapshot& s)
{
    return s.hasWorkspace;
}
bool hasDocument(const MenuSnapshot& s)
{
    return s.hasDocument;
}

// Titles as the menus show them on Linux (see Storage/PlaceNames).
QList<Entry> enablementTable()
{
    // Titles must match exactly, ellipsis included, which is why "Rename…" and "Rename" are
    // separate rows. As an example of a condition, "Keep Notes on This Mac" is off for an open
    // workspace outside iCloud (false || !true) and on when there is no workspace (false ||
    // !false).
    const QList<Entry> english = {
        {"New Folder…", hasWorkspace},
        {"New Folder", hasWorkspace},
        {"Import Files…", hasWorkspace},
        {"Search Folder…", hasWorkspace},
        {"Copy This Folder to iCloud Drive",
         [](const MenuSnapshot& s) {
             // Without iCloud Drive (always, on Linux) copying there could only fail.
             return s.hasWorkspace && !s.workspaceInICloud && Editor::ICloudDrive::isAvailable();
         }},
        {"Check iCloud Sync Now", [](const MenuSnapshot& s) { return s.workspaceInICloud; }},
        {"Copy This Folder to This Mac…", [](const MenuSnapshot& s) { return s.workspaceInICloud; }},
        {"Keep Notes on This Mac", [](const MenuSnapshot& s) { return s.workspaceInICloud || !s.hasWorkspace; }},
        {"Save", hasDocument},
        {"Save As…", hasDocument},
        {"Save…", hasDocument},
        {"Save All", [](const MenuSnapshot& s) { return s.hasDocuments; }},
        {"Rename…", hasDocument},
        {"Rename", hasDocument},
        {"Delete…", hasDocument},
        {"Move to Trash", hasDocument},
        {"Reveal in Finder", hasDocument},
        {"Show in Finder", hasDocument},
        {"Export", hasDocument},
        {"HTML…", hasDocument},
        {"PDF…", hasDocument},
        {"Image (PNG)…", hasDocument},
        {"Image", hasDocument},
        {"Print…", hasDocument},
        {"Callout", hasDocument},
    };
    QList<Entry> table;
    // The keys get the same place names as the displayed titles; a row left with a name that is
    // changed for Linux would match nothing.
    for (const auto& [title, condition] : english)
        table.append({withLinuxPlaceNames(title), condition});
    return table;
}

// Only check marks are decided here. Enabling is a separate lookup, so a title may appear in both
// tables.
QList<Entry> toggleTable()
{
    return {
        {"Word Count", [](const MenuSnapshot& s) { return s.wordCountVisible; }},
        {"Show Line Numbers", [](const MenuSnapshot& s) { return s.showsLineNumbers; }},
        {"Focus Mode", [](const MenuSnapshot& s) { return s.focusMode; }},
        {"Typewriter Mode", [](const MenuSnapshot& s) { return s.typewriterMode; }},
        {"Source Mode", [](const MenuSnapshot& s) { return s.rawSourceMode; }},
    };
}

// Rows that need nothing but an open document. Disabling "Table" closes off its whole submenu, so
// row and column commands are not listed. "Image" is also in the enablement table, which is
// consulted first and asks for the same thing.
const QStringList documentTitles = {
    "Bold",
    "Italic",
    "Strikethrough",
    "Highlight",
    "Inline Code",
    "Text Color",
    "Body",
    "Bulleted List",
    "Numbered List",
    "To-Do",
    "Quote",
    "Link",
    "Image",
    "Table",
    "Tidy Table",
    "Copy Table As",
    "Code Block",
    "Math Block",
    "Divider",
    "Insert Footnote",
    "Renumber Footnotes",
    "YAML Front Matter",
    "Move Line Up",
    "Move Line Down",
    "Insert Date",
};

} // namespace

MenuStateEnforcer::MenuStateEnforcer(QMenuBar* mainMenu, Actions actions, Localize localize, QObject* parent)
    : QObject(parent)
    , m_mainMenu(mainMenu)
    , m_actions(std::move(actions))
    , m_localize(localize ? std::move(localize) : Localize(&Editor::Localized::string))
{
    // byDisplayedTitle() calls m_localize, which the initializer list has already set, with a
    // fallback for an empty one.
    m_enablement = byDisplayedTitle(enablementTable());
    m_dailySteps
        = byDisplayedTitle(QList<std::pair<QString, int>>{{"Previous Daily Note", -1}, {"Next Daily Note", 1}});
    m_toggles = byDisplayedTitle(toggleTable());
    // Built once: the interface language is decided once per run.
    for (const QString& title : documentTitles)
        m_documentItems << title << m_localize(title, {});
    // Displayed titles carry their number, so each level is filled in; the bare "Heading %lld"
    // would match no item.
    for (const int level : {1, 2, 3}) {
        m_documentItems << Editor::Localized::format(QStringLiteral("Heading %lld"), {level});
        m_documentItems << m_localize(QStringLiteral("Heading %lld"), {level});
    }
    // Callout kinds share titles with other items (the Window menu's "Note"):
    // they count only inside the Callout submenu.
    for (const auto callout : MarkdownEngine::MarkdownCallouts::allCases) {
        const QString title = MarkdownEngine::MarkdownCallouts::title(callout);
        m_calloutItems << title << m_localize(title, {});
    }
    m_calloutTitle = m_localize(QStringLiteral("Callout"), {});
    m_openRecentTitle = m_localize(QStringLiteral("Open Recent"), {});
    m_themeTitle = m_localize(QStringLiteral("Theme"), {});
}

// Files each value under both the English and the localized title. When the two are equal, the
// second insert just overwrites the first with the same value. If two rows translate to the same
// text, the later row wins.
template <typename Value>
QHash<QString, Value> MenuStateEnforcer::byDisplayedTitle(const QList<std::pair<QString, Value>>& table) const
{
    QHash<QString, Value> map;
    for (const auto& [title, value] : table) {
        map.insert(title, value);
        map.insert(m_localize(title, {}), value);
    }
    return map;
}

// Can be repeated freely: refresh() calls it each time, so menus added since the last pass are
// connected too.
void MenuStateEnforcer::adopt()
{
    if (!m_mainMenu)
        return;
    for (QAction* item : m_mainMenu->actions())
        if (QMenu* menu = item->menu())
            adopt(menu);
}

void MenuStateEnforcer::adopt(QMenu* menu)
{
    if (!m_adopted.contains(menu)) {
        m_adopted.insert(menu);
        menu->setProperty(delegateProperty, QVariant::fromValue(QPointer<QObject>(this)));
        // Without this, a new menu allocated at a freed address would count as adopted and never
        // be connected.
        connect(menu, &QObject::destroyed, this, [this, menu] { m_adopted.remove(menu); });
        connect(menu, &QMenu::aboutToShow, this, &MenuStateEnforcer::refresh);
    }
    // Also done for menus already adopted, since they may have gained submenus.
    for (QAction* item : menu->actions())
        if (QMenu* submenu = item->menu())
            adopt(submenu);
}

void MenuStateEnforcer::refresh()
{
    if (!m_mainMenu)
        return;
    adopt();
    // One snapshot serves the whole pass, so all items are judged by the same state.
    const MenuSnapshot snapshot = m_actions.snapshot ? m_actions.snapshot() : MenuSnapshot::empty();
    // Counts the items whose enabled state a rule set in this pass; check marks alone do not
    // count.
    lastTouched = 0;
    for (QAction* item : m_mainMenu->actions()) {
        if (QMenu* menu = item->menu()) {
            // Titles in the bar itself have no holder, so the callout and theme rules skip them.
            apply(item, nullptr, snapshot);
            apply(menu, snapshot);
        }
    }
    const QAction* save = firstItem(QStringLiteral("Save"), m_mainMenu);
    // Empty when no item is titled exactly "Save", which differs from false for a disabled one.
    lastSaveEnabled = save ? std::optional<bool>(save->isEnabled()) : std::nullopt;
}

void MenuStateEnforcer::apply(QMenu* menu, const MenuSnapshot& snapshot)
{
    for (QAction* item : menu->actions()) {
        if (QMenu* submenu = item->menu()) {
            // Rebuilt before the submenu and its items are judged, so both steps see the new
            // items.
            if (plainTitle(*item) == m_openRecentTitle)
                rebuildRecents(submenu, snapshot);
            apply(item, menu, snapshot);
            apply(submenu, snapshot);
        } else {
            apply(item, menu, snapshot);
        }
    }
}

// The first matching enabling rule decides: daily steps, then the enablement table, then the
// document and callout titles. Each also requires canPerform(), so a true condition cannot enable
// an item without a receiver.
void MenuStateEnforcer::apply(QAction* item, QMenu* holder, const MenuSnapshot& snapshot)
{
    if (item->isSeparator())
        return;
    const QString title = plainTitle(*item);
    if (const auto step = m_dailySteps.constFind(title); step != m_dailySteps.cend()) {
        const bool exists = m_actions.canStepDailyNote && m_actions.canStepDailyNote(*step);
        item->setEnabled(exists && canPerform(item));
        ++lastTouched;
        return;
    }
    if (const auto condition = m_enablement.constFind(title); condition != m_enablement.cend()) {
        item->setEnabled((*condition)(snapshot) && canPerform(item));
        ++lastTouched;
    } else if (m_documentItems.contains(title)
               || (holder && m_calloutItems.contains(title) && plainTitle(*holder->menuAction()) == m_calloutTitle)) {
        item->setEnabled(snapshot.hasDocument && canPerform(item));
        ++lastTouched;
    }
    // setChecked() does not emit triggered, which is what MenuCommand listens to, so syncing a
    // check mark does not run the item's action.
    if (const auto toggle = m_toggles.constFind(title); toggle != m_toggles.cend())
        item->setChecked((*toggle)(snapshot));
    if (holder && plainTitle(*holder->menuAction()) == m_themeTitle) {
        // By id: a long name's item shows it shortened.
        const QString id = item->data().toString();
        for (const auto& theme : snapshot.themes) {
            if (theme.id == id) {
                item->setChecked(theme.id == snapshot.currentThemeID);
                break;
            }
        }
    }
}

// Looks at receivers, not at enabled states, so a submenu whose items are all disabled for now
// still counts. An empty submenu does not, nor does a plain QAction without a submenu.
bool MenuStateEnforcer::canPerform(const QAction* item)
{
    // A submenu is worth opening while something in it can be performed.
    if (const QMenu* menu = item->menu()) {
        const auto items = menu->actions();
        return std::any_of(items.begin(), items.end(),
                           [](const QAction* inside) { return !inside->isSeparator() && canPerform(inside); });
    }
    const auto* command = dynamic_cast<const MenuCommand*>(item);
    return command && command->hasReceiver();
}

void MenuStateEnforcer::rebuildRecents(QMenu* menu, const MenuSnapshot& snapshot)
{
    QStringList wanted;
    for (const auto& url : snapshot.recentURLs)
        wanted << url.path();
    QStringList shown;
    for (const QAction* item : menu->actions()) {
        const QUrl url = item->data().toUrl();
        // The placeholder, the separator and "Clear" hold no URL and drop out here, leaving just
        // the notes shown.
        if (url.isLocalFile())
            shown << url.toLocalFile();
    }
    // Paths are compared in order, so [a, b] against [b, a] rebuilds while an equal list leaves
    // the existing items alone.
    if (wanted == shown)
        return;

    // actions() returns its own list, so removing from the menu does not disturb the loop.
    // Deletion is deferred because a removed item may still be handling its own trigger, as when
    // "Clear" leads to a refresh. Items with another parent are only removed.
    for (QAction* item : menu->actions()) {
        menu->removeAction(item);
        if (item->parent() == menu)
            item->deleteLater();
    }
    if (wanted.isEmpty()) {
        auto* placeholder = new QAction(displayedTitle(m_localize(QStringLiteral("No Recent Notes"), {})), menu);
        placeholder->setEnabled(false);
        menu->addAction(placeholder);
    }
    for (const auto& url : snapshot.recentURLs) {
        // The URL is captured by value, so the item does not depend on the snapshot after this
        // call.
        auto* item = new MenuCommand(
            displayedTitle(Platform::DisplayNames::shown(url.lastPathComponent())),
            [this, url] {
                if (m_actions.open)
                    m_actions.open(url);
            },
            menu);
        // The next refresh reads this back as the shown path; without it a non-empty list would
        // never compare equal and would be rebuilt each time.
        item->setData(url.toQUrl());
        item->setToolTip(url.path());
        menu->addAction(item);
    }
    menu->addSeparator();
    auto* clear = new MenuCommand(
        displayedTitle(m_localize(QStringLiteral("Clear"), {})),
        [this] {
            if (m_actions.clearRecents)
                m_actions.clearRecents();
        },
        menu);
    // Set here because no title table has a row for "Clear".
    clear->setEnabled(!wanted.isEmpty());
    menu->addAction(clear);
}

// Emits aboutToShow for each menu, a parent before its submenus, so the connected updates run
// without a menu appearing on screen.
void MenuStateEnforcer::simulateMenuDisplay(QMenuBar* mainMenu)
{
    if (!mainMenu)
        return;
    // A std::function held by name, because the lambda has to call itself.
    const std::function<void(QMenu*)> show = [&show](QMenu* menu) {
        emit menu->aboutToShow();
        // A refresh may rebuild a submenu: walk what is there afterwards.
        const auto items = menu->actions();
        for (QAction* item : items)
            if (QMenu* submenu = item->menu())
                show(submenu);
    };
    const auto items = mainMenu->actions();
    for (QAction* item : items)
        if (QMenu* menu = item->menu())
            show(menu);
}

// Searches depth first in menu order, testing an item before its submenu. The whole title must
// match, so "Save" does not find "Save…". Returns null when nothing matches or there is no menu
// bar.
QAction* MenuStateEnforcer::firstItem(const QString& title, QMenuBar* mainMenu)
{
    if (!mainMenu)
        return nullptr;
    const std::function<QAction*(const QList<QAction*>&)> search = [&](const QList<QAction*>& items) -> QAction* {
        for (QAction* item : items) {
            if (!item->isSeparator() && plainTitle(*item) == title)
                return item;
            if (QMenu* menu = item->menu())
                if (QAction* found = search(menu->actions()))
                    return found;
        }
        return nullptr;
    };
    return search(mainMenu->actions());
}

} // namespace Kelvo
