/*
 * Checks how KelvoTheme turns a sparse theme file into a full set of editor colours, fonts, inks
 * and a diagram palette. Colours are resolved in steps: the file's own value, then for some keys a
 * related colour from the same file, and in the finished editor theme a system colour or engine
 * default. The color() and patch() calls stop before that last step, so an unset key with no
 * related colour stays empty there. Setters work the other way, storing the typed text beside the
 * parsed colour so that json() can write the text back as entered.
 */
#include "ThemeTestSupport.h"
#include "Support/Contrast.h"

#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeCatalog.h>

#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Appearance/SystemColors.h>

#include <gtest/gtest.h>

using Editor::KelvoTheme;
using Editor::ThemeFile;
using Platform::SystemColor;
using Platform::systemColor;
using ThemeTest::hex;

namespace {

// A parse failure is reported with the offending JSON and the test carries on with an empty theme
// named "broken". EXPECT is used because gtest's ASSERT macros need a function returning void. The
// unnamed namespace lets other test files have their own themeFrom.
KelvoTheme themeFrom(const char* json)
{
    auto file = ThemeFile::parse(QByteArray(json));
    EXPECT_TRUE(file.has_value()) << json;
    return KelvoTheme(u"test"_qs, file.value_or(ThemeFile(u"broken"_qs)), KelvoTheme::Origin::builtIn());
}

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

TEST(KelvoThemeTest, KeyTables)
{
    // These counts change together with the key tables: a new colour key also needs a label, and
    // missingKeys() in the next test counts against the same 21.
    EXPECT_EQ(KelvoTheme::colorKeys().size(), 21);
    EXPECT_EQ(KelvoTheme::editableKeys().size(), 15);
    EXPECT_EQ(KelvoTheme::colorLabels().size(), 21u);
    EXPECT_EQ(KelvoTheme::chromeKeys().size(), 11);
    for (const QString& key : KelvoTheme::editableKeys())
        EXPECT_TRUE(KelvoTheme::colorKeys().contains(key)) << key.toStdString();
    // Position matters here as well as membership, so reordering the editable keys fails this
    // check.
    EXPECT_EQ(KelvoTheme::editableKeys()[6], u"highlightColor");
    EXPECT_EQ(KelvoTheme::chromeLabels().at(u"line"_qs), u"Hairline");
    // Chrome keys use the spelling of the theme file, with spaces where it has them. The struct
    // field is called hairline, but its key is "line".
    EXPECT_TRUE(KelvoTheme::isChromeKey(u"selection marker"_qs));
    EXPECT_FALSE(KelvoTheme::isChromeKey(u"hairline"_qs));
}

TEST(KelvoThemeTest, NoColoursGivesTheFallbacks)
{
    const KelvoTheme theme(u"plain"_qs, ThemeFile(u"Plain"_qs), KelvoTheme::Origin::builtIn());
    const auto editor = theme.theme();
    // QColor equality compares the stored components, so the expected yellow gets its alpha
    // through setAlphaF rather than from a rounded 8-bit value.
    const QColor yellow35 = withAlpha(systemColor(SystemColor::systemYellow), 0.35f);
    EXPECT_FALSE(editor.isDark);
    EXPECT_EQ(editor.background, systemColor(SystemColor::textBackground));
    EXPECT_EQ(editor.bodyText, systemColor(SystemColor::label));
    EXPECT_EQ(editor.mutedText, systemColor(SystemColor::secondaryLabel));
    EXPECT_EQ(editor.disabledText, systemColor(SystemColor::tertiaryLabel));
    EXPECT_EQ(editor.marker, systemColor(SystemColor::tertiaryLabel));
    EXPECT_EQ(editor.link, systemColor(SystemColor::link));
    EXPECT_EQ(editor.incompleteLink, systemColor(SystemColor::systemRed));
    EXPECT_EQ(editor.findMatchHighlight, yellow35);
    EXPECT_EQ(editor.highlightColor, yellow35);
    // With no find match colour set, the current match is derived from the system yellow fallback,
    // which is why this key has a colour even in an empty theme. The comparison is made on hex
    // text.
    EXPECT_EQ(hex(editor.findCurrentMatchHighlight),
              hex(Editor::ThemeColor::saturated(systemColor(SystemColor::systemYellow), 1.35)));
    EXPECT_EQ(editor.latexLightModeText, QColor(0, 0, 0));
    EXPECT_EQ(editor.latexDarkModeText, QColor(255, 255, 255));
    EXPECT_EQ(editor.codeBackground, systemColor(SystemColor::quaternaryLabel));
    EXPECT_EQ(editor.quoteBar, systemColor(SystemColor::tertiaryLabel));
    EXPECT_TRUE(editor.calloutColors.empty());
    EXPECT_EQ(editor.tag, MarkdownEngine::MarkdownEditorTheme::defaultTag(false));
    EXPECT_TRUE(theme.patch().background == std::nullopt && theme.patch().calloutColors.empty());
    EXPECT_EQ(theme.missingKeys().size(), 20); // only the current find match always has a colour
}

TEST(KelvoThemeTest, DerivedKeys)
{
    const auto theme = themeFrom(R"({"name": "D", "editor": {
        "link": "#0000FF", "heading marker": "#111111", "text": "#222222", "find match": "#806040",
        "callouts": {"caution": "#FF0000"}}, "window": {"line": "#333333"}})");
    // The caution callout wins over the link for incomplete links; linkOnly below has no callout
    // and gets the link's blue instead.
    EXPECT_EQ(hex(theme.color(u"incompleteLink"_qs)), u"#FF0000");
    EXPECT_EQ(hex(theme.color(u"marker"_qs)), u"#111111");
    // The window line comes before the heading marker (#111111) as the source of the quote bar.
    // Without a line, as in linkOnly, the heading marker is used.
    EXPECT_EQ(hex(theme.color(u"quoteBar"_qs)), u"#333333");
    EXPECT_EQ(hex(theme.color(u"latexLightModeText"_qs)), u"#222222");
    EXPECT_EQ(hex(theme.color(u"latexDarkModeText"_qs)), u"#222222");
    // (128, 96, 64) keeps its mean 96 and moves 1.35 times as far from it: (139, 96, 53)
    EXPECT_EQ(hex(theme.color(u"findCurrentMatchHighlight"_qs)), u"#8B6035");
    // Callout names are case-sensitive: "caution" is set, but "CAUTION" finds nothing.
    EXPECT_EQ(theme.color(u"callout.CAUTION"_qs), std::nullopt);
    EXPECT_EQ(theme.color(u"nonsense"_qs), std::nullopt);
    // hex() returns a string even for a key without a colour, here black; color() and chromeHex()
    // return an empty optional when they find nothing.
    EXPECT_EQ(theme.hex(u"mutedText"_qs), u"#000000");
    EXPECT_EQ(theme.chromeHex(u"line"_qs), u"#333333"_qs);
    EXPECT_EQ(theme.chromeHex(u"hairline"_qs), std::nullopt);

    const auto linkOnly = themeFrom(R"({"name": "L", "editor": {"link": "#0000FF", "heading marker": "#111"}})");
    EXPECT_EQ(hex(linkOnly.color(u"incompleteLink"_qs)), u"#0000FF");
    EXPECT_EQ(hex(linkOnly.color(u"quoteBar"_qs)), u"#111111");
    // The patch carries derived colours as well as those written in the file, while a key with no
    // source, such as the tag here, stays empty.
    EXPECT_EQ(linkOnly.patch().incompleteLink, QColor(0, 0, 255));
    EXPECT_EQ(linkOnly.patch().tag, std::nullopt);
}

TEST(KelvoThemeTest, HexStringRounding)
{
    using Editor::ThemeColor::hexString;
    EXPECT_EQ(hexString(QColor(0x12, 0xab, 0xef)), u"#12ABEF");
    // Channels are rounded, not cut off: 0.5 × 255 = 127.5 becomes 128, hex 80. Alpha is rounded
    // the same way before the choice between six and eight digits, so 0.999 × 255 = 254.7 counts
    // as opaque.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), u"#808080"); // 127.5 rounds away from zero
    EXPECT_EQ(hexString(QColor::fromRgbF(1, 0, 0, 0.999f)), u"#FF0000");  // alpha rounds to 255: six digits
    EXPECT_EQ(hexString(QColor(255, 0, 0, 128)), u"#FF000080");
    EXPECT_EQ(hexString(QColor::fromHsv(120, 255, 255)), u"#00FF00"); // converted to sRGB first
}

TEST(KelvoThemeTest, SettersRecordRawTexts)
{
    auto theme = themeFrom(R"({"name": "S", "editor": {"link": "#123456", "callouts": {"tip": "#00FF00"}}})");
    // The text comes first and the key second. Unreadable text is still recorded, but the parsed
    // link is cleared, so the old #123456 does not linger.
    theme.setColor(u"not a colour"_qs, u"link"_qs);
    EXPECT_EQ(theme.file.rawTexts.at(u"editor.link"_qs), u"not a colour");
    EXPECT_EQ(theme.file.colors.link, std::nullopt);

    // Callouts differ from the plain keys: the bad text is recorded while the earlier green stays
    // in effect.
    theme.setColor(u"bad"_qs, u"callout.tip"_qs);
    EXPECT_EQ(theme.file.rawTexts.at(u"editor.callouts.tip"_qs), u"bad");
    EXPECT_EQ(hex(theme.color(u"callout.tip"_qs)), u"#00FF00");

    // Raw texts are filed under the path in the JSON, not under the colour key: codeBackground
    // becomes editor.code.background and bodyText becomes editor.text. The short form #abc is kept
    // as typed and parsed by doubling each digit.
    theme.setColor(u"#abc"_qs, u"codeBackground"_qs);
    EXPECT_EQ(theme.file.rawTexts.at(u"editor.code.background"_qs), u"#abc");
    EXPECT_EQ(hex(theme.file.colors.codeBackground), u"#AABBCC");

    theme.setColor(u"#fff"_qs, u"bodyText"_qs);
    EXPECT_EQ(theme.file.rawTexts.at(u"editor.text"_qs), u"#fff");

    // Neither key can be set: "marker" is refused by setColor, and "hairline" is the field name,
    // not the chrome key. Both calls must leave the file equal to its earlier copy.
    const auto before = theme.file;
    theme.setColor(u"#fff"_qs, u"marker"_qs);
    theme.setChromeColor(u"#fff"_qs, u"hairline"_qs);
    EXPECT_EQ(theme.file, before);

    theme.setChromeColor(u"#010203"_qs, u"line"_qs);
    EXPECT_EQ(theme.file.rawTexts.at(u"window.line"_qs), u"#010203");
    EXPECT_EQ(hex(theme.file.chrome.hairline), u"#010203");
    // The recorded text is what is written back.
    EXPECT_EQ(theme.file.json()[u"editor"].toObject()[u"text"].toString(), u"#fff");

    // A font of spaces alone reads back as unset. Other names keep their outer spaces here, and
    // applyTypography trims them when the font is used.
    theme.setFont(u"  "_qs, KelvoTheme::FontRole::code);
    EXPECT_EQ(theme.codeFont(), std::nullopt);
    theme.setFont(u" DejaVu Serif "_qs, KelvoTheme::FontRole::code);
    EXPECT_EQ(theme.codeFont(), u" DejaVu Serif "_qs);
    theme.setNote(u""_qs);
    EXPECT_EQ(theme.note(), std::nullopt);
    theme.setSyntaxTheme(u""_qs);
    EXPECT_EQ(theme.syntaxTheme(), std::nullopt);
}

TEST(KelvoThemeTest, TypographyUnderThePinnedFonts)
{
    using Design = MarkdownEngine::MarkdownFont::Design;
    auto base = MarkdownEngine::MarkdownEditorConfiguration::default_();
    // Starting values that differ from the expected results show whether a theme overwrote a field
    // or left it alone. Each case starts from a fresh copy, so nothing carries over from the one
    // before.
    base.bodyFontName = u"Before"_qs;
    base.bodyFontDesign = Design::system;

    auto configuration = base;
    // A generic word such as "serif" selects a design and clears the family name, which would
    // otherwise stay "Before".
    themeFrom(R"({"name": "T", "fonts": {"text": "serif"}})").applyTypography(configuration);
    EXPECT_EQ(configuration.bodyFontName, std::nullopt);
    EXPECT_EQ(configuration.bodyFontDesign, Design::serif);

    configuration = base;
    themeFrom(R"({"name": "T", "fonts": {"text": "DejaVu Sans"}})").applyTypography(configuration);
    EXPECT_EQ(configuration.bodyFontName, u"DejaVu Sans"_qs);
    EXPECT_EQ(configuration.bodyFontDesign, Design::serif);

    // A family Debian lacks resolves to its stand-in; an unknown one changes nothing.
    configuration = base;
    themeFrom(R"({"name": "T", "fonts": {"text": "Menlo"}})").applyTypography(configuration);
    EXPECT_EQ(configuration.bodyFontName, u"DejaVu Sans Mono"_qs);
    configuration = base;
    themeFrom(R"({"name": "T", "fonts": {"text": "No Such Family", "heading weight": "bold"}})")
        .applyTypography(configuration);
    EXPECT_EQ(configuration.bodyFontName, u"Before"_qs);
    EXPECT_EQ(configuration.bodyFontDesign, Design::system);
    EXPECT_EQ(configuration.headings.isBold, base.headings.isBold); // no heading font: no effect

    configuration = base;
    // Bold is switched on first to show that a heading font without a weight turns it off. For
    // headings "rounded" is stored as a font name, whereas the body's "serif" above sets a design.
    configuration.headings.isBold = true;
    themeFrom(R"({"name": "T", "fonts": {"heading": "rounded", "code": "  DejaVu Serif  "}})")
        .applyTypography(configuration);
    EXPECT_EQ(configuration.headings.fontName, MarkdownEngine::MarkdownFont::systemRounded());
    EXPECT_FALSE(configuration.headings.isBold);
    // The single code font feeds both code blocks and inline code, with the outer spaces removed.
    EXPECT_EQ(configuration.codeBlock.fontName, u"DejaVu Serif"_qs);
    EXPECT_EQ(configuration.inlineCode.fontName, u"DejaVu Serif"_qs);
}

// A diagram's lines stand out from its page in every built-in theme, by
// WCAG's 3:1 for graphics.
TEST(KelvoThemeTest, DiagramLinesShowOnEveryBuiltInTheme)
{
    for (const KelvoTheme& theme : Editor::ThemeCatalog::builtIn()) {
        const auto palette = theme.diagramPalette();
        // Palette colours are strings, so they go through QColor before the contrast can be
        // measured.
        EXPECT_GE(KelvoTest::contrastRatio(QColor(palette.line), QColor(palette.background)), 3.0)
            << theme.file.name.toStdString() << ": " << palette.line.toStdString() << " on "
            << palette.background.toStdString();
    }
}

TEST(KelvoThemeTest, DiagramPaletteSidebarAndInks)
{
    // With only background and text set, the rest is derived: the fill is 0.05 × 255 = 12.75, so
    // 13, hex 0D. The border falls back to the line colour, the soft fill to the fill, and the
    // sidebar radius to 6.
    const auto plain = themeFrom(R"({"name": "P", "editor": {"background": "#000000", "text": "#FFFFFF"}})");
    const auto palette = plain.diagramPalette();
    EXPECT_EQ(palette.fill, u"#0D0D0D"); // 5 % toward the text
    EXPECT_EQ(palette.border, palette.line);
    EXPECT_EQ(palette.soft, palette.fill);
    EXPECT_EQ(plain.sidebarStyle().radius, 6);

    // Each window or code colour set here replaces one of those fallbacks: surface becomes the
    // fill, line the border, and code background the soft fill.
    const auto styled = themeFrom(R"({"name": "S", "appearance": "dark",
        "editor": {"link": "#0000FF", "code": {"background": "#222"}},
        "window": {"surface": "#111", "line": "#333", "accent": "#F00", "radius": 3}})");
    const auto dark = styled.diagramPalette();
    EXPECT_TRUE(dark.isDark);
    EXPECT_EQ(dark.fill, u"#111111");
    EXPECT_EQ(dark.border, u"#333333");
    EXPECT_EQ(dark.line, dark.secondaryText) << "edges in the muted text colour, not the faint hairline";
    EXPECT_EQ(dark.soft, u"#222222");
    EXPECT_EQ(dark.accent, u"#FF0000");
    EXPECT_EQ(styled.sidebarStyle().radius, 3);
    EXPECT_EQ(styled.accentInk(), QColor(255, 0, 0));
    EXPECT_EQ(styled.linkInk(), QColor(0, 0, 255));
    // Inks do fall back to system colours, unlike color(). The tag ink uses the engine's default
    // for the theme's appearance, so the dark theme passes true.
    EXPECT_EQ(plain.hairlineInk(), systemColor(SystemColor::separator));
    EXPECT_EQ(styled.tagInk(), MarkdownEngine::MarkdownEditorTheme::defaultTag(true));
}
