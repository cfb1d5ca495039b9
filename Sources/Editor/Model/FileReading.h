#pragma once

#include <Platform/Core/FileSystem.h>

#include <QtCore/QByteArray>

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

} // namespace Editor
