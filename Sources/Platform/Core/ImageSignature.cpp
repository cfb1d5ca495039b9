/*
 * Compares a buffer's first bytes with known format marks in a fixed order and gives the MIME type
 * of the first match. Formats whose opening mark is too weak or too general, such as BMP, RIFF and
 * ISO media, must also match at a later offset. The SVG scan comes last, since it has to walk a
 * text prolog. No state is kept between calls, and a buffer too short for a check fails it instead
 * of being read past its end.
 */
#include "Platform/Core/ImageSignature.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <array>

namespace Platform {

namespace {

quint32 littleEndian32(QByteArrayView bytes, qsizetype at)
{
    // Too few bytes give 0, which is none of the sizes isBMP accepts, so a cut-off head is refused
    // there.
    if (bytes.size() < at + 4)
        return 0;
    // The step through quint8 keeps a byte of 0x80 or more from being sign-extended over the
    // higher bytes where char is signed.
    const auto byte = [&](qsizetype i) { return quint32(quint8(bytes[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// A BMP is "BM" and a header size that names one of the DIB headers, which
// two letters alone cannot tell from a text file.
bool isBMP(QByteArrayView head)
{
    static constexpr std::array<quint32, 7> headerSizes{12, 40, 52, 56, 64, 108, 124};
    if (!head.startsWith("BM"))
        return false;
    // The DIB header follows the 14-byte file header and starts with its own size: bytes 28 00 00
    // 00 here give 40, which is in the list.
    const quint32 size = littleEndian32(head, 14);
    return std::find(headerSizes.cbegin(), headerSizes.cend(), size) != headerSizes.cend();
}

std::optional<QString> isoMediaType(QByteArrayView head)
{
    if (head.size() < 12 || head.sliced(4, 4) != "ftyp")
        return std::nullopt;
    // Only the major brand is compared; the compatible brands after it are not consulted.
    const QByteArrayView brand = head.sliced(8, 4);
    for (const char* heif : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"}) {
        if (brand == heif)
            return QStringLiteral("image/heic");
    }
    if (brand == "avif" || brand == "avis")
        return QStringLiteral("image/avif");
    return std::nullopt;
}

// An SVG document: after an optional byte order mark, white space, the XML
// declaration, comments and a document type, the first element is <svg>.
bool isSVG(QByteArrayView head)
{
    QByteArrayView rest = head;
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    const auto skipSpace = [&] {
        while (!rest.isEmpty() && (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\r' || rest[0] == '\n'))
            rest = rest.sliced(1);
    };
    // When the end mark is not in the buffer, rest stays put and the whole check fails, so a
    // prolog cut off by the end of head is not taken as SVG.
    const auto skipPast = [&](QByteArrayView end) {
        const qsizetype at = rest.indexOf(end);
        if (at < 0)
            return false;
        rest = rest.sliced(at + end.size());
        return true;
    };
    for (;;) {
        skipSpace();
        if (rest.startsWith("<?xml")) {
            if (!skipPast("?>"))
                return false;
        } else if (rest.startsWith("<!--")) {
            if (!skipPast("-->"))
                return false;
        } else if (rest.startsWith("<!DOCTYPE svg")) {
            // An internal subset in brackets may hold ">" of its own.
            const qsizetype bracket = rest.indexOf('[');
            const qsizetype close = rest.indexOf('>');
            // In <!DOCTYPE svg [<!ENTITY a "b">]> the bracket comes before the first ">", so the
            // skip runs to "]>". A bracket after the first ">" belongs to later content and is
            // ignored.
            if (bracket >= 0 && (close < 0 || bracket < close) ? !skipPast("]>") : !skipPast(">"))
                return false;
        } else {
            break;
        }
    }
    if (!rest.startsWith("<svg") || rest.size() < 5)
        return false;
    // The byte after the name must end it, so "<svgx>" is refused.
    const char next = rest[4];
    return next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '>' || next == '/';
}

} // namespace

std::optional<QString> imageTypeFromSignature(QByteArrayView head)
{
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return QStringLiteral("image/png");
    if (head.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("image/jpeg");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    if (head.size() >= 12 && head.startsWith("RIFF") && head.sliced(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    // The lengths are explicit because each mark holds a NUL, where a view made from the bare
    // literal would stop.
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        return QStringLiteral("image/tiff");
    if (isBMP(head))
        return QStringLiteral("image/bmp");
    // An icon: reserved zero, type 1, and at least one picture.
    if (head.size() >= 6 && head.startsWith(QByteArrayView("\0\0\1\0", 4)) && (head[4] != 0 || head[5] != 0))
        return QStringLiteral("image/vnd.microsoft.icon");
    if (auto type = isoMediaType(head))
        return type;
    if (head.startsWith("%PDF-"))
        return QStringLiteral("application/pdf");
    if (isSVG(head))
        return QStringLiteral("image/svg+xml");
    return std::nullopt;
}

} // namespace Platform
