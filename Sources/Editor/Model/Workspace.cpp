/*
 * Keeps the state of one open folder (tree, notes, order, expansion, selection, cloud states) and
 * signals its changes. `open` sets the root, loads the order, scans through `rescan` and then
 * starts the watcher, whose events come back to the main thread as a delayed `rescan`. A rescan, a
 * relocation and a close raise `m_contentGeneration`, by which a cloud scan in the background can
 * tell that the note list has changed since it began. Background work gets copies and returns
 * through `onMainThread`; the watcher's callback reads only `m_ownWrites`, which has its own lock.
 */
#include <Editor/Model/Workspace.h>

#include <Editor/Model/WorkspaceScanAhead.h>

#include <Platform/Core/BackgroundPool.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace Editor {

namespace {

// The tree shown while no folder is open: a bare node for "/" without children; nothing is read
// from disk for it.
WorkspaceNode defaultTree()
{
    return WorkspaceNode{Platform::FileURL(QStringLiteral("/")), true, false, {}};
}

bool isFolder(const Platform::FileURL& url)
{
    struct stat info { };
    return ::stat(url.systemPath().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool existsFollowingLinks(const Platform::FileURL& url)
{
    struct stat info { };
    return ::stat(url.systemPath().constData(), &info) == 0;
}

// Looks at the entry itself, not at what it links to: a link whose target is gone still occupies
// its name, and `uniqueName` must not hand that name out.
bool entryExists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Work handed back to the main thread; the pointer is checked there, so a
// workspace released meanwhile is never touched.
void onMainThread(std::function<void()> work)
{
    // Queued even when the caller is already on the main thread, so the work runs from the event
    // loop and not inside the call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

} // namespace

Workspace::CloudProbe::CloudProbe()
    : isInCloud([](const Platform::FileURL& url) { return ICloudDrive::contains(url); })
    , scan([](const QList<Platform::FileURL>& urls) { return ICloudDrive::states(urls); })
{
}

Workspace::CloudProbe::CloudProbe(std::function<bool(const Platform::FileURL&)> isInCloud,
                                  std::function<QHash<QString, CloudItemState>(const QList<Platform::FileURL>&)> scan)
    : isInCloud(std::move(isInCloud))
    , scan(std::move(scan))
{
}

Workspace::Workspace(std::shared_ptr<Platform::Scheduler> scheduler, const std::optional<Platform::FileURL>& root,
                     QObject* parent)
    : QObject(parent)
    , m_scheduler(std::move(scheduler))
    , m_tree(defaultTree())
    , m_ownWrites(Platform::Scheduler::seconds(ownWriteWindow), [scheduler = std::weak_ptr(m_scheduler)] {
        // The clock holds the scheduler weakly and so does not keep it alive; once it is gone the
        // time reads zero. The capture reads `m_scheduler`, so that member must be initialised
        // before `m_ownWrites`.
        const auto clock = scheduler.lock();
        return clock ? clock->now() : Platform::Scheduler::Duration::zero();
    })
{
    if (root)
        open(*root);
}

Workspace::~Workspace()
{
    // The watcher's filter holds a plain pointer to `m_ownWrites`, so it has to stop before the
    // members are destroyed.
    stopWatcher();
    cancelCloudSweep();
}

void Workspace::setFilter(const QString& filter)
{
    m_filter = filter;
    emit filterChanged();
}

void Workspace::setOrder(const WorkspaceOrder& order)
{
    m_order = order;
    emit orderChanged();
}

void Workspace::open(const Platform::FileURL& url)
{
    const Platform::FileURL folder = url.standardized();
    // Checked before anything changes: when the folder cannot be read, the one open so far stays
    // open and watched, and only the error is set.
    if (::access(folder.systemPath().constData(), R_OK) != 0) {
        m_lastError = QStringLiteral("Kelvo cannot read ") + folder.path() + u'.';
        emit lastErrorChanged();
        return;
    }
    m_root = folder;
    emit rootChanged();
    m_selection.reset();
    emit selectionChanged();
    m_expanded = QSet<QString>{folder.path()};
    emit expandedChanged();

    // Must come before the scan, which builds the tree in this order.
    m_order = WorkspaceOrder::load(folder);
    emit orderChanged();

    rescan();
    startWatching(folder);
}

void Workspace::rescan()
{
    // A rescan scheduled before `close` can still fire; without a root it ends here.
    if (!m_root)
        return;
    m_isLoading = true;
    emit isLoadingChanged();

    // A launch's folder was scanned while its window was made.
    auto scannedAhead = WorkspaceScanAhead::take(*m_root, m_order, &m_treeMetLinks);
    // Either way `m_treeMetLinks` is passed by address, and `relocateInTree` later hands its value
    // to `relocate`, so it belongs to the tree built here.
    m_tree = scannedAhead ? std::move(*scannedAhead) : WorkspaceTree::build(*m_root, maxDepth, m_order, &m_treeMetLinks);
    emit treeChanged();
    QList<MarkdownFile> notes;
    const auto files = WorkspaceTree::files(m_tree);
    notes.reserve(files.size());
    for (const auto& file : files)
        notes.append(MarkdownFile(file.url));
    m_notes = std::move(notes);
    emit notesChanged();
    // Marks the note list as new; a cloud scan begun under the former number knows by it that its
    // list is out of date.
    ++m_contentGeneration;
    emit contentGenerationChanged();

    m_isLoading = false;
    emit isLoadingChanged();
    // Follows links, so a selected link whose target has gone is deselected too.
    if (m_selection && !existsFollowingLinks(*m_selection)) {
        m_selection.reset();
        emit selectionChanged();
    }
    // Last, because the sweep copies `m_notes` and notes the generation as it starts.
    refreshCloudStates();
}

// Moves one item within the tree and note list already in memory, which spares a full scan. When
// there is no root or `relocate` reports false, it falls back to `rescan`.
void Workspace::relocateInTree(const Platform::FileURL& from, const Platform::FileURL& to)
{
    if (!m_root || !WorkspaceTree::relocate(m_tree, m_notes, from, to, maxDepth, m_order, m_treeMetLinks)) {
        rescan();
        return;
    }
    // As a rescan announces, without the loading it does not do.
    emit treeChanged();
    emit notesChanged();
    ++m_contentGeneration;
    emit contentGenerationChanged();
    if (m_selection && !existsFollowingLinks(*m_selection)) {
        m_selection.reset();
        emit selectionChanged();
    }
    refreshCloudStates();
}

void Workspace::close()
{
    // Both come first, so that neither a watcher event nor a sweep's late result works on the
    // state being emptied below.
    stopWatcher();
    cancelCloudSweep();
    m_root.reset();
    emit rootChanged();
    m_order = WorkspaceOrder();
    emit orderChanged();
    m_cloudStates.clear();
    emit cloudStatesChanged();
    m_tree = defaultTree();
    emit treeChanged();
    m_notes.clear();
    emit notesChanged();
    ++m_contentGeneration;
    emit contentGenerationChanged();
    m_expanded.clear();
    emit expandedChanged();
    m_selection.reset();
    emit selectionChanged();
}

QString Workspace::displayName() const
{
    return m_root ? m_root->lastPathComponent() : QStringLiteral("Kelvo");
}

void Workspace::report(const QString& description)
{
    m_lastError = description;
    emit lastErrorChanged();
}

void Workspace::clearError()
{
    m_lastError.reset();
    emit lastErrorChanged();
}

std::optional<WorkspaceNode> Workspace::filteredTree() const
{
    return WorkspaceTree::filtered(m_tree, m_filter);
}

// Watching -------------------------------------------------------------------

void Workspace::noteWrittenHere(const Platform::FileURL& url)
{
    m_ownWrites.record(url);
    // A note deleted behind the editor and written again: the watcher takes
    // the write for ours and stays quiet, while the scan that saw the note
    // go has already dropped it from the list.
    const QString path = url.standardized().path();
    // A call that finds no file only remembers the path. A later call that finds the file there
    // takes the path out again and checks whether the list has lost the note.
    if (!QFileInfo::exists(path)) {
        m_writtenWhileMissing.insert(path);
        return;
    }
    // Ordinary saves end here, without the search through all notes.
    if (!m_writtenWhileMissing.remove(path))
        return;
    const bool listed = std::any_of(m_notes.cbegin(), m_notes.cend(),
                                    [&](const MarkdownFile& note) { return note.url().path() == path; });
    // Files a scan would leave out, such as those in hidden folders, are no reason to scan again.
    if (!listed && listsAsNote(url))
        scheduleRescan();
}

void Workspace::stopWatcher()
{
    if (m_watcher) {
        m_watcher->stop();
        m_watcher.reset();
    }
}

void Workspace::startWatching(const Platform::FileURL& folder)
{
    stopWatcher();
    // Cleared only after the old watcher has stopped, so writes recorded for the former folder do
    // not silence events in the new one.
    m_ownWrites.removeAll();
    m_writtenWhileMissing.clear();
    QPointer<Workspace> self(this);
    OwnWrites* ownWrites = &m_ownWrites; // outlives the watcher, which is stopped first
    m_watcher = std::make_unique<DirectoryWatcher>(
        folder, [ownWrites](const QString& path) { return ownWrites->isOwn(path); },
        [self] {
            onMainThread([self] {
                if (self)
                    self->scheduleRescan();
            });
        });
    m_watcher->start();
}

void Workspace::scheduleRescan()
{
    m_rescanWork = m_scheduler->schedule(Platform::Scheduler::seconds(rescanDelay), [this] { rescan(); });
}

// Expansion and selection ------------------------------------------------------

bool Workspace::isExpanded(const Platform::FileURL& url) const
{
    return m_expanded.contains(url.standardized().path());
}

void Workspace::setExpanded(const Platform::FileURL& url, bool expanded)
{
    // Paths are kept in standardized form, and `isExpanded` asks with the same form, so different
    // spellings of one folder meet in one entry.
    const QString path = url.standardized().path();
    if (expanded)
        m_expanded.insert(path);
    else
        m_expanded.remove(path);
    emit expandedChanged();
}

void Workspace::collapseAll()
{
    if (!m_root)
        return;
    m_expanded = QSet<QString>{m_root->path()};
    emit expandedChanged();
}

void Workspace::restoreExpanded(const QSet<QString>& paths)
{
    // Taken as given: a path that is not standardized would stay in the set without `isExpanded`
    // finding it.
    m_expanded = paths;
    emit expandedChanged();
}

void Workspace::insertExpanded(const QString& path)
{
    m_expanded.insert(path);
    emit expandedChanged();
}

void Workspace::expandAncestors(const Platform::FileURL& item)
{
    if (!m_root)
        return;
    for (const auto& url : WorkspaceTree::path(item, m_tree)) {
        if (url.path() != m_root->path())
            insertExpanded(url.path());
    }
    // Added whatever the tree search gave, so the root is expanded even when the item is not in
    // the tree.
    insertExpanded(m_root->path());
}

void Workspace::select(const std::optional<Platform::FileURL>& url)
{
    m_selection = url ? std::optional(url->standardized()) : std::nullopt;
    // Sent before the ancestors expand, so a listener may find the selected item's folders still
    // closed.
    emit selectionChanged();
    if (url)
        expandAncestors(*url);
}

// iCloud states ----------------------------------------------------------------

bool Workspace::isInICloud() const
{
    return m_root && m_cloudProbe.isInCloud && m_cloudProbe.isInCloud(*m_root);
}

void Workspace::cancelCloudSweep()
{
    // The flag does not stop the scan. The sweep's completion holds the same flag, sees it set and
    // drops the result, even after the member has been reset here.
    if (m_cloudSweep)
        m_cloudSweep->store(true);
    m_cloudSweep.reset();
    m_cloudSweepAgain = false;
}

void Workspace::clearCloudStates()
{
    cancelCloudSweep();
    if (!m_cloudStates.isEmpty()) {
        m_cloudStates.clear();
        emit cloudStatesChanged();
    }
}

void Workspace::setCloudStatesIfChanged(const QHash<QString, CloudItemState>& states)
{
    if (states == m_cloudStates)
        return;
    m_cloudStates = states;
    emit cloudStatesChanged();
}

void Workspace::refreshCloudStates()
{
    if (!isInICloud()) {
        clearCloudStates();
        return;
    }
    // One sweep runs at a time. Requests made meanwhile, however many, become a single repeat when
    // it ends.
    if (m_cloudSweep) {
        m_cloudSweepAgain = true;
        return;
    }
    startCloudSweep();
}

void Workspace::scanOffMainThread(const CloudProbe& probe, const QList<Platform::FileURL>& urls,
                                  std::function<void(const QHash<QString, CloudItemState>&)> finish)
{
    // The worker uses only its copies of the probe and the URLs. `finish` runs on the main thread
    // and only while the workspace exists, which is why callers may capture `this` in it.
    QPointer<Workspace> self(this);
    Platform::Background::start([self, probe, urls, finish = std::move(finish)] {
        auto states = probe.scan ? probe.scan(urls) : QHash<QString, CloudItemState>();
        onMainThread([self, finish, states = std::move(states)] {
            if (self)
                finish(states);
        });
    });
}

void Workspace::startCloudSweep()
{
    QList<Platform::FileURL> urls;
    urls.reserve(m_notes.size());
    for (const auto& note : m_notes)
        urls.append(note.url());
    // Returns before `m_cloudSweep` is set; otherwise no completion would ever reset it and later
    // refreshes would wait for good.
    if (urls.isEmpty()) {
        if (!m_cloudStates.isEmpty()) {
            m_cloudStates.clear();
            emit cloudStatesChanged();
        }
        return;
    }
    const qint64 generation = m_contentGeneration;
    auto sweep = std::make_shared<std::atomic<bool>>(false);
    m_cloudSweep = sweep;
    scanOffMainThread(m_cloudProbe, urls, [this, sweep, generation](const QHash<QString, CloudItemState>& states) {
        if (sweep->load())
            return; // cancelled meanwhile: the result is dropped
        // Reset before the refresh below, which would otherwise see a sweep under way and merely
        // ask for a repeat.
        m_cloudSweep.reset();
        // The notes changed during the scan. The result is still shown, and a second sweep over
        // the new list follows.
        if (m_contentGeneration != generation)
            m_cloudSweepAgain = true;
        setCloudStatesIfChanged(states);
        if (m_cloudSweepAgain) {
            m_cloudSweepAgain = false;
            refreshCloudStates();
        }
    });
}

// Scans at once, in place of any sweep under way, and calls `done` when finished. Outside iCloud
// `done` runs before this returns; otherwise it runs later on the main thread, and not at all if
// the workspace is gone by then.
void Workspace::refreshCloudStatesNow(std::function<void()> done)
{
    if (!isInICloud()) {
        clearCloudStates();
        if (done)
            done();
        return;
    }
    cancelCloudSweep();
    const qint64 generation = m_contentGeneration;
    QList<Platform::FileURL> urls;
    for (const auto& note : m_notes)
        urls.append(note.url());
    scanOffMainThread(m_cloudProbe, urls, [this, generation, done](const QHash<QString, CloudItemState>& states) {
        // Unlike a sweep, this drops a result for an older list and starts a new sweep; `done`
        // then runs before that sweep's states are in.
        if (m_contentGeneration == generation)
            setCloudStatesIfChanged(states);
        else
            refreshCloudStates();
        if (done)
            done();
    });
}

std::optional<CloudItemState> Workspace::cloudState(const Platform::FileURL& url) const
{
    const auto found = m_cloudStates.constFind(url.standardized().path());
    // No entry means no state is known for the item, as before the first sweep has ended or
    // outside iCloud.
    if (found == m_cloudStates.cend())
        return std::nullopt;
    return *found;
}

// Paths and names ----------------------------------------------------------------

bool Workspace::contains(const Platform::FileURL& url) const
{
    return m_root && Platform::FileSystem::liesInside(url, *m_root);
}

bool Workspace::linksOutside(const Platform::FileURL& url) const
{
    // Not the opposite of `contains`: without a root both are false.
    return m_root && Platform::FileSystem::leadsOutside(url, *m_root);
}

bool Workspace::listsAsNote(const Platform::FileURL& url) const
{
    if (!m_root || !MarkdownFile(url).isMarkdown())
        return false;
    const Platform::FileURL standardized = url.standardized();
    // Only the parent's links are resolved. The last name stays as it is, so a note that is itself
    // a link is judged by where it stands, not by its target.
    const QString parent = standardized.deletingLastPathComponent().resolvingSymlinks().standardized().path();
    const QString root = m_root->standardized().resolvingSymlinks().path();
    if (!Platform::isPathInside(parent, root))
        return false;
    // Checks every folder below the root as well as the file: for root "/n" and parent "/n/a/b"
    // the names are "a", "b" and the file's own. One hidden or ignored name is enough to refuse.
    QStringList names = parent.sliced(root.size()).split(u'/', Qt::SkipEmptyParts);
    names.append(standardized.lastPathComponent());
    return std::none_of(names.cbegin(), names.cend(), [](const QString& name) {
        return name.startsWith(u'.') || WorkspaceTree::ignoredNames().contains(name);
    });
}

bool Workspace::containsEntry(const QUrl& url) const
{
    if (!url.isLocalFile())
        return false;
    const auto location = Platform::FileURL::fromQUrl(url);
    return location && containsEntry(*location);
}

bool Workspace::containsEntry(const Platform::FileURL& url) const
{
    if (!m_root)
        return false;
    // Resolves only the folder holding the entry, so a link that stands inside the workspace
    // counts as inside wherever it points.
    const QString parent = url.deletingLastPathComponent().resolvingSymlinks().standardized().path();
    const QString root = m_root->resolvingSymlinks().standardized().path();
    return Platform::isPathInside(parent, root);
}

int Workspace::depth(const Platform::FileURL& url) const
{
    if (!m_root)
        return 0;
    // Items directly in the root have depth 0: for root "/a/b", "/a/b/c/d.md" has two components
    // more, less one gives 1. The root itself would give -1 and is raised to 0.
    const qsizetype count = url.standardized().pathComponents().size() - m_root->pathComponents().size() - 1;
    return int(std::max<qsizetype>(count, 0));
}

QString Workspace::relativePath(const Platform::FileURL& url) const
{
    if (!m_root)
        return url.lastPathComponent();
    // The closing slash keeps root "/notes" from matching "/notes2/x.md". A path outside the root,
    // and the root's own path, come back whole.
    QString prefix = m_root->path();
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    const QString path = url.standardized().path();
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

std::optional<Platform::FileURL> Workspace::directoryDestination(const Platform::FileURL& target) const
{
    if (!m_root || !contains(target))
        return std::nullopt;
    const Platform::FileURL resolved = target.resolvingSymlinks().standardized();
    if (!isFolder(resolved))
        return std::nullopt;
    const QString rootPath = m_root->resolvingSymlinks().standardized().path();
    if (resolved.path() == rootPath)
        return m_root;
    // Puts the folder back under the root as it was opened, so it matches the tree's paths. With
    // "/notes" leading to "/data/notes", the folder "/data/notes/a" becomes "/notes/a"; the extra
    // 1 skips the slash.
    return m_root->appending(resolved.path().mid(rootPath.size() + 1));
}

// Gives the selected folder, or the folder holding the selected note. With a root open it falls
// back to that root when the selection is missing, gone from disk or outside.
std::optional<Platform::FileURL> Workspace::creationDirectory() const
{
    if (!m_root)
        return std::nullopt;
    if (!m_selection || !contains(*m_selection))
        return m_root;
    const Platform::FileURL resolved = m_selection->resolvingSymlinks();
    struct stat info { };
    if (::stat(resolved.systemPath().constData(), &info) != 0)
        return m_root;
    const Platform::FileURL folder = S_ISDIR(info.st_mode) ? *m_selection : m_selection->deletingLastPathComponent();
    if (auto destination = directoryDestination(folder))
        return destination;
    return m_root;
}

std::optional<Platform::FileURL> Workspace::creationFolderLeadingOutside() const
{
    if (!m_root || !m_selection || !linksOutside(*m_selection))
        return std::nullopt;
    struct stat info { };
    const bool isFolder
        = ::stat(m_selection->resolvingSymlinks().systemPath().constData(), &info) == 0 && S_ISDIR(info.st_mode);
    const Platform::FileURL folder = isFolder ? *m_selection : m_selection->deletingLastPathComponent();
    // A selected note that is itself a link leading outside does not count as long as its folder
    // lies within; new items would go into that folder.
    if (folder.standardized() == m_root->standardized() || !linksOutside(folder))
        return std::nullopt;
    return folder;
}

QString Workspace::uniqueName(const QString& base, const QString& extension,
                              const std::optional<Platform::FileURL>& folder) const
{
    const Platform::FileURL place = folder ? *folder : m_root ? *m_root : Platform::FileURL(QDir::homePath());
    QString stem = base.trimmed();
    if (stem.isEmpty())
        stem = QStringLiteral("Untitled");
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    QString candidate = stem + suffix;
    // Counting starts at 2: when "Note.md" is taken, "Note 2.md" is tried next, then "Note 3.md".
    for (int number = 2; entryExists(place.appending(candidate).path()); ++number)
        candidate = stem + u' ' + QString::number(number) + suffix;
    return candidate;
}

QList<WorkspaceFolder> Workspace::folders() const
{
    if (!m_root)
        return {};
    return WorkspaceFolder::listing(m_tree, *m_root);
}

QStringList Workspace::wikiNames() const
{
    QStringList names;
    names.reserve(m_notes.size());
    for (const auto& note : m_notes)
        names << note.name();
    return names;
}

std::optional<Platform::FileURL> Workspace::urlForWikiName(const QString& name) const
{
    const QString wanted = name.toLower();
    for (const auto& note : m_notes) {
        if (note.name().toLower() == wanted)
            return note.url();
    }
    // A second pass, so that a name matching as written wins over one matching with hyphens,
    // wherever the two stand in the list. Only the note's spaces are turned: "my-note" finds "My
    // Note", but "my note" does not find "my-note".
    for (const auto& note : m_notes) {
        if (note.name().toLower().replace(u' ', u'-') == wanted)
            return note.url();
    }
    return std::nullopt;
}

} // namespace Editor
