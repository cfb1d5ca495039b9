/*
 * Turns the editor's theme and configuration into the stylesheet of an exported page. A look is
 * made by current, which settles the theme for screen or paper; css then writes the rules from it,
 * with helpers for font stacks, headings and tables. The order of the rules matters: where two
 * selectors weigh the same, the later one wins, as with callout kinds and print. Lengths and
 * factors taken from the configuration go through number, theme colours through lookColour.
 * Diagram and syntax colours are chosen apart from css, by static methods that take the same paper
 * flag.
 */
#include "Editor/Export/ExportLook.h"

#include "Editor/Export/ExportFontLists.h"
#include "Editor/Rendering/SyntaxTheme.h"
#include "Editor/Themes/KelvoTheme.h"
#include "Editor/Themes/SyntaxThemes.h"
#include "Editor/Themes/ThemeCatalog.h"
#include "Editor/Themes/ThemeColor.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <QtCore/QLocale>

#include <cmath>

namespace Editor {

using MarkdownEngine::MarkdownEditorTheme;
namespace MarkdownFont = MarkdownEngine::MarkdownFont;

namespace {

QString lookColour(const QColor& colour)
{
    return ThemeColor::hexString(colour);
}

bool hasName(const std::optional<QString>& name)
{
    // An empty name counts as not set, so it cannot put an empty family at the head of a list.
    return name && !name->isEmpty();
}

// The element for level n (1-based) when the list has one.
std::optional<double> levelValue(const QList<double>& values, int level)
{
    if (level >= 1 && level <= values.size())
        return values[level - 1];
    return std::nullopt;
}

} // namespace

ExportLook ExportLook::current(const MarkdownEditorTheme& theme,
                               const MarkdownEngine::MarkdownEditorConfiguration& config, bool plain, bool paper)
{
    // Paper swaps only the theme; the sizes and fonts of the configuration stay those of the
    // screen.
    return ExportLook{paper ? MarkdownEditorTheme::light() : theme, config, plain, paper};
}

DiagramAppearance ExportLook::diagramAppearance(const DiagramAppearance& screen, bool paper)
{
    return paper ? DiagramAppearance::palette(ThemeCatalog::kelvoLight().diagramPalette()) : screen;
}

QString ExportLook::syntaxTheme(const QString& screen, bool paper)
{
    // Dark means a background with a lightness under one half. A theme without a stylesheet or a
    // background counts as light and is kept.
    const auto isDark = [](const QString& name) {
        const std::optional<QString> css = SyntaxThemes::css(name);
        if (!css)
            return false;
        const SyntaxTheme theme(name, *css);
        return theme.background && theme.background->lightnessF() < 0.5;
    };
    if (!paper || !isDark(screen))
        return screen;
    // Tried in this order: "github-dark" is first looked for as "github-light", then as "github"
    // with the ending taken off.
    const std::pair<QString, QString> siblings[]
        = {{QStringLiteral("dark"), QStringLiteral("light")}, {QStringLiteral("-dark"), QString()}};
    for (const auto& [dark, light] : siblings) {
        QString sibling = screen;
        sibling.replace(dark, light);
        // The name must have changed, must exist and must itself be light; a pair whose text is
        // not in the name leaves it unchanged and fails the first test.
        if (sibling != screen && SyntaxThemes::contains(sibling) && !isDark(sibling))
            return sibling;
    }
    return SyntaxThemes::defaultName(false);
}

MarkdownEditorTheme ExportLook::plainTheme()
{
    return MarkdownEditorTheme::default_();
}

QString ExportLook::number(double value)
{
    // NaN and infinity would print as words, and the browser would drop the whole declaration.
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Two decimals are kept: 16.666 * 100 is rounded to 1667 and gives 16.67.
    double rounded = std::round(value * 100) / 100;
    // -0.001 rounds to minus zero, which compares equal to zero and would print with its sign.
    if (rounded == 0)
        rounded = 0; // no "-0"
    if (rounded == std::trunc(rounded))
        return QString::number(rounded, 'f', 0);
    // The shortest form gives "1.65" and no row of zeros. QString::number ignores the user's
    // locale, so the decimal sign is the point CSS needs, not a comma.
    return QString::number(rounded, 'f', QLocale::FloatingPointShortest);
}

QString ExportLook::fontStack(const QString& name, const QString& fallback)
{
    // A name that does not resolve is kept as written, since the reader's machine may have the
    // font.
    QString family = MarkdownFont::resolvedFamily(name).value_or(name);
    // Backslashes go first. The next step adds one before each quote, and in the other order that
    // one would be doubled and the quote would end the string.
    family.replace(u'\\', QStringLiteral("\\\\"));
    family.replace(u'"', QStringLiteral("\\\""));
    // A raw line break ends a CSS string early and spoils the declaration.
    family.replace(u'\n', u' ');
    family.replace(u'\r', u' ');
    // The stylesheet sits in a style element: "</style>" in a name would end it.
    family.replace(u'<', QStringLiteral("\\3C "));
    return u'"' + family + QStringLiteral("\", ") + fallback;
}

namespace {

QString bodyStack(const MarkdownEngine::MarkdownEditorConfiguration& config)
{
    const QString& designList = ExportFontLists::list(config.bodyFontDesign);
    // The design's list follows the chosen font, so text stays readable where that font is
    // missing.
    if (hasName(config.bodyFontName))
        return ExportLook::fontStack(*config.bodyFontName, designList);
    return designList;
}

QString codeStack(const MarkdownEngine::MarkdownEditorConfiguration& config)
{
    if (hasName(config.codeBlock.fontName))
        return ExportLook::fontStack(*config.codeBlock.fontName, ExportFontLists::code());
    // Only the family is wanted; the size of 12 does not reach the stylesheet.
    QString family = MarkdownFont::monospaced(12).family();
    const QString systemMonospaced = MarkdownFont::systemMonospaced();
    if (family.isEmpty())
        family = systemMonospaced;
    // The system's own monospaced family is not named, because the general code list serves for
    // it.
    if (!family.isEmpty() && family != systemMonospaced)
        return u'"' + family + QStringLiteral("\", ") + ExportFontLists::code();
    return ExportFontLists::code();
}

QString headingRules(const ExportLook& look, double size, double lineFactor, const QString& body)
{
    const auto& headings = look.config.headings;
    // Lines are turned into em by the line factor: 1 line at 1.65 gives 1.65em, measured in the
    // heading's own font size.
    const QString bottom = headings.bottomSpacingLines ? ExportLook::number(*headings.bottomSpacingLines * lineFactor)
                                                       : QStringLiteral("0.5");
    QString css = QStringLiteral("h1, h2, h3, h4, h5, h6 {\n  line-height: 1.25;\n  font-weight: %1;\n")
                      .arg(headings.isBold ? 600 : 400);
    // The body's stack is the fallback here, so a missing heading font falls back to the look of
    // the text.
    if (hasName(headings.fontName))
        css += QStringLiteral("  font-family: ") + ExportLook::fontStack(*headings.fontName, body)
               + QStringLiteral(";\n");
    css += QStringLiteral("  margin: 1.6em 0 ") + bottom + QStringLiteral("em;\n}\n");
    // These rules follow the shared one and replace its top margin. A level the lists do not reach
    // gets the factor 1 and 1.6em; with a size of 16 and a factor of 1.5 the heading is 24px.
    for (int level = 1; level <= 6; ++level) {
        const double multiplier = levelValue(headings.fontMultipliers, level).value_or(1);
        const double top = levelValue(headings.topSpacingEm, level).value_or(1.6);
        css += QStringLiteral("h%1 { font-size: %2px; margin-top: %3em; }\n")
                   .arg(level)
                   .arg(ExportLook::number(size * multiplier), ExportLook::number(top));
    }
    return css;
}

QString tableRules(const ExportLook& look)
{
    const auto& table = look.config.table;
    const QString marker = lookColour(look.theme.marker);
    // Either setting gives every cell a full box; with both off only the line under each row
    // remains.
    const QString border = table.showsOuterBorder || table.showsColumnRules
                               ? QStringLiteral(" border: 1px solid ") + marker + u';'
                               : QStringLiteral(" border: none; border-bottom: 1px solid ") + marker + u';';
    QString css = QStringLiteral("table { border-collapse: collapse; width: 100%; }\n");
    css += QStringLiteral("th, td { padding: %1px %2px; text-align: left;%3 }\n")
               .arg(ExportLook::number(table.cellVerticalPadding), ExportLook::number(table.cellHorizontalPadding),
                    border);
    // The body may break anywhere, which also shrinks a cell's narrowest
    // width to one letter and breaks every word of a column squeezed by a
    // long neighbour: a cell breaks only a word wider than its column.
    css += QStringLiteral("th, td { overflow-wrap: break-word; }\n");
    if (table.headerFillAlpha > 0) // the alpha itself is not applied
        css += QStringLiteral("th { background: ") + lookColour(look.theme.codeBackground) + QStringLiteral("; }\n");
    css += QStringLiteral("tr.separator { display: none; }\n");
    return css;
}

} // namespace

QString ExportLook::css() const
{
    const auto& c = config;
    const auto& t = theme;
    const double size = c.bodySize;
    // The factor is used again for heading margins and for the line height of plain source.
    const double lineFactor = c.paragraph.lineHeightFactor.value_or(1.65);
    const QString body = bodyStack(c);
    const QString code = codeStack(c);
    // Inline code may have its own font; otherwise it shares the stack of code blocks.
    const QString inlineCode
        = hasName(c.inlineCode.fontName) ? fontStack(*c.inlineCode.fontName, ExportFontLists::code()) : code;
    // An unset, zero or negative reading width means no limit.
    const QString maxWidth = c.readingWidth && *c.readingWidth > 0 ? number(*c.readingWidth) + QStringLiteral("px")
                                                                   : QStringLiteral("none");
    const QString codeBackground = lookColour(t.codeBackground);

    QString css;
    css += QStringLiteral(":root { color-scheme: %1; }\n")
               .arg(t.isDark ? QStringLiteral("dark") : QStringLiteral("light"));
    // The line height is written in pixels: 16 * 1.65 gives "16px/26.4px". flow-root keeps the
    // margins of the first and last block inside the body. All values go in with one arg call, so
    // a "%1" inside a font name is not taken for a place to fill.
    css += QStringLiteral("body {\n  margin: 0 auto;\n  padding: %1;\n  max-width: %2;\n  display: flow-root;\n"
                          "  overflow-wrap: anywhere;\n  background: %3;\n  color: %4;\n  font: %5px/%6px %7;\n"
                          "  -webkit-text-size-adjust: 100%;\n}\n")
               .arg(paper ? QStringLiteral("0") : QStringLiteral("48px 24px 96px"), maxWidth, lookColour(t.background),
                    lookColour(t.bodyText), number(size), number(size * lineFactor), body);
    css += headingRules(*this, size, lineFactor, body);
    // The spacing does not fall under 0.6 of the text size: at 16px a factor of 0.3 still gives
    // 9.6px.
    css += QStringLiteral("p, ul, ol, blockquote, table, pre { margin: 0 0 %1px; }\n")
               .arg(number(size * std::max(c.paragraph.spacingFactor, 0.6)));
    // CSS gets the underline only as on or off here: an alpha from 0.95 up draws it, anything less
    // leaves it out.
    css += QStringLiteral("a { color: %1; %2 }\n")
               .arg(lookColour(t.link), c.link.underlineAlpha >= 0.95 ? QStringLiteral("text-decoration: underline;")
                                                                      : QStringLiteral("text-decoration: none;"));
    css += QStringLiteral("code {\n  font-family: %1;\n  font-size: %2em;\n  background: %3;\n"
                          "  padding: 0.15em %4px;\n  border-radius: %5px;\n}\n")
               .arg(inlineCode, number(c.inlineCode.fontSizeScale), codeBackground,
                    number(c.inlineCode.horizontalPadding), number(c.inlineCode.cornerRadius));
    // The padding grows with the editor's indent: 10 gives 12px above and below and 16px at the
    // sides.
    css += QStringLiteral("pre {\n  background: %1;\n  border-radius: %2px;\n  padding: %3px %4px;\n"
                          "  white-space: pre-wrap;\n  overflow-wrap: anywhere;\n}\n")
               .arg(codeBackground, number(c.codeBlock.cornerRadius), number(c.codeBlock.horizontalIndent + 2),
                    number(c.codeBlock.horizontalIndent + 6));
    // Takes back the background and padding of the plain code rule, which would otherwise draw a
    // second box inside the block.
    css += QStringLiteral("pre code {\n  background: none;\n  padding: 0;\n  font-family: %1;\n  font-size: %2em;\n"
                          "  line-height: 1.5;\n}\n")
               .arg(code, number(c.codeBlock.fontSizeScale));
    css += QStringLiteral("blockquote {\n  margin-left: 0;\n  padding: 0.2em 0 0.2em 1em;\n"
                          "  border-left: 3px solid %1;\n  color: %2;\n}\n")
               .arg(lookColour(t.quoteBar), lookColour(t.mutedText));
    css += QStringLiteral("mark {\n  background: %1;\n  color: inherit;\n  padding: 0 0.15em;\n"
                          "  border-radius: 3px;\n}\n")
               .arg(lookColour(t.highlightColor));
    css += QStringLiteral("hr { border: none; border-top: 1px solid %1; margin: 2em 0; }\n").arg(lookColour(t.marker));
    css += tableRules(*this);
    // The base for every callout: its link-coloured bar and code background stay for a kind that
    // has no rule below.
    css += QStringLiteral(".callout {\n  border-left: 4px solid %1;\n  background: %2;\n  padding: %3px 16px;\n"
                          "  border-radius: 6px;\n  margin: 0 0 1em;\n}\n")
               .arg(lookColour(t.link), codeBackground, number(c.blockquote.calloutPadding));
    // A directive's name is capitalised as the editor shows it; a title the note writes stays as written.
    css += QStringLiteral(".callout-title { font-weight: 600; margin-bottom: 0.35em; }\n"
                          ".callout-title.named { text-transform: capitalize; }\n");
    // A callout of a known kind in the theme's colour for it, as the editor
    // draws it: the bar, a faint tint of it and the words.
    for (const MarkdownEngine::MarkdownCallout kind : MarkdownEngine::MarkdownCallouts::allCases) {
        const QColor colour = t.color(kind);
        QColor tint = colour;
        // Set on a copy, so the bar and the words keep the full colour.
        tint.setAlphaF(0.08f);
        // The class is the kind's raw value in lower case, and the page's markup has to use the
        // same spelling. The rule has the weight of .callout and wins only because it comes later.
        css += QStringLiteral(".callout-%1 { border-left-color: %2; background: %3; color: %2; }\n")
                   .arg(MarkdownEngine::MarkdownCallouts::rawValue(kind).toLower(), lookColour(colour),
                        lookColour(tint));
    }
    css += QStringLiteral(".math-image { vertical-align: middle; max-width: 100%; }\n");
    css += QStringLiteral(".math.display { text-align: center; margin: 1.2em 0; }\n");
    css += QStringLiteral(".footnote { color: %1; font-size: 0.9em; }\n").arg(lookColour(t.mutedText));
    css += QStringLiteral("ul, ol { padding-left: %1px; }\n").arg(number(c.lists.indentPerLevel));
    css += QStringLiteral("ul.task-list { list-style: none; padding-left: 1.2em; }\n");
    css += QStringLiteral("li.task-item { list-style: none; }\n");
    css += QStringLiteral("li > ul, li > ol { margin-bottom: 0; }\n");
    // The smaller of the column's width and the configured limit applies; the automatic height
    // keeps the proportions.
    css += QStringLiteral("img { max-width: min(100%, %1px); height: auto; }\n")
               .arg(number(c.imageEmbed.fallbackMaxWidth));
    // On paper the first block starts at the top edge, and a tall picture is held to less than one
    // page height; object-fit keeps it undistorted when both limits apply.
    if (paper)
        css += QStringLiteral("body > :first-child { margin-top: 0; } "
                              "img { max-height: calc(100vh - 40px); object-fit: contain; }\n");
    // For text shown as written: spaces and line breaks are kept, and long lines still wrap.
    css += QStringLiteral(".source {\n  white-space: pre-wrap;\n  word-wrap: break-word;\n  font-family: %1;\n"
                          "  font-size: %2px;\n  line-height: %3px;\n}\n")
               .arg(code, number(size), number(size * lineFactor));
    // Comes last so that its body padding and link style replace the earlier ones of equal weight.
    // The break rules ask the printer's layout to keep blocks whole and headings with the text
    // after them.
    css += QStringLiteral("@media print {\n  body { padding: 0; }\n"
                          "  pre, blockquote, table, .callout { break-inside: avoid; }\n"
                          "  h1, h2, h3, h4 { break-after: avoid; }\n  a { text-decoration: none; }\n}");
    return css;
}

} // namespace Editor
