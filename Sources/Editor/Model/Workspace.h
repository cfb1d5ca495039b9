#pragma once

#include <Editor/Model/DirectoryWatcher.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/OwnWrites.h>
#include <Editor/Model/WorkspaceFileOperationError.h>
#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Editor {

// The open notes folder: its tree, its notes, the sidebar's expansion,
// selection, filter and manual order, and the iCloud states of its notes.
// Main thread only. Every assignment of a published field is announced by its
// change signal, equal values included, except `cloudStates`, which is
// assigned only when it changed.
class Workspace : public QObject {
    Q_OBJECT
    Q_PROPERTY(qint64 contentGeneration READ contentGeneration NOTIFY contentGenerationChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY rootChanged)

public:
    // How iCloud membership and item states are found; both callable from
    // any thread. The default asks ICloudDrive.
    struct CloudProbe {
        std::function<bool(const Platform::FileURL&)> isInCloud;
        std::function<QHash<QString, CloudItemState>(const QList<Platform::FileURL>&)> scan;
        CloudProbe();
        CloudProbe(std::function<bool(const Platform::FileURL&)> isInCloud,
                   std::function<QHash<QString, CloudItemState>(const QList<Platform::FileURL>&)> scan);
    };

    static constexpr int maxDepth = WorkspaceTree::defaultMaxDepth;
    static constexpr double rescanDelay = 0.35;   // seconds after the last counting file event
    static constexpr double ownWriteWindow = 5.0; // seconds an own write stays own

    explicit Workspace(std::shared_ptr<Platform::Scheduler> scheduler,
                       const std::optional<Platform::FileURL>& root = std::nullopt, QObject* parent = nullptr);
    ~Workspace() override;

    const std::optional<Platform::FileURL>& root() const { return m_root; }
    const WorkspaceNode& tree() const { return m_tree; }
    const QList<MarkdownFile>& notes() const { return m_notes; }
    qint64 contentGeneration() const { return m_contentGeneration; }
    const QSet<QString>& expanded() const { return m_expanded; }
    const std::optional<Platform::FileURL>& selection() const { return m_selection; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const QString& filter() const { return m_filter; }
    void setFilter(const QString& filter);
    const WorkspaceOrder& order() const { return m_order; }
    void setOrder(const WorkspaceOrder& order);
    const QHash<QString, CloudItemState>& cloudStates() const { return m_cloudStates; }
    const CloudProbe& cloudProbe() const { return m_cloudProbe; }
    void setCloudProbe(CloudProbe probe) { m_cloudProbe = std::move(probe); }
    DirectoryWatcher* watcher() const { return m_watcher.get(); }
    OwnWrites& ownWrites() { return m_ownWrites; }

    // Opening, rescanning, closing.
    void open(const Platform::FileURL& url);
    void rescan();
    void close();
    QString displayName() const;
    void report(const QString& description);
    void report(const MarkdownFileError& error) { report(error.localizedDescription()); }
    void clearError();
    std::optional<WorkspaceNode> filteredTree() const;

    // The application announces each save of a note, before the write is
    // queued and again when it has completed, so the watcher ignores it.
    void noteWrittenHere(const Platform::FileURL& url);

    // Expansion and selection.
    bool isExpanded(const Platform::FileURL& url) const;
    void setExpanded(const Platform::FileURL& url, bool expanded);
    void collapseAll();
    void restoreExpanded(const QSet<QString>& paths);
    void expandAncestors(const Platform::FileURL& item);
    void select(const std::optional<Platform::FileURL>& url);

    // iCloud states: one sweep at a time; a request during a sweep causes
    // exactly one more.
    bool isInICloud() const;
    void refreshCloudStates();
    // Scans at once and publishes before `done` runs (on the main thread).
    void refreshCloudStatesNow(std::function<void()> done = {});
    std::optional<CloudItemState> cloudState(const Platform::FileURL& url) const;
    bool isCloudSweepRunning() const { return m_cloudSweep != nullptr; }

    // Paths and names.
    bool contains(const Platform::FileURL& url) const;
    // An item the folder names (a note the tree shows) whose links lead
    // outside it: not the workspace's to read or write unasked.
    bool linksOutside(const Platform::FileURL& url) const;
    // A file the folder lists as a note: a note extension, under the root
    // (its folder compared with links resolved), and no hidden or ignored
    // name on the way. Any other file Kelvo opens is not the workspace's.
    bool listsAsNote(const Platform::FileURL& url) const;
    bool containsEntry(const QUrl& url) const;
    bool containsEntry(const Platform::FileURL& url) const;
    int depth(const Platform::FileURL& url) const;
    QString relativePath(const Platform::FileURL& url) const;
    std::optional<Platform::FileURL> directoryDestination(const Platform::FileURL& target) const;
    std::optional<Platform::FileURL> creationDirectory() const;
    // The folder the selection stands for when `creationDirectory` passed it
    // over for the root because a link on its way leads out of the folder;
    // else none. What is made then says why it is not there.
    std::optional<Platform::FileURL> creationFolderLeadingOutside() const;
    QString uniqueName(const QString& base, const QString& extension,
                       const std::optional<Platform::FileURL>& folder = std::nullopt) const;
    QList<WorkspaceFolder> folders() const;
    QStringList wikiNames() const;
    std::optional<Platform::FileURL> urlForWikiName(const QString& name) const;

    // File operations (WorkspaceFileOperations.cpp). Each changes the disk
    // first, then the sidebar state, and rescans (a rename or move changes
    // the tree in place instead, as a rescan would); a failure before the disk
    // changed leaves the workspace as it was. New names are taken
    // exclusively: an item that appears at a chosen name is never replaced.
    template <typename T> using Result = std::expected<T, WorkspaceFileOperationError>;
    // The name an item takes from what was typed (trimmed; `fallback` when
    // blank), or why it can be no file's name: the one test every creating
    // and renaming operation applies, for sheets to ask before they close.
    static std::expected<QString, MarkdownFileError> validName(const QString& typed,
                                                               const std::optional<QString>& fallback);
    Result<MarkdownFile> createNote(const QString& name, const std::optional<Platform::FileURL>& folder = std::nullopt);
    Result<Platform::FileURL> createFolder(const QString& name,
                                           const std::optional<Platform::FileURL>& parent = std::nullopt);
    Result<Platform::FileURL> renameDestination(const Platform::FileURL& item, const QString& name) const;
    Result<Platform::FileURL> rename(const Platform::FileURL& item, const QString& name);
    Result<Platform::FileURL> rename(const Platform::FileURL& item, const Platform::FileURL& destination);
    // To the Trash; never deletes outright.
    Result<void> delete_(const Platform::FileURL& item);
    Result<Platform::FileURL> moveDestination(const Platform::FileURL& item, const Platform::FileURL& target) const;
    Result<Platform::FileURL> move(const Platform::FileURL& item, const Platform::FileURL& target);
    void place(const Platform::FileURL& item, const std::optional<Platform::FileURL>& anchor);
    Result<Platform::FileURL> duplicate(const Platform::FileURL& note);
    Result<QList<Platform::FileURL>> importFiles(const QList<Platform::FileURL>& urls,
                                                 const std::optional<Platform::FileURL>& target = std::nullopt);
    void restoreOperationState(const WorkspaceOrder& order, const QSet<QString>& expanded,
                               const std::optional<Platform::FileURL>& selection);
    static void revealInFinder(const Platform::FileURL& url);
    static void openInDefaultApp(const Platform::FileURL& url);

signals:
    void rootChanged();
    void treeChanged();
    void notesChanged();
    void contentGenerationChanged();
    void expandedChanged();
    void selectionChanged();
    void isLoadingChanged();
    void lastErrorChanged();
    void filterChanged();
    void orderChanged();
    void cloudStatesChanged();

private:
    using SweepHandle = std::shared_ptr<std::atomic<bool>>; // set when cancelled

    void startWatching(const Platform::FileURL& folder);
    void scheduleRescan();
    void stopWatcher();
    void startCloudSweep();
    void cancelCloudSweep();
    void clearCloudStates();
    void setCloudStatesIfChanged(const QHash<QString, CloudItemState>& states);
    void insertExpanded(const QString& path);
    // The tree and notes after an item moved from `from` to `to`: changed in
    // place where that can be told without reading the folder, else rescanned.
    void relocateInTree(const Platform::FileURL& from, const Platform::FileURL& to);
    void retargetState(const Platform::FileURL& from, const Platform::FileURL& to);
    void retargetOrder(const Platform::FileURL& from, const Platform::FileURL& to);
    void saveOrder();
    Result<void> validateRenameDestination(const Platform::FileURL& from, const Platform::FileURL& to) const;
    // Runs the probe's scan off the main thread and hands its result to
    // `finish` on the main thread, unless the workspace is gone by then.
    void scanOffMainThread(const CloudProbe& probe, const QList<Platform::FileURL>& urls,
                           std::function<void(const QHash<QString, CloudItemState>&)> finish);

    std::shared_ptr<Platform::Scheduler> m_scheduler;

    std::optional<Platform::FileURL> m_root;
    WorkspaceNode m_tree;
    // The last scan met a symbolic link: moves rescan (see `WorkspaceTree::relocate`).
    bool m_treeMetLinks = false;
    QList<MarkdownFile> m_notes;
    qint64 m_contentGeneration = 0;
    QSet<QString> m_expanded;
    std::optional<Platform::FileURL> m_selection;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
    QString m_filter;
    WorkspaceOrder m_order;
    QHash<QString, CloudItemState> m_cloudStates;

    std::unique_ptr<DirectoryWatcher> m_watcher;
    Platform::Cancellable m_rescanWork;
    OwnWrites m_ownWrites;
    // Standardized paths of notes announced as written while nothing stood there.
    QSet<QString> m_writtenWhileMissing;
    SweepHandle m_cloudSweep;
    bool m_cloudSweepAgain = false;
    CloudProbe m_cloudProbe;
};

} // namespace Editor
