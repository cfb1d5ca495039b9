#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <Platform/Core/Strings.h>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {
const QString fence = u"```"_qs;
} // namespace

Edit codeBlock(const QString& text, TextRange selection, const QString& language)
{
    selection = EditingText::clamped(selection, text.size());
    const QString selected = text.sliced(selection.location, selection.length);
    if (selected.contains(fence)) {
        // Unfencing leaves an opening fence's language word behind as text.
        QString unfenced = selected;
        unfenced.remove(fence);
        const QString result = EditingText::trimmedLineBreaks(unfenced).toString();
        return Edit{EditingText::replacing(text, selection, result), TextRange{selection.location, result.size()}};
    }
    const QString inserted = fence + language + u'\n' + selected + u'\n' + fence;
    const qsizetype caret
        = selection.isEmpty() ? selection.location + 4 + language.size() : selection.location + inserted.size();
    return Edit{EditingText::replacing(text, selection, inserted), TextRange{caret, 0}};
}

Edit blockLatex(const QString& text, TextRange selection)
{
    selection = EditingText::clamped(selection, text.size());
    const QString inserted = u"$$\n"_qs + text.sliced(selection.location, selection.length) + u"\n$$"_qs;
    return Edit{EditingText::replacing(text, selection, inserted), TextRange{selection.location + inserted.size(), 0}};
}

Edit thematicBreak(const QString& text, TextRange selection)
{
    selection = EditingText::clamped(selection, text.size());
    const TextRange line = Platform::lineRange(text, selection.location);
    const QStringView lineText = QStringView(text).sliced(line.location, line.length);
    if (EditingText::isBlank(lineText)) {
        const QString rule = u"---\n"_qs;
        return Edit{EditingText::replacing(text, line, rule), TextRange{line.location + rule.size(), 0}};
    }
    // A blank line before the rule keeps the line above from becoming a heading.
    const QString inserted = lineText.endsWith(u'\n') ? u"\n---\n"_qs : u"\n\n---\n"_qs;
    return Edit{EditingText::replacing(text, TextRange{line.end(), 0}, inserted),
                TextRange{line.end() + inserted.size(), 0}};
}

std::optional<Edit> toggleTaskCheckbox(const QString& text, qsizetype offset)
{
    if (offset < 0 || offset > text.size() || text.isEmpty())
        return std::nullopt;
    const Platform::LineBounds line = Platform::lineBounds(text, std::min(offset, text.size() - 1));
    const QStringView content = QStringView(text).sliced(line.start, line.contentsEnd - line.start);
    // The box is the one the task prefix reads, right after the list marker:
    // a later "[ ]" or "[x]" in the item's text is ordinary text.
    const std::optional<qsizetype> box = EditingText::taskBoxOffset(content);
    if (!box)
        return std::nullopt;
    const qsizetype at = line.start + *box;
    const bool isTicked = QStringView(text).sliced(at, 3) != u"[ ]";
    return Edit{EditingText::replacing(text, TextRange{at, 3}, isTicked ? u"[ ]" : u"[x]"), TextRange{at + 3, 0}};
}

} // namespace MarkdownEngine::MarkdownEditingCommands
