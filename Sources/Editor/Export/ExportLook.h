#pragma once

#include "Editor/Rendering/DiagramPalette.h"

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>

#include <QtCore/QString>

namespace Editor {

// The editor's theme and configuration carried into an exported page, so
// that the page looks like the note in the editor.
struct ExportLook {
    MarkdownEngine::MarkdownEditorTheme theme;
    MarkdownEngine::MarkdownEditorConfiguration config;
    // The page shows the note's source text instead of rendered blocks.
    bool plain = false;
    // Laid out for paper (PDF, printing): light theme, no body padding.
    bool paper = false;

    // With paper set the theme is the built-in light one, whatever is given.
    static ExportLook current(const MarkdownEngine::MarkdownEditorTheme& theme,
                              const MarkdownEngine::MarkdownEditorConfiguration& config, bool plain, bool paper);
    static MarkdownEngine::MarkdownEditorTheme plainTheme();

    // Diagrams and code drawn as the page looks: on paper in the light
    // theme's colours (a dark theme's near-black boxes on white paper read
    // badly), elsewhere as the screen draws them.
    static DiagramAppearance diagramAppearance(const DiagramAppearance& screen, bool paper);
    // The highlight.js theme of the page's code: the screen's, but on paper a
    // dark one gives way to its light sibling ("atom-one-dark" to
    // "atom-one-light", "github-dark" to "github"), else to the light default.
    static QString syntaxTheme(const QString& screen, bool paper);

    // The page's stylesheet. Asks the font system for family names.
    QString css() const;

    // Rounded to two decimals, halves away from zero; an integral value has no
    // decimal point ("16"), any other the shortest text that reads back ("26.4").
    // Not finite: "0".
    static QString number(double value);
    // A quoted family name (the installed family the editor would use for
    // the name, else the name itself), a comma, a space and the fallback list.
    static QString fontStack(const QString& name, const QString& fallback);
};

} // namespace Editor
