#pragma once

#include "Platform/Core/FileSystem.h"

// Logs of whole lines (one record per line), beside the durable append of
// FileSystem.h. Kept in a header of its own so that the many files that
// include FileSystem.h need not know of it.
namespace Platform::FileSystem {

// Appends one line (ending in a line feed) to a log, created when missing,
// and syncs it. Whatever follows the log's last line feed, a line torn by a
// crash inside an earlier append, is cut away first: the new line would
// otherwise fuse with it into one that no reader can decode.
std::expected<void, FileSystemError> appendLineDurably(const FileURL& log, QByteArrayView line);

} // namespace Platform::FileSystem
