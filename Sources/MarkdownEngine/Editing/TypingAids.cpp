#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>
#include <Platform/Core/Strings.h>

#include <algorithm>
#include <limits>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// The marker after an ordered item: its number plus one with the same
// delimiter. Nothing when the number does not read or has no successor.
std::optional<QString> nextOrderedMarker(const BulletPrefix& prefix, QStringView before)
{
    const QStringView marker = before.sliced(std::min(prefix.indentation.size(), before.size()));
    const qsizetype digits = EditingText::leadingNumberLength(marker);
    if (digits == 0)
        return std::nullopt;
    const QStringView number = marker.first(digits);
    const std::optional<qint64> value = EditingText::decimalInteger(number);
    // The largest number has no successor: the list goes on with a bullet.
    if (!value || *value == std::numeric_limits<qint64>::max())
        return std::nullopt;
    const QChar delimiter = digits < marker.size() ? marker[digits] : QChar(u'.');
    return QString::number(*value + 1) + delimiter + u' ';
}

// --- Fences as the block parser reads them ---

// One line for the fence scans: lines end at line feeds, the carriage
// returns before one and the leading ">" markers are not content.
struct FenceLine {
    qsizetype start = 0;
    // Before the carriage returns and the line feed.
    qsizetype contentEnd = 0;
    // Where the next line starts; -1 for the last line.
    qsizetype next = -1;
    int quoteDepth = 0;
    // Where the content starts after the markers and blanks.
    qsizetype trimmedStart = 0;
    // The content without blanks at either end.
    QStringView trimmed;
};

FenceLine fenceLine(QStringView text, qsizetype start)
{
    FenceLine line;
    line.start = start;
    const qsizetype lineFeed = text.indexOf(u'\n', start);
    line.next = lineFeed < 0 ? -1 : lineFeed + 1;
    qsizetype end = lineFeed < 0 ? text.size() : lineFeed;
    while (end > start && text[end - 1] == u'\r')
        --end;
    line.contentEnd = end;
    qsizetype position = start;
    while (position < end && text[position] == u'>') {
        ++line.quoteDepth;
        position += position + 1 < end && text[position + 1] == u' ' ? 2 : 1;
    }
    const QStringView content = Platform::trimmedWhitespace(text.sliced(position, end - position));
    line.trimmedStart = content.isEmpty() ? end : content.data() - text.data();
    line.trimmed = content;
    return line;
}

struct OpenFence {
    int quoteDepth = 0;
    char16_t character = u'`';
    qsizetype length = 0;
};

std::optional<OpenFence> openingFence(const FenceLine& line)
{
    const std::optional<BlockTokenizer::FenceMarker> marker = BlockTokenizer::fenceMarker(line.trimmed);
    if (!marker)
        return std::nullopt;
    return OpenFence{line.quoteDepth, marker->tilde ? u'~' : u'`', marker->length};
}

// A bare run of the fence's character, at least as long, at its depth.
bool closes(const FenceLine& line, const OpenFence& fence)
{
    if (line.quoteDepth != fence.quoteDepth || line.trimmed.size() < fence.length)
        return false;
    return std::all_of(line.trimmed.begin(), line.trimmed.end(), [&](QChar unit) { return unit == fence.character; });
}

// The fence a line starting at `lineStart` stands in, read from the top:
// one pass over the lines before it.
std::optional<OpenFence> fenceOpenAt(QStringView text, qsizetype lineStart)
{
    std::optional<OpenFence> open;
    for (qsizetype start = 0; start >= 0 && start < lineStart;) {
        const FenceLine line = fenceLine(text, start);
        if (open) {
            if (closes(line, *open))
                open.reset();
        } else if (!line.trimmed.isEmpty() && (line.trimmed[0] == u'`' || line.trimmed[0] == u'~')) {
            open = openingFence(line);
        }
        start = line.next;
    }
    return open;
}

// Whether a line from `from` on closes the fence. A fence with an info
// string met first opens a block of its own below: the bare fence after it
// is that block's closing, and this one is not yet closed.
bool isClosedBelow(QStringView text, qsizetype from, const OpenFence& fence)
{
    for (qsizetype start = from; start >= 0 && start <= text.size();) {
        const FenceLine line = fenceLine(text, start);
        if (closes(line, fence))
            return true;
        if (line.quoteDepth == fence.quoteDepth)
            if (const std::optional<BlockTokenizer::FenceMarker> marker = BlockTokenizer::fenceMarker(line.trimmed);
                marker && !Platform::trimmedWhitespace(marker->info).isEmpty())
                return false;
        start = line.next;
    }
    return false;
}

qsizetype lineStartBefore(QStringView text, qsizetype position)
{
    return position == 0 ? 0 : text.lastIndexOf(u'\n', position - 1) + 1;
}

// Return at the end of a backtick fence that opens a block nothing closes:
// an empty line inside the block, the closing fence below it.
std::optional<Edit> openFenceBlock(const QString& text, qsizetype caret)
{
    const FenceLine line = fenceLine(text, lineStartBefore(text, caret));
    if (!line.trimmed.startsWith(u"```"))
        return std::nullopt;
    const std::optional<OpenFence> fence = openingFence(line);
    if (!fence || fence->character != u'`' || caret < line.trimmedStart + fence->length
        || !EditingText::isHorizontallyBlank(
            QStringView(text).sliced(caret, std::max(line.contentEnd - caret, qsizetype(0)))))
        return std::nullopt;
    // Inside a block this line is code, or the block's closing fence.
    if (fenceOpenAt(text, line.start) || (line.next >= 0 && isClosedBelow(text, line.next, *fence)))
        return std::nullopt;
    const QString prefix = text.sliced(line.start, line.trimmedStart - line.start);
    const QString inserted = u'\n' + prefix + u'\n' + prefix + QString(fence->length, u'`');
    return Edit{EditingText::replacing(text, TextRange::fromBounds(caret, std::max(caret, line.contentEnd)), inserted),
                TextRange{caret + 1 + prefix.size(), 0}};
}

// Return at the end of a closing fence typed by hand right above the one
// the block already had (the one Return put there): that one would now open
// a block nothing closes, so it goes, and the new line takes its place.
std::optional<Edit> closeFenceByHand(const QString& text, qsizetype caret)
{
    const FenceLine line = fenceLine(text, lineStartBefore(text, caret));
    if (line.next < 0 || !line.trimmed.startsWith(u"```") || caret < line.trimmedStart + line.trimmed.size()
        || caret > line.contentEnd)
        return std::nullopt;
    const FenceLine below = fenceLine(text, line.next);
    const std::optional<OpenFence> open = fenceOpenAt(text, line.start);
    if (!open || !closes(line, *open) || !closes(below, *open))
        return std::nullopt;
    const OpenFence stray{below.quoteDepth, u'`', below.trimmed.size()};
    if (below.next >= 0 && isClosedBelow(text, below.next, stray))
        return std::nullopt;
    return Edit{EditingText::replacing(text, TextRange::fromBounds(caret, below.contentEnd), u"\n"),
                TextRange{caret + 1, 0}};
}

} // namespace

bool standsInFence(QStringView text, qsizetype lineStart)
{
    return fenceOpenAt(text, lineStart).has_value();
}

std::optional<Edit> newline(const QString& text, TextRange selection)
{
    if (!selection.isEmpty() || selection.location < 0 || selection.location > text.size())
        return std::nullopt;
    const qsizetype caret = selection.location;
    const Platform::LineBounds bounds = Platform::lineBounds(text, caret);
    const QStringView line = QStringView(text).sliced(bounds.start, bounds.end - bounds.start);
    const QStringView before = QStringView(text).sliced(bounds.start, caret - bounds.start);
    const QStringView lineWithoutBreak = EditingText::trimmedLineBreaks(line);

    if (BlockTokenizer::thematicBreakCharacter(lineWithoutBreak))
        return std::nullopt;

    const std::optional<BulletPrefix> prefix = bulletPrefix(before);
    if (!prefix) {
        if (std::optional<Edit> edit = openFenceBlock(text, caret))
            return edit;
        return closeFenceByHand(text, caret);
    }

    const std::optional<TaskPrefix> task = taskPrefix(lineWithoutBreak);
    QString content;
    if (task)
        content = task->rest;
    else if (const std::optional<BulletPrefix> own = bulletPrefix(lineWithoutBreak))
        content = own->rest;
    else
        content = prefix->rest;

    if (EditingText::isBlank(content)) {
        // An empty item ends the list, or steps out one level when indented.
        if (!prefix->indentation.isEmpty()) {
            qsizetype removed = 1;
            if (!prefix->indentation.startsWith(u'\t')) {
                removed = 0;
                while (removed < 4 && removed < prefix->indentation.size() && prefix->indentation[removed] == u' ')
                    ++removed;
            }
            // A numbered item stepping out takes the next number of the
            // list it rejoins.
            const QString outdented = EditingText::renumberedItem(lineWithoutBreak.sliced(removed),
                                                                  EditingText::linesBefore(text, bounds.start));
            const TextRange replaced = TextRange::fromBounds(bounds.start, bounds.start + lineWithoutBreak.size());
            return Edit{EditingText::replacing(text, replaced, outdented),
                        TextRange{caret - removed + (outdented.size() - (lineWithoutBreak.size() - removed)), 0}};
        }
        return Edit{EditingText::replacing(text, TextRange::fromBounds(bounds.start, bounds.contentsEnd), u""),
                    TextRange{bounds.start, 0}};
    }

    QString marker;
    if (task)
        marker = u"- [ ] "_qs;
    else if (const std::optional<QString> ordered = nextOrderedMarker(*prefix, before))
        marker = *ordered;
    else
        marker = u"- "_qs;
    const QString inserted = u'\n' + prefix->indentation + marker;
    return Edit{EditingText::replacing(text, TextRange{caret, 0}, inserted), TextRange{caret + inserted.size(), 0}};
}

std::optional<Edit> pair(const QString& character, const QString& text, TextRange selection, bool closePairs)
{
    if (!closePairs || selection.isEmpty())
        return std::nullopt;
    struct Markers {
        const char16_t* typed;
        const char16_t* open;
        const char16_t* close;
    };
    static constexpr Markers table[] = {
        {u"*", u"*", u"*"}, {u"_", u"_", u"_"}, {u"`", u"`", u"`"}, {u"~", u"~~", u"~~"},  {u"=", u"==", u"=="},
        {u"$", u"$", u"$"}, {u"(", u"(", u")"}, {u"[", u"[", u"]"}, {u"\"", u"\"", u"\""},
    };
    for (const Markers& markers : table) {
        if (character == QStringView(markers.typed))
            return toggleWrap(text, selection, QString::fromUtf16(markers.open), QString::fromUtf16(markers.close),
                              u"text"_qs);
    }
    return std::nullopt;
}

QString reindent(const QString& text, const QString& indentation, const QString& firstLine)
{
    if (indentation.isEmpty() && firstLine.isEmpty())
        return text;
    QString result;
    result.reserve(text.size() + 16);
    qsizetype start = 0;
    bool first = true;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView piece = QStringView(text).sliced(start, (end < 0 ? text.size() : end) - start);
        if (!piece.isEmpty())
            result.append(first ? firstLine : indentation);
        result.append(piece);
        if (end < 0)
            break;
        result.append(u'\n');
        start = end + 1;
        first = false;
    }
    return result;
}

QString contentIndentation(QStringView line)
{
    QString result;
    qsizetype index = 0;
    while (index < line.size() && line[index] == u'>') {
        result.append(u'>');
        ++index;
        while (index < line.size() && line[index] == u' ') {
            result.append(u' ');
            ++index;
        }
    }
    const qsizetype blanks = EditingText::leadingBlankCount(line.sliced(index));
    result.append(line.sliced(index, blanks));
    index += blanks;
    if (const std::optional<EditingText::ListMarker> marker = EditingText::listMarker(line.sliced(index))) {
        result.append(QString(marker->length, u' '));
        const QStringView rest = line.sliced(index + marker->contentStart());
        const QStringView trimmedRest = rest.sliced(EditingText::leadingBlankCount(rest));
        const qsizetype close = rest.indexOf(u']');
        if (trimmedRest.startsWith(u'[') && close >= 0)
            result.append(QString(close + 2, u' '));
    }
    return result;
}

QString indentation(QStringView text, qsizetype offset)
{
    if (text.isEmpty())
        return QString();
    const TextRange line = Platform::lineContentsRange(text, std::clamp<qsizetype>(offset, 0, text.size()));
    const QStringView content = text.sliced(line.location, line.length);
    return content.first(EditingText::leadingBlankCount(content)).toString();
}

QString contentIndentation(QStringView text, qsizetype offset)
{
    if (text.isEmpty())
        return QString();
    const TextRange line = Platform::lineContentsRange(text, std::clamp<qsizetype>(offset, 0, text.size()));
    return contentIndentation(text.sliced(line.location, line.length));
}

} // namespace MarkdownEngine::MarkdownEditingCommands
