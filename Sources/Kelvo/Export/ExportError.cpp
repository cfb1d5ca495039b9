/*
 * Puts export failures into words for the user. Besides two fixed messages, it explains a page
 * that exceeds the size of one render request: the page is scanned for data URIs, the share of the
 * pictures is worked out, and the message then blames either the pictures or the whole note.
 */
#include "Kelvo/Export/ExportError.h"

#include <Editor/Localized.h>

#include <QtCore/QLocale>

namespace Kelvo {

QString localizedDescription(ExportError error)
{
    switch (error) {
    case ExportError::renderingFailed:
        return Editor::Localized::string(QStringLiteral("The document could not be rendered for export."));
    case ExportError::renderingTimedOut:
        return Editor::Localized::string(QStringLiteral("Rendering the document timed out. Please try again."));
    }
    // Reached only by a value outside the enumerators.
    return {};
}

namespace {

// The characters of every data URI's payload, and how many bytes they decode to.
std::pair<qint64, qint64> dataURIs(QStringView html)
{
    qint64 characters = 0;
    qint64 decoded = 0;
    for (qsizetype at = html.indexOf(u"data:"); at >= 0; at = html.indexOf(u"data:", at + 1)) {
        // Only where an attribute or a CSS url() starts, not "metadata:" in the text.
        if (at > 0 && html[at - 1] != u'"' && html[at - 1] != u'\'' && html[at - 1] != u'(')
            continue;
        const qsizetype comma = html.indexOf(u',', at);
        // With no comma left in the text, no later URI can have a payload either.
        if (comma < 0)
            break;
        qsizetype end = comma + 1;
        while (end < html.size() && html[end] != u'"' && html[end] != u'\'' && html[end] != u')' && !html[end].isSpace()
               && html[end] != u'>')
            ++end;
        const qint64 payload = end - comma - 1;
        // Base64 turns four characters into three bytes, so 8 characters count as 6; padding is
        // not subtracted. Other payloads count one byte per character.
        const bool base64 = html.sliced(at, comma - at).endsWith(u";base64", Qt::CaseInsensitive);
        characters += payload;
        decoded += base64 ? payload / 4 * 3 : payload;
        at = end;
    }
    return {characters, decoded};
}

QString size(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeTraditionalFormat);
}

} // namespace

// Example: a request of 100 bytes with 80 payload characters that decode to 60, against a limit of
// 64. The rest takes 20, which leaves room for 44 characters, or 44 * 60 / 80 = 33 decoded bytes.
PageTooLarge PageTooLarge::measure(Road road, QStringView html, qint64 requestBytes, qint64 limit)
{
    const auto [characters, decoded] = dataURIs(html);
    // Base64 is ASCII: a payload character is one request byte.
    const qint64 besides = std::max<qint64>(requestBytes - characters, 0);
    const qint64 room = std::max<qint64>(limit - besides, 0);
    // Without any payload the division is skipped and the pictures' limit is 0.
    return {road, requestBytes, limit, decoded, characters > 0 ? room * decoded / characters : 0};
}

QString PageTooLarge::localizedDescription() const
{
    // Pictures are blamed when their decoded size is over half the request: 60 of 100 bytes is, 50
    // is not.
    const bool pictures = pictureBytes * 2 > pageBytes;
    QString format;
    switch (road) {
    case Road::pdf:
        format = pictures ? u"The pictures in this note are too large to export as PDF: %@, at most %@."_qs
                          : u"This note is too large to export as PDF: %@, at most %@."_qs;
        break;
    case Road::image:
        format = pictures ? u"The pictures in this note are too large to export as an image: %@, at most %@."_qs
                          : u"This note is too large to export as an image: %@, at most %@."_qs;
        break;
    case Road::print:
        format = pictures ? u"The pictures in this note are too large to print: %@, at most %@."_qs
                          : u"This note is too large to print: %@, at most %@."_qs;
        break;
    }
    return pictures ? Editor::Localized::string(format, {size(pictureBytes), size(pictureLimit)})
                    : Editor::Localized::string(format, {size(pageBytes), size(pageLimit)});
}

} // namespace Kelvo
