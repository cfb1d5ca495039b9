#include <Editor/Model/DirectoryWatcher.h>

#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QFile>
#include <QtCore/QHash>

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Editor {

namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                                   | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Hidden folders and the ignored ones never reach the tree, so their
// changes are not watched at all (that also spares inotify watches).
bool isSkippedFolder(const char* name)
{
    return name[0] == '.' || WorkspaceTree::ignoredNames().contains(QFile::decodeName(name));
}

std::mutex faultMutex;
DirectoryWatcher::InjectedFault injectedFault;

DirectoryWatcher::InjectedFault currentFault()
{
    std::lock_guard lock(faultMutex);
    return injectedFault;
}

// Takes the one-shot overflow out of the injected fault.
bool takeInjectedOverflow()
{
    std::lock_guard lock(faultMutex);
    return std::exchange(injectedFault.overflowNextRead, false);
}

} // namespace

void DirectoryWatcher::setInjectedFault(const InjectedFault& fault)
{
    std::lock_guard lock(faultMutex);
    injectedFault = fault;
}

struct DirectoryWatcher::Batch {
    QStringList paths;
    bool lostEvents = false; // changes may have gone unreported: rescan whatever the paths say

    bool isEmpty() const { return paths.isEmpty() && !lostEvents; }
    void clear()
    {
        paths.clear();
        lostEvents = false;
    }
};

struct DirectoryWatcher::Stream {
    int inotify = -1;
    int wake = -1;
    QByteArray root;
    QHash<int, QByteArray> folders; // watch descriptor to folder path
    bool warnedAboutWatches = false;

    ~Stream()
    {
        if (inotify >= 0)
            ::close(inotify);
        if (wake >= 0)
            ::close(wake);
    }

    // Watches the folder and every folder below it. `found`, when given,
    // receives the path of every entry met on the way: a folder that
    // appears may already hold notes whose own events came before its watch.
    // False when a folder that still exists could not be watched.
    bool watchTree(const QByteArray& path, bool followLink, QStringList* found)
    {
        const uint32_t mask = watchedEvents | IN_ONLYDIR | (followLink ? 0 : IN_DONT_FOLLOW);
        const int descriptor = currentFault().refuseWatches ? (errno = ENOSPC, -1)
                                                            : ::inotify_add_watch(inotify, path.constData(), mask);
        if (descriptor < 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return true; // gone again: its disappearance is an event of its own
            if (!warnedAboutWatches) {
                warnedAboutWatches = true;
                qWarning("Kelvo: cannot watch the folder %s for changes (%s)%s", path.constData(), std::strerror(error),
                         error == ENOSPC ? "; the per-user inotify watch limit (fs.inotify.max_user_watches) is "
                                           "reached, so changes there are seen only by full rescans"
                                         : "");
            }
            return false;
        }
        folders.insert(descriptor, path);
        DIR* folder = ::opendir(path.constData());
        if (!folder)
            return true;
        bool watchedAll = true;
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            QByteArray child = path;
            if (!child.endsWith('/'))
                child += '/';
            child += entry->d_name;
            if (found)
                *found << QFile::decodeName(child);
            if (isSkippedFolder(entry->d_name))
                continue;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info { };
                isFolder = ::lstat(child.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder)
                watchedAll = watchTree(child, false, found) && watchedAll;
        }
        ::closedir(folder);
        return watchedAll;
    }

    // Reads the waiting events into the batch; false when the stream broke.
    bool drain(Batch& batch)
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t count = ::read(inotify, buffer, sizeof buffer);
            if (count < 0)
                return errno == EAGAIN || errno == EINTR;
            if (count == 0)
                return true;
            if (takeInjectedOverflow()) {
                // What the kernel does when its queue is full: the events are
                // dropped and one overflow event stands for them.
                auto* overflow = reinterpret_cast<inotify_event*>(buffer);
                overflow->wd = -1;
                overflow->mask = IN_Q_OVERFLOW;
                overflow->cookie = 0;
                overflow->len = 0;
                count = sizeof(inotify_event);
            }
            for (ssize_t offset = 0; offset < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Folders made during the lost events may have no watch yet.
                    batch.lostEvents = true;
                    watchTree(root, true, nullptr);
                    continue;
                }
                const auto folder = folders.constFind(event->wd);
                if (folder == folders.cend())
                    continue;
                QByteArray path = *folder;
                if (event->len > 0 && event->name[0] != '\0') {
                    if (!path.endsWith('/'))
                        path += '/';
                    path += event->name;
                }
                batch.paths << QFile::decodeName(path);
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0
                    && !isSkippedFolder(event->name)) {
                    if (!watchTree(path, false, &batch.paths))
                        batch.lostEvents = true;
                }
                if (event->mask & IN_IGNORED)
                    folders.remove(event->wd);
            }
        }
    }
};

DirectoryWatcher::DirectoryWatcher(const Platform::FileURL& url, OwnWriteTest isOwnWrite, Handler handler)
    : m_url(url)
    , m_isOwnWrite(std::move(isOwnWrite))
    , m_handler(std::move(handler))
{
}

DirectoryWatcher::~DirectoryWatcher()
{
    stop();
}

void DirectoryWatcher::start()
{
    std::lock_guard guard(m_lock);
    if (m_stream || m_starting || m_thread.joinable())
        return;
    m_starting = true;
    auto stream = std::make_unique<Stream>();
    stream->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    stream->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stream->inotify < 0 || stream->wake < 0) {
        m_starting = false;
        return; // the watcher stays stopped
    }
    Stream* raw = stream.get();
    m_stream = std::move(stream);
    m_thread = std::thread([this, raw] {
        raw->root = m_url.standardized().systemPath();
        // Folders refused here are warned about; the workspace has just scanned.
        raw->watchTree(raw->root, true, nullptr);
        // Read before the lock is left: with nothing to watch the stream is
        // freed here, and `raw` with it.
        const bool nothingToWatch = raw->folders.isEmpty();
        {
            std::lock_guard settled(m_lock);
            m_starting = false;
            if (nothingToWatch)
                m_stream.reset(); // nothing to watch: stopped
        }
        m_settled.notify_all();
        if (nothingToWatch)
            return;

        pollfd waits[2] = {{raw->inotify, POLLIN, 0}, {raw->wake, POLLIN, 0}};
        Batch batch;
        bool coalescing = false; // within the latency of the last delivered batch
        for (;;) {
            const int timeout = coalescing ? int(latency.count()) : -1;
            const int ready = ::poll(waits, 2, timeout);
            if (ready < 0 && errno != EINTR)
                return;
            if (waits[1].revents & POLLIN)
                return; // stopped
            if (ready > 0 && (waits[0].revents & POLLIN)) {
                if (!raw->drain(batch))
                    return;
                if (!coalescing && !batch.isEmpty()) {
                    receive(batch);
                    batch.clear();
                    coalescing = true;
                }
                continue;
            }
            // The latency ran out: deliver what gathered meanwhile.
            if (!batch.isEmpty()) {
                receive(batch);
                batch.clear();
            } else {
                coalescing = false;
            }
        }
    });
}

void DirectoryWatcher::stop()
{
    std::thread thread;
    {
        std::unique_lock guard(m_lock);
        m_settled.wait(guard, [this] { return !m_starting; });
        if (m_stream && m_stream->wake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_stream->wake, &one, sizeof one);
        }
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // stopped from its own handler: it ends by itself
        else
            thread.join();
    }
    std::lock_guard guard(m_lock);
    m_stream.reset();
}

bool DirectoryWatcher::isRunning() const
{
    std::unique_lock guard(m_lock);
    m_settled.wait(guard, [this] { return !m_starting; });
    return m_stream != nullptr;
}

void DirectoryWatcher::receive(const Batch& batch)
{
    if ((batch.lostEvents || shouldNotify(batch.paths)) && m_handler)
        m_handler();
}

bool DirectoryWatcher::shouldNotify(const QStringList& paths) const
{
    for (const QString& path : paths) {
        const qsizetype slash = path.lastIndexOf(u'/');
        const QStringView name = QStringView(path).mid(slash + 1);
        if (name.startsWith(u'.'))
            continue;
        if (m_isOwnWrite && m_isOwnWrite(path))
            continue;
        if (path.endsWith(QStringLiteral(".md")))
            return true;
        struct stat info { };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return true;
    }
    return false;
}

} // namespace Editor
