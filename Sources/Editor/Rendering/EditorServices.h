#pragma once

#include "Editor/Rendering/DiagramPalette.h"

#include <Highlighter/SyntaxPalette.h>
#include <KelvoMath/LaTeXTypesetter.h>
#include <MarkdownEngine/Core/MarkdownEditorServices.h>
#include <Platform/Core/FileURL.h>

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <memory>
#include <optional>

namespace Platform {
class SpellChecker;
class UserDefaults;
} // namespace Platform

namespace Editor {

class AssetStore;
class EditorSettings;
class ThemeLibrary;
class Workspace;
struct KelvoTheme;

// Code colouring for the editor: highlight.js under a CSS syntax theme when
// one is named and loads, else the built-in highlighter with the palette.
// The highlight.js road must run on the main thread: a call from another
// thread is a fault (asserted), and gets the built-in colouring in release
// builds.
class KelvoCodeHighlighter final : public MarkdownEngine::SyntaxHighlighter {
public:
    KelvoCodeHighlighter(Highlighter::SyntaxPalette palette, QColor background, std::optional<QString> themeName,
                         double fontSize, std::optional<QString> fontName);
    KelvoCodeHighlighter(bool isDark, QColor background, std::optional<QString> themeName, double fontSize,
                         std::optional<QString> fontName);

    QFont codeFont() const override;
    QColor backgroundColor() const override { return background; }
    std::optional<Platform::AttributedText> highlightedCode(const QString& code,
                                                            const std::optional<QString>& language) const override;
    // "kelvo|theme|font name|size|background|thirteen palette colours".
    QString fingerprint() const override;
    // The built-in highlighter always is; highlight.js once its script has loaded (or failed to).
    bool isReady() const override;

    Highlighter::SyntaxPalette palette;
    QColor background;
    std::optional<QString> themeName;
    double fontSize;
    std::optional<QString> fontName;
};

// Maths through the shared formula cache; display maths 15 % larger. A
// formula of backgroundCharacters or more is typeset off the main thread.
class KelvoLatexRenderer final : public MarkdownEngine::LatexRenderer {
public:
    static constexpr qsizetype backgroundCharacters = 2048;

    KelvoLatexRenderer(QColor ink, double fontSize, std::shared_ptr<KelvoMath::LaTeXCache> cache);

    std::optional<MarkdownEngine::LatexRenderResult> render(const QString& source,
                                                            MarkdownEngine::LatexRenderMode mode) override;

    KelvoMath::LaTeXTypesetter typesetter;
    std::shared_ptr<KelvoMath::LaTeXCache> cache;
    double displayFontSize;
};

// Builds an editor's services from the application's own objects, each
// switched by a setting. The theme library is read again each time a diagram
// asks for its appearance, so a theme change reaches diagrams drawn after it.
struct EditorServiceFactory {
    std::shared_ptr<Workspace> workspace; // kept; no service reads it
    QPointer<ThemeLibrary> themes;
    QPointer<EditorSettings> settings;
    std::shared_ptr<KelvoMath::LaTeXCache> latexCache;
    std::shared_ptr<AssetStore> assets;
    // Handed to every editor whatever the settings: they switch checking.
    std::shared_ptr<Platform::SpellChecker> spellChecker;

    // Mermaid/diagram.js lays gantt charts out at this width (`ganttWidth`).
    static constexpr double diagramWidth = 640;

    MarkdownEngine::MarkdownEditorServices services(const std::optional<Platform::FileURL>& file = std::nullopt,
                                                    std::shared_ptr<MarkdownEngine::WikiLinkResolver> wikiLinks
                                                    = nullptr) const;

    // The library's current theme, or the built-in light one.
    KelvoTheme currentTheme() const;
};

// The application's spell checker: Hunspell with the dictionary of the
// interface language, else of the system's languages, else English, with
// the personal word list in the support folder. None when no dictionary is
// installed. The dictionary is read when an editor first checks.
std::shared_ptr<Platform::SpellChecker> makeSpellChecker(const Platform::UserDefaults& defaults);

} // namespace Editor
