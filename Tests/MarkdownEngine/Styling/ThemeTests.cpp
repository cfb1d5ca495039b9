/*
 * Pins down the theme palettes, the colours callouts resolve to, how a patch is laid over a theme,
 * and how callout markers are recognised in text. Theme tests start from the shared light and dark
 * instances, or from a helper that rebuilds a theme with a chosen callout map, so the fallback
 * colours can be reached. The detection tests need no theme: they feed strings in and compare the
 * kind that comes back.
 */
#include <MarkdownEngine/MarkdownCallout.h>
#include <MarkdownEngine/MarkdownEditorTheme.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {
QColor hex(const char16_t* text)
{
    // The result is dereferenced without a check, so pass only literals that parse as a colour.
    return *colorFromKelvoHex(QStringView(text));
}

MarkdownEditorTheme themeWithCallouts(bool isDark, CalloutColors callouts)
{
    // Every colour comes from the light theme even when isDark is true, so results that differ
    // between the two variants come from the flag alone. No tag colour is passed, which leaves
    // that choice to make().
    const MarkdownEditorTheme& l = MarkdownEditorTheme::light();
    return MarkdownEditorTheme::make(
        isDark, l.background, l.bodyText, l.mutedText, l.disabledText, l.headingMarker, l.marker, l.link,
        l.incompleteLink, l.findMatchHighlight, l.findCurrentMatchHighlight, l.latexLightModeText, l.latexDarkModeText,
        l.strikethroughColor, l.highlightColor, l.codeBackground, l.quoteBar, std::move(callouts));
}
} // namespace

TEST(EditorTheme, BuiltInPalettes)
{
    const MarkdownEditorTheme& light = MarkdownEditorTheme::light();
    const MarkdownEditorTheme& dark = MarkdownEditorTheme::dark();
    EXPECT_FALSE(light.isDark);
    EXPECT_TRUE(dark.isDark);
    EXPECT_EQ(light.background, hex(u"#FFFFFF"));
    EXPECT_EQ(light.link, QColor(9, 105, 218));
    EXPECT_EQ(light.tag, hex(u"#8250DF"));
    EXPECT_EQ(light.quoteBar, hex(u"#D0D7DE"));
    EXPECT_EQ(light.disabledText, light.headingMarker);
    EXPECT_EQ(dark.background, hex(u"#0D1117"));
    EXPECT_EQ(dark.highlightColor, hex(u"#3B2F00"));
    EXPECT_EQ(dark.tag, hex(u"#A371F7"));
    EXPECT_EQ(dark.disabledText, dark.marker);
    // The ink follows isDark: each theme can carry both text colours, and latexInk() picks the one
    // that fits.
    EXPECT_EQ(light.latexInk(), hex(u"#1F2328"));
    EXPECT_EQ(dark.latexInk(), hex(u"#E6EDF3"));
    EXPECT_EQ(dark.latexLightModeText, hex(u"#1F2328"));
    EXPECT_EQ(light.calloutColors.size(), 5u);
    // Without a GUI palette telling otherwise the offscreen default is light.
    EXPECT_EQ(MarkdownEditorTheme::default_(), light);
}

TEST(EditorTheme, CalloutColours)
{
    const QColor noteBlue = hex(u"#4493f8");
    EXPECT_EQ(MarkdownEditorTheme::light().color(MarkdownCallout::note), noteBlue); // from the map, not darkened
    // With an empty map the light variant falls back to the kind's own colour at 85 percent per
    // channel: red 0x44 is 68, so about 57.8. The tolerance absorbs the rounding of stored
    // channels.
    const QColor darkened = themeWithCallouts(false, {}).color(MarkdownCallout::note);
    EXPECT_NEAR(darkened.redF(), noteBlue.redF() * 0.85, 1e-3);
    EXPECT_NEAR(darkened.greenF(), noteBlue.greenF() * 0.85, 1e-3);
    EXPECT_NEAR(darkened.blueF(), noteBlue.blueF() * 0.85, 1e-3);
    EXPECT_NEAR(darkened.alphaF(), 1.0, 1e-3);
    EXPECT_EQ(themeWithCallouts(true, {}).color(MarkdownCallout::note), noteBlue);

    const QColor mine(1, 2, 3);
    // A map with one entry overrides that kind only; tip still falls back to its own colour.
    const MarkdownEditorTheme onlyWarning = themeWithCallouts(true, {{MarkdownCallout::warning, mine}});
    EXPECT_EQ(onlyWarning.color(MarkdownCallout::warning), mine);
    EXPECT_EQ(onlyWarning.color(MarkdownCallout::tip), hex(u"#3fb950"));
}

TEST(EditorTheme, PatchAndDefaultTag)
{
    const MarkdownEditorTheme& light = MarkdownEditorTheme::light();
    EXPECT_TRUE(ThemePatch().isEmpty());
    EXPECT_EQ(light.overriding(ThemePatch()), light);

    ThemePatch tagOnly;
    tagOnly.tag = QColor(10, 20, 30);
    EXPECT_FALSE(tagOnly.isEmpty());
    // Comparing against a full copy with one field changed also proves that the patch left the
    // other compared fields alone.
    MarkdownEditorTheme expected = light;
    expected.tag = QColor(10, 20, 30);
    EXPECT_EQ(light.overriding(tagOnly), expected);

    ThemePatch callouts;
    callouts.calloutColors[MarkdownCallout::note] = QColor(1, 1, 1);
    const MarkdownEditorTheme patched = light.overriding(callouts);
    EXPECT_EQ(patched.color(MarkdownCallout::note), QColor(1, 1, 1));
    // The patch's map is merged key by key: replacing note must not drop the light theme's entry
    // for caution.
    EXPECT_EQ(patched.color(MarkdownCallout::caution), light.color(MarkdownCallout::caution));
    EXPECT_EQ(patched.isDark, light.isDark);

    // The other colours here are light ones, so the dark tag can only have been chosen by isDark.
    EXPECT_EQ(themeWithCallouts(true, {}).tag, hex(u"#A371F7"));
    EXPECT_EQ(themeWithCallouts(false, {}).tag, hex(u"#8250DF"));
}

TEST(Callout, Detect)
{
    using MarkdownCallouts::detect;
    // Case and blanks after the exclamation mark are ignored, and some kinds have aliases, but a
    // blank before the mark is not accepted. An earlier bracket pair settles the result, so "see
    // [this] [!NOTE]" finds nothing.
    const std::pair<QString, std::optional<MarkdownCallout>> cases[] = {
        {u"[!NOTE]"_qs, MarkdownCallout::note},
        {u"[!note]"_qs, MarkdownCallout::note},
        {u"[! Note ]"_qs, MarkdownCallout::note},
        {u"[!NOTE] Heads up"_qs, MarkdownCallout::note},
        {u"Text [!TIP]"_qs, MarkdownCallout::tip},
        {u"[!HINT]"_qs, MarkdownCallout::tip},
        {u"[!Danger]"_qs, MarkdownCallout::caution},
        {u"[!error]"_qs, MarkdownCallout::caution},
        {u"[!WARN]"_qs, MarkdownCallout::warning},
        {u"[!\tIMPORTANT]"_qs, MarkdownCallout::important},
        {u"[!]"_qs, std::nullopt},
        {u"[!INFO]"_qs, std::nullopt},
        {u"[NOTE]"_qs, std::nullopt},
        {u"[ !NOTE]"_qs, std::nullopt},
        {u"[!NOTE"_qs, std::nullopt},
        {u"see [this] [!NOTE]"_qs, std::nullopt},
        {u"no brackets"_qs, std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(detect(text), expected) << text.toStdString();
}

TEST(Callout, KindWordsAndTable)
{
    using namespace MarkdownCallouts;
    // Unlike detect(), which gives nothing for INFO, this lookup falls back to note for unknown
    // words. It does not trim either, so " tip" is unknown and becomes note.
    EXPECT_EQ(fromRawValue(u"INFO"), MarkdownCallout::note);
    EXPECT_EQ(fromRawValue(u"Warn"), MarkdownCallout::warning);
    EXPECT_EQ(fromRawValue(u" tip"), MarkdownCallout::note);
    EXPECT_EQ(marker(MarkdownCallout::important), u"[!IMPORTANT]"_qs);
    EXPECT_EQ(symbolName(MarkdownCallout::caution), u"flame.fill"_qs);
    // The order of the table is compared too, not just its contents.
    EXPECT_EQ(std::vector<MarkdownCallout>(std::begin(allCases), std::end(allCases)),
              (std::vector<MarkdownCallout>{MarkdownCallout::note, MarkdownCallout::tip, MarkdownCallout::important,
                                            MarkdownCallout::warning, MarkdownCallout::caution}));
}
