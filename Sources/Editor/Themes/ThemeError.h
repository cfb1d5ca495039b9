#pragma once

#include "Editor/Themes/ThemeFile.h"

#include <Platform/Core/FileSystem.h>

#include <variant>

namespace Editor {

// Why reading, importing or exporting a theme failed: a file that is no theme
// file, a file-system failure, or an id the library does not hold.
struct ThemeError {
    struct UnknownTheme {
        QString id;
        friend bool operator==(const UnknownTheme&, const UnknownTheme&) = default;
    };
    std::variant<ThemeFile::ParseError, Platform::FileSystemError, UnknownTheme> value;

    bool isParseError() const { return std::holds_alternative<ThemeFile::ParseError>(value); }
    bool isUnknownTheme() const { return std::holds_alternative<UnknownTheme>(value); }
    QString localizedDescription() const;
};

} // namespace Editor
