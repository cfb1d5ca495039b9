#include "Platform/Core/FileSystem.h"
#include "Platform/Core/FolderNames.h"
#include "Platform/Core/CrashProbe.h"
#include "Platform/Core/DisplayNames.h"
#include "Platform/Core/LineLog.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Platform {

FileSystemError FileSystemError::fromErrno(int errorNumber, const QString& path)
{
    Code code = Code::ioError;
    switch (errorNumber) {
    case ENOENT:
        code = Code::notFound;
        break;
    case EACCES:
    case EPERM:
        code = Code::permissionDenied;
        break;
    case EEXIST:
    case ENOTEMPTY:
        code = Code::alreadyExists;
        break;
    case ENOSPC:
    case EDQUOT:
        code = Code::noSpace;
        break;
    case EISDIR:
        code = Code::isDirectory;
        break;
    case ENOTDIR:
        code = Code::notDirectory;
        break;
    case EROFS:
        code = Code::readOnlyFileSystem;
        break;
    case EXDEV:
        code = Code::crossDevice;
        break;
    default:
        break;
    }
    return FileSystemError{code, errorNumber, path};
}

QString FileSystemError::localizedDescription() const
{
    QString name = FileURL(path).lastPathComponent();
    if (name.isEmpty())
        name = path;
    name.replace(QChar(u'\0'), QChar(u'\u2400')); // the NUL shown as its symbol
    // An alert holds one line of name however long the file's is.
    name = DisplayNames::shortened(name);
    if (path.contains(QChar(u'\0')))
        return QStringLiteral("“%1” is no file name: it holds a NUL character.").arg(name);
    switch (code) {
    case Code::notFound:
        return QStringLiteral("The file “%1” doesn’t exist.").arg(name);
    case Code::permissionDenied:
        return QStringLiteral("You don’t have permission to access the file “%1”.").arg(name);
    case Code::alreadyExists:
        return QStringLiteral("An item named “%1” already exists.").arg(name);
    case Code::noSpace:
        return QStringLiteral("There isn’t enough space to save the file “%1”.").arg(name);
    case Code::isDirectory:
        return QStringLiteral("“%1” is a folder.").arg(name);
    case Code::notDirectory:
        return QStringLiteral("A part of the path of “%1” is not a folder.").arg(name);
    case Code::readOnlyFileSystem:
        return QStringLiteral("The volume holding “%1” is read only.").arg(name);
    case Code::crossDevice:
        return QStringLiteral("“%1” couldn’t be moved because the destination is on another volume.").arg(name);
    case Code::trashFailed:
        return QStringLiteral("“%1” couldn’t be moved to the Trash.").arg(name);
    case Code::readOnly:
        return QStringLiteral("The file “%1” is read-only.").arg(name);
    case Code::changedMeanwhile:
        return QStringLiteral("The file “%1” was changed by another program while it was being saved.").arg(name);
    case Code::notRegularFile:
        return QStringLiteral("“%1” is not a regular file (it may be a pipe, a device or a link), so Kelvo "
                              "leaves it as it is.")
            .arg(name);
    case Code::leadsOutside:
        return QStringLiteral("“%1” is reached through a link that leads elsewhere, so Kelvo writes nothing there.")
            .arg(name);
    case Code::ioError:
        break;
    }
    // What the readers and the copy give for a pipe, a socket or a device.
    if (errorNumber == ENOTSUP)
        return QStringLiteral("“%1” is not a regular file (it may be a pipe or a device), so Kelvo does not read it.")
            .arg(name);
    if (errorNumber != 0)
        return QStringLiteral("The file “%1” couldn’t be accessed (%2).")
            .arg(name, QString::fromLocal8Bit(std::strerror(errorNumber)));
    return QStringLiteral("The file “%1” couldn’t be accessed.").arg(name);
}

namespace FileSystem {

namespace {

std::mutex faultMutex;
InjectedWriteFault injectedFault;
InjectedRenameFault injectedRenameFault;

InjectedWriteFault currentFault()
{
    std::lock_guard lock(faultMutex);
    return injectedFault;
}

InjectedRenameFault currentRenameFault()
{
    std::lock_guard lock(faultMutex);
    return injectedRenameFault;
}

std::unexpected<FileSystemError> failure(int errorNumber, const QString& path)
{
    return std::unexpected(FileSystemError::fromErrno(errorNumber, path));
}

// The refusal of a path no system call may see (see FileURL::holdsNul).
std::optional<std::unexpected<FileSystemError>> refused(const FileURL& item)
{
    if (item.holdsNul())
        return failure(EINVAL, item.path());
    return std::nullopt;
}

// Closes a descriptor on every path out of a function.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports the close's own failure (deferred write errors
    // of some file systems only show here).
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

int openRetrying(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.constData(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The process umask, read without changing it (calling umask() to read it
// would race with other threads creating files).
mode_t currentUmask()
{
    // /proc files report a size of zero: read until the end.
    QByteArray status;
    Descriptor file(openRetrying("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char buffer[4096];
    ssize_t count;
    while (file.isValid() && (count = ::read(file.get(), buffer, sizeof buffer)) != 0) {
        if (count < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        status.append(buffer, count);
    }
    const qsizetype line = status.indexOf("\nUmask:");
    if (line >= 0) {
        const qsizetype start = line + 7;
        const qsizetype end = status.indexOf('\n', start);
        bool ok = false;
        const uint mask = status.mid(start, end < 0 ? -1 : end - start).trimmed().toUInt(&ok, 8);
        if (ok)
            return mask & 0777;
    }
    return 022;
}

// Writes everything, or gives the errno of the failure. `limit` stops the
// write early for injected faults.
int writeAll(int fd, QByteArrayView bytes, std::optional<qint64> limit)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        qint64 chunk = bytes.size() - written;
        if (limit) {
            if (written >= *limit)
                return EIO;
            chunk = std::min(chunk, *limit - written);
        }
        const ssize_t result = ::write(fd, bytes.data() + written, size_t(chunk));
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += result;
    }
    return 0;
}

int syncRetrying(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// A folder's fsync makes a rename or a new entry durable. Some file systems
// refuse fsync on folders (EINVAL); the entry is in place by then, so that
// is not a failure of the operation.
void syncFolder(int folderFd)
{
    const int error = syncRetrying(folderFd);
    if (error != 0 && error != EINVAL && error != ENOTSUP)
        qWarning("Could not sync a folder: %s", std::strerror(error));
}

QString randomSuffix()
{
    static constexpr char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString suffix(6, Qt::Uninitialized);
    for (QChar& character : suffix)
        character = QChar(alphabet[QRandomGenerator::global()->bounded(62)]);
    return suffix;
}

QString defaultTemporaryName(const FileURL& destination)
{
    return u'.' + destination.lastPathComponent() + QStringLiteral(".kelvo-write");
}

} // namespace

bool liesInside(const FileURL& item, const FileURL& folder)
{
    if (item.isEmpty() || folder.isEmpty())
        return false;
    return isPathInside(item.standardized().resolvingSymlinks().path(),
                        folder.standardized().resolvingSymlinks().path());
}

bool leadsOutside(const FileURL& item, const FileURL& folder)
{
    if (item.isEmpty() || folder.isEmpty())
        return false;
    return isPathInside(item.standardized().path(), folder.standardized().path()) && !liesInside(item, folder);
}

// Link texts are joined without cleaning "..", so the kernel resolves them
// as it would.
std::expected<FileURL, FileSystemError> followingLinks(const FileURL& target)
{
    if (const auto refusal = refused(target))
        return *refusal;
    FileURL current = target;
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray path = current.systemPath();
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        QByteArray destination(qsizetype(info.st_size > 0 ? info.st_size : 255) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(path.constData(), destination.data(), size_t(destination.size()));
        if (length < 0)
            return failure(errno, target.path());
        if (length >= destination.size())
            return failure(ENAMETOOLONG, target.path()); // the link changed meanwhile
        destination.truncate(length);
        const QString text = QFile::decodeName(destination);
        current = text.startsWith(u'/') ? FileURL(text) : current.deletingLastPathComponent().appending(text);
    }
    return failure(ELOOP, target.path());
}

QStringList namesEndingWith(const QString& folder, QStringView suffix, QDir::Filters filters)
{
    QStringList names = QDir(folder).entryList(filters, QDir::Name);
    names.removeIf([suffix](const QString& name) { return !name.endsWith(suffix, Qt::CaseInsensitive); });
    return names;
}

QList<FileURL> leftoverTemporaries(const FileURL& target)
{
    const auto destination = followingLinks(target);
    if (!destination)
        return {};
    const QString base = defaultTemporaryName(*destination);
    const FileURL folder = destination->deletingLastPathComponent();
    QList<FileURL> found;
    // No name filter: a note's name may hold the filter's wildcard characters.
    const QStringList names = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(base))
            continue;
        // The name itself, or it with the random suffix a taken name gets.
        const bool ours = name == base
                          || (name.size() == base.size() + 7 && name[base.size()] == u'-'
                              && std::all_of(name.cbegin() + base.size() + 1, name.cend(),
                                             [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; }));
        struct stat info;
        const FileURL leftover = folder.appending(name);
        if (ours && ::lstat(QFile::encodeName(leftover.path()).constData(), &info) == 0 && S_ISREG(info.st_mode))
            found << leftover;
    }
    return found;
}

void setInjectedWriteFault(const InjectedWriteFault& fault)
{
    std::lock_guard lock(faultMutex);
    injectedFault = fault;
}

InjectedRenameFault setInjectedRenameFault(const InjectedRenameFault& fault)
{
    std::lock_guard lock(faultMutex);
    return std::exchange(injectedRenameFault, fault);
}

namespace {

FileTime timeOf(const struct timespec& time)
{
    return FileTime{qint64(time.tv_sec), qint32(time.tv_nsec)};
}

FileIdentity identityOf(const struct stat& info)
{
    return FileIdentity{timeOf(info.st_mtim), timeOf(info.st_ctim), qint64(info.st_size), quint64(info.st_dev),
                        quint64(info.st_ino)};
}

std::unexpected<FileSystemError> changedMeanwhile(const QString& path)
{
    return std::unexpected(FileSystemError{FileSystemError::Code::changedMeanwhile, 0, path});
}

// A name relative to a folder's descriptor (or AT_FDCWD).
struct Entry {
    int folder;
    const char* name;
};

bool sameItem(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file standing there is the one known, unchanged: a rename moves only
// its status-change time.
bool sameBytesStanding(const FileIdentity& standing, const FileIdentity& known)
{
    return standing.device == known.device && standing.inode == known.inode && standing.size == known.size
           && standing.modified == known.modified;
}

// The placeholder fallback: an empty file (an empty folder for a folder) made
// exclusively holds the destination's name; the rename may replace only
// that, so it is checked to be still ours right before.
int renameOverPlaceholder(Entry from, Entry to, const FileURL& destination, const InjectedRenameFault& fault)
{
    struct stat source;
    if (::fstatat(from.folder, from.name, &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const bool folder = S_ISDIR(source.st_mode);
    if (folder) {
        if (::mkdirat(to.folder, to.name, 0700) != 0)
            return errno;
    } else {
        int fd;
        do
            fd = ::openat(to.folder, to.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return errno;
        ::close(fd);
    }
    struct stat placeholder;
    if (::fstatat(to.folder, to.name, &placeholder, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    const auto stillOurs = [&] {
        struct stat now;
        return ::fstatat(to.folder, to.name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameItem(now, placeholder)
               && (folder ? S_ISDIR(now.st_mode) : S_ISREG(now.st_mode) && now.st_size == 0);
    };
    const auto dropPlaceholder = [&] {
        if (stillOurs())
            ::unlinkat(to.folder, to.name, folder ? AT_REMOVEDIR : 0);
    };
    if (fault.onFallback)
        fault.onFallback(destination);
    // Whatever took the name meanwhile is someone else's and stays. A folder
    // placeholder filled meanwhile is safe too: a rename onto a folder that
    // is not empty fails.
    if (!stillOurs())
        return EEXIST;
    if (::renameat(from.folder, from.name, to.folder, to.name) != 0) {
        const int error = errno;
        dropPlaceholder();
        return error;
    }
    return 0;
}

// renameat2 with RENAME_NOREPLACE, or the same promise kept by other means
// where the file system does not offer it. Gives the errno of the failure,
// 0 on success.
int renameWithoutReplacing(Entry from, Entry to, const FileURL& destination)
{
    const InjectedRenameFault fault = currentRenameFault();
    if (!fault.noReplaceUnsupported) {
        if (::renameat2(from.folder, from.name, to.folder, to.name, RENAME_NOREPLACE) == 0)
            return 0;
        // FUSE, NFS, sshfs and 9p answer EINVAL or ENOSYS. EINVAL also means
        // a folder moved into itself; the fallbacks then fail the same way.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
    }
    if (!fault.hardLinksUnsupported) {
        if (fault.onFallback)
            fault.onFallback(destination);
        // A hard link is never made over an existing name (a symbolic link
        // is linked itself, not followed).
        if (::linkat(from.folder, from.name, to.folder, to.name, 0) == 0) {
            // ENOENT: the old name went meanwhile; the item lives on at the new one.
            if (::unlinkat(from.folder, from.name, 0) == 0 || errno == ENOENT)
                return 0;
            const int error = errno;
            // Our own link goes again, so the item stays where it was.
            struct stat kept, made;
            if (::fstatat(from.folder, from.name, &kept, AT_SYMLINK_NOFOLLOW) == 0
                && ::fstatat(to.folder, to.name, &made, AT_SYMLINK_NOFOLLOW) == 0 && sameItem(kept, made))
                ::unlinkat(to.folder, to.name, 0);
            return error;
        }
        // Folders cannot be linked, some file systems link nothing, and
        // another user's file may not be linked (protected hard links).
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            return errno;
    }
    return renameOverPlaceholder(from, to, destination, fault);
}

constexpr char writingDigestAttribute[] = "user.kelvo.writing";

// The identity of what a write put in place, seen by the write itself, when
// the entry still holds that file: the same inode, unchanged since. The
// rename itself moves the status-change time, so that time is taken from
// what stands there now.
Written stillStanding(int folder, const QByteArray& name, const struct stat& written)
{
    struct stat now;
    if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    const FileIdentity standing = identityOf(now);
    if (!sameBytesStanding(standing, identityOf(written)))
        return std::nullopt;
    return standing;
}

// Reads a whole file from the start, or gives the errno of the failure.
int readAll(int fd, QByteArray& bytes)
{
    bytes.clear();
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        bytes.append(buffer, count);
    }
}

// Puts the bytes at the start of an open file and cuts it after them. The
// file is cut only after the bytes are written, and only when it is longer:
// cut first, a stop would leave neither text.
int overwrite(int fd, QByteArrayView bytes, std::optional<qint64> limit)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    // In two halves, so that a crash probe can stop the write between them.
    const qsizetype half = bytes.size() / 2;
    if (const int error = writeAll(fd, bytes.first(half), limit))
        return error;
    KELVO_CRASH_PROBE("inPlace.halfWritten");
    if (const int error = writeAll(fd, bytes.sliced(half), limit ? std::optional(*limit - half) : std::nullopt))
        return error;
    KELVO_CRASH_PROBE("inPlace.written");
    struct stat written;
    if (::fstat(fd, &written) != 0)
        return errno;
    if (written.st_size > off_t(bytes.size()) && ::ftruncate(fd, off_t(bytes.size())) != 0)
        return errno;
    return syncRetrying(fd);
}

struct InPlaceWrite {
    int folder;
    const QByteArray& name;
    const QByteArray& temporaryName;
    const struct stat& existing;
    const WriteOptions& options;
    const InjectedWriteFault& fault;
    const QString& targetPath;
    const FileURL& destination;
};

// The write for a target whose owner or group a new file could not take:
// the old bytes are kept under the temporary name (synced, folder too) until
// the new ones are synced into the target itself. The copy takes the
// target's group and mode where the user may, so that the note's owner can
// read it too: a stop at any point leaves the old text there or the new
// one in the target, and the copy beside the note tells the next open.
std::expected<Written, FileSystemError> writeInPlace(const InPlaceWrite& write, Descriptor& backup, QByteArrayView bytes)
{
    const auto dropBackup = [&] {
        backup.reset();
        ::unlinkat(write.folder, write.temporaryName.constData(), 0);
    };
    const auto abandon = [&](int error) {
        dropBackup();
        return failure(error, write.targetPath);
    };
    Descriptor target;
    {
        int fd;
        do
            fd = ::openat(write.folder, write.name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0)
            return abandon(errno);
        target.reset(fd);
    }
    struct stat opened;
    if (::fstat(target.get(), &opened) != 0)
        return abandon(errno);
    if (!S_ISREG(opened.st_mode))
        return abandon(EPERM);
    // Not the file the decision was made for, or not the one the caller saw.
    if (opened.st_dev != write.existing.st_dev || opened.st_ino != write.existing.st_ino
        || (write.options.unchangedSince && identityOf(opened) != *write.options.unchangedSince)) {
        dropBackup();
        return changedMeanwhile(write.targetPath);
    }

    // Only a group of our own can be given (EPERM otherwise: the copy keeps
    // ours, and the mode alone decides who reads it).
    (void)::fchown(backup.get(), uid_t(-1), write.existing.st_gid);
    if (::fchmod(backup.get(), write.existing.st_mode & 0777) != 0)
        return abandon(errno);
    KELVO_CRASH_PROBE("inPlace.opened");
    QByteArray old;
    if (const int error = readAll(target.get(), old))
        return abandon(error);
    if (const int error = writeAll(backup.get(), old, std::nullopt))
        return abandon(error);
    // What is being written, so that the next open can tell a note the
    // write finished from one it left torn. File systems without extended
    // attributes keep no record; the next open then cannot tell.
    const QByteArray digest = digestOf(bytes);
    (void)::fsetxattr(backup.get(), writingDigestAttribute, digest.constData(), size_t(digest.size()), 0);
    if (const int error = syncRetrying(backup.get()))
        return abandon(error);
    if (const int error = backup.close())
        return abandon(error);
    syncFolder(write.folder);
    KELVO_CRASH_PROBE("inPlace.backedUp");

    if (write.fault.beforeReplacing)
        write.fault.beforeReplacing(write.destination);
    if (write.options.unchangedSince) {
        struct stat now;
        if (::fstat(target.get(), &now) != 0 || identityOf(now) != *write.options.unchangedSince) {
            dropBackup();
            return changedMeanwhile(write.targetPath);
        }
    }
    int error = write.fault.failBeforeRename ? EIO : 0;
    if (error == 0)
        error = overwrite(target.get(), bytes, write.fault.failAfterBytes);
    struct stat written;
    if (error == 0 && ::fstat(target.get(), &written) != 0)
        error = errno;
    if (error == 0 && (error = target.close()) == 0) {
        KELVO_CRASH_PROBE("inPlace.synced");
        dropBackup();
        syncFolder(write.folder);
        if (write.fault.afterReplacing)
            write.fault.afterReplacing(write.destination);
        return stillStanding(write.folder, write.name, written);
    }
    // The old bytes go back; when even that fails, their copy stays beside
    // the target for the user.
    if (target.isValid() && overwrite(target.get(), old, std::nullopt) == 0 && target.close() == 0) {
        dropBackup();
        syncFolder(write.folder);
    }
    return failure(error, write.targetPath);
}

} // namespace

std::expected<Written, FileSystemError> writeAtomically(const FileURL& target, QByteArrayView bytes,
                                                        const WriteOptions& options)
{
    // Errors name the target as the caller knows it, the link rather than
    // the file it leads to.
    const QString& targetPath = target.path();
    if (targetPath.isEmpty())
        return failure(ENOENT, targetPath);
    if (const auto refusal = refused(target))
        return *refusal;
    if (targetPath.endsWith(u'/'))
        return failure(EISDIR, targetPath);
    // Kelvo's own files are never reached through a link, nor is a link
    // there replaced: whoever put it there meant it (see below).
    const auto resolved = options.ownFile ? std::expected<FileURL, FileSystemError>(target) : followingLinks(target);
    if (!resolved)
        return std::unexpected(resolved.error());
    const FileURL& destination = *resolved;
    const QString folderPath = destination.deletingLastPathComponent().path();
    const QByteArray name = QFile::encodeName(destination.lastPathComponent());
    const QString baseTemporaryName
        = options.temporaryName.isEmpty() ? defaultTemporaryName(destination) : options.temporaryName;
    // The bytes must never leave the target's folder.
    if (baseTemporaryName.contains(u'/') || baseTemporaryName.contains(QChar(u'\0')) || baseTemporaryName == u"."
        || baseTemporaryName == u"..")
        return failure(EINVAL, targetPath);

    // Every step works relative to the folder's descriptor, so a folder
    // renamed or swapped meanwhile cannot redirect the bytes.
    Descriptor folder(openRetrying(QFile::encodeName(folderPath), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return failure(errno, folderPath);

    mode_t mode;
    struct stat existing;
    const bool exists
        = ::fstatat(folder.get(), name.constData(), &existing, options.ownFile ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return failure(EISDIR, targetPath);
        // A rename over a pipe or a device would replace it; a write in
        // place would feed it.
        if (!S_ISREG(existing.st_mode))
            return std::unexpected(FileSystemError{FileSystemError::Code::notRegularFile, 0, targetPath});
        mode = existing.st_mode & 0777;
        // Root passes every access check, so a file without any write bit
        // counts as read-only for everyone.
        if ((mode & 0222) == 0
            || (::faccessat(folder.get(), name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
            return std::unexpected(FileSystemError{FileSystemError::Code::readOnly, 0, targetPath});
        if (options.unchangedSince && identityOf(existing) != *options.unchangedSince)
            return changedMeanwhile(targetPath);
    } else if (errno == ENOENT) {
        mode = 0666 & ~currentUmask();
    } else {
        return failure(errno, targetPath);
    }

    // O_EXCL with O_CREAT never opens an existing entry, symbolic links
    // included, so a planted link cannot redirect the bytes; a taken name
    // (for example left behind by a crash) makes us try another one.
    Descriptor file;
    QByteArray temporaryName;
    QString base = baseTemporaryName;
    for (int attempt = 0; attempt < 16 && !file.isValid(); ++attempt) {
        temporaryName = QFile::encodeName(attempt == 0 ? base : base + u'-' + randomSuffix());
        int fd;
        do
            fd = ::openat(folder.get(), temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            file.reset(fd);
        } else if (errno == ENAMETOOLONG) {
            base = QStringLiteral(".kelvo-write");
        } else if (errno == EACCES || errno == EPERM) {
            // However writable the target, the folder refuses a file beside
            // it: the error names the folder.
            return failure(errno, folderPath);
        } else if (errno != EEXIST) {
            return failure(errno, targetPath);
        }
    }
    if (!file.isValid())
        return failure(EEXIST, targetPath);

    const auto discardTemporary = [&] {
        file.reset();
        ::unlinkat(folder.get(), temporaryName.constData(), 0);
    };
    const auto abandon = [&](int error) {
        discardTemporary();
        return failure(error, targetPath);
    };

    const InjectedWriteFault fault = currentFault();
    // The replacement takes the target's owner and group, or the owner loses
    // the note. Only root may give a file away and a user may only choose a
    // group of their own; otherwise the target is written in place.
    if (exists) {
        struct stat made;
        if (::fstat(file.get(), &made) != 0)
            return abandon(errno);
        if (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) {
            int error = fault.refuseOwnership ? EPERM : 0;
            if (error == 0 && ::fchown(file.get(), existing.st_uid, existing.st_gid) != 0)
                error = errno;
            if ((error == EPERM || error == EINVAL) && !options.replaceExisting)
                return abandon(EEXIST);            // a new file only: nothing is written into this one
            if (error == EPERM || error == EINVAL) // EINVAL: an owner this namespace cannot name
                return writeInPlace(
                    {folder.get(), name, temporaryName, existing, options, fault, targetPath, destination}, file,
                    bytes);
            if (error != 0)
                return abandon(error);
        }
    }

    if (const int error = writeAll(file.get(), bytes, fault.failAfterBytes))
        return abandon(error);
    if (::fchmod(file.get(), mode) != 0)
        return abandon(errno);
    if (const int error = syncRetrying(file.get()))
        return abandon(error);
    struct stat written;
    if (::fstat(file.get(), &written) != 0)
        return abandon(errno);
    if (const int error = file.close())
        return abandon(error);
    if (fault.beforeReplacing)
        fault.beforeReplacing(destination);
    if (fault.failBeforeRename)
        return abandon(EIO);
    // Checked again as late as possible: a change that landed since the
    // caller's own check must not be renamed over. A file deleted meanwhile
    // is simply written again.
    if (options.unchangedSince) {
        struct stat now;
        if (::fstatat(folder.get(), name.constData(), &now, options.ownFile ? AT_SYMLINK_NOFOLLOW : 0) == 0
            && identityOf(now) != *options.unchangedSince) {
            discardTemporary();
            return changedMeanwhile(targetPath);
        }
    }
    if (options.replaceExisting) {
        if (::renameat(folder.get(), temporaryName.constData(), folder.get(), name.constData()) != 0)
            return abandon(errno);
    } else if (const int error = renameWithoutReplacing({folder.get(), temporaryName.constData()},
                                                        {folder.get(), name.constData()}, destination)) {
        return abandon(error);
    }
    syncFolder(folder.get());
    if (fault.afterReplacing)
        fault.afterReplacing(destination);
    return stillStanding(folder.get(), name, written);
}

QByteArray digestOf(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::optional<QByteArray> digestOfInterruptedWrite(const FileURL& leftover)
{
    if (leftover.holdsNul())
        return std::nullopt;
    char digest[128];
    const ssize_t length = ::lgetxattr(leftover.systemPath().constData(), writingDigestAttribute, digest, sizeof digest);
    if (length <= 0)
        return std::nullopt;
    return QByteArray(digest, length);
}

namespace {

// Truncates the file after its last line feed (to nothing when it has none).
// Reads backwards in blocks, so a long log costs one block when it is whole.
int cutTornLine(int fd)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return errno;
    off_t end = info.st_size;
    char block[4096];
    while (end > 0) {
        const off_t start = std::max<off_t>(0, end - off_t(sizeof block));
        const ssize_t count = ::pread(fd, block, size_t(end - start), start);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count != end - start)
            return EIO;
        for (ssize_t i = count; i > 0; --i) {
            if (block[i - 1] == '\n') {
                const off_t keep = start + i;
                if (keep == info.st_size)
                    return 0;
                return ::ftruncate(fd, keep) == 0 ? 0 : errno;
            }
        }
        end = start;
    }
    return info.st_size == 0 || ::ftruncate(fd, 0) == 0 ? 0 : errno;
}

} // namespace

namespace {

std::expected<void, FileSystemError> append(const FileURL& log, QByteArrayView bytes, bool wholeLines)
{
    if (const auto refusal = refused(log))
        return *refusal;
    const QByteArray path = log.systemPath();
    // O_NOFOLLOW and O_NONBLOCK: a link at the log's path is never followed,
    // and a pipe there cannot hold the caller up before it is refused.
    const int access = (wholeLines ? O_RDWR : O_WRONLY) | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool created = false;
    Descriptor file(openRetrying(path, access));
    if (!file.isValid() && errno == ENOENT) {
        file.reset(openRetrying(path, access | O_CREAT | O_EXCL, 0666));
        created = file.isValid();
        if (!file.isValid() && errno == EEXIST) // made by someone else meanwhile
            file.reset(openRetrying(path, access));
    }
    const auto notRegular = [&] {
        return std::unexpected(FileSystemError{FileSystemError::Code::notRegularFile, 0, log.path()});
    };
    // ELOOP: a symbolic link; ENXIO: a pipe nobody reads.
    if (!file.isValid() && (errno == ELOOP || errno == ENXIO))
        return notRegular();
    if (!file.isValid())
        return failure(errno, log.path());
    struct stat opened;
    if (::fstat(file.get(), &opened) != 0)
        return failure(errno, log.path());
    if (!S_ISREG(opened.st_mode))
        return notRegular();
    if (wholeLines && !created)
        if (const int error = cutTornLine(file.get()))
            return failure(error, log.path());
    if (const int error = writeAll(file.get(), bytes, std::nullopt))
        return failure(error, log.path());
    if (const int error = syncRetrying(file.get()))
        return failure(error, log.path());
    if (const int error = file.close())
        return failure(error, log.path());
    if (created) {
        Descriptor folder(openRetrying(QFile::encodeName(log.deletingLastPathComponent().path()),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.isValid())
            syncFolder(folder.get());
    }
    return {};
}

} // namespace

std::expected<void, FileSystemError> appendDurably(const FileURL& log, QByteArrayView bytes)
{
    return append(log, bytes, false);
}

std::expected<void, FileSystemError> appendLineDurably(const FileURL& log, QByteArrayView line)
{
    return append(log, line, true);
}

std::expected<void, FileSystemError> moveWithoutReplacing(const FileURL& source, const FileURL& destination)
{
    for (const FileURL& item : {source, destination})
        if (const auto refusal = refused(item))
            return *refusal;
    const QByteArray from = source.systemPath();
    const QByteArray to = destination.systemPath();
    const int error = renameWithoutReplacing({AT_FDCWD, from.constData()}, {AT_FDCWD, to.constData()}, destination);
    if (error == 0)
        return {};
    // Name the item that is in the way, or else the one that was to move.
    return failure(error, error == EEXIST ? destination.path() : source.path());
}

namespace {

int copyFileContents(const QByteArray& from, const QByteArray& to, mode_t mode)
{
    Descriptor source(openRetrying(from, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.isValid())
        return errno;
    Descriptor target(openRetrying(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777));
    if (!target.isValid())
        return errno;
    const auto discard = [&](int error) {
        target.reset();
        ::unlink(to.constData());
        return error;
    };
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(source.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return discard(errno);
        if (count == 0)
            break;
        if (const int error = writeAll(target.get(), QByteArrayView(buffer, count), std::nullopt))
            return discard(error);
    }
    if (const int error = syncRetrying(target.get()))
        return discard(error);
    if (const int error = target.close())
        return discard(error);
    return 0;
}

// Gives errno of the first failure, 0 on success. `made` is set once the
// destination itself exists as our own copy.
int copyItem(const QByteArray& from, const QByteArray& to, bool& made)
{
    made = false;
    struct stat info;
    if (::lstat(from.constData(), &info) != 0)
        return errno;
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(qsizetype(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return errno;
        target.truncate(length);
        if (::symlink(target.constData(), to.constData()) != 0)
            return errno;
        made = true;
        return 0;
    }
    if (S_ISREG(info.st_mode)) {
        const int error = copyFileContents(from, to, info.st_mode);
        made = error == 0;
        return error;
    }
    if (!S_ISDIR(info.st_mode))
        return ENOTSUP; // reading a pipe or a device could block or never end
    // Writable for us while we fill it; its own mode afterwards.
    if (::mkdir(to.constData(), (info.st_mode & 0777) | S_IRWXU) != 0)
        return errno;
    made = true;
    DIR* folder = ::opendir(from.constData());
    if (!folder)
        return errno;
    int error = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        bool child = false;
        if ((error = copyItem(from + '/' + name, to + '/' + name, child)) != 0)
            break;
    }
    ::closedir(folder);
    if (error == 0)
        ::chmod(to.constData(), info.st_mode & 07777);
    return error;
}

} // namespace

std::expected<void, FileSystemError> copyWithoutReplacing(const FileURL& source, const FileURL& destination)
{
    for (const FileURL& item : {source, destination})
        if (const auto refusal = refused(item))
            return *refusal;
    const QByteArray from = source.systemPath();
    const QByteArray to = destination.systemPath();
    bool made = false;
    const int error = copyItem(from, to, made);
    if (error == 0)
        return {};
    // A partial folder copy is ours to remove; anything that was in the way
    // is someone else's and stays.
    if (made)
        QDir(destination.path()).removeRecursively();
    return failure(error, error == EEXIST ? destination.path() : source.path());
}

std::expected<FileURL, FileSystemError> moveToTrash(const FileURL& item)
{
    const auto trashFailed = [&](int error) {
        return std::unexpected(FileSystemError{FileSystemError::Code::trashFailed, error, item.path()});
    };
    if (const auto refusal = refused(item))
        return *refusal;
    struct stat itemStatus;
    if (::lstat(item.systemPath().constData(), &itemStatus) != 0)
        return failure(errno, item.path());

    // Qt 6.4 reports success for a missing data folder and moves the item
    // into "files/" under the current folder: make sure the folder exists
    // and accept only an absolute place in the Trash.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty() || !QDir::isAbsolutePath(dataFolder) || !QDir().mkpath(dataFolder))
        return trashFailed(0);

    QString placeInTrash;
    if (!QFile::moveToTrash(item.path(), &placeInTrash))
        return trashFailed(0);
    if (!QDir::isAbsolutePath(placeInTrash)) {
        // Not the Trash: put the item back where it was.
        const FileURL misplaced(placeInTrash);
        if (!moveWithoutReplacing(misplaced, item))
            qWarning("An item meant for the Trash was left at %s", qPrintable(misplaced.path()));
        return trashFailed(0);
    }
    return FileURL(placeInTrash);
}

std::expected<QByteArray, FileSystemError> readFile(const FileURL& file, std::optional<qsizetype> limit)
{
    if (const auto refusal = refused(file))
        return *refusal;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer, for ever. It changes nothing for a regular file.
    Descriptor descriptor(openRetrying(file.systemPath(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!descriptor.isValid())
        return failure(errno, file.path());
    struct stat info { };
    if (::fstat(descriptor.get(), &info) != 0)
        return failure(errno, file.path());
    if (S_ISDIR(info.st_mode))
        return failure(EISDIR, file.path());
    if (!S_ISREG(info.st_mode))
        return failure(ENOTSUP, file.path()); // as the copy refuses them
    const qsizetype wanted = limit ? std::max<qsizetype>(*limit, 0) : -1;
    QByteArray bytes;
    if (info.st_size > 0)
        bytes.reserve(wanted < 0 ? qsizetype(info.st_size) : std::min(wanted, qsizetype(info.st_size)));
    char buffer[65536];
    while (wanted < 0 || bytes.size() < wanted) {
        const size_t room = wanted < 0 ? sizeof buffer : std::min(sizeof buffer, size_t(wanted - bytes.size()));
        const ssize_t count = ::read(descriptor.get(), buffer, room);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno, file.path());
        }
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

std::expected<FileStatus, FileSystemError> status(const FileURL& item)
{
    if (const auto refusal = refused(item))
        return *refusal;
    struct statx result;
    if (::statx(AT_FDCWD, item.systemPath().constData(), AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_MTIME | STATX_SIZE, &result)
        != 0)
        return failure(errno, item.path());
    FileStatus status;
    status.modified = FileTime{qint64(result.stx_mtime.tv_sec), qint32(result.stx_mtime.tv_nsec)};
    status.size = qint64(result.stx_size);
    status.isDirectory = S_ISDIR(result.stx_mode);
    return status;
}

std::expected<FileIdentity, FileSystemError> identity(const FileURL& item)
{
    if (const auto refusal = refused(item))
        return *refusal;
    struct stat info;
    if (::stat(item.systemPath().constData(), &info) != 0)
        return failure(errno, item.path());
    return identityOf(info);
}

std::optional<FileIdentity> carriedIdentity(const FileURL& item, const FileIdentity& known)
{
    const auto standing = identity(item);
    if (!standing || !sameBytesStanding(*standing, known))
        return std::nullopt;
    return *standing;
}

std::expected<FileTime, FileSystemError> modificationTime(const FileURL& item)
{
    const auto found = status(item);
    if (!found)
        return std::unexpected(found.error());
    return found->modified;
}

} // namespace FileSystem

} // namespace Platform
