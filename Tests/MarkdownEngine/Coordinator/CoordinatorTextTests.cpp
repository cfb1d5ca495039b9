#include <MarkdownEngine/Coordinator/CoordinatorText.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using Platform::TextRange;

namespace {

TEST(CoordinatorText, SelectionSnapshotIsClampedWithWholeLines)
{
    const QString text = u"one\r\ntwo\nthree"_qs;
    const MarkdownSourceEditorState state = CoordinatorText::editorState(text, {{1, 0}, {6, 50}, {-3, 2}});
    EXPECT_EQ(state.selectedRanges,
              (QList<MarkdownSourceRange>{{1, 0}, {6, 8}, {0, 2}}));
    EXPECT_EQ(state.selectedLineRanges,
              (QList<MarkdownSourceRange>{{0, 5}, {5, 9}, {0, 5}}));
    EXPECT_EQ(CoordinatorText::clamped({99, 3}, 3), (TextRange{3, 0}));
    EXPECT_EQ(CoordinatorText::clamped({1, -4}, 3), (TextRange{1, 0}));
}

TEST(CoordinatorText, RevealLine)
{
    const QString text = u"first\nsecond\nthe Third line\n"_qs;
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 3, u"third"), (TextRange{17, 5}));
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 3, u"missing"), (TextRange{13, 0}));
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 2, u"third"), (TextRange{6, 0})); // only on that line
    EXPECT_EQ(CoordinatorText::revealLineRange(text, 0), (TextRange{0, 0}));
    EXPECT_EQ(CoordinatorText::revealLineRange(u"a\nb\nc", 100), (TextRange{5, 0}));
}

TEST(CoordinatorText, InsideFence)
{
    const QString text = u"text\n  ```swift\ncode\n~~~ not closed by tildes? still counted\nafter\n"_qs;
    const QList<qsizetype> starts = CoordinatorText::fenceLineStarts(text);
    EXPECT_EQ(starts, (QList<qsizetype>{5, 21}));
    EXPECT_FALSE(CoordinatorText::isInsideFence(starts, 0));
    EXPECT_FALSE(CoordinatorText::isInsideFence(starts, 5)); // the opening line itself
    EXPECT_TRUE(CoordinatorText::isInsideFence(starts, 16));
    EXPECT_TRUE(CoordinatorText::isInsideFence(starts, 21)); // the closing line
    EXPECT_FALSE(CoordinatorText::isInsideFence(starts, 61));
}

} // namespace
