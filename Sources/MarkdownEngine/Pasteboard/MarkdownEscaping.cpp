#include "MarkdownEngine/Pasteboard/MarkdownEscaping.h"

#include "MarkdownEngine/Pasteboard/InlineMarks.h"

#include <Platform/Core/Ascii.h>

#include <algorithm>

namespace MarkdownEngine::MarkdownEscaping {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// The part of `line` from `at` on is made only of `character`, spaces and tabs.
bool onlyCharacterAndBlanks(QStringView line, qsizetype at, char16_t character)
{
    for (qsizetype index = at; index < line.size(); ++index) {
        const char16_t c = line[index].unicode();
        if (c != character && !isBlank(c))
            return false;
    }
    return true;
}

// Where a backslash makes the line plain text, or -1: before a bullet, a
// quote marker, a rule or underline, a directive's colons, a definition's
// colon, or an ordered marker's delimiter. Both dialects take a bullet or ordered marker after
// any indentation as a list item (the editor's even after four spaces), so
// the blanks before it are skipped whatever their width.
qsizetype lineStartEscape(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && isBlank(line[at].unicode()))
        ++at;
    if (at == line.size())
        return -1;
    const char16_t c = line[at].unicode();
    const char16_t next = at + 1 < line.size() ? line[at + 1].unicode() : u'\0';
    switch (c) {
    case u'-':
    case u'+':
        if (next == u'\0' || isBlank(next) || (c == u'-' && onlyCharacterAndBlanks(line, at, u'-')))
            return at;
        return -1;
    case u'=':
        return onlyCharacterAndBlanks(line, at, u'=') ? at : -1;
    case u'>':
        return at;
    case u':':
        return next == u':' ? at : -1;
    case u'[': {
        // The editor takes a line whose first "]" is followed by ":" as a
        // definition, whether or not that "]" is escaped.
        const qsizetype close = line.indexOf(u']', at);
        return close >= 0 && close + 1 < line.size() && line[close + 1] == u':' ? close + 1 : -1;
    }
    default:
        break;
    }
    if (!Platform::Ascii::isDigit(c))
        return -1;
    qsizetype end = at;
    while (end < line.size() && Platform::Ascii::isDigit(line[end].unicode()))
        ++end;
    if (end == line.size() || (line[end] != u'.' && line[end] != u')'))
        return -1;
    if (end + 1 < line.size() && !isBlank(line[end + 1].unicode()))
        return -1;
    return end;
}

} // namespace

bool startsCharacterReference(QStringView text, qsizetype at)
{
    qsizetype index = at + 1;
    if (index < text.size() && text[index] == u'#') {
        ++index;
        const bool hex = index < text.size() && (text[index] == u'x' || text[index] == u'X');
        if (hex)
            ++index;
        const qsizetype digits = index;
        while (index < text.size()
               && (hex ? Platform::Ascii::isHexDigit(text[index].unicode())
                       : Platform::Ascii::isDigit(text[index].unicode())))
            ++index;
        return index > digits && index < text.size() && text[index] == u';';
    }
    if (index >= text.size() || !Platform::Ascii::isLetter(text[index].unicode()))
        return false;
    while (index < text.size()
           && (Platform::Ascii::isLetter(text[index].unicode()) || Platform::Ascii::isDigit(text[index].unicode())))
        ++index;
    return index < text.size() && text[index] == u';';
}

void appendText(QStringView text, QString& out)
{
    // Runs without a character to escape are copied whole.
    qsizetype run = 0;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        bool escape = false;
        switch (c) {
        case u'\\':
        case u'*':
        case u'_':
        case u'`':
        case u'#':
        case u'<':
            escape = true;
            break;
        case u'[':
        case u']':
            out += text.mid(run, index - run);
            out += QChar(c == u'[' ? InlineMarks::openBracket : InlineMarks::closeBracket);
            run = index + 1;
            continue;
        case u'$': {
            // A "$" before a digit or a blank opens no maths; "$5 or $6"
            // stays as written.
            const char16_t next = index + 1 < text.size() ? text[index + 1].unicode() : u'\0';
            escape = !(Platform::Ascii::isDigit(next) || isBlank(next) || next == u'\n');
            break;
        }
        case u'=': {
            // Only a pair opens highlight: every second one of a run is
            // escaped, also across the end of what was written.
            const qsizetype last = InlineMarks::lastCharacter(out);
            const QChar before = index > 0 ? text[index - 1] : (last < 0 ? QChar() : out[last]);
            escape = before == QChar(c);
            break;
        }
        case u'~': {
            // One tilde strikes too ("~a~"): a tilde is escaped unless white
            // space stands on both sides of it, where it opens and closes
            // nothing ("a ~ b").
            const qsizetype last = InlineMarks::lastCharacter(out);
            const QChar before = index > 0 ? text[index - 1] : (last < 0 ? QChar(u' ') : out[last]);
            const QChar after = index + 1 < text.size() ? text[index + 1] : QChar(u'x');
            escape = !(isBlank(before.unicode()) || before == u'\n') || !(isBlank(after.unicode()) || after == u'\n');
            break;
        }
        case u'&':
            escape = startsCharacterReference(text, index);
            break;
        default:
            break;
        }
        if (!escape)
            continue;
        out += text.mid(run, index - run);
        out += QLatin1Char('\\');
        out += QChar(c); // a backslash thus doubles
        run = index + 1;
    }
    out += text.mid(run);
}

QString escapingLineStarts(QString block)
{
    // Copied only once a line needs a backslash, and then in one pass: a
    // paragraph of many short lines stays linear.
    QString escaped;
    qsizetype copied = 0;
    const QStringView view(block);
    qsizetype lineStart = 0;
    while (lineStart <= view.size()) {
        qsizetype lineEnd = view.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = view.size();
        const qsizetype at = lineStartEscape(view.mid(lineStart, lineEnd - lineStart));
        if (at >= 0) {
            if (escaped.isNull())
                escaped.reserve(block.size() + 16);
            escaped += view.mid(copied, lineStart + at - copied);
            escaped += QLatin1Char('\\');
            copied = lineStart + at;
        }
        lineStart = lineEnd + 1;
    }
    if (escaped.isNull())
        return block;
    escaped += view.mid(copied);
    return escaped;
}

void appendCodeSpan(QStringView code, QString& out)
{
    if (code.isEmpty())
        return;
    qsizetype longest = 0;
    for (qsizetype index = 0; index < code.size();) {
        qsizetype end = index;
        while (end < code.size() && code[end] == u'`')
            ++end;
        longest = std::max(longest, end - index);
        index = end == index ? index + 1 : end;
    }
    const QString fence(longest + 1, QLatin1Char('`'));
    // A backtick at an edge would join the fence: a space keeps them apart
    // (CommonMark drops it again; the editor shows it). Code with a space at
    // both edges is padded too, or reading it back would drop those spaces.
    const bool spaced = code.size() >= 2 && code.front() == u' ' && code.back() == u' '
                        && std::any_of(code.begin(), code.end(), [](QChar c) { return c != u' '; });
    const bool padded = code.front() == u'`' || code.back() == u'`' || spaced;
    out += fence;
    if (padded)
        out += QLatin1Char(' ');
    out += code;
    if (padded)
        out += QLatin1Char(' ');
    out += fence;
}

} // namespace MarkdownEngine::MarkdownEscaping
