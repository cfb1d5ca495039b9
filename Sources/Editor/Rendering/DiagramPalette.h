#pragma once

#include <QtCore/QString>

namespace Editor {

// The colours of the diagram page, as colour texts ("#RRGGBB" or "#RRGGBBAA").
struct DiagramPalette {
    bool isDark = false;
    QString background;
    QString text;
    QString secondaryText;
    QString fill;
    QString border;
    QString line;
    QString soft;
    QString accent;
    friend bool operator==(const DiagramPalette&, const DiagramPalette&) = default;
};

} // namespace Editor
