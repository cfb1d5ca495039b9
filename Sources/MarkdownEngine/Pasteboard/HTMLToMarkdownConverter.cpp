#include "MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h"

#include "MarkdownEngine/Pasteboard/HTMLReader.h"

#include <QtCore/QMimeData>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace MarkdownEngine::HTMLToMarkdownConverter {

namespace {

using Node = HTMLNode;

// List indentation is written with this noncharacter and turned into spaces
// by tidy() after it has folded runs of spaces, so that nesting survives the
// folding. Pasted text never holds it: markdown() replaces it first.
constexpr char16_t indentMark = 0xFDD0;

QString renderBlocks(const std::vector<std::unique_ptr<Node>>& nodes);
std::optional<QString> renderBlock(const Node& node);
QString renderInlineChildren(const Node& node);
QString renderInlineNode(const Node& node);
QString renderList(const Node& node);
void appendInlineChildren(const Node& node, QString& out);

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
template<typename Predicate>
const Node* firstDescendant(const Node& node, Predicate accepts)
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

void appendEscaped(const QString& text, QString& out)
{
    // Runs without a character to escape are copied whole.
    const QStringView view(text);
    qsizetype run = 0;
    for (qsizetype index = 0; index < view.size(); ++index) {
        const char16_t c = view[index].unicode();
        if (c != u'\\' && c != u'*' && c != u'_' && c != u'`' && c != u'[' && c != u']' && c != u'#' && c != u'<')
            continue;
        out += view.mid(run, index - run);
        out += QLatin1Char('\\');
        out += QChar(c); // a backslash thus doubles
        run = index + 1;
    }
    out += view.mid(run);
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

void appendLink(const Node& node, QString& out)
{
    const QString label = renderInlineChildren(node);
    const QString* href = node.attribute(QStringLiteral("href"));
    if (!href || href->isEmpty() || href->startsWith(QLatin1String("#fn")) || *href == label) {
        out += label;
        return;
    }
    out += QLatin1Char('[');
    out += label;
    out += QLatin1String("](");
    out += destination(*href);
    out += titlePart(node);
    out += QLatin1Char(')');
}

// Appends the node's inline rendering; building one string for a whole
// paragraph instead of one per node keeps large pastes quick.
void appendInlineNode(const Node& node, QString& out)
{
    if (node.text) {
        appendEscaped(*node.text, out);
        return;
    }
    const QString& name = node.name;
    if (name == u"strong" || name == u"b")
        return appendWrapped(renderInlineChildren(node), QLatin1String("**"), out);
    if (name == u"em" || name == u"i")
        return appendWrapped(renderInlineChildren(node), QLatin1String("*"), out);
    if (name == u"del" || name == u"s" || name == u"strike")
        return appendWrapped(renderInlineChildren(node), QLatin1String("~~"), out);
    if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp") {
        const qsizetype start = out.size();
        out += QLatin1Char('`');
        appendRawText(node, out);
        if (out.size() == start + 1)
            out.truncate(start); // no code, no backticks
        else
            out += QLatin1Char('`');
        return;
    }
    if (name == u"a")
        return appendLink(node, out);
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
        appendInlineChildren(node, out);
        out += QLatin1String("</");
        out += name;
        out += QLatin1Char('>');
        return;
    }
    appendInlineChildren(node, out);
}

void appendInlineChildren(const Node& node, QString& out)
{
    for (const auto& child : node.children)
        appendInlineNode(*child, out);
}

QString renderInlineNode(const Node& node)
{
    QString out;
    appendInlineNode(node, out);
    return out;
}

QString renderInlineChildren(const Node& node)
{
    QString out;
    appendInlineChildren(node, out);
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
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85); };
    while (start < end && isBreak(code[start]))
        ++start;
    while (end > start && isBreak(code[end - 1]))
        --end;
    return QStringLiteral("```") + language + QLatin1Char('\n') + code.mid(start, end - start) + QStringLiteral("\n```");
}

// A table that lays out lists, code, headings or other tables (the columns of
// an index page) cannot be a pipe table, whose cells hold one line each.
bool isLayoutTable(const Node& table)
{
    return firstDescendant(table, [](const Node& node) {
               const QString& name = node.name;
               return name == u"ul" || name == u"ol" || name == u"dl" || name == u"pre" || name == u"table"
                   || name == u"blockquote" || isHeading(name);
           })
        != nullptr;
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
            QString cell;
            if (hasBlockChild(*child)) {
                // Paragraphs in a cell: their lines, side by side.
                QStringList lines = renderBlocks(child->children).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (QString& line : lines)
                    line = line.trimmed();
                lines.removeAll(QString());
                cell = lines.join(QLatin1Char(' '));
            } else {
                cell = renderInlineChildren(*child).trimmed();
                cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
            }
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

QString renderListItem(const Node& item)
{
    QStringList parts;
    for (const auto& child : item.children) {
        if (child->name == u"ul" || child->name == u"ol") {
            parts.append(renderList(*child));
        } else if (auto block = renderBlock(*child)) {
            parts.append(*block);
        }
    }
    return parts.join(QLatin1Char('\n')).trimmed();
}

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
    QStringList items;
    for (const auto& child : node.children) {
        if (child->name != u"li")
            continue;
        QString marker;
        qsizetype indentation = 2;
        if (const Node* checkbox = findCheckbox(*child)) {
            const QString* value = checkbox->attribute(QStringLiteral("value"));
            const bool checked = checkbox->attribute(QStringLiteral("checked")) || (value && !value->isEmpty());
            marker = checked ? QStringLiteral("- [x]") : QStringLiteral("- [ ]");
        } else {
            marker = ordered ? QString::number(counter) + QLatin1Char('.') : QStringLiteral("-");
            ++counter;
            // Further lines line up with the text after the marker ("10. "
            // takes four columns), or they would fall out of the item.
            indentation = marker.size() + 1;
        }
        const QStringList lines = renderListItem(*child).split(QLatin1Char('\n'));
        QString item = lines.front().isEmpty() ? marker : marker + QLatin1Char(' ') + lines.front();
        for (qsizetype index = 1; index < lines.size(); ++index) {
            item += QLatin1Char('\n');
            if (!lines[index].isEmpty())
                item += QString(indentation, QChar(indentMark)) + lines[index];
        }
        items.append(item);
    }
    return items.join(QLatin1Char('\n'));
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
        return nonEmpty(renderInlineNode(node));
    if (isHeading(name)) {
        const QString text = rawText(node).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        // Escaped as other text is, or "FLAGS_<CONFIG>" would read as HTML.
        QString heading = QString(name[1].unicode() - u'0', QLatin1Char('#')) + QLatin1Char(' ');
        appendEscaped(text, heading);
        return heading;
    }
    if (name == u"p")
        return nonEmpty(renderInlineChildren(node));
    if (name == u"br" || name == u"head")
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
    return nonEmpty(renderInlineNode(node));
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
        const bool blank = std::all_of(line.begin(), line.end(),
                                       [](QChar c) { return c == u' ' || c == u'\t' || c == indentMark; });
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
