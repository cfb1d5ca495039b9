/*
 * Checks the arithmetic that turns match ranges in a whole text into per-line hits, from line
 * starts through trimmed previews to positions inside them.
 */
#include <Editor/Search/WorkspaceSearchHits.h>

#include <gtest/gtest.h>

using namespace Editor;
using Platform::TextRange;

namespace {

TEST(WorkspaceSearchHits, LineOffsets)
{
    struct Case {
        QString text;
        QList<qsizetype> expected;
    };
    // A line end that closes the text opens no further line, so "a\n" has one offset and "\n\n"
    // has two. CR LF counts once: in the long case b starts at 3.
    const QList<Case> cases = {
        {u""_qs, {0}},
        {u"a"_qs, {0}},
        {u"a\n"_qs, {0}},
        {u"a\nb"_qs, {0, 2}},
        {u"a\r\nb\rc\u2028d\u2029e\u0085f"_qs, {0, 3, 5, 7, 9, 11}},
        {u"\n\n"_qs, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WorkspaceSearch::lineOffsets(c.text), c.expected);
    }
}

TEST(WorkspaceSearchHits, HitFromLine)
{
    // Only spaces and tabs move the match; the preview is the trimmed line.
    auto hit = WorkspaceSearch::hit(u"\t  see [[Plan]]  \n"_qs, 3, 7, 8, 5, TextRange{40, 8});
    EXPECT_EQ(hit.preview, u"see [[Plan]]"_qs);
    EXPECT_EQ(hit.match, (TextRange{4, 8}));
    EXPECT_EQ(hit.matches, QList<TextRange>{hit.match});
    EXPECT_EQ(hit.line, 3);
    EXPECT_EQ(hit.id, 5);
    EXPECT_EQ(hit.documentRange, (TextRange{40, 8}));
    // Cut at the preview's end.
    EXPECT_EQ(WorkspaceSearch::hit(u"abc"_qs, 1, 1, 10, 0, {}).match, (TextRange{1, 2}));
    // Off a grapheme boundary: the whole preview.
    EXPECT_EQ(WorkspaceSearch::hit(u"x😀y"_qs, 1, 2, 1, 0, {}).match, (TextRange{0, 4}));
}

TEST(WorkspaceSearchHits, HitsFromRanges)
{
    const QString text = u"one Plan\n  two Plan Plan\nthree"_qs;
    const auto hits = WorkspaceSearch::hits(text, {{20, 4}, {4, 4}, {15, 4}, {-1, 2}, {28, 9}}, 7);
    ASSERT_EQ(hits.size(), 3);
    EXPECT_EQ(hits[0].id, 7);
    EXPECT_EQ(hits[0].line, 1);
    EXPECT_EQ(hits[1].id, 8);
    EXPECT_EQ(hits[1].line, 2);
    EXPECT_EQ(hits[1].preview, u"two Plan Plan"_qs);
    EXPECT_EQ(hits[1].match, (TextRange{4, 4}));
    EXPECT_EQ(hits[2].match, (TextRange{9, 4}));
    EXPECT_EQ(hits[2].documentRange, (TextRange{20, 4}));
}

} // namespace
