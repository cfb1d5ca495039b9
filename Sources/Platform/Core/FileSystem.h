#pragma once

#include "Platform/Core/FileURL.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

#include <compare>
#include <functional>
#include <expected>
#include <optional>

// Durable file operations: every write of a note or a record, appends to
// logs, moves that never overwrite, the Trash and exact modification times.
// All functions are safe to call from any thread. Every one refuses a path
// that holds NUL (EINVAL) before any system call, which would read the path
// cut short at the NUL and reach another file.
namespace Platform {

struct FileSystemError {
    enum class Code {
        notFound,
        permissionDenied,
        alreadyExists,
        noSpace,
        isDirectory,
        notDirectory,
        readOnlyFileSystem,
        crossDevice,      // a move between file systems
        trashFailed,      // the item could not be moved to the Trash (it was not deleted)
        readOnly,         // the file has no write permission (a rename would replace it regardless)
        changedMeanwhile, // the target is no longer the file the caller last saw; nothing was replaced
        notRegularFile,   // a pipe, socket, device or link stands where only a regular file may be replaced
        leadsOutside,     // a link on the way leads out of the folder the item belongs in; nothing was written
        ioError,          // any other system error; `errorNumber` holds it
    };

    Code code = Code::ioError;
    int errorNumber = 0; // errno when a system call failed, else 0
    QString path;        // the item the operation was about

    static FileSystemError fromErrno(int errorNumber, const QString& path);

    // One English sentence naming the item, for the alert that reports it.
    QString localizedDescription() const;
};

// A modification time with the file system's full (nanosecond) precision;
// QFileInfo only gives milliseconds, which cannot tell two quick saves apart.
struct FileTime {
    qint64 seconds = 0;
    qint32 nanoseconds = 0;
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// What tells whether a file changed since it was last seen, without reading
// it. The modification time and size alone miss a copy that keeps the time
// (`cp -p`, `rsync -t`, `touch -r`); a replacement gets a new inode, and the
// status-change time moves with every write and no program can set it back.
struct FileIdentity {
    FileTime modified;
    FileTime statusChanged;
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileStatus {
    FileTime modified;
    qint64 size = 0;
    bool isDirectory = false;
    friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

namespace FileSystem {

struct WriteOptions {
    // The name of the temporary file beside the target; empty gives
    // "." + target name + ".kelvo-write". When that name is taken (a file
    // left by a crash, or anything planted there) another name of the form
    // "<name>-XXXXXX" is tried: an existing entry is never opened, followed
    // or removed.
    QString temporaryName;
    // False: a new file only. The last step fails with `alreadyExists`
    // instead of replacing anything that appeared at the target meanwhile
    // (as `moveWithoutReplacing` moves, on every file system).
    bool replaceExisting = true;
    // The file the caller last saw at the target. It is checked once more
    // right before the target is replaced; a target changed meanwhile is left
    // alone and the write fails with `changedMeanwhile`.
    std::optional<FileIdentity> unchangedSince;
    // Kelvo's own file (the session, settings, themes, the word list,
    // journals): only a regular file or nothing is replaced. A symbolic
    // link at the target is neither followed nor replaced; it, a pipe, a
    // socket, a device or a folder there is refused (`notRegularFile`,
    // `isDirectory`) and left as it is.
    bool ownFile = false;
};

// What a write put in place: the identity of the bytes written (the file
// as the write itself last saw it), when the target is still that file
// right after it was replaced; none when something else already stands
// there (a write landing just after ours), which must never be taken for
// ours.
using Written = std::optional<FileIdentity>;

// Replaces the target with the bytes so that the target is either the old
// file or the complete new one, never a truncated mix: a temporary file is
// created beside it (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600), written, synced,
// given the target's permissions (0666 less the umask for a new file), owner
// and group, renamed over the target, and the
// folder is synced. On any failure the temporary file is removed and the
// target is untouched.
// Where the owner or group cannot be kept (another user's file in a shared
// folder), a rename would take the file from its owner: the target is then
// written in place instead, after a copy of its old bytes has been synced
// under the temporary name, with the target's mode and (where the user may
// give it) group, so that the target's owner can read it. The copy is
// removed once the new bytes are synced, and a failure puts the old bytes
// back; after a crash it stays beside the target (`leftoverTemporaries`).
// A symbolic link at the target stays: the file it leads to is replaced, with
// the temporary file beside that file (not so for `ownFile`). A target the
// user may not write to (no write permission, even for root) is refused
// with `readOnly`, since the rename would replace it regardless.
std::expected<Written, FileSystemError> writeAtomically(const FileURL& target, QByteArrayView bytes,
                                                        const WriteOptions& options = {});

// The SHA-256 of the bytes an interrupted write in place was putting into
// its target, as recorded on the copy of the old bytes it left (one of
// `leftoverTemporaries`); none where the file system keeps no such record.
std::optional<QByteArray> digestOfInterruptedWrite(const FileURL& leftover);
QByteArray digestOf(QByteArrayView bytes);

// The file a chain of symbolic links at the item leads to (the item itself
// when it is no link or nothing is there); `writeAtomically` replaces it.
std::expected<FileURL, FileSystemError> followingLinks(const FileURL& item);

// Whether the item, its symbolic links resolved, is the folder or lies below
// it (the folder's links resolved too). A link on the way that leads
// elsewhere puts the item outside: what the folder a file is made or
// replaced in must answer before anything is written there. Parts that do
// not exist yet are taken as named.
bool liesInside(const FileURL& item, const FileURL& folder);
// Whether the item is named inside the folder (its path, links kept) yet
// lies outside it once its links are resolved: a link in a shared folder to
// someone's file elsewhere, never to be read as one of the folder's own.
bool leadsOutside(const FileURL& item, const FileURL& folder);

// The temporary files an interrupted `writeAtomically` of the target (with
// the default temporary name) may have left: "." + name + ".kelvo-write"
// and its "-XXXXXX" variants beside the file the target's links lead to.
// Regular files only; links found there are never followed.
QList<FileURL> leftoverTemporaries(const FileURL& target);

// Appends the bytes to a log (created when missing) and syncs it, so that a
// crash after the call returns cannot lose them. Only a regular file is
// appended to: a symbolic link, a pipe, a socket or a device at the log's
// path is refused (`notRegularFile`) and left alone.
std::expected<void, FileSystemError> appendDurably(const FileURL& log, QByteArrayView bytes);

// Moves an item; fails with `alreadyExists` rather than replace anything at
// the destination (renameat2 with RENAME_NOREPLACE). Where the file system
// has no such rename (FUSE, NFS, sshfs and 9p answer EINVAL or ENOSYS), a
// hard link is made at the destination and the old name removed; where
// hard links fail too (folders, file systems without them), an empty
// placeholder made exclusively at the destination holds the name and is
// renamed over once it is checked to be still ours. A stop in between can
// leave both names (the hard-link fallback) or the empty placeholder, never a
// replaced item.
std::expected<void, FileSystemError> moveWithoutReplacing(const FileURL& source, const FileURL& destination);

// Copies a file, a symbolic link (as a link, never its target) or a whole
// folder; fails with `alreadyExists` rather than replace anything at the
// destination. Items other than files, links and folders (pipes, devices)
// are refused. A failed folder copy removes what it made.
std::expected<void, FileSystemError> copyWithoutReplacing(const FileURL& source, const FileURL& destination);

// Moves an item to the user's Trash and gives its new place. Fails with
// `trashFailed` when the Trash cannot take it; the item is then never
// deleted instead.
std::expected<FileURL, FileSystemError> moveToTrash(const FileURL& item);

// Reads a file; the system's error (with its errno) on failure. Only a
// regular file is read, as found after following symbolic links: a pipe,
// socket or device (a link to /dev/zero, a FIFO named "pipe.md") is refused
// with ENOTSUP, and is opened without blocking so that refusing it cannot
// hang the caller. `limit`: at most that many bytes from the start; none
// reads to the end.
std::expected<QByteArray, FileSystemError> readFile(const FileURL& file,
                                                    std::optional<qsizetype> limit = std::nullopt);

// Follows symbolic links.
std::expected<FileStatus, FileSystemError> status(const FileURL& item);
std::expected<FileTime, FileSystemError> modificationTime(const FileURL& item);
std::expected<FileIdentity, FileSystemError> identity(const FileURL& item);
// The identity of a file we know (written or last read as `known`) after it
// was renamed or moved to `item`: when `item` is still that file, unchanged
// (the same inode, size and modification time), with the status-change time
// the rename moved; none when anything else stands there now.
std::optional<FileIdentity> carriedIdentity(const FileURL& item, const FileIdentity& known);

// Fault injection for tests of the callers' failure paths. Process-wide;
// reset it to {} at the end of a test.
struct InjectedWriteFault {
    std::optional<qint64> failAfterBytes; // the write fails (EIO) once this many bytes are written
    bool failBeforeRename = false;        // fails (EIO) after the sync, before the rename
    bool refuseOwnership = false;         // the owner and group cannot be kept (EPERM), as for a user who is not root
    std::function<void(const FileURL&)> beforeReplacing; // runs right before the target is replaced, with its path
    std::function<void(const FileURL&)> afterReplacing;  // runs right after, before the write checks what stands there
};
void setInjectedWriteFault(const InjectedWriteFault& fault);

// The file systems the no-replace moves must also work on, played on any:
// for tests of every caller of those moves. Process-wide; gives the fault
// it replaces, for the test to put back.
struct InjectedRenameFault {
    bool noReplaceUnsupported = false; // renameat2(RENAME_NOREPLACE) answers EINVAL, as on FUSE, NFS, sshfs, 9p
    bool hardLinksUnsupported = false; // link() answers EPERM, as for folders or file systems without them
    // Runs when a no-replace move falls back from renameat2, with
    // the destination, right before the fallback's last check.
    std::function<void(const FileURL&)> onFallback;
};
InjectedRenameFault setInjectedRenameFault(const InjectedRenameFault& fault);

} // namespace FileSystem

} // namespace Platform
