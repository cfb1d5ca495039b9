/*
 * Splits a note's text into its first line's name, the markers around that name and the rest, then
 * builds a new text, a caret position or a file name from the parts. `firstLine` does the parsing;
 * `name` and `replacement` work from its result, and `replacingName` and `caretAfterReplacingName`
 * go through `replacement`, so they agree on where the name lies. `fileName` turns a name into one
 * that `isValidFilename` accepts, or gives none. No state is kept between calls, so a range is
 * good only for the very text it was computed from.
 */
#include <Editor/Model/NoteTitle.h>

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace Editor {

namespace {

// Covers line feed, vertical tab, form feed and carriage return, then next line and the Unicode
// line and paragraph separators. With "\r\n" the line ends before the "\r", so the remainder
// starts with both units.
bool isNewline(char16_t unit)
{
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// Space separators and the tab; a surrogate is never white space, so every
// skip stops at one.
bool isWhitespace(char16_t unit)
{
    if (unit == u'\t')
        return true;
    if (QChar::isSurrogate(unit))
        return false;
    return QChar::category(unit) == QChar::Separator_Space;
}

// Narrower than `isWhitespace`: a no-break space is trimmed off a name but does not end a marker,
// so "#" followed by one opens no heading.
bool isSpaceOrTab(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

bool isSeparator(char16_t unit)
{
    return unit == u'/' || unit == u':';
}

// What a wiki link reads as its own syntax (heading, label, brackets, block
// reference): a file name holding one could never be linked by its name.
bool isLinkSyntax(char16_t unit)
{
    return unit == u'#' || unit == u'|' || unit == u'^' || unit == u'[' || unit == u']';
}

// A line made only of block markers: quote markers, list markers with
// their task boxes, a callout's "[!TYPE]" (with its fold sign) after a quote
// marker, runs of "#". Such a line is the start of a note's body, not its
// name.
bool isOnlySyntax(QStringView line)
{
    const qsizetype end = line.size();
    // The end of the line ends a marker as well as a blank does: "-" alone is a list marker, "-x"
    // is text.
    const auto endsMarker = [&](qsizetype at) { return at == end || isSpaceOrTab(line[at].unicode()); };
    qsizetype at = 0;
    bool sawMarker = false;
    bool afterList = false;  // a task box may follow
    bool afterQuote = false; // a callout may follow
    while (true) {
        while (at < end && isSpaceOrTab(line[at].unicode()))
            ++at;
        // A blank line gets here without a marker and gives false, so it is treated as empty and
        // not as syntax.
        if (at == end)
            return sawMarker;
        const char16_t unit = line[at].unicode();
        // Both flags start anew with every marker, so a box counts only right after its own kind
        // of marker: "- [ ]" passes, while "- > [ ]" fails because the quote came between.
        bool list = false;
        bool quote = false;
        // A quote marker needs no blank after it, so ">>" and ">[!NOTE]" are read one sign at a
        // time.
        if (unit == u'>') {
            ++at;
            quote = true;
        } else if ((unit == u'-' || unit == u'*' || unit == u'+') && endsMarker(at + 1)) {
            ++at;
            list = true;
        } else if (unit == u'#') {
            while (at < end && line[at] == u'#')
                ++at;
            if (!endsMarker(at))
                return false;
        } else if (Platform::Ascii::isDigit(unit)) {
            const qsizetype start = at;
            // A list number has nine digits at most. With ten, the scan stops before the last
            // digit, finds no "." or ")" there and the line counts as text.
            while (at < end && Platform::Ascii::isDigit(line[at].unicode()) && at - start < 9)
                ++at;
            if (at == end || (line[at] != u'.' && line[at] != u')') || !endsMarker(at + 1))
                return false;
            ++at;
            list = true;
        } else if (unit == u'[') {
            const qsizetype close = line.indexOf(u']', at);
            if (close < 0)
                return false;
            const QStringView inside = line.sliced(at + 1, close - at - 1);
            const bool task = afterList && (inside == u" " || inside == u"x" || inside == u"X");
            // At least one letter must follow the "!", and nothing but letters: "[!TIP]" is a
            // callout, "[!]" and "[!a1]" are not.
            const bool callout = afterQuote && inside.size() > 1 && inside.front() == u'!'
                                 && std::all_of(inside.begin() + 1, inside.end(), [](QChar c) { return c.isLetter(); });
            if (!task && !callout)
                return false;
            at = close + 1;
            if (callout && at < end && (line[at] == u'+' || line[at] == u'-'))
                ++at;
            if (!endsMarker(at))
                return false;
        } else {
            return false;
        }
        // Reached only after a branch has moved `at` forward, which is what makes the loop end.
        sawMarker = true;
        afterList = list;
        afterQuote = quote;
    }
}

// The line and paragraph separators have categories of their own, neither control nor format,
// hence the separate newline test. Half of a surrogate pair has the surrogate category, so
// characters outside the basic plane pass.
bool isUnnameable(QChar character)
{
    const auto category = character.category();
    return isNewline(character.unicode()) || category == QChar::Other_Control || category == QChar::Other_Format;
}

bool hasForbiddenCharacter(const QString& text)
{
    for (const QChar character : text) {
        if (isSeparator(character.unicode()) || isUnnameable(character))
            return true;
    }
    return false;
}

} // namespace

NoteTitle::FirstLine NoteTitle::firstLine(const QString& text)
{
    FirstLine line;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype length = text.size();
    // A leading byte order mark stays in `prefix` and out of the name. A text holding only the
    // mark still counts as an empty document.
    const qsizetype markLength = length > 0 && units[0] == 0xFEFF ? 1 : 0;
    const qsizetype lineEnd = firstLineEnd(text);
    line.remainder = text.mid(lineEnd);
    line.isEmptyDocument = length == markLength;

    qsizetype start = markLength;
    while (start < lineEnd && units[start] == u' ')
        ++start;
    qsizetype hashEnd = start;
    while (hashEnd < lineEnd && units[hashEnd] == u'#')
        ++hashEnd;
    const qsizetype run = hashEnd - start;
    // Up to three spaces may stand before one to six "#", and a blank or the line's end must
    // follow: "   ## A" is a heading; "#tag", seven signs or four leading spaces are not.
    const bool isHeading
        = start - markLength <= 3 && run >= 1 && run <= 6 && (hashEnd == lineEnd || isSpaceOrTab(units[hashEnd]));

    if (isHeading) {
        qsizetype nameStart = hashEnd;
        while (nameStart < lineEnd && isWhitespace(units[nameStart]))
            ++nameStart;
        qsizetype nameEnd = lineEnd;
        while (nameEnd > nameStart && isWhitespace(units[nameEnd - 1]))
            --nameEnd;
        // Looks for a closing run of "#". In "## Title ##" the name starts at 3 and the run at 9;
        // the unit before the run is a space, so the name ends at 8 and " ##" becomes the suffix.
        qsizetype runStart = nameEnd;
        while (runStart > nameStart && units[runStart - 1] == u'#')
            --runStart;
        if (runStart < nameEnd) {
            if (runStart == nameStart) {
                nameEnd = nameStart; // nothing but a closing run
            } else if (isSpaceOrTab(units[runStart - 1])) {
                nameEnd = runStart;
                while (nameEnd > nameStart && isWhitespace(units[nameEnd - 1]))
                    --nameEnd;
            }
            // Otherwise the run belongs to the name ("C#").
        }
        // The range is set even when there is no name, because a new name goes there. For "# - [
        // ]" it covers the markers, which a replacement then overwrites.
        line.nameRange = Platform::TextRange::fromBounds(nameStart, nameEnd);
        if (nameEnd > nameStart && !isOnlySyntax(QStringView(text).sliced(nameStart, nameEnd - nameStart)))
            line.name = text.mid(nameStart, nameEnd - nameStart);
        line.prefix = text.left(nameStart);
        line.suffix = text.mid(nameEnd, lineEnd - nameEnd);
        line.isHeading = true;
        return line;
    }

    // The range spans the whole line though the name is trimmed, so a replacement also removes the
    // blanks around the old name.
    line.nameRange = Platform::TextRange::fromBounds(markLength, lineEnd);
    qsizetype trimmedStart = markLength;
    qsizetype trimmedEnd = lineEnd;
    while (trimmedStart < trimmedEnd && isWhitespace(units[trimmedStart]))
        ++trimmedStart;
    while (trimmedEnd > trimmedStart && isWhitespace(units[trimmedEnd - 1]))
        --trimmedEnd;
    line.prefix = text.left(markLength);
    // The dashes must stand at the very start of the line, after a byte order mark at most; blanks
    // may follow them.
    if (trimmedStart == markLength && trimmedEnd - trimmedStart == 3 && text.mid(trimmedStart, 3) == u"---") {
        line.isRuleLine = true;
        line.nameRange = {markLength, 0};
        return line;
    }
    if (isOnlySyntax(QStringView(text).sliced(trimmedStart, trimmedEnd - trimmedStart))) {
        line.isSyntaxLine = true;
        line.nameRange = {markLength, 0};
        return line;
    }
    if (trimmedEnd > trimmedStart)
        line.name = text.mid(trimmedStart, trimmedEnd - trimmedStart);
    return line;
}

NoteTitle::Replacement NoteTitle::replacement(const QString& text, const QString& newName)
{
    const FirstLine line = firstLine(text);
    if (line.isRuleLine) {
        // Front matter stays as written: the note keeps its text, only its
        // file takes the new name.
        return {text, line.nameRange, line.nameRange};
    }
    QString prefix;
    QString suffix;
    QString remainder;
    if (line.isHeading) {
        prefix = line.prefix;
        // A heading with nothing after its signs, such as "##", has no blank in its prefix;
        // without one the result would be "##Name", which is no heading.
        if (prefix.endsWith(u'#'))
            prefix += u' ';
        suffix = line.suffix;
        // The suffix starts with "#" only when the closing run stood where the name belongs: "#
        // ##" becomes "# Name ##". Without the blank the run would be read as part of the name.
        if (suffix.startsWith(u'#'))
            suffix.prepend(u' ');
        remainder = line.remainder;
    } else if (line.name) {
        prefix = line.prefix;
        remainder = line.remainder;
    } else if (line.isSyntaxLine) {
        // The name goes on a heading line of its own above the markers,
        // which stay as written.
        prefix = line.prefix + QStringLiteral("# ");
        // The added line break follows the one that ends the first line, so a "\r\n" text does not
        // get a lone "\n".
        const QString lineBreak = line.remainder.startsWith(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
        // Skips the byte order mark, which `prefix` already carries; copying from 0 would put a
        // second one in mid-text.
        remainder = lineBreak + text.mid(line.prefix.size());
    } else {
        prefix = line.prefix + QStringLiteral("# ");
        // An empty document becomes "# Name" and two line breaks, which leaves a blank line before
        // the body. Otherwise the blank first line gives way to the heading and the rest follows
        // unchanged.
        remainder = line.isEmptyDocument ? QStringLiteral("\n\n") : line.remainder;
    }
    Replacement result;
    result.text = prefix + newName + suffix + remainder;
    result.oldNameRange = line.nameRange;
    result.newNameRange = {prefix.size(), newName.size()};
    return result;
}

std::optional<QString> NoteTitle::name(const QString& text)
{
    // The name lies in the first line alone: a long note's remainder is not
    // copied (every autosave asks).
    return firstLine(text.left(firstLineEnd(text))).name;
}

qsizetype NoteTitle::firstLineEnd(QStringView text)
{
    const char16_t* units = text.utf16();
    qsizetype end = 0;
    while (end < text.size() && !isNewline(units[end]))
        ++end;
    return end;
}

QString NoteTitle::replacingName(const QString& text, const QString& newName)
{
    return replacement(text, newName).text;
}

// Maps the caret by its place before, in or after the old name. Renaming "Old" to "Longer" in "#
// Old\nbody" keeps caret 5 at 5, since it stays three units into the name, and moves caret 7 to
// 10, as the text grew by three.
qsizetype NoteTitle::caretAfterReplacingName(const QString& text, const QString& newName, qsizetype caret)
{
    const Replacement change = replacement(text, newName);
    caret = std::clamp<qsizetype>(caret, 0, text.size());
    const auto oldName = change.oldNameRange;
    const auto newNameRange = change.newNameRange;
    qsizetype result = caret;
    if (caret < oldName.location)
        result = caret;
    else if (caret <= oldName.end())
        result = newNameRange.location + std::min(newNameRange.length, caret - oldName.location);
    else // everything after the old name follows it, a heading put above included
        result = caret + (change.text.size() - text.size());
    result = std::clamp<qsizetype>(result, 0, change.text.size());
    // A caret kept by its offset can land inside a surrogate pair or a combined character of the
    // new name; it moves on to the next boundary. Both ends of the text are boundaries already.
    if (result > 0 && result < change.text.size()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, change.text);
        finder.setPosition(result);
        if (!finder.isAtBoundary()) {
            const qsizetype next = finder.toNextBoundary();
            if (next > 0)
                result = next;
        }
    }
    return result;
}

bool NoteTitle::isValidFilename(const QString& name, const QString& extension)
{
    // The trimmed copy serves only the tests for an empty name and a leading dot; the length below
    // is that of the name as given.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'.'))
        return false;
    if (hasForbiddenCharacter(name) || hasForbiddenCharacter(extension))
        return false;
    const QString full = extension.isEmpty() ? name : name + u'.' + extension;
    // The limit is in UTF-8 bytes, not characters: with the extension "md", 252 bytes are left for
    // the name.
    return full.toUtf8().size() <= 255;
}

std::optional<QString> NoteTitle::fileName(const QString& name, const QString& extension)
{
    // A bad extension is refused, not repaired as the name is.
    if (hasForbiddenCharacter(extension))
        return std::nullopt;
    QString made;
    made.reserve(name.size());
    for (const QChar character : name) {
        // Replaced and not dropped, so the words stay apart: "a/b#c" becomes "a-b-c".
        if (isSeparator(character.unicode()) || isLinkSyntax(character.unicode()))
            made += u'-';
        else if (!isUnnameable(character))
            made += character;
    }
    made = made.trimmed();
    qsizetype dots = 0;
    while (dots < made.size() && made[dots] == u'.')
        ++dots;
    // Cutting the dots can bare a blank, so the name is trimmed again: ".. x" gives " x", then
    // "x".
    made = made.mid(dots).trimmed();

    const qsizetype budget = 255 - (extension.isEmpty() ? 0 : extension.toUtf8().size() + 1);
    // UTF-8 never takes fewer bytes than UTF-16 takes units, so the first test settles a very long
    // name without encoding it. The cut may leave a blank at the end, hence the trim.
    if (made.size() > budget || made.toUtf8().size() > budget)
        made = Platform::graphemesWithinUtf8(made, budget).toString().trimmed();
    // Catches names with nothing left, such as "..." or a text of control characters.
    if (!isValidFilename(made, extension))
        return std::nullopt;
    return made;
}

} // namespace Editor
