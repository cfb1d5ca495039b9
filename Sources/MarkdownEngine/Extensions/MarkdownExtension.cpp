/*
 * Supplies the delimiters, editor attributes and HTML wrapping of the built-in Markdown additions.
 * Each answers from constants and the theme and font passed in; the container's colour is the only
 * state held. The html methods join their tags to content that is already HTML, so they escape
 * nothing. Footnotes declare no inline or block syntax here and keep the base class's nullopt.
 */
#include "MarkdownExtension.h"

#include "CodeFont.h"

#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/MarkdownFont.h>

#include <memory>

namespace MarkdownEngine {

using namespace Platform;

Platform::TextAttributes MarkdownExtension::contentAttributes(const MarkdownEditorTheme&, const QFont&) const
{
    return {};
}

// MARK: highlight

std::optional<InlineSyntax> HighlightExtension::inlineSyntax() const
{
    // The flags are positional, in the order the struct declares them, so reordering its fields
    // would silently change their meaning.
    return InlineSyntax{QStringLiteral("=="), QStringLiteral("=="), true, true, true, true};
}

TextAttributes HighlightExtension::contentAttributes(const MarkdownEditorTheme& theme, const QFont&) const
{
    return {{TextAttribute::backgroundColor, theme.highlightColor}, {TextAttribute::kelvoHighlight, true}};
}

QString HighlightExtension::html(const QString& content) const
{
    return QStringLiteral("<mark>") + content + QStringLiteral("</mark>");
}

// MARK: strikethrough

std::optional<InlineSyntax> StrikethroughExtension::inlineSyntax() const
{
    return InlineSyntax{QStringLiteral("~~"), QStringLiteral("~~"), true, true, true, true};
}

TextAttributes StrikethroughExtension::contentAttributes(const MarkdownEditorTheme& theme, const QFont&) const
{
    return {{TextAttribute::strikethroughStyle, TextLineStyle::single},
            {TextAttribute::strikethroughColor, theme.strikethroughColor}};
}

QString StrikethroughExtension::html(const QString& content) const
{
    return QStringLiteral("<del>") + content + QStringLiteral("</del>");
}

// MARK: container

std::optional<BlockSyntax> ContainerExtension::blockSyntax() const
{
    return BlockSyntax{QStringLiteral(":::"), false};
}

TextAttributes ContainerExtension::contentAttributes(const MarkdownEditorTheme& theme, const QFont&) const
{
    QColor background = backgroundColor;
    // Only the exact Qt::transparent value, black with zero alpha, means unset; white with zero
    // alpha is used as given.
    if (background == QColor(Qt::transparent)) {
        const auto note = theme.calloutColors.find(MarkdownCallout::note);
        // The theme may have no note colour, hence the lookup with find and the code background as
        // the last resort.
        background = note != theme.calloutColors.end() ? note->second : theme.codeBackground;
    }
    return {{TextAttribute::backgroundColor, background}};
}

QString ContainerExtension::html(const QString& content) const
{
    return QStringLiteral("<div class=\"container\">") + content + QStringLiteral("</div>");
}

// MARK: footnote

TextAttributes FootnoteExtension::contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const
{
    // Scales the point size, so a 16 pt font gives 13.6 pt. The font must be sized in points,
    // because pointSizeF returns -1 for one sized in pixels.
    return {{TextAttribute::foregroundColor, theme.mutedText},
            {TextAttribute::font, MarkdownFont::withSize(font.pointSizeF() * 0.85, font)}};
}

QString FootnoteExtension::html(const QString& content) const
{
    return QStringLiteral("<sup>") + content + QStringLiteral("</sup>");
}

// MARK: front matter

std::optional<BlockSyntax> FrontMatterExtension::blockSyntax() const
{
    // True ties the fence to the start of the note, so a "---" further down does not open front
    // matter.
    return BlockSyntax{QStringLiteral("---"), true};
}

TextAttributes FrontMatterExtension::contentAttributes(const MarkdownEditorTheme& theme, const QFont& font) const
{
    // Only the size comes from the given font, 16 pt becoming 14.72 pt; the family and weight are
    // those of the code font.
    return {{TextAttribute::foregroundColor, theme.mutedText},
            {TextAttribute::font, regularCodeFont(font.pointSizeF() * 0.92)}};
}

QString FrontMatterExtension::html(const QString& content) const
{
    // The HTML comment closes before the content, which therefore stays visible in the output.
    return QStringLiteral("<!-- front matter -->\n") + content;
}

QList<MarkdownExtensionPointer> MarkdownExtensions::builtIn()
{
    return {std::make_shared<HighlightExtension>(), std::make_shared<StrikethroughExtension>(),
            std::make_shared<ContainerExtension>(QColor(Qt::transparent)), std::make_shared<FootnoteExtension>(),
            std::make_shared<FrontMatterExtension>()};
}

} // namespace MarkdownEngine
