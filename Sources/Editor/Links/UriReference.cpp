/*
 * Splits a URI reference into its parts and converts text to and from percent-escaped form.
 * Parsing cuts pieces off the text in a fixed order: the scheme from the front, fragment and query
 * from the back, then the authority; what is left is the path. The path alone goes through
 * percentDecoded, and a failure there refuses the whole reference.
 */
#include <Editor/Links/UriReference.h>

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Hex.h>

#include <QtCore/QByteArray>
#include <QtCore/QStringDecoder>

namespace Editor::WorkspaceLinks {

namespace {

// The first character must be a letter, so "1a:b" has no scheme and is a path as a whole.
bool isSchemeCharacter(QChar c, bool first)
{
    const char16_t u = c.unicode();
    if (first)
        return Platform::Ascii::isLetter(u);
    return Platform::Ascii::isAlphanumeric(u) || u == u'+' || u == u'-' || u == u'.';
}

} // namespace

std::optional<UriReference> UriReference::parse(QStringView text)
{
    UriReference result;
    QStringView rest = text;
    // A scheme: letters, digits, "+", "-", "." before the first ":" and
    // before any "/", "?" or "#".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c == u':') {
            // A colon at the very start ends the search without a scheme and stays in the path.
            if (i > 0) {
                result.scheme = rest.first(i).toString();
                rest = rest.sliced(i + 1);
            }
            break;
        }
        if (!isSchemeCharacter(c, i == 0))
            break;
    }
    // The fragment goes before the query is looked for, so a "?" behind the "#" belongs to the
    // fragment: "a#b?c" has the fragment "b?c" and no query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        result.fragment = rest.sliced(hash + 1).toString();
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        result.query = rest.sliced(question + 1).toString();
        rest = rest.first(question);
    }
    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        qsizetype slash = rest.indexOf(u'/');
        if (slash < 0)
            slash = rest.size();
        QStringView authority = rest.first(slash);
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
            authority = authority.sliced(at + 1);
        // The port is dropped: "me@host:80" leaves "host". An authority with "]" is left alone, as
        // the colons of an IPv6 literal such as "[::1]" start no port.
        if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0 && !authority.contains(u']'))
            authority = authority.first(colon);
        result.host = authority.toString();
        rest = rest.sliced(slash);
    }
    // Decoding waits until the text is split, so an escaped separator cannot split it: "a%23b" is
    // the path "a#b" without a fragment.
    const auto path = percentDecoded(rest);
    if (!path)
        return std::nullopt;
    result.path = *path;
    return result;
}

std::optional<QString> percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    // Escapes are gathered as bytes and decoded together at the end, because one character may
    // take several: "%C3%A9" is a single "é".
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        bytes += text.sliced(runStart, i - runStart).toUtf8();
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = Platform::hexDigitValue(text[i + 1].unicode());
        const int low = Platform::hexDigitValue(text[i + 2].unicode());
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        // Moves past both digits so that a decoded "%" is not read again: "%2541" gives "%41", not
        // "A".
        i += 2;
        runStart = i + 1;
    }
    bytes += text.sliced(runStart).toUtf8();
    // Stateless makes a sequence cut short at the end an error instead of being held back for a
    // further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt; // escapes that are not UTF-8
    return decoded;
}

QString percentEncoded(QStringView text, std::string_view kept, bool keepEscapes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (keepEscapes && u == '%' && i + 2 < bytes.size() && Platform::Ascii::isHexDigit(uchar(bytes[i + 1]))
            && Platform::Ascii::isHexDigit(uchar(bytes[i + 2]))) {
            result += QLatin1StringView(bytes.constData() + i, 3);
            i += 2;
        } else if (Platform::Ascii::isAlphanumeric(u) || (u != 0 && u < 0x80 && kept.find(char(u)) != kept.npos)) {
            result += QChar(u);
        } else {
            result += u'%';
            result += QChar(digits[u >> 4]);
            result += QChar(digits[u & 15]);
        }
    }
    return result;
}

QString percentEncodedPath(QStringView path)
{
    // With "%" and ":" not kept, "a:b" becomes "a%3Ab", which parse() reads back as a path, not as
    // scheme "a".
    return percentEncoded(path, "!$&'*+,-./=@_~", false);
}

} // namespace Editor::WorkspaceLinks
