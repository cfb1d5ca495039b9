/*
 * Checks the counts of words, characters and CJK characters that MarkdownTextStatistics takes from
 * a text. A local helper runs whole strings through it and drops the flag, so the rows of the big
 * table hold just three numbers. The other tests call the class directly for ranges that leave the
 * text, for minutes and totals, and for a parsed document that passes its range on.
 */
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace Qt::StringLiterals;

namespace {

// The stream operator lets a failing row print its counts in words; without it the test library
// would show the raw bytes.
struct Counts {
    qsizetype words, characters, cjk;
    friend bool operator==(const Counts&, const Counts&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Counts& c)
    {
        return out << c.words << " words, " << c.characters << " characters, " << c.cjk << " CJK";
    }
};

Counts measure(const QString& text)
{
    const MarkdownTextStatistics s = MarkdownTextStatistics::measure(text, {0, text.size()}, false);
    return {s.words, s.characters, s.cjkCharacters};
}

} // namespace

TEST(TextStatistics, CountTable)
{
    // CJK characters count as characters but start no word: U+6F22 U+5B57 "abc" gives 1 word, 5
    // characters, 2 CJK. One joiner between letters keeps a word whole, two split it, as in
    // "a--b".
    const std::vector<std::pair<const char16_t*, Counts>> cases = {
        {u"Hello, world", {2, 12, 0}},
        {u"don't stop", {2, 10, 0}},
        {u"it\u2019s", {1, 4, 0}},
        {u"well-known", {1, 10, 0}},
        {u"rock - roll", {2, 11, 0}},
        {u"a--b", {2, 4, 0}},
        {u"-a-", {1, 3, 0}},
        {u"**bold**", {1, 8, 0}},
        {u"1. Item", {2, 7, 0}},
        {u"- item", {1, 6, 0}},
        {u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", {0, 8, 8}},
        {u"\u6F22\u5B57abc", {1, 5, 2}},
        {u"abc-\u6F22", {1, 5, 1}},
        // A joiner between ASCII and a letter beyond it, or beyond the BMP.
        {u"re-\u00E9lu", {1, 6, 0}},
        {u"x'\U0001D400", {1, 3, 0}},
        {u"\u00E9'x", {1, 3, 0}},
        {u"\u3002\u3001", {0, 2, 0}},
        {u"\uFF21\uFF22\uFF11", {0, 3, 3}},
        {u"\uD55C\uAD6D\uC5B4 text", {1, 8, 3}},
        // Combining marks: one word, one character per scalar.
        {u"cafe\u0301 ok", {2, 8, 0}},
        {u"\u0301", {1, 1, 0}},
        // Surrogate pairs are one character each.
        {u"\U0001F600 word", {1, 6, 0}},
        {u"a\U0001F600b", {2, 3, 0}},
        {u"\U0001D400\U0001D401", {1, 2, 0}},
        {u"\U00020000\U0002A6D6x", {1, 3, 2}},
        // Outside the CJK ranges: Kanbun and the gap before U+D7FF.
        {u"\u3190\uD7B0", {1, 2, 0}},
        {u"", {0, 0, 0}},
    };
    for (const auto& [text, expected] : cases) {
        const QString input = QString::fromUtf16(text);
        EXPECT_EQ(measure(input), expected) << input.toStdString();
    }
}

TEST(TextStatistics, RangesAreClamped)
{
    const QString text = u"hello world"_s;
    EXPECT_EQ(MarkdownTextStatistics::measure(text, {6, 100}, true), (MarkdownTextStatistics{1, 5, 0, true}));
    EXPECT_EQ(MarkdownTextStatistics::measure(text, {20, 5}, true), (MarkdownTextStatistics{0, 0, 0, true}));
    EXPECT_EQ(MarkdownTextStatistics::measure(text, {3, 0}, false), MarkdownTextStatistics::empty());
    // The range is a start and a length, and the end is found before the start is clamped: -3 + 5
    // = 2 leaves "he", 2 characters rather than 5.
    EXPECT_EQ(MarkdownTextStatistics::measure(text, {-3, 5}, false), (MarkdownTextStatistics{1, 2, 0, false}));
    // A range cutting a surrogate pair counts the lone half.
    const QString emoji = u"\U0001F600"_s;
    EXPECT_EQ(MarkdownTextStatistics::measure(emoji, {1, 1}, false), (MarkdownTextStatistics{0, 1, 0, false}));
}

TEST(TextStatistics, ReadingMinutes)
{
    // Each row holds words, CJK characters and minutes. The parts are added before rounding up, so
    // 100 words and 200 CJK characters, half a minute each, make 1 and not 2.
    const std::vector<std::tuple<qsizetype, qsizetype, qsizetype>> cases = {
        {0, 0, 0}, {1, 0, 1}, {200, 0, 1}, {201, 0, 2}, {0, 400, 1}, {100, 200, 1}, {0, 1, 1}, {400, 401, 4},
    };
    for (const auto& [words, cjk, minutes] : cases)
        EXPECT_EQ(MarkdownTextStatistics::readingMinutes(words, cjk), minutes) << words << " " << cjk;
    EXPECT_EQ((MarkdownTextStatistics{5, 9, 3, false}.totalWords()), 8);
    EXPECT_EQ((MarkdownTextStatistics{201, 9, 0, false}.readingMinutes()), 2);
}

TEST(TextStatistics, DocumentForwardsToMeasure)
{
    const MarkdownDocument document = MarkdownDocument::parse(u"# Title\n\nsome *text*"_s);
    // The heading and the blank line take 9 units, and "some *text*" the next 11. The asterisks
    // are counted, so the numbers describe the Markdown source.
    EXPECT_EQ(document.statistics({9, 11}, true), (MarkdownTextStatistics{2, 11, 0, true}));
}
