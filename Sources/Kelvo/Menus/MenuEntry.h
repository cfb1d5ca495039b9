#pragma once

#include "Kelvo/Menus/KeyEquivalent.h"
#include "Kelvo/State/MenuSnapshot.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtGui/QIcon>

#include <functional>

class QMenu;

namespace Kelvo {

// One row of a menu's table: title, shortcut, action and declared condition.
struct MenuEntry {
    enum class Kind { item, separator, submenu };
    using Condition = bool (*)(const MenuSnapshot&);

    Kind kind = Kind::item;
    // The English key, places already said the Linux way; shown through the
    // string tables unless `verbatim`.
    QString title;
    QVariantList titleArguments; // for formats such as "Heading %lld"
    bool verbatim = false;
    // Read at every update, for items whose title names what they will do.
    std::function<QString()> currentTitle;
    KeyEquivalent key;
    // Platform sequences for the standard editing items, instead of `key`.
    QList<QKeySequence> standardKeys;
    // None: the item has no receiver and stays disabled.
    std::function<void()> action;
    // Declared disabled unless this holds; none: never disabled.
    Condition enabled = nullptr;
    // Checked for check-mark items.
    Condition checked = nullptr;
    // Whether something can take the action now (the focused widget, say).
    std::function<bool()> available;
    QIcon icon;
    QList<MenuEntry> children;
    // Submenus whose items follow the snapshot: refills them at each update.
    std::function<void(QMenu&, const MenuSnapshot&)> refill;

    static MenuEntry separator() { return {Kind::separator}; }
    static MenuEntry item(QString title, KeyEquivalent key, std::function<void()> action, Condition enabled = nullptr)
    {
        MenuEntry entry;
        entry.title = std::move(title);
        entry.key = key;
        entry.action = std::move(action);
        entry.enabled = enabled;
        return entry;
    }
    static MenuEntry submenu(QString title, QList<MenuEntry> children, Condition enabled = nullptr)
    {
        MenuEntry entry;
        entry.kind = Kind::submenu;
        entry.title = std::move(title);
        entry.children = std::move(children);
        entry.enabled = enabled;
        return entry;
    }
};

} // namespace Kelvo
