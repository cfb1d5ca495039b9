#pragma once

#include <Editor/Model/Workspace.h>
#include <Editor/Model/WorkspaceFile.h>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <optional>

namespace Kelvo {

// The application's one list of the workspace's notes, for ranking, link
// resolution and the backlinks scan. `generation` rises by exactly 1 only
// when the list really changes, so that the many workspace changes that do
// not touch the notes (selection, expansion, filter, iCloud states) wake no
// one. Main thread only.
class DocumentIndex final : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)

public:
    explicit DocumentIndex(QObject* parent = nullptr);

    // Ten lower-case extensions that count as images for embeds; "svg" and
    // "pdf" do, the short forms "tif" and "jpe" do not.
    static const QSet<QString>& imageExtensions();

    // A reader never sees a stale list: a refresh still waiting for its turn
    // runs first (and publishes, if the list changed).
    const QList<Editor::WorkspaceFile>& files() const;
    qint64 generation() const { return m_generation; }

    // Computed from `files` on every call.
    QSet<QString> names() const;
    QSet<QString> paths() const;
    QList<Editor::WorkspaceFile> assets() const;
    // The image files of the bound workspace's folder (hidden folders left
    // out), for image-embed completion: the notes list none. Listed again
    // after each rescan of the folder, on first need.
    const QList<Editor::WorkspaceFile>& imageFiles() const;
    // The note a wiki-link text (name, path, optional heading) reaches.
    std::optional<Editor::WorkspaceFile> file(const QString& named) const;

    // Binds to a workspace (held weakly) and refreshes now; afterwards every
    // change of its root or notes refreshes one turn later, once the
    // workspace's new values are all in place. A listing of at least
    // `listedAway` new records (a large folder's first) is made on the task
    // pool meanwhile; a reader that comes first lists on its own.
    void use(Editor::Workspace* workspace);
    static constexpr qsizetype listedAway = 2000;
    // Rebuilds the list and publishes it only when it differs: `files`
    // first, then `generation`.
    void refresh();

signals:
    void filesChanged();
    void generationChanged(qint64 generation);

private:
    // The turn after a change: lists a large folder away, else refreshes.
    void refreshLater();
    // Takes a listing of `notes` under `root` and publishes it when it differs.
    void publish(QList<Editor::WorkspaceFile> files, const QList<Editor::MarkdownFile>& notes,
                 const std::optional<Platform::FileURL>& root);
    // Brings `m_files` from `m_listedNotes` to `notes` under the same root;
    // false when the list is as it was.
    bool relist(const QList<Editor::MarkdownFile>& notes, const Platform::FileURL& root);

    QPointer<Editor::Workspace> m_workspace;
    QList<QMetaObject::Connection> m_connections;
    QList<Editor::WorkspaceFile> m_files;
    // What `m_files` was made from.
    QList<Editor::MarkdownFile> m_listedNotes;
    std::optional<Platform::FileURL> m_listedRoot;
    qint64 m_generation = 0;
    bool m_refreshPending = false;
    // The listing on the task pool whose records still count: its notes
    // (whose shared copy tells whether they are still the workspace's).
    std::optional<QList<Editor::MarkdownFile>> m_listingAway;
    mutable QList<Editor::WorkspaceFile> m_imageFiles;
    mutable std::optional<std::pair<QString, qint64>> m_imageFilesKey; // root path, content generation
};

} // namespace Kelvo
