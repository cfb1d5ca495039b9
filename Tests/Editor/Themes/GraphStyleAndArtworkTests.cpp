/*
 * Pins worked numbers for radii, label visibility, edge widths and durations, then checks which
 * colours a theme yields for the graph palette and for folder artwork. The colour tests build a
 * KelvoTheme either from inline JSON or from a ThemeFile holding just a name, so both a set colour
 * and its fallback are seen. The JSON themes blend between black and white, which lets the blend
 * fraction be read straight from the hex result.
 */
#include "ThemeTestSupport.h"

#include <Editor/Graph/GraphStyle.h>
#include <Editor/Themes/FolderArtworkColor.h>
#include <Editor/Themes/KelvoTheme.h>

#include <Platform/Appearance/SystemColors.h>

#include <gtest/gtest.h>

#include <cmath>

using Editor::GraphStyle;
using Editor::KelvoTheme;
using Editor::ThemeFile;
using Platform::SystemColor;
using Platform::systemColor;

namespace {

KelvoTheme themeFrom(const char* json)
{
    return KelvoTheme(u"t"_qs, *ThemeFile::parse(QByteArray(json)), KelvoTheme::Origin::builtIn());
}

} // namespace

TEST(GraphStyleTest, WorkedValues)
{
    const GraphStyle& style = GraphStyle::standard();
    struct RadiusCase {
        double weight, scale, expected;
    };
    // Negative weights count as 0 (-1 gives 2.4), and the 7.0 ceiling is already reached at weight
    // 4.8. Scale multiplies the result: 2.4 × 0.85 = 2.04. Growth in between is not linear: ln 11
    // ≈ 2.40 is half of 4.8, yet adds only 1.319 of the possible 4.6.
    for (const RadiusCase& c : {RadiusCase{0, 0.85, 2.04}, RadiusCase{10, 1, 7.0}, RadiusCase{-1, 1, 2.4},
                                RadiusCase{std::log(2.0), 1, 2.541}, RadiusCase{std::log(11.0), 1, 3.719},
                                RadiusCase{std::log(51.0), 1, 5.612}, RadiusCase{4.8, 1, 7.0}})
        EXPECT_NEAR(style.radius(c.weight, c.scale), c.expected, 0.001) << c.weight;

    struct LabelCase {
        double zoom, weight, expected;
    };
    // Zoom or weight alone can reach the 0.88 ceiling: zoom 1.8 does so at weight 0, weight ln 11
    // at zoom 1. Zooming out raises the weight needed, so ln 11 gives 0 at zoom 0.3, where weight
    // 4 still gives 0.48.
    for (const LabelCase& c :
         {LabelCase{1.8, 0, 0.88}, LabelCase{3, 0, 0.88}, LabelCase{1, std::log(11.0), 0.88}, LabelCase{1, 0, 0},
          LabelCase{0.3, 4, 0.48}, LabelCase{0.3, std::log(11.0), 0}, LabelCase{0, 10, 0}, LabelCase{0.5, 3.5, 0.8}})
        EXPECT_NEAR(style.labelVisibility(c.zoom, c.weight), c.expected, 0.01) << c.zoom << " " << c.weight;

    EXPECT_NEAR(style.edgeWidthFor(6), 0.9, 1e-9);
    EXPECT_NEAR(style.edgeWidthFor(3), 0.9, 1e-9);
    EXPECT_NEAR(style.edgeWidthFor(0), 0.55, 1e-9);
    EXPECT_LT(style.edgeWidthFor(-3), 0.55); // not clamped
    EXPECT_EQ(GraphStyle::duration(0.48, true), 0);
    EXPECT_EQ(GraphStyle::duration(0.48, false), 0.48);
    EXPECT_EQ(style.missingDash, (std::vector<double>{2.6, 2.4}));
    EXPECT_EQ(style.palette, GraphStyle::Palette::light());
}

TEST(GraphStyleTest, PaletteFromATheme)
{
    const auto plain = GraphStyle::paletteFor(KelvoTheme(u"p"_qs, ThemeFile(u"P"_qs), KelvoTheme::Origin::builtIn()));
    EXPECT_EQ(plain.surface, plain.background);
    EXPECT_EQ(plain.background, systemColor(SystemColor::textBackground));
    EXPECT_EQ(plain.missing, plain.secondaryText);
    EXPECT_EQ(plain.tag, *Editor::ThemeColor::blended(systemColor(SystemColor::link), 0.15,
                                                      systemColor(SystemColor::controlAccent)));
    EXPECT_EQ(plain.dimmed, QColor(255, 255, 255));
    EXPECT_FALSE(plain.isDark);

    // The dark tag starts from the note callout, not the blue link: 0.25 × 255 = 63.75 rounds to
    // 64, hex 40.
    const auto dark = GraphStyle::paletteFor(themeFrom(R"({"name": "D", "appearance": "dark",
        "editor": {"link": "#0000FF", "callouts": {"note": "#000000"}}, "window": {"accent": "#FFFFFF"}})"));
    EXPECT_TRUE(dark.isDark);
    EXPECT_EQ(dark.dimmed, QColor(0, 0, 0));
    EXPECT_EQ(ThemeTest::hex(dark.tag), u"#404040"); // 25 % of the way from black to white
    EXPECT_EQ(dark.missing, QColor(0, 0, 255));
}

TEST(FolderArtworkColorTest, StableHashPicksAKey)
{
    // Fixed results guard the hash itself: changing it would recolour folders whose names stayed
    // the same.
    EXPECT_EQ(Editor::FolderArtworkColor::key(u""_qs), u"link");
    EXPECT_EQ(Editor::FolderArtworkColor::key(u"a"_qs), u"callout.caution");
    // NFC and NFD spellings of one name agree.
    EXPECT_EQ(Editor::FolderArtworkColor::key(u"Caf\u00e9"_qs), Editor::FolderArtworkColor::key(u"Cafe\u0301"_qs));

    const auto light = themeFrom(R"({"name": "L", "editor": {"link": "#FFFFFF",
        "callouts": {"caution": "#000000"}}, "window": {"background": "#FFFFFF"}})");
    // 0.12 × 255 = 30.6 rounds to 31, hex 1F; the dark copy below gets 0.18 × 255 = 45.9, so 46,
    // hex 2E.
    EXPECT_EQ(ThemeTest::hex(Editor::FolderArtworkColor::color(u"a"_qs, light)), u"#1F1F1F"); // 12 %
    auto dark = light;
    dark.setAppearance(ThemeFile::Appearance::dark);
    EXPECT_EQ(ThemeTest::hex(Editor::FolderArtworkColor::color(u"a"_qs, dark)), u"#2E2E2E"); // 18 %

    // No callout colours and no accent: the converted editor theme's link colour.
    const auto bare = KelvoTheme(u"b"_qs, ThemeFile(u"B"_qs), KelvoTheme::Origin::builtIn());
    EXPECT_EQ(Editor::FolderArtworkColor::color(u"a"_qs, bare),
              *Editor::ThemeColor::blended(bare.theme().link, 0.12, bare.theme().background));
}
