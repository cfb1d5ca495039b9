/*
 * Finds an image in pasted or dropped MIME data, preferring a file among its URLs to raw image
 * bytes. The file and data lookups are separate, and image() and canPasteImage() both try them in
 * that order. The data lookups share the ordered list in ImageDrop::dataTypes(), which decides
 * which format wins.
 */
#include "MarkdownEngine/Pasteboard/PasteboardImageReader.h"

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/ImageSignature.h>

#include <QtCore/QMimeData>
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
    for (const QUrl& url : data->urls()) {
        // None for a path holding NUL, which a system call would read cut short.
        const auto file = Platform::FileURL::fromQUrl(url);
        // The extension is lowered to match the lower-case set, so "Photo.PNG" passes. A URL that
        // fails here or at the signature check is passed over, and the next one is tried.
        if (!file || !ImageDrop::extensions().contains(file->pathExtension().toLower()))
            continue;
        // The bytes must be a picture too (a PDF counts, as a page picture):
        // a name alone would let a key named "id_rsa.png" through.
        const auto head = Platform::FileSystem::readFile(*file, Platform::imageSignatureLength);
        if (head && Platform::imageTypeFromSignature(*head))
            return file->path();
    }
    return std::nullopt;
}

std::optional<QByteArray> imageData(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    for (const QString& type : ImageDrop::dataTypes()) {
        // The list also holds the URI type, whose bytes are addresses and not a picture.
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
    // Runs the same lookups as image(), so the two agree on the same data, and a call may read the
    // start of files from disk.
    return imageFilePath(data).has_value() || imageData(data).has_value();
}

std::optional<PastedImage> image(const QMimeData* data)
{
    if (const auto path = imageFilePath(data))
        return PastedImage{PastedImage::File{*path}};
    const auto bytes = imageData(data);
    if (!bytes)
        return std::nullopt;
    // imageDataType walks the same list in the same order as imageData, so the type it gives
    // belongs to these bytes.
    return PastedImage{PastedImage::Pixels{*bytes, imageDataType(data).value_or(QStringLiteral("image/png"))}};
}

} // namespace PasteboardImageReader

} // namespace MarkdownEngine
