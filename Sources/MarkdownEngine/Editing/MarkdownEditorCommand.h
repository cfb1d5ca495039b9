/*
 * Describes editor commands as plain values that can be stored, compared and passed on before any
 * text is touched. Each command is a small struct holding just its own arguments, and a variant
 * holds exactly one of them at a time. Table commands form a variant of their own, which
 * TableCommand carries as one case of MarkdownEditorCommand. Code that receives a command asks for
 * its case with is, or reads its arguments through as.
 */
#pragma once

#include <MarkdownEngine/MarkdownCallout.h>
#include <MarkdownEngine/Parser/MarkdownTable.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>
#include <variant>

namespace MarkdownEngine {

// The table editing commands carried by MarkdownEditorCommand's tableCommand.
namespace MarkdownTableCommands {
struct AlignColumn {
    // The default is none, an alignment that can be carried here but is not among those all()
    // lists.
    MarkdownTableAlignment alignment = MarkdownTableAlignment::none;
    friend bool operator==(const AlignColumn&, const AlignColumn&) = default;
};
// Defines a command without arguments. Its type is its whole meaning, so two values of the same
// one are always equal.
#define KELVO_TABLE_COMMAND(Name)                                                                                      \
    struct Name {                                                                                                      \
        friend bool operator==(const Name&, const Name&) = default;                                                    \
    };
// The order of these lines has no effect on the case numbers; the template arguments of
// MarkdownTableCommand set them.
KELVO_TABLE_COMMAND(InsertRowAbove)
KELVO_TABLE_COMMAND(InsertRowBelow)
KELVO_TABLE_COMMAND(DeleteRow)
KELVO_TABLE_COMMAND(InsertColumnBefore)
KELVO_TABLE_COMMAND(InsertColumnAfter)
KELVO_TABLE_COMMAND(DeleteColumn)
KELVO_TABLE_COMMAND(MoveRowUp)
KELVO_TABLE_COMMAND(MoveRowDown)
KELVO_TABLE_COMMAND(MoveColumnLeft)
KELVO_TABLE_COMMAND(MoveColumnRight)
#undef KELVO_TABLE_COMMAND
} // namespace MarkdownTableCommands

// The variant's index is the case number.
struct MarkdownTableCommand
    : std::variant<MarkdownTableCommands::AlignColumn, MarkdownTableCommands::InsertRowAbove,
                   MarkdownTableCommands::InsertRowBelow, MarkdownTableCommands::DeleteRow,
                   MarkdownTableCommands::InsertColumnBefore, MarkdownTableCommands::InsertColumnAfter,
                   MarkdownTableCommands::DeleteColumn, MarkdownTableCommands::MoveRowUp,
                   MarkdownTableCommands::MoveRowDown, MarkdownTableCommands::MoveColumnLeft,
                   MarkdownTableCommands::MoveColumnRight> {
    using variant::variant;

    // Cases are matched by exact type, and a type that is not in the variant's list does not
    // compile.
    template <typename Case> bool is() const { return std::holds_alternative<Case>(*this); }
    // Null when another case is held. The pointer leads into this command, so it must not be used
    // after the command is gone or has been given another case.
    template <typename Case> const Case* as() const { return std::get_if<Case>(this); }

    // The commands a menu offers, in menu order: every case, with the
    // alignments left, center and right (none is left out).
    static const QList<MarkdownTableCommand>& all();
};

// Every formatting and structural edit the editor can be asked for.
namespace MarkdownEditorCommands {
struct Heading {
    // MarkdownEditingCommands::heading takes a level below 1 as a request for plain lines, so 0 is
    // a meaningful value here.
    int level = 1;
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct TextColor {
    // Absent removes the colour.
    std::optional<QString> color;
    // An absent colour and an empty string compare as different, since the optional is compared
    // before its content.
    friend bool operator==(const TextColor&, const TextColor&) = default;
};
struct Table {
    int rows = 2;
    int columns = 2;
    friend bool operator==(const Table&, const Table&) = default;
};
struct TableCommand {
    // Default-constructed, this holds the first case of its variant, AlignColumn with the
    // alignment none.
    MarkdownTableCommand command;
    friend bool operator==(const TableCommand&, const TableCommand&) = default;
};
struct FrontMatter {
    QString fields;
    friend bool operator==(const FrontMatter&, const FrontMatter&) = default;
};
struct Callout {
    MarkdownCallout kind = MarkdownCallout::note;
    friend bool operator==(const Callout&, const Callout&) = default;
};
struct CodeBlock {
    // The word after the opening fence ("mermaid"); empty for none.
    QString language;
    friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
};
struct InsertText {
    QString text;
    friend bool operator==(const InsertText&, const InsertText&) = default;
};
// The same pattern as for the table commands, under a second macro, so that these structs land in
// this namespace; both macros are undefined after use and do not reach files that include this
// header.
#define KELVO_EDITOR_COMMAND(Name)                                                                                     \
    struct Name {                                                                                                      \
        friend bool operator==(const Name&, const Name&) = default;                                                    \
    };
// A struct's place in this namespace says nothing about its case number: CodeBlock is defined
// before InsertText but is case 23, while InsertText is case 6. A new case put in the middle of
// the variant's list shifts the numbers of all that follow it.
KELVO_EDITOR_COMMAND(Bold)
KELVO_EDITOR_COMMAND(Italic)
KELVO_EDITOR_COMMAND(Strikethrough)
KELVO_EDITOR_COMMAND(Highlight)
KELVO_EDITOR_COMMAND(InlineCode)
KELVO_EDITOR_COMMAND(InlineLatex)
KELVO_EDITOR_COMMAND(BlockLatex)
KELVO_EDITOR_COMMAND(Blockquote)
KELVO_EDITOR_COMMAND(BulletList)
KELVO_EDITOR_COMMAND(OrderedList)
KELVO_EDITOR_COMMAND(TaskList)
KELVO_EDITOR_COMMAND(Indent)
KELVO_EDITOR_COMMAND(Outdent)
KELVO_EDITOR_COMMAND(Link)
KELVO_EDITOR_COMMAND(WikiLink)
KELVO_EDITOR_COMMAND(Image)
KELVO_EDITOR_COMMAND(ThematicBreak)
KELVO_EDITOR_COMMAND(ClearFormatting)
KELVO_EDITOR_COMMAND(ToggleTaskCheckbox)
KELVO_EDITOR_COMMAND(TableEdit)
KELVO_EDITOR_COMMAND(CopyTable)
KELVO_EDITOR_COMMAND(Footnote)
KELVO_EDITOR_COMMAND(RenumberFootnotes)
KELVO_EDITOR_COMMAND(MoveLinesUp)
KELVO_EDITOR_COMMAND(MoveLinesDown)
#undef KELVO_EDITOR_COMMAND
} // namespace MarkdownEditorCommands

// The variant's index is the case number (heading 0 ... moveLinesDown 32).
struct MarkdownEditorCommand
    : std::variant<
          MarkdownEditorCommands::Heading, MarkdownEditorCommands::TextColor, MarkdownEditorCommands::Table,
          MarkdownEditorCommands::TableCommand, MarkdownEditorCommands::FrontMatter, MarkdownEditorCommands::Callout,
          MarkdownEditorCommands::InsertText, MarkdownEditorCommands::Bold, MarkdownEditorCommands::Italic,
          MarkdownEditorCommands::Strikethrough, MarkdownEditorCommands::Highlight, MarkdownEditorCommands::InlineCode,
          MarkdownEditorCommands::InlineLatex, MarkdownEditorCommands::BlockLatex, MarkdownEditorCommands::Blockquote,
          MarkdownEditorCommands::BulletList, MarkdownEditorCommands::OrderedList, MarkdownEditorCommands::TaskList,
          MarkdownEditorCommands::Indent, MarkdownEditorCommands::Outdent, MarkdownEditorCommands::Link,
          MarkdownEditorCommands::WikiLink, MarkdownEditorCommands::Image, MarkdownEditorCommands::CodeBlock,
          MarkdownEditorCommands::ThematicBreak, MarkdownEditorCommands::ClearFormatting,
          MarkdownEditorCommands::ToggleTaskCheckbox, MarkdownEditorCommands::TableEdit,
          MarkdownEditorCommands::CopyTable, MarkdownEditorCommands::Footnote,
          MarkdownEditorCommands::RenumberFootnotes, MarkdownEditorCommands::MoveLinesUp,
          MarkdownEditorCommands::MoveLinesDown> {
    using variant::variant;

    // Asks about the outer case only; which table command a TableCommand holds has to be asked of
    // its command field.
    template <typename Case> bool is() const { return std::holds_alternative<Case>(*this); }
    // Lets a caller test and read in one step, since the result is null for every case but the one
    // held.
    template <typename Case> const Case* as() const { return std::get_if<Case>(this); }
};

} // namespace MarkdownEngine
