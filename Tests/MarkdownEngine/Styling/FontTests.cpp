/*
 * Checks which family a font request ends up with, and what the helpers for weight, size and
 * digits change on an existing font. The family tests depend on the fonts installed in the test
 * environment, so another set of fonts can make them fail. The helpers take a font and return one,
 * equal to the first where the request gives no reason for a change.
 */
#include <MarkdownEngine/MarkdownFont.h>

#include <QtGui/QFontInfo>
#include <gtest/gtest.h>

using namespace MarkdownEngine;

// The test environment pins a fontconfig file with Debian's fonts, so the
// fallbacks below are the ones a Debian machine has.
TEST(MarkdownFont, DesignsReadFromExactRawValues)
{
    EXPECT_EQ(MarkdownFont::designFromRawValue(u"serif"), MarkdownFont::Design::serif);
    EXPECT_EQ(MarkdownFont::designFromRawValue(u"Serif"), std::nullopt);
    EXPECT_EQ(MarkdownFont::designFromRawValue(u"monospaced"), MarkdownFont::Design::monospaced);
    // Writing a design as its raw value and reading it back must give the same design.
    for (const auto design : MarkdownFont::allDesigns)
        EXPECT_EQ(MarkdownFont::designFromRawValue(MarkdownFont::rawValue(design)), design);
}

TEST(MarkdownFont, DebianFallbacks)
{
    EXPECT_FALSE(MarkdownFont::isInstalled(u"Charter"_qs)); // never answered by substitution
    EXPECT_TRUE(MarkdownFont::isInstalled(u"DejaVu Serif"_qs));
    EXPECT_EQ(MarkdownFont::systemSerif(), u"DejaVu Serif"_qs);
    EXPECT_EQ(MarkdownFont::systemMonospaced(), u"DejaVu Sans Mono"_qs);
    EXPECT_EQ(MarkdownFont::systemRounded(), u"Noto Sans"_qs);

    const QFont body = MarkdownFont::font(MarkdownFont::Design::serif, 15);
    EXPECT_EQ(body.family(), u"DejaVu Serif"_qs);
    EXPECT_DOUBLE_EQ(body.pointSizeF(), 15);
    // family() repeats the name asked for; QFontInfo tells which font was really matched.
    EXPECT_EQ(QFontInfo(body).family(), u"DejaVu Serif"_qs);
    EXPECT_EQ(MarkdownFont::monospaced(12).family(), u"DejaVu Sans Mono"_qs);
    EXPECT_EQ(MarkdownFont::font(MarkdownFont::Design::system, 12).family(), u"Noto Sans"_qs);
}

TEST(MarkdownFont, NamedFallsBackToSerifFirst)
{
    EXPECT_EQ(MarkdownFont::named(std::nullopt, 14).family(), u"DejaVu Serif"_qs);
    EXPECT_EQ(MarkdownFont::named(QString(), 14).family(), u"DejaVu Serif"_qs);
    // The requested weight survives the fallback to another family.
    const QFont missing = MarkdownFont::named(u"No Such Family"_qs, 14, QFont::Bold);
    EXPECT_EQ(missing.family(), u"DejaVu Serif"_qs);
    EXPECT_TRUE(missing.bold());
    EXPECT_EQ(MarkdownFont::named(u"Liberation Sans"_qs, 14).family(), u"Liberation Sans"_qs);
}

TEST(MarkdownFont, WeightSwitchesOnlyTheBoldTrait)
{
    const QFont regular = MarkdownFont::serif(12);
    QFont bold = regular;
    bold.setBold(true);
    // DemiBold turns bold on and Light turns it off. Normal and Medium lie between them and keep
    // the trait as it was, so a bold font stays bold even at Normal.
    EXPECT_TRUE(MarkdownFont::applying(QFont::DemiBold, regular).bold());
    EXPECT_TRUE(MarkdownFont::applying(QFont::Normal, bold).bold());
    EXPECT_FALSE(MarkdownFont::applying(QFont::Light, bold).bold());
    EXPECT_EQ(MarkdownFont::applying(QFont::Medium, regular), regular);
    EXPECT_EQ(MarkdownFont::applying(QFont::Medium, bold), bold);
}

TEST(MarkdownFont, SizesAndDigits)
{
    const QFont font = MarkdownFont::serif(12);
    EXPECT_DOUBLE_EQ(MarkdownFont::withSize(20, font).pointSizeF(), 20);
    // Zero and NaN are no usable sizes, so the font comes back unchanged.
    EXPECT_EQ(MarkdownFont::withSize(0, font), font);
    EXPECT_EQ(MarkdownFont::withSize(qQNaN(), font), font);
    const QFont digits = MarkdownFont::tabularDigits(font);
    EXPECT_EQ(digits.family(), font.family());
    EXPECT_DOUBLE_EQ(digits.pointSizeF(), font.pointSizeF());
}
