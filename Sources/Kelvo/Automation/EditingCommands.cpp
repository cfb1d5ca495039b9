// The editing group, the last asked: the editor, pauses, menus, and the
// dispatch of the settings, capture, paste and export words.

#include "Kelvo/Automation/UIDriver.h"

#include "Kelvo/Automation/AutomationNumbers.h"
#include "Kelvo/Automation/RangeDescription.h"
#include "Kelvo/Automation/UIDump.h"
#include "Kelvo/Menus/MenuCommand.h"
#include "Kelvo/Menus/MenuStateEnforcer.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/OpenDocument.h"

#include <Editor/Localized.h>
#include <Platform/Core/FileURL.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>

namespace Kelvo {

namespace {

using Platform::TextRange;

// "\n" and then "\t" written as a backslash and a letter; nothing else.
QString unescaped(const QString& argument)
{
    QString text = argument;
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    return text;
}

QString pauseFor(const QString& argument)
{
    // The finite-only reader: a pause of "nan" or "inf" would never end the
    // step, so it counts as no number, like "abc".
    const double asked = AutomationNumbers::readDouble(argument).value_or(1.0);
    UIDriver::pendingWait = std::min(asked, UIDriver::longestPause);
    const QString reply = QStringLiteral("wait ") + AutomationNumbers::writeDouble(UIDriver::pendingWait) + u's';
    return asked > UIDriver::longestPause ? reply + QStringLiteral(" (the longest wait)") : reply;
}

QString type(const QString& argument, EditorHandle& handle)
{
    if (MarkdownEngine::MarkdownTextView* textView = handle.textView)
        textView->insertText(unescaped(argument), textView->selectedRange());
    // Counted as written: an escape is two characters.
    return QStringLiteral("inserted ") + QString::number(Platform::graphemeCount(argument))
           + QStringLiteral(" characters");
}

QString mark(const QString& argument, EditorHandle& handle)
{
    MarkdownEngine::MarkdownTextView* textView = handle.textView;
    if (!textView)
        return QStringLiteral("no editor");
    const QString text = unescaped(argument);
    // Not found: in place of the marked text, else the selection.
    textView->setMarkedText(text, TextRange{text.size(), 0}, TextRange{TextRange::notFound, 0});
    return QStringLiteral("marked ") + rangeDescription(textView->markedRange()) + QStringLiteral(" selection ")
           + rangeDescription(textView->selectedRange());
}

QString commit(const QString& argument, EditorHandle& handle)
{
    MarkdownEngine::MarkdownTextView* textView = handle.textView;
    if (!textView)
        return QStringLiteral("no editor");
    textView->insertText(unescaped(argument), TextRange{TextRange::notFound, 0});
    return QStringLiteral("committed selection ") + rangeDescription(textView->selectedRange());
}

QString text(AppState& state)
{
    const OpenDocument* document = state.activeDocument();
    if (!document)
        return QStringLiteral("no active document");
    return QStringLiteral("text[\n") + document->text() + QStringLiteral("\ntext]");
}

QString validate()
{
    if (QMenuBar* mainMenu = UIDump::mainMenu())
        MenuStateEnforcer::simulateMenuDisplay(mainMenu);
    return QStringLiteral("validated menu");
}

// The first item of the list a menu path component names: its title, its
// localized title, or, for "Show X", the localized "Hide X" a toggle shows
// while its thing is shown. Each item is tried with all three in turn.
QAction* matchingItem(const QList<QAction*>& items, const QString& component)
{
    const QString localized = Editor::Localized::string(component);
    const QString showPrefix = QStringLiteral("Show ");
    const std::optional<QString> hidden
        = component.startsWith(showPrefix)
              ? std::optional(Editor::Localized::string(QStringLiteral("Hide ") + component.sliced(showPrefix.size())))
              : std::nullopt;
    for (QAction* item : items) {
        const QString title = plainTitle(*item);
        if (title == component || title == localized || (hidden && title == *hidden))
            return item;
    }
    return nullptr;
}

// Only items built with work to do have an action: a submenu's own item, a
// placeholder or an item made without a receiver has none.
bool hasAction(const QAction& item)
{
    const auto* command = dynamic_cast<const MenuCommand*>(&item);
    return command && command->hasReceiver() && !item.menu();
}

} // namespace

std::optional<QString> UIDriver::editingCommand(const QString& word, const QString& argument, const QStringList& parts,
                                                AppState& state, EditorHandle& handle)
{
    if (word == u"wait")
        return pauseFor(argument);
    if (word == u"dump")
        return QStringLiteral("dump"); // the runner appends a section after every step anyway
    if (word == u"shot")
        return capture(argument, state);
    if (word == u"theme")
        return selectTheme(argument, state);
    if (word == u"set")
        return apply(argument, state);
    if (word == u"pasteHTML")
        return UIDriver::pasteHTML(argument, handle, state);
    if (word == u"pasteImage")
        return UIDriver::pasteImage(argument, handle, state);
    if (word == u"type")
        return type(argument, handle);
    if (word == u"mark")
        return mark(argument, handle);
    if (word == u"commit")
        return commit(argument, handle);
    if (word == u"unmark") {
        if (MarkdownEngine::MarkdownTextView* textView = handle.textView)
            textView->unmarkText();
        return QStringLiteral("unmarked");
    }
    if (word == u"restyle") {
        if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = handle.coordinator())
            coordinator->restyleNow();
        return QStringLiteral("restyled");
    }
    if (word == u"text")
        return text(state);
    if (word == u"select")
        return select(argument, handle);
    if (word == u"menu")
        return performMenu(argument);
    if (word == u"validate")
        return validate();
    if (word == u"export")
        return exportDocument(parts, state, handle);
    if (word == u"printPDF")
        return printPDF(argument, state, handle);
    if (word == u"quit") {
        state.quit();
        return QStringLiteral("quit");
    }
    return std::nullopt;
}

QString UIDriver::select(const QString& argument, EditorHandle& handle)
{
    const QString usage = QStringLiteral("select needs loc,length");
    QList<qint64> numbers;
    for (const QString& piece : argument.split(u',', Qt::SkipEmptyParts))
        if (const std::optional<qint64> number = AutomationNumbers::readInteger(piece))
            numbers << *number;
    MarkdownEngine::MarkdownTextView* textView = handle.textView;
    if (!textView || numbers.size() != 2)
        return usage;
    const qint64 location = numbers[0];
    const qint64 length = numbers[1];
    // A range outside the text is refused rather than clamped: the reply
    // must not claim a selection the editor does not have.
    const qint64 textLength = textView->text().size();
    if (location < 0 || length < 0 || location > textLength || length > textLength - location)
        return usage;
    textView->setSelectedRange(TextRange{qsizetype(location), qsizetype(length)});
    return QStringLiteral("selected %1+%2").arg(location).arg(length);
}

QString UIDriver::performMenu(const QString& path)
{
    QMenuBar* mainMenu = UIDump::mainMenu();
    // Titles, enablement and the recent notes as a user opening the menus sees them.
    if (mainMenu)
        MenuStateEnforcer::simulateMenuDisplay(mainMenu);
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (!mainMenu)
        return QStringLiteral("no main menu");
    if (components.isEmpty())
        return QStringLiteral("no action on ") + path;

    QList<QAction*> items = mainMenu->actions();
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QString& component = components[index];
        QAction* item = matchingItem(items, component);
        if (!item) {
            QStringList titles;
            for (const QAction* each : items)
                titles << plainTitle(*each);
            return QStringLiteral("no item ") + component + QStringLiteral(" in ") + titles.join(QStringLiteral(" | "));
        }
        if (index + 1 < components.size()) {
            // An item without a submenu leaves nothing to look through.
            const QMenu* submenu = item->menu();
            items = submenu ? submenu->actions() : QList<QAction*>();
            continue;
        }
        if (!hasAction(*item))
            return QStringLiteral("no action on ") + path;
        // Sent as the menu would, but whatever the item's enabled state, and
        // without toggling a check mark: the item's own work sets that.
        emit item->triggered(item->isChecked());
        return QStringLiteral("performed ") + path;
    }
    return QStringLiteral("no action on ") + path;
}

} // namespace Kelvo
