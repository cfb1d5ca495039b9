#pragma once

#include "Platform/Core/FileSystem.h"

#include <QtCore/QByteArray>

#include <expected>
#include <optional>

namespace Platform {

// Reads a file; the system's error (with its errno) on failure. Every reader
// of notes, records, settings and themes goes through here. Only a regular
// file is read, as found after following symbolic links: a pipe, socket or
// device (a link to /dev/zero, a FIFO named "pipe.md") is refused with
// ENOTSUP, and is opened without blocking so that refusing it cannot hang
// the caller.
// `limit`: at most that many bytes from the start; none reads to the end.
std::expected<QByteArray, FileSystemError> readWholeFile(const FileURL& url,
                                                         std::optional<qsizetype> limit = std::nullopt);

} // namespace Platform
