#pragma once

#include <Editor/Localized.h>

#include <QtCore/QString>

#include <array>
#include <optional>

namespace Editor {

// What the sidebar shows: the folder tree or the tag tree.
enum class SidebarMode {
    files,
    tags,
};

inline constexpr std::array<SidebarMode, 2> allSidebarModes{SidebarMode::files, SidebarMode::tags};

inline QString rawValue(SidebarMode mode)
{
    return mode == SidebarMode::files ? QStringLiteral("files") : QStringLiteral("tags");
}

// Exact and case-sensitive.
inline std::optional<SidebarMode> sidebarMode(const QString& raw)
{
    if (raw == u"files")
        return SidebarMode::files;
    if (raw == u"tags")
        return SidebarMode::tags;
    return std::nullopt;
}

inline QString title(SidebarMode mode)
{
    return Localized::string(mode == SidebarMode::files ? QStringLiteral("Files") : QStringLiteral("Tags"));
}

} // namespace Editor
