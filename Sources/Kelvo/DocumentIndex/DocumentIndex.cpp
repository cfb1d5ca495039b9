#include "Kelvo/DocumentIndex/DocumentIndex.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Model/NoteTextCache.h>
#include <Editor/Model/OversizedNotes.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <algorithm>
#include <utility>

namespace Kelvo {

namespace {

QList<Editor::WorkspaceFile> records(const QList<Editor::MarkdownFile>& notes,
                                     const std::optional<Platform::FileURL>& root)
{
    QList<Editor::WorkspaceFile> files;
    files.reserve(notes.size());
    for (const auto& note : notes)
        files.append(Editor::WorkspaceFile::make(note.url(), root));
    return files;
}

} // namespace

DocumentIndex::DocumentIndex(QObject* parent)
    : QObject(parent)
{
}

const QSet<QString>& DocumentIndex::imageExtensions()
{
    static const QSet<QString> extensions = {"png", "jpg", "jpeg", "gif", "webp", "heic", "tiff", "bmp", "svg", "pdf"};
    return extensions;
}

const QList<Editor::WorkspaceFile>& DocumentIndex::files() const
{
    if (m_refreshPending)
        const_cast<DocumentIndex*>(this)->refresh();
    return m_files;
}

QSet<QString> DocumentIndex::names() const
{
    QSet<QString> names;
    for (const auto& file : files())
        names.insert(file.name);
    return names;
}

QSet<QString> DocumentIndex::paths() const
{
    QSet<QString> paths;
    for (const auto& file : files())
        paths.insert(file.relativePath);
    return paths;
}

QList<Editor::WorkspaceFile> DocumentIndex::assets() const
{
    QList<Editor::WorkspaceFile> assets;
    for (const auto& file : files())
        if (imageExtensions().contains(file.url.pathExtension().toLower()))
            assets.append(file);
    return assets;
}

const QList<Editor::WorkspaceFile>& DocumentIndex::imageFiles() const
{
    if (!m_workspace || !m_workspace->root()) {
        m_imageFiles.clear();
        m_imageFilesKey.reset();
        return m_imageFiles;
    }
    const Platform::FileURL root = *m_workspace->root();
    const std::pair key(root.path(), m_workspace->contentGeneration());
    if (m_imageFilesKey == key)
        return m_imageFiles;
    m_imageFilesKey = key;
    m_imageFiles.clear();
    // The same depth bound as the workspace's own scan; symbolic links to
    // folders are not followed, so a loop cannot make the walk endless.
    const int rootDepth = int(root.path().count(u'/'));
    QDirIterator walk(root.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList paths;
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.isDir() || int(info.filePath().count(u'/')) - rootDepth > Editor::Workspace::maxDepth + 1)
            continue;
        const QString relative = info.filePath().mid(root.path().size() + 1);
        if (relative.startsWith(u'.') || relative.contains(QStringLiteral("/.")))
            continue;
        if (imageExtensions().contains(info.suffix().toLower()))
            paths.append(info.filePath());
    }
    paths.sort();
    for (const QString& path : paths)
        m_imageFiles.append(Editor::WorkspaceFile::make(Platform::FileURL::fromPath(path), root));
    return m_imageFiles;
}

std::optional<Editor::WorkspaceFile> DocumentIndex::file(const QString& named) const
{
    const auto target = Editor::WikiLinks::target(named);
    if (!target)
        return std::nullopt;
    return Editor::WikiLinks::resolve(*target, files());
}

void DocumentIndex::use(Editor::Workspace* workspace)
{
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_workspace = workspace;
    if (workspace) {
        // Each change schedules its own refresh, and only a real change of
        // the list publishes. A refresh that an earlier one (or a reader)
        // already made is skipped: opening a folder changes the root and
        // then the notes, and rebuilding 10,000 records twice held up the
        // first keys after launch.
        const auto later = [this] {
            m_refreshPending = true;
            Platform::MainQueue::async(this, [this] {
                if (m_refreshPending)
                    refreshLater();
            });
        };
        m_connections << connect(workspace, &Editor::Workspace::rootChanged, this, later);
        m_connections << connect(workspace, &Editor::Workspace::notesChanged, this, later);
        // The shared note texts are this workspace's: another root empties
        // them, and its large notes are told again.
        const auto ownTexts = [this] {
            if (!m_workspace)
                return;
            Editor::NoteTextCache::shared().useWorkspace(m_workspace->root());
            Editor::OversizedNotes::shared().forgetAll();
        };
        m_connections << connect(workspace, &Editor::Workspace::rootChanged, this, ownTexts);
        ownTexts();
    }
    refresh();
}

void DocumentIndex::refreshLater()
{
    if (!m_workspace) {
        refresh();
        return;
    }
    const std::optional<Platform::FileURL> root = m_workspace->root();
    const QList<Editor::MarkdownFile>& notes = m_workspace->notes();
    const bool everyRecordNew = !m_listedRoot || root != m_listedRoot || m_files.isEmpty();
    if (!root || !everyRecordNew || notes.size() < listedAway) {
        refresh();
        return;
    }
    // A turn of its own made the records of 10,000 notes for 26 to 60 ms,
    // right as the window opened. The root and the notes changing in one
    // turn ask twice; one listing serves both.
    if (m_listingAway && m_listingAway->isSharedWith(notes))
        return;
    m_listingAway = notes;
    const QPointer<DocumentIndex> weak(this);
    Platform::Background::start([weak, notes, root] {
        QList<Editor::WorkspaceFile> files = records(notes, root);
        Platform::MainQueue::async([weak, notes, root, files = std::move(files)]() mutable {
            // Counts only while nothing listed since: a reader lists on
            // its own, and a change of the notes asks again.
            if (!weak || !weak->m_listingAway || !weak->m_listingAway->isSharedWith(notes))
                return;
            weak->m_listingAway.reset();
            if (!weak->m_refreshPending || !weak->m_workspace)
                return;
            if (weak->m_workspace->root() != root || !weak->m_workspace->notes().isSharedWith(notes)) {
                weak->refresh();
                return;
            }
            weak->m_refreshPending = false;
            weak->publish(std::move(files), notes, root);
        });
    });
}

void DocumentIndex::publish(QList<Editor::WorkspaceFile> files, const QList<Editor::MarkdownFile>& notes,
                            const std::optional<Platform::FileURL>& root)
{
    m_listedNotes = notes;
    m_listedRoot = root;
    if (files == m_files)
        return;
    m_files = std::move(files);
    emit filesChanged();
    emit generationChanged(++m_generation);
}

void DocumentIndex::refresh()
{
    m_refreshPending = false;
    m_listingAway.reset();
    if (!m_workspace)
        return;
    const auto& root = m_workspace->root();
    const QList<Editor::MarkdownFile>& notes = m_workspace->notes();
    // A record follows from its note's URL and the root alone: under the
    // same root only the notes whose URL changed are made again, so that a
    // rename in a large folder costs a walk of the list, not a new record
    // for every note.
    if (root == m_listedRoot && m_listedRoot) {
        if (notes.isSharedWith(m_listedNotes))
            return;
        if (!relist(notes, *root))
            return;
    } else {
        publish(records(notes, root), notes, root);
        return;
    }
    emit filesChanged();
    emit generationChanged(++m_generation);
}

bool DocumentIndex::relist(const QList<Editor::MarkdownFile>& notes, const Platform::FileURL& root)
{
    const QList<Editor::MarkdownFile> listed = std::exchange(m_listedNotes, notes);
    const qsizetype oldCount = listed.size();
    const qsizetype newCount = notes.size();
    const qsizetype shorter = std::min(oldCount, newCount);
    qsizetype prefix = 0;
    while (prefix < shorter && notes[prefix].url() == listed[prefix].url())
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
           && notes[newCount - 1 - suffix].url() == listed[oldCount - 1 - suffix].url())
        ++suffix;
    if (prefix + suffix == oldCount && oldCount == newCount)
        return false;
    // Between the unchanged ends, a note that only changed places keeps
    // its record.
    QHash<QString, qsizetype> kept;
    kept.reserve(oldCount - suffix - prefix);
    for (qsizetype at = prefix; at < oldCount - suffix; ++at)
        kept.insert(listed[at].url().path(), at);
    QList<Editor::WorkspaceFile> files;
    files.reserve(newCount);
    files.append(m_files.constBegin(), m_files.constBegin() + prefix);
    for (qsizetype at = prefix; at < newCount - suffix; ++at) {
        const auto found = kept.constFind(notes[at].url().path());
        files.append(found != kept.cend() ? m_files[*found] : Editor::WorkspaceFile::make(notes[at].url(), root));
    }
    files.append(m_files.constEnd() - suffix, m_files.constEnd());
    m_files = std::move(files);
    return true;
}

} // namespace Kelvo
