#pragma once

#include <Platform/Core/FileSystem.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <expected>
#include <functional>

// New files under names nothing has yet. The name is checked, then the file
// is made exclusively: something that appears at the name in between is
// skipped for the next name, never replaced.
namespace Editor::FreeName {

// The name to try at attempt 1, 2, 3, … ("Plan.md", "Plan 2.md", …).
using Names = std::function<QString(int attempt)>;

// The first name at which nothing exists (links count, dangling or not).
int firstFreeAttempt(const Platform::FileURL& folder, const Names& names, int from = 1);

// Makes the item with `make`, which must fail with `alreadyExists` rather
// than replace anything; on that failure the next free name is tried.
using Make = std::function<std::expected<void, Platform::FileSystemError>(const Platform::FileURL& target)>;
std::expected<Platform::FileURL, Platform::FileSystemError> make(const Platform::FileURL& folder, const Names& names,
                                                                 const Make& make);

std::expected<Platform::FileURL, Platform::FileSystemError> write(const Platform::FileURL& folder, const Names& names,
                                                                  QByteArrayView bytes);
// The bytes for the name being tried, for a file that holds its own name.
using Content = std::function<QByteArray(const Platform::FileURL& target)>;
std::expected<Platform::FileURL, Platform::FileSystemError> write(const Platform::FileURL& folder, const Names& names,
                                                                  const Content& content);
// Files, links (as links) and folders.
std::expected<Platform::FileURL, Platform::FileSystemError> copy(const Platform::FileURL& folder, const Names& names,
                                                                 const Platform::FileURL& source);
std::expected<Platform::FileURL, Platform::FileSystemError> makeFolder(const Platform::FileURL& folder,
                                                                       const Names& names);

// Tests only: runs after a free name was chosen and before the item is made
// or moved there, so a test can plant something in the way.
void setBeforeCommitHook(std::function<void(const Platform::FileURL&)> hook);
void beforeCommit(const Platform::FileURL& url);

} // namespace Editor::FreeName
