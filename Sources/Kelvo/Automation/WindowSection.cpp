// The window section of the dump: every window with its toolbar and view
// tree, then the menu bar with each item's state after the menus' own
// update has run as if the user had opened them.

#include "Kelvo/Automation/UIDump.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/ViewTreeDumper.h"
#include "Kelvo/Menus/KeyEquivalent.h"
#include "Kelvo/Menus/MenuCommand.h"
#include "Kelvo/Menus/MenuStateEnforcer.h"

#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>

#include <functional>

namespace Kelvo {

namespace {

// Each entry reads objectName[title], for example save[Save]. A toolbar with nothing to list still
// gets its line, with no entries after the colon.
QString toolbarLine(const QToolBar& toolbar)
{
    QStringList entries;
    for (const QAction* item : toolbar.actions()) {
        // Items left out of the toolbar (hidden) are not in it; separators
        // are spacing, not items.
        if (!item->isVisible() || item->isSeparator())
            continue;
        entries << item->objectName() + u'[' + plainTitle(*item) + u']';
    }
    return QStringLiteral("  toolbar: ") + entries.join(QStringLiteral(", ")) + u'\n';
}

// Returns the shortcut with a space in front, or an empty string, so that walk can append the
// result without testing it.
QString shortcutText(const QAction& item)
{
    const QKeySequence sequence = item.shortcut();
    if (sequence.isEmpty())
        return {};
    // Only the first chord of a multi-chord shortcut is shown. The empty check above is what keeps
    // index 0 in range.
    const QKeyCombination combination = sequence[0];
    // The modifiers are written by modifierNames, so only the bare key goes to QKeySequence; the
    // whole combination would name them twice.
    return u' ' + UIDump::modifierNames(KeyEquivalent::modifiersOf(combination.keyboardModifiers()))
           + QKeySequence(combination.key()).toString(QKeySequence::PortableText);
}

// The property holds a QPointer, so a menu without the property and a menu whose delegate has been
// deleted both give null.
QObject* delegateOf(const QObject* menu)
{
    return menu->property(MenuStateEnforcer::delegateProperty).value<QPointer<QObject>>().data();
}

// Appends to the text passed in, two spaces of indent per depth, and puts a submenu's lines
// straight after its own item: an item at depth 2 starts after four spaces. Item states are read
// as they stand, so menuSection has to simulate the display first. The recursion relies on the
// menus forming a tree.
void walk(const QList<QAction*>& items, int depth, QString& text)
{
    const QString indent(2 * depth, u' ');
    for (QAction* item : items) {
        if (item->isSeparator()) {
            text += indent + QStringLiteral("--\n");
            continue;
        }
        QString line = indent + plainTitle(*item) + shortcutText(*item);
        line += QStringLiteral(" enabled=") + AutomationNumbers::writeBool(item->isEnabled());
        // A plain QAction fails the cast and is reported as "responder", just like a MenuCommand
        // without a receiver.
        const auto* command = dynamic_cast<const MenuCommand*>(item);
        line += command && command->hasReceiver() ? QStringLiteral(" direct") : QStringLiteral(" responder");
        if (item->isCheckable() && item->isChecked())
            line += QStringLiteral(" [x]");
        QMenu* submenu = item->menu();
        if (submenu)
            if (const QObject* delegate = delegateOf(submenu))
                line += QStringLiteral(" owner=") + ViewTreeDumper::typeName(delegate);
        line += QStringLiteral(" action=") + (item->objectName().isEmpty() ? QStringLiteral("nil") : item->objectName())
                + u'\n';
        text += line;
        if (submenu)
            walk(submenu->actions(), depth + 1, text);
    }
}

} // namespace

// The order is fixed by the tests below, not by the caller: shift and option together give
// "Alt+Shift+". Each name ends in a plus so that the key can follow directly; no modifiers give an
// empty string.
QString UIDump::modifierNames(unsigned modifiers)
{
    QString text;
    if (modifiers & KeyEquivalent::command)
        text += QStringLiteral("Ctrl+");
    if (modifiers & KeyEquivalent::option)
        text += QStringLiteral("Alt+");
    if (modifiers & KeyEquivalent::shift)
        text += QStringLiteral("Shift+");
    if (modifiers & KeyEquivalent::control)
        text += QStringLiteral("Meta+");
    return text;
}

// A window-modal window counts as a sheet only with a parent; without one there is no window for
// it to be attached to.
bool UIDump::isSheet(const QWidget* window)
{
    return window->windowType() == Qt::Sheet || (window->windowModality() == Qt::WindowModal && window->parentWidget());
}

// The outer loop runs over the platform windows because topLevelWidgets promises no order. A
// widget that has no platform window yet is left out, while a hidden one that has its window stays
// in, so callers test visibility themselves.
QList<QWidget*> UIDump::windows()
{
    // Platform windows are listed in the order they were made; widgets are
    // matched to theirs.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    QList<QWidget*> result;
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        for (QWidget* widget : widgets) {
            if (widget->windowHandle() != window)
                continue;
            const Qt::WindowType type = widget->windowType();
            if (type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
                result << widget;
            // A platform window belongs to one widget, so the search ends at the match even when
            // its type was filtered out.
            break;
        }
    }
    return result;
}

QMenuBar* UIDump::mainMenu()
{
    // menuWidget is asked instead of menuBar, because QMainWindow::menuBar creates an empty bar
    // when there is none, and a dump must not change the window.
    for (QWidget* window : windows())
        if (const auto* main = qobject_cast<QMainWindow*>(window))
            if (auto* bar = qobject_cast<QMenuBar*>(main->menuWidget()))
                return bar;
    return nullptr;
}

QString UIDump::windowSection()
{
    QString text = QStringLiteral("\n== windows ==\n");
    const QWidget* active = QApplication::activeWindow();
    for (QWidget* window : windows()) {
        text += ViewTreeDumper::typeName(window) + QStringLiteral(" \"") + window->windowTitle()
                + QStringLiteral("\" frame=") + ViewTreeDumper::frameText(window->frameGeometry())
                + QStringLiteral(" visible=") + AutomationNumbers::writeBool(window->isVisible())
                + QStringLiteral(" key=") + AutomationNumbers::writeBool(window == active) + QStringLiteral(" sheet=")
                + AutomationNumbers::writeBool(isSheet(window)) + u'\n';
        text += QStringLiteral("  windowID=")
                + (window->objectName().isEmpty() ? QStringLiteral("-") : window->objectName()) + u'\n';
        // Only a direct child counts, so a toolbar nested deeper in the content is not taken for
        // the window's own. The first one found is the one listed.
        if (const auto* main = qobject_cast<const QMainWindow*>(window))
            if (const auto* toolbar = main->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
                text += toolbarLine(*toolbar);
        text += ViewTreeDumper::dump(window, ViewTreeDumper::windowDepthLimit);
    }
    // The menus come last: simulating their display runs code that may change state, and the
    // window lines are already written by then.
    return text + menuSection();
}

QString UIDump::menuSection()
{
    QMenuBar* menuBar = mainMenu();
    // This has to precede every read below, or the item states would be those of the last real
    // opening. Without a menu bar nothing is simulated, yet the enforcer line is still written
    // from the values it holds.
    if (menuBar)
        MenuStateEnforcer::simulateMenuDisplay(menuBar);
    QString text = QStringLiteral("\n== menus ==\n");
    // Unset is a third state, written "-", so that it can't be mistaken for false.
    const std::optional<bool> saveEnabled = MenuStateEnforcer::lastSaveEnabled;
    text += QStringLiteral("enforcer: touched=") + QString::number(MenuStateEnforcer::lastTouched)
            + QStringLiteral(" saveEnabled=")
            + (saveEnabled ? AutomationNumbers::writeBool(*saveEnabled) : QStringLiteral("-")) + u'\n';
    if (!menuBar)
        return text + QStringLiteral("(no main menu)\n");
    const QObject* delegate = delegateOf(menuBar);
    text += QStringLiteral("delegate: ") + (delegate ? ViewTreeDumper::typeName(delegate) : QStringLiteral("nil"))
            + u'\n';
    walk(menuBar->actions(), 0, text);
    return text;
}

} // namespace Kelvo
