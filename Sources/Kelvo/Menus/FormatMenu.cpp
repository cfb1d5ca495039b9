/*
 * Builds the rows of the Format menu as plain data. Small local factories turn a title, a shortcut
 * and a command into a MenuEntry whose closure asks the menu bar for its target editor when the
 * item is chosen. The color, table and callout lists are put together first and then placed in the
 * returned list, whose order is the order on screen. No row here declares a condition, so
 * MenuStateEnforcer does the disabling without a document, recognizing rows by title: a title
 * changed here may need the same change in its tables.
 */
#include "Kelvo/Menus/ColorSwatch.h"
#include "Kelvo/Menus/MainMenuBar.h"

#include <Editor/Localized.h>
#include <MarkdownEngine/MarkdownTextColor.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace Kelvo::MenuTables {

namespace {

using K = KeyEquivalent;
using Entry = MenuEntry;
namespace C = MarkdownEngine::MarkdownEditorCommands;
namespace T = MarkdownEngine::MarkdownTableCommands;
using MarkdownEngine::MarkdownEditorCommand;
using MarkdownEngine::MarkdownTableAlignment;

// Falls back to 1.0 when there is no primary screen. The ratio is read once while the table is
// built, so the swatches are drawn for the screen of that moment.
qreal screenPixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

QList<MenuEntry> format(MainMenuBar& bar)
{
    // The target handle is looked up when the item is chosen.
    const QPointer<MainMenuBar> weak(&bar);
    // Works in two stages: the outer call fixes the command, and the closure it returns becomes
    // the row's action. Once the menu bar is destroyed the QPointer is null and the action does
    // nothing.
    const auto send = [weak](MarkdownEditorCommand command) {
        return [weak, command] {
            if (weak)
                weak->targetEditor().perform(command);
        };
    };
    // The title is an English key and is not translated here; MainMenuBar::build() looks it up.
    // The captures by reference are only used during this call, since the stored closure comes
    // from send(), which captures by value.
    const auto item = [&](const char* title, KeyEquivalent key, MarkdownEditorCommand command) {
        return Entry::item(QString::fromUtf8(title), key, send(std::move(command)));
    };
    // Table commands travel inside C::TableCommand, so they reach the editor through the same
    // perform() as the other commands.
    const auto table = [&](const char* title, MarkdownEngine::MarkdownTableCommand command) {
        return item(title, K::none(), C::TableCommand{std::move(command)});
    };
    // Copying is a separate call on the editor handle, not a command for perform(), so it needs
    // its own factory with the same null check.
    const auto copyTable = [weak](MarkdownEngine::MarkdownTableCopyFormat format) {
        return [weak, format] {
            if (weak)
                weak->targetEditor().copyTable(format);
        };
    };
    // Captures only the format, so no date is fixed while the menu is built.
    const auto insertDate = [weak](Editor::KelvoDateFormat format) {
        return [weak, format] {
            if (weak)
                weak->targetEditor().insertDate(format);
        };
    };

    QList<Entry> colors;
    const qreal ratio = screenPixelRatio();
    // One color supplies the title, the hex value inside the command and the swatch, which keeps
    // the three in step.
    for (const auto color : MarkdownEngine::MarkdownTextColors::allCases) {
        Entry entry = Entry::item(MarkdownEngine::MarkdownTextColors::title(color), K::none(),
                                  send(C::TextColor{MarkdownEngine::MarkdownTextColors::hex(color)}));
        entry.icon = colorSwatch(MarkdownEngine::MarkdownTextColors::color(color), ratio);
        colors << entry;
    }
    // Removing a color is the same command with no value in it.
    colors << Entry::separator() << item("Remove Color", K::none(), C::TextColor{std::nullopt});

    // Insert Table and Tidy Table are editor commands in their own right and use item(). The row,
    // column and alignment steps are table commands and need table() to wrap them.
    const QList<Entry> tableItems = {
        item("Insert Table", K::none(), C::Table{3, 3}),
        item("Tidy Table", K::none(), C::TableEdit{}),
        Entry::submenu(
            QStringLiteral("Copy Table As"),
            {Entry::item(QStringLiteral("CSV"), K::none(), copyTable(MarkdownEngine::MarkdownTableCopyFormat::csv)),
             Entry::item(QStringLiteral("HTML"), K::none(), copyTable(MarkdownEngine::MarkdownTableCopyFormat::html))}),
        Entry::separator(),
        Entry::submenu(QStringLiteral("Align Column"), {table("Left", T::AlignColumn{MarkdownTableAlignment::left}),
                                                        table("Center", T::AlignColumn{MarkdownTableAlignment::center}),
                                                        table("Right", T::AlignColumn{MarkdownTableAlignment::right})}),
        table("Insert Row Above", T::InsertRowAbove{}),
        table("Insert Row Below", T::InsertRowBelow{}),
        table("Delete Row", T::DeleteRow{}),
        Entry::separator(),
        table("Insert Column Before", T::InsertColumnBefore{}),
        table("Insert Column After", T::InsertColumnAfter{}),
        table("Delete Column", T::DeleteColumn{}),
        Entry::separator(),
        table("Move Row Up", T::MoveRowUp{}),
        table("Move Row Down", T::MoveRowDown{}),
        table("Move Column Left", T::MoveColumnLeft{}),
        table("Move Column Right", T::MoveColumnRight{}),
    };

    QList<Entry> callouts;
    // The enforcer reads the same allCases for its callout titles, so a new kind is picked up in
    // both places.
    for (const auto kind : MarkdownEngine::MarkdownCallouts::allCases)
        callouts << Entry::item(MarkdownEngine::MarkdownCallouts::title(kind), K::none(), send(C::Callout{kind}));

    // The title stays one key for all levels and the number goes in as an argument: heading(2, …)
    // looks up "Heading %lld" with {2}. The enforcer lists levels 1 to 3 itself, so a further
    // level must be added there too.
    const auto heading = [&](int level, KeyEquivalent key) {
        Entry entry = item("Heading %lld", key, C::Heading{level});
        entry.titleArguments = {level};
        return entry;
    };

    // Shortcuts use the design's modifiers and are remapped by KeyEquivalent::sequence(): Body,
    // with control and command, becomes Meta+Ctrl+0. Rows that share a letter differ by Shift, as
    // the two lists do with "l". Each combination must stay unique among the menus, because Qt
    // does not trigger an item whose shortcut is ambiguous.
    return {
        item("Bold", K::key(u'b', K::command), C::Bold{}),
        item("Italic", K::key(u'i', K::command), C::Italic{}),
        item("Strikethrough", K::key(u'x', K::shift | K::command), C::Strikethrough{}),
        item("Highlight", K::key(u'h', K::shift | K::command), C::Highlight{}),
        item("Inline Code", K::key(u'e', K::command), C::InlineCode{}),
        Entry::submenu(QStringLiteral("Text Color"), colors),
        Entry::separator(),
        heading(1, K::key(u'1', K::command)),
        heading(2, K::key(u'2', K::command)),
        heading(3, K::key(u'3', K::command)),
        item("Body", K::key(u'0', K::control | K::command), C::Heading{0}),
        Entry::separator(),
        item("Bulleted List", K::key(u'l', K::command), C::BulletList{}),
        item("Numbered List", K::key(u'l', K::shift | K::command), C::OrderedList{}),
        item("To-Do", K::key(u't', K::shift | K::command), C::TaskList{}),
        item("Quote", K::key(u'\'', K::command), C::Blockquote{}),
        Entry::separator(),
        item("Link", K::key(u'k', K::command), C::Link{}),
        item("Image", K::key(u'i', K::shift | K::command), C::Image{}),
        Entry::submenu(QStringLiteral("Table"), tableItems),
        item("Code Block", K::key(u'c', K::shift | K::command), C::CodeBlock{}),
        item("Math Block", K::none(), C::BlockLatex{}),
        item("Divider", K::none(), C::ThematicBreak{}),
        Entry::separator(),
        Entry::submenu(QStringLiteral("Footnotes"), {item("Insert Footnote", K::none(), C::Footnote{}),
                                                     item("Renumber Footnotes", K::none(), C::RenumberFootnotes{})}),
        item("YAML Front Matter", K::none(), C::FrontMatter{QStringLiteral("title")}),
        Entry::submenu(QStringLiteral("Callout"), callouts),
        Entry::separator(),
        item("Move Line Up", K::arrowKey(K::Arrow::up, K::option | K::command), C::MoveLinesUp{}),
        item("Move Line Down", K::arrowKey(K::Arrow::down, K::option | K::command), C::MoveLinesDown{}),
        Entry::separator(),
        Entry::submenu(QStringLiteral("Insert Date"), {Entry::item(QStringLiteral("Short Date"), K::none(),
                                                                   insertDate(Editor::KelvoDateFormat::short_)),
                                                       Entry::item(QStringLiteral("Date and Time"), K::none(),
                                                                   insertDate(Editor::KelvoDateFormat::dateAndTime))}),
    };
}

} // namespace Kelvo::MenuTables
