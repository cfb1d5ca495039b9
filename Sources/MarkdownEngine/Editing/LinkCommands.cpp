/*
 * Inserts links, wiki links and images around the selected text, and edits the destination of a
 * link the selection is already in. Each command clamps the selection, builds the new piece, and
 * returns the whole text with the selection placed where typing is likely to go on: in the empty
 * destination, on the target, or behind the finished piece.
 */
#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include "ParsedSelection.h"

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// The destination inside the parentheses of the inline link holding the
// selection; nothing for a reference link or no link at all.
std::optional<TextRange> inlineLinkDestination(const QString& text, TextRange selection)
{
    // The spans' ranges are compared with the selection and used to index the text directly, so
    // they must be offsets into the whole text.
    const QList<MarkdownInline> spans = EditingText::parsedAround(text, selection).spans;
    for (const MarkdownInline& span : spans) {
        if (!span.kind.is<MarkdownInlineKinds::Link>())
            continue;
        // A caret right after a link is not inside it.
        if (span.range.location > selection.location || span.range.end() < selection.end()
            || selection.location >= span.range.end())
            continue;
        if (span.markerRanges.isEmpty())
            return std::nullopt;
        // An inline link's last marker is taken to be its parenthesised part, checked by its first
        // character. In "[a](bc)" that is "(bc)" at 3 with length 4, which gives the range at 4
        // with length 2.
        const TextRange last = span.markerRanges.back();
        if (last.length < 2 || text[last.location] != u'(')
            return std::nullopt;
        return TextRange{last.location + 1, last.length - 2};
    }
    return std::nullopt;
}

} // namespace

Edit link(const QString& text, TextRange selection, const QString& destination)
{
    selection = EditingText::clamped(selection, text.size());
    if (const std::optional<TextRange> existing = inlineLinkDestination(text, selection)) {
        // With no new destination the text stays the same and the present one is selected, ready
        // to be typed over.
        if (destination.isEmpty())
            return Edit{text, *existing};
        return Edit{EditingText::replacing(text, *existing, destination),
                    TextRange{existing->location, destination.size()}};
    }
    QString label = text.sliced(selection.location, selection.length);
    if (label.isEmpty())
        label = u"text"_qs;
    const QString inserted = u'[' + label + u"]("_qs + destination + u')';
    // The 3 counts "[" and "](". An empty selection at 0 without a destination gives "[text]()"
    // and the caret 0 + 4 + 3 = 7, between the parentheses.
    const qsizetype caret
        = destination.isEmpty() ? selection.location + label.size() + 3 : selection.location + inserted.size();
    return Edit{EditingText::replacing(text, selection, inserted), TextRange{caret, 0}};
}

Edit wikiLink(const QString& text, TextRange selection, const QString& target)
{
    selection = EditingText::clamped(selection, text.size());
    const QString selected = text.sliced(selection.location, selection.length);
    QString inserted;
    qsizetype covered = 0;
    // With one of the two missing, the other serves as the name; with both missing the result is
    // "[[]]" and a caret in the middle.
    if (selected.isEmpty() || target.isEmpty()) {
        const QString& name = target.isEmpty() ? selected : target;
        inserted = u"[["_qs + name + u"]]"_qs;
        covered = name.size();
    } else {
        // The target goes before the bar and is what gets selected: "b" with the target "N" gives
        // "[[N|b]]" with "N" selected.
        inserted = u"[["_qs + target + u'|' + selected + u"]]"_qs;
        covered = target.size();
    }
    return Edit{EditingText::replacing(text, selection, inserted), TextRange{selection.location + 2, covered}};
}

Edit image(const QString& text, TextRange selection, const QString& source)
{
    selection = EditingText::clamped(selection, text.size());
    QString alternative = text.sliced(selection.location, selection.length);
    if (alternative.isEmpty())
        alternative = u"alt"_qs;
    const QString inserted = u"!["_qs + alternative + u"]("_qs + source + u')';
    // One more than for a link, because of the "!": "![alt]()" at 0 puts the caret at 3 + 4 = 7.
    const qsizetype caret
        = source.isEmpty() ? selection.location + alternative.size() + 4 : selection.location + inserted.size();
    return Edit{EditingText::replacing(text, selection, inserted), TextRange{caret, 0}};
}

} // namespace MarkdownEngine::MarkdownEditingCommands
