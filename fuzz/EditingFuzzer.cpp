// Every editing command on a random note and selection. Checks that the
// returned selection lies inside the returned text, and that a command that
// gives an edit is repeatable.

#include "FuzzSupport.h"

#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>

using namespace MarkdownEngine;
using namespace MarkdownEngine::MarkdownEditingCommands;
namespace C = MarkdownEditorCommands;

namespace {

// The input picks a command by its index here, so adding, removing or reordering entries changes
// which commands a saved input runs.
QList<MarkdownEditorCommand> everyCommand()
{
    QList<MarkdownEditorCommand> commands;
    // Markdown headings run from 1 to 6, so 0 and 7 try the levels just outside.
    for (int level = 0; level <= 7; ++level)
        commands.append(C::Heading{level});
    commands << C::TextColor{std::nullopt} << C::TextColor{QStringLiteral("#E5484D")} << C::Table{0, 0}
             << C::Table{2, 3};
    for (const MarkdownTableCommand& which : MarkdownTableCommand::all())
        commands.append(C::TableCommand{which});
    // The inserted text holds a two-unit line break and an emoji that takes two UTF-16 units, so a
    // selection counted in characters instead of units would come out wrong.
    commands << C::FrontMatter{QStringLiteral("title\ndate")} << C::InsertText{QStringLiteral("\r\n😀")};
    for (const MarkdownCallout kind : MarkdownCallouts::allCases)
        commands.append(C::Callout{kind});
    commands << C::Bold{} << C::Italic{} << C::Strikethrough{} << C::Highlight{} << C::InlineCode{} << C::InlineLatex{}
             << C::BlockLatex{} << C::Blockquote{} << C::BulletList{} << C::OrderedList{} << C::TaskList{}
             << C::Indent{} << C::Outdent{} << C::Link{} << C::WikiLink{} << C::Image{} << C::CodeBlock{}
             << C::ThematicBreak{} << C::ClearFormatting{} << C::ToggleTaskCheckbox{} << C::TableEdit{}
             << C::CopyTable{} << C::Footnote{} << C::RenumberFootnotes{} << C::MoveLinesUp{} << C::MoveLinesDown{};
    return commands;
}

// No result means the command gave no edit, which passes.
void checkEdit(const std::optional<Edit>& result, const char* what)
{
    if (result)
        Fuzz::check(Fuzz::isInside(result->selection, result->text.size()), what, Fuzz::describe(result->selection));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QList<MarkdownEditorCommand> commands = everyCommand();
    Fuzz::Input input(data, size);
    const uint8_t which = input.byte();
    // Gives 1 to 4 steps, as the remainder is taken before the addition.
    const uint8_t count = input.byte() % 4 + 1;
    const uint16_t first = input.word();
    const uint16_t second = input.word();
    const QString text = input.remainingText();
    const qsizetype length = text.size();

    // The remainder is by length + 1 so that a caret after the last unit is possible, and an empty
    // text gives 0. With length 10, first 25 and second 20, the location is 25 % 11 = 3 and the
    // selected length 20 % 8 = 4. Either end may fall inside a surrogate pair.
    const qsizetype location = length ? first % (length + 1) : 0;
    const TextRange selection{location, second % (length - location + 1)};

    // A few commands in a row, each on the previous one's result, as a writer applies them.
    QString current = text;
    TextRange currentSelection = selection;
    for (int step = 0; step < count; ++step) {
        // Steps 17 entries at a time and wraps around, so a run mixes distant commands instead of
        // neighbours.
        const MarkdownEditorCommand& command = commands[(which + step * 17) % commands.size()];
        const std::optional<Edit> result = edit(command, current, currentSelection, QStringLiteral("text"));
        checkEdit(result, "the selection left the text");
        // The text and selection stay as they were, and the next command runs on them.
        if (!result)
            continue;
        const std::optional<Edit> again = edit(command, current, currentSelection, QStringLiteral("text"));
        Fuzz::check(again && *again == *result, "a command gave two different edits");
        current = result->text;
        currentSelection = result->selection;
    }

    // From here on the checks use the original text and selection, not what the commands above
    // left.
    for (const TextRange line : lineRanges(text, selection))
        Fuzz::check(Fuzz::isInside(line, length), "line range outside the text", Fuzz::describe(line));
    checkEdit(toggleTaskCheckbox(text, location), "the checkbox edit's selection left the text");
    checkEdit(indent(text, selection, IndentDirection::outward, QStringLiteral("\t")), "outdent left the text");
    return 0;
}
