/*
 * Checks how pipe tables are recognised, split into cells and aligned. describeTable parses a text
 * and flattens its first block into strings, which CellsTable compares with expected rows. The
 * other tests look at the column limit through whole parses, and at the delimiter row scanner and
 * the alignment helpers through direct calls. Locations in the expected strings count UTF-16 units
 * from the start of the text.
 */
#include "ParserTestSupport.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;

QString alignmentName(MarkdownTableAlignment alignment)
{
    switch (alignment) {
    case MarkdownTableAlignment::none:
        return QStringLiteral("none");
    case MarkdownTableAlignment::left:
        return QStringLiteral("left");
    case MarkdownTableAlignment::center:
        return QStringLiteral("center");
    case MarkdownTableAlignment::right:
        return QStringLiteral("right");
    }
    // Reached only for a value that matches no enumerator. The switch has no default label, so a
    // compiler can warn when a new enumerator is not handled.
    return {};
}

// "align: a b", "rows: [..] [..]" (one bracket per line, delimiter row
// included), then one "row N: [cell ranges]" per row.
std::vector<std::string> describeTable(const QString& text,
                                       const MarkdownParseOptions& options = MarkdownParseOptions())
{
    const MarkdownDocument document = MarkdownDocument::parse(text, options);
    // Only the first block is looked at, so a case must put its table at the start of the text.
    // The emptiness test has to come first because the next operand indexes the list.
    if (document.blocks().isEmpty() || !document.blocks()[0]->kind().isTable())
        return {"no table"};
    const MarkdownTable& table = document.blocks()[0]->kind().as<MarkdownBlockKinds::Table>()->table;
    QStringList alignments;
    for (MarkdownTableAlignment alignment : table.alignments)
        alignments << alignmentName(alignment);
    // The first string holds the positions of the table and its lines, the second the alignments.
    // Row strings follow, so a mismatch shows which part of the result differs.
    std::vector<std::string> result{("range: " + range(table.range) + " separator: " + range(table.separatorRange)
                                     + " lines: " + ranges(table.rowRanges))
                                        .toStdString(),
                                    ("align: " + alignments.join(u' ')).toStdString()};
    for (const MarkdownTableRows::Row row : table.rows) {
        QList<Platform::TextRange> cells;
        // Each cell's own fields are checked while its range is collected. cells.size() is the
        // number of cells taken so far in this row, so it equals the column the next cell must
        // carry.
        for (const MarkdownTableCell& cell : row) {
            EXPECT_EQ(cell.column, cells.size());
            EXPECT_EQ(cell.isHeader, cell.row == 0);
            EXPECT_EQ(cell.alignment, table.alignments[cell.column]);
            cells.append(cell.range);
        }
        // The row number is read from the first cell and not counted here, so the string shows the
        // parser's own numbering. This needs at least one cell in every row.
        result.push_back(QStringLiteral("row %1: %2").arg(row.first().row).arg(ranges(cells)).toStdString());
    }
    return result;
}

struct TableCase {
    const char16_t* text;
    std::vector<std::string> table;
};

TEST(PipeTables, CellsTable)
{
    // In the first case each line has 9 characters and a line feed, so the lines start at 0, 10
    // and 20 and the table ends at 29; the "1" lies at 20+2, hence 22+1. Line ranges leave out the
    // line break, but the table's range takes in the one after its last row: the case with CRLF
    // ends at 15, although its last line is 10+3. In the padded case the short line is 28+5, so
    // both missing cells are empty ranges at 33.
    const TableCase cases[] = {
        {u"| a | b |\n|:--|--:|\n| 1 | 2 |",
         {"range: 0+29 separator: 10+9 lines: [0+9 10+9 20+9]", "align: left right", "row 0: [2+1 6+1]",
          "row 1: [22+1 26+1]"}},
        // Leading and trailing pipes are optional.
        {u"a|b\n-|-\nc|d",
         {"range: 0+11 separator: 4+3 lines: [0+3 4+3 8+3]", "align: none none", "row 0: [0+1 2+1]",
          "row 1: [8+1 10+1]"}},
        // Indented rows split like unindented ones, shifted.
        {u"  | a | b |\n  |---|---|\n  | 1 | 2 |",
         {"range: 0+35 separator: 12+11 lines: [0+11 12+11 24+11]", "align: none none", "row 0: [4+1 8+1]",
          "row 1: [28+1 32+1]"}},
        // An escaped pipe stays inside its cell.
        {u"| a \\| b | c |\n|---|---|",
         {"range: 0+24 separator: 15+9 lines: [0+14 15+9]", "align: none none", "row 0: [2+6 11+1]"}},
        // Two pipes in a row: an empty cell between them; none after a final pipe.
        {u"| a || b |\n|---|---|---|",
         {"range: 0+24 separator: 11+13 lines: [0+10 11+13]", "align: none none none", "row 0: [2+1 5+0 7+1]"}},
        // Short rows are padded at the end of the line, long rows cut.
        {u"| a | b | c |\n|---|---|---|\n| 1 |",
         {"range: 0+33 separator: 14+13 lines: [0+13 14+13 28+5]", "align: none none none", "row 0: [2+1 6+1 10+1]",
          "row 1: [30+1 33+0 33+0]"}},
        {u"| a |\n|---|\n| 1 | 2 | 3 |",
         {"range: 0+25 separator: 6+5 lines: [0+5 6+5 12+13]", "align: none", "row 0: [2+1]", "row 1: [14+1]"}},
        // Spaces are trimmed, tabs are not; a cell of spaces is empty at its start.
        {u"|   |\ta\t|\n|---|---|",
         {"range: 0+19 separator: 10+9 lines: [0+9 10+9]", "align: none none", "row 0: [1+0 5+3]"}},
        // Header and delimiter row only; a line without a pipe ends the table.
        {u"| a |\n| :---: |\nb", {"range: 0+16 separator: 6+9 lines: [0+5 6+9]", "align: center", "row 0: [2+1]"}},
        {u"x|y\n---|---\n\r\n",
         {"range: 0+12 separator: 4+7 lines: [0+3 4+7]", "align: none none", "row 0: [0+1 2+1]"}},
        // A row's CR before its line feed is not part of the last cell.
        {u"a|b\r\n-|-\r\nc|d\r\n",
         {"range: 0+15 separator: 5+3 lines: [0+3 5+3 10+3]", "align: none none", "row 0: [0+1 2+1]",
          "row 1: [10+1 12+1]"}},
        // Colons only: no delimiter row.
        {u"| a |\n|:|", {"no table"}},
        {u"| a |\n| - - |", {"range: 0+13 separator: 6+7 lines: [0+5 6+7]", "align: none", "row 0: [2+1]"}},
        {u"| a |\n|-\t-|", {"no table"}},
    };
    // fromUtf16 without a length reads up to the terminating null, so a case text can't hold a
    // null character.
    for (const TableCase& row : cases)
        EXPECT_EQ(describeTable(QString::fromUtf16(row.text)), row.table) << QString::fromUtf16(row.text).toStdString();
}

TEST(PipeTables, ColumnLimit)
{
    // Builds a header and a delimiter row of equal width: tableOf(2) gives "|a|a|", a line feed
    // and "|-|-|".
    const auto tableOf = [](int columns) {
        return QStringLiteral("|") + QStringLiteral("a|").repeated(columns) + QStringLiteral("\n|")
               + QStringLiteral("-|").repeated(columns);
    };
    const MarkdownDocument thirtyTwo = MarkdownDocument::parse(tableOf(32));
    // Must be fatal, because the next line dereferences the table pointer, which would be null for
    // another kind.
    ASSERT_TRUE(thirtyTwo.blocks()[0]->kind().isTable());
    EXPECT_EQ(thirtyTwo.blocks()[0]->kind().as<MarkdownBlockKinds::Table>()->table.columnCount(), 32);
    // One column over the limit turns both lines into a single paragraph. The header is not cut to
    // fit, unlike a body row that is too long.
    EXPECT_EQ(kinds(tableOf(33)), std::vector<std::string>{"paragraph"});

    MarkdownParseOptions narrow;
    // The limit is inclusive: with 2, two columns still make a table and three do not.
    narrow.maxTableColumns = 2;
    EXPECT_EQ(kinds(tableOf(2), narrow), std::vector<std::string>{"table(2x1)"});
    EXPECT_EQ(kinds(tableOf(3), narrow), std::vector<std::string>{"paragraph"});
}

TEST(PipeTables, DelimiterRowScanner)
{
    using A = MarkdownTableAlignment;
    // The row needs a pipe, so "---" alone gives no result, but a single one on either side is
    // enough. A cell that is blank or holds another character rejects the whole row. A lone colon
    // counts as both the left and the right mark and so reads as center, but only beside a cell
    // with a dash: "|:|-|" is accepted here, while "|:|" makes no table in CellsTable.
    const std::pair<const char16_t*, std::optional<QList<A>>> cases[] = {
        {u"|-|", QList<A>{A::none}},
        {u"-|-", QList<A>{A::none, A::none}},
        {u"|-", QList<A>{A::none}},
        {u" :-: | -: |:- ", QList<A>{A::center, A::right, A::left}},
        {u"| : --- : |", QList<A>{A::center}},
        {u"|:|-|", QList<A>{A::center, A::none}},
        {u"---", std::nullopt},
        {u"|", std::nullopt},
        {u"| |-", std::nullopt},
        {u"|a|-|", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(BlockTokenizer::tableAlignments(text, 32), expected) << QString::fromUtf16(text).toStdString();
}

TEST(PipeTables, AlignmentHelpers)
{
    // Spaces around and between the marks make no difference to the result.
    EXPECT_EQ(markdownTableAlignment(u" : - : "), MarkdownTableAlignment::center);
    EXPECT_EQ(markdownTableAlignment(u" :-: "), MarkdownTableAlignment::center);
    EXPECT_EQ(markdownTableAlignment(u"-"), MarkdownTableAlignment::none);
    EXPECT_EQ(markdownTableAlignment(u"--:"), MarkdownTableAlignment::right);
    // The marker text has a fixed form and does not repeat the source: " :-: " also reads as
    // center, yet center is written with two dashes.
    EXPECT_EQ(marker(MarkdownTableAlignment::center), QStringLiteral(":--:"));
    // A column without alignment still gets a usable CSS value, namely left.
    EXPECT_EQ(cssValue(MarkdownTableAlignment::none), QStringLiteral("left"));
    EXPECT_EQ(cssValue(MarkdownTableAlignment::right), QStringLiteral("right"));
}

TEST(PipeTables, RowsAndBodyRows)
{
    // Four lines: header, delimiter and two body rows. That makes 3 rows, 4 row ranges and 2 body
    // rows.
    const MarkdownDocument document = MarkdownDocument::parse(QStringLiteral("|a|\n|-|\n|b|\n|c|"));
    const MarkdownTable& table = document.blocks()[0]->kind().as<MarkdownBlockKinds::Table>()->table;
    EXPECT_EQ(table.rows.size(), 3);
    EXPECT_EQ(table.rowRanges.size(), 4);
    EXPECT_EQ(table.bodyRows().size(), 2);
    // Body rows keep their number within the whole table, where the header is 0, so the second
    // body row is 2 and not 1.
    EXPECT_EQ(table.bodyRows()[1][0].row, 2);
    // The block's markers are the complete table lines, the delimiter line among them.
    EXPECT_EQ(document.blocks()[0]->markerRanges(), table.rowRanges);
}

} // namespace
