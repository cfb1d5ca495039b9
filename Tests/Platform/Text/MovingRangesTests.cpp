#include <Platform/Text/MovingRanges.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Platform;

// Random moves and replacements, several pending at once, read back as the
// same changes made at once to a plain list: by index, whole, and by search.
TEST(MovingRanges, ReadAsThePlainListChangedAtOnce)
{
    std::mt19937 random(23);
    for (int round = 0; round < 100; ++round) {
        std::vector<TextRange> plain;
        qsizetype at = 0;
        const int count = int(random() % 40);
        for (int index = 0; index < count; ++index) {
            at += qsizetype(2 + random() % 5);
            const qsizetype length = qsizetype(1 + random() % 3);
            plain.push_back({at, length});
            at += length;
        }
        MovingRanges moving(plain);
        for (int step = 0; step < 60; ++step) {
            const std::size_t first = random() % (plain.size() + 1);
            if (random() % 4 == 0) {
                // Some of a few ranges kept, shortened: they still fit between their neighbours.
                const std::size_t last = std::min(plain.size(), first + random() % 4);
                std::vector<TextRange> replacement;
                for (std::size_t index = first; index < last; ++index)
                    if (random() % 2 == 0)
                        replacement.push_back({plain[index].location, 1});
                plain.erase(plain.begin() + std::ptrdiff_t(first), plain.begin() + std::ptrdiff_t(last));
                plain.insert(plain.begin() + std::ptrdiff_t(first), replacement.begin(), replacement.end());
                moving.replace(first, last, replacement);
            } else {
                // Backwards only as far as the gap before allows.
                qsizetype delta = qsizetype(random() % 7) - 2;
                if (first > 0 && first < plain.size() && plain[first].location + delta <= plain[first - 1].end())
                    delta = -delta;
                for (std::size_t index = first; index < plain.size(); ++index)
                    plain[index].location += delta;
                moving.shift(first, delta);
            }
            ASSERT_EQ(moving.size(), plain.size());
            ASSERT_EQ(moving.toVector(), plain) << round << " " << step;
            for (std::size_t index = 0; index < plain.size(); ++index)
                ASSERT_EQ(moving[index], plain[index]);
            const qsizetype position = qsizetype(random() % std::size_t(at + 20));
            const auto before = [&](TextRange range) { return range.end() <= position; };
            ASSERT_EQ(moving.partitionPoint(before),
                      std::size_t(std::partition_point(plain.begin(), plain.end(), before) - plain.begin()));
        }
    }
}
