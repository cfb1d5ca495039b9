#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>

namespace Platform {

// The picture format a file's first bytes announce, as a MIME type: PNG,
// JPEG, GIF, WebP, BMP, TIFF, HEIC/HEIF, AVIF, ICO, SVG, and PDF
// ("application/pdf", a page picture where the caller takes it as one).
// None for anything else. A file's name says what it should be; only its
// bytes say what it is, so a key or a system file named "x.png" is no
// picture here.
std::optional<QString> imageTypeFromSignature(QByteArrayView head);

// How many bytes from the start `imageTypeFromSignature` needs at most
// (an SVG's prolog, comments and document type come before its element).
inline constexpr qsizetype imageSignatureLength = 4096;

} // namespace Platform
