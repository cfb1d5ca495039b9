/*
 * Computes note edits as a new text together with the selection to show afterwards; the text
 * passed in is never changed. The commands add front matter, insert or renumber footnotes, wrap
 * lines in a callout, move lines and insert literal text. Both footnote commands rest on one
 * scanner, so they agree on what counts as a label. Views taken from the input are used only while
 * that input is alive. Where nothing applies, the same text and selection come back, or no edit at
 * all when moving lines.
 */
#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <Platform/Core/Strings.h>

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>

#include <limits>
#include <vector>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// Positions count UTF-16 units in the scanned text, and ends are exclusive. In "a[^12]" the range
// runs from 1 to 6 and the label from 3 to 5.
struct FootnoteMatch {
    // "[^", the label, "]".
    TextRange range;
    TextRange label;
};

// Every "[^label]" in order, the label one or more characters other than
// "]" (line breaks included), matches not overlapping. A hand scan of that
// pattern: one pass, where a regular expression would rescan the rest of
// the note for every "[^" that is never closed.
std::vector<FootnoteMatch> footnoteMatches(QStringView text)
{
    std::vector<FootnoteMatch> matches;
    qsizetype from = 0;
    // A search for one character is much faster than for "[^" in Qt.
    for (qsizetype at = text.indexOf(u'[', from); at >= 0; at = text.indexOf(u'[', from)) {
        // Two more characters must exist before they are read below; a shorter tail could not hold
        // a match anyway.
        if (at + 2 >= text.size())
            break;
        if (text[at + 1] != u'^') {
            from = at + 1;
            continue;
        }
        // "[^]" has an empty label and is no match, so the scan resumes just after its "[".
        if (text[at + 2] == u']') {
            from = at + 1;
            continue;
        }
        // The label ends at the first "]", whatever stands before it: "[^a[^b]" is one match with
        // the label "a[^b".
        const qsizetype close = text.indexOf(u']', at + 2);
        if (close < 0)
            break; // no later "[^" can be closed either
        matches.push_back(FootnoteMatch{TextRange::fromBounds(at, close + 1), TextRange::fromBounds(at + 2, close)});
        from = close + 1;
    }
    return matches;
}

// The views point into the given text, which must outlive them.
QList<QStringView> footnoteLabels(QStringView text)
{
    QList<QStringView> labels;
    for (const FootnoteMatch& match : footnoteMatches(text))
        labels.append(text.sliced(match.label.location, match.label.length));
    return labels;
}

// The day is taken in UTC and written as year-month-day.
QString today()
{
    return QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
}

} // namespace

// Text that already opens with a "---" line comes back unchanged. Otherwise the fields are
// rewritten as "key: value" lines between two fences, and the caret lands after the block, where
// the old text begins.
Edit frontMatter(const QString& text, TextRange selection, const QString& fields)
{
    if (text.startsWith(u"---\n") || text.startsWith(u"---\r\n"))
        return Edit{text, selection};

    QStringList lines{u"---"_qs};
    bool hasDate = false;
    for (const QStringView piece : QStringView(fields).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView field = Platform::trimmedWhitespace(piece);
        if (field.isEmpty())
            continue;
        hasDate = hasDate || field.startsWith(u"date");
        // Colons at the very start name no key: the cut is the first colon after them.
        qsizetype leadingColons = 0;
        while (leadingColons < field.size() && field[leadingColons] == u':')
            ++leadingColons;
        const qsizetype colon = field.indexOf(u':', leadingColons);
        // For ":a:b" the search starts at 1 and finds the colon at 2, so the key is ":a" and the
        // value "b". A field without a colon is all key, with an empty value.
        const QStringView key = Platform::trimmedWhitespace(colon < 0 ? field : field.first(colon));
        const QStringView value = colon < 0 ? QStringView() : Platform::trimmedWhitespace(field.sliced(colon + 1));
        // A date key left blank is filled with today's date; one with a value is kept.
        if (key == u"date" && value.isEmpty())
            lines.append(u"date: "_qs + today());
        else
            lines.append(key.toString() + u": "_qs + value.toString());
    }
    if (!hasDate)
        lines.append(u"date: "_qs + today());
    lines.append(u"---"_qs);
    const QString block = lines.join(u'\n') + u'\n';
    return Edit{block + text, TextRange{block.size(), 0}};
}

// Puts a numbered reference in place of the selection and its empty definition at the end of the
// text, with the caret ready for the note. "Hi" with the caret at its end becomes "Hi[^1]", a
// blank line, then "[^1]: ".
Edit footnote(const QString& text, TextRange selection)
{
    selection = EditingText::clamped(selection, text.size());
    const QList<QStringView> labels = footnoteLabels(text);
    // Labels that are not whole numbers are ignored, so "1", "7" and "note" lead to 8.
    std::optional<qint64> greatest;
    for (const QStringView label : labels)
        if (const std::optional<qint64> number = EditingText::decimalInteger(label))
            greatest = std::max(greatest.value_or(*number), *number);

    qint64 number = 1;
    // The test against the maximum keeps the addition from overflowing.
    if (greatest && *greatest < std::numeric_limits<qint64>::max()) {
        number = *greatest + 1;
    } else if (greatest) {
        // The largest label has no successor: take the smallest free one.
        QSet<qint64> taken;
        for (const QStringView label : labels)
            if (const std::optional<qint64> value = EditingText::decimalInteger(label))
                taken.insert(*value);
        // Ends because the set is finite: some number from 1 up is always free.
        while (taken.contains(number))
            ++number;
    }

    const QString reference = u"[^"_qs + QString::number(number) + u']';
    QString result;
    // The extra 4 covers up to two line breaks and the ": " after the second reference.
    result.reserve(text.size() + 2 * reference.size() + 4);
    result.append(QStringView(text).first(selection.location))
        .append(reference)
        .append(QStringView(text).sliced(selection.end()));
    // Closes an unfinished last line first, so that the next line break leaves an empty line
    // before the definition.
    if (!result.endsWith(u'\n'))
        result.append(u'\n');
    result.append(u'\n').append(reference).append(u": ");
    return Edit{result, TextRange{result.size(), 0}};
}

// Numbers labels from 1 by first appearance, references before definitions that have none. "[^b]
// [^a]" followed by "[^a]: x" becomes "[^1] [^2]" and "[^2]: x". The text is rebuilt in one pass
// while both ends of the selection are carried along.
Edit renumberFootnotes(const QString& text, TextRange selection)
{
    const std::vector<FootnoteMatch> matches = footnoteMatches(text);
    QList<QStringView> references;
    QList<QStringView> definitions;
    QSet<QStringView> seenReferences;
    QSet<QStringView> seenDefinitions;
    for (const FootnoteMatch& match : matches) {
        const QStringView label = QStringView(text).sliced(match.label.location, match.label.length);
        // A match directly followed by ":" counts as a definition; the length test protects a
        // match that ends the text.
        const bool isDefinition = match.range.end() < text.size() && text[match.range.end()] == u':';
        QList<QStringView>& order = isDefinition ? definitions : references;
        QSet<QStringView>& seen = isDefinition ? seenDefinitions : seenReferences;
        // Only the first use of a label sets its place; repeats share its number.
        if (!seen.contains(label)) {
            seen.insert(label);
            order.append(label);
        }
    }
    if (references.isEmpty() && definitions.isEmpty())
        return Edit{text, selection};

    QHash<QStringView, qint64> numbers;
    qint64 next = 1;
    for (const QStringView label : references)
        numbers.insert(label, next++);
    // A definition whose label is also referenced already has its number, so it is passed over
    // here.
    for (const QStringView label : definitions)
        if (!numbers.contains(label))
            numbers.insert(label, next++);

    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    // Each end of the selection keeps its place relative to the text around it.
    qsizetype start = selection.location;
    qsizetype end = selection.end();
    // A position at or past the old match moves by the change in length, one inside is held within
    // the new match, and one at or before its start stays. When "[^note]" at 0 becomes "[^1]",
    // positions 7 and 5 both become 4.
    auto carry = [](qsizetype& position, TextRange old, qsizetype newLength) {
        if (position >= old.end())
            position += newLength - old.length;
        else if (position > old.location)
            position = old.location + std::min(position - old.location, newLength);
    };
    qsizetype shift = 0;
    for (const FootnoteMatch& match : matches) {
        const QStringView label = QStringView(text).sliced(match.label.location, match.label.length);
        const QString number = QString::number(numbers.value(label));
        // The label is already right. Since "copied" stays put, this stretch is carried over with
        // the next copy.
        if (label == number)
            continue;
        const QString replacement = u"[^"_qs + number + u']';
        result.append(QStringView(text).sliced(copied, match.range.location - copied));
        result.append(replacement);
        copied = match.range.end();
        // Matches are measured in the old text, while start and end already follow the new one.
        // The shift sums the length changes so far, so it may grow only after both ends are
        // carried.
        const TextRange shifted = match.range.shifted(shift);
        carry(start, shifted, replacement.size());
        carry(end, shifted, replacement.size());
        shift += replacement.size() - match.range.length;
    }
    result.append(QStringView(text).sliced(copied));
    // The selection was not clamped on entry, so it is fitted to the result here, with its end
    // never before its start.
    start = std::clamp<qsizetype>(start, 0, result.size());
    end = std::clamp<qsizetype>(end, start, result.size());
    return Edit{result, TextRange::fromBounds(start, end)};
}

// Widens the selection to whole lines and quotes them under a "> [!...]" header. Lines "a" and "b"
// become the header, "> a" and "> b".
Edit callout(const QString& text, TextRange selection, MarkdownCallout kind)
{
    selection = EditingText::clamped(selection, text.size());
    const TextRange block = Platform::lineRange(text, selection);
    const QStringView blockText = QStringView(text).sliced(block.location, block.length);
    QList<QStringView> lines = blockText.split(u'\n');
    // A block ending in a line break splits into one empty piece too many, which would otherwise
    // become an extra ">" line.
    if (lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return Edit{text, selection};

    QStringList output{u"> [!"_qs + MarkdownCallouts::rawValue(kind) + u']'};
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QStringView line = lines[index];
        // Nested quotes are flattened into the one callout.
        while (line.startsWith(u'>'))
            line = line.sliced(line.startsWith(u"> ") ? 2 : 1);
        // A blank first line is left out, so a callout made on an empty line is just its header.
        if (index == 0) {
            if (!Platform::trimmedWhitespace(line).isEmpty())
                output.append(u"> "_qs + line.toString());
        } else {
            // A blank line inside the block becomes a bare ">", which keeps the quote in one
            // piece.
            output.append(line.isEmpty() ? u">"_qs : u"> "_qs + line.toString());
        }
    }
    const QString joined = output.join(u'\n');
    // The block's final line break is put back, so the text after it stays on its own line; the
    // caret goes before that break.
    const QString replacement = blockText.endsWith(u'\n') ? joined + u'\n' : joined;
    return Edit{EditingText::replacing(text, block, replacement), TextRange{block.location + joined.size(), 0}};
}

// Only the sign of the offset counts: negative moves the lines up by one line, zero or more moves
// them down by one. Returns nothing for an empty text or when there is no line to trade with.
std::optional<Edit> moveLines(const QString& text, TextRange selection, int offset)
{
    if (text.isEmpty())
        return std::nullopt;
    selection = EditingText::clamped(selection, text.size());
    const TextRange block = Platform::lineRange(text, selection);
    const qsizetype caretOffset = selection.location - block.location;

    // The terminator length of the last line of a range of whole lines.
    auto terminatorOf = [&](TextRange lines) -> qsizetype {
        if (lines.isEmpty())
            return 0;
        // Gives 1 for "\n", 2 for "\r\n" and 0 for a last line without a terminator.
        return lines.end() - Platform::lineBounds(text, lines.end() - 1).contentsEnd;
    };
    // `first` and `second` stand next to each other and trade places. When
    // `second` ends the text without a terminator it takes `first`'s, so two
    // lines never run into one.
    auto swapped = [&](TextRange first, TextRange second) {
        const QStringView a = QStringView(text).sliced(first.location, first.length);
        const QStringView b = QStringView(text).sliced(second.location, second.length);
        QString result = b.toString();
        if (terminatorOf(second) > 0)
            return result.append(a);
        // Swapping "a\n" with an unterminated "b" gives "b\na": the line break moves between them
        // and the total length stays the same.
        const qsizetype terminator = terminatorOf(first);
        return result.append(a.last(terminator)).append(a.first(a.size() - terminator));
    };

    if (offset < 0) {
        if (block.location == 0)
            return std::nullopt;
        const TextRange previous = Platform::lineRange(text, block.location - 1);
        // The block's own text comes first, unchanged in length.
        return Edit{EditingText::replacing(text, previous.united(block), swapped(previous, block)),
                    TextRange{previous.location + caretOffset, selection.length}};
    }

    if (block.end() >= text.size())
        return std::nullopt;
    const TextRange next = Platform::lineRange(text, block.end());
    const QString moved = swapped(block, next);
    // The block's text now ends the replaced range; it is shorter by the
    // terminator it handed to the line that had none.
    const qsizetype movedEnd = block.location + moved.size();
    // Moving "a" down in "a\nb" gives "b\na", so movedEnd is 3, blockLength is 2 - 1 = 1 and the
    // block starts at 2.
    const qsizetype blockLength = terminatorOf(next) > 0 ? block.length : block.length - terminatorOf(block);
    // Both limits matter when the terminator was handed over: a caret or selection that reached
    // into it would otherwise run past the moved block.
    const qsizetype location = std::min(movedEnd - blockLength + caretOffset, movedEnd);
    return Edit{EditingText::replacing(text, block.united(next), moved),
                TextRange{location, std::min(selection.length, movedEnd - location)}};
}

// Replaces the selection, or inserts at the caret when it is empty, and leaves the caret after the
// new text.
Edit insert(const QString& text, TextRange selection, const QString& literal)
{
    selection = EditingText::clamped(selection, text.size());
    return Edit{EditingText::replacing(text, selection, literal), TextRange{selection.location + literal.size(), 0}};
}

} // namespace MarkdownEngine::MarkdownEditingCommands
