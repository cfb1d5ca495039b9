#include "MarkdownEngine/Pasteboard/HTMLReader.h"

#include "MarkdownEngine/Parser/HTMLEntities.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QHash>

#include <algorithm>
#include <limits>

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

// HTML's white space: a line feed, a tab, a form feed, a carriage return or a
// space. A no-break space is text.
bool isHTMLSpace(char16_t c)
{
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\f' || c == u'\r';
}

QString lowerCased(QStringView text)
{
    QString lower(text.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lower.data());
    for (qsizetype index = 0; index < text.size(); ++index) {
        char16_t c = text[index].unicode();
        if (c >= 0x80)
            return text.toString().toLower();
        out[index] = Platform::Ascii::toLower(c);
    }
    return lower;
}

} // namespace

QString decodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    return decodedCharacterReferences(text);
}

namespace {

enum Trait : unsigned {
    Void = 1u << 0,    // no content and no end tag
    Block = 1u << 1,   // starts a block: closes an open "p"
    Scope = 1u << 2,   // implied closes and most end tags stop here
    Special = 1u << 3, // an implied close of "li", "dt" or "dd" stops here
    RawText = 1u << 4, // its content is skipped up to its own end tag
    Heading = 1u << 5,
};

// The elements whose closing rules are told apart below.
enum class Kind : quint8 { Other, P, Li, Dt, Dd, Tr, Td, Th, TableSection, Option, Ul, Ol, Dl, Table, Div, Address };

struct ElementInfo {
    unsigned traits = 0;
    Kind kind = Kind::Other;
};

const QHash<QString, ElementInfo>& elementTable()
{
    static const QHash<QString, ElementInfo> table = [] {
        QHash<QString, ElementInfo> built;
        const auto add = [&](std::initializer_list<const char*> names, unsigned traits) {
            for (const char* name : names)
                built[QString::fromLatin1(name)].traits |= traits;
        };
        add({"img", "input", "meta", "link", "hr", "br", "source", "area", "base", "col", "embed", "param", "track",
             "wbr"},
            Void);
        add({"address", "article",  "aside",      "blockquote", "center",   "details", "dialog",  "dir",    "div",
             "dl",      "fieldset", "figcaption", "figure",     "footer",   "form",    "header",  "hgroup", "main",
             "menu",    "nav",      "ol",         "p",          "search",   "section", "summary", "ul",     "h1",
             "h2",      "h3",       "h4",         "h5",         "h6",       "pre",     "listing", "li",     "dd",
             "dt",      "table",    "hr",         "xmp",        "plaintext"},
            Block | Special);
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "button"},
            Scope | Special);
        add({"body", "head", "tbody", "thead", "tfoot", "tr", "select", "textarea", "iframe", "noscript"}, Special);
        add({"script", "style"}, RawText);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, Heading);
        const std::pair<const char*, Kind> kinds[] = {
            {"p", Kind::P},
            {"li", Kind::Li},
            {"dt", Kind::Dt},
            {"dd", Kind::Dd},
            {"tr", Kind::Tr},
            {"td", Kind::Td},
            {"th", Kind::Th},
            {"tbody", Kind::TableSection},
            {"thead", Kind::TableSection},
            {"tfoot", Kind::TableSection},
            {"option", Kind::Option},
            {"ul", Kind::Ul},
            {"ol", Kind::Ol},
            {"dl", Kind::Dl},
            {"table", Kind::Table},
            {"div", Kind::Div},
            {"address", Kind::Address},
        };
        for (const auto& [name, kind] : kinds)
            built[QString::fromLatin1(name)].kind = kind;
        return built;
    }();
    return table;
}

ElementInfo elementInfo(const QString& name)
{
    return elementTable().value(name);
}

struct Tag {
    QString name;
    std::map<QString, QString> attributes;
    bool selfClosing = false;
    bool complete = false; // its ">" was found
    qsizetype end = 0;     // just after the tag
};

class Parser {
public:
    Parser(QStringView html, HTMLNode& root)
        : m_text(html)
        , m_lastGreaterThan(html.lastIndexOf(u'>'))
    {
        m_open.push_back({&root, {}, false});
    }

    void run()
    {
        const qsizetype length = m_text.size();
        while (m_index < length) {
            if (m_text[m_index] != u'<') {
                // Text up to the next "<" in one step; pending text is always
                // one run of the input, since everything but text flushes it.
                if (m_pendingStart < 0)
                    m_pendingStart = m_index;
                const qsizetype next = m_text.indexOf(u'<', m_index + 1);
                m_index = next < 0 ? length : next;
                continue;
            }
            const char16_t next = m_index + 1 < length ? m_text[m_index + 1].unicode() : 0;
            if (Platform::Ascii::isLetter(next)) {
                startTag();
            } else if (next == u'/' && m_index + 2 < length) {
                flush();
                if (Platform::Ascii::isLetter(m_text[m_index + 2].unicode()))
                    endTag();
                else
                    skipPast(u">"); // "</>" or a bogus comment
            } else if (next == u'!') {
                flush();
                if (m_text.mid(m_index).startsWith(u"<!--"))
                    skipPast(u"-->"); // "<!-->" is complete: its "--" and ">" form the "-->"
                else if (m_text.mid(m_index).startsWith(u"<![CDATA["))
                    skipPast(u"]]>");
                else
                    skipPast(u">"); // a declaration such as <!DOCTYPE html>
            } else if (next == u'?') {
                flush();
                skipPast(u">"); // a processing instruction such as <?xml …?>
            } else {
                // A "<" that starts no tag ("a <3 b", "x<y") is text.
                if (m_pendingStart < 0)
                    m_pendingStart = m_index;
                ++m_index;
            }
        }
        flush();
    }

private:
    struct Open {
        HTMLNode* node;
        ElementInfo info;
        bool preservingWhitespace;
    };

    void startTag()
    {
        Tag tag = readTag();
        if (!tag.complete) {
            // "x<y, z" or a "<b" the input ends in is text, not a tag that
            // would swallow what follows.
            if (m_pendingStart < 0)
                m_pendingStart = m_index;
            ++m_index;
            return;
        }
        flush();
        m_index = tag.end;
        const ElementInfo info = elementInfo(tag.name);
        if (info.traits & RawText) {
            skipElement(tag.name);
            return;
        }
        closeImpliedBy(info);
        if (tag.selfClosing || (info.traits & Void)) {
            m_open.back().node->children.push_back(element(std::move(tag)));
            return;
        }
        if (qsizetype(m_open.size()) > maximumDepth)
            return; // too deep: the content stays in the open element
        const bool preserving = m_open.back().preservingWhitespace || tag.name == u"pre";
        auto child = element(std::move(tag));
        HTMLNode* node = child.get();
        m_open.back().node->children.push_back(std::move(child));
        m_open.push_back({node, info, preserving});
    }

    // The open elements a new element closes, as HTML has them.
    void closeImpliedBy(ElementInfo info)
    {
        const auto inList = [](const Open& open) {
            return (open.info.traits & Special) && open.info.kind != Kind::Address && open.info.kind != Kind::Div
                   && open.info.kind != Kind::P;
        };
        switch (info.kind) {
        case Kind::Li:
            closeNearest([](const Open& open) { return open.info.kind == Kind::Li; }, inList);
            break;
        case Kind::Dt:
        case Kind::Dd:
            closeNearest([](const Open& open) { return open.info.kind == Kind::Dt || open.info.kind == Kind::Dd; },
                         inList);
            break;
        case Kind::Tr:
            closeNearest([](const Open& open) { return open.info.kind == Kind::Tr; },
                         [](const Open& open) { return open.info.kind == Kind::Table; });
            break;
        case Kind::Td:
        case Kind::Th:
            closeNearest([](const Open& open) { return open.info.kind == Kind::Td || open.info.kind == Kind::Th; },
                         [](const Open& open) { return open.info.kind == Kind::Tr || open.info.kind == Kind::Table; });
            break;
        case Kind::TableSection:
            closeNearest([](const Open& open) { return open.info.kind == Kind::TableSection; },
                         [](const Open& open) { return open.info.kind == Kind::Table; });
            break;
        case Kind::Option:
            if (m_open.size() > 1 && m_open.back().info.kind == Kind::Option)
                m_open.pop_back();
            break;
        default:
            break;
        }
        if (info.traits & Block) {
            closeNearest([](const Open& open) { return open.info.kind == Kind::P; },
                         [](const Open& open) { return (open.info.traits & Scope) != 0; });
        }
        if ((info.traits & Heading) && m_open.size() > 1 && (m_open.back().info.traits & Heading))
            m_open.pop_back();
    }

    // Closes the nearest open element that `matches` accepts, with everything
    // opened inside it, unless an element that `stops` accepts comes first.
    // The walk is bounded by the nesting limit.
    template <typename Matches, typename Stops> void closeNearest(Matches matches, Stops stops)
    {
        for (std::size_t index = m_open.size() - 1; index > 0; --index) {
            if (matches(m_open[index])) {
                m_open.resize(index);
                return;
            }
            if (stops(m_open[index]))
                return;
        }
    }

    void endTag()
    {
        qsizetype index = m_index + 2;
        const qsizetype nameStart = index;
        while (index < m_text.size() && !isHTMLSpace(m_text[index].unicode()) && m_text[index] != u'/'
               && m_text[index] != u'>')
            ++index;
        const QString name = lowerCased(m_text.mid(nameStart, index - nameStart));
        skipPast(u">");
        if (name == u"br") { // "</br>" is read as "<br>", as browsers do
            auto br = std::make_unique<HTMLNode>();
            br->name = name;
            m_open.back().node->children.push_back(std::move(br));
            return;
        }
        const Kind kind = elementInfo(name).kind;
        const bool tableStructure = kind == Kind::Table || kind == Kind::TableSection || kind == Kind::Tr
                                    || kind == Kind::Td || kind == Kind::Th;
        closeNearest([&](const Open& open) { return open.node->name == name; },
                     [&](const Open& open) {
                         if (tableStructure)
                             return open.info.kind == Kind::Table;
                         if (open.info.traits & Scope)
                             return true;
                         return kind == Kind::Li && (open.info.kind == Kind::Ul || open.info.kind == Kind::Ol);
                     });
    }

    static std::unique_ptr<HTMLNode> element(Tag tag)
    {
        auto node = std::make_unique<HTMLNode>();
        node->name = std::move(tag.name);
        node->attributes = std::move(tag.attributes);
        return node;
    }

    void flush()
    {
        if (m_pendingStart < 0)
            return;
        const QStringView pending = m_text.mid(m_pendingStart, m_index - m_pendingStart);
        m_pendingStart = -1;
        const Open& open = m_open.back();
        const bool blank
            = std::all_of(pending.begin(), pending.end(), [](QChar c) { return isHTMLSpace(c.unicode()); });
        QString text;
        if (blank && !open.preservingWhitespace) {
            // At the start of a block it is layout; inside a span, link or
            // other inline element it separates words ("int<span> </span>f").
            if (open.node->children.empty() && (m_open.size() == 1 || (open.info.traits & (Block | Special))))
                return;
            text = QStringLiteral(" ");
        } else {
            // Inside "pre" white space is kept as written, also between
            // elements: highlighted code puts its line breaks and
            // indentation there.
            text = pending.toString();
            if (!open.preservingWhitespace) {
                for (QChar& c : text)
                    if (c == u'\n' || c == u'\t' || c == u'\f')
                        c = u' ';
            }
            if (text.contains(QLatin1Char('&')))
                text = decodeEntities(text);
        }
        auto child = std::make_unique<HTMLNode>();
        child->name = QStringLiteral("#text");
        child->text = std::move(text);
        open.node->children.push_back(std::move(child));
    }

    void skipPast(QStringView terminator)
    {
        const qsizetype found = m_text.indexOf(terminator, m_index);
        m_index = found < 0 ? m_text.size() : found + terminator.size();
    }

    // Skips a script or style from just after its start tag through its end tag.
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
                skipPast(u">");
                return;
            }
            from = close + 2;
        }
    }

    // Reads the start tag at the index (a "<" and an ASCII letter) without
    // moving. Any HTML white space separates attributes, also around "=", and
    // a quoted value may hold a ">". A tag whose name holds other characters
    // than element names do, or that meets a "<" outside quotes or the end
    // of the input before its ">", is not complete: its "<" is text.
    //
    // Every failed attempt stops at the next "<" or is answered from what an
    // earlier attempt learnt (no ">" after the last one, no closing quote
    // after a point), so reading stays linear in the input.
    Tag readTag()
    {
        Tag tag;
        const qsizetype length = m_text.size();
        qsizetype index = m_index + 1;
        while (index < length && isElementNameCharacter(m_text[index].unicode()))
            ++index;
        tag.name = lowerCased(m_text.mid(m_index + 1, index - m_index - 1));
        if (index < length && !isHTMLSpace(m_text[index].unicode()) && m_text[index] != u'/' && m_text[index] != u'>')
            return tag;
        const auto skipSpaces = [&] {
            while (index < length && isHTMLSpace(m_text[index].unicode()))
                ++index;
        };
        const auto isAttributeNameEnd
            = [](char16_t c) { return isHTMLSpace(c) || c == u'/' || c == u'>' || c == u'=' || c == u'<'; };
        while (true) {
            skipSpaces();
            if (index >= length || index > m_lastGreaterThan)
                return tag;
            const char16_t c = m_text[index].unicode();
            if (c == u'>') {
                tag.end = index + 1;
                tag.complete = true;
                return tag;
            }
            if (c == u'<')
                return tag;
            if (c == u'/') {
                tag.selfClosing = true;
                ++index;
                continue;
            }
            // The first character belongs to the name even when it is "=".
            const qsizetype nameStart = index++;
            while (index < length && !isAttributeNameEnd(m_text[index].unicode()))
                ++index;
            QString name = lowerCased(m_text.mid(nameStart, index - nameStart));
            QString value;
            skipSpaces();
            if (index < length && m_text[index] == u'=') {
                ++index;
                skipSpaces();
                if (index < length && (m_text[index] == u'"' || m_text[index] == u'\'')) {
                    const qsizetype close = closingQuote(index);
                    if (close < 0)
                        return tag;
                    value = m_text.mid(index + 1, close - index - 1).toString();
                    index = close + 1;
                } else {
                    const qsizetype start = index;
                    while (index < length && !isHTMLSpace(m_text[index].unicode()) && m_text[index] != u'>'
                           && m_text[index] != u'<')
                        ++index;
                    value = m_text.mid(start, index - start).toString();
                }
                if (value.contains(QLatin1Char('&')))
                    value = decodeEntities(value);
            }
            tag.attributes[std::move(name)] = std::move(value); // a later attribute replaces an earlier one
        }
    }

    // The quote that closes the one at `open`, or -1. Once a search finds
    // none, every later search for that quote from further on is answered
    // at once.
    qsizetype closingQuote(qsizetype open)
    {
        const QChar quote = m_text[open];
        qsizetype& noneFrom = quote == u'"' ? m_noDoubleQuoteFrom : m_noSingleQuoteFrom;
        if (open >= noneFrom)
            return -1;
        const qsizetype close = m_text.indexOf(quote, open + 1);
        if (close < 0)
            noneFrom = open;
        return close;
    }

    // Letters, digits, "-", "_", ":" and ".": element names as pages write
    // them, custom and namespaced ones included.
    static bool isElementNameCharacter(char16_t c)
    {
        return Platform::Ascii::isAlphanumeric(c) || c == u'-' || c == u'_' || c == u':' || c == u'.';
    }

    QStringView m_text;
    qsizetype m_lastGreaterThan = -1; // a tag cannot end after the last ">"
    qsizetype m_noDoubleQuoteFrom = std::numeric_limits<qsizetype>::max();
    qsizetype m_noSingleQuoteFrom = std::numeric_limits<qsizetype>::max();
    qsizetype m_index = 0;
    qsizetype m_pendingStart = -1; // start of text read since the last tag, not yet a node
    std::vector<Open> m_open;      // the root and the open elements, innermost last
};

} // namespace

std::unique_ptr<HTMLNode> parse(const QString& html)
{
    auto root = std::make_unique<HTMLNode>();
    root->name = QStringLiteral("root");
    // Line breaks are normalised first, as HTML does: a CR or CRLF is one LF.
    const QString normalized = Platform::withLineFeeds(html);
    Parser parser(normalized, *root);
    parser.run();
    return root;
}

bool isBlockElement(const QString& name)
{
    return (elementInfo(name).traits & Block) != 0;
}

} // namespace HTMLReader

} // namespace MarkdownEngine
