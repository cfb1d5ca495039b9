/*
 * Checks two ways of getting a note's headings: a scan of the raw text line by line, and the
 * outline a parsed document builds from its heading blocks. They differ on purpose in the tables
 * below: the scan passes over underlined headings, which the document reports. The scan's entries
 * carry offsets into the text, and the lookup and range tests work on such entries, while the
 * document's items carry block ids.
 */
#include "ParserTestSupport.h"

#include <MarkdownEngine/Parser/MarkdownOutline.h>

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;

// A heading is one to six hashes followed by a space, a tab or the end of the line. Leading space
// is not skipped here, though the entry scan accepts an indented heading.
TEST(Outline, HeadingLevelOfTrimmedLines)
{
    const std::pair<const char16_t*, std::optional<int>> cases[] = {
        {u"# Title", 1},
        {u"#\tTitle", 1},
        {u"###", 3},
        {u"######", 6},
        {u"###### Six", 6},
        {u"#Title", std::nullopt},
        {u"####### Seven", std::nullopt},
        {u"", std::nullopt},
        {u"text # not at the start", std::nullopt},
        {u" # indented", std::nullopt},
    };
    for (const auto& [line, level] : cases)
        EXPECT_EQ(MarkdownOutline::headingLevel(line), level) << QString::fromUtf16(line).toStdString();
}

// Flattens each entry to "level lineStart contentStart title". The title is filled in last, so a
// percent sign with a digit in it is not taken for a place still to fill.
std::vector<std::string> entries(const QString& text)
{
    std::vector<std::string> result;
    for (const OutlineEntry& entry : MarkdownOutline::entries(text))
        result.push_back(QStringLiteral("%1 %2 %3 %4")
                             .arg(entry.level)
                             .arg(entry.lineStart)
                             .arg(entry.contentStart)
                             .arg(entry.title)
                             .toStdString());
    return result;
}

TEST(Outline, EntriesTable)
{
    // Offsets are UTF-16 units. In "line one\n\n   ## H" the third line starts at 8 + 1 + 1 = 10
    // and its hashes at 13; a CR LF pair is one break of two units, so the line after "# A\r\n"
    // starts at 5.
    const std::pair<const char16_t*, std::vector<std::string>> cases[] = {
        {u"# A\n```\n# B\n```\n## C", {"1 0 0 A", "2 16 16 C"}},
        // Fence kinds are not told apart: a tilde line closes a back-tick fence.
        {u"```\n# x\n~~~\n# y", {"1 12 12 y"}},
        {u"line one\n\n   ## H", {"2 10 13 H"}},
        {u"# <span style=\"color:red\">Red</span> text", {"1 0 0 Red text"}},
        {u"# <SPAN>a</Span> <spanner>", {"1 0 0 a <spanner>"}},
        {u"###   \n# Title ##\n#    ", {"3 0 0 Untitled", "1 7 7 Title ##", "1 18 18 Untitled"}},
        // Every platform line break ends a line; the last line needs none.
        {u"# A\r\n# B\r# C\u2028# D", {"1 0 0 A", "1 5 5 B", "1 9 9 C", "1 13 13 D"}},
        // Only ATX headings; front matter and maths are not recognised.
        {u"Title\n===\n---\n# In front matter\n---", {"1 14 14 In front matter"}},
        {u"", {}},
        {u"#tag", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(entries(QString::fromUtf16(text)), expected) << QString::fromUtf16(text).toStdString();
}

TEST(Outline, EntryMatchingAndRange)
{
    // The order matters: "Setup details" comes first and contains "setup", yet the exact title at
    // 20 must win. "DETAIL" equals no title and falls back to a match inside one, ignoring case.
    const QList<OutlineEntry> list{{2, 0, 0, QStringLiteral("Setup details")},
                                   {1, 10, 10, QStringLiteral("Intro")},
                                   {2, 20, 20, QStringLiteral("Setup")}};
    EXPECT_EQ(MarkdownOutline::entry(u"setup", list)->lineStart, 20);
    EXPECT_EQ(MarkdownOutline::entry(u"DETAIL", list)->lineStart, 0);
    EXPECT_EQ(MarkdownOutline::entry(u"  intro\t", list)->lineStart, 10);
    EXPECT_FALSE(MarkdownOutline::entry(u"   ", list));
    EXPECT_FALSE(MarkdownOutline::entry(u"missing", list));

    const QString text = QStringLiteral("x\n  ## Heading\r\nnext");
    const QList<OutlineEntry> found = MarkdownOutline::entries(text);
    ASSERT_EQ(found.size(), 1);
    // The range runs from the hashes at 4 over the 10 units of "## Heading", leaving out the
    // indent and the CR LF.
    EXPECT_EQ(MarkdownOutline::range(found[0], text), (Platform::TextRange{4, 10}));
    // A contentStart of 99 lies past the end of this text, as with an entry from a longer one, and
    // gives an empty range at the end.
    EXPECT_EQ(MarkdownOutline::range(OutlineEntry{1, 0, 99, QStringLiteral("x")}, text),
              (Platform::TextRange{text.size(), 0}));
}

TEST(Outline, DocumentOutlineFromHeadingBlocks)
{
    const MarkdownDocument document
        = MarkdownDocument::parse(QStringLiteral("# Hello  \n\nText\n\nSub\n---\n#   \n```\n# code\n```"));
    const QList<MarkdownOutlineItem> outline = document.outline();
    ASSERT_EQ(outline.size(), 3);
    EXPECT_EQ(outline[0], (MarkdownOutlineItem{document.blocks()[0]->id(), 1, QStringLiteral("Hello")}));
    // Block 1 is the paragraph "Text", which yields no item, so the second item belongs to block
    // 2.
    EXPECT_EQ(outline[1], (MarkdownOutlineItem{document.blocks()[2]->id(), 2, QStringLiteral("Sub")}));
    EXPECT_EQ(outline[2].title, QStringLiteral("Untitled"));
}

} // namespace
