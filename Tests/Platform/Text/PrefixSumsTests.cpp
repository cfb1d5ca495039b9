#include <Platform/Text/PrefixSums.h>

#include <QtCore/QtGlobal>
#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace Platform;

// Random changes checked against plain running totals, for sizes on both
// sides of a block, with values stored in 16 bits and totals well past them.
TEST(PrefixSums, FollowRandomChangesLikePlainTotals)
{
    std::mt19937 random(49);
    for (const std::size_t size : {0, 1, 15, 16, 17, 33, 300}) {
        SCOPED_TRACE(size);
        std::vector<qsizetype> values(size);
        for (qsizetype& value : values)
            value = qsizetype(random() % 4099);
        PrefixSums<qsizetype, quint16> sums;
        sums.assign(values);
        for (int round = 0; round < 100; ++round) {
            if (size > 0) {
                const std::size_t index = random() % size;
                // Zeros too: an empty last paragraph, a height not known yet.
                values[index] = round % 7 == 0 ? 0 : qsizetype(random() % 4099);
                sums.set(index, values[index]);
            }
            std::vector<qsizetype> prefixes{0};
            for (const qsizetype value : values)
                prefixes.push_back(prefixes.back() + value);
            ASSERT_EQ(sums.size(), size);
            ASSERT_EQ(sums.total(), prefixes.back());
            for (std::size_t count = 0; count <= size; ++count)
                ASSERT_EQ(sums.prefix(count), prefixes[count]) << count;
            for (int probe = 0; probe < 20; ++probe) {
                const qsizetype amount = qsizetype(random() % std::size_t(prefixes.back() + 2));
                std::size_t expected = 0;
                while (expected < size && prefixes[expected + 1] <= amount)
                    ++expected;
                ASSERT_EQ(sums.find(amount), expected) << amount;
            }
        }
    }
}

TEST(PrefixSums, FractionalHeightsFindTheirParagraph)
{
    PrefixSums<qreal> heights;
    heights.assign(std::vector<qreal>(40, 17.5));
    heights.set(20, 0);
    EXPECT_DOUBLE_EQ(heights.prefix(21), 20 * 17.5);
    EXPECT_EQ(heights.find(20 * 17.5), 21u); // the empty paragraph holds no y
    EXPECT_EQ(heights.find(20 * 17.5 - 0.25), 19u);
    EXPECT_EQ(heights.find(38 * 17.5 + 17.4), 39u);
    EXPECT_EQ(heights.find(heights.total()), 40u);
}
