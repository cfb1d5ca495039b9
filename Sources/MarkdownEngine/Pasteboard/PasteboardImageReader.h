#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <variant>

class QMimeData;

namespace MarkdownEngine {

// The lists image paste and image drops read.
namespace ImageDrop {
// Accepted image file extensions, lower case.
const QSet<QString>& extensions();
// Read for images, in order: file URLs, PNG, TIFF.
const QStringList& dataTypes();
// What the editor accepts in a drag: the data types, then file URLs again.
const QStringList& draggingTypes();
} // namespace ImageDrop

// An image offered by paste or drop: a file, or raw data with its MIME type.
struct PastedImage {
    struct File {
        QString path;
        friend bool operator==(const File&, const File&) = default;
    };
    struct Pixels {
        QByteArray data;
        QString type;
        friend bool operator==(const Pixels&, const Pixels&) = default;
    };
    std::variant<File, Pixels> value;

    bool isFile() const { return std::holds_alternative<File>(value); }
    friend bool operator==(const PastedImage&, const PastedImage&) = default;
};

// Answers whether pasted or dropped contents hold an image. A file counts
// when its extension is accepted and its bytes are a picture (a regular
// file, links followed, never a path holding NUL); data counts
// when a listed type has bytes (PNG before TIFF).
namespace PasteboardImageReader {
bool canPasteImage(const QMimeData* data);
std::optional<QString> imageFilePath(const QMimeData* data);
std::optional<QByteArray> imageData(const QMimeData* data);
std::optional<QString> imageDataType(const QMimeData* data);
// The file when there is one, else the data with its type.
std::optional<PastedImage> image(const QMimeData* data);
} // namespace PasteboardImageReader

} // namespace MarkdownEngine
