/*
 * Checks that the single entry point `edit` sends a command to the right transform with the right
 * arguments. One table pairs commands with a selection and a direct call of the expected
 * transform, and a loop compares the two results on the shared `note`. The same loop asks the
 * three command groups separately, so a command answered by two groups, or by none, fails as well.
 * The remaining tests cover commands that do not apply and the value semantics of commands, the
 * table command list and no-op edits. The selections are offsets into `note`, so a change to that
 * text means working them out again.
 */
#include "EditingNotation.h"

#include <gtest/gtest.h>

#include <set>

using namespace MarkdownEngine;
using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;
namespace C = MarkdownEditorCommands;

namespace {

// Text on which every command has something to do: a task line, a table, a
// footnote, a coloured span.
const QString note = u"# Title\n- [ ] task with **bold**\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                     u"see [^7] and <span style=\"color:red\">red</span>\n\n    last line"_qs;

// One row of the routing table. `transform` calls the editing function directly with literal
// arguments, which makes it the independent answer that the result of `edit` is held against.
struct Route {
    MarkdownEditorCommand command;
    TextRange selection;
    std::function<std::optional<Edit>(const QString&, TextRange)> transform;
};

} // namespace

TEST(Dispatch, EachCommandRunsItsTransform)
{
    // Differs from the built-in fallback "text" in its capital letter, so a dispatcher that
    // dropped the argument would be noticed. Only the rows with a caret can show this, such as
    // InlineCode and InlineLatex at `inLast`, because a non-empty selection is wrapped as it is.
    const QString placeholder = u"Text"_qs;
    // Location and length. The task line starts at offset 8 and its "task" at 14, so 16 with
    // length 4 selects "sk w": a selection inside the item text, past the box and before the bold
    // markers.
    const TextRange inTask{16, 4};
    // The table starts at offset 34, so 42 is a caret just before the last pipe of the header row,
    // in column b.
    const TextRange inTable{42, 0};
    // A caret between "li" and "ne" of the last line. That line is indented by four spaces, which
    // gives Outdent a full step to remove, and it is no list item yet, so TaskList has a marker to
    // add.
    const TextRange inLast{note.size() - 2, 0};
    // A new command needs a row here with a selection on which it changes something, or the checks
    // below fail. Heading and TextColor have two rows each, one that applies a value and one that
    // removes it: level 0 runs with the caret inside "Title", and the empty colour with the caret
    // after the "r" of the red span.
    const Route routes[] = {
        {C::Heading{2}, inTask, [](auto& t, auto s) { return heading(t, s, 2); }},
        {C::Heading{0}, TextRange{3, 0}, [](auto& t, auto s) { return heading(t, s, 0); }},
        {C::TextColor{u"#0090FF"_qs}, inTask,
         [&](auto& t, auto s) { return textColor(t, s, u"#0090FF"_qs, placeholder); }},
        {C::TextColor{std::nullopt}, TextRange{note.indexOf(u">red") + 2, 0},
         [&](auto& t, auto s) { return textColor(t, s, std::nullopt, placeholder); }},
        {C::Table{3, 4}, inLast, [](auto& t, auto s) { return table(t, s, 3, 4); }},
        {C::TableCommand{MarkdownTableCommands::DeleteColumn{}}, inTable,
         [](auto& t, auto s) { return tableEdit(t, s, MarkdownTableCommands::DeleteColumn{}); }},
        {C::FrontMatter{u"title"_qs}, inTask, [](auto& t, auto s) { return frontMatter(t, s, u"title"_qs); }},
        {C::Callout{MarkdownCallout::tip}, inTask, [](auto& t, auto s) { return callout(t, s, MarkdownCallout::tip); }},
        {C::InsertText{u"xyz"_qs}, inTask, [](auto& t, auto s) { return insert(t, s, u"xyz"_qs); }},
        {C::Bold{}, inTask, [&](auto& t, auto s) { return toggleWrap(t, s, u"**"_qs, std::nullopt, placeholder); }},
        {C::Italic{}, inTask, [&](auto& t, auto s) { return toggleWrap(t, s, u"*"_qs, std::nullopt, placeholder); }},
        {C::Strikethrough{}, inTask,
         [&](auto& t, auto s) { return toggleWrap(t, s, u"~~"_qs, std::nullopt, placeholder); }},
        {C::Highlight{}, inTask,
         [&](auto& t, auto s) { return toggleWrap(t, s, u"=="_qs, std::nullopt, placeholder); }},
        {C::InlineCode{}, inLast,
         [&](auto& t, auto s) { return toggleWrap(t, s, u"`"_qs, std::nullopt, placeholder); }},
        {C::InlineLatex{}, inLast,
         [&](auto& t, auto s) { return toggleWrap(t, s, u"$"_qs, std::nullopt, placeholder); }},
        {C::BlockLatex{}, inTask, [](auto& t, auto s) { return blockLatex(t, s); }},
        {C::Blockquote{}, inTask, [](auto& t, auto s) { return blockquote(t, s); }},
        {C::BulletList{}, inTask, [](auto& t, auto s) { return bulletList(t, s); }},
        {C::OrderedList{}, inTask, [](auto& t, auto s) { return orderedList(t, s); }},
        {C::TaskList{}, inLast, [](auto& t, auto s) { return taskList(t, s); }},
        {C::Indent{}, inTask, [](auto& t, auto s) { return indent(t, s, IndentDirection::inward, u"    "_qs); }},
        {C::Outdent{}, inLast, [](auto& t, auto s) { return indent(t, s, IndentDirection::outward, u"    "_qs); }},
        {C::Link{}, inTask, [](auto& t, auto s) { return link(t, s, QString()); }},
        {C::WikiLink{}, inTask, [](auto& t, auto s) { return wikiLink(t, s, QString()); }},
        {C::Image{}, inTask, [](auto& t, auto s) { return image(t, s, QString()); }},
        {C::CodeBlock{}, inTask, [](auto& t, auto s) { return codeBlock(t, s, QString()); }},
        {C::ThematicBreak{}, inTask, [](auto& t, auto s) { return thematicBreak(t, s); }},
        {C::ClearFormatting{}, TextRange{20, 0}, [](auto& t, auto s) { return clearFormatting(t, s); }},
        {C::ToggleTaskCheckbox{}, inTask, [](auto& t, auto s) { return toggleTaskCheckbox(t, s.location); }},
        {C::TableEdit{}, inTable, [](auto& t, auto s) { return tidyTable(t, s); }},
        {C::CopyTable{}, inTable, [](auto&, auto) { return std::optional<Edit>(); }},
        {C::Footnote{}, inTask, [](auto& t, auto s) { return footnote(t, s); }},
        {C::RenumberFootnotes{}, inTask, [](auto& t, auto s) { return renumberFootnotes(t, s); }},
        {C::MoveLinesUp{}, inTask, [](auto& t, auto s) { return moveLines(t, s, -1); }},
        {C::MoveLinesDown{}, inTask, [](auto& t, auto s) { return moveLines(t, s, 1); }},
    };

    // Holds variant indices and not rows, so the second Heading or TextColor row adds nothing to
    // the count.
    std::set<std::size_t> covered;
    for (const Route& route : routes) {
        covered.insert(route.command.index());
        const std::optional<Edit> expected = route.transform(note, route.selection);
        const std::optional<Edit> actual = edit(route.command, note, route.selection, placeholder);
        // Compared as marked text, so one check covers both the text and the selection, and a
        // failure prints the two in readable form. An absent edit becomes "(none)" on either side.
        EXPECT_EQ(show(actual), show(expected)) << "command " << route.command.index();
        // Every command but copyTable changes something on this note.
        EXPECT_EQ(actual.has_value(), !route.command.is<C::CopyTable>()) << "command " << route.command.index();
        // Equality with the expected edit is not enough, as both could hand back the note
        // untouched. A changed selection with the same text still counts as an effect.
        if (actual) {
            EXPECT_TRUE(actual->text != note || actual->selection != route.selection)
                << "command " << route.command.index();
        }

        // Exactly one group answers, and `edit` gives its answer.
        const int groups = int(inlineEdit(route.command, note, route.selection, placeholder).has_value())
                           + int(blockEdit(route.command, note, route.selection).has_value())
                           + int(structureEdit(route.command, note, route.selection).has_value());
        // The sum also catches an overlap that `edit` would hide by returning the first answer it
        // gets. CopyTable is the row where the sum has to be 0.
        EXPECT_EQ(groups, actual ? 1 : 0) << "command " << route.command.index();
    }
    // Ties the table to the command variant: an alternative added there without a row here makes
    // the sizes differ.
    EXPECT_EQ(covered.size(), std::variant_size_v<MarkdownEditorCommand::variant>);
}

TEST(Dispatch, CommandsThatDoNotApplyGiveNoEdit)
{
    // The caret is in the table, so it is the command itself that yields no edit, not the place.
    EXPECT_FALSE(edit(C::CopyTable{}, note, TextRange{42, 0}, u"text"_qs));
    // Offset 2 is in the heading on the first line. That one place has no box to toggle, no table
    // row to move and no line above to swap with, which serves this check and the two after it.
    EXPECT_FALSE(edit(C::ToggleTaskCheckbox{}, note, TextRange{2, 0}, u"text"_qs));
    EXPECT_FALSE(edit(C::TableCommand{MarkdownTableCommands::MoveRowUp{}}, note, TextRange{2, 0}, u"text"_qs));
    EXPECT_FALSE(edit(C::MoveLinesUp{}, note, TextRange{2, 0}, u"text"_qs));
    // An empty placeholder does not produce empty markers: the word "text" is put in and selected.
    EXPECT_EQ(show(edit(C::Bold{}, u"a"_qs, TextRange{1, 0}, QString())), u"a**«text»**");
}

TEST(Commands, EqualityListAndNoop)
{
    EXPECT_EQ(MarkdownEditorCommand(C::Heading{2}), MarkdownEditorCommand(C::Heading{2}));
    // The payload takes part in the comparison, not just the kind of command. The alignment pair
    // below checks the same one level deeper, through the nested table command.
    EXPECT_NE(MarkdownEditorCommand(C::Heading{2}), MarkdownEditorCommand(C::Heading{3}));
    EXPECT_NE(
        MarkdownEditorCommand(C::TableCommand{MarkdownTableCommands::AlignColumn{MarkdownTableAlignment::left}}),
        MarkdownEditorCommand(C::TableCommand{MarkdownTableCommands::AlignColumn{MarkdownTableAlignment::right}}));

    // The list holds ready-made values, so a command with a parameter appears once per offered
    // value. Alignment `none` is a valid value but is not offered. The checks on the first and
    // last entry pin the order at both ends.
    const QList<MarkdownTableCommand>& all = MarkdownTableCommand::all();
    EXPECT_EQ(all.size(), 13);
    EXPECT_FALSE(all.contains(MarkdownTableCommand(MarkdownTableCommands::AlignColumn{MarkdownTableAlignment::none})));
    EXPECT_EQ(all.front(), MarkdownTableCommand(MarkdownTableCommands::InsertRowAbove{}));
    EXPECT_EQ(all.back(), MarkdownTableCommand(MarkdownTableCommands::AlignColumn{MarkdownTableAlignment::right}));

    // Both parts must be empty for a no-op. A range of length 1 with no text is a change, and so
    // is one character of text at an empty range.
    EXPECT_TRUE((Edit{QString(), TextRange{0, 0}}).isNoop());
    EXPECT_FALSE((Edit{QString(), TextRange{0, 1}}).isNoop());
    EXPECT_FALSE((Edit{u"x"_qs, TextRange{0, 0}}).isNoop());
}
