#include "Editor/Export/HTMLExport.h"

#include "Editor/Model/FileReading.h"

#include <Platform/Core/ImageSignature.h>
#include <Platform/Core/Regex.h>

#include <QtCore/QMimeDatabase>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>

namespace Editor {

namespace {

// The most bytes of one picture put into a page. A data URI costs a third
// more than the file, and the page is built in memory: a larger "picture"
// (a sparse file of gigabytes in a shared folder) keeps its link instead.
constexpr qint64 largestEmbeddedImageBytes = qint64(64) * 1024 * 1024;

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
struct ImageSource {
    Platform::FileURL file;
    bool absolute = false; // a path from "/" or a file URL: a place on the reader's disk
};
// A path holding NUL gives none: no file has such a name, and the type
// lookup by name misreads it (Qt's MIME cache crashes on a NUL).
std::optional<ImageSource> imageFile(const QString& value, const Platform::FileURL& base)
{
    const QUrl url(value, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) {
        if (!url.isLocalFile())
            return std::nullopt; // web links, data URIs and every other scheme
        const auto file = Platform::FileURL::fromQUrl(url);
        return file ? std::optional(ImageSource{*file, true}) : std::nullopt;
    }
    const QString path = percentDecoded(value).value_or(value);
    const ImageSource source = path.startsWith(u'/') ? ImageSource{Platform::FileURL(path), true}
                                                     : ImageSource{base.appending(path), false};
    if (source.file.holdsNul())
        return std::nullopt;
    return source;
}

// The data URI of an image file, or none (not an image type by its name or
// by its bytes, unreadable, or outside the bound once its links are resolved).
std::optional<QString> dataURI(const ImageSource& source, const Platform::FileURL& bound)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(source.file.path(), QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault() || !type.name().startsWith(QStringLiteral("image/")))
        return std::nullopt;
    // The place checked is the place read: a link swapped in between is not followed.
    const Platform::FileURL file = source.file.resolvingSymlinks();
    if (!Platform::isPathInside(file.path(), bound.path()))
        return std::nullopt;
    // Its size first, so that a file of gigabytes is not read even in part;
    // the read stops past the bound, should the file grow meanwhile.
    const auto status = Platform::FileSystem::status(file);
    if (!status || status->size > largestEmbeddedImageBytes)
        return std::nullopt;
    const auto bytes = readWholeFile(file, largestEmbeddedImageBytes + 1);
    if (!bytes || bytes->size() > largestEmbeddedImageBytes)
        return std::nullopt;
    const auto signature = Platform::imageTypeFromSignature(QByteArrayView(*bytes).first(
        std::min<qsizetype>(bytes->size(), Platform::imageSignatureLength)));
    if (!signature || !signature->startsWith(QStringLiteral("image/")))
        return std::nullopt;
    return QStringLiteral("data:") + type.name() + QStringLiteral(";base64,") + QString::fromLatin1(bytes->toBase64());
}

// Where the tag that holds `from` ends (just after its ">"), skipping quoted
// values; none when the page ends first.
std::optional<qsizetype> tagEnd(const QString& page, qsizetype from)
{
    QChar quote;
    for (qsizetype index = from; index < page.size(); ++index) {
        const QChar c = page[index];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return index + 1;
        }
    }
    return std::nullopt;
}

// A refused picture at an absolute place becomes a link to it, named by its
// alternative text (else its file name): the page then loads nothing from
// the disk of whoever opens it. `tag` is the whole element; `source` its
// src value as the page holds it (escaped).
QString linkInPlaceOf(QStringView tag, const QString& source, const Platform::FileURL& file)
{
    static const auto alternative = Platform::Regex::compile(u"\\balt=\"([^\"]*)\"");
    QString name;
    if (alternative)
        if (const auto match = alternative->firstMatch(tag))
            name = match->captured(tag, 1).toString();
    if (name.isEmpty())
        name = KelvoHTMLExporter::escapedString(file.lastPathComponent());
    return QStringLiteral("<a href=\"") + source + QStringLiteral("\">") + name + QStringLiteral("</a>");
}

} // namespace

QString KelvoHTMLExporter::embeddingLocalImages(const QString& page, const std::optional<Platform::FileURL>& base,
                                                const std::optional<Platform::FileURL>& workspace)
{
    if (!base)
        return page;
    const Platform::FileURL folder = base->resolvingSymlinks();
    const std::optional<Platform::FileURL> root
        = workspace ? std::optional(workspace->resolvingSymlinks()) : std::nullopt;
    const Platform::FileURL bound = root && Platform::isPathInside(folder.path(), root->path()) ? *root : folder;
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
        const std::optional<ImageSource> source = imageFile(value, *base);
        if (!source)
            continue;
        if (const std::optional<QString> uri = dataURI(*source, bound)) {
            result.replace(range.location, range.length, *uri);
        } else if (source->absolute) {
            const Platform::TextRange whole = match->range(0);
            if (const auto end = tagEnd(result, whole.end())) {
                const QStringView tag = QStringView(result).sliced(whole.location, *end - whole.location);
                result.replace(whole.location, *end - whole.location,
                               linkInPlaceOf(tag, result.sliced(range.location, range.length), source->file));
            }
        }
    }
    return result;
}

} // namespace Editor
