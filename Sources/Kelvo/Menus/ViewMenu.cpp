/*
 * Builds the entries of the View menu. Panel items and the graph item show their state by changing
 * title, mode items by a check mark taken from the menu snapshot, and the theme submenu by being
 * refilled from that snapshot. The actions reach the live state through a weak pointer, so
 * choosing an item after the state is gone does nothing. Settings are named by a getter and a
 * setter, so the same flip code serves different toggles.
 */
#include "Kelvo/Menus/MainMenuBar.h"
#include "Kelvo/Menus/MenuCommand.h"
#include "Kelvo/Shell/BuiltViews.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>
#include <Platform/Core/DisplayNames.h>

#include <QtGui/QActionGroup>
#include <QtWidgets/QMenu>

namespace Kelvo::MenuTables {

namespace {

using K = KeyEquivalent;
using Entry = MenuEntry;
using Settings = Editor::EditorSettings;

// An item whose title says what choosing it will do, flipping a setting;
// with a view, only once that view is drawn.
Entry panelItem(const QPointer<AppState>& weak, const char* hide, const char* show, KeyEquivalent key,
                bool (Settings::*read)() const, void (Settings::*write)(bool), std::optional<View> view = {})
{
    // The value is read when the item is chosen, not when the menu is built, so a setting changed
    // elsewhere in between is still flipped from its present value.
    std::function<void()> flip = [weak, read, write] {
        if (weak)
            (weak->settings().*write)(!(weak->settings().*read)());
    };
    Entry entry = Entry::item(QString::fromUtf8(hide), key, view ? whenBuilt(*view, std::move(flip)) : std::move(flip));
    // The title is worked out anew on each call: with the sidebar showing it is "Hide Sidebar",
    // otherwise "Show Sidebar". Once the state is gone it stays at the hide wording, the same as
    // the entry's fixed title. Both texts are kept as bare pointers, so callers must pass string
    // literals or something else that outlives the entry.
    entry.currentTitle
        = [weak, hide, show, read] { return QString::fromUtf8(!weak || (weak->settings().*read)() ? hide : show); };
    return entry;
}

// The Theme submenu lists the snapshot's themes by name, exactly as stored;
// it is rebuilt only when the list changed. A theme whose file cannot be
// read is marked broken and cannot be chosen; it says why when pointed at.
void refillThemes(const QPointer<AppState>& weak, QMenu& menu, const MenuSnapshot& snapshot)
{
    // A long name is shortened in the middle (a menu never cuts its items:
    // it would open as wide as the screen); its whole name is the tooltip.
    const auto title = [](const MenuSnapshot::ThemeEntry& theme) {
        const QString name = Platform::DisplayNames::shortened(theme.name);
        return theme.problem ? Editor::Localized::string(QStringLiteral("%@ (Broken)"), {name}) : name;
    };
    // What the menu shows is read back from its own items, so no separate copy of the last list
    // has to be kept in step. A disabled item stands for a broken theme, and its tooltip is the
    // problem text; an enabled item counts as having no problem, whatever its tooltip.
    QList<MenuSnapshot::ThemeEntry> shown, wanted;
    for (const QAction* item : menu.actions())
        shown.append({item->data().toString(), plainTitle(*item),
                      item->isEnabled() ? std::nullopt : std::optional<QString>(item->toolTip())});
    for (const auto& theme : snapshot.themes)
        wanted.append({theme.id, title(theme), theme.problem});
    if (shown != wanted) {
        // A copy of the list is walked, because removeAction changes the menu's own. Deletion
        // waits for the event loop, but the items leave the menu at once.
        const auto old = menu.actions();
        for (QAction* item : old) {
            menu.removeAction(item);
            item->deleteLater();
        }
        // The old group is a child of the menu and would otherwise pile up with each rebuild. This
        // search has to come before the new group is made, or it would find that one too.
        for (QActionGroup* group : menu.findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly))
            group->deleteLater();
        // Exclusive: choosing the checked theme leaves it checked.
        auto* group = new QActionGroup(&menu);
        menu.setToolTipsVisible(true);
        for (const auto& theme : snapshot.themes) {
            const QString id = theme.id;
            auto* item = new MenuCommand(
                displayedTitle(title(theme)),
                [weak, id] {
                    // Choosing the theme already in use still triggers its item, so the current
                    // theme is asked for afresh and selecting it again is skipped.
                    if (weak && weak->menuSnapshot().currentThemeID != id)
                        weak->themes().select(id);
                },
                &menu);
            // The id is what the comparison above and the check mark below go by; two themes may
            // show the same title.
            item->setData(id);
            item->setCheckable(true);
            if (theme.problem) {
                // Both the disabled state and the exact problem text are read back at the next
                // refill. Changing either here makes the lists differ and the menu rebuild each
                // time.
                item->setEnabled(false);
                item->setToolTip(*theme.problem);
            } else if (plainTitle(*item) != theme.name) {
                // The title differs from the stored name when it was shortened, and only then is
                // the longer name needed as a tooltip.
                item->setToolTip(Platform::DisplayNames::shortened(theme.name, Platform::DisplayNames::uncut));
            }
            group->addAction(item);
            menu.addAction(item);
        }
    }
    // Done even when the list was kept, since the current theme can change without the list
    // changing. If no theme has the current id, no item is checked.
    for (QAction* item : menu.actions())
        item->setChecked(item->data().toString() == snapshot.currentThemeID);
}

} // namespace

// A toggle with a fixed title. The mark comes from the snapshot while the action flips the live
// setting, so `checked`, `read` and `write` must all concern the same setting.
MenuEntry settingCheckItem(const QPointer<AppState>& weak, const char* title, KeyEquivalent key,
                           MenuEntry::Condition checked, bool (Settings::*read)() const, void (Settings::*write)(bool))
{
    Entry entry = Entry::item(QString::fromUtf8(title), key, [weak, read, write] {
        if (weak)
            (weak->settings().*write)(!(weak->settings().*read)());
    });
    entry.checked = checked;
    return entry;
}

QList<MenuEntry> view(MainMenuBar& bar)
{
    const QPointer<AppState> weak(&bar.state());
    // Makes the action for one zoom step: zoom(1.0) returns a function that enlarges by one step
    // when chosen, zoom(-1.0) one that reduces.
    const auto zoom = [weak](double step) {
        return [weak, step] {
            if (weak)
                weak->zoom(step);
        };
    };

    Entry graph = Entry::item(
        QStringLiteral("Relationship Graph"), K::key(u'g', K::option | K::command),
        [weak] {
            if (weak)
                weak->setGraphVisible(!weak->graphVisible());
        },
        [](const MenuSnapshot& s) { return s.hasWorkspace; });
    graph.currentTitle = [weak] {
        return weak && weak->graphVisible() ? QStringLiteral("Hide the Relationship Graph")
                                            : QStringLiteral("Relationship Graph");
    };

    // Starts empty; the items come from refillThemes, which gets the menu and a snapshot at each
    // refill.
    Entry themes = Entry::submenu(QStringLiteral("Theme"), {});
    themes.refill = [weak](QMenu& menu, const MenuSnapshot& snapshot) { refillThemes(weak, menu, snapshot); };

    return {
        panelItem(weak, "Hide Sidebar", "Show Sidebar", K::key(u'1', K::control | K::command), &Settings::showsSidebar,
                  &Settings::setShowsSidebar),
        panelItem(weak, "Hide Outline", "Show Outline", K::key(u'2', K::control | K::command),
                  &Settings::outlineVisible, &Settings::setOutlineVisible, View::sideColumn),
        panelItem(weak, "Hide Styles Bar", "Show Styles Bar", K::key(u'3', K::control | K::command),
                  &Settings::stylesBarVisible, &Settings::setStylesBarVisible),
        settingCheckItem(
            weak, "Word Count", K::none(), [](const MenuSnapshot& s) { return s.wordCountVisible; },
            &Settings::wordCountVisible, &Settings::setWordCountVisible),
        settingCheckItem(
            weak, "Show Line Numbers", K::none(), [](const MenuSnapshot& s) { return s.showsLineNumbers; },
            &Settings::showsLineNumbers, &Settings::setShowsLineNumbers),
        Entry::separator(),
        settingCheckItem(
            weak, "Focus Mode", K::key(u'd', K::shift | K::command), [](const MenuSnapshot& s) { return s.focusMode; },
            &Settings::focusMode, &Settings::setFocusMode),
        settingCheckItem(
            weak, "Typewriter Mode", K::key(u't', K::control | K::command),
            [](const MenuSnapshot& s) { return s.typewriterMode; }, &Settings::typewriterMode,
            &Settings::setTypewriterMode),
        settingCheckItem(
            weak, "Source Mode", K::key(u'/', K::control | K::command),
            [](const MenuSnapshot& s) { return s.rawSourceMode; }, &Settings::rawSourceMode,
            &Settings::setRawSourceMode),
        Entry::separator(),
        graph,
        Entry::separator(),
        Entry::item(QStringLiteral("Zoom In"), K::key(u'=', K::command), zoom(1.0)),
        Entry::item(QStringLiteral("Zoom Out"), K::key(u'-', K::command), zoom(-1.0)),
        Entry::item(QStringLiteral("Actual Size"), K::key(u'0', K::command),
                    [weak] {
                        if (weak)
                            weak->settings().resetFontSize();
                    }),
        Entry::separator(),
        themes,
    };
}

} // namespace Kelvo::MenuTables
