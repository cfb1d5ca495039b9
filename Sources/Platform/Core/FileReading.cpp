/*
 * Opens a path, checks on the open descriptor that it is a regular file, then reads it in blocks
 * up to the limit or the end. Every way out after the open closes the descriptor, and a failure
 * midway discards the bytes read so far.
 */
#include "Platform/Core/FileReading.h"

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::expected<QByteArray, FileSystemError> readWholeFile(const FileURL& url, std::optional<qsizetype> limit)
{
    const auto failure = [&](int error) { return std::unexpected(FileSystemError::fromErrno(error, url.path())); };
    const QByteArray path = QFile::encodeName(url.path());
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer, for ever. It changes nothing for a regular file.
    const int descriptor = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return failure(errno);
    const auto closing = qScopeGuard([descriptor] { ::close(descriptor); });
    struct stat info { };
    if (::fstat(descriptor, &info) != 0)
        return failure(errno);
    if (S_ISDIR(info.st_mode))
        return failure(EISDIR);
    if (!S_ISREG(info.st_mode))
        return failure(ENOTSUP); // as the copy refuses them
    // -1 stands for no limit; a negative limit counts as 0 and gives an empty result, though the
    // file is still opened and checked.
    const qsizetype wanted = limit ? std::max<qsizetype>(*limit, 0) : -1;
    QByteArray bytes;
    if (info.st_size > 0)
        bytes.reserve(wanted < 0 ? qsizetype(info.st_size) : std::min(wanted, qsizetype(info.st_size)));
    char buffer[65536];
    while (wanted < 0 || bytes.size() < wanted) {
        // A limit of 100000 asks for 65536 bytes first and, if those all come, 34464 next.
        const size_t room = wanted < 0 ? sizeof buffer : std::min(sizeof buffer, size_t(wanted - bytes.size()));
        const ssize_t count = ::read(descriptor, buffer, room);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno);
        }
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    return bytes;
}

} // namespace Platform
