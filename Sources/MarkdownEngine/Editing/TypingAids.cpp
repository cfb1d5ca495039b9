#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>
#include <Platform/Core/Strings.h>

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

} // namespace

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
        // Return on an opening fence line closes the fence below the caret.
        if (line.startsWith(u"```") && before.startsWith(u"```"))
            return Edit{EditingText::replacing(text, TextRange{caret, 0}, u"\n```"), TextRange{caret + 4, 0}};
        return std::nullopt;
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
            return Edit{EditingText::replacing(text, TextRange{bounds.start, removed}, u""),
                        TextRange{caret - removed, 0}};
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
