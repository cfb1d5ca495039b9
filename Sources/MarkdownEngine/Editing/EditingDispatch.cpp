/*
 * Maps an editor command to the function that computes its text change and returns the resulting
 * Edit, or nullopt when no branch matches. Control enters at edit: the inline cases go to
 * inlineEdit, other commands are tried in blockEdit, and the checkbox toggle reaches structureEdit
 * last. Nothing is remembered between calls; text and selection are passed on as received, so
 * bounds are left to the functions called.
 */
#include "EditingText.h"
#include "MarkdownEditingCommands.h"

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// Passed for both directions, so Indent and Outdent work with the same unit.
const QString fourSpaces = u"    "_qs;

// The fold over || stops at the first case that matches.
template <typename... Cases> bool isOneOf(const MarkdownEditorCommand& command)
{
    return (command.is<Cases>() || ...);
}

} // namespace

std::optional<Edit> inlineEdit(const MarkdownEditorCommand& command, const QString& text, TextRange selection,
                               const QString& placeholder)
{
    using namespace MarkdownEditorCommands;
    // The pointer is null when the command holds another case, so the payload is read only inside
    // the branch.
    if (const auto* color = command.as<TextColor>())
        return textColor(text, selection, color->color, placeholder);
    if (command.is<Bold>())
        return bold(text, selection, placeholder);
    if (command.is<Italic>())
        return italic(text, selection, placeholder);
    if (command.is<Strikethrough>())
        return strikethrough(text, selection, placeholder);
    if (command.is<Highlight>())
        return highlight(text, selection, placeholder);
    if (command.is<InlineCode>())
        return inlineCode(text, selection, placeholder);
    if (command.is<InlineLatex>())
        return inlineLatex(text, selection, placeholder);
    // Links, wiki links and images get an empty string here, so the caller's placeholder has no
    // effect on them.
    if (command.is<Link>())
        return link(text, selection, QString());
    if (command.is<WikiLink>())
        return wikiLink(text, selection, QString());
    if (command.is<Image>())
        return image(text, selection, QString());
    if (command.is<ClearFormatting>())
        return clearFormatting(text, selection);
    // A new inline case needs a branch above and an entry in the list in edit; with the branch
    // alone, edit would send it to blockEdit instead.
    return std::nullopt;
}

// Functions that return a plain Edit, such as codeBlock, have it wrapped in the optional on
// return.
std::optional<Edit> blockEdit(const MarkdownEditorCommand& command, const QString& text, TextRange selection)
{
    using namespace MarkdownEditorCommands;
    if (const auto* which = command.as<Heading>())
        return heading(text, selection, which->level);
    if (const auto* which = command.as<Table>())
        return table(text, selection, which->rows, which->columns);
    if (const auto* which = command.as<TableCommand>())
        return tableEdit(text, selection, which->command);
    if (const auto* which = command.as<FrontMatter>())
        return frontMatter(text, selection, which->fields);
    if (const auto* which = command.as<Callout>())
        return callout(text, selection, which->kind);
    if (const auto* which = command.as<InsertText>())
        return insert(text, selection, which->text);
    if (command.is<BlockLatex>())
        return blockLatex(text, selection);
    if (command.is<Blockquote>())
        return blockquote(text, selection);
    if (command.is<BulletList>())
        return bulletList(text, selection);
    if (command.is<OrderedList>())
        return orderedList(text, selection);
    if (command.is<TaskList>())
        return taskList(text, selection);
    if (command.is<Indent>())
        return indent(text, selection, IndentDirection::inward, fourSpaces);
    if (command.is<Outdent>())
        return indent(text, selection, IndentDirection::outward, fourSpaces);
    if (const auto* which = command.as<CodeBlock>())
        return codeBlock(text, selection, which->language);
    if (command.is<ThematicBreak>())
        return thematicBreak(text, selection);
    if (command.is<TableEdit>())
        return tidyTable(text, selection);
    if (command.is<Footnote>())
        return footnote(text, selection);
    if (command.is<RenumberFootnotes>())
        return renumberFootnotes(text, selection);
    // Both moves share one function; the sign gives the direction, -1 for up and 1 for down.
    if (command.is<MoveLinesUp>())
        return moveLines(text, selection, -1);
    if (command.is<MoveLinesDown>())
        return moveLines(text, selection, 1);
    return std::nullopt;
}

std::optional<Edit> structureEdit(const MarkdownEditorCommand& command, const QString& text, TextRange selection)
{
    // Only the start of the selection counts, its length is ignored. The location goes in
    // unclamped because toggleTaskCheckbox answers nullopt for an offset outside the text.
    if (command.is<MarkdownEditorCommands::ToggleTaskCheckbox>())
        return toggleTaskCheckbox(text, selection.location);
    return std::nullopt;
}

std::optional<Edit> edit(const MarkdownEditorCommand& command, const QString& text, TextRange selection,
                         const QString& placeholder)
{
    using namespace MarkdownEditorCommands;
    // Whatever inlineEdit gives for these cases is final; blockEdit is not tried after it.
    if (isOneOf<TextColor, Bold, Italic, Strikethrough, Highlight, InlineCode, InlineLatex, Link, WikiLink, Image,
                ClearFormatting>(command))
        return inlineEdit(command, text, selection, placeholder);
    // An empty result does not end the search: the checkbox toggle has no branch in blockEdit and
    // is picked up below.
    if (std::optional<Edit> result = blockEdit(command, text, selection))
        return result;
    if (command.is<ToggleTaskCheckbox>())
        return structureEdit(command, text, selection);
    // copyTable: the application copies the table itself.
    return std::nullopt;
}

} // namespace MarkdownEngine::MarkdownEditingCommands
