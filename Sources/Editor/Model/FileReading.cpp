/*
 * Reads a file whole into memory through one descriptor, which is closed on each way out; failures
 * come back as errors that carry the path.
 */
#include <Editor/Model/FileReading.h>

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Editor {

std::expected<QByteArray, Platform::FileSystemError> readWholeFile(const Platform::FileURL& url)
{
    const QByteArray path = QFile::encodeName(url.path());
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return std::unexpected(Platform::FileSystemError::fromErrno(errno, url.path()));
    struct stat info {};
    // Opening a folder for reading succeeds, so it is turned away here with EISDIR.
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        return std::unexpected(Platform::FileSystemError::fromErrno(EISDIR, url.path()));
    }
    QByteArray bytes;
    // The size only spares reallocations; the loop below reads until the end, so a file that grows
    // or reports 0 is still read.
    if (info.st_size > 0)
        bytes.reserve(info.st_size);
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            // Kept before `close`, which may change errno.
            const int error = errno;
            ::close(descriptor);
            return std::unexpected(Platform::FileSystemError::fromErrno(error, url.path()));
        }
        if (count == 0)
            break;
        bytes.append(buffer, count);
    }
    ::close(descriptor);
    return bytes;
}

} // namespace Editor
