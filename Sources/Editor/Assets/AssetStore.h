#pragma once

#include <Editor/Model/MarkdownFileError.h>

#include <MarkdownEngine/Core/MarkdownEditorServices.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QCache>
#include <QtCore/QSet>
#include <QtGui/QImage>

#include <expected>
#include <optional>

class QMimeData;

namespace Editor {

// The pictures behind the images a note embeds: names are resolved beside
// the active note and in its "assets" folder, decoded once and kept in a
// small cache keyed by the file's path. Main thread only.
class AssetStore : public MarkdownEngine::EmbeddedImageProvider {
public:
    static constexpr int cacheLimit = 64;
    static constexpr QSize placeholderSize{240, 80};

    explicit AssetStore(const std::optional<Platform::FileURL>& documentURL = std::nullopt);

    static const QSet<QString>& imageExtensions();

    const std::optional<Platform::FileURL>& documentURL() const { return m_documentURL; }
    // The cache stays: its keys are absolute paths.
    void setDocument(const std::optional<Platform::FileURL>& url);
    std::optional<Platform::FileURL> noteFolder() const;
    std::optional<Platform::FileURL> assetsFolder() const;

    // The existing file a name in the note stands for: the destination as
    // written, inside "<…>" or percent-encoded.
    std::optional<Platform::FileURL> resolve(const QString& name) const;

    std::optional<MarkdownEngine::EmbeddedImageInfo>
    image(const MarkdownEngine::EmbeddedImageRequest& request) override;
    void invalidate(const MarkdownEngine::EmbeddedImageRequest& request) override;

    // The write side: files go into the assets folder (the home folder
    // without a document) under a name nothing has yet, "image.png", then
    // "image-2.png", …; a file that appears at the chosen name meanwhile is
    // never replaced.
    std::expected<Platform::FileURL, MarkdownFileError> save(const QImage& image, const QString& name = {});
    std::expected<Platform::FileURL, MarkdownFileError> save(const QByteArray& data, const QString& fileExtension,
                                                             const QString& name = {});
    // A file inside the note's folder is taken in place; others are copied.
    std::expected<Platform::FileURL, MarkdownFileError> importImage(const Platform::FileURL& file);
    std::optional<Platform::FileURL> savePastedImage(const QMimeData* data);
    QList<Platform::FileURL> importDroppedImages(const QList<Platform::FileURL>& urls);
    QString markdownPath(const Platform::FileURL& file) const;
    QString reference(const Platform::FileURL& file) const
    {
        return QStringLiteral("![](") + markdownPath(file) + u')';
    }

    // Decodes a picture file: pixel formats through QImageReader, PDF as its
    // first page. Only regular files (links resolved) are read, within the
    // reader's allocation limit; none otherwise.
    static std::optional<QImage> load(const Platform::FileURL& file);
    // PNG bytes of a picture; empty when it gives none.
    static QByteArray pngData(const QImage& image);

private:
    std::optional<Platform::FileURL> resolveName(const QString& name) const;
    bool isInNoteFolder(const Platform::FileURL& file) const;

    std::optional<Platform::FileURL> m_documentURL;
    QCache<QString, QImage> m_cache{cacheLimit};
};

} // namespace Editor
