/*
 * Places a pasted or dropped picture in the note's assets folder and builds the Markdown that
 * points to it. Clipboard contents become either a file path or pixels in pastedImage, place
 * writes them and gives the final file, and markdown turns that file into an escaped destination;
 * embed runs the whole chain. A failure at any step travels up as an ImageAssetsError, which makes
 * its own message for the user. The functions share no changing state: the note and the time are
 * passed in.
 */
#include <Editor/Assets/ImageAssets.h>

#include <Editor/Assets/AssetStore.h>
#include <Editor/Localized.h>
#include <Editor/Model/DateCalendar.h>
#include <Editor/Model/FileReading.h>
#include <Editor/Model/FreeName.h>

#include <Platform/Core/ImageSignature.h>

#include <QtCore/QDir>
#include <QtGui/QImage>

namespace Editor {

QString ImageAssetsError::localizedDescription() const
{
    if (code == Code::noNote)
        return Localized::string(QStringLiteral("Save the note before adding an image."));
    if (code == Code::notAnImage) {
        // With an underlying error the file could not be read, and the message gives the reason;
        // without one it was read but is no picture.
        if (underlying)
            return Localized::string(QStringLiteral("Couldn\u2019t add %@: %@"),
                                     {url.lastPathComponent(), underlying->localizedDescription()});
        return Localized::string(QStringLiteral("\u201C%@\u201D isn\u2019t a picture, so it wasn\u2019t added."),
                                 {url.lastPathComponent()});
    }
    // Only `unwritable` is left here.
    return Localized::string(QStringLiteral("Couldn\u2019t write %@: %@"),
                             {url.lastPathComponent(), underlying ? underlying->localizedDescription() : QString()});
}

namespace ImageAssets {

namespace {

const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");

QByteArray pngData(const QByteArray& data)
{
    // Bytes that do not decode give a null image and so an empty result, which place takes as "not
    // converted".
    return AssetStore::pngData(QImage::fromData(data));
}

// The stem and extension by the path rules: "a.b.png" is "a.b" and "png";
// ".png" and "name" have no extension.
std::pair<QString, QString> split(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot at all (-1) and a leading dot (0).
    if (dot <= 0)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// A taken name gets "-2", "-3", …: a number after a space would make the
// destination need escaping.
FreeName::Names numbered(const QString& name)
{
    const auto [stem, extension] = split(name);
    // The parts are captured by copy, since the function is called after this one has returned.
    return [name, stem, extension](int attempt) {
        if (attempt == 1)
            return name;
        // "a.b.png" becomes "a.b-2.png" on attempt 2, and "name" becomes "name-2" with no stray
        // dot.
        return stem + u'-' + QString::number(attempt) + (extension.isEmpty() ? QString() : u'.' + extension);
    };
}

// What a bare link destination cannot hold as it stands (white space,
// parentheses, angle brackets, escapes), what a reader would take for a
// URL's query or fragment, and "%" itself, so that decoding gives the name
// back.
bool needsEscaping(QChar character)
{
    const char16_t unit = character.unicode();
    if (unit < 0x20 || unit == 0x7F)
        return true;
    switch (unit) {
    case u' ':
    case u'%':
    case u'(':
    case u')':
    case u'<':
    case u'>':
    case u'[':
    case u']':
    case u'#':
    case u'?':
    case u'\\':
    case u'"':
    case u'\'':
    case u'`':
        return true;
    default:
        // Catches the white space outside ASCII, such as the no-break space U+00A0 or the
        // ideographic space U+3000.
        return character.isSpace();
    }
}

} // namespace

const QSet<QString>& imageExtensions()
{
    return MarkdownEngine::ImageDrop::extensions();
}

QString timestamp(const QDateTime& date)
{
    // The quotes mark "at" as literal text, not as pattern letters.
    return DateCalendar::current().format(date, QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

std::expected<Platform::FileURL, ImageAssetsError> assetsFolder(const std::optional<Platform::FileURL>& note)
{
    if (!note)
        return std::unexpected(ImageAssetsError::noNote());
    return note->deletingLastPathComponent().appending(folderName);
}

std::expected<Platform::FileURL, ImageAssetsError>
place(const MarkdownEngine::PastedImage& image, const std::optional<Platform::FileURL>& note, const QDateTime& now)
{
    const auto folder = assetsFolder(note);
    if (!folder)
        return std::unexpected(folder.error());
    // Null when the value holds pixels; the pointer picks the branch in both halves of the
    // function.
    const auto* file = std::get_if<MarkdownEngine::PastedImage::File>(&image.value);
    std::optional<QByteArray> fileBytes;
    if (file) {
        const Platform::FileURL source(file->path);
        // A file already in place is taken as it is.
        const Platform::FileURL inPlace = folder->appending(source.lastPathComponent());
        // Both sides are standardized, so "/n/./assets/a.png" also matches. Without this a picture
        // already in the folder would be copied to "a-2.png".
        if (source.standardized() == inPlace.standardized())
            return inPlace;
        // The source is read and checked before the folder is made, so a refused file leaves no
        // empty "assets" behind.
        auto bytes = pictureBytes(source);
        if (!bytes)
            return std::unexpected(bytes.error());
        fileBytes = std::move(*bytes);
    }
    // An "assets" that is a link to another folder is not the note's.
    if (!Platform::FileSystem::liesInside(*folder, note->deletingLastPathComponent()))
        return std::unexpected(ImageAssetsError::unwritable(
            *folder, Platform::FileSystemError{Platform::FileSystemError::Code::leadsOutside, 0, folder->path()}));
    if (!QDir().mkpath(folder->path()))
        return std::unexpected(ImageAssetsError::unwritable(
            *folder, Platform::FileSystemError{Platform::FileSystemError::Code::ioError, 0, folder->path()}));

    if (file) {
        const QString name = Platform::FileURL(file->path).lastPathComponent();
        // The bytes checked are the bytes written: a link is followed once
        // and nothing swapped in after the check is copied.
        const auto copied = FreeName::write(*folder, numbered(name), *fileBytes);
        if (!copied)
            return std::unexpected(ImageAssetsError::unwritable(folder->appending(name), copied.error()));
        return *copied;
    }

    const auto& pixels = std::get<MarkdownEngine::PastedImage::Pixels>(image.value);
    const QByteArray png = pngData(pixels.data);
    // TIFF that does not convert keeps its bytes and says so in its name.
    const QString extension = pixels.type == tiffType && png.isEmpty() ? QStringLiteral("tiff") : QStringLiteral("png");
    // A name that needs no escaping in a link destination.
    QString stamp = timestamp(now);
    // "2024-05-01 at 09.30.00" becomes "2024-05-01-at-09.30.00". The dots do no harm to numbering,
    // which splits at the last one: a second paste in the same second ends in "09.30.00-2.png".
    stamp.replace(u' ', u'-');
    const QString name = QStringLiteral("Pasted-Image-") + stamp + u'.' + extension;
    // When the conversion gave nothing, the bytes are written as they came, so the paste is not
    // lost.
    const auto written = FreeName::write(*folder, numbered(name), png.isEmpty() ? pixels.data : png);
    if (!written)
        return std::unexpected(ImageAssetsError::unwritable(folder->appending(name), written.error()));
    return *written;
}

std::expected<QByteArray, ImageAssetsError> pictureBytes(const Platform::FileURL& file)
{
    auto bytes = readWholeFile(file);
    if (!bytes)
        return std::unexpected(ImageAssetsError::notAnImage(file, bytes.error()));
    // The bytes decide, not the extension: a text file named "a.png" is refused. The minimum is
    // needed because first must not ask for more bytes than a short file has.
    if (!Platform::imageTypeFromSignature(
            QByteArrayView(*bytes).first(std::min<qsizetype>(bytes->size(), Platform::imageSignatureLength))))
        return std::unexpected(ImageAssetsError::notAnImage(file));
    return std::move(*bytes);
}

QString destination(const QString& path)
{
    QString escaped;
    escaped.reserve(path.size());
    // Goes by UTF-16 unit. A character stored as two units is safe from being split, because
    // neither half is white space and both pass unchanged.
    for (const QChar character : path) {
        if (!needsEscaping(character)) {
            escaped += character;
            continue;
        }
        // One "%XX" for each UTF-8 byte: a space gives "%20", U+00A0 gives "%C2%A0". In the
        // pattern the first "%" is literal and "%1" is the place of the two hex digits.
        for (const char byte : QString(character).toUtf8())
            escaped += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return escaped;
}

QString reference(const Platform::FileURL& file, const std::optional<Platform::FileURL>& note)
{
    if (!note)
        return destination(file.path());
    QString folder = note->deletingLastPathComponent().standardized().path();
    // The closing slash stops "/notes" from matching "/notes-old/a.png"; the root folder already
    // ends in one.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString path = file.standardized().path();
    // For /n/a.md the file "/n/assets/cat 1.png" gives "assets/cat%201.png". The note's folder
    // itself has nothing left to name and gets its absolute path.
    if (path.startsWith(folder) && !file.lastPathComponent().isEmpty())
        return destination(path.mid(folder.size()));
    return destination(path);
}

QString markdown(const Platform::FileURL& file, const std::optional<Platform::FileURL>& note)
{
    return QStringLiteral("![](") + reference(file, note) + u')';
}

std::expected<QString, ImageAssetsError> embed(const MarkdownEngine::PastedImage& image,
                                               const std::optional<Platform::FileURL>& note, const QDateTime& now)
{
    const auto placed = place(image, note, now);
    if (!placed)
        return std::unexpected(placed.error());
    return markdown(*placed, note);
}

std::expected<std::optional<QString>, ImageAssetsError>
embed(const QMimeData* data, const std::optional<Platform::FileURL>& note, const QDateTime& now)
{
    const auto image = pastedImage(data);
    // No image is a success with an empty optional, so callers can tell it from an error and paste
    // something else.
    if (!image)
        return std::optional<QString>();
    const auto text = embed(*image, note, now);
    if (!text)
        return std::unexpected(text.error());
    return std::optional(*text);
}

std::optional<MarkdownEngine::PastedImage> pastedImage(const QMimeData* data)
{
    // A file path goes before pixels, so a copied file keeps its name and its own bytes.
    if (const auto path = MarkdownEngine::PasteboardImageReader::imageFilePath(data))
        return MarkdownEngine::PastedImage{MarkdownEngine::PastedImage::File{*path}};
    if (const auto bytes = MarkdownEngine::PasteboardImageReader::imageData(data)) {
        // Data without a stated type is handled as PNG.
        const QString type = MarkdownEngine::PasteboardImageReader::imageDataType(data).value_or(pngType);
        return MarkdownEngine::PastedImage{MarkdownEngine::PastedImage::Pixels{*bytes, type}};
    }
    return std::nullopt;
}

bool pasteIsImage(const QMimeData* data)
{
    return MarkdownEngine::PasteboardImageReader::canPasteImage(data);
}

QString altText(const Platform::FileURL& file)
{
    return file.deletingPathExtension().lastPathComponent();
}

} // namespace ImageAssets

} // namespace Editor
