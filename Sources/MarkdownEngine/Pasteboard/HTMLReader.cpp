#include "MarkdownEngine/Pasteboard/HTMLReader.h"

#include "MarkdownEngine/Pasteboard/HTMLEntities.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>

namespace MarkdownEngine {

std::vector<const HTMLNode*> HTMLNode::descendants(const QStringList& names) const
{
    std::vector<const HTMLNode*> found;
    // An explicit stack: the tree is bounded in depth, but this need not know it.
    std::vector<std::pair<const HTMLNode*, std::size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == node->children.size()) {
            stack.pop_back();
            continue;
        }
        const HTMLNode* child = node->children[next++].get();
        if (names.contains(child->name))
            found.push_back(child);
        stack.emplace_back(child, 0);
    }
    return found;
}

namespace HTMLReader {

namespace {

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

QString numericReference(QStringView text, qsizetype at, qsizetype* consumed)
{
    // "&#" digits ";" or "&#x" hex digits ";".
    qsizetype index = at + 2;
    int base = 10;
    if (index < text.size() && (text[index] == u'x' || text[index] == u'X')) {
        base = 16;
        ++index;
    }
    const qsizetype digitsStart = index;
    while (index < text.size() && (base == 16 ? isxdigit(text[index].unicode()) && text[index].unicode() < 128
                                              : text[index].unicode() >= u'0' && text[index].unicode() <= u'9'))
        ++index;
    if (index == digitsStart || index >= text.size() || text[index] != u';')
        return {};
    *consumed = index + 1 - at;
    bool ok = false;
    const QStringView digits = text.mid(digitsStart, index - digitsStart);
    const qulonglong value = digits.size() <= 10 ? digits.toULongLong(&ok, base) : 0;
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return text.mid(at, *consumed).toString(); // stays as written
    const char32_t scalar = char32_t(value);
    return QString::fromUcs4(&scalar, 1);
}

// Every name of the table ends with its only ";", so at most one name can
// start at an "&": the one running up to the first ";" after it.
struct EntityTable {
    QHash<QStringView, QStringView> texts;
    qsizetype longest = 0;
};

const EntityTable& entityTable()
{
    static const EntityTable table = [] {
        EntityTable built;
        for (const HTMLEntity& entity : htmlEntities()) {
            built.texts.insert(entity.name, entity.text);
            built.longest = std::max(built.longest, entity.name.size());
        }
        return built;
    }();
    return table;
}

// The length of the candidate name at "&" (through its ";"), or 0.
qsizetype entityLength(QStringView text, qsizetype amp)
{
    const qsizetype limit = std::min(text.size(), amp + entityTable().longest);
    for (qsizetype index = amp + 1; index < limit; ++index) {
        if (text[index] == u';')
            return index + 1 - amp;
    }
    return 0;
}

const QStringView* namedEntity(QStringView text, qsizetype amp)
{
    const qsizetype length = entityLength(text, amp);
    if (length == 0)
        return nullptr;
    const auto& texts = entityTable().texts;
    const auto found = texts.constFind(text.mid(amp, length));
    return found == texts.constEnd() ? nullptr : &found.value();
}

} // namespace

QString decodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result;
    result.reserve(text.size());
    const QStringView view(text);
    qsizetype index = 0;
    while (index < view.size()) {
        const qsizetype amp = view.indexOf(u'&', index);
        if (amp < 0) {
            result += view.mid(index);
            break;
        }
        result += view.mid(index, amp - index);
        if (const QStringView* entity = namedEntity(view, amp)) {
            result += *entity;
            index = amp + entityLength(view, amp);
            continue;
        }
        if (amp + 1 < view.size() && view[amp + 1] == u'#') {
            qsizetype consumed = 0;
            const QString character = numericReference(view, amp, &consumed);
            if (consumed > 0) {
                result += character;
                index = amp + consumed;
                continue;
            }
        }
        result += QLatin1Char('&');
        index = amp + 1;
    }
    return result;
}

namespace {

const QSet<QString>& autoClosing()
{
    static const QSet<QString> names = {"p", "li", "tr", "td", "th", "dt", "dd", "option"};
    return names;
}

const QSet<QString>& voids()
{
    static const QSet<QString> names = {"img",  "input", "meta", "link",  "hr",    "br",    "source",
                                        "area", "base",  "col",  "embed", "param", "track", "wbr"};
    return names;
}

struct Tag {
    QString name;
    std::map<QString, QString> attributes;
    bool selfClosing = false;
};

class Parser {
public:
    explicit Parser(QStringView html)
        : m_text(html)
    {
    }

    void parseChildren(HTMLNode& node, const QString* until, bool preservingWhitespace, int depth)
    {
        const qsizetype length = m_text.size();
        while (m_index < length) {
            const QChar c = m_text[m_index];
            if (c != u'<') {
                // Plain text up to the next "<" in one step. Every tag flushes
                // the pending text first, so it is always one run of the input.
                qsizetype next = m_text.indexOf(u'<', m_index);
                if (next < 0)
                    next = length;
                Q_ASSERT(m_pending.isEmpty());
                m_pending = m_text.mid(m_index, next - m_index);
                m_index = next;
                continue;
            }
            const bool endTag = m_index + 1 < length && m_text[m_index + 1] == u'/';
            if (until && endTag && tagNameEquals(m_index + 2, *until)) {
                flush(node, preservingWhitespace);
                consumeTag();
                return;
            }
            if (m_text.mid(m_index).startsWith(u"<!--")) {
                flush(node, preservingWhitespace);
                skipComment();
                continue;
            }
            if (endTag) {
                flush(node, preservingWhitespace);
                consumeTag();
                continue;
            }
            Tag tag = peekTag();
            if (until && tag.name == *until && autoClosing().contains(tag.name)) {
                flush(node, preservingWhitespace);
                return;
            }
            if (tag.name == u"script" || tag.name == u"style") {
                flush(node, preservingWhitespace);
                skipElement(tag.name);
                continue;
            }
            flush(node, preservingWhitespace);
            consumeTag();
            if (tag.name == u"br" || tag.selfClosing || voids().contains(tag.name)) {
                node.children.push_back(element(std::move(tag)));
                continue;
            }
            if (depth >= maximumDepth)
                continue; // too deep: the content stays in the open element
            auto child = element(std::move(tag));
            parseChildren(*child, &child->name, preservingWhitespace || child->name == u"pre", depth + 1);
            node.children.push_back(std::move(child));
        }
        flush(node, preservingWhitespace);
    }

private:
    static std::unique_ptr<HTMLNode> element(Tag tag)
    {
        auto node = std::make_unique<HTMLNode>();
        node->name = std::move(tag.name);
        node->attributes = std::move(tag.attributes);
        return node;
    }

    void flush(HTMLNode& node, bool preservingWhitespace)
    {
        if (m_pending.isEmpty())
            return;
        const QStringView pending = m_pending;
        m_pending = {};
        // Line feeds and tabs are white space too, so folding them first
        // would not change whether the text is blank.
        const bool blank = std::all_of(pending.begin(), pending.end(), [](QChar c) { return c.isSpace(); });
        QString text;
        if (blank) {
            if (!preservingWhitespace && node.children.empty())
                return;
            text = QStringLiteral(" ");
        } else {
            text = pending.toString();
            if (!preservingWhitespace) {
                for (QChar& c : text)
                    if (c == u'\n' || c == u'\t')
                        c = u' ';
            }
            if (text.contains(QLatin1Char('&')))
                text = decodeEntities(text);
        }
        auto child = std::make_unique<HTMLNode>();
        child->name = QStringLiteral("#text");
        child->text = std::move(text);
        node.children.push_back(std::move(child));
    }

    void consumeTag()
    {
        const qsizetype close = m_text.indexOf(u'>', m_index);
        m_index = close < 0 ? m_text.size() : close + 1;
    }

    void skipComment()
    {
        const qsizetype close = m_text.indexOf(u"-->", m_index);
        m_index = close < 0 ? m_text.size() : close + 3;
    }

    void skipElement(const QString& name)
    {
        qsizetype from = m_index;
        while (true) {
            const qsizetype close = m_text.indexOf(u"</", from);
            if (close < 0) {
                m_index = m_text.size();
                return;
            }
            if (m_text.mid(close + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
                m_index = close;
                consumeTag();
                return;
            }
            from = close + 2;
        }
    }

    QString tagName(qsizetype from) const
    {
        qsizetype end = from;
        while (end < m_text.size() && isNameCharacter(m_text[end]))
            ++end;
        return from >= m_text.size() ? QString() : m_text.mid(from, end - from).toString().toLower();
    }

    // tagName(from) == name without building the name when it is plain ASCII.
    bool tagNameEquals(qsizetype from, const QString& name) const
    {
        qsizetype end = from;
        bool ascii = true;
        while (end < m_text.size() && isNameCharacter(m_text[end])) {
            ascii = ascii && m_text[end].unicode() < 128;
            ++end;
        }
        if (!ascii)
            return tagName(from) == name;
        if (end - from != name.size())
            return false;
        for (qsizetype index = 0; index < name.size(); ++index) {
            char16_t c = m_text[from + index].unicode();
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
            if (c != name[index].unicode())
                return false;
        }
        return true;
    }

    Tag peekTag() const
    {
        Tag tag;
        const qsizetype length = m_text.size();
        qsizetype index = m_index + 1;
        tag.name = tagName(index);
        index += tag.name.size();
        while (index < length && m_text[index] != u'>') {
            const QChar c = m_text[index];
            if (c == u' ') {
                ++index;
                continue;
            }
            if (c == u'/') {
                tag.selfClosing = true;
                ++index;
                continue;
            }
            const qsizetype nameStart = index;
            while (index < length && m_text[index] != u'=' && m_text[index] != u'>' && m_text[index] != u' ')
                ++index;
            const QString name = m_text.mid(nameStart, index - nameStart).toString().toLower();
            QString value;
            if (index < length && m_text[index] == u'=') {
                ++index;
                if (index < length && (m_text[index] == u'"' || m_text[index] == u'\'')) {
                    const QChar quote = m_text[index];
                    const qsizetype close = m_text.indexOf(quote, index + 1);
                    const qsizetype end = close < 0 ? length : close;
                    value = m_text.mid(index + 1, end - index - 1).toString();
                    index = close < 0 ? length : close + 1;
                } else {
                    const qsizetype start = index;
                    while (index < length && m_text[index] != u'>' && m_text[index] != u' ')
                        ++index;
                    value = m_text.mid(start, index - start).toString();
                }
                if (value.contains(QLatin1Char('&')))
                    value = decodeEntities(value);
            }
            if (!name.isEmpty())
                tag.attributes[name] = value;
            if (index == nameStart)
                ++index; // never stall on a stray character
        }
        return tag;
    }

    QStringView m_text;
    qsizetype m_index = 0;
    QStringView m_pending; // text read since the last tag, not yet a node
};

} // namespace

std::unique_ptr<HTMLNode> parse(const QString& html)
{
    auto root = std::make_unique<HTMLNode>();
    root->name = QStringLiteral("root");
    Parser parser(html);
    parser.parseChildren(*root, nullptr, false, 0);
    return root;
}

} // namespace HTMLReader

} // namespace MarkdownEngine
