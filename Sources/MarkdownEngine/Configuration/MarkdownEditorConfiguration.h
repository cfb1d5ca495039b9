#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorStyles.h>
#include <MarkdownEngine/Core/MarkdownEditorServices.h>
#include <MarkdownEngine/Directives/DirectiveRegistry.h>
#include <MarkdownEngine/Extensions/MarkdownExtensionRegistry.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/MarkdownFont.h>
#include <MarkdownEngine/Parser/MarkdownParseOptions.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

#include <optional>

namespace MarkdownEngine {

// How a host wants the editor to look and behave. A plain value: hosts start from
// default_() and change fields; the engine never changes a configuration it was given.
// Field order matters: hasSameStyle compares, and styleFieldNames lists, in this order.
struct MarkdownEditorConfiguration {
    MarkdownEditorTheme theme;
    MarkdownEditorServices services;
    double bodySize = 15;
    std::optional<QString> bodyFontName; // none or empty: the system font of bodyFontDesign
    MarkdownFont::Design bodyFontDesign = MarkdownFont::Design::serif;
    MarkerStyle markers;
    CodeBlockStyle codeBlock;
    InlineCodeStyle inlineCode;
    TableStyle table;
    ListStyle lists;
    TaskCheckboxStyle taskCheckbox;
    HeadingStyle headings;
    ImageEmbedStyle imageEmbed;
    BlockLatexStyle blockLatex;
    InlineLatexStyle inlineLatex;
    BlockquoteStyle blockquote;
    ThematicBreakStyle thematicBreak;
    LinkStyle link;
    ParagraphStyle paragraph;
    OverscrollPolicy overscroll;
    DragSelectionPolicy dragSelection;
    SafeAreaInsets safeAreaInsets;
    ScrollersPolicy scrollers;
    TextInsets textInsets;
    // When present, above 0 and narrower than the room, the live editor centres a column this wide.
    std::optional<double> readingWidth;
    bool rendersTablesDuringLiveResize = false;
    SpellCheckingPolicy spellChecking;
    HeightBehavior heightBehavior = HeightBehavior::scrolls;
    bool rawSourceMode = false;
    bool focusMode = false;
    bool typewriterMode = false;
    QString inlinePlaceholder = QStringLiteral("text"); // inserted by wrapping commands on an empty selection
    QList<MarkdownExtensionPointer> extensions;
    bool cursorFollowsSpanInk = true;
    QList<MarkdownDirectivePointer> directives;
    DirectiveRegistrySettings directiveSettings;

    // The theme of the current appearance, the default services, every record's
    // default, reading width 720, the built-in extensions, and "font" then "color".
    static MarkdownEditorConfiguration default_();
    // The 35 fields other than services, in declaration order.
    static const QStringList& styleFieldNames();

    bool dimsInactiveParagraphs() const { return focusMode; }
    bool centersActiveLine() const { return typewriterMode; }

    QFont bodyFont(std::optional<double> size = std::nullopt) const;
    // The body size times the heading multiplier of the level (clamped into the list).
    double headingPointSize(int level, double bodySize) const;

    MarkdownParseOptions parseOptions() const;
    // The empty registry when the directives cannot be registered.
    DirectiveRegistry directiveRegistry() const;
    MarkdownExtensionRegistry extensionRegistry() const;
    // The first of equal identifiers wins.
    QHash<QString, MarkdownDirectivePointer> directivesByID() const;
    QHash<QString, MarkdownExtensionPointer> extensionsByID() const;

    // Whether the two style text identically; services are not compared.
    bool hasSameStyle(const MarkdownEditorConfiguration& other) const;
    // The same but for the theme's colours: the two lay text out identically
    // and may only paint it in other colours.
    bool hasSameStyleButColours(const MarkdownEditorConfiguration& other) const;
};

} // namespace MarkdownEngine
