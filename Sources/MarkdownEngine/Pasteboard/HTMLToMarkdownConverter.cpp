#include "MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h"

#include "MarkdownEngine/Pasteboard/HTMLReader.h"

#include <QtCore/QMimeData>
#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace MarkdownEngine::HTMLToMarkdownConverter {

namespace {

using Node = HTMLNode;

QString renderBlocks(const std::vector<std::unique_ptr<Node>>& nodes);
std::optional<QString> renderBlock(const Node& node);
QString renderInlineChildren(const Node& node);
QString renderInlineNode(const Node& node);
QString renderList(const Node& node);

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

QString rawText(const Node& node)
{
    QString out;
    appendRawText(node, out);
    return out;
}

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'*':
        case u'_':
        case u'`':
        case u'[':
        case u']':
        case u'#':
        case u'<':
            out += QLatin1Char('\\');
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString wrap(const QString& content, const QString& marker)
{
    const QString trimmed = content.trimmed();
    if (trimmed.isEmpty())
        return content;
    return marker + trimmed + marker;
}

QString titlePart(const Node& node)
{
    const QString* title = node.attribute(QStringLiteral("title"));
    return title ? QStringLiteral(" \"") + *title + QLatin1Char('"') : QString();
}

QString image(const Node& node)
{
    const QString* source = node.attribute(QStringLiteral("src"));
    if (!source || source->isEmpty())
        return {};
    const QString* alt = node.attribute(QStringLiteral("alt"));
    return QStringLiteral("![") + (alt ? *alt : QString()) + QStringLiteral("](") + *source + titlePart(node)
        + QLatin1Char(')');
}

QString link(const Node& node)
{
    const QString label = renderInlineChildren(node);
    const QString* href = node.attribute(QStringLiteral("href"));
    const QString destination = href ? *href : QString();
    if (destination.isEmpty() || destination.startsWith(QLatin1String("#fn")) || destination == label)
        return label;
    return QLatin1Char('[') + label + QStringLiteral("](") + destination + titlePart(node) + QLatin1Char(')');
}

QString renderInlineNode(const Node& node)
{
    if (node.text)
        return escaped(*node.text);
    const QString& name = node.name;
    if (name == u"strong" || name == u"b")
        return wrap(renderInlineChildren(node), QStringLiteral("**"));
    if (name == u"em" || name == u"i")
        return wrap(renderInlineChildren(node), QStringLiteral("*"));
    if (name == u"del" || name == u"s" || name == u"strike")
        return wrap(renderInlineChildren(node), QStringLiteral("~~"));
    if (name == u"code" || name == u"tt" || name == u"kbd" || name == u"samp") {
        const QString raw = rawText(node);
        return raw.isEmpty() ? QString() : QLatin1Char('`') + raw + QLatin1Char('`');
    }
    if (name == u"a")
        return link(node);
    if (name == u"img")
        return image(node);
    if (name == u"br")
        return QStringLiteral("\n");
    if (name == u"input")
        return {};
    if (name == u"sub" || name == u"sup")
        return QLatin1Char('<') + name + QLatin1Char('>') + renderInlineChildren(node) + QStringLiteral("</") + name
            + QLatin1Char('>');
    return renderInlineChildren(node);
}

QString renderInlineChildren(const Node& node)
{
    QString out;
    for (const auto& child : node.children)
        out += renderInlineNode(*child);
    return out;
}

QString renderPre(const Node& node)
{
    const QString code = rawText(node);
    QString language;
    const auto codes = node.descendants({QStringLiteral("code")});
    if (!codes.empty()) {
        if (const QString* classes = codes.front()->attribute(QStringLiteral("class"))) {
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

QString renderTable(const Node& node)
{
    QList<QStringList> rows;
    qsizetype columns = 0;
    for (const Node* row : node.descendants({QStringLiteral("tr")})) {
        QStringList cells;
        for (const auto& child : row->children) {
            if (child->name != u"td" && child->name != u"th")
                continue;
            QString cell = renderInlineChildren(*child).trimmed();
            cell.replace(QLatin1Char('|'), QLatin1String("\\|"));
            cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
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
    for (const Node* input : item.descendants({QStringLiteral("input")})) {
        const QString* type = input->attribute(QStringLiteral("type"));
        if (type && *type == u"checkbox")
            return input;
    }
    return nullptr;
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
        if (const Node* checkbox = findCheckbox(*child)) {
            const QString* value = checkbox->attribute(QStringLiteral("value"));
            const bool checked = checkbox->attribute(QStringLiteral("checked")) || (value && !value->isEmpty());
            marker = checked ? QStringLiteral("- [x]") : QStringLiteral("- [ ]");
        } else {
            marker = ordered ? QString::number(counter) + QLatin1Char('.') : QStringLiteral("-");
            ++counter;
        }
        const QStringList lines = renderListItem(*child).split(QLatin1Char('\n'));
        QString item = lines.front().isEmpty() ? marker : marker + QLatin1Char(' ') + lines.front();
        for (qsizetype index = 1; index < lines.size(); ++index) {
            item += QLatin1Char('\n');
            if (!lines[index].isEmpty())
                item += QStringLiteral("  ") + lines[index];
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
        return QString(name[1].unicode() - u'0', QLatin1Char('#')) + QLatin1Char(' ') + text;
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
    if (name == u"img")
        return image(node);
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

bool isBlankLine(const QString& line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

QString tidy(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList kept;
    kept.reserve(lines.size());
    bool previousBlank = false;
    for (QString line : lines) {
        // Every run of three or more spaces becomes two, code included.
        while (line.contains(QLatin1String("   ")))
            line.replace(QLatin1String("   "), QLatin1String("  "));
        if (!line.startsWith(QLatin1String("```"))) {
            qsizetype end = line.size();
            while (end > 0 && line[end - 1] == u' ')
                --end;
            line.truncate(end);
        }
        const bool blank = isBlankLine(line);
        if (blank && previousBlank)
            continue;
        previousBlank = blank;
        kept.append(line);
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

} // namespace

QString markdown(const QString& html)
{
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
