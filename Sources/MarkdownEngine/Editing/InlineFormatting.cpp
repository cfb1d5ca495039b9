/*
 * Adds and removes inline Markdown markers around a selection. The small commands from bold to
 * inlineLatex only hand their marker to toggleWrap, which tries in turn to drop markers inside the
 * selection, drop those right beside it, or wrap it. clearFormatting goes its own way, deleting
 * double markers outright and single ones through stripPairs. Each command returns the whole new
 * text together with the selection that fits it.
 */
#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <Platform/Core/Strings.h>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// The marker's occurrences removed in pairs; an odd last opener stays where
// it stood.
QString stripPairs(QStringView text, QStringView marker)
{
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    qsizetype count = 0;
    qsizetype lastOpening = -1;
    for (qsizetype at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, from)) {
        result.append(text.sliced(from, at - from));
        // An even count means this marker opens a pair. Its place is noted in the result, where
        // earlier markers are already gone, so the insertion below needs no correction: "a*b*c*d"
        // notes 3 and ends as "abc*d".
        if (count % 2 == 0)
            lastOpening = result.size();
        ++count;
        from = at + marker.size();
    }
    result.append(text.sliced(from));
    if (count % 2 == 1)
        result.insert(lastOpening, marker);
    return result;
}

// How many of `character` stand in a row right before `end`, and from
// `start` on.
qsizetype runBefore(QStringView text, qsizetype end, QChar character)
{
    // Never passes the start of the text; gives 0 when another character stands before `end`.
    qsizetype start = end;
    while (start > 0 && text[start - 1] == character)
        --start;
    return end - start;
}

qsizetype runFrom(QStringView text, qsizetype start, QChar character)
{
    qsizetype end = start;
    while (end < text.size() && text[end] == character)
        ++end;
    return end - start;
}

// Whether the markers beside the selection are whole ones. A single
// emphasis character may be half of a bold pair: it is italic only where the
// runs on both sides are odd (italic, or bold italic); "**" around a word is
// bold, and italic goes inside it.
bool areWholeMarkers(QStringView text, TextRange selection, QStringView open, QStringView close)
{
    // Only a lone * or _ can be mistaken for part of a longer marker of the same character.
    if (open.size() != 1 || open != close || (open[0] != u'*' && open[0] != u'_'))
        return true;
    // With the word selected in "***w***" both runs are 3, so italic comes off and bold stays; in
    // "**w**" they are 2, so the caller wraps the word instead.
    return runBefore(text, selection.location, open[0]) % 2 == 1 && runFrom(text, selection.end(), open[0]) % 2 == 1;
}

} // namespace

Edit toggleWrap(const QString& text, TextRange selection, const QString& open, const std::optional<QString>& close,
                const QString& placeholder)
{
    selection = EditingText::clamped(selection, text.size());
    // value_or returns a new string, which the const reference keeps alive until the function
    // ends.
    const QString& closing = close.value_or(open);
    const qsizetype location = selection.location;
    const qsizetype length = selection.length;
    const QStringView selected = QStringView(text).sliced(location, length);

    // The length test keeps opener and closer from sharing characters: "***" starts and ends with
    // "**", but the inner length would be 3 - 4 = -1.
    if (length >= open.size() + closing.size() && selected.startsWith(open) && selected.endsWith(closing)) {
        const QStringView inner = selected.sliced(open.size(), length - open.size() - closing.size());
        return Edit{EditingText::replacing(text, selection, inner), TextRange{location, inner.size()}};
    }

    const qsizetype before = location - open.size();
    const qsizetype after = location + length;
    // The bounds are checked before the slices, as `before` is negative near the start of the text
    // and the closer could run past its end.
    if (before >= 0 && after + closing.size() <= text.size() && QStringView(text).sliced(before, open.size()) == open
        && QStringView(text).sliced(after, closing.size()) == closing
        && areWholeMarkers(text, selection, open, closing)) {
        // The selection moves back by the opener that is gone: "**word**" with {2, 4} becomes
        // "word" with {0, 4}.
        return Edit{EditingText::replacing(text, TextRange::fromBounds(before, after + closing.size()), selected),
                    TextRange{before, length}};
    }

    QString content = selected.toString();
    if (content.isEmpty())
        content = placeholder.isEmpty() ? u"text"_qs : placeholder;
    const QString wrapped = open + content + closing;
    const TextRange newSelection
        = length > 0 ? TextRange{location + open.size(), length} : TextRange{location + open.size(), content.size()};
    return Edit{EditingText::replacing(text, selection, wrapped), newSelection};
}

Edit bold(const QString& text, TextRange selection, const QString& placeholder)
{
    // Without a closing marker of its own, the opener is used on both sides.
    return toggleWrap(text, selection, u"**"_qs, std::nullopt, placeholder);
}

Edit italic(const QString& text, TextRange selection, const QString& placeholder)
{
    return toggleWrap(text, selection, u"*"_qs, std::nullopt, placeholder);
}

Edit strikethrough(const QString& text, TextRange selection, const QString& placeholder)
{
    return toggleWrap(text, selection, u"~~"_qs, std::nullopt, placeholder);
}

Edit highlight(const QString& text, TextRange selection, const QString& placeholder)
{
    return toggleWrap(text, selection, u"=="_qs, std::nullopt, placeholder);
}

Edit inlineCode(const QString& text, TextRange selection, const QString& placeholder)
{
    return toggleWrap(text, selection, u"`"_qs, std::nullopt, placeholder);
}

Edit inlineLatex(const QString& text, TextRange selection, const QString& placeholder)
{
    return toggleWrap(text, selection, u"$"_qs, std::nullopt, placeholder);
}

Edit clearFormatting(const QString& text, TextRange selection)
{
    selection = EditingText::clamped(selection, text.size());
    // A bare caret clears the whole line it stands in.
    const TextRange range = selection.isEmpty() ? Platform::lineRange(text, selection.location) : selection;
    QString cleaned = text.sliced(range.location, range.length);
    // Double markers go first, paired or not, so that the single pass sees only what is left:
    // "***a***" becomes "*a*" here and "a" below.
    for (const char16_t* marker : {u"**", u"__", u"==", u"~~"})
        cleaned.remove(QString::fromUtf16(marker));
    // Single characters are often plain text, so an unpaired one stays: "2 * 3" keeps its star.
    for (const char16_t* marker : {u"*", u"_", u"`", u"$"})
        cleaned = stripPairs(cleaned, QStringView(marker));
    // The cleaned stretch ends up selected, even when the command began from a caret.
    return Edit{EditingText::replacing(text, range, cleaned), TextRange{range.location, cleaned.size()}};
}

} // namespace MarkdownEngine::MarkdownEditingCommands
