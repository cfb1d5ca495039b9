#include "MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h"

#include "MarkdownEngine/Pasteboard/HTMLReader.h"
#include "MarkdownEngine/Pasteboard/MarkdownEscaping.h"

#include <QtCore/QMimeData>
#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace MarkdownEngine::HTMLToMarkdownConverter {

namespace {

using Node = HTMLNode;
using MarkdownEscaping::Brackets;

// List indentation is written with this noncharacter and turned into spaces
// by tidy() after it has folded runs of spaces, so that nesting survives the
// folding. Pasted text never holds it: markdown() replaces it first.
constexpr char16_t indentMark = 0xFDD0;

// How inline content is written. In a heading (plain) only links keep their
// syntax; in a link label literal brackets follow the label's own rule.
struct InlineStyle {
    bool plain = false;
    Brackets brackets = Brackets::openBare;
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
    return name != u"title" && name != u"head" && name != u"tr" && name != u"tbody" && name != u"thead"
           && name != u"tfoot";
}

void appendWrapped(const QString& content, QLatin1String marker, QString& out)
{
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty()) {
        out += content;
        return;
    }
    out += marker;
    out += trimmed;
    out += marker;
}

QString titlePart(const Node& node)
{
    const QString* title = node.attribute(QStringLiteral("title"));
    return title ? QStringLiteral(" \"") + *title + QLatin1Char('"') : QString();
}

// A link's or image's destination as Markdown reads it: one holding white
// space or unbalanced parentheses (index pages link "#generator:Borland
// Makefiles") would end the link early, so it goes between "<" and ">".
QString destination(const QString& address)
{
    int depth = 0;
    bool plain = true;
    for (const QChar c : address) {
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            plain = plain && --depth >= 0;
        } else if (c.unicode() <= u' ') {
            plain = false;
        }
    }
    if (plain && depth == 0)
        return address;
    QString enclosed = address;
    enclosed.replace(QLatin1Char('<'), QLatin1String("%3C"));
    enclosed.replace(QLatin1Char('>'), QLatin1String("%3E"));
    enclosed.replace(QLatin1Char('\n'), QLatin1String("%0A"));
    return QLatin1Char('<') + enclosed + QLatin1Char('>');
}

QString image(const Node& node)
{
    const QString* source = node.attribute(QStringLiteral("src"));
    if (!source || source->isEmpty())
        return {};
    const QString* alt = node.attribute(QStringLiteral("alt"));
    return QStringLiteral("![") + (alt ? *alt : QString()) + QStringLiteral("](") + destination(*source)
           + titlePart(node) + QLatin1Char(')');
}

// A link label as both dialects read it back: brackets that pair up stay
// bare (a label may hold them, and the editor reads escaped ones as display
// maths), the others are escaped. Unpaired "]" thus all come before unpaired
// "[", so no escaped pair is left. A label that starts with "[" would open a
// wiki link in the editor, and no link after that: its first bracket moves
// into `before`, and the "]" that closed it stays inside, escaped. Code spans
// are left as they are.
QString balancedLabel(QString label, QString& before)
{
    std::vector<qsizetype> open;
    std::vector<qsizetype> unpaired;
    // Lengths of backtick runs that found no closing run: none will later
    // either, so each length is searched for in vain once.
    QSet<qsizetype> unclosedRuns;
    qsizetype closesFirst = -1;
    for (qsizetype index = 0; index < label.size(); ++index) {
        const QChar c = label[index];
        if (c == u'\\') {
            ++index;
        } else if (c == u'`') {
            qsizetype runEnd = index;
            while (runEnd < label.size() && label[runEnd] == u'`')
                ++runEnd;
            const qsizetype length = runEnd - index;
            qsizetype close = -1;
            for (qsizetype at = runEnd; !unclosedRuns.contains(length) && at < label.size();) {
                const qsizetype start = label.indexOf(QLatin1Char('`'), at);
                if (start < 0)
                    break;
                qsizetype end = start;
                while (end < label.size() && label[end] == u'`')
                    ++end;
                if (end - start == length) {
                    close = start;
                    break;
                }
                at = end;
            }
            if (close < 0)
                unclosedRuns.insert(length);
            index = close < 0 ? runEnd - 1 : close + length - 1;
        } else if (c == u'[') {
            open.push_back(index);
        } else if (c == u']') {
            if (open.empty()) {
                unpaired.push_back(index);
            } else {
                if (open.back() == 0)
                    closesFirst = index;
                open.pop_back();
            }
        }
    }
    unpaired.insert(unpaired.end(), open.begin(), open.end());
    if (closesFirst > 0)
        unpaired.push_back(closesFirst);
    std::sort(unpaired.begin(), unpaired.end());
    for (auto position = unpaired.rbegin(); position != unpaired.rend(); ++position)
        label.insert(*position, QLatin1Char('\\'));
    if (closesFirst > 0) {
        label.remove(0, 1);
        before = QStringLiteral("[");
    }
    return label;
}

void appendLink(const Node& node, QString& out, InlineStyle style)
{
    const QString* href = node.attribute(QStringLiteral("href"));
    if (!href || href->isEmpty() || href->startsWith(QLatin1String("#fn"))) {
        appendInlineChildren(node, out, style);
        return;
    }
    const QString plainLabel = renderInlineChildren(node, style);
    if (*href == plainLabel) {
        out += plainLabel;
        return;
    }
    QString before;
    QString label = plainLabel;
    if (label.contains(QLatin1Char('[')) || label.contains(QLatin1Char(']'))) {
        style.brackets = Brackets::bare;
        label = balancedLabel(renderInlineChildren(node, style), before);
    }
    out += before;
    out += QLatin1Char('[');
    out += label;
    out += QLatin1String("](");
    out += destination(*href);
    out += titlePart(node);
    out += QLatin1Char(')');
}

// Appends the node's inline rendering; building one string for a whole
// paragraph instead of one per node keeps large pastes quick.
void appendInlineNode(const Node& node, QString& out, InlineStyle style)
{
    if (node.text) {
        MarkdownEscaping::appendText(*node.text, out, style.brackets);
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
    if (name == u"strong" || name == u"b")
        return appendWrapped(renderInlineChildren(node, style), QLatin1String("**"), out);
    if (name == u"em" || name == u"i")
        return appendWrapped(renderInlineChildren(node, style), QLatin1String("*"), out);
    if (name == u"del" || name == u"s" || name == u"strike")
        return appendWrapped(renderInlineChildren(node, style), QLatin1String("~~"), out);
    if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp")
        return MarkdownEscaping::appendCodeSpan(rawText(node), out);
    if (name == u"img") {
        out += image(node);
        return;
    }
    if (name == u"br") {
        out += QLatin1Char('\n');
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
    if (const Node* code = firstDescendant(node, [](const Node& found) { return found.name == u"code"; })) {
        if (const QString* classes = code->attribute(QStringLiteral("class"))) {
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
    return QStringLiteral("```") + language + QLatin1Char('\n') + code.mid(start, end - start)
           + QStringLiteral("\n```");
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
        return cellLine(renderInlineChildren(cell));
    QStringList pieces;
    appendCellBlocks(cell, pieces);
    return pieces.join(QLatin1Char(' '));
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
std::optional<QString> inlineBlock(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return MarkdownEscaping::escapingLineStarts(std::move(text));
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

std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> renderBlock(const Node& node)
{
    const QString& name = node.name;
    if (node.text)
        return inlineBlock(renderInlineNode(node));
    if (isHeading(name)) {
        // Plain text apart from links (a heading's anchor), escaped as other
        // text is, or "FLAGS_<CONFIG>" would read as HTML.
        const QString text = renderInlineChildren(node, {.plain = true}).trimmed();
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
        appendWrapped(renderInlineChildren(node), QLatin1String("**"), term);
        return nonEmpty(term);
    }
    // Any other element holding blocks (a "details", "center", "dd",
    // "figure", …) is a container; only one holding text alone is inline.
    if (hasBlockChild(node))
        return renderBlocks(node.children);
    return inlineBlock(renderInlineNode(node));
}

QString renderBlocks(const std::vector<std::unique_ptr<Node>>& nodes)
{
    QString out;
    bool first = true;
    for (const auto& node : nodes) {
        const auto block = renderBlock(*node);
        if (!block)
            continue;
        if (!first)
            out += QLatin1String("\n\n");
        out += *block;
        first = false;
    }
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
    if (html.contains(QChar(indentMark))) {
        QString cleaned = html;
        cleaned.replace(QChar(indentMark), QChar(QChar::ReplacementCharacter));
        return markdown(cleaned);
    }
    const std::unique_ptr<Node> root = HTMLReader::parse(html);
    return tidy(renderBlocks(root->children));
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
