#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <Platform/Core/Strings.h>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

const QString fence = u"```"_qs;

// The selection put between `open` and `close` on lines of its own: a line
// feed before where text precedes it on its line, and after where text
// follows it (blanks alone stay, so an indented caret keeps its list item).
// The caret lands `caretOffset` units into `open`, or after `close` when
// absent.
Edit fencedBlock(const QString& text, TextRange selection, const QString& open, const QString& close,
                 std::optional<qsizetype> caretOffset)
{
    const bool breaksBefore = !EditingText::isHorizontallyBlank(EditingText::lineTextBefore(text, selection.location));
    const bool breaksAfter = !EditingText::isHorizontallyBlank(EditingText::lineTextAfter(text, selection.end()));
    const QString leading = breaksBefore ? u"\n"_qs : QString();
    const QString block = leading + open + text.sliced(selection.location, selection.length) + close;
    const qsizetype caret = selection.location + (caretOffset ? leading.size() + *caretOffset : block.size());
    return Edit{EditingText::replacing(text, selection, breaksAfter ? block + u'\n' : block), TextRange{caret, 0}};
}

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
    const QString open = fence + language + u'\n';
    return fencedBlock(text, selection, open, u'\n' + fence,
                       selection.isEmpty() ? std::optional(open.size()) : std::nullopt);
}

Edit blockLatex(const QString& text, TextRange selection)
{
    selection = EditingText::clamped(selection, text.size());
    return fencedBlock(text, selection, u"$$\n"_qs, u"\n$$"_qs, std::nullopt);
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
