#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <map>
#include <variant>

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

    // The palette's part of a diagram cache key; the secondary text colour is
    // not in it, so palettes differing only there share pictures.
    QString key() const;
    // Mermaid's theme variables, the 71 of them.
    std::map<QString, QString> themeVariables() const;
};

// How a diagram is coloured: the editor theme's palette on Mermaid's "base"
// theme, or Mermaid's own light or dark theme.
struct DiagramAppearance {
    struct Light {
        friend bool operator==(const Light&, const Light&) = default;
    };
    struct Dark {
        friend bool operator==(const Dark&, const Dark&) = default;
    };
    std::variant<DiagramPalette, Light, Dark> value = Light{};

    static DiagramAppearance palette(DiagramPalette palette) { return {std::move(palette)}; }
    static DiagramAppearance light() { return {Light{}}; }
    static DiagramAppearance dark() { return {Dark{}}; }
    friend bool operator==(const DiagramAppearance&, const DiagramAppearance&) = default;

    // The page's arguments.
    QString theme() const;
    QJsonObject variables() const;
    QString background() const;
    // The appearance's part of a diagram cache key.
    QString key() const;
};

} // namespace Editor
