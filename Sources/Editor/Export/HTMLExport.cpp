/*
 * Turns a note's Markdown into one HTML page with its stylesheet inside. The text is parsed into a
 * flat list of blocks; one loop walks the list, keeps track of the open quotes and passes each
 * block to the renderer for its kind, and renderers with nested content come back to that loop.
 * Ranges are offsets into the text of the document they came from, so a block always travels with
 * its document, and a piece cut out of the text is parsed as a new one. Formulas, diagrams and
 * code colours come from hooks. The direct entry calls them during the walk, while the deferred
 * entry alternates layouts on a worker with hook calls on the main thread, both sharing one job,
 * until a layout leaves no question open.
 */
#include "Editor/Export/HTMLExport.h"
#include "Editor/Export/HTMLMarkupParts.h"

#include <MarkdownEngine/MarkdownCallout.h>
#include <MarkdownEngine/Parser/InlineParser.h>
#include <MarkdownEngine/Parser/MarkdownTable.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>
#include <memory>
#include <mutex>

namespace Editor {

using namespace MarkdownEngine;
namespace Blocks = MarkdownBlockKinds;
using HTMLMarkupParts::rawText;
using HTMLMarkupParts::shownText;
using KelvoHTMLExporter::escapedString;

namespace {

// Holds references only, so the three hooks must outlive the rendering that uses them. The math
// and diagram functions may be empty, which sends the renderers to their textual fallback.
struct Hooks {
    const ExportMath& math;
    const ExportDiagram& diagram;
    const std::optional<ExportHighlighting>& highlight;
};

// Lists nested deeper than this are written as sibling lists at this depth,
// so that a note of ever deeper items cannot exhaust the stack.
constexpr int maximumListNesting = 32;

// Declared ahead because list items, quotes and callouts render their nested blocks through it
// while it calls them in turn.
QString renderBlocks(const QList<MarkdownBlockPointer>& blocks, const MarkdownDocument& document, const Hooks& hooks,
                     int listLevel = 0);

// The spans index the document's text directly, so the marker ranges go along to tell the inline
// renderer which stretches are quote markers.
QString blockInlines(const MarkdownBlock& block, const MarkdownDocument& document, const Hooks& hooks)
{
    return HTMLMarkupParts::inlineMarkup(block.inlines(), document.text(), hooks.math, block.markerRanges());
}

// The block's content as the editor shows it: without its quote markers.
QString shownContent(const MarkdownBlock& block, const MarkdownDocument& document)
{
    return shownText(document.text(), block.contentRange(), block.markerRanges());
}

// The text must be the very string that the parsed ranges index, which may be a cut-out piece. The
// link definitions still come from the whole document, so a reference in the piece resolves.
InlineParser::Context inlineContext(const QString& text, const MarkdownDocument& document)
{
    InlineParser::Context context;
    context.text = text;
    context.linkDefinitions = document.linkDefinitions();
    // A reference link outside a plain paragraph (an item, a cell, a callout's
    // title) takes its definition's title from here, as one inside does.
    context.linkTitles = document.linkTitles();
    context.options = MarkdownParseOptions();
    return context;
}

// Null for any block that is not a list item. The pointer leads into the block's own kind and is
// valid only as long as the block.
const MarkdownListMarker* listMarker(const MarkdownBlock& block)
{
    const auto* item = block.kind().as<Blocks::ListItem>();
    return item ? &item->marker : nullptr;
}

// Writes the first line as inline markup, then any further lines as blocks of their own, then the
// lists nested under the item, all inside one li.
QString renderListItem(const MarkdownBlock& block, const MarkdownListMarker& marker, const MarkdownDocument& document,
                       const Hooks& hooks, const QString& nestedLists, int listLevel)
{
    // Splitting gives at least one piece even for empty content, so there is always a first line
    // to take.
    const QStringList lines = shownContent(block, document).split(u'\n');
    QString firstLine = lines.first();

    // The space after the bracket is part of the match: "[x] milk" is a checked task reading
    // "milk", while a bare "[x]" stays ordinary text.
    const auto startsWithBox = [&](QChar inside) {
        return firstLine.size() >= 4 && firstLine[0] == u'[' && firstLine[1] == inside && firstLine[2] == u']'
               && firstLine[3] == u' ';
    };
    const bool checked = startsWithBox(u'x') || startsWithBox(u'X');
    const bool isTask = checked || startsWithBox(u' ');
    QString checkbox;
    if (isTask) {
        firstLine = firstLine.sliced(4);
        checkbox = checked ? QStringLiteral("<input type=\"checkbox\" disabled checked> ")
                           : QStringLiteral("<input type=\"checkbox\" disabled> ");
    }
    // The first line is parsed afresh from its own string, because the block's spans would still
    // count the checkbox that was just cut off.
    const InlineParser::Context context = inlineContext(firstLine, document);
    const QString firstMarkup = HTMLMarkupParts::inlineMarkup(
        InlineParser::parse(Platform::TextRange{0, firstLine.size()}, context), firstLine, hooks.math);

    QString markup = QStringLiteral("<li");
    // Each numbered item carries its own number, so a list written 1, 5, 9 shows those numbers
    // instead of the browser's own count.
    if (const auto* ordered = std::get_if<MarkdownListKinds::Ordered>(&marker.kind))
        markup += QStringLiteral(" value=\"%1\"").arg(ordered->number);
    if (isTask)
        markup += QStringLiteral(" class=\"task-item\"");
    markup += u'>' + checkbox + firstMarkup;

    if (lines.size() >= 2) {
        // Continuation lines lose up to the marker's indent plus two spaces: with an indent of 2,
        // a line with six leading spaces keeps two and a line with one loses just that one.
        // Without the cut, the remaining indentation would be parsed as part of the content.
        const qsizetype strip = marker.indent + 2;
        QStringList continuation;
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QString& line = lines[index];
            qsizetype spaces = 0;
            while (spaces < strip && spaces < line.size() && line[spaces] == u' ')
                ++spaces;
            continuation << line.sliced(spaces);
        }
        // The rest of the item becomes a separate document. Its blocks hold offsets into the
        // joined lines, so the inner document has to be the one passed on with them.
        const MarkdownDocument inner = MarkdownDocument::parse(continuation.join(u'\n'), MarkdownParseOptions());
        markup += renderBlocks(inner.blocks(), inner, hooks, listLevel);
    }
    return markup + nestedLists + QStringLiteral("</li>\n");
}

// One list from the item at `index`; the index moves past every block taken.
QString renderList(const QList<MarkdownBlockPointer>& blocks, qsizetype& index, const MarkdownDocument& document,
                   const Hooks& hooks, int listLevel)
{
    // When no list item stands at the index, nothing is written and the index stays put. The
    // caller must therefore check for a marker first, or its loop would not advance.
    const MarkdownListMarker* first = index < blocks.size() ? listMarker(*blocks[index]) : nullptr;
    if (!first)
        return {};
    const bool ordered = first->kind.isOrdered();
    const qsizetype indent = first->indent;
    const qsizetype quoteDepth = blocks[index]->quoteDepth();

    // The start attribute takes the number of the first item; the bullet form has none to give.
    QString markup
        = ordered ? QStringLiteral("<ol start=\"%1\">\n").arg(std::get<MarkdownListKinds::Ordered>(first->kind).number)
                  : QStringLiteral("<ul>\n");
    while (index < blocks.size()) {
        const MarkdownBlock& item = *blocks[index];
        const MarkdownListMarker* marker = listMarker(item);
        // A change of indent, quote depth or kind ends this list. Bullets followed by numbers at
        // the same indent thus become a ul and then an ol, the second begun by the caller's loop.
        if (!marker || marker->indent != indent || item.quoteDepth() != quoteDepth
            || marker->kind.isOrdered() != ordered)
            break;
        ++index;
        QString nested;
        // Deeper items that follow belong inside this one. With indents 0, 2, 2, 0 the first item
        // takes both items at 2 as one nested list and stops at the last. The loop repeats because
        // a nested list also ends where its kind changes, and the next one still belongs here. At
        // level 31 it takes nothing, so a deeper item ends this list and the level above starts a
        // sibling.
        while (listLevel + 1 < maximumListNesting && index < blocks.size()) {
            const MarkdownListMarker* next = listMarker(*blocks[index]);
            if (!next || next->indent <= marker->indent || blocks[index]->quoteDepth() != item.quoteDepth())
                break;
            nested += renderList(blocks, index, document, hooks, listLevel + 1);
        }
        markup += renderListItem(item, *marker, document, hooks, nested, listLevel);
    }
    return markup + (ordered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n"));
}

QString repeated(const QString& text, qsizetype count)
{
    QString result;
    for (qsizetype index = 0; index < count; ++index)
        result += text;
    return result;
}

// Writes a blockquote block with all its levels at once, so the block loop treats such a block as
// having depth 0 and opens no quote around it.
QString renderQuote(const MarkdownBlock& block, const MarkdownDocument& document, const Hooks& hooks, int listLevel)
{
    const auto* quote = block.kind().as<Blocks::Blockquote>();
    if (!quote)
        return {};
    QString inner = renderBlocks(block.children(), document, hooks, listLevel);
    // Children that render to nothing leave the block's own inline content as the only text, which
    // then becomes a single paragraph.
    if (inner.isEmpty())
        inner = QStringLiteral("<p>") + blockInlines(block, document, hooks) + QStringLiteral("</p>\n");
    // A depth of zero or less still gives one quote; a depth of 3 gives three opening and three
    // closing tags.
    const qsizetype depth = std::max(quote->depth, 1);
    return repeated(QStringLiteral("<blockquote>\n"), depth) + inner
           + repeated(QStringLiteral("</blockquote>\n"), depth);
}

// Renders a directive block, whose title is its name as written; the name in lower case forms the
// class. Callouts opened by a marker in a quote go through calloutStart instead.
QString renderCallout(const QString& name, const MarkdownBlock& block, const MarkdownDocument& document,
                      const Hooks& hooks, int listLevel)
{
    QString body = renderBlocks(block.children(), document, hooks, listLevel);
    if (body.isEmpty())
        body = QStringLiteral("<p>") + blockInlines(block, document, hooks) + QStringLiteral("</p>\n");
    // The name is the note's text: escaped in the attribute as in the title.
    return QStringLiteral("<div class=\"callout callout-") + escapedString(Platform::Unicode::lowercased(name))
           + QStringLiteral("\"><div class=\"callout-title named\">") + escapedString(name)
           + QStringLiteral("</div>\n")
           + body + QStringLiteral("</div>\n");
}

QString renderTable(const MarkdownTable& table, const MarkdownDocument& document, const ExportMath& math)
{
    // Cell ranges are offsets into the whole document, so one context over the full text serves
    // every cell, and the cells are parsed one by one here.
    const InlineParser::Context context = inlineContext(document.text(), document);
    QString markup = QStringLiteral("<table>\n");
    for (qsizetype row = 0; row < table.rows.size(); ++row) {
        // Row 0 is the header row and is the only one written with th cells.
        const QString tag = row == 0 ? QStringLiteral("th") : QStringLiteral("td");
        markup += QStringLiteral("<tr>");
        for (const MarkdownTableCell& cell : table.rows[row]) {
            QString alignment;
            // A row may have more cells than the table has alignments; the surplus cells get no
            // style instead of an index past the list.
            if (cell.column >= 0 && cell.column < table.alignments.size()
                && table.alignments[cell.column] != MarkdownTableAlignment::none)
                alignment = QStringLiteral(" style=\"text-align: ") + cssValue(table.alignments[cell.column]) + u'"';
            // In a cell "\|" is a pipe wherever it stands, code spans included:
            // the backslash only kept the pipe from ending the cell.
            QString content
                = HTMLMarkupParts::inlineMarkup(InlineParser::parse(cell.range, context), document.text(), math);
            content.replace(QStringLiteral("\\|"), QStringLiteral("|"));
            markup += u'<' + tag + alignment + u'>' + content + QStringLiteral("</") + tag + u'>';
        }
        markup += QStringLiteral("</tr>\n");
        // An extra row of empty cells follows the header, one for each header cell, and carries a
        // class for the stylesheet to address.
        if (row == 0)
            markup += QStringLiteral("<tr class=\"separator\">")
                      + repeated(QStringLiteral("<td></td>"), table.rows[0].size()) + QStringLiteral("</tr>\n");
    }
    return markup + QStringLiteral("</table>\n");
}

QString renderMathBlock(const MarkdownBlock& block, const MarkdownDocument& document, const ExportMath& math)
{
    // The text is a new string with the quote markers cut, so the formula is extracted from offset
    // 0 to its end and not from the block's range. A missing hook, an empty formula or a hook
    // without an image all lead to the escaped source below.
    const QString shown = shownContent(block, document);
    if (math)
        if (const std::optional<QString> source = LaTeXSource::extract(shown, {0, shown.size()}))
            if (const std::optional<QImage> image = math(*source, LatexRenderMode::display))
                return QStringLiteral("<div class=\"math display\"><img src=\"") + KelvoHTMLExporter::pngDataURI(*image)
                       + QStringLiteral("\" alt=\"") + escapedString(*source) + QStringLiteral("\"></div>\n");
    return QStringLiteral("<div class=\"math display\">") + escapedString(shown) + QStringLiteral("</div>\n");
}

// The spaces before an opening fence, which each line of its code loses
// too (as many as it has, up to that many): a fence indented in the text
// keeps its code where the code was written relative to it.
qsizetype fenceIndentation(const MarkdownBlock& block, const QString& text)
{
    // Steps over the quote markers first, each with the one space that may follow it, and counts
    // the spaces after them. For a fence line of ">", three spaces and the fence, the marker and
    // one space are skipped and the result is 2.
    qsizetype at = std::clamp<qsizetype>(block.range().location, 0, text.size());
    for (qsizetype level = 0; level < block.quoteDepth() && at < text.size() && text[at] == u'>'; ++level)
        at += at + 1 < text.size() && text[at + 1] == u' ' ? 2 : 1;
    qsizetype spaces = 0;
    while (at + spaces < text.size() && text[at + spaces] == u' ')
        ++spaces;
    return spaces;
}

// With an indentation of 4, a line with six leading spaces keeps two, and a line with one loses
// one. Only spaces count: a tab stops the cut.
QString withoutIndentation(const QString& code, qsizetype indentation)
{
    if (indentation == 0)
        return code;
    QStringList lines = code.split(u'\n');
    for (QString& line : lines) {
        qsizetype spaces = 0;
        while (spaces < indentation && spaces < line.size() && line[spaces] == u' ')
            ++spaces;
        line.remove(0, spaces);
    }
    return lines.join(u'\n');
}

// Tries three forms in order: a drawn diagram, highlighted code, plain escaped code. Each hook
// that is missing or gives nothing lets the next form have its turn.
QString renderFence(const Blocks::Fence& fence, const MarkdownBlock& block, const MarkdownDocument& document,
                    const Hooks& hooks)
{
    const QString code = withoutIndentation(shownContent(block, document), fenceIndentation(block, document.text()));
    if (hooks.diagram)
        if (const std::optional<QString> kind = MarkdownDiagramKind::kind(fence.language)) {
            // The diagram hook gets the source without surrounding blank space, whereas the code
            // forms below keep it as written. The SVG goes into the page unescaped, since it is
            // markup already.
            const QString source = Platform::trimmedWhitespaceAndNewlines(code).toString();
            if (const std::optional<QString> svg = hooks.diagram(source, *kind); svg && !svg->isEmpty())
                return QStringLiteral("<div class=\"diagram\">") + *svg + QStringLiteral("</div>\n");
        }
    // The info string is the note's text: escaped, so a quote in it cannot end the attribute.
    const bool hasLanguage = fence.language && !fence.language->isEmpty();
    const QString language = hasLanguage ? escapedString(*fence.language) : QString();
    // The highlighter receives the unescaped code and returns finished HTML that is inserted as it
    // is; escaping it again would show its tags as text. An empty answer counts as none, so the
    // code still appears.
    if (hooks.highlight && hooks.highlight->markup)
        if (const std::optional<QString> markup = hooks.highlight->markup(code, fence.language);
            markup && !markup->isEmpty())
            return (hasLanguage ? QStringLiteral("<pre><code class=\"hljs language-") + language + QStringLiteral("\">")
                                : QStringLiteral("<pre><code class=\"hljs\">"))
                   + *markup + QStringLiteral("</code></pre>\n");
    return (hasLanguage ? QStringLiteral("<pre><code class=\"language-") + language + QStringLiteral("\">")
                        : QStringLiteral("<pre><code>"))
           + escapedString(code) + QStringLiteral("</code></pre>\n");
}

// The id of a heading: its top-level plain text only.
QString headingSlug(const MarkdownInlineList& spans, const QString& source)
{
    // For a heading such as "Use *this* now" only "Use " and " now" are joined and passed to the
    // slug function; the emphasized word is a span of another kind.
    QString plain;
    for (const MarkdownInline& span : spans)
        if (span.kind.is<MarkdownInlineKinds::Text>())
            plain += rawText(source, span.contentRange);
    return KelvoHTMLExporter::slug(plain);
}

// Math blocks, fences and rules return before the inline spans are rendered, because they work
// from the source text or need no content.
QString renderLeaf(const MarkdownBlock& block, const MarkdownDocument& document, const Hooks& hooks)
{
    const MarkdownBlockKind& kind = block.kind();
    if (kind.is<Blocks::LatexBlock>())
        return renderMathBlock(block, document, hooks.math);
    if (const auto* fence = kind.as<Blocks::Fence>())
        return renderFence(*fence, block, document, hooks);
    if (kind.is<Blocks::ThematicBreak>())
        return QStringLiteral("<hr>\n");
    const QString content = blockInlines(block, document, hooks);
    if (const auto* heading = kind.as<Blocks::Heading>()) {
        // HTML has headings h1 to h6 only. The clamped level is used for the opening and closing
        // tag alike, so that they match.
        const int level = std::clamp(heading->level, 1, 6);
        // The content is appended after the placeholders are filled in, so a "%1" in the note's
        // text is not taken for a placeholder.
        return QStringLiteral("<h%1 id=\"%2\">").arg(level).arg(headingSlug(block.inlines(), document.text())) + content
               + QStringLiteral("</h%1>\n").arg(level);
    }
    if (const auto* footnote = kind.as<Blocks::FootnoteDefinition>())
        return QStringLiteral("<div class=\"footnote\"><sup class=\"footnote-label\">") + escapedString(footnote->label)
               + QStringLiteral("</sup> ") + content + QStringLiteral("</div>\n");
    // A paragraph whose inline markup came out empty shows its source text, so that the words do
    // not vanish from the page.
    if (kind.is<Blocks::Paragraph>() && content.isEmpty())
        return QStringLiteral("<p>") + escapedString(shownContent(block, document)) + QStringLiteral("</p>\n");
    return QStringLiteral("<p>") + content + QStringLiteral("</p>\n");
}

// Picks the renderer for a block that the loop has not already handled as a callout opening, a
// list or raw HTML. Front matter yields an empty string and so leaves no trace in the page.
QString render(const MarkdownBlock& block, const MarkdownDocument& document, const Hooks& hooks, int listLevel)
{
    const MarkdownBlockKind& kind = block.kind();
    if (kind.is<Blocks::Blockquote>())
        return renderQuote(block, document, hooks, listLevel);
    if (const auto* item = kind.as<Blocks::ListItem>())
        return renderListItem(block, item->marker, document, hooks, {}, listLevel);
    if (const auto* table = kind.as<Blocks::Table>())
        return renderTable(table->table, document, hooks.math);
    if (const auto* directive = kind.as<Blocks::Directive>())
        return renderCallout(directive->name, block, document, hooks, listLevel);
    if (kind.is<Blocks::FrontMatter>())
        return {};
    return renderLeaf(block, document, hooks);
}

// Whether a line between two quoted blocks stands outside the quote (a blank
// line without ">"), so that the two are separate quotes.
bool leavesQuote(const QString& text, qsizetype from, qsizetype to)
{
    // The offsets are limited to the text and put in order first, so that a gap that is empty or
    // reversed simply finds nothing.
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    for (qsizetype position = from; position < to; ++position) {
        // Only positions at the start of a line are examined; the rest of each line is passed
        // over.
        if (position > 0 && text[position - 1] != u'\n')
            continue;
        qsizetype first = position;
        while (first < text.size() && (text[first] == u' ' || text[first] == u'\t'))
            ++first;
        // In "> a", an empty line, "> b" the gap is the lone line feed at offset 4, which is no
        // marker, so the quotes are separate. Had that line held a ">", the quote would have gone
        // on.
        if (first >= text.size() || text[first] != u'>')
            return true;
    }
    return false;
}

// Each line with up to `depth` quote markers (three spaces, ">", a space) cut.
QString unquoted(QStringView text, qsizetype depth)
{
    QStringList lines;
    for (const QStringView line : text.split(u'\n')) {
        qsizetype at = 0;
        for (qsizetype level = 0; level < depth; ++level) {
            qsizetype marker = at;
            while (marker < line.size() && marker - at < 3 && line[marker] == u' ')
                ++marker;
            // A line with fewer markers than the depth keeps what is left, including the spaces
            // just looked over, since the cut position moves only once a marker is found. With
            // depth 2, ">> a" gives "a" and "> a" gives "a" too.
            if (marker >= line.size() || line[marker] != u'>')
                break;
            at = marker + 1;
            if (at < line.size() && line[at] == u' ')
                ++at;
        }
        lines << line.sliced(at).toString();
    }
    return lines.join(u'\n');
}

// Whether a whole line between two blocks is blank once its quote markers
// are cut. Block ranges end with their line feed: the gap's last piece is
// the start of the next block's line.
bool blankLineBetween(const QString& text, qsizetype from, qsizetype to, qsizetype depth)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    QStringList lines = unquoted(QStringView(text).sliced(from, to - from), depth).split(u'\n');
    // An empty gap splits into one empty piece, which is dropped, and so counts as no blank line.
    // A gap of one line feed splits into two, leaving one empty line that does count.
    lines.removeLast();
    return std::ranges::any_of(lines, [](const QString& line) { return Platform::trimmedWhitespace(line).isEmpty(); });
}

// A raw HTML block written as it stands, its quote markers cut: from the
// paragraph at `index` through the line holding `end`, or while no blank
// line intervenes when `end` is empty. The parser reads such lines as
// Markdown (paragraphs, and whatever their lines look like); the browser must
// get them as the note wrote them. Lines of the last block taken after the
// one holding `end` are Markdown again. `index` moves past every block taken.
QString rawHTMLBlock(const QList<MarkdownBlockPointer>& blocks, qsizetype& index, const MarkdownDocument& document,
                     const QString& end, const Hooks& hooks, int listLevel, std::optional<qsizetype> from = {})
{
    const QString& text = document.text();
    const MarkdownBlock& first = *blocks[index];
    const qsizetype depth = first.quoteDepth();
    // A block that interrupts a paragraph starts at its own line within it; otherwise the block's
    // range gives the start. The offset may lie before the quote markers, as these are cut later.
    const qsizetype start = from.value_or(first.range().location);
    qsizetype limit = text.size();
    // The limit is the offset just after the line feed of the line holding the end text, matched
    // in any letter case. If the end text is absent, the limit stays at the end of the document
    // and only a change of quote depth stops the block.
    if (!end.isEmpty()) {
        const qsizetype found
            = text.indexOf(end, std::max(start, first.contentRange().location), Qt::CaseInsensitive);
        if (found >= 0) {
            const qsizetype lineEnd = text.indexOf(u'\n', found + end.size());
            limit = lineEnd < 0 ? text.size() : lineEnd + 1;
        }
    }
    qsizetype stop = first.range().end();
    // The index moves before the first test, so at least one block is always taken and the
    // caller's loop makes progress.
    for (++index; index < blocks.size(); ++index) {
        const MarkdownBlock& next = *blocks[index];
        if (next.quoteDepth() != depth || next.range().location >= limit)
            break;
        // Without an end text, a blank line closes the block. It is looked for between the
        // furthest end so far and the next block, after the markers of this quote depth are cut.
        if (end.isEmpty() && blankLineBetween(text, stop, next.range().location, depth))
            break;
        stop = std::max(stop, next.range().end());
    }
    // Copies the source from the start to whichever comes first, the limit or the end of the last
    // block taken, so Markdown lines after the end text stay out.
    QString html = unquoted(QStringView(text).sliced(start, std::min(stop, limit) - start), depth);
    while (html.endsWith(u'\n'))
        html.chop(1);
    // Trailing line feeds were cut so that exactly one follows the filtered HTML.
    QString markup = HTMLMarkupParts::filteredRawHTML(html) + u'\n';
    // The last block can reach past the limit: with a limit of 40 and a stop of 55, the characters
    // from 40 to 54 are unquoted, parsed as a new document and rendered at the same list level.
    if (stop > limit) {
        const MarkdownDocument after
            = MarkdownDocument::parse(unquoted(QStringView(text).sliced(limit, stop - limit), depth), MarkdownParseOptions());
        markup += renderBlocks(after.blocks(), after, hooks, listLevel);
    }
    return markup;
}

// A paragraph a raw HTML block interrupts: the paragraph's text before the
// line that opens the block, and where that line starts.
struct InterruptedParagraph {
    // Offsets here refer to the document's text. The range leaves out the line feed before the
    // HTML line.
    TextRange before;
    qsizetype htmlStart = 0;
    // The text that closes the HTML block, empty when a blank line closes it.
    QString end;
};

// Finds the first line after the opening one that starts a raw HTML block able to interrupt a
// paragraph. The opening line is left out because the block loop tests it beforehand.
std::optional<InterruptedParagraph> interruptedParagraph(const MarkdownBlock& block, const MarkdownDocument& document)
{
    const QString& text = document.text();
    const TextRange content = block.contentRange();
    if (!block.kind().is<Blocks::Paragraph>() || content.end() > text.size())
        return std::nullopt;
    // The loop variable stands on a line feed, and the line under test begins one after it. The
    // search ends once that line would start at or beyond the paragraph's end.
    for (qsizetype lineStart = text.indexOf(u'\n', content.location); lineStart >= 0 && lineStart + 1 < content.end();
         lineStart = text.indexOf(u'\n', lineStart + 1)) {
        const qsizetype start = lineStart + 1;
        const qsizetype lineEnd = std::min<qsizetype>(content.end(), text.indexOf(u'\n', start) < 0
                                                                        ? text.size()
                                                                        : text.indexOf(u'\n', start));
        const QStringView raw = QStringView(text).sliced(start, lineEnd - start);
        // A line without "<" cannot open a tag, so it skips the costlier unquoting and matching.
        if (!raw.contains(u'<'))
            continue;
        const QString line = unquoted(raw, block.quoteDepth());
        bool interrupts = false;
        // Having an end is not enough: some HTML blocks are recognised only at the start of a
        // paragraph, and the flag tells whether this one may also cut into it.
        if (const std::optional<QString> end = HTMLMarkupParts::rawHTMLBlockEnd(line, &interrupts); end && interrupts)
            return InterruptedParagraph{TextRange::fromBounds(content.location, lineStart), start, *end};
    }
    return std::nullopt;
}

QString firstLine(const QString& text)
{
    const qsizetype end = text.indexOf(u'\n');
    return end < 0 ? text : text.first(end);
}

// The first line of a callout ("[!NOTE]" and an optional title) opening a
// quoted paragraph, and the paragraph's other lines.
struct CalloutOpening {
    MarkdownCallout kind;
    // Still Markdown source, with the surrounding blanks cut; empty when nothing follows the
    // marker.
    QString title;
    QString body;
};

// Works on the text without quote markers, so the opening reads the same at any depth. Anything
// that is not a recognised marker gives no value, and the paragraph stays part of an ordinary
// quote.
std::optional<CalloutOpening> calloutOpening(const MarkdownBlock& block, const MarkdownDocument& document)
{
    if (block.quoteDepth() < 1 || !block.kind().is<Blocks::Paragraph>())
        return std::nullopt;
    const QString shown = shownContent(block, document);
    const QString line = firstLine(shown);
    const QStringView first = Platform::trimmedWhitespace(line);
    const qsizetype close = first.indexOf(u']');
    if (!first.startsWith(u"[!") || close < 0)
        return std::nullopt;
    const std::optional<MarkdownCallout> kind = MarkdownCallouts::detect(first.first(close + 1));
    if (!kind)
        return std::nullopt;
    // For "[!NOTE] My title" the bracket closes at index 6, so the first seven characters went to
    // the detection and " My title" remains. A fold sign, if there is one, is cut before the
    // trimming.
    const QStringView afterMarker = first.sliced(close + 1);
    return CalloutOpening{*kind,
                          Platform::trimmedWhitespace(afterMarker.sliced(MarkdownCallouts::foldSignLength(afterMarker)))
                              .toString(),
                          line.size() < shown.size() ? shown.sliced(line.size() + 1) : QString()};
}

// A callout as the editor shows it: its kind's colour (the stylesheet's
// rule for the kind's class), its icon's class, the title written after the
// marker or the kind's own. Left open: the quote's blocks follow.
QString calloutStart(const CalloutOpening& opening, const MarkdownDocument& document, const Hooks& hooks,
                     int listLevel)
{
    // The kind's own title is plain text and gets escaped, while a title from the note replaces it
    // as inline markup, with reference links resolved through the whole document.
    QString title = escapedString(MarkdownCallouts::title(opening.kind));
    if (!opening.title.isEmpty()) {
        const InlineParser::Context context = inlineContext(opening.title, document);
        title = HTMLMarkupParts::inlineMarkup(InlineParser::parse(Platform::TextRange{0, opening.title.size()}, context),
                                              opening.title, hooks.math);
    }
    // A dot would start another class in a CSS selector, so a name such as "a.b" becomes "a-b".
    QString symbol = MarkdownCallouts::symbolName(opening.kind);
    symbol.replace(u'.', u'-');
    QString markup = QStringLiteral("<div class=\"callout callout-")
                     + Platform::Unicode::lowercased(MarkdownCallouts::rawValue(opening.kind))
                     + QStringLiteral("\"><div class=\"callout-title\"><span class=\"callout-icon symbol-") + symbol
                     + QStringLiteral("\" aria-hidden=\"true\"></span>") + title + QStringLiteral("</div>\n");
    // Only the remaining lines of the opening paragraph are rendered here. The blocks after it are
    // written by the block loop, which also writes the closing div.
    if (!opening.body.isEmpty()) {
        const MarkdownDocument inner = MarkdownDocument::parse(opening.body, MarkdownParseOptions());
        markup += renderBlocks(inner.blocks(), inner, hooks, listLevel);
    }
    return markup;
}

// The parser does not nest quoted blocks: each carries its quote depth.
// Consecutive quoted blocks share one quote, opened and closed level by
// level as the depth changes; a level whose first block opens with a callout
// marker is that callout.
QString renderBlocks(const QList<MarkdownBlockPointer>& blocks, const MarkdownDocument& document, const Hooks& hooks,
                     int listLevel)
{
    QString markup;
    QList<bool> levels; // the open quote levels, outermost first: true for a callout
    qsizetype previousEnd = -1;
    // Closes from the innermost level outwards, and the stored flag picks the closing tag that
    // matches what was opened.
    const auto closeTo = [&](qsizetype depth) {
        while (levels.size() > depth)
            markup += levels.takeLast() ? QStringLiteral("</div>\n") : QStringLiteral("</blockquote>\n");
    };
    qsizetype index = 0;
    while (index < blocks.size()) {
        const MarkdownBlock& block = *blocks[index];
        // A blockquote block writes its own quote.
        const qsizetype depth = block.kind().is<Blocks::Blockquote>() ? 0 : std::max<qsizetype>(block.quoteDepth(), 0);
        // Blocks at the same depth would otherwise flow into one quote even with an unquoted line
        // between them; closing every level makes the next block start a new one.
        if (!levels.isEmpty() && previousEnd >= 0 && leavesQuote(document.text(), previousEnd, block.range().location))
            closeTo(0);
        // Must run before the callout test below, which takes fewer open levels than the depth as
        // the sign of a new quote.
        closeTo(depth);
        std::optional<CalloutOpening> callout;
        // The marker counts only where a block opens a level. The same text in a later paragraph
        // of an open quote is ordinary content.
        if (levels.size() < depth)
            callout = calloutOpening(block, document);
        while (levels.size() < depth) {
            // When several levels open at once, only the innermost is the callout: going from 0 to
            // 2 writes a blockquote and then the callout's div.
            const bool opensCallout = callout && levels.size() + 1 == depth;
            levels.append(opensCallout);
            markup += opensCallout ? calloutStart(*callout, document, hooks, listLevel)
                                   : QStringLiteral("<blockquote>\n");
        }
        // The opening paragraph has already been written in full by calloutStart, so it is only
        // stepped over.
        if (callout) {
            ++index;
        } else if (listMarker(block)) {
            markup += renderList(blocks, index, document, hooks, listLevel);
        } else if (const std::optional<QString> end = block.kind().is<Blocks::Paragraph>()
                                                           ? HTMLMarkupParts::rawHTMLBlockEnd(
                                                                 firstLine(shownContent(block, document)))
                                                           : std::nullopt) {
            // An end that is present but empty still means raw HTML, one that runs to a blank
            // line; it is the presence of the value that selects this branch.
            markup += rawHTMLBlock(blocks, index, document, *end, hooks, listLevel);
        } else if (const std::optional<InterruptedParagraph> interrupted = interruptedParagraph(block, document)) {
            // The paragraph's spans cover all its lines, so the part before the HTML line is
            // parsed again on its own range. The raw block then starts at the same index and moves
            // it on.
            const InlineParser::Context context = inlineContext(document.text(), document);
            markup += QStringLiteral("<p>")
                      + HTMLMarkupParts::inlineMarkup(InlineParser::parse(interrupted->before, context),
                                                      document.text(), hooks.math, block.markerRanges())
                      + QStringLiteral("</p>\n");
            markup += rawHTMLBlock(blocks, index, document, interrupted->end, hooks, listLevel, interrupted->htmlStart);
        } else {
            markup += render(block, document, hooks, listLevel);
            ++index;
        }
        // Every branch has moved the index by at least one, so there is a block before it; its end
        // is where the check for an unquoted line begins next time.
        previousEnd = blocks[index - 1]->range().end();
    }
    // Quotes and callouts still open at the end of the list get their closing tags here, which
    // keeps the markup balanced when the result is nested in another element.
    closeTo(0);
    return markup;
}

// The title is escaped here, but the body must arrive as finished HTML. The content policy stops
// the browser from running scripts in the page, which matters because raw HTML from the note is
// part of the body.
QString page(const QString& title, const QString& body, const ExportLook& look,
             const std::optional<ExportHighlighting>& highlight)
{
    QString html
        = QStringLiteral("<!doctype html>\n<html lang=\"") + escapedString(KelvoHTMLExporter::pageLanguage())
          + QStringLiteral("\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; "
                           "form-action 'none'; base-uri 'none'; object-src 'none'\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    html += escapedString(title) + QStringLiteral("</title>\n<style>\n");
    html += look.css();
    html += QStringLiteral("\n.diagram { margin: 18px 0; text-align: center; }\n"
                           ".diagram svg { max-width: 100%; height: auto; }");
    // The highlighting rules come last, so at equal specificity they win over the look's own
    // rules.
    if (highlight)
        html += u'\n' + highlight->stylesheet;
    html += QStringLiteral("\n</style>\n</head>\n<body>\n") + body + QStringLiteral("</body>\n</html>");
    return html;
}

} // namespace

// Runs entirely on the calling thread and calls the hooks in the middle of the walk, so it returns
// only when every one of them has answered.
QString KelvoHTMLExporter::html(const QString& text, const QString& title, const ExportLook& look,
                                const ExportMath& math, const ExportDiagram& diagram,
                                const std::optional<ExportHighlighting>& highlight)
{
    // A plain page holds the escaped source in one pre element; nothing is parsed and no hook is
    // called.
    if (look.plain)
        return page(title, QStringLiteral("<pre class=\"source\">") + escapedString(text) + QStringLiteral("</pre>\n"),
                    look, highlight);
    const MarkdownDocument document = MarkdownDocument::parse(text, MarkdownParseOptions());
    const Hooks hooks{math, diagram, highlight};
    return page(title, renderBlocks(document.blocks(), document, hooks), look, highlight);
}

namespace {

// What a page's hooks answered, asked on the worker and answered on the main
// thread. Keys are the hooks' arguments; the answers never change within one
// page, so a second layout with them is the page `html` gives.
struct HookAnswers {
    using Key = std::pair<QString, QString>;
    // Guards the three tables, the queues and the pending sets, which the worker and the main
    // thread both use.
    std::mutex lock;
    QHash<Key, std::optional<QImage>> math;
    QHash<Key, std::optional<QString>> diagrams;
    QHash<Key, std::optional<QString>> markup;
    // Asked on the worker and not answered yet, in the order asked.
    QList<Key> mathAsked, diagramsAsked, markupAsked;
    QSet<Key> mathPending, diagramsPending, markupPending; // the same keys, looked up

    static Key mathKey(const QString& source, LatexRenderMode mode)
    {
        // The mode is part of the key because the same formula can stand in a line and in a block
        // of its own, with a different image for each.
        return {source, mode == LatexRenderMode::display ? u"display"_qs : u"inline"_qs};
    }
    // A language of none differs from an empty one.
    static Key markupKey(const QString& code, const std::optional<QString>& language)
    {
        // No language gives a null string, an empty one gives "=", and "swift" gives "=swift". The
        // prefix keeps the first two apart, and language() undoes it by dropping one character.
        return {code, language ? u'=' + *language : QString()};
    }
    static std::optional<QString> language(const Key& key)
    {
        return key.second.isNull() ? std::nullopt : std::optional(key.second.sliced(1));
    }
    bool asked()
    {
        // The mutex is not recursive, so a caller must not hold the lock already.
        const std::scoped_lock locked(lock);
        return !mathAsked.isEmpty() || !diagramsAsked.isEmpty() || !markupAsked.isEmpty();
    }
};

// Everything one deferred export needs. The closures of each step share ownership, so the job
// lives until the last of them is gone, and the steps follow one another without overlapping.
struct PageJob {
    QString text, title;
    ExportLook look;
    ExportMath math;
    ExportDiagram diagram;
    std::optional<ExportHighlighting> highlight;
    QPointer<const QObject> context;
    // The pointer above turns null when its object is destroyed. This flag tells that case from an
    // export that was started without a context.
    bool hasContext = false;
    std::function<QString(QString)> finishing;
    std::function<void(QString)> done;
    HookAnswers answers;
    // Parsed in the first layout and kept, so that later layouts do not parse the text again.
    std::optional<MarkdownDocument> document;
};

// On the main thread, where alone the context may be looked at.
void later(const std::shared_ptr<PageJob>& job, std::function<void()> work)
{
    // The context is checked when the work's turn comes, not when it is queued. If it is gone by
    // then, the work is dropped, nothing further is queued and the completion function is not
    // called.
    Platform::MainQueue::async([job, work = std::move(work)] {
        if (!job->hasContext || job->context)
            work();
    });
}

void layOut(std::shared_ptr<PageJob> job);

// Answers what the worker asked, on the main thread, a slice at a time:
// a turn of the event loop between slices keeps the keys answered.
void answer(std::shared_ptr<PageJob> job)
{
    constexpr qint64 slice = 8; // milliseconds of hooks a turn, about half a frame
    QElapsedTimer clock;
    clock.start();
    HookAnswers& answers = job->answers;
    for (;;) {
        // Each round takes one key, maths first, then diagrams, then code. The lock covers the
        // queue and the table but is released while the hook itself runs.
        std::unique_lock locked(answers.lock);
        if (!answers.mathAsked.isEmpty()) {
            const HookAnswers::Key key = answers.mathAsked.takeFirst();
            locked.unlock();
            std::optional<QImage> image
                = job->math ? job->math(key.first,
                                        key.second == u"display" ? LatexRenderMode::display : LatexRenderMode::inline_)
                            : std::nullopt;
            locked.lock();
            // An empty answer is stored too. The key then counts as answered and the next layout
            // takes the fallback; without the entry, it would find the key unanswered for ever.
            answers.math.insert(key, std::move(image));
        } else if (!answers.diagramsAsked.isEmpty()) {
            const HookAnswers::Key key = answers.diagramsAsked.takeFirst();
            locked.unlock();
            std::optional<QString> svg = job->diagram ? job->diagram(key.first, key.second) : std::nullopt;
            locked.lock();
            answers.diagrams.insert(key, std::move(svg));
        } else if (!answers.markupAsked.isEmpty()) {
            const HookAnswers::Key key = answers.markupAsked.takeFirst();
            locked.unlock();
            std::optional<QString> markup = job->highlight && job->highlight->markup
                                                ? job->highlight->markup(key.first, HookAnswers::language(key))
                                                : std::nullopt;
            locked.lock();
            answers.markup.insert(key, std::move(markup));
        } else {
            // All three queues are empty, so the worker can lay the page out again with the
            // answers in place.
            locked.unlock();
            Platform::Background::start([job] { layOut(job); });
            return;
        }
        locked.unlock();
        // The clock is read after each answer, so every turn settles at least one key however slow
        // its hook. With hooks of 3 ms, the turn ends after the third, at 9 ms.
        if (clock.elapsed() >= slice) {
            later(job, [job] { answer(job); });
            return;
        }
    }
}

// On the worker: the page laid out with the answers known so far. Asks the
// main thread for the rest and comes back, or hands the page on.
void layOut(std::shared_ptr<PageJob> job)
{
    HookAnswers& answers = job->answers;
    // Stands in for a hook on the worker: it returns a known answer or notes the question for the
    // main thread.
    const auto lookUp = [&answers](auto& table, QList<HookAnswers::Key>& asked, QSet<HookAnswers::Key>& pending,
                                   const HookAnswers::Key& key) {
        const std::scoped_lock locked(answers.lock);
        const auto found = table.constFind(key);
        if (found != table.cend())
            return *found;
        // The pending set keeps its keys, so a formula that appears ten times is queued once.
        if (!pending.contains(key)) {
            pending.insert(key);
            asked.append(key);
        }
        // An empty answer makes the renderers write their fallback for now. That page is never
        // handed on, because the queued question makes asked() true at the end of the layout.
        return std::remove_cvref_t<decltype(*found)>();
    };
    ExportMath math;
    if (job->math)
        math = [&](const QString& source, LatexRenderMode mode) {
            return lookUp(answers.math, answers.mathAsked, answers.mathPending, HookAnswers::mathKey(source, mode));
        };
    ExportDiagram diagram;
    // An unanswered diagram falls through to highlighting in renderFence, so one layout asks for
    // both and no extra round is needed if the drawing fails.
    if (job->diagram)
        diagram = [&](const QString& source, const QString& kind) {
            return lookUp(answers.diagrams, answers.diagramsAsked, answers.diagramsPending,
                          HookAnswers::Key{source, kind});
        };
    std::optional<ExportHighlighting> highlight;
    if (job->highlight) {
        // The stylesheet is kept even when there is no markup function, as the page includes it
        // either way.
        highlight = ExportHighlighting{job->highlight->stylesheet, {}};
        if (job->highlight->markup)
            highlight->markup = [&](const QString& code, const std::optional<QString>& language) {
                return lookUp(answers.markup, answers.markupAsked, answers.markupPending,
                              HookAnswers::markupKey(code, language));
            };
    }
    QString page;
    if (job->look.plain) {
        // Plain output calls no hook, so it is complete after one pass; the highlighting is passed
        // for its stylesheet alone.
        page = KelvoHTMLExporter::html(job->text, job->title, job->look, {}, {}, job->highlight);
    } else {
        if (!job->document)
            job->document.emplace(MarkdownDocument::parse(job->text, MarkdownParseOptions()));
        const Hooks hooks{math, diagram, highlight};
        // The qualified name is needed because the local variable of the same name hides the
        // function.
        page = ::Editor::page(job->title, renderBlocks(job->document->blocks(), *job->document, hooks), job->look,
                              highlight);
    }
    // Any open question means that the page just built contains fallbacks. It is dropped, and the
    // main thread answers before the next layout.
    if (answers.asked()) {
        later(job, [job] { answer(job); });
        return;
    }
    // Runs on the worker and only on the complete page, so slow work here does not hold up the
    // main thread.
    if (job->finishing)
        page = job->finishing(std::move(page));
    // The lambda is mutable so that the page can be moved out to the receiver; a captured value is
    // otherwise const and would be copied.
    later(job, [job, page = std::move(page)]() mutable {
        if (job->done)
            job->done(std::move(page));
    });
}

} // namespace

// Returns at once, with the first layout queued on a worker. The hooks and the completion function
// are called on the main thread, the finishing function on the worker. Destroying the context ends
// the export at its next step on the main thread; a null context lets it run to completion.
void KelvoHTMLExporter::htmlLater(const QString& text, const QString& title, const ExportLook& look, ExportMath math,
                                  ExportDiagram diagram, std::optional<ExportHighlighting> highlight,
                                  const QObject* context, std::function<QString(QString)> finishing,
                                  std::function<void(QString)> done)
{
    auto job = std::make_shared<PageJob>();
    job->text = text;
    job->title = title;
    job->look = look;
    job->math = std::move(math);
    job->diagram = std::move(diagram);
    job->highlight = std::move(highlight);
    job->context = context;
    job->hasContext = context != nullptr;
    job->finishing = std::move(finishing);
    job->done = std::move(done);
    Platform::Background::start([job] { layOut(job); });
}

// Removes each delimiter wherever it occurs in the range and trims the rest, so "$$ x^2 $$" gives
// "x^2". If nothing is left, as with "$$ $$", there is no formula, and a math block then shows its
// source text.
std::optional<QString> LaTeXSource::extract(const QString& text, Platform::TextRange range)
{
    QString source = rawText(text, range);
    for (const QStringView delimiter : {u"$$", u"\\[", u"\\]", u"$", u"\\(", u"\\)"})
        source.remove(delimiter.toString());
    source = Platform::trimmedWhitespaceAndNewlines(source).toString();
    if (source.isEmpty())
        return std::nullopt;
    return source;
}

} // namespace Editor
