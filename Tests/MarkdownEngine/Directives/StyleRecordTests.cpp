/*
 * Pins the default numbers of the style records and the values worked out from them, so changing a
 * default means changing the expected numbers here as well.
 */
#include <MarkdownEngine/Configuration/MarkdownEditorStyles.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

TEST(StyleRecords, HeadingLookupsClampTheLevel)
{
    const HeadingStyle headings;
    EXPECT_DOUBLE_EQ(headings.fontMultiplier(0), 1.9);
    EXPECT_DOUBLE_EQ(headings.fontMultiplier(-3), 1.9);
    EXPECT_DOUBLE_EQ(headings.fontMultiplier(2), 1.55);
    EXPECT_DOUBLE_EQ(headings.fontMultiplier(7), 1.0);
    EXPECT_DOUBLE_EQ(headings.topSpacingEmFor(9), 0.7);

    HeadingStyle empty;
    // Without entries there is nothing to clamp to, so the lookups return neutral values: a
    // multiplier of 1.0 and a spacing of 0.0.
    empty.fontMultipliers.clear();
    empty.topSpacingEm.clear();
    EXPECT_DOUBLE_EQ(empty.fontMultiplier(3), 1.0);
    EXPECT_DOUBLE_EQ(empty.topSpacingEmFor(3), 0.0);
}

TEST(StyleRecords, DerivedValues)
{
    const ParagraphStyle paragraph;
    EXPECT_EQ(paragraph.metrics(15), (ParagraphStyle::Metrics{20.25, 8.25}));
    ParagraphStyle noFactor;
    noFactor.lineHeightFactor.reset();
    EXPECT_DOUBLE_EQ(noFactor.metrics(15).lineHeight, 19);

    const OverscrollPolicy overscroll;
    // The results fit 0.35 of the height, held between 56 and 260: 160 gives exactly 56, 400 gives
    // 140, and 1000 would give 350 but stops at 260.
    EXPECT_DOUBLE_EQ(overscroll.bottomInset(0), 56);
    EXPECT_DOUBLE_EQ(overscroll.bottomInset(160), 56);
    EXPECT_DOUBLE_EQ(overscroll.bottomInset(400), 140);
    EXPECT_DOUBLE_EQ(overscroll.bottomInset(1000), 260);
    EXPECT_DOUBLE_EQ(overscroll.activationRange(300), 150);

    EXPECT_EQ(TableStyle().fingerprint(), "12.000,6.000,0.450,0.700,0.060truetrue");
    TableStyle table;
    table.headerRuleAlpha.reset();
    table.showsColumnRules = false;
    // An unset alpha is written as -1.000, outside the 0 to 1 range of a real one, so it stays
    // distinct from an alpha of zero.
    EXPECT_EQ(table.fingerprint(), "12.000,6.000,0.450,-1.000,0.060truefalse");

    EXPECT_EQ(ScrollersPolicy::hidden().alwaysVisible(), (ScrollersPolicy{false, false, false}));
    EXPECT_EQ(ScrollersPolicy::default_(), ScrollersPolicy::vertical());
    EXPECT_TRUE(wantsVerticalScroller(HeightBehavior::scrolls));
    EXPECT_FALSE(wantsVerticalScroller(HeightBehavior::fitsContent));
}

TEST(StyleRecords, ThematicBreakMarks)
{
    ThematicBreakStyle style;
    EXPECT_EQ(style.mark(u'-')->text, QString(QChar(0x2014)));
    EXPECT_DOUBLE_EQ(style.mark(u'*')->scale, 0.75);
    EXPECT_EQ(style.mark(u'_')->text, "_");
    EXPECT_EQ(style.mark(u'='), std::nullopt);
    style.dashMark.reset();
    EXPECT_EQ(style.mark(u'-'), std::nullopt);
}
