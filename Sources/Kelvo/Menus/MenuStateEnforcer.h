#pragma once

#include "Kelvo/State/MenuSnapshot.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariantList>
#include <QtWidgets/QMenuBar>

#include <functional>
#include <optional>

class QAction;
class QMenu;

namespace Kelvo {

// The second layer of menu validation. It sets the enabled state and check
// marks of the items it knows, found by their displayed titles, each time a
// menu of the main menu is about to show (after the menu bar's own update,
// which is connected first), after every snapshot report and after every
// change of the active note (Qt asks nothing before a shortcut fires). It
// also rebuilds "Open Recent" from the snapshot's recent notes.
class MenuStateEnforcer final : public QObject {
public:
    // The state is reached only through these (`menuStateActions` in
    // ViewWiring.h); each holds it weakly.
    struct Actions {
        std::function<MenuSnapshot()> snapshot;
        std::function<void(const Platform::FileURL&)> open;
        std::function<void()> clearRecents;
        // Whether a daily note exists in the direction; none: never.
        std::function<bool(int)> canStepDailyNote;
    };
    // The English key and its arguments to the displayed text.
    using Localize = std::function<QString(const QString&, const QVariantList&)>;
    using Condition = bool (*)(const MenuSnapshot&);

    MenuStateEnforcer(QMenuBar* mainMenu, Actions actions, Localize localize, QObject* parent = nullptr);

    // Takes over every menu of the main menu not yet adopted.
    void adopt();
    void refresh();

    // Asks every menu of the main menu, depth first, to update as if shown.
    static void simulateMenuDisplay(QMenuBar* mainMenu);
    // The first item, depth first in item order, whose title is exactly `title`.
    static QAction* firstItem(const QString& title, QMenuBar* mainMenu);

    // For the automation channel's dump: items whose enabled state the last
    // refresh set, and the enabled state of the first item titled "Save".
    static inline int lastTouched = 0;
    static inline std::optional<bool> lastSaveEnabled;
    // Each adopted menu names its enforcer in this property (a
    // QPointer<QObject>), so the dump can tell which menus have one.
    static constexpr const char* delegateProperty = "menuDelegate";

private:
    void adopt(QMenu* menu);
    void apply(QMenu* menu, const MenuSnapshot& snapshot);
    void apply(QAction* item, QMenu* holder, const MenuSnapshot& snapshot);
    void rebuildRecents(QMenu* menu, const MenuSnapshot& snapshot);
    static bool canPerform(const QAction* item);
    template <typename Value>
    QHash<QString, Value> byDisplayedTitle(const QList<std::pair<QString, Value>>& table) const;

    QPointer<QMenuBar> m_mainMenu;
    Actions m_actions;
    Localize m_localize;
    QSet<const QMenu*> m_adopted;
    QHash<QString, Condition> m_enablement;
    QHash<QString, int> m_dailySteps;
    QHash<QString, Condition> m_toggles;
    QSet<QString> m_documentItems;
    QSet<QString> m_calloutItems;
    QString m_calloutTitle;
    QString m_openRecentTitle;
    QString m_themeTitle;
};

} // namespace Kelvo
