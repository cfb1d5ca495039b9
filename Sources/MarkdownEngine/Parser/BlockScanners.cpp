// Headings, thematic breaks, fenced code, LaTeX blocks, list items and
// directive lines.

#include "BlockTokenizer.h"
#include "InlineScanning.h"

#include "MarkdownOutline.h"
#include "ParserText.h"

#include <Platform/Core/Unicode.h>

namespace MarkdownEngine {

using namespace ParserText;

// --- Scanners ---

std::optional<BlockTokenizer::FenceMarker> BlockTokenizer::fenceMarker(QStringView trimmedText)
{
    // The first unit is read next, so an empty line has to leave here.
    if (trimmedText.isEmpty())
        return std::nullopt;
    const char16_t character = trimmedText[0].unicode();
    if (character != u'`' && character != u'~')
        return std::nullopt;
    const qsizetype run = runLength(trimmedText, 0, character);
    if (run < 3)
        return std::nullopt;
    const QStringView info = trimmedText.sliced(run);
    // Backticks later on the line mean inline code, as in "```a```", not an opening fence. A tilde
    // fence has no such limit, so its info may hold backticks.
    if (character == u'`' && contains(info, u'`'))
        return std::nullopt;
    // The run's length is kept because parseFence() accepts only a closing run at least as long.
    return FenceMarker{character == u'~', run, info};
}

std::optional<int> BlockTokenizer::setextLevel(QStringView trimmedText)
{
    // An underline is one character repeated at least twice, so a lone "-" or "=" is none. The
    // text must come in trimmed, because a blank anywhere in it fails the loop below; the
    // indentation limit is left to parseHeading().
    if (trimmedText.size() < 2)
        return std::nullopt;
    const char16_t character = trimmedText[0].unicode();
    if (character != u'=' && character != u'-')
        return std::nullopt;
    for (QChar unit : trimmedText)
        if (unit.unicode() != character)
            return std::nullopt;
    return character == u'=' ? 1 : 2;
}

std::optional<QChar> BlockTokenizer::thematicBreakCharacter(QStringView text)
{
    // The first unit after the indentation is no space or tab, so it must be
    // the rule character itself: most lines are told by it alone.
    const qsizetype lead = leadingTrimCount(text);
    if (lead == text.size())
        return std::nullopt;
    const char16_t rule = text[lead].unicode();
    if (rule != u'-' && rule != u'*' && rule != u'_')
        return std::nullopt;
    // The line comes in untrimmed because its indentation counts here: up to three spaces are
    // allowed, and a single tab counts four and already rules the line out.
    qsizetype width = 0;
    for (qsizetype i = 0; i < lead; ++i)
        width += text[i] == u'\t' ? 4 : 1;
    if (width > 3)
        return std::nullopt;
    const QStringView trimmedText = trimmed(text);
    if (trimmedText.size() < 3)
        return std::nullopt;
    // Blanks may stand between the marks, but only the marks count: "- - -" has three and is a
    // rule, "- -" is three units long with only two marks and is none. Any other character ends
    // the test.
    qsizetype count = 0;
    for (QChar unit : trimmedText) {
        const char16_t c = unit.unicode();
        if (c == rule)
            ++count;
        else if (c != u' ' && c != u'\t')
            return std::nullopt;
    }
    if (count >= 3)
        return QChar(rule);
    return std::nullopt;
}

std::optional<MarkdownListMarker> BlockTokenizer::listMarker(const SourceLine& line)
{
    const QStringView text = line.text;
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // Offsets in the line's text become positions in the note here; the ranges of the marker are
    // all in note positions.
    const qsizetype markerStart = line.contentRange().location + i;
    const char16_t c = text[i].unicode();

    if (c == u'-' || c == u'*' || c == u'+') {
        // The bullet needs a blank after it or the end of the line, so "-x" and "**bold**" are
        // text while a lone "-" is an empty item.
        const bool atEnd = i + 1 == text.size();
        if (!atEnd && text[i + 1] != u' ' && text[i + 1] != u'\t')
            return std::nullopt;
        // A bullet's range takes in the one blank after it, and the content starts at its end: for
        // "- a" at position 10 the range is 10 to 12 and the content starts at 12.
        const TextRange range{markerStart, atEnd ? 1 : 2};
        return MarkdownListMarker{MarkdownListKinds::Bullet{QChar(c)}, range, range.end(), line.indent};
    }

    qsizetype digitsEnd = i;
    while (digitsEnd < text.size() && text[digitsEnd] >= u'0' && text[digitsEnd] <= u'9')
        ++digitsEnd;
    // More than nine digits is a number in prose ("1234567890."), no marker.
    if (digitsEnd == i || digitsEnd - i > 9 || digitsEnd == text.size())
        return std::nullopt;
    const char16_t delimiter = text[digitsEnd].unicode();
    if (delimiter != u'.' && delimiter != u')')
        return std::nullopt;
    const qsizetype afterDelimiter = digitsEnd + 1;
    const bool atEnd = afterDelimiter == text.size();
    if (!atEnd && text[afterDelimiter] != u' ' && text[afterDelimiter] != u'\t')
        return std::nullopt;

    // At most nine digits reach this loop, so the sum cannot overflow. Leading zeros vanish:
    // "007." gives 7.
    qint64 number = 0;
    for (qsizetype d = i; d < digitsEnd; ++d)
        number = number * 10 + (text[d].unicode() - u'0');
    // Unlike a bullet's range, this one stops after the delimiter and leaves the blank out. For
    // "12. x" at position 0 the range is 0 to 3 and the content starts at 4.
    const TextRange range = TextRange::fromBounds(markerStart, line.contentRange().location + afterDelimiter);
    const qsizetype contentStart = atEnd ? range.end() : range.end() + 1;
    return MarkdownListMarker{MarkdownListKinds::Ordered{number, QChar(delimiter)}, range, contentStart, line.indent};
}

namespace {

// The views point into the scanned line, so they hold only as long as its text does.
struct DirectiveLine {
    DirectiveSyntax::Form form;
    qsizetype lead;        // whitespace trimmed from the front
    qsizetype colons;      // 2 or 3
    QStringView rest;      // the trimmed line after the colons
    QStringView name;      // first word of rest
    QStringView arguments; // what follows the name, to the end of the trimmed line
};

// Splits a line into colons, name and arguments without working any of them out. For "::: note a
// b" the rest is " note a b", the name "note" and the arguments " a b"; the spaces stay so that
// lengths still add up to note positions.
std::optional<DirectiveLine> scanDirectiveLine(QStringView text)
{
    const qsizetype lead = leadingTrimCount(text);
    const QStringView trimmedText = trimmed(text);
    if (!startsWith(trimmedText, u"::"))
        return std::nullopt;
    const qsizetype colons = runLength(trimmedText, 0, u':');
    // Four colons or more are no directive, which is why the whole run is measured and not just
    // its start.
    if (colons != 2 && colons != 3)
        return std::nullopt;
    const QStringView rest = trimmedText.sliced(colons);
    qsizetype nameStart = 0;
    while (nameStart < rest.size() && rest[nameStart] == u' ')
        ++nameStart;
    // Colons without a name open nothing. A bare ":::" can therefore close a container without
    // being taken for the start of another.
    if (nameStart == rest.size())
        return std::nullopt;
    qsizetype nameEnd = nameStart;
    while (nameEnd < rest.size() && rest[nameEnd] != u' ')
        ++nameEnd;
    return DirectiveLine{colons == 2 ? DirectiveSyntax::Form::leaf : DirectiveSyntax::Form::container,
                         lead,
                         colons,
                         rest,
                         rest.sliced(nameStart, nameEnd - nameStart),
                         rest.sliced(nameEnd)};
}

} // namespace

std::optional<BlockTokenizer::DirectiveOpener> BlockTokenizer::directiveOpener(QStringView text, qsizetype contentStart)
{
    const std::optional<DirectiveLine> scanned = scanDirectiveLine(text);
    if (!scanned)
        return std::nullopt;
    DirectiveOpener opener;
    // The name is lower-cased before the syntax is looked up with it, so "::Note" and "::note" get
    // the same argument rules.
    opener.name = Platform::Unicode::lowercased(scanned->name);
    opener.form = scanned->form;
    opener.arguments
        = DirectiveArguments::parse(scanned->arguments, DirectiveSyntax::general(opener.name, opener.form));
    // With the content at 20, two blanks in front and three colons, the marker covers 22 to 25 and
    // the content range starts at 25, with the spaces before the name included.
    opener.markerRange = TextRange{contentStart + scanned->lead, scanned->colons};
    opener.contentRange = TextRange{opener.markerRange.end(), scanned->rest.size()};
    return opener;
}

bool BlockTokenizer::opensDirective(QStringView text)
{
    // Uses the same scan as directiveOpener(), so the two agree on every line; parseDirective()
    // relies on that.
    return scanDirectiveLine(text).has_value();
}

// --- Recognisers ---

MarkdownBlockPointer BlockTokenizer::parseHeading()
{
    // Tries the "#" form first, then the underlined form, which needs the next line as well. The
    // cursor moves only when a heading is made; a null result leaves the line to be read as
    // something else.
    const SourceLine& current = line(m_cursor);
    const QStringView trimmedText = current.trimmed();

    // The line is not blank: trimmedText has a first unit.
    if (const std::optional<int> level
        = trimmedText.front() == u'#' ? MarkdownOutline::headingLevel(trimmedText) : std::nullopt) {
        const QStringView text = current.text;
        const qsizetype contentEnd = current.contentRange().end();
        // Only indentation can stand before the opening run, so the first "#" of the line is the
        // marker's start. The marker then takes in the spaces after the run, and the content
        // starts where it ends.
        const qsizetype markerStart = current.contentRange().location + text.indexOf(u'#');
        qsizetype markerEnd = markerStart + *level;
        while (markerEnd < contentEnd && m_view[markerEnd] == u' ')
            ++markerEnd;
        const qsizetype contentStart = markerEnd;

        TextRangeList markers{TextRange::fromBounds(markerStart, markerEnd)};
        qsizetype headingEnd = contentEnd;
        if (contentStart < contentEnd) {
            // Trailing spaces, then a run of "#" that a space or tab stands
            // before: "C#" and "C\#" keep their "#" as text.
            qsizetype walk = contentEnd;
            // Walks back over trailing spaces, then over a closing run of "#". In "## Title ##"
            // followed by two spaces, walk goes from 13 to 11, hashes stops at 9, and the space at
            // 8 lets walk move back to 8: the content is 3 to 8, the closing marker 8 to 13.
            while (walk > contentStart && m_view[walk - 1] == u' ')
                --walk;
            qsizetype hashes = walk;
            while (hashes > contentStart && m_view[hashes - 1] == u'#')
                --hashes;
            if (hashes < walk && hashes > contentStart && (m_view[hashes - 1] == u' ' || m_view[hashes - 1] == u'\t')) {
                walk = hashes;
                while (walk > contentStart && m_view[walk - 1] == u' ')
                    --walk;
            }
            // Only "#" and spaces after the opening marker: all of it is content.
            if (walk > contentStart && walk < contentEnd) {
                // Trailing spaces without a closing run end up here too, so they become a marker
                // range and stay out of the heading's text.
                markers.append(TextRange::fromBounds(walk, contentEnd));
                headingEnd = walk;
            }
        }
        ++m_cursor;
        return makeBlock(MarkdownBlockKinds::Heading{*level, false}, current.fullRange(),
                         TextRange::fromBounds(contentStart, headingEnd), std::move(markers),
                         QList<MarkdownBlockPointer>{}, current.quoteDepth);
    }

    if (m_cursor + 1 >= lineCount())
        return nullptr;
    const SourceLine& underline = line(m_cursor + 1);
    const std::optional<int> level = setextLevel(underline.trimmed());
    // An underline at another quote depth belongs to a different quote, and one indented by four
    // or more is ordinary text.
    if (!level || underline.indent > 3 || underline.quoteDepth != current.quoteDepth)
        return nullptr;
    // A list item or a rule keeps its own meaning above an underline: "- a" over "---" does not
    // become a heading.
    if (listMarker(current) || thematicBreakCharacter(current.text))
        return nullptr;
    // A link definition is no heading's text: it defines, and the underline
    // stays text.
    if (trimmedText.front() == u'[' && linkDefinition(trimmedText))
        return nullptr;
    m_cursor += 2;
    return makeBlock(MarkdownBlockKinds::Heading{*level, true}, TextRange::fromBounds(current.start, underline.end()),
                     current.contentRange(), TextRangeList{underline.contentRange()}, QList<MarkdownBlockPointer>{},
                     underline.quoteDepth);
}

MarkdownBlockPointer BlockTokenizer::parseThematicBreak()
{
    const SourceLine& current = line(m_cursor);
    const std::optional<QChar> character = thematicBreakCharacter(current.text);
    if (!character)
        return nullptr;
    ++m_cursor;
    // The rule has no text of its own, so the same range serves as content and as marker.
    return makeBlock(MarkdownBlockKinds::ThematicBreak{*character}, current.fullRange(), current.contentRange(),
                     TextRangeList{current.contentRange()}, QList<MarkdownBlockPointer>{}, current.quoteDepth);
}

MarkdownBlockPointer BlockTokenizer::parseFence()
{
    // Looks for a closing run below the opening line. There are three ways out: the enclosing
    // quote ends, a closing run is found, or the text runs out. Only the second sets closed.
    const SourceLine& opening = line(m_cursor);
    const std::optional<FenceMarker> marker = fenceMarker(opening.trimmed());
    if (!marker)
        return nullptr;
    const char16_t fenceCharacter = marker->tilde ? u'~' : u'`';

    const QStringView info = trimmed(marker->info);
    MarkdownBlockKinds::Fence kind;
    // Escapes and character references in the info string read as in a
    // destination ("foo\+bar" names foo+bar, "f&ouml;" "fö").
    kind.info = InlineScanning::decodedIfNeeded(info, &m_repeated);
    // The language is the first word of the decoded info: "cpp title" gives "cpp". With an empty
    // info it is left as it was made.
    const qsizetype space = kind.info.indexOf(u' ');
    // Most info strings are the language alone: it shares the info's text.
    if (!kind.info.isEmpty())
        kind.language = space < 0 ? kind.info : m_repeated(QStringView(kind.info).first(space));

    // When the fence opens on the last line there is no next line to start from, so the body is
    // empty and lies at the opening line's end.
    const qsizetype bodyStart = m_cursor + 1 < lineCount() ? line(m_cursor + 1).start : opening.end();
    for (qsizetype index = m_cursor + 1; index < lineCount(); ++index) {
        const SourceLine& candidate = line(index);
        // A fence in a quote ends with the quote: at the first line with
        // fewer ">" markers (a blank line without them included), unclosed.
        if (candidate.quoteDepth < opening.quoteDepth) {
            // The cursor stops on this line instead of after it, because the line is outside the
            // quote and still has to be read as a block.
            m_cursor = index;
            return makeBlock(std::move(kind), TextRange::fromBounds(opening.start, candidate.start),
                             TextRange::fromBounds(std::min(bodyStart, candidate.start), candidate.start),
                             TextRangeList{opening.contentRange()}, QList<MarkdownBlockPointer>{}, opening.quoteDepth);
        }
        // A line quoted deeper cannot close the fence; it stays part of the body.
        if (candidate.quoteDepth != opening.quoteDepth)
            continue;
        const QStringView trimmedText = candidate.trimmed();
        const qsizetype run = runLength(trimmedText, 0, fenceCharacter);
        // The closing line holds nothing but the fence character, at least as many as the opening
        // run: "````" closes "```", but "``` x" does not. A blank line has a run of 0 and fails
        // the first test.
        if (run < marker->length || run != trimmedText.size())
            continue;
        kind.closed = true;
        m_cursor = index + 1;
        return makeBlock(std::move(kind), TextRange::fromBounds(opening.start, candidate.end()),
                         TextRange::fromBounds(bodyStart, candidate.start),
                         TextRangeList{opening.contentRange(), candidate.contentRange()}, QList<MarkdownBlockPointer>{},
                         opening.quoteDepth);
    }

    // Unclosed: the fence runs to the end of the text.
    m_cursor = lineCount();
    return makeBlock(std::move(kind), TextRange::fromBounds(opening.start, m_view.size()),
                     TextRange::fromBounds(bodyStart, m_view.size()), TextRangeList{opening.contentRange()},
                     QList<MarkdownBlockPointer>{}, opening.quoteDepth);
}

std::optional<QStringView> BlockTokenizer::latexBlockCloser(QStringView trimmedText)
{
    // "$$" opens a block only when alone on its line, while "\[" may have text after it. The views
    // returned point at literals and stay valid.
    if (trimmedText == u"$$")
        return u"$$";
    if (startsWith(trimmedText, u"\\["))
        return u"\\]";
    return std::nullopt;
}

MarkdownBlockPointer BlockTokenizer::parseLatexBlock()
{
    const SourceLine& opening = line(m_cursor);
    const std::optional<QStringView> closer = latexBlockCloser(opening.trimmed());
    if (!closer)
        return nullptr;
    const int closerKind = *closer == u"$$" ? 0 : 1;
    const qsizetype searchFrom = m_cursor + 1;
    if (searchFrom >= lineCount())
        return nullptr;
    qsizetype& noCloserFrom = m_latexNoCloserFrom[closerKind];
    // An earlier search that began at this line or above reached the end without finding this
    // closer, so a new one must fail too. Without the note kept here, many unmatched openers would
    // each scan the rest of the text. The two closers have separate entries because one may be
    // missing while the other is there.
    if (noCloserFrom >= 0 && searchFrom >= noCloserFrom)
        return nullptr;

    for (qsizetype index = searchFrom; index < lineCount(); ++index) {
        const SourceLine& closing = line(index);
        // The closer needs to stand only at the end of a line, so text may come before it.
        if (!endsWith(closing.trimmed(), *closer))
            continue;
        m_cursor = index + 1;
        return makeBlock(MarkdownBlockKinds::LatexBlock{}, TextRange::fromBounds(opening.start, closing.end()),
                         TextRange::fromBounds(line(searchFrom).start, closing.contentRange().location),
                         TextRangeList{opening.contentRange(), closing.contentRange()}, QList<MarkdownBlockPointer>{},
                         opening.quoteDepth);
    }
    // Recorded only after the loop has seen the last line; recording it earlier would hide closers
    // further down. The cursor has not moved, so the opening line can still be read as something
    // else.
    noCloserFrom = searchFrom;
    return nullptr;
}

MarkdownBlockPointer BlockTokenizer::parseListItem()
{
    const SourceLine& markerLine = line(m_cursor);
    const std::optional<MarkdownListMarker> marker = listMarker(markerLine);
    if (!marker)
        return nullptr;

    // The item takes the following lines as long as they are indented more than its marker: after
    // "- a" the line "  b" belongs to it, "b" does not. A nested item is not taken in, since a
    // line with a marker of its own ends this one and becomes a separate block.
    qsizetype last = m_cursor;
    for (qsizetype index = m_cursor + 1; index < lineCount(); ++index) {
        const SourceLine& candidate = line(index);
        if (candidate.isBlank())
            break;
        // Fences and rules start (after the indentation) with their own mark.
        const char16_t first = candidate.trimmed().front().unicode();
        // The first unit is checked before the full scanners run, which spares them on most lines.
        // It is there to read because blank lines have left the loop already.
        if (((first == u'`' || first == u'~') && fenceMarker(candidate.trimmed()))
            || ((first == u'-' || first == u'*' || first == u'_') && thematicBreakCharacter(candidate.text))
            || listMarker(candidate))
            break;
        // A line quoted deeper opens a quote, which ends the item as it ends a
        // paragraph: its ">" stands at the line's start, left of any content.
        if (candidate.quoteDepth > markerLine.quoteDepth || candidate.indent <= markerLine.indent)
            break;
        last = index;
    }
    const SourceLine& lastLine = line(last);
    m_cursor = last + 1;
    // The last argument is the nesting level, two columns of indentation to a level: 0 and 1 give
    // 0, 4 and 5 give 2. Taking the larger end keeps the content range from running backwards when
    // the item has no text.
    return makeBlock(
        MarkdownBlockKinds::ListItem{*marker}, TextRange::fromBounds(markerLine.start, lastLine.end()),
        TextRange::fromBounds(marker->contentStart, std::max(marker->contentStart, lastLine.contentRange().end())),
        TextRangeList{marker->markerRange}, QList<MarkdownBlockPointer>{}, markerLine.quoteDepth, marker->indent / 2);
}

MarkdownBlockPointer BlockTokenizer::parseDirective()
{
    const SourceLine& opening = line(m_cursor);
    // Cheap test first: most lines are no directive, and the full opener
    // lower-cases the name and parses the arguments.
    if (!opensDirective(opening.text))
        return nullptr;
    // The check above made sure that an opener comes back, so it is used below without another
    // test. Both calls must keep resting on the same scan.
    std::optional<DirectiveOpener> opener = directiveOpener(opening.text, opening.contentRange().location);

    // A leaf directive is complete on its own line, so nothing below it is searched.
    if (opener->form == DirectiveSyntax::Form::leaf) {
        ++m_cursor;
        return makeBlock(MarkdownBlockKinds::Directive{std::move(opener->name), std::move(opener->arguments), false},
                         opening.fullRange(), opening.contentRange(), TextRangeList{opener->markerRange},
                         QList<MarkdownBlockPointer>{}, opening.quoteDepth);
    }

    // Name and arguments are moved out here; from now on only the opener's ranges may be read.
    MarkdownBlockKinds::Directive kind{std::move(opener->name), std::move(opener->arguments), true};
    const qsizetype bodyStart = m_cursor + 1 < lineCount() ? line(m_cursor + 1).start : opening.end();
    for (qsizetype index = m_cursor + 1; index < lineCount(); ++index) {
        const SourceLine& closing = line(index);
        // The first line that ends in ":::" closes the container. Containers do not nest in this
        // search: an inner "::: note" is passed over as body, and the next ":::" closes the outer
        // one.
        if (!endsWith(closing.trimmed(), u":::"))
            continue;
        m_cursor = index + 1;
        return makeBlock(std::move(kind), TextRange::fromBounds(opening.start, closing.end()),
                         TextRange::fromBounds(bodyStart, std::max(bodyStart, closing.contentRange().location)),
                         TextRangeList{opener->markerRange, closing.contentRange()}, QList<MarkdownBlockPointer>{},
                         opening.quoteDepth);
    }

    // Unclosed: the last line of the text stands in for the closing line.
    const SourceLine& lastLine = line(lineCount() - 1);
    m_cursor = lineCount();
    // When the opener is itself the last line, its content lies before bodyStart; the larger of
    // the two then gives an empty body at the end instead of a range that runs backwards.
    return makeBlock(std::move(kind), TextRange::fromBounds(opening.start, lastLine.end()),
                     TextRange::fromBounds(bodyStart, std::max(bodyStart, lastLine.contentRange().location)),
                     TextRangeList{opener->markerRange}, QList<MarkdownBlockPointer>{}, opening.quoteDepth);
}

} // namespace MarkdownEngine
