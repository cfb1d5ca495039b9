// Whether a typed quote is syntax. Decided from the text as it stands at the
// keystroke: the last restyle has not yet seen the construct being typed
// (a code span whose closing backtick is still to come reads as prose to it).
#include "EditingText.h"
#include "MarkdownEditingCommands.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>
#include <MarkdownEngine/Parser/InlineParser.h>
#include <Platform/Core/Ascii.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

namespace MarkdownEngine::MarkdownEditingCommands {

namespace {

// How far back the end of a URL is looked for; a longer run of non-blanks
// is no address being typed.
constexpr qsizetype urlReach = 2048;
// How many lines up an indented line looks for what it belongs to.
constexpr int indentedCodeReach = 256;

qsizetype runLength(QStringView text, qsizetype from, QChar unit)
{
    qsizetype end = from;
    while (end < text.size() && text[end] == unit)
        ++end;
    return end - from;
}

bool startsAt(QStringView text, qsizetype index, QStringView pair)
{
    return text.sliced(index).startsWith(pair);
}

// What is left open at the end of `before`, a line up to the caret, read
// left to right: code spans and maths first (a run of backticks closes only
// at a run of the same length, maths at its opener's closer), then escapes,
// then the link, tag and wiki-link openers. One pass: a span's closer is
// found once and skipped.
bool leavesSyntaxOpen(QStringView before)
{
    bool destination = false;
    int parentheses = 0;
    bool tag = false;
    bool wikiLink = false;
    bool wikiTitle = false;
    for (qsizetype index = 0; index < before.size();) {
        const QChar unit = before[index];
        if (unit == u'`') {
            const qsizetype length = runLength(before, index, u'`');
            qsizetype search = index + length;
            qsizetype closing = -1;
            while ((search = before.indexOf(u'`', search)) >= 0) {
                const qsizetype other = runLength(before, search, u'`');
                if (other == length) {
                    closing = search;
                    break;
                }
                search += other;
            }
            if (closing < 0)
                return true;
            index = closing + length;
            continue;
        }
        if (unit == u'$' || unit == u'\\') {
            if (const std::optional<InlineParser::LatexOpener> opener = InlineParser::latexOpener(before, index)) {
                const qsizetype content = index + opener->length;
                const qsizetype closing = before.indexOf(opener->closer, content);
                if (closing < 0)
                    return true;
                // "$$$$" holds no maths: its first "$" is passed over.
                const bool empty = unit == u'$' && closing == content;
                index = empty ? index + 1 : closing + opener->closer.size();
                continue;
            }
        }
        if (unit == u'\\') {
            index += 2;
            continue;
        }
        if (tag) {
            tag = unit != u'>';
        } else if (destination) {
            if (unit == u'(')
                ++parentheses;
            else if (unit == u')' && --parentheses == 0)
                destination = false;
        } else if (wikiLink && startsAt(before, index, u"]]")) {
            wikiLink = false;
            ++index;
        } else if (wikiLink) {
            wikiTitle = wikiTitle || unit == u'|';
        } else if (startsAt(before, index, u"](")) {
            destination = true;
            parentheses = 1;
            ++index;
        } else if (startsAt(before, index, u"[[")) {
            wikiLink = true;
            wikiTitle = false;
            ++index;
        } else if (unit == u'<' && index + 1 < before.size()
                   && (Platform::Ascii::isLetter(before[index + 1].unicode()) || before[index + 1] == u'/'
                       || before[index + 1] == u'!')) {
            tag = true;
        }
        ++index;
    }
    // A wiki link's shown title after "|" is prose.
    return destination || tag || (wikiLink && !wikiTitle);
}

// The caret ends a bare address: "scheme://…" or "www.…".
bool endsURL(QStringView before)
{
    const qsizetype limit = std::max<qsizetype>(0, before.size() - urlReach);
    qsizetype start = before.size();
    while (start > limit && !Platform::Unicode::isWhitespaceOrNewline(before[start - 1].unicode()))
        --start;
    if (start == limit && limit > 0)
        return false;
    QStringView word = before.sliced(start);
    const qsizetype scheme = word.indexOf(u"://");
    if (scheme > 0 && Platform::Ascii::isLetter(word[scheme - 1].unicode()))
        return true;
    while (!word.isEmpty() && !word.front().isLetterOrNumber())
        word = word.sliced(1);
    return word.startsWith(u"www.", Qt::CaseInsensitive);
}

// "[label]: destination" (a footnote's "[^label]:" is prose).
bool isLinkDefinition(QStringView line)
{
    const QStringView content = line.sliced(EditingText::leadingBlankCount(line));
    if (!content.startsWith(u'[') || content.startsWith(u"[^"))
        return false;
    const qsizetype close = content.indexOf(u"]:");
    return close > 1 && !content.first(close).contains(u']');
}

int indentColumns(QStringView line)
{
    int columns = 0;
    for (const QChar unit : line) {
        if (unit == u' ')
            columns += 1;
        else if (unit == u'\t')
            columns += 4;
        else
            break;
    }
    return columns;
}

// The ">" markers and spaces a line starts with.
qsizetype quoteMarkerCount(QStringView line)
{
    qsizetype markers = 0;
    while (markers < line.size() && (line[markers] == u'>' || line[markers] == u' '))
        ++markers;
    return markers;
}

struct Line {
    qsizetype start;
    QStringView text;
};

Line lineAt(QStringView text, qsizetype position)
{
    const qsizetype start = position == 0 ? 0 : text.lastIndexOf(u'\n', position - 1) + 1;
    qsizetype end = text.indexOf(u'\n', position);
    if (end < 0)
        end = text.size();
    while (end > start && text[end - 1] == u'\r')
        --end;
    return {start, text.sliced(start, end - start)};
}

// Indented by four columns after a blank line, a heading or the start of the
// note, and not inside a list item; lines indented the same way above it
// belong to the same block. A line right under a paragraph continues it.
bool isIndentedCodeLine(QStringView text, const Line& line)
{
    if (indentColumns(line.text) < 4 || EditingText::isHorizontallyBlank(line.text))
        return false;
    bool blankBetween = false;
    qsizetype start = line.start;
    for (int step = 0; step < indentedCodeReach && start > 0; ++step) {
        const Line above = lineAt(text, start - 1);
        start = above.start;
        if (EditingText::isHorizontallyBlank(above.text)) {
            blankBetween = true;
            continue;
        }
        if (indentColumns(above.text) >= 4)
            continue;
        if (EditingText::listMarker(above.text))
            return false;
        return blankBetween || above.text.sliced(EditingText::leadingBlankCount(above.text)).startsWith(u'#');
    }
    return true;
}

// Below a maths block's opening line whose closer has not come yet: the
// lines from the note's start are read as the block parse reads them, fenced
// code passed over. Linear in the text above, once per typed quote.
bool isInLatexBlock(QStringView text, const Line& line)
{
    std::optional<QStringView> closer;
    std::optional<BlockTokenizer::FenceMarker> fence;
    for (qsizetype start = 0; start < line.start;) {
        const Line above = lineAt(text, start);
        const qsizetype feed = text.indexOf(u'\n', start);
        start = feed < 0 ? text.size() : feed + 1;
        const QStringView content = above.text.sliced(quoteMarkerCount(above.text)).trimmed();
        if (closer) {
            if (content.endsWith(*closer))
                closer.reset();
        } else if (fence) {
            const QChar character = fence->tilde ? u'~' : u'`';
            if (content.size() >= fence->length && runLength(content, 0, character) == content.size())
                fence.reset();
        } else if (!(fence = BlockTokenizer::fenceMarker(content))) {
            closer = BlockTokenizer::latexBlockCloser(content);
        }
    }
    return closer.has_value();
}

} // namespace

bool keepsStraightQuote(QStringView text, qsizetype position)
{
    if (position < 0 || position > text.size())
        return false;
    const Line line = lineAt(text, position);
    const QStringView before = text.sliced(line.start, position - line.start);
    const qsizetype markers = quoteMarkerCount(line.text);
    return leavesSyntaxOpen(before) || endsURL(before) || BlockTokenizer::opensDirective(line.text.sliced(markers))
           || isLinkDefinition(line.text.sliced(markers)) || isIndentedCodeLine(text, line)
           || isInLatexBlock(text, line);
}

} // namespace MarkdownEngine::MarkdownEditingCommands
