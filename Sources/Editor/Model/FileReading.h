#pragma once

#include <Platform/Core/FileSystem.h>

#include <QtCore/QByteArray>

#include <cerrno>

#include <expected>
#include <optional>

namespace Editor {

// Reads a file; every reader of notes and records goes through here. Only a
// regular file is read, links followed, and never one whose path holds NUL
// (Platform::FileSystem::readFile). `limit`: at most that many bytes from
// the start; none reads to the end.
inline std::expected<QByteArray, Platform::FileSystemError> readWholeFile(const Platform::FileURL& url,
                                                                          std::optional<qsizetype> limit = std::nullopt)
{
    return Platform::FileSystem::readFile(url, limit);
}

// The most bytes a note may hold for Kelvo to read it. Twice the largest
// note measured to open, type in and save (50 MB), so that no note written
// by hand meets it; a larger ".md" is a log or a dump, and reading one whole
// costs three times its size (the bytes and their UTF-16 text). A constant,
// not a setting: it guards memory, it is no preference.
inline constexpr qint64 largestNoteBytes = qint64(100) * 1024 * 1024;

// Reads a note: as `readWholeFile`, but a file larger than
// `largestNoteBytes` is refused (EFBIG) before any of it is read, and one
// that grows past the bound while read is refused too.
std::expected<QByteArray, Platform::FileSystemError> readNoteBytes(const Platform::FileURL& url);

// Whether an error is that refusal (a note error carries it as its system
// error).
inline bool isTooLarge(const Platform::FileSystemError& error)
{
    return error.errorNumber == EFBIG;
}
template <typename NoteError> bool isTooLarge(const NoteError& error)
{
    return error.systemError && isTooLarge(*error.systemError);
}

} // namespace Editor
