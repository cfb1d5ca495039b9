/*
 * Turns a theme failure into one message for the user: parse and file-system errors describe
 * themselves, the other two name the file or the id.
 */
#include "Editor/Themes/ThemeError.h"

#include "Editor/Localized.h"

namespace Editor {

QString ThemeError::localizedDescription() const
{
    if (const auto* parse = std::get_if<ThemeFile::ParseError>(&value))
        return parse->localizedDescription();
    if (const auto* file = std::get_if<Platform::FileSystemError>(&value))
        return file->localizedDescription();
    if (const auto* linked = std::get_if<LinkedOutside>(&value))
        return Localized::string(
            QStringLiteral("“%@” is a link to a file outside the themes folder, so Kelvo does not read it."),
            {linked->fileName});
    // std::get throws when the variant holds another alternative, so a new one needs its own test
    // above this line.
    return Localized::string(QStringLiteral("The theme “%@” isn’t in the library."),
                             {std::get<UnknownTheme>(value).id});
}

} // namespace Editor
