/*
 * Pins the arithmetic of half-open ranges: {2, 3} covers positions 2 to 4 and ends at 5.
 */
#include <Platform/Core/TextRange.h>

#include <gtest/gtest.h>

using Platform::TextRange;

TEST(TextRange, IntersectionUnionAndContainment)
{
    struct Case {
        TextRange a, b;
        std::optional<TextRange> intersection;
        bool intersects;
        TextRange united;
    };
    const Case cases[] = {
        {{0, 5}, {3, 5}, TextRange{3, 2}, true, {0, 8}},
        {{0, 5}, {5, 2}, TextRange{5, 0}, false, {0, 7}}, // touching: empty overlap, no intersection
        {{0, 5}, {6, 2}, std::nullopt, false, {0, 8}},
        {{2, 0}, {0, 5}, TextRange{2, 0}, false, {0, 5}}, // an empty range intersects nothing
        {{1, 8}, {2, 3}, TextRange{2, 3}, true, {1, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.intersection);
        // Swapping the operands must not change the overlap.
        EXPECT_EQ(c.b.intersection(c.a), c.intersection);
        EXPECT_EQ(c.a.intersects(c.b), c.intersects);
        // The union also spans a gap: {0, 5} and {6, 2} give {0, 8}, position 5 included.
        EXPECT_EQ(c.a.united(c.b), c.united);
    }
    EXPECT_TRUE((TextRange{2, 3}).contains(4));
    EXPECT_FALSE((TextRange{2, 3}).contains(5));
    // An empty range at the very end counts as contained, although position 5 itself would not.
    EXPECT_TRUE((TextRange{0, 5}).contains(TextRange{5, 0}));
    EXPECT_EQ((TextRange{2, 3}).shifted(-2), (TextRange{0, 3}));
}
