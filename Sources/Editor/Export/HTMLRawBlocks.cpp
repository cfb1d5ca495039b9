#include "Editor/Export/HTMLMarkupParts.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Strings.h>

namespace Editor {

namespace {

// Tags that open a raw block of their own wherever they start a line.
constexpr QStringView blockTagNames[] = {
    u"address",  u"article",  u"aside",    u"base",     u"basefont", u"blockquote", u"body",     u"caption",
    u"center",   u"col",      u"colgroup", u"dd",       u"details",  u"dialog",     u"dir",      u"div",
    u"dl",       u"dt",       u"fieldset", u"figcaption", u"figure", u"footer",     u"form",     u"frame",
    u"frameset", u"h1",       u"h2",       u"h3",       u"h4",       u"h5",         u"h6",       u"head",
    u"header",   u"hr",       u"html",     u"iframe",   u"legend",   u"li",         u"link",     u"main",
    u"menu",     u"menuitem", u"nav",      u"noframes", u"ol",       u"optgroup",   u"option",   u"p",
    u"param",    u"search",   u"section",  u"summary",  u"table",    u"tbody",      u"td",       u"tfoot",
    u"th",       u"thead",    u"title",    u"tr",       u"track",    u"ul",
};
// Tags whose content is not Markdown up to their closing tag, blank lines and all.
constexpr QStringView rawTextTagNames[] = {u"pre", u"script", u"style", u"textarea"};

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// A tag name at `at`: an ASCII letter, then letters, digits and "-".
qsizetype tagNameEnd(QStringView line, qsizetype at)
{
    if (at >= line.size() || !Platform::Ascii::isLetter(line[at].unicode()))
        return at;
    ++at;
    while (at < line.size() && (Platform::Ascii::isAlphanumeric(line[at].unicode()) || line[at] == u'-'))
        ++at;
    return at;
}

qsizetype skipBlanks(QStringView line, qsizetype at)
{
    while (at < line.size() && isBlank(line[at]))
        ++at;
    return at;
}

// The end of a whole opening tag ("<name attr=\"v\" …>" or "…/>") at `at`,
// just past its ">"; none when the text there is not one.
std::optional<qsizetype> openTagEnd(QStringView line, qsizetype at)
{
    qsizetype position = tagNameEnd(line, at + 1);
    if (position == at + 1)
        return std::nullopt;
    for (;;) {
        const qsizetype spaced = skipBlanks(line, position);
        if (spaced < line.size() && line[spaced] == u'>')
            return spaced + 1;
        if (spaced + 1 < line.size() && line[spaced] == u'/' && line[spaced + 1] == u'>')
            return spaced + 2;
        // An attribute needs white space before it.
        if (spaced == position || spaced >= line.size())
            return std::nullopt;
        const QChar first = line[spaced];
        if (!Platform::Ascii::isLetter(first.unicode()) && first != u'_' && first != u':')
            return std::nullopt;
        position = spaced + 1;
        while (position < line.size()
               && (Platform::Ascii::isAlphanumeric(line[position].unicode())
                   || QStringView(u"_.:-").contains(line[position])))
            ++position;
        const qsizetype equals = skipBlanks(line, position);
        if (equals >= line.size() || line[equals] != u'=')
            continue;
        qsizetype value = skipBlanks(line, equals + 1);
        if (value >= line.size())
            return std::nullopt;
        if (line[value] == u'"' || line[value] == u'\'') {
            const qsizetype close = line.indexOf(line[value], value + 1);
            if (close < 0)
                return std::nullopt;
            position = close + 1;
        } else {
            const qsizetype start = value;
            while (value < line.size() && !isBlank(line[value]) && !QStringView(u"\"'=<>`").contains(line[value]))
                ++value;
            if (value == start)
                return std::nullopt;
            position = value;
        }
    }
}

// Tags a page never takes from a note: ones that run or take over the page,
// and head tags that would redirect it (meta refresh), fetch from elsewhere
// when it opens (link) or move where its relative addresses point (base).
constexpr QStringView disallowedTagNames[] = {u"title",  u"textarea", u"style",  u"xmp",       u"iframe", u"noembed",
                                              u"noframes", u"script", u"plaintext", u"meta",   u"link",   u"base"};

} // namespace

QString HTMLMarkupParts::filteredRawHTML(QStringView html)
{
    QString result;
    result.reserve(html.size());
    qsizetype copied = 0;
    for (qsizetype at = html.indexOf(u'<'); at >= 0; at = html.indexOf(u'<', at + 1)) {
        const qsizetype nameStart = at + 1 < html.size() && html[at + 1] == u'/' ? at + 2 : at + 1;
        const qsizetype nameEnd = tagNameEnd(html, nameStart);
        if (nameEnd == nameStart)
            continue;
        const QStringView name = html.sliced(nameStart, nameEnd - nameStart);
        const bool disallowed = std::ranges::any_of(disallowedTagNames, [&](QStringView candidate) {
            return name.compare(candidate, Qt::CaseInsensitive) == 0;
        });
        if (!disallowed
            || (nameEnd < html.size() && !isBlank(html[nameEnd]) && html[nameEnd] != u'\n' && html[nameEnd] != u'>'
                && html[nameEnd] != u'/'))
            continue;
        result += html.sliced(copied, at - copied);
        result += QStringLiteral("&lt;");
        copied = at + 1;
    }
    result += html.sliced(copied);
    return result;
}

std::optional<QString> HTMLMarkupParts::rawHTMLBlockEnd(QStringView line, bool* interruptsParagraph)
{
    if (interruptsParagraph)
        *interruptsParagraph = true;
    // Up to three spaces of indentation; more makes code, not HTML.
    qsizetype at = 0;
    while (at < line.size() && at < 3 && line[at] == u' ')
        ++at;
    line = line.sliced(at);
    if (line.size() < 2 || line[0] != u'<')
        return std::nullopt;
    if (line.startsWith(u"<!--"))
        return QStringLiteral("-->");
    if (line.startsWith(u"<?"))
        return QStringLiteral("?>");
    if (line.startsWith(u"<![CDATA["))
        return QStringLiteral("]]>");
    if (line[1] == u'!' && line.size() > 2 && Platform::Ascii::isLetter(line[2].unicode()))
        return QStringLiteral(">");

    const bool closing = line[1] == u'/';
    const qsizetype nameStart = closing ? 2 : 1;
    const qsizetype nameEnd = tagNameEnd(line, nameStart);
    if (nameEnd == nameStart)
        return std::nullopt;
    const QStringView name = line.sliced(nameStart, nameEnd - nameStart);
    const auto named = [&](QStringView candidate) { return name.compare(candidate, Qt::CaseInsensitive) == 0; };
    const QStringView after = line.sliced(nameEnd);
    const bool nameEnds = after.isEmpty() || isBlank(after[0]) || after[0] == u'>' || after.startsWith(u"/>");

    if (!closing && nameEnds && std::ranges::any_of(rawTextTagNames, named))
        return QStringLiteral("</") + name.toString().toLower() + u'>';
    if (nameEnds && std::ranges::any_of(blockTagNames, named))
        return QString();
    // Any other tag opens a block only when it is the line's whole text.
    if (interruptsParagraph)
        *interruptsParagraph = false;
    std::optional<qsizetype> end;
    if (closing) {
        const qsizetype close = skipBlanks(line, nameEnd);
        if (close < line.size() && line[close] == u'>')
            end = close + 1;
    } else if (!std::ranges::any_of(rawTextTagNames, named)) {
        end = openTagEnd(line, 0);
    }
    if (end && Platform::trimmedWhitespace(line.sliced(*end)).isEmpty())
        return QString();
    return std::nullopt;
}

} // namespace Editor
