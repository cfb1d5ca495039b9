/*
 * Turns the image names written in a note into files and pictures, and brings new pictures in
 * beside the note. On the read side a request goes through resolve, then the cache, then load; a
 * file that is found but cannot be decoded gives a transparent placeholder with a message. On the
 * write side pasted, dropped and imported pictures become bytes that end in the one save that
 * writes, unless the file already lies in the note's folder. Both sides work from the current
 * document URL, so setDocument has to run before another note's names are resolved.
 */
#include <Editor/Assets/AssetStore.h>

#include <Editor/Assets/ImageAssets.h>
#include <Editor/Model/FreeName.h>

#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/TildePath.h>
#include <Platform/PDF/PDFPages.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QImageReader>

#include <sys/stat.h>

namespace Editor {

namespace {

// stat follows links, so a dangling link counts as missing, while a folder or a device counts as
// existing; load turns those away later.
bool exists(const Platform::FileURL& url)
{
    struct stat info { };
    return ::stat(url.systemPath().constData(), &info) == 0;
}

QImage placeholder()
{
    QImage image(AssetStore::placeholderSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without the fill the placeholder would show
    // noise.
    image.fill(Qt::transparent);
    return image;
}

std::optional<QImage> loadPdfPage(const QString& path)
{
    const std::unique_ptr<Platform::PDFPages> document = Platform::PDFPages::open(path);
    if (!document)
        return std::nullopt;
    // Page 0 is the first page. Its size in points is rounded to whole numbers and used as the
    // render size: 595.3 by 841.9 points asks for 595 by 842.
    const QSize size = document->pagePointSize(0).toSize();
    // A side that is zero after rounding leaves nothing to draw.
    if (size.isEmpty())
        return std::nullopt;
    QImage page = document->render(0, size);
    if (page.isNull())
        return std::nullopt;
    return page;
}

} // namespace

AssetStore::AssetStore(const std::optional<Platform::FileURL>& documentURL)
    : m_documentURL(documentURL)
{
}

const QSet<QString>& AssetStore::imageExtensions()
{
    // Built once, on the first call. The entries are lower case and have no dot, so callers lower
    // an extension before they look it up.
    static const QSet<QString> extensions{"png",  "jpg", "jpeg", "gif", "webp", "heic",
                                          "tiff", "tif", "bmp",  "svg", "pdf"};
    return extensions;
}

void AssetStore::setDocument(const std::optional<Platform::FileURL>& url)
{
    // With no URL the note and assets folders are gone too: relative names stop resolving and save
    // falls back to the home folder.
    m_documentURL = url ? std::optional(url->standardized()) : std::nullopt;
}

std::optional<Platform::FileURL> AssetStore::noteFolder() const
{
    if (!m_documentURL)
        return std::nullopt;
    return m_documentURL->deletingLastPathComponent();
}

std::optional<Platform::FileURL> AssetStore::assetsFolder() const
{
    const auto folder = noteFolder();
    if (!folder)
        return std::nullopt;
    return folder->appending(QStringLiteral("assets"));
}

std::optional<Platform::FileURL> AssetStore::resolve(const QString& typed) const
{
    QString name = Platform::trimmedWhitespaceAndNewlines(typed).toString();
    // A destination written in angle brackets names what is between them.
    if (name.size() >= 2 && name.startsWith(u'<') && name.endsWith(u'>'))
        name = Platform::trimmedWhitespaceAndNewlines(QStringView(name).sliced(1, name.size() - 2)).toString();
    // Blank input ends here, and so does "<>", whose brackets are already off.
    if (name.isEmpty())
        return std::nullopt;
    // The name as written first ("100%.png" may be a file's own name), then
    // percent-decoded as a reader decodes a link ("a%20b.png" is "a b.png").
    if (const auto found = resolveName(name))
        return found;
    // Without a "%" decoding cannot change the name, and the second lookup would repeat the first.
    if (!name.contains(u'%'))
        return std::nullopt;
    const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
    // "%00" decodes to a NUL, which ends a C string: "a.png%00.txt" would be tested on disk as
    // "a.png".
    if (decoded == name || decoded.contains(QChar(0)))
        return std::nullopt;
    return resolveName(decoded);
}

// Tries the name with its folders first and its last part alone afterwards. For "img/cat.png" in
// /n/note.md the order is /n/img/cat.png, /n/assets/img/cat.png, /n/assets/cat.png, /n/cat.png. An
// absolute path that no longer exists is also looked for by its last part, so it can still find a
// copy kept with the note.
std::optional<Platform::FileURL> AssetStore::resolveName(const QString& name) const
{
    const QString expanded = Platform::expandingTildeInPath(name);
    QList<Platform::FileURL> candidates;
    // An absolute path is checked even without a document; a relative one then has no candidates.
    if (expanded.startsWith(u'/')) {
        candidates << Platform::FileURL(expanded);
    } else if (m_documentURL) {
        candidates << noteFolder()->appending(expanded) << assetsFolder()->appending(expanded);
    }
    for (const auto& candidate : candidates) {
        if (exists(candidate))
            return candidate;
    }
    if (!m_documentURL)
        return std::nullopt;
    const QString last = Platform::FileURL(expanded).lastPathComponent();
    // Here the assets folder goes first, the reverse of the order above.
    for (const auto& candidate : {assetsFolder()->appending(last), noteFolder()->appending(last)}) {
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QImage> AssetStore::load(const Platform::FileURL& file)
{
    // A pipe or a device named by a note would block the main thread or
    // never end: only regular files are opened.
    const Platform::FileURL resolved = file.resolvingSymlinks();
    // Both decoders get the resolved path, the same one that is checked below.
    const QString& path = resolved.path();
    struct stat info { };
    if (::stat(resolved.systemPath().constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // The extension is that of the name given, not of a link's target: "a.pdf" linking to "b" is
    // still opened as a PDF.
    if (file.pathExtension().toLower() == u"pdf")
        return loadPdfPage(path);
    QImageReader reader(path);
    // Applies the orientation stored in the picture's metadata; without it many camera photos
    // would lie on their side.
    reader.setAutoTransform(true);
    // The reader refuses pictures whose decoded size passes its allocation
    // limit (256 MB by default) instead of filling memory.
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<MarkdownEngine::EmbeddedImageInfo> AssetStore::image(const MarkdownEngine::EmbeddedImageRequest& request)
{
    const auto file = resolve(request.name);
    if (!file)
        return std::nullopt;
    const QString key = file->path();
    // The cache owns the object, and the pointer holds only until the entry is removed or evicted.
    QImage* cached = m_cache.object(key);
    if (!cached) {
        auto loaded = load(*file);
        if (!loaded) {
            // The failure is not cached, so the next request tries the file again.
            return MarkdownEngine::EmbeddedImageInfo{placeholder(), QSizeF(placeholderSize),
                                                     QStringLiteral("Could not read ") + file->lastPathComponent()
                                                         + u'.'};
        }
        cached = new QImage(std::move(*loaded));
        // The cache takes ownership. Each entry has the default cost of 1, so the limit counts
        // pictures, not bytes, and one insert cannot exceed it and delete the object still used
        // below.
        m_cache.insert(key, cached);
    }
    const QSizeF own = cached->deviceIndependentSize();
    QSizeF size = own;
    // The height follows the requested width: 300 for a 1200 by 800 picture gives 800 * (300 /
    // 1200) = 200. Only the reported size changes, the pixels stay whole. A zero own width would
    // divide by zero.
    if (request.requestedWidth && *request.requestedWidth > 0 && own.width() > 0)
        size = QSizeF(*request.requestedWidth, own.height() * (*request.requestedWidth / own.width()));
    return MarkdownEngine::EmbeddedImageInfo{*cached, size, std::nullopt};
}

void AssetStore::invalidate(const MarkdownEngine::EmbeddedImageRequest& request)
{
    // Resolving again gives the key that image would use now, so its next request decodes the file
    // anew.
    if (const auto file = resolve(request.name))
        m_cache.remove(file->path());
}

QByteArray AssetStore::pngData(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed save may leave part of a PNG in the buffer; callers take an empty result as the
    // sign of failure.
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

std::expected<Platform::FileURL, MarkdownFileError> AssetStore::save(const QByteArray& data,
                                                                     const QString& fileExtension, const QString& name)
{
    // Without a document there is no note folder either, so the link check below is skipped for
    // the home folder.
    const Platform::FileURL folder = assetsFolder().value_or(Platform::FileURL(QDir::homePath()));
    // An "assets" that is a link to another folder is not the note's.
    if (const auto notes = noteFolder(); notes && !Platform::FileSystem::liesInside(folder, *notes))
        return std::unexpected(
            MarkdownFileError::fromSystem({Platform::FileSystemError::Code::leadsOutside, 0, folder.path()}));
    // Runs after the link check, so a refused folder gets nothing created in it. mkpath also
    // succeeds when the folder is already there.
    if (!QDir().mkpath(folder.path()))
        return std::unexpected(
            MarkdownFileError::fromSystem({Platform::FileSystemError::Code::ioError, 0, folder.path()}));
    const QString base = name.isEmpty() ? QStringLiteral("image") : name;
    // With "cat" and "png" the attempts are "cat.png", "cat-2.png", "cat-3.png".
    const auto written = FreeName::write(
        folder,
        [&](int attempt) {
            return (attempt == 1 ? base : base + u'-' + QString::number(attempt)) + u'.' + fileExtension;
        },
        data);
    if (!written)
        return std::unexpected(MarkdownFileError::fromSystem(written.error()));
    return *written;
}

std::expected<Platform::FileURL, MarkdownFileError> AssetStore::save(const QImage& image, const QString& name)
{
    const QByteArray png = pngData(image);
    // A null picture or a failed encoding stops here, before any folder is made.
    if (png.isEmpty())
        return std::unexpected(MarkdownFileError::notWritable(QStringLiteral("this image")));
    return save(png, QStringLiteral("png"), name);
}

bool AssetStore::isInNoteFolder(const Platform::FileURL& file) const
{
    const auto folder = noteFolder();
    // The added slash keeps a sibling out: "/notes-old/a.png" begins with "/notes" but not with
    // "/notes/". Files in subfolders count as inside.
    return folder && file.standardized().path().startsWith(folder->standardized().path() + u'/');
}

std::expected<Platform::FileURL, MarkdownFileError> AssetStore::importImage(const Platform::FileURL& file)
{
    // Taken in place without reading it, so its bytes are not checked here.
    if (isInNoteFolder(file))
        return file.standardized();
    const auto bytes = ImageAssets::pictureBytes(file);
    if (!bytes) {
        const ImageAssetsError& error = bytes.error();
        // An underlying error means the file could not be read; without one the bytes were read
        // but are no picture, and only the message tells so.
        return std::unexpected(error.underlying ? MarkdownFileError::fromSystem(*error.underlying)
                                                : MarkdownFileError::withMessage(error.localizedDescription()));
    }
    const QString extension = file.pathExtension().isEmpty() ? QStringLiteral("png") : file.pathExtension();
    return save(*bytes, extension, file.deletingPathExtension().lastPathComponent());
}

std::optional<Platform::FileURL> AssetStore::savePastedImage(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    QList<Platform::FileURL> files;
    for (const QUrl& url : data->urls()) {
        if (auto file = Platform::FileURL::fromQUrl(url))
            files << *file;
    }
    // Only the first file decides. If its import fails the result is none, and the pixels that may
    // come with it are not tried.
    if (!files.isEmpty() && imageExtensions().contains(files.first().pathExtension().toLower())) {
        const auto imported = importImage(files.first());
        return imported ? std::optional(*imported) : std::nullopt;
    }
    const auto bytes = MarkdownEngine::PasteboardImageReader::imageData(data);
    // Encoded bytes go first, then the image object. A missing object casts to a null image, which
    // the next check catches.
    QImage image = bytes ? QImage::fromData(*bytes) : qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    // Pixels are encoded as PNG again and get the default name "image".
    const auto saved = save(image);
    return saved ? std::optional(*saved) : std::nullopt;
}

QList<Platform::FileURL> AssetStore::importDroppedImages(const QList<Platform::FileURL>& urls)
{
    QList<Platform::FileURL> taken;
    for (const auto& url : urls) {
        // Files that are no pictures, cannot be read or cannot be saved are skipped without an
        // error, so the result can be shorter than the input; it keeps the input's order.
        if (!imageExtensions().contains(url.pathExtension().toLower()))
            continue;
        if (isInNoteFolder(url)) {
            taken << url.standardized();
            continue;
        }
        const auto bytes = ImageAssets::pictureBytes(url);
        if (!bytes)
            continue;
        const QString extension = url.pathExtension().isEmpty() ? QStringLiteral("png") : url.pathExtension();
        if (const auto saved = save(*bytes, extension, url.deletingPathExtension().lastPathComponent()))
            taken << *saved;
    }
    return taken;
}

QString AssetStore::markdownPath(const Platform::FileURL& file) const
{
    return ImageAssets::reference(file, m_documentURL);
}

} // namespace Editor
