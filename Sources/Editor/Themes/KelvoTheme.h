#pragma once

#include "Editor/Rendering/DiagramPalette.h"
#include "Editor/Themes/SidebarStyle.h"
#include "Editor/Themes/ThemeFile.h"

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <map>
#include <optional>
#include <variant>

namespace Editor {

// A theme as the application sees it: a parsed theme file with its id, where
// it came from and, for a file that could not be read, why. Every colour and
// font of the look is asked of it by key; colours a file cannot hold are derived.
struct KelvoTheme {
    struct BuiltIn {
        friend bool operator==(const BuiltIn&, const BuiltIn&) = default;
    };
    struct User {
        Platform::FileURL url;
        friend bool operator==(const User&, const User&) = default;
    };
    struct Origin {
        std::variant<BuiltIn, User> value;

        static Origin builtIn() { return {BuiltIn{}}; }
        static Origin user(Platform::FileURL url) { return {User{std::move(url)}}; }
        bool isBuiltIn() const { return std::holds_alternative<BuiltIn>(value); }
        std::optional<Platform::FileURL> url() const;
        friend bool operator==(const Origin&, const Origin&) = default;
    };

    enum class FontRole { heading, text, code };
    static inline constexpr FontRole allFontRoles[] = {FontRole::heading, FontRole::text, FontRole::code};
    static QString rawValue(FontRole role);
    static std::optional<FontRole> fontRoleFromRawValue(QStringView text);
    static QString label(FontRole role);

    QString id;
    ThemeFile file;
    Origin origin = Origin::builtIn();
    std::optional<QString> problem;

    KelvoTheme() = default;
    KelvoTheme(QString id, ThemeFile file, Origin origin, std::optional<QString> problem = std::nullopt);
    // Stands for a file that could not be read: named by its id, no colours, a user origin.
    static KelvoTheme unreadable(const QString& id, const QString& problem, const Platform::FileURL& url);

    // The 21 editor colour keys, the 15 the theme editor offers, and the 11 window keys.
    static const QStringList& colorKeys();
    static const QStringList& editableKeys();
    static const std::map<QString, QString>& colorLabels();
    static const QStringList& chromeKeys();
    static const std::map<QString, QString>& chromeLabels();
    static bool isChromeKey(const QString& key);

    QString name() const { return file.name; }
    QString displayName() const;
    std::optional<QString> note() const { return file.note; }
    bool isDark() const { return file.appearance == ThemeFile::Appearance::dark; }
    bool isBuiltIn() const { return origin.isBuiltIn(); }
    std::optional<Platform::FileURL> url() const { return origin.url(); }
    std::optional<QString> syntaxTheme() const { return file.syntaxTheme; }
    // None until the highlight.js engine can read a CSS theme's background.
    std::optional<QColor> syntaxBackground() const;
    std::optional<QString> headingFont() const { return file.headingFont; }
    std::optional<QString> textFont() const { return file.textFont; }
    std::optional<QString> codeFont() const { return file.codeFont; }
    bool headingIsBold() const { return file.headingIsBold; }
    std::optional<QString> font(FontRole role) const;
    std::optional<double> radius() const { return file.chrome.radius; }
    std::optional<QColor> windowBackground() const { return file.chrome.background; }
    std::optional<QColor> sidebar() const { return file.chrome.sidebar; }
    std::optional<QColor> selection() const { return file.chrome.selection; }
    std::optional<QColor> selectionMarker() const { return file.chrome.selectionMarker; }
    std::optional<QColor> windowText() const { return file.chrome.text; }
    std::optional<QColor> secondaryText() const { return file.chrome.secondaryText; }
    std::optional<QColor> hairline() const { return file.chrome.hairline; }
    std::optional<QColor> surface() const { return file.chrome.surface; }
    std::optional<QColor> control() const { return file.chrome.control; }
    std::optional<QColor> accent() const { return file.chrome.accent; }
    std::optional<QColor> field() const { return file.chrome.field; }
    QColor tagColor() const;

    // The editor colour of a key, derived where the file cannot hold it; no
    // system fallback. Unknown keys give none.
    std::optional<QColor> color(const QString& key) const;
    QString hex(const QString& key) const; // "#000000" when there is no colour
    std::map<QString, QString> colors() const;
    QStringList missingKeys() const;
    std::optional<QColor> chromeColor(const QString& key) const;
    std::optional<QString> chromeHex(const QString& key) const;

    // Editing: each records the text as given under the file's raw-text key,
    // so the file keeps the user's spelling when written back.
    void setColor(const QString& text, const QString& key);
    void setChromeColor(const QString& text, const QString& key);
    void setName(const QString& name) { file.name = name; }
    void setNote(const std::optional<QString>& note);
    void setAppearance(ThemeFile::Appearance appearance) { file.appearance = appearance; }
    void setRadius(std::optional<double> radius) { file.chrome.radius = radius; }
    void setSyntaxTheme(const std::optional<QString>& name);
    void setHeadingIsBold(bool isBold) { file.headingIsBold = isBold; }
    void setFont(const std::optional<QString>& name, FontRole role);

    // Conversions for the editor engine and other consumers.
    MarkdownEngine::MarkdownEditorTheme theme() const;
    MarkdownEngine::ThemePatch patch() const;
    void applyTypography(MarkdownEngine::MarkdownEditorConfiguration& configuration) const;
    DiagramPalette diagramPalette() const;
    SidebarStyle sidebarStyle() const;

    // Inks: the colours and fonts of the window chrome (ThemeInk.cpp).
    QColor backgroundInk() const;
    QColor sidebarInk() const;
    QColor surfaceInk() const;
    QColor textInk() const;
    QColor secondaryInk() const;
    QColor disabledInk() const;
    QColor hairlineInk() const;
    QColor accentInk() const;
    QColor linkInk() const;
    QColor tagInk() const;
    QColor selectionInk() const;
    std::optional<QColor> selectionMarkerInk() const;
    QColor fieldInk() const;
    QColor controlInk() const;
    QColor insetInk() const;
    QColor highlightInk() const;
    QFont ink(FontRole role, double size, QFont::Weight weight) const;
    QFont bodyInk(double size) const;
    QFont headingInk(double size) const;

    friend bool operator==(const KelvoTheme&, const KelvoTheme&) = default;
};

} // namespace Editor
