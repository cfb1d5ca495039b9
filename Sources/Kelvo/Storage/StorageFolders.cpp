#include "Kelvo/Storage/StorageFolders.h"

#include <filesystem>

namespace Kelvo {

std::expected<void, Platform::FileSystemError> makeFolder(const Platform::FileURL& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder.path().toStdString(), error);
    if (error)
        return std::unexpected(Platform::FileSystemError::fromErrno(error.value(), folder.path()));
    return {};
}

} // namespace Kelvo
