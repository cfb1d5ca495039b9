/*
 * Rewrites whole lines of a note to add, change or remove headings, quotes, list markers and
 * indentation. Where adding or removing depends on all touched lines together, a command looks
 * them over first; then it hands mapLines a function that rewrites one line. lineRanges picks the
 * lines, and mapLines joins the results into one block, puts it back into the text and moves the
 * selection along. Some of those functions carry state from line to line, such as a running number
 * or the lines done so far, so mapLines must call them once per line, from top to bottom.
 */
#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <Platform/Core/Strings.h>

#include <algorithm>
#include <vector>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

enum class ListKind { bullet, ordered, task };

// Where one line handled by mapLines was and is, in UTF-16 units.
struct LineOrigin {
    // Starts are offsets into the whole text, not into the block, and both lengths count the
    // line's terminator.
    qsizetype start = 0;
    qsizetype oldLength = 0;
    qsizetype newStart = 0;
    qsizetype newLength = 0;
};

// Works in two passes: the first finds out whether every non-blank line already is an item of this
// kind, the second strips or adds the markers. One line that is not such an item makes the whole
// command add: "- a" and "b" as bullets give "- a" and "- b".
Edit list(const QString& text, TextRange selection, ListKind kind)
{
    selection = EditingText::clamped(selection, text.size());
    bool anyNonBlank = false;
    // Stays true when all lines are blank, which is why anyNonBlank is needed as well before
    // anything is removed.
    bool everyLineListed = true;
    for (const TextRange& range : MarkdownEditingCommands::lineRanges(text, selection)) {
        const QStringView line = QStringView(text).sliced(range.location, range.length);
        if (EditingText::isBlank(line))
            continue;
        anyNonBlank = true;
        const QStringView content = line.first(line.size() - EditingText::terminatorLength(line));
        const std::optional<EditingText::ListMarker> marker = EditingText::listMarker(content);
        // A task line can have a bullet or a number too, so the box is checked apart from the
        // marker: "- [ ] a" counts as a task and not as a bullet.
        const bool isTask = EditingText::taskBoxOffset(content).has_value();
        bool listed = false;
        if (marker) {
            switch (kind) {
            case ListKind::bullet:
                listed = !isTask && !marker->isOrdered;
                break;
            case ListKind::ordered:
                listed = !isTask && marker->isOrdered;
                break;
            case ListKind::task:
                listed = isTask;
                break;
            }
        }
        everyLineListed = everyLineListed && listed;
    }
    const bool removing = anyNonBlank && everyLineListed;

    // Advances only past lines that are rewritten: with "a", an empty line and "b" selected, the
    // result is "1. a", the empty line and "2. b".
    qint64 counter = 1;
    return mapLines(text, selection, [&](const QString& line) -> std::optional<QString> {
        // A caret on an empty line does make it an item; a selection skips it.
        if (!selection.isEmpty() && EditingText::isHorizontallyBlank(line))
            return std::nullopt;
        const std::optional<BulletPrefix> bullet = bulletPrefix(line);
        const std::optional<TaskPrefix> task = taskPrefix(line);
        const QString indentation = bullet ? bullet->indentation : line.first(EditingText::leadingBlankCount(line));
        // The task's rest comes first because the bullet's rest of the same line would still begin
        // with the box.
        const QString content = task     ? task->rest
                                : bullet ? bullet->rest
                                         : line.sliced(EditingText::leadingBlankCount(line));
        // When tasks are added, a line that already has a box is kept whole, so a ticked box stays
        // ticked.
        QString result;
        if (removing)
            result = indentation + content;
        else if (kind == ListKind::bullet)
            result = indentation + u"- "_qs + content;
        else if (kind == ListKind::ordered)
            result = indentation + QString::number(counter) + u". "_qs + content;
        else
            result = task ? line : indentation + u"- [ ] "_qs + content;
        ++counter;
        return result;
    });
}

} // namespace

QList<TextRange> lineRanges(QStringView text, TextRange selection)
{
    selection = EditingText::clamped(selection, text.size());
    QList<TextRange> ranges;
    qsizetype position = selection.location;
    const qsizetype end = selection.end();
    // The end is tested after the append, so a caret or an empty text still gives one range and
    // callers can use front() and back() freely. With "a", LF, "b" and the selection 0 to 2, the
    // second round never comes: position 2 has reached the end.
    while (true) {
        const TextRange line = Platform::lineRange(text, std::min(position, text.size()));
        ranges.append(line);
        position = line.end();
        if (position >= end || position >= text.size())
            break;
    }
    return ranges;
}

Edit mapLines(const QString& text, TextRange selection,
              const std::function<std::optional<QString>(const QString&)>& transform)
{
    selection = EditingText::clamped(selection, text.size());
    const QList<TextRange> lines = MarkdownEditingCommands::lineRanges(text, selection);
    const qsizetype blockStart = lines.front().location;
    const TextRange block = TextRange::fromBounds(blockStart, lines.back().end());

    QString newBlock;
    newBlock.reserve(block.length + 16 * lines.size());
    std::vector<LineOrigin> origins;
    origins.reserve(std::size_t(lines.size()));
    for (const TextRange& range : lines) {
        const QStringView line = QStringView(text).sliced(range.location, range.length);
        // The old terminator is put back behind the changed text, so CRLF stays CRLF and a last
        // line without a terminator gains none.
        const qsizetype terminator = EditingText::terminatorLength(line);
        const qsizetype before = newBlock.size();
        if (const std::optional<QString> changed = transform(line.first(line.size() - terminator).toString())) {
            newBlock.append(*changed);
            newBlock.append(line.last(terminator));
        } else {
            newBlock.append(line);
        }
        origins.push_back(LineOrigin{range.location, range.length, blockStart + before, newBlock.size() - before});
    }
    const qsizetype newBlockEnd = blockStart + newBlock.size();

    // Each end of the selection follows the line it was on.
    auto carry = [&](qsizetype position) {
        // The search relies on origins being in ascending order of start, as lineRanges gives
        // them; the entry before the one found is the position's line. A position at the very end
        // of the block has no later entry and stays with the last line.
        auto after = std::upper_bound(origins.begin(), origins.end(), position,
                                      [](qsizetype p, const LineOrigin& origin) { return p < origin.start; });
        const LineOrigin& origin = after == origins.begin() ? origins.front() : *std::prev(after);
        // Keeps the distance to the line's end, as prefixes change at its start. When "ab" becomes
        // "- ab", position 1 moves to 1 + 0 + 2 = 3, still between the letters. On the way back
        // position 1 gives 1 - 2 = -1, and the clamp holds it at the line's start.
        const qsizetype moved = position + (origin.newStart - origin.start) + (origin.newLength - origin.oldLength);
        return std::clamp(moved, origin.newStart, std::min(origin.newStart + origin.newLength, newBlockEnd));
    };

    const QString newText = EditingText::replacing(text, block, newBlock);
    if (selection.isEmpty())
        return Edit{newText, TextRange{carry(selection.location), 0}};
    const qsizetype location = carry(selection.location);
    const qsizetype end = carry(selection.end());
    return Edit{newText, TextRange{location, std::max<qsizetype>(end - location, 0)}};
}

// Drops the whole run of "#", however long, and at most one space after it; the space is not
// required, so "##a" gives "a".
QString stripHeadingPrefix(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && line[start] == u'#')
        ++start;
    if (start < line.size() && line[start] == u' ')
        ++start;
    return line.sliced(start).toString();
}

Edit heading(const QString& text, TextRange selection, int level)
{
    if (level < 1) {
        return mapLines(text, selection, [](const QString& line) -> std::optional<QString> {
            const qsizetype blanks = EditingText::leadingBlankCount(line);
            return line.first(blanks) + stripHeadingPrefix(QStringView(line).sliced(blanks));
        });
    }
    // The space at the end makes the match exact: "### a" does not start with "## ", so level 2
    // turns it into "## a" instead of toggling it off. Each line is decided by itself.
    const QString prefix = QString(level, u'#') + u' ';
    return mapLines(text, selection, [&](const QString& line) -> std::optional<QString> {
        const qsizetype blanks = EditingText::leadingBlankCount(line);
        const QStringView rest = QStringView(line).sliced(blanks);
        // The level the line already has toggles off, its indentation with it.
        if (rest.startsWith(prefix))
            return rest.sliced(prefix.size()).toString();
        return line.first(blanks) + prefix + stripHeadingPrefix(rest);
    });
}

Edit blockquote(const QString& text, TextRange selection)
{
    selection = EditingText::clamped(selection, text.size());
    // Only a ">" in the line's very first place counts, and an empty line counts as unquoted. One
    // such line makes every line gain a level: "> a" and "b" become "> > a" and "> b".
    bool allQuoted = true;
    for (const TextRange& range : MarkdownEditingCommands::lineRanges(text, selection))
        allQuoted = allQuoted && range.length > 0 && text[range.location] == u'>';
    if (!allQuoted)
        return mapLines(text, selection, [](const QString& line) -> std::optional<QString> { return u"> "_qs + line; });
    return mapLines(text, selection, [](const QString& line) -> std::optional<QString> {
        const QStringView rest = QStringView(line).sliced(EditingText::leadingBlankCount(line));
        // The longer form is tried first, else the space after ">" would be left at the start of
        // the line.
        if (rest.startsWith(u"> "))
            return rest.sliced(2).toString();
        if (rest.startsWith(u'>'))
            return rest.sliced(1).toString();
        return std::nullopt;
    });
}

Edit bulletList(const QString& text, TextRange selection)
{
    return list(text, selection, ListKind::bullet);
}
Edit orderedList(const QString& text, TextRange selection)
{
    return list(text, selection, ListKind::ordered);
}
Edit taskList(const QString& text, TextRange selection)
{
    return list(text, selection, ListKind::task);
}

// Takes numbered items as well as bullets; isOrdered tells them apart.
std::optional<BulletPrefix> bulletPrefix(QStringView line)
{
    const std::optional<EditingText::ListMarker> marker = EditingText::listMarker(line);
    if (!marker)
        return std::nullopt;
    return BulletPrefix{line.first(marker->indentation).toString(), line.sliced(marker->contentStart()).toString(),
                        marker->isOrdered};
}

std::optional<TaskPrefix> taskPrefix(QStringView line)
{
    const std::optional<qsizetype> box = EditingText::taskBoxOffset(line);
    if (!box)
        return std::nullopt;
    const std::optional<EditingText::ListMarker> marker = EditingText::listMarker(line);
    const qsizetype indentation = marker ? marker->indentation : EditingText::leadingBlankCount(line);
    // The box and its space take four units, so the rest starts four after the box's offset.
    return TaskPrefix{line.first(indentation).toString(), line.sliced(*box + 4).toString()};
}

Edit indent(const QString& text, TextRange selection, IndentDirection direction, const QString& indentation)
{
    // Inward adds the indentation. Outward takes off the whole indentation or else one tab; a line
    // with neither, such as one indented by fewer spaces than asked, stays as it is.
    const auto moved = [&](const QString& line) -> std::optional<QString> {
        if (direction == IndentDirection::inward)
            return indentation + line;
        if (line.startsWith(indentation))
            return line.sliced(indentation.size());
        if (line.startsWith(u'\t'))
            return line.sliced(1);
        return std::nullopt;
    };
    // A numbered item that moves takes the number of its new place: 1 when
    // it starts a nested list, the next one of the list it joins. The lines
    // above it are the block's lines as they now read, then the text's.
    const qsizetype blockStart
        = MarkdownEditingCommands::lineRanges(text, EditingText::clamped(selection, text.size())).front().location;
    // Holds each handled line as it now reads, unchanged ones included, so that a later item is
    // numbered against the new lines above it.
    QStringList done;
    return mapLines(text, selection, [&](const QString& line) -> std::optional<QString> {
        std::optional<QString> changed = moved(line);
        // An equal size means the line did not move, as with an empty indentation, and its number
        // is left alone.
        if (changed && changed->size() != line.size()) {
            qsizetype index = done.size();
            const auto before = EditingText::linesBefore(text, blockStart);
            // Gives the lines above one at a time, nearest first: those in done from the last back
            // to the first, then the ones before the block. The views into done hold because
            // nothing is appended until the renumbering has returned.
            changed = EditingText::renumberedItem(*changed, [&]() -> std::optional<QStringView> {
                if (index > 0)
                    return QStringView(done[--index]);
                return before();
            });
        }
        done.append(changed.value_or(line));
        return changed;
    });
}

} // namespace MarkdownEngine::MarkdownEditingCommands
