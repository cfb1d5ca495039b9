#pragma once

#include <Platform/Core/FileSystem.h>

#include <expected>

namespace Kelvo {

// A folder with its intermediate folders; an existing folder is fine.
std::expected<void, Platform::FileSystemError> makeFolder(const Platform::FileURL& folder);

} // namespace Kelvo
