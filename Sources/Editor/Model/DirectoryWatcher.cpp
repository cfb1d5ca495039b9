#include <Editor/Model/DirectoryWatcher.h>

#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QFile>
#include <QtCore/QHash>

#include <cerrno>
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

} // namespace

struct DirectoryWatcher::Stream {
    int inotify = -1;
    int wake = -1;
    QHash<int, QByteArray> folders; // watch descriptor to folder path

    ~Stream()
    {
        if (inotify >= 0)
            ::close(inotify);
        if (wake >= 0)
            ::close(wake);
    }

    void watchTree(const QByteArray& path, bool followLink)
    {
        const uint32_t mask = watchedEvents | IN_ONLYDIR | (followLink ? 0 : IN_DONT_FOLLOW);
        const int descriptor = ::inotify_add_watch(inotify, path.constData(), mask);
        if (descriptor < 0)
            return; // out of watches or gone: the rest still works
        folders.insert(descriptor, path);
        DIR* folder = ::opendir(path.constData());
        if (!folder)
            return;
        while (const dirent* entry = ::readdir(folder)) {
            if (isSkippedFolder(entry->d_name))
                continue;
            QByteArray child = path;
            if (!child.endsWith('/'))
                child += '/';
            child += entry->d_name;
            bool isFolder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isFolder = ::lstat(child.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (isFolder)
                watchTree(child, false);
        }
        ::closedir(folder);
    }

    // Reads the waiting events into `paths`; false when the stream broke.
    bool drain(QStringList& paths)
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t count = ::read(inotify, buffer, sizeof buffer);
            if (count < 0)
                return errno == EAGAIN || errno == EINTR;
            if (count == 0)
                return true;
            for (ssize_t offset = 0; offset < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += ssize_t(sizeof(inotify_event) + event->len);
                const auto folder = folders.constFind(event->wd);
                if (folder == folders.cend())
                    continue;
                QByteArray path = *folder;
                if (event->len > 0 && event->name[0] != '\0') {
                    if (!path.endsWith('/'))
                        path += '/';
                    path += event->name;
                }
                paths << QFile::decodeName(path);
                if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len > 0
                    && !isSkippedFolder(event->name)) {
                    watchTree(path, false);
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

DirectoryWatcher::~DirectoryWatcher() { stop(); }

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
        raw->watchTree(QFile::encodeName(m_url.standardized().path()), true);
        {
            std::lock_guard settled(m_lock);
            m_starting = false;
            if (raw->folders.isEmpty())
                m_stream.reset(); // nothing to watch: stopped
        }
        m_settled.notify_all();
        if (raw->folders.isEmpty())
            return;

        pollfd waits[2] = {{raw->inotify, POLLIN, 0}, {raw->wake, POLLIN, 0}};
        QStringList batch;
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

void DirectoryWatcher::receive(const QStringList& paths)
{
    if (shouldNotify(paths) && m_handler)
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
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return true;
    }
    return false;
}

} // namespace Editor
