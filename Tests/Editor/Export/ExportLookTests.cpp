// The export stylesheet over a table of looks, its number formatting, and the
// paper sizes.
#include <Editor/Export/ExportLook.h>
#include <Editor/Export/ExportPaper.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeCatalog.h>
#include <Editor/Themes/ThemeColor.h>

#include <gtest/gtest.h>

#include <functional>

using Editor::ExportLook;
using MarkdownEngine::MarkdownEditorConfiguration;
using MarkdownEngine::MarkdownEditorTheme;

namespace {

struct LookCase {
    const char* name;
    std::function<void(MarkdownEditorTheme&, MarkdownEditorConfiguration&, bool& paper)> change;
    QStringList present;
    QStringList absent;
};

QString hex(const QColor& colour)
{
    return Editor::ThemeColor::hexString(colour);
}

} // namespace

TEST(ExportLook, StylesheetFollowsTheLook)
{
    const MarkdownEditorTheme& dark = MarkdownEditorTheme::dark();
    const MarkdownEditorTheme& light = MarkdownEditorTheme::light();
    const QString darkBackground = u"background: "_qs + hex(dark.background) + u';';
    const std::vector<LookCase> cases{
        {"dark theme",
         [&](auto& theme, auto&, bool&) { theme = dark; },
         {u":root { color-scheme: dark; }"_qs, darkBackground, u"padding: 48px 24px 96px;"_qs,
          u"color: "_qs + hex(dark.bodyText) + u';'},
         {u"body > :first-child"_qs}},
        {"paper takes the light theme and the paper rules",
         [&](auto& theme, auto&, bool& paper) {
             theme = dark;
             paper = true;
         },
         {u":root { color-scheme: light; }"_qs, u"  padding: 0;\n"_qs,
          u"background: "_qs + hex(light.background) + u';',
          u"body > :first-child { margin-top: 0; } img { max-height: calc(100vh - 40px); object-fit: contain; }\n"_qs},
         {darkBackground}},
        {"no reading width",
         [](auto&, auto& config, bool&) { config.readingWidth.reset(); },
         {u"max-width: none;"_qs},
         {}},
        {"reading width 0", [](auto&, auto& config, bool&) { config.readingWidth = 0; }, {u"max-width: none;"_qs}, {}},
        {"negative reading width",
         [](auto&, auto& config, bool&) { config.readingWidth = -3; },
         {u"max-width: none;"_qs},
         {}},
        {"reading width 720",
         [](auto&, auto& config, bool&) { config.readingWidth = 720; },
         {u"max-width: 720px;"_qs},
         {}},
        {"default line height and a gap raised to 0.6",
         [](auto&, auto& config, bool&) {
             config.bodySize = 16;
             config.paragraph.lineHeightFactor.reset();
             config.paragraph.spacingFactor = 0.5;
         },
         {u"  font: 16px/26.4px "_qs, u"p, ul, ol, blockquote, table, pre { margin: 0 0 9.6px; }"_qs,
          u"  font-size: 16px;\n  line-height: 26.4px;\n"_qs},
         {}},
        {"line height factor and a wider gap",
         [](auto&, auto& config, bool&) {
             config.bodySize = 15;
             config.paragraph.lineHeightFactor = 1.35;
             config.paragraph.spacingFactor = 1;
         },
         {u"  font: 15px/20.25px "_qs, u"margin: 0 0 15px; }"_qs},
         {}},
        {"two heading multipliers, no top spacing, no bottom spacing",
         [](auto&, auto& config, bool&) {
             config.bodySize = 16;
             config.headings.fontMultipliers = {2, 1.5};
             config.headings.topSpacingEm = {};
             config.headings.bottomSpacingLines.reset();
             config.headings.isBold = false;
         },
         {u"h1 { font-size: 32px; margin-top: 1.6em; }"_qs, u"h2 { font-size: 24px; margin-top: 1.6em; }"_qs,
          u"h3 { font-size: 16px; margin-top: 1.6em; }"_qs, u"h6 { font-size: 16px; margin-top: 1.6em; }"_qs,
          u"  margin: 1.6em 0 0.5em;\n"_qs, u"  font-weight: 400;\n"_qs},
         {u"font-weight: 600;\n  margin: 1.6em"_qs}},
        {"heading spacing in lines and a heading font",
         [](auto&, auto& config, bool&) {
             config.paragraph.lineHeightFactor = 1.5;
             config.headings.bottomSpacingLines = 0.25;
             config.headings.topSpacingEm = {1.3};
             config.headings.fontName = u"No Such Heading Face"_qs;
             config.bodyFontDesign = MarkdownEngine::MarkdownFont::Design::system;
         },
         {u"  margin: 1.6em 0 0.38em;\n"_qs, u"h1 { font-size: "_qs, u"margin-top: 1.3em; }\nh2"_qs,
          u"  font-family: \"No Such Heading Face\", -apple-system, BlinkMacSystemFont"_qs,
          u"  font-weight: 600;\n"_qs},
         {}},
        {"link underline alpha 0.94",
         [](auto&, auto& config, bool&) { config.link.underlineAlpha = 0.94; },
         {u"a { color: "_qs + hex(light.link) + u"; text-decoration: none; }"_qs},
         {}},
        {"link underline alpha 0.95",
         [](auto&, auto& config, bool&) { config.link.underlineAlpha = 0.95; },
         {u"a { color: "_qs + hex(light.link) + u"; text-decoration: underline; }"_qs},
         {}},
        {"no header fill, no outer rules",
         [](auto&, auto& config, bool&) {
             config.table.headerFillAlpha = 0;
             config.table.showsOuterBorder = false;
             config.table.showsColumnRules = false;
         },
         {u"th, td { padding: 6px 12px; text-align: left; border: none; border-bottom: 1px solid "_qs
          + hex(light.marker) + u"; }"_qs},
         {u"th { background"_qs}},
        {"a header fill",
         [](auto&, auto& config, bool&) { config.table.headerFillAlpha = 0.06; },
         {u"th { background: "_qs + hex(light.codeBackground) + u"; }"_qs,
          u"text-align: left; border: 1px solid "_qs + hex(light.marker) + u"; }"_qs},
         {}},
        {"a family name with quotes",
         [](auto&, auto& config, bool&) {
             config.bodyFontName = u"My \"Quoted\" Face"_qs;
             config.bodyFontDesign = MarkdownEngine::MarkdownFont::Design::serif;
         },
         {u"px \"My \\\"Quoted\\\" Face\", \"Iowan Old Style\", \"Songti SC\""_qs},
         {}},
        {"an installed family keeps its name",
         [](auto&, auto& config, bool&) { config.bodyFontName = u"DejaVu Sans"_qs; },
         {u"px \"DejaVu Sans\", "_qs},
         {}},
        {"a family that would end the style element",
         [](auto&, auto& config, bool&) { config.inlineCode.fontName = u"Evil</style><script>x()</script>"_qs; },
         {u"font-family: \"Evil\\3C /style>\\3C script>x()\\3C /script>\", \"SF Mono\""_qs},
         {u"</"_qs}},
        {"callouts in their theme colours, as the editor tints them",
         [](auto& theme, auto&, bool&) { theme.calloutColors[MarkdownEngine::MarkdownCallout::tip] = QColor(0x11, 0x22, 0x33); },
         {u".callout-tip { border-left-color: #112233; background: #11223314; color: #112233; }\n"_qs,
          u".callout-note { border-left-color: "_qs + hex(light.color(MarkdownEngine::MarkdownCallout::note))},
         {}},
        {"code fonts and sizes",
         [](auto&, auto& config, bool&) {
             config.codeBlock.horizontalIndent = 12;
             config.codeBlock.cornerRadius = 6;
             config.codeBlock.fontSizeScale = 0.92;
             config.inlineCode.horizontalPadding = 3;
         },
         {u"  padding: 14px 18px;\n"_qs, u"  font-size: 0.92em;\n  line-height: 1.5;\n"_qs,
          u"  padding: 0.15em 3px;\n"_qs,
          // The Debian fallbacks stand before the generic family.
          u"\"DejaVu Sans Mono\", \"Noto Sans Mono CJK SC\", \"Noto Color Emoji\", monospace;"_qs},
         {}},
    };
    for (const LookCase& row : cases) {
        MarkdownEditorTheme theme = light;
        MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
        bool paper = false;
        row.change(theme, config, paper);
        const QString css = ExportLook::current(theme, config, false, paper).css();
        for (const QString& part : row.present)
            EXPECT_TRUE(css.contains(part)) << row.name << ": missing " << part.toStdString() << "\n"
                                            << css.toStdString();
        for (const QString& part : row.absent)
            EXPECT_FALSE(css.contains(part)) << row.name << ": unexpected " << part.toStdString();
        EXPECT_TRUE(css.startsWith(u":root { color-scheme: "_qs)) << row.name;
        EXPECT_TRUE(css.endsWith(u"  a { text-decoration: none; }\n}"_qs)) << row.name;
    }
}

TEST(ExportLook, RulesStandInTheirOrder)
{
    const QString css
        = ExportLook::current(MarkdownEditorTheme::light(), MarkdownEditorConfiguration::default_(), false, true).css();
    const QStringList order{u":root"_qs,
                            u"\nbody {"_qs,
                            u"\nh1, h2"_qs,
                            u"\nh1 {"_qs,
                            u"\nh6 {"_qs,
                            u"\np, ul, ol"_qs,
                            u"\na {"_qs,
                            u"\ncode {"_qs,
                            u"\npre {"_qs,
                            u"\npre code {"_qs,
                            u"\nblockquote {"_qs,
                            u"\nmark {"_qs,
                            u"\nhr {"_qs,
                            u"\ntable {"_qs,
                            u"\nth, td {"_qs,
                            u"\nth {"_qs,
                            u"\ntr.separator"_qs,
                            u"\n.callout {"_qs,
                            u"\n.callout-title"_qs,
                            u"\n.math-image"_qs,
                            u"\n.math.display"_qs,
                            u"\n.footnote"_qs,
                            u"\nul, ol {"_qs,
                            u"\nul.task-list"_qs,
                            u"\nli.task-item"_qs,
                            u"\nli > ul"_qs,
                            u"\nimg {"_qs,
                            u"\nbody > :first-child"_qs,
                            u"\n.source {"_qs,
                            u"\n@media print {"_qs};
    qsizetype previous = -1;
    for (const QString& start : order) {
        const qsizetype at = css.indexOf(start);
        EXPECT_GT(at, previous) << start.toStdString();
        previous = at;
    }
}

TEST(ExportLook, PlainThemeAndStoredFlags)
{
    const auto config = MarkdownEditorConfiguration::default_();
    const ExportLook look = ExportLook::current(MarkdownEditorTheme::dark(), config, true, false);
    EXPECT_EQ(look.theme, MarkdownEditorTheme::dark());
    EXPECT_TRUE(look.plain);
    EXPECT_FALSE(look.paper);
    EXPECT_EQ(ExportLook::plainTheme(), MarkdownEditorTheme::default_());
}

// Paper is light, so its diagrams and code are too; a page for the screen
// keeps the screen's colours.
TEST(ExportLook, PaperDrawsDiagramsAndCodeLight)
{
    const auto dark = Editor::DiagramAppearance::palette(Editor::ThemeCatalog::kelvoDark().diagramPalette());
    EXPECT_EQ(ExportLook::diagramAppearance(dark, false), dark);
    const auto paper = ExportLook::diagramAppearance(dark, true);
    ASSERT_TRUE(std::holds_alternative<Editor::DiagramPalette>(paper.value));
    EXPECT_FALSE(std::get<Editor::DiagramPalette>(paper.value).isDark);

    const struct {
        const char* screen;
        bool paper;
        const char* page;
    } rows[] = {
        {"atom-one-dark", false, "atom-one-dark"}, {"atom-one-dark", true, "atom-one-light"},
        {"github-dark", true, "github"},           {"github", true, "github"},
        {"monokai", true, "atom-one-light"},       {"no-such-theme", true, "no-such-theme"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ExportLook::syntaxTheme(QString::fromLatin1(row.screen), row.paper), QString::fromLatin1(row.page))
            << row.screen << (row.paper ? " on paper" : "");
}

TEST(ExportLook, Numbers)
{
    const std::vector<std::pair<double, const char*>> cases{
        {16, "16"},
        {26.4, "26.4"},
        {1.65, "1.65"},
        {9.6, "9.6"},
        {0.125, "0.13"},
        {-0.125, "-0.13"},
        {2.004, "2"},
        {-0.001, "0"},
        {0.1 + 0.2, "0.3"},
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ExportLook::number(value), QString::fromLatin1(text)) << value;
}

TEST(ExportPaper, SizeByRegionAndContent)
{
    using namespace Editor::ExportPaper;
    EXPECT_EQ(size(QLocale(u"en_US"_qs)), letter);
    EXPECT_EQ(size(QLocale(u"fr_CA"_qs)), letter);
    EXPECT_EQ(size(QLocale(u"de_DE"_qs)), a4);
    EXPECT_EQ(size(QLocale(u"ja_JP"_qs)), a4);
    EXPECT_EQ(size(QLocale::c()), a4);
    EXPECT_DOUBLE_EQ(a4.width(), 595.28);
    EXPECT_DOUBLE_EQ(a4.height(), 841.89);

    const QSizeF content = contentSize(a4, margin);
    EXPECT_NEAR(content.width(), 515.28, 1e-9);
    EXPECT_NEAR(content.height(), 761.89, 1e-9);
    EXPECT_EQ(contentSize(letter, 400), QSizeF(1, 1));
}
