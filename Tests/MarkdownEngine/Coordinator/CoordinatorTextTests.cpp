/*
 * Checks text helpers that work on strings and UTF-16 offsets: clamping selections, finding a line
 * to reveal, telling fenced positions and comparing two versions of a text. The first four tests
 * use fixed strings with hand-counted offsets. The last one feeds each round's statistics into the
 * next and compares them with a full measurement, so a wrong carry-over stops the test in the
 * round that shows it.
 */
#include <MarkdownEngine/Coordinator/CoordinatorText.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using Platform::TextRange;

namespace {

TEST(CoordinatorText, SelectionSnapshotIsClampedWithWholeLines)
{
    const QString text = u"one\r\ntwo\nthree"_qs;
    // The text has 14 units, so {6, 50} is cut to {6, 8}. A negative location moves to 0 but keeps
    // its length: {-3, 2} becomes {0, 2}.
    const MarkdownSourceEditorState state = CoordinatorText::editorState(text, {{1, 0}, {6, 50}, {-3, 2}});
    EXPECT_EQ(state.selectedRanges, (QList<MarkdownSourceRange>{{1, 0}, {6, 8}, {0, 2}}));
    // Line ranges include the line ending, both units of "\r\n" too: the first line is {0, 5}.
    EXPECT_EQ(state.selectedLineRanges, (QList<MarkdownSourceRange>{{0, 5}, {5, 9}, {0, 5}}));
    EXPECT_EQ(CoordinatorText::clamped({99, 3}, 3), (TextRange{3, 0}));
    EXPECT_EQ(CoordinatorText::clamped({1, -4}, 3), (TextRange{1, 0}));
}

TEST(CoordinatorText, RevealLine)
{
    const QString text = u"first\nsecond\nthe Third line\n"_qs;
    // The match ignores case; without one, the result is an empty range at the line's start, 13.
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 3, u"third"), (TextRange{17, 5}));
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 3, u"missing"), (TextRange{13, 0}));
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 2, u"third"), (TextRange{6, 0})); // only on that line
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 0), (TextRange{0, 0}));
    // A line number past the end gives the end of the text, 5, not the last line's start, 4.
    EXPECT_EQ(CoordinatorText::revealLineRange(u"a\nb\nc", 100), (TextRange{5, 0}));
}

TEST(CoordinatorText, InsideFence)
{
    const QString text = u"text\n  ```swift\ncode\n~~~ not closed by tildes? still counted\nafter\n"_qs;
    const QList<qsizetype> starts = CoordinatorText::fenceLineStarts(text);
    // An indented fence is listed by its line's start, 5, not by its first backtick at 7.
    EXPECT_EQ(starts, (QList<qsizetype>{5, 21}));
    // The answers fit the number of starts strictly before the position, odd meaning inside: none
    // for 5, one for 16 and 21, two for 61.
    EXPECT_FALSE(CoordinatorText::isInsideFence(starts, 0));
    EXPECT_FALSE(CoordinatorText::isInsideFence(starts, 5)); // the opening line itself
    EXPECT_TRUE(CoordinatorText::isInsideFence(starts, 16));
    EXPECT_TRUE(CoordinatorText::isInsideFence(starts, 21)); // the closing line
    EXPECT_FALSE(CoordinatorText::isInsideFence(starts, 61));
}

TEST(CoordinatorText, CommonEnds)
{
    struct Case {
        QString a, b;
        qsizetype prefix, suffix;
    };
    // 5001 units long: the insertion at 1500 leaves 3501 after it, the suffix expected below.
    const QString longText = QString(3000, u'a') + u'b' + QString(2000, u'c');
    QString longEdited = longText;
    longEdited.insert(1500, u'x');
    const Case cases[] = {
        {u"abc"_qs, u"abc"_qs, 3, 0},       {u"abc"_qs, u"abxc"_qs, 2, 1},
        {u"aaa"_qs, u"aaaa"_qs, 3, 0}, // the suffix stays out of the prefix
        {u""_qs, u"abc"_qs, 0, 0},          {u"xbc"_qs, u"ybc"_qs, 0, 2},
        {longText, longEdited, 1500, 3501}, {longText, longText.left(4000), 4000, 0},
    };
    for (const Case& c : cases) {
        const CoordinatorText::CommonEnds ends = CoordinatorText::commonEnds(c.a, c.b);
        EXPECT_EQ(ends.prefix, c.prefix) << c.a.size() << " " << c.b.size();
        EXPECT_EQ(ends.suffix, c.suffix) << c.a.size() << " " << c.b.size();
    }
}

// Carried-over statistics must equal a fresh count after any edit: random
// edits of text made of words, joiners, CJK, surrogate pairs and line breaks.
TEST(CoordinatorText, UpdatedStatisticsEqualAFreshCount)
{
    const QStringList pieces = {u"word"_qs,  u" "_qs,    u"\n"_qs, u"'"_qs, u"-"_qs,      u"漢字"_qs, u"😀"_qs,
                                u"don't"_qs, u"\r\n"_qs, u"**"_qs, u"é"_qs, u"\u2029"_qs, u"x"_qs};
    QRandomGenerator random(11);
    const auto piece = [&] { return pieces[int(random.bounded(pieces.size()))]; };
    QString text;
    for (int i = 0; i < 200; ++i)
        text += piece();
    MarkdownTextStatistics statistics = MarkdownTextStatistics::measure(text, TextRange{0, text.size()}, false);
    // Also told the ends from the edit itself, which may be shorter than the texts' common ends.
    MarkdownTextStatistics fromEdit = statistics;
    for (int round = 0; round < 400; ++round) {
        QString edited = text;
        const qsizetype at = random.bounded(int(edited.size() + 1));
        // Offsets count UTF-16 units, so an edit may split a surrogate pair or a "\r\n".
        const qsizetype removed = std::min<qsizetype>(random.bounded(4), edited.size() - at);
        QString inserted;
        for (int count = int(random.bounded(3)); count > 0; --count)
            inserted += piece();
        edited.replace(at, removed, inserted);
        statistics = CoordinatorText::updatedStatistics(statistics, text, edited);
        // Typing "b" at 1 in "abc" passes {1, 2}, while comparing the texts from the front gives
        // {2, 1}.
        fromEdit
            = CoordinatorText::updatedStatistics(fromEdit, text, edited, {at, edited.size() - at - inserted.size()});
        const MarkdownTextStatistics fresh
            = MarkdownTextStatistics::measure(edited, TextRange{0, edited.size()}, false);
        ASSERT_EQ(statistics, fresh) << "round " << round;
        ASSERT_EQ(fromEdit, fresh) << "round " << round;
        text = edited;
    }
}

} // namespace
