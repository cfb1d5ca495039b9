/*
 * Turns dropped or copied data into URLs to open in two steps. First `urls` keeps local files and
 * asks the disk which are folders, marking those with a trailing "/"; then `acceptable` filters by
 * the URL's text alone. The order matters, since the filter knows a folder only by that mark.
 */
#include <Editor/Model/MarkdownDrop.h>

#include <Editor/Model/MarkdownFile.h>

#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace Editor::MarkdownDrop {

namespace {

// Built on first use and shared by all callers; it stays empty, and so tests false, until a hook
// is set.
OpenFiles& hook()
{
    static OpenFiles function;
    return function;
}

QList<QUrl> acceptable(const QList<QUrl>& urls)
{
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        if (isMarkdownFile(url))
            kept << url;
    }
    return kept;
}

} // namespace

void setOpenFiles(OpenFiles function)
{
    hook() = std::move(function);
}

const OpenFiles& openFiles()
{
    return hook();
}

QStringList draggingTypes()
{
    return {QStringLiteral("text/uri-list")};
}

bool isMarkdownFile(const QUrl& url)
{
    const QString path = url.path();
    if (path.endsWith(u'/'))
        return true;
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at 0 (".md") or none (-1) is refused; "Plan.final.MD" has its last dot at 10 and is
    // looked up as "md".
    return dot > 0 && MarkdownFile::markdownExtensions().contains(name.mid(dot + 1).toLower());
}

QList<QUrl> urls(const QMimeData* data)
{
    QList<QUrl> result;
    if (!data || !data->hasUrls())
        return result;
    for (QUrl url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        if (!url.path().endsWith(u'/') && QFileInfo(url.toLocalFile()).isDir())
            url.setPath(url.path() + u'/');
        result << url;
    }
    return result;
}

QList<QUrl> openDocuments()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard, `urls` gets null and returns an empty list.
    const QList<QUrl> kept = acceptable(urls(clipboard ? clipboard->mimeData() : nullptr));
    if (hook())
        hook()(kept);
    return kept;
}

void handle(const QMimeData* data, const std::function<void(const QUrl&)>& open)
{
    const QList<QUrl> kept = acceptable(urls(data));
    if (kept.isEmpty())
        return;
    if (hook()) {
        hook()(kept);
        return;
    }
    for (const QUrl& url : kept)
        open(url);
}

} // namespace Editor::MarkdownDrop
