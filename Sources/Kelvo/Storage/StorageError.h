#pragma once

#include <Platform/Core/FileSystem.h>

#include <QtCore/QString>

#include <optional>

namespace Kelvo {

// The errors of moving a workspace between this computer and iCloud Drive:
// the file system's own, or items that would not finish downloading.
struct StorageError {
    enum class Code {
        stillDownloading,
        system, // `systemError` holds it
    };

    Code code = Code::system;
    std::optional<Platform::FileSystemError> systemError;

    static StorageError of(Code code) { return {code, std::nullopt}; }
    static StorageError fromSystem(const Platform::FileSystemError& error) { return {Code::system, error}; }
    QString localizedDescription() const;
};

} // namespace Kelvo
