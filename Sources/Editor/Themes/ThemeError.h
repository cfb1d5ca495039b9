#pragma once

#include "Editor/Themes/ThemeFile.h"

#include <Platform/Core/FileSystem.h>

#include <variant>

namespace Editor {

// Why reading, importing or exporting a theme failed: a file that is no theme
// file, a file-system failure, an id the library does not hold, or a link
// out of the themes folder.
struct ThemeError {
    struct UnknownTheme {
        QString id;
        friend bool operator==(const UnknownTheme&, const UnknownTheme&) = default;
    };
    // A file of the themes folder that is a symbolic link to a file outside
    // it: someone else's file, never read as a theme.
    struct LinkedOutside {
        QString fileName;
        friend bool operator==(const LinkedOutside&, const LinkedOutside&) = default;
    };
    std::variant<ThemeFile::ParseError, Platform::FileSystemError, UnknownTheme, LinkedOutside> value;

    bool isParseError() const { return std::holds_alternative<ThemeFile::ParseError>(value); }
    bool isUnknownTheme() const { return std::holds_alternative<UnknownTheme>(value); }
    QString localizedDescription() const;
};

} // namespace Editor
