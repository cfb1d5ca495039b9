#pragma once

#include <Platform/Core/FileSystem.h>

#include <QtCore/QByteArray>

#include <expected>

namespace Editor {

// Reads a whole file; the system's error (with its errno) on failure.
std::expected<QByteArray, Platform::FileSystemError> readWholeFile(const Platform::FileURL& url);

} // namespace Editor
