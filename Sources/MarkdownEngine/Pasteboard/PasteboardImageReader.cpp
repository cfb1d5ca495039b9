#include "MarkdownEngine/Pasteboard/PasteboardImageReader.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>

namespace MarkdownEngine {

namespace {
const QString uriListType = QStringLiteral("text/uri-list");
} // namespace

const QSet<QString>& ImageDrop::extensions()
{
    static const QSet<QString> set = {"png", "jpg", "jpeg", "gif", "heic", "heif", "webp", "tiff", "tif", "bmp", "pdf"};
    return set;
}

const QStringList& ImageDrop::dataTypes()
{
    static const QStringList types = {uriListType, QStringLiteral("image/png"), QStringLiteral("image/tiff")};
    return types;
}

const QStringList& ImageDrop::draggingTypes()
{
    static const QStringList types = dataTypes() + QStringList{uriListType};
    return types;
}

namespace PasteboardImageReader {

std::optional<QString> imageFilePath(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    static const QMimeDatabase database;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!ImageDrop::extensions().contains(info.suffix().toLower()))
            continue;
        // The contents must be an image too (PDF is accepted by extension as a page image).
        const QMimeType type = database.mimeTypeForFile(info);
        if (type.name().startsWith(QLatin1String("image/")) || type.name() == u"application/pdf")
            return path;
    }
    return std::nullopt;
}

std::optional<QByteArray> imageData(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    for (const QString& type : ImageDrop::dataTypes()) {
        if (type == uriListType)
            continue;
        const QByteArray bytes = data->data(type);
        if (!bytes.isEmpty())
            return bytes;
    }
    return std::nullopt;
}

std::optional<QString> imageDataType(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    for (const QString& type : ImageDrop::dataTypes()) {
        if (type != uriListType && !data->data(type).isEmpty())
            return type;
    }
    return std::nullopt;
}

bool canPasteImage(const QMimeData* data)
{
    return imageFilePath(data).has_value() || imageData(data).has_value();
}

std::optional<PastedImage> image(const QMimeData* data)
{
    if (const auto path = imageFilePath(data))
        return PastedImage{PastedImage::File{*path}};
    const auto bytes = imageData(data);
    if (!bytes)
        return std::nullopt;
    return PastedImage{PastedImage::Pixels{*bytes, imageDataType(data).value_or(QStringLiteral("image/png"))}};
}

} // namespace PasteboardImageReader

} // namespace MarkdownEngine
