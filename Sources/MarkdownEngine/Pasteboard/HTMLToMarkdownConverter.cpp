#include "MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h"

#include "MarkdownEngine/Pasteboard/HTMLReader.h"
#include "MarkdownEngine/Pasteboard/InlineMarks.h"
#include "MarkdownEngine/Pasteboard/MarkdownEscaping.h"

#include <QtCore/QMimeData>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <functional>

namespace MarkdownEngine::HTMLToMarkdownConverter {

namespace {

using Node = HTMLNode;

// List indentation is written with this mark and turned into spaces by
// tidy() after it has folded runs of spaces, so that nesting survives the
// folding.
constexpr char16_t indentMark = InlineMarks::indentation;

// How inline content is written. In a heading (plain) only links keep their
// syntax; a link label holds no line break; emphasis already around the
// content is not opened again (the editor would read "**a **b****" as
// literal stars).
struct InlineStyle {
    bool plain = false;
    bool label = false;
    bool bold = false;
    bool italic = false;
    bool strike = false;
};

QString renderBlocks(const std::vector<std::unique_ptr<Node>>& nodes);
std::optional<QString> renderBlock(const Node& node);
QString renderInlineChildren(const Node& node, InlineStyle style = {});
QString renderInlineNode(const Node& node);
QString renderList(const Node& node);
void appendInlineNode(const Node& node, QString& out, InlineStyle style = {});
void appendInlineChildren(const Node& node, QString& out, InlineStyle style = {});

bool isHeading(const QString& name)
{
    return name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6';
}

void appendRawText(const Node& node, QString& out)
{
    if (node.text) {
        out += *node.text;
        return;
    }
    for (const auto& child : node.children)
        appendRawText(*child, out);
}

// The first node below this one, depth first in document order, that the
// predicate accepts; it stops there instead of collecting every match.
template <typename Predicate> const Node* firstDescendant(const Node& node, Predicate accepts)
{
    std::vector<std::pair<const Node*, std::size_t>> stack{{&node, 0}};
    while (!stack.empty()) {
        auto& [parent, next] = stack.back();
        if (next == parent->children.size()) {
            stack.pop_back();
            continue;
        }
        const Node* child = parent->children[next++].get();
        if (accepts(*child))
            return child;
        stack.emplace_back(child, 0);
    }
    return nullptr;
}

// The text of a code block: raw text without the buttons a page puts beside
// its code ("Copy"), with a line break for every "br".
void appendCodeText(const Node& node, QString& out)
{
    if (node.text) {
        out += *node.text;
        return;
    }
    if (node.name == u"br") {
        out += QLatin1Char('\n');
        return;
    }
    if (node.name == u"button")
        return;
    for (const auto& child : node.children)
        appendCodeText(*child, out);
}

bool hasBlockChild(const Node& node)
{
    return std::any_of(node.children.begin(), node.children.end(),
                       [](const auto& child) { return !child->text && HTMLReader::isBlockElement(child->name); });
}

QString rawText(const Node& node)
{
    QString out;
    appendRawText(node, out);
    return out;
}

// Content that runs inside a line of text: text, and elements that are
// neither blocks nor hold any.
bool isInlineContent(const Node& node)
{
    if (node.text)
        return true;
    const QString& name = node.name;
    if (HTMLReader::isBlockElement(name) || hasBlockChild(node))
        return false;
    return name != u"title" && name != u"head" && name != u"html" && name != u"body" && name != u"tr"
           && name != u"tbody" && name != u"thead" && name != u"tfoot";
}

// Escapes the last character written, emphasis marks aside, when it is `c`
// and not yet escaped. A "~~" there is a strike's end, not text (the text
// escapes the second of two tildes).
void escapeLast(QString& out, QChar c)
{
    const qsizetype last = InlineMarks::lastCharacter(out);
    if (last < 0 || out[last] != c || (c == u'~' && last > 0 && out[last - 1] == c))
        return;
    qsizetype backslashes = 0;
    while (last - 1 - backslashes >= 0 && out[last - 1 - backslashes] == u'\\')
        ++backslashes;
    if (backslashes % 2 == 0)
        out.insert(last, QLatin1Char('\\'));
}

// Where the white space at the edges of `content` ends and starts again:
// it goes outside the markers, or "Press<b> Enter </b>now" would glue the
// words together ("Press**Enter**now" opens and closes no emphasis).
struct Edges {
    qsizetype start = 0;
    qsizetype end = 0;
    bool blank() const { return start == end; }
};

Edges edges(QStringView content)
{
    Edges result{0, content.size()};
    while (result.start < result.end && content[result.start].isSpace())
        ++result.start;
    while (result.end > result.start && content[result.end - 1].isSpace())
        --result.end;
    return result;
}

// The content wrapped in a pair of emphasis marks, its edge white space
// outside them. Blank content stays as it is. The content was written on
// its own, so what it starts with is checked against what stands before
// it, in case the marks are left out: a "~" or "=" of the text would pair
// with one before (the second of a pair is escaped, as the text does: a
// strike ends at any later "~~", escaped or not), a strike's "~~" would
// start after a "~", and a "[" would make a "!" an image.
void appendEmphasis(const Node& node, char16_t open, char16_t close, InlineStyle style, QString& out)
{
    const QString content = renderInlineChildren(node, style);
    const Edges edge = edges(content);
    if (edge.blank()) {
        out += content;
        return;
    }
    out += QStringView(content).first(edge.start);
    QString trimmed = content.mid(edge.start, edge.end - edge.start);
    const qsizetype first = std::find_if(trimmed.begin(), trimmed.end(),
                                         [](QChar c) { return !InlineMarks::isEmphasisMark(c.unicode()); })
                            - trimmed.begin();
    const QChar c = first < trimmed.size() ? trimmed[first] : QChar();
    const qsizetype last = InlineMarks::lastCharacter(out);
    if ((c == u'~' || c == u'=') && first + 1 < trimmed.size() && trimmed[first + 1] == c)
        escapeLast(out, c);
    else if ((c == u'~' || c == u'=') && last >= 0 && out[last] == c)
        trimmed.insert(first, QLatin1Char('\\'));
    else if (c == u'[')
        escapeLast(out, QLatin1Char('!'));
    out += QChar(open);
    out += trimmed;
    out += QChar(close);
    out += QStringView(content).sliced(edge.end);
}

// "~~" opens at the first of three tildes, so a "~" of the text right
// before it is escaped, and so is one starting the content (three tildes
// start a code fence at a line's start). The closing "~~" is the first
// pair of tildes after the opening, escaped or not: content ending with a
// "~" cannot be struck through and is written plain. Edge white space goes
// outside the tildes, as for emphasis.
void appendStrikethrough(const Node& node, InlineStyle style, QString& out)
{
    const QString rendered = renderInlineChildren(node, style);
    const Edges edge = edges(rendered);
    QString content = rendered.mid(edge.start, edge.end - edge.start);
    const qsizetype last = InlineMarks::lastCharacter(content);
    if (last < 0 || content[last] == u'~')
        return appendInlineChildren(node, out, style);
    out += QStringView(rendered).first(edge.start);
    escapeLast(out, QLatin1Char('~'));
    const auto first = std::find_if(content.begin(), content.end(),
                                    [](QChar c) { return !InlineMarks::isEmphasisMark(c.unicode()); });
    if (first != content.end() && *first == u'~')
        content.insert(first - content.begin(), QLatin1Char('\\'));
    out += QLatin1String("~~");
    out += content;
    out += QLatin1String("~~");
    out += QStringView(rendered).sliced(edge.end);
}

// A code span with the code's edge white space outside it: CommonMark strips
// one space from each side of a span, so "Press<code> x </code>now" written
// inside would read "Pressxnow".
void appendCode(QStringView code, QString& out)
{
    const Edges edge = edges(code);
    if (edge.blank())
        return MarkdownEscaping::appendCodeSpan(code, out);
    out += code.first(edge.start);
    MarkdownEscaping::appendCodeSpan(code.sliced(edge.start, edge.end - edge.start), out);
    out += code.sliced(edge.end);
}

// White space ends a link's parentheses early in the editor (a line feed)
// or in both dialects (a line break in a description): it becomes a space.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = QLatin1Char(' ');
    return text;
}

// A quote or backslash in the title is escaped: written bare, a quote would
// end the title early and the link would not read as one.
QString titlePart(const Node& node)
{
    const QString* title = node.attribute(QStringLiteral("title"));
    if (!title)
        return {};
    QString written = QStringLiteral(" \"");
    for (const QChar c : oneLine(*title)) {
        if (c == u'"' || c == u'\\')
            written += QLatin1Char('\\');
        written += c;
    }
    return written + QLatin1Char('"');
}

// A link's or image's destination as both dialects read it. Parentheses
// and quotes are percent-encoded: the editor takes a destination ending in
// ")" as a title in parentheses, a quote as the start of a title, and
// counts parentheses even between "<" and ">". One holding white space
// (index pages link "#generator:Borland Makefiles") goes between "<" and
// ">", as does one starting with "<".
QString destination(const QString& address)
{
    QString written;
    written.reserve(address.size());
    bool enclosed = address.startsWith(QLatin1Char('<'));
    for (const QChar c : address)
        enclosed = enclosed || c.unicode() <= u' ';
    for (const QChar c : address) {
        switch (c.unicode()) {
        case u'(':
            written += QLatin1String("%28");
            break;
        case u')':
            written += QLatin1String("%29");
            break;
        case u'"':
            written += QLatin1String("%22");
            break;
        case u'\'':
            written += QLatin1String("%27");
            break;
        case u'<':
            written += enclosed ? QLatin1String("%3C") : QLatin1String("<");
            break;
        case u'>':
            written += enclosed ? QLatin1String("%3E") : QLatin1String(">");
            break;
        case u'\n':
            written += QLatin1String("%0A");
            break;
        default:
            written += c;
            break;
        }
    }
    return enclosed ? QLatin1Char('<') + written + QLatin1Char('>') : written;
}

// An image: its description escaped as text, on one line, with no line
// start that would make a block of it (the editor reads it as a note of its
// own for its alt text).
QString image(const Node& node)
{
    const QString* source = node.attribute(QStringLiteral("src"));
    if (!source || source->isEmpty())
        return {};
    QString description;
    if (const QString* alt = node.attribute(QStringLiteral("alt")))
        MarkdownEscaping::appendText(oneLine(*alt), description);
    description = MarkdownEscaping::escapingLineStarts(InlineMarks::resolvedDescription(description));
    return QStringLiteral("![") + description + QStringLiteral("](") + destination(*source) + titlePart(node)
           + QLatin1Char(')');
}

bool isLinkWithDestination(const Node& node)
{
    if (node.name != u"a")
        return false;
    const QString* href = node.attribute(QStringLiteral("href"));
    return href && !href->isEmpty() && !href->startsWith(QLatin1String("#fn"));
}

// A link whose label is already written: a label equal to the address is
// written alone.
void appendLinkWithLabel(const Node& node, const QString& label, QString& out)
{
    const QString& href = *node.attribute(QStringLiteral("href"));
    if (href == label) {
        out += label;
        return;
    }
    // A "!" right before a link would make it an image.
    escapeLast(out, QLatin1Char('!'));
    const InlineMarks::Label written = InlineMarks::resolvedLabel(label);
    out += QString(written.bracketsBefore, QChar(InlineMarks::openBracket));
    const QString target = QStringLiteral("](") + destination(href) + titlePart(node) + QLatin1Char(')');
    for (const QString& segment : written.segments) {
        out += QLatin1Char('[');
        out += segment;
        out += target;
    }
}

void appendLink(const Node& node, QString& out, InlineStyle style)
{
    if (!isLinkWithDestination(node)) {
        appendInlineChildren(node, out, style);
        return;
    }
    style.label = true;
    appendLinkWithLabel(node, renderInlineChildren(node, style), out);
}

// Code holding links ("<code><a href=…>Type</a>::f()</code>", as reference
// pages write it): a code span cannot hold a link, but a link can hold a
// code span, so the code is cut at its links and each link's text becomes
// a code span in a link's label. In a heading or a link label the code is
// one span, as a link there cannot hold another.
void appendCodeHoldingLinks(const Node& node, QString& out)
{
    QString code;
    const auto endCode = [&] {
        appendCode(code, out);
        code.clear();
    };
    const std::function<void(const Node&)> walk = [&](const Node& parent) {
        for (const auto& child : parent.children) {
            if (child->text) {
                code += *child->text;
            } else if (isLinkWithDestination(*child)) {
                endCode();
                const QString text = rawText(*child);
                const Edges edge = edges(text);
                if (edge.blank()) {
                    code += text;
                    continue;
                }
                out += QStringView(text).first(edge.start);
                QString label;
                MarkdownEscaping::appendCodeSpan(QStringView(text).sliced(edge.start, edge.end - edge.start), label);
                appendLinkWithLabel(*child, label, out);
                out += QStringView(text).sliced(edge.end);
            } else {
                walk(*child);
            }
        }
    };
    walk(node);
    endCode();
}

// Appends the node's inline rendering; building one string for a whole
// paragraph instead of one per node keeps large pastes quick.
void appendInlineNode(const Node& node, QString& out, InlineStyle style)
{
    if (node.text) {
        MarkdownEscaping::appendText(*node.text, out);
        return;
    }
    const QString& name = node.name;
    if (name == u"a")
        return appendLink(node, out, style);
    if (name == u"title")
        return;
    if (style.plain) {
        if (name == u"br")
            out += QLatin1Char(' ');
        else if (name != u"img" && name != u"input")
            appendInlineChildren(node, out, style);
        return;
    }
    if (name == u"strong" || name == u"b") {
        if (style.bold)
            return appendInlineChildren(node, out, style);
        style.bold = true;
        return appendEmphasis(node, InlineMarks::openBold, InlineMarks::closeBold, style, out);
    }
    if (name == u"em" || name == u"i") {
        if (style.italic)
            return appendInlineChildren(node, out, style);
        style.italic = true;
        return appendEmphasis(node, InlineMarks::openItalic, InlineMarks::closeItalic, style, out);
    }
    if (name == u"del" || name == u"s" || name == u"strike") {
        if (style.strike)
            return appendInlineChildren(node, out, style);
        style.strike = true;
        return appendStrikethrough(node, style, out);
    }
    if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp") {
        if (!style.label && firstDescendant(node, isLinkWithDestination))
            return appendCodeHoldingLinks(node, out);
        return appendCode(rawText(node), out);
    }
    if (name == u"img") {
        out += image(node);
        return;
    }
    if (name == u"br") {
        out += style.label ? QLatin1Char(' ') : QLatin1Char('\n');
        return;
    }
    if (name == u"input")
        return;
    if (name == u"sub" || name == u"sup") {
        out += QLatin1Char('<');
        out += name;
        out += QLatin1Char('>');
        appendInlineChildren(node, out, style);
        out += QLatin1String("</");
        out += name;
        out += QLatin1Char('>');
        return;
    }
    appendInlineChildren(node, out, style);
}

void appendInlineChildren(const Node& node, QString& out, InlineStyle style)
{
    for (const auto& child : node.children)
        appendInlineNode(*child, out, style);
}

QString renderInlineNode(const Node& node)
{
    QString out;
    appendInlineNode(node, out);
    return out;
}

QString renderInlineChildren(const Node& node, InlineStyle style)
{
    QString out;
    appendInlineChildren(node, out, style);
    return out;
}

QString renderPre(const Node& node)
{
    QString code;
    appendCodeText(node, code);
    QString language;
    if (const Node* element = firstDescendant(node, [](const Node& found) { return found.name == u"code"; })) {
        if (const QString* classes = element->attribute(QStringLiteral("class"))) {
            for (const QString& word : classes->split(QLatin1Char(' '))) {
                if (word.startsWith(QLatin1String("language-"))) {
                    language = word.mid(9);
                    break;
                }
                if (word.startsWith(QLatin1String("lang-"))) {
                    language = word.mid(5);
                    break;
                }
            }
        }
    }
    qsizetype start = 0;
    qsizetype end = code.size();
    auto isBreak = [](QChar c) {
        return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
    };
    while (start < end && isBreak(code[start]))
        ++start;
    while (end > start && isBreak(code[end - 1]))
        --end;
    // The fence is longer than any run of backticks in the code, or a line
    // of the code would close it.
    qsizetype longest = 0;
    for (qsizetype index = start, run = 0; index < end; ++index) {
        run = code[index] == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
    return fence + language + QLatin1Char('\n') + code.mid(start, end - start) + QLatin1Char('\n') + fence;
}

// A table that lays out lists, headings or other tables (the columns of an
// index page) cannot be a pipe table, whose cells hold one line each; nor can
// one row of code (line numbers beside the lines). Code in a table with rows
// of data is written in its cell as a code span.
bool isLayoutTable(const Node& table)
{
    const bool laysOutBlocks = firstDescendant(table,
                                               [](const Node& node) {
                                                   const QString& name = node.name;
                                                   return name == u"ul" || name == u"ol" || name == u"dl"
                                                          || name == u"table" || name == u"blockquote"
                                                          || isHeading(name);
                                               })
                               != nullptr;
    if (laysOutBlocks)
        return true;
    if (!firstDescendant(table, [](const Node& node) { return node.name == u"pre"; }))
        return false;
    const auto rows = table.descendants({QStringLiteral("tr")});
    return rows.size() <= 1;
}

// A line of a table cell: line breaks become spaces.
QString cellLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.trimmed();
}

// The blocks of a cell side by side, code as code spans: a pipe table's cell
// holds one line.
void appendCellBlocks(const Node& node, QStringList& pieces)
{
    QString run;
    const auto endRun = [&] {
        if (QString line = cellLine(std::move(run)); !line.isEmpty())
            pieces.append(line);
        run.clear();
    };
    for (const auto& child : node.children) {
        if (isInlineContent(*child)) {
            appendInlineNode(*child, run);
            continue;
        }
        endRun();
        if (child->name == u"pre") {
            QString code;
            appendCodeText(*child, code);
            QString span;
            MarkdownEscaping::appendCodeSpan(cellLine(code), span);
            if (!span.isEmpty())
                pieces.append(span);
        } else if (hasBlockChild(*child)) {
            appendCellBlocks(*child, pieces);
        } else if (const auto block = renderBlock(*child)) {
            if (QString line = cellLine(*block); !line.isEmpty())
                pieces.append(line);
        }
    }
    endRun();
}

QString cellText(const Node& cell)
{
    if (!hasBlockChild(cell))
        return InlineMarks::resolved(cellLine(renderInlineChildren(cell)), u' ', u' ');
    QStringList pieces;
    appendCellBlocks(cell, pieces);
    return InlineMarks::resolved(pieces.join(QLatin1Char(' ')), u' ', u' ');
}

QString renderTable(const Node& node)
{
    if (isLayoutTable(node))
        return renderBlocks(node.children); // its cells one after another
    QList<QStringList> rows;
    qsizetype columns = 0;
    for (const Node* row : node.descendants({QStringLiteral("tr")})) {
        QStringList cells;
        for (const auto& child : row->children) {
            if (child->name != u"td" && child->name != u"th")
                continue;
            QString cell = cellText(*child);
            cell.replace(QLatin1Char('|'), QLatin1String("\\|"));
            cells.append(cell);
        }
        if (cells.isEmpty())
            continue;
        columns = std::max(columns, cells.size());
        rows.append(cells);
    }
    if (rows.isEmpty())
        return {};
    auto line = [&](QStringList cells) {
        while (cells.size() < columns)
            cells.append(QString());
        return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
    };
    QStringList lines;
    lines.append(line(rows.front()));
    QStringList separator;
    for (qsizetype column = 0; column < columns; ++column)
        separator.append(QStringLiteral("---"));
    lines.append(line(separator));
    for (qsizetype index = 1; index < rows.size(); ++index)
        lines.append(line(rows[index]));
    return lines.join(QLatin1Char('\n'));
}

const Node* findCheckbox(const Node& item)
{
    return firstDescendant(item, [](const Node& node) {
        if (node.name != u"input")
            return false;
        const QString* type = node.attribute(QStringLiteral("type"));
        return type && *type == u"checkbox";
    });
}

// Inline content written as a block of its own: its lines must not read as
// list items, quotes or rules.
std::optional<QString> inlineBlock(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return MarkdownEscaping::escapingLineStarts(InlineMarks::resolved(text));
}

// Inline content gathered from several nodes, written as one paragraph.
struct InlineRun {
    QString text;

    void add(const Node& node) { appendInlineNode(node, text); }
    bool isBlank() const { return text.trimmed().isEmpty(); }
    // The run as a paragraph (none when blank); the run is empty after.
    std::optional<QString> take()
    {
        std::optional<QString> paragraph = inlineBlock(text.trimmed());
        text.clear();
        return paragraph;
    }
};

// The body of an item: a run of text, links and other inline elements stays
// one paragraph ("[x](a) - note" is no nested list); blocks and nested lists
// stand on lines of their own.
QString renderListItem(const Node& item)
{
    QStringList parts;
    InlineRun run;
    const auto endRun = [&] {
        // White space alone between blocks leaves a blank line: a table or
        // a second paragraph needs one to stand apart in the item.
        if (!run.text.isEmpty() && run.isBlank())
            parts.append(QString());
        if (auto paragraph = run.take())
            parts.append(*paragraph);
    };
    for (const auto& child : item.children) {
        if (isInlineContent(*child)) {
            run.add(*child);
            continue;
        }
        endRun();
        if (child->name == u"ul" || child->name == u"ol") {
            parts.append(renderList(*child));
        } else if (auto block = renderBlock(*child)) {
            parts.append(*block);
        }
    }
    endRun();
    return parts.join(QLatin1Char('\n')).trimmed();
}

struct ListItem {
    QString marker;
    qsizetype indentation = 2; // of the item's further lines
    QString body;
};

ListItem listItem(const Node& item, bool ordered, long long& counter)
{
    ListItem result;
    if (const Node* checkbox = findCheckbox(item)) {
        const QString* value = checkbox->attribute(QStringLiteral("value"));
        const bool checked = checkbox->attribute(QStringLiteral("checked")) || (value && !value->isEmpty());
        result.marker = checked ? QStringLiteral("- [x]") : QStringLiteral("- [ ]");
    } else {
        result.marker = ordered ? QString::number(counter) + QLatin1Char('.') : QStringLiteral("-");
        ++counter;
        // Further lines line up with the text after the marker ("10. "
        // takes four columns), or they would fall out of the item.
        result.indentation = result.marker.size() + 1;
    }
    result.body = renderListItem(item);
    return result;
}

QString writeItems(const std::vector<ListItem>& items)
{
    QStringList written;
    for (const ListItem& entry : items) {
        const QStringList lines = entry.body.split(QLatin1Char('\n'));
        QString item = lines.front().isEmpty() ? entry.marker : entry.marker + QLatin1Char(' ') + lines.front();
        for (qsizetype index = 1; index < lines.size(); ++index) {
            item += QLatin1Char('\n');
            if (!lines[index].isEmpty())
                item += QString(entry.indentation, QChar(indentMark)) + lines[index];
        }
        written.append(item);
    }
    return written.join(QLatin1Char('\n'));
}

// Items, and what a page puts directly inside a list besides them: a list
// there belongs to the item before it (as browsers show it), and text or
// other blocks stand between the items as paragraphs of their own.
QString renderList(const Node& node)
{
    const bool ordered = node.name == u"ol";
    long long counter = 1;
    if (const QString* start = node.attribute(QStringLiteral("start"))) {
        bool ok = false;
        const long long value = start->toLongLong(&ok);
        if (ok)
            counter = value;
    }
    QStringList pieces;
    std::vector<ListItem> items;
    InlineRun loose;
    const auto endItems = [&] {
        if (!items.empty())
            pieces.append(writeItems(items));
        items.clear();
    };
    const auto endLoose = [&] {
        if (auto paragraph = loose.take()) {
            endItems();
            pieces.append(*paragraph);
        }
    };
    for (const auto& child : node.children) {
        const QString& name = child->name;
        if (name == u"li") {
            endLoose();
            items.push_back(listItem(*child, ordered, counter));
        } else if (name == u"ul" || name == u"ol") {
            const QString nested = renderList(*child);
            if (nested.isEmpty())
                continue;
            if (!items.empty() && loose.isBlank()) {
                loose.text.clear();
                items.back().body += QLatin1Char('\n') + nested;
            } else {
                endLoose();
                endItems();
                pieces.append(nested);
            }
        } else if (isInlineContent(*child)) {
            loose.add(*child);
        } else if (const auto block = renderBlock(*child); block && !block->isEmpty()) {
            endLoose();
            endItems();
            pieces.append(*block);
        }
    }
    endLoose();
    endItems();
    return pieces.join(QLatin1String("\n\n"));
}

QString quoted(const QString& blocks)
{
    QStringList lines = blocks.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> renderBlock(const Node& node)
{
    const QString& name = node.name;
    if (node.text)
        return inlineBlock(renderInlineNode(node));
    if (isHeading(name)) {
        // Plain text apart from links (a heading's anchor), escaped as other
        // text is, or "FLAGS_<CONFIG>" would read as HTML.
        const QString text = InlineMarks::resolved(renderInlineChildren(node, {.plain = true}).trimmed(), u' ');
        if (text.isEmpty())
            return std::nullopt;
        return QString(name[1].unicode() - u'0', QLatin1Char('#')) + QLatin1Char(' ') + text;
    }
    if (name == u"p")
        return inlineBlock(renderInlineChildren(node));
    // A title is the window's, not the page's, also without a head around it.
    if (name == u"br" || name == u"head" || name == u"title")
        return std::nullopt;
    if (name == u"hr")
        return QStringLiteral("---");
    if (name == u"pre")
        return renderPre(node);
    if (name == u"blockquote")
        return quoted(renderBlocks(node.children));
    if (name == u"ul" || name == u"ol")
        return renderList(node);
    if (name == u"table")
        return renderTable(node);
    if (name == u"div" || name == u"section" || name == u"article" || name == u"main" || name == u"body"
        || name == u"html" || name == u"span" || name == u"font")
        return renderBlocks(node.children);
    // Rows of a table written as blocks (a layout table).
    if (name == u"tbody" || name == u"thead" || name == u"tfoot" || name == u"tr")
        return renderBlocks(node.children);
    if (name == u"img")
        return image(node);
    if (name == u"dl")
        return renderBlocks(node.children);
    if (name == u"dt") {
        if (hasBlockChild(node))
            return renderBlocks(node.children);
        QString term;
        appendEmphasis(node, InlineMarks::openBold, InlineMarks::closeBold, {.bold = true}, term);
        return inlineBlock(term);
    }
    // Any other element holding blocks (a "details", "center", "dd",
    // "figure", …) is a container; only one holding text alone is inline.
    if (hasBlockChild(node))
        return renderBlocks(node.children);
    return inlineBlock(renderInlineNode(node));
}

// Inline content outside any block (a selection's fragment, text beside a
// list in a "div") is one paragraph, as a browser shows it.
QString renderBlocks(const std::vector<std::unique_ptr<Node>>& nodes)
{
    QString out;
    bool first = true;
    const auto append = [&](const std::optional<QString>& block) {
        if (!block)
            return;
        if (!first)
            out += QLatin1String("\n\n");
        out += *block;
        first = false;
    };
    InlineRun run;
    for (const auto& node : nodes) {
        if (isInlineContent(*node)) {
            run.add(*node);
            continue;
        }
        append(run.take());
        append(renderBlock(*node));
    }
    append(run.take());
    return out;
}

// One pass over the lines: every run of three or more spaces becomes two
// (code included), trailing spaces go except on fence lines, and at most one
// blank line (only spaces and tabs) is kept in a row.
QString tidy(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const QStringView view(text);
    bool previousBlank = false;
    bool firstLine = true;
    qsizetype start = 0;
    while (true) {
        qsizetype end = view.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = view.size();
        const QStringView line = view.mid(start, end - start);
        const bool blank
            = std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == indentMark; });
        if (!(blank && previousBlank)) {
            previousBlank = blank;
            if (!firstLine)
                out += QLatin1Char('\n');
            firstLine = false;
            // Text between runs of spaces is copied whole; a run is written
            // (its spaces as at most two, each list indentation mark as a
            // space) only when more text follows it.
            const auto isSpace = [](QChar c) { return c == u' ' || c == indentMark; };
            qsizetype index = 0;
            while (index < line.size()) {
                qsizetype textEnd = index;
                while (textEnd < line.size() && !isSpace(line[textEnd]))
                    ++textEnd;
                out += line.mid(index, textEnd - index);
                qsizetype spacesEnd = textEnd;
                qsizetype marks = 0;
                for (; spacesEnd < line.size() && isSpace(line[spacesEnd]); ++spacesEnd)
                    marks += line[spacesEnd] == indentMark;
                const qsizetype spaces = std::min<qsizetype>(spacesEnd - textEnd - marks, 2);
                // Trailing spaces go, except on fence lines.
                if (spacesEnd < line.size() || line.startsWith(QLatin1String("```"))) {
                    for (qsizetype mark = 0; mark < marks; ++mark)
                        out += QLatin1Char(' ');
                    out += QStringView(u"  ").first(spaces);
                }
                index = spacesEnd;
            }
        }
        if (last)
            break;
        start = end + 1;
    }
    return std::move(out).trimmed();
}

} // namespace

QString markdown(const QString& html)
{
    // The writer's marks never come from the page.
    if (std::any_of(html.begin(), html.end(), [](QChar c) { return InlineMarks::isMark(c.unicode()); })) {
        QString cleaned = html;
        for (QChar& c : cleaned)
            if (InlineMarks::isMark(c.unicode()))
                c = QChar(QChar::ReplacementCharacter);
        return markdown(cleaned);
    }
    const std::unique_ptr<Node> root = HTMLReader::parse(html);
    // Every block settles its own marks; resolving the whole again only
    // makes sure none is left in the note.
    QString written = tidy(InlineMarks::resolved(renderBlocks(root->children)));
    // "---" on the note's first line opens front matter, and after a line of
    // text it underlines a heading: a rule that starts the paste is "***".
    if (written.startsWith(QLatin1String("---")) && (written.size() == 3 || written[3] == u'\n'))
        written.replace(0, 3, QStringLiteral("***"));
    return written;
}

std::optional<QString> markdown(const QMimeData* data)
{
    if (!data || !data->hasFormat(QStringLiteral("text/html")))
        return std::nullopt;
    const QByteArray bytes = data->data(QStringLiteral("text/html"));
    QString html;
    // Some browsers on X11 offer their HTML as UTF-16 with a byte order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        html = QStringDecoder(QStringDecoder::Utf16).decode(bytes);
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        html = decoder.decode(bytes);
        if (decoder.hasError())
            html = QString::fromLatin1(bytes);
    }
    const QString result = markdown(html);
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> markdownFromClipboard()
{
    return markdown(QGuiApplication::clipboard()->mimeData());
}

} // namespace MarkdownEngine::HTMLToMarkdownConverter
