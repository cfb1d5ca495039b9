#include "Editor/Export/HTMLExport.h"

#include "Editor/Model/FileReading.h"

#include <Platform/Core/Regex.h>

#include <QtCore/QMimeDatabase>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>

namespace Editor {

namespace {

// Percent-decoded as UTF-8; none for a broken escape or bytes that are not UTF-8.
std::optional<QString> percentDecoded(const QString& value)
{
    const QByteArray encoded = value.toUtf8();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype index = 0; index < encoded.size(); ++index) {
        if (encoded[index] != '%') {
            bytes += encoded[index];
            continue;
        }
        const auto hex = [&](qsizetype at) -> int {
            if (at >= encoded.size())
                return -1;
            const char c = encoded[at];
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        const int high = hex(index + 1), low = hex(index + 2);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        index += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// The file an image source names, or none when it is not a local file.
std::optional<Platform::FileURL> imageFile(const QString& value, const Platform::FileURL& base)
{
    const QUrl url(value, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        if (!url.isLocalFile())
            return std::nullopt; // web links, data URIs and every other scheme
        return Platform::FileURL::fromQUrl(url);
    }
    const QString path = percentDecoded(value).value_or(value);
    if (path.startsWith(u'/'))
        return Platform::FileURL(path);
    return base.appending(path);
}

// The data URI of an image file, or none (not an image type, unreadable).
std::optional<QString> dataURI(const Platform::FileURL& file)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(file.path(), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || !type.name().startsWith(QStringLiteral("image/")))
        return std::nullopt;
    const auto bytes = readWholeFile(file);
    if (!bytes)
        return std::nullopt;
    return QStringLiteral("data:") + type.name() + QStringLiteral(";base64,") + QString::fromLatin1(bytes->toBase64());
}

} // namespace

QString KelvoHTMLExporter::embeddingLocalImages(const QString& page, const std::optional<Platform::FileURL>& base)
{
    if (!base)
        return page;
    // Lower-case tags with a double-quoted src only; greedy, so the last
    // attribute ending in "src" of a tag is the one taken.
    static const auto pattern = Platform::Regex::compile(u"(<img\\b[^>]*\\bsrc=\")([^\"]+)(\")");
    if (!pattern)
        return page;
    const QList<Platform::RegexMatch> matches = pattern->matches(page);
    if (matches.isEmpty())
        return page;
    QString result = page;
    // From the last match back, so each replacement leaves earlier positions valid.
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const Platform::TextRange range = match->range(2);
        if (range.isNotFound() || range.end() > result.size())
            continue;
        QString value = result.sliced(range.location, range.length);
        value.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        value.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        const std::optional<Platform::FileURL> file = imageFile(value, *base);
        if (!file)
            continue;
        if (const std::optional<QString> uri = dataURI(*file))
            result.replace(range.location, range.length, *uri);
    }
    return result;
}

} // namespace Editor
