#pragma once

#include <QtGui/QColor>

#include <optional>

namespace Editor {

// The sidebar's colours and corner radius, taken from the current theme.
struct SidebarStyle {
    QColor selection;
    std::optional<QColor> selectionMarker;
    QColor text;
    QColor icon;
    QColor folderIcon;
    double radius = 6;
    friend bool operator==(const SidebarStyle&, const SidebarStyle&) = default;
};

} // namespace Editor
