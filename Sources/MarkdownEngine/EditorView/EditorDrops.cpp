/*
 * Sorts dropped data into pasteable images and note files or folders, giving the drag checks and
 * the drop itself one shared filter.
 */
#include "MarkdownEngine/EditorView/EditorDrops.h"

#include <MarkdownEngine/Pasteboard/PasteboardImageReader.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>

namespace MarkdownEngine::EditorDrops {

const QStringList& noteExtensions()
{
    static const QStringList extensions = {"md", "markdown", "mdown", "mkd", "mdx", "txt"};
    return extensions;
}

QList<Platform::FileURL> noteFileURLs(const QMimeData* data)
{
    QList<Platform::FileURL> kept;
    if (!data || !data->hasUrls())
        return kept;
    for (const QUrl& url : data->urls()) {
        const auto file = Platform::FileURL::fromQUrl(url);
        if (!file)
            continue;
        // Lower-casing lets "README.MD" match "md". A folder passes whatever its name, but must
        // exist, since isDir is false for a missing path.
        if (QFileInfo(file->path()).isDir() || noteExtensions().contains(file->pathExtension().toLower()))
            kept.append(*file);
    }
    return kept;
}

bool accepts(const QMimeData* data)
{
    return PasteboardImageReader::canPasteImage(data) || !noteFileURLs(data).isEmpty();
}

} // namespace MarkdownEngine::EditorDrops
