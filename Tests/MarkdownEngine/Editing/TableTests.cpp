/*
 * Pins down how the table commands rewrite Markdown tables and where they leave the caret or
 * selection. Most cases mark a note with ‸ for a caret or « » for a selection, run a transform
 * over it through after, and compare the marked result; (none) stands for a transform that
 * returned no edit. Small factories bind a command's arguments so that differing commands fit the
 * same text-and-range shape. Other tests call the functions that read tables, split cells and pad
 * them directly, where exact offsets and widths can be checked.
 */
#include "EditingNotation.h"

#include <MarkdownEngine/Editing/MarkdownTableSource.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;
namespace T = MarkdownTableCommands;

namespace {

// The returned function holds copies of both counts, so it stays usable after this call has
// returned.
Transform insertTable(int rows, int columns)
{
    return [=](const QString& t, TextRange s) { return table(t, s, rows, columns); };
}

Transform command(MarkdownTableCommand which)
{
    return [=](const QString& t, TextRange s) { return tableEdit(t, s, which); };
}

const Transform tidy = [](const QString& t, TextRange s) { return tidyTable(t, s); };

} // namespace

TEST(TableInsertion, SetOffByBlankLines)
{
    // Line ends are added just as far as a blank line is lacking: word gets two before the table,
    // a\n gets one, an empty note gets none. Sizes below one come out as one, so insertTable(0,
    // -3) gives one column and one body row. The caret lands in the first header cell, one space
    // in.
    const std::tuple<Transform, const char16_t*, const char16_t*> cases[] = {
        {insertTable(2, 2), u"word‸", u"word\n\n| ‸    |     |\n| --- | --- |\n|     |     |\n|     |     |\n"},
        {insertTable(0, -3), u"‸", u"| ‸    |\n| --- |\n|     |\n"},
        {insertTable(1, 1), u"a\n‸\nb", u"a\n\n| ‸    |\n| --- |\n|     |\n\nb"},
        {insertTable(1, 1), u"a‸\nb", u"a\n\n| ‸    |\n| --- |\n|     |\n\nb"},
        {insertTable(1, 1), u"| a |\n| - |\n| ‸b |\n\nafter",
         u"| a |\n| - |\n| b |\n\n| ‸    |\n| --- |\n|     |\n\nafter"},
        // A table inside a quote is not top-level: the new one follows the line.
        {insertTable(1, 1), u"> | a |\n> | - |\n> | ‸b |\n> | c |",
         u"> | a |\n> | - |\n> | b |\n\n| ‸    |\n| --- |\n|     |\n\n> | c |"},
    };
    for (const auto& [transform, before, expected] : cases)
        EXPECT_EQ(after(transform, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

TEST(TableShape, ReadsContentsOfTheTableAtTheCaret)
{
    const QString text = u"before\n  | a | b\\|c |\n|---|:-:|\n| 1 |\nafter"_qs;
    // Offset 12 is the space after a: the first line takes 7 units, then come two spaces, a pipe,
    // a space and the a itself.
    const std::optional<TableShape> shape = tableShape(text, TextRange{12, 0});
    ASSERT_TRUE(shape);
    // The separator is not among the rows, the escaped pipe is read as text, and the short row is
    // filled up with an empty cell to reach two columns.
    EXPECT_EQ(shape->rows, (QList<QList<QString>>{{u"a"_qs, u"b|c"_qs}, {u"1"_qs, QString()}}));
    EXPECT_EQ(shape->alignments, (QList<QString>{u"---"_qs, u":-:"_qs}));
    // The range starts with the indentation and includes the last row's line end: 14 + 1 + 9 + 1 +
    // 5 + 1 = 31.
    EXPECT_EQ(shape->range, (TextRange{7, 31}));

    // Without a separator row the piped lines still make a shape, and the alignments default to
    // plain dashes.
    const std::optional<TableShape> bare = tableShape(u"| a | b |\n| c |\n"_qs, TextRange{0, 0});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->alignments, (QList<QString>{u"---"_qs, u"---"_qs}));
    EXPECT_EQ(bare->rows[1], (QList<QString>{u"c"_qs, QString()}));

    // A blank line ends the table, so the range covers five characters and one line end.
    EXPECT_EQ(tableShape(u"| a |\n\n| b |"_qs, TextRange{0, 0})->range, (TextRange{0, 6}));
    EXPECT_FALSE(tableShape(u"plain"_qs, TextRange{0, 0}));
    // A separator alone has no row of contents, so it makes no table.
    EXPECT_FALSE(tableShape(u"|---|"_qs, TextRange{0, 0}));
}

TEST(TableCells, SplittingTestsAndPadding)
{
    // Raw cells keep their spaces and backslashes; the outer pipes and the indentation before them
    // are left out.
    EXPECT_EQ(rawCells(u"  | a | b\\|c |"), (QList<QString>{u" a "_qs, u" b\\|c "_qs}));
    EXPECT_EQ(rawCells(u"a | b"), (QList<QString>{u"a "_qs, u" b"_qs}));
    EXPECT_EQ(rawCells(u"|"), QList<QString>());
    // A pipe at one end of the line is enough, with indentation and the line end ignored; a pipe
    // between words is not.
    EXPECT_TRUE(isTableLine(u"  | a"));
    EXPECT_TRUE(isTableLine(u"a |\r\n"));
    EXPECT_FALSE(isTableLine(u"a | b"));
    // A separator cell needs at least one dash, and colons may stand at its ends. A colon alone,
    // an empty cell or a row without cells fails.
    EXPECT_TRUE(isSeparatorRow({u" --- "_qs, u":--"_qs, u"--:"_qs, u"-"_qs}));
    EXPECT_FALSE(isSeparatorRow({u"---"_qs, u":"_qs}));
    EXPECT_FALSE(isSeparatorRow({u"---"_qs, QString()}));
    EXPECT_FALSE(isSeparatorRow({}));
    // The escaped pipe and the doubled backslash each lose one backslash; the last backslash has
    // nothing after it to escape and stays.
    EXPECT_EQ(unescaped(u"a\\|b\\\\c\\"), u"a|b\\c\\");
    // Odd spare space goes to the right: 5 - 2 leaves 3, split as 1 and 2.
    EXPECT_EQ(padded(u"ab", 5), u" ab  ");
    // Width counts visible characters: the thumb with its skin tone is four UTF-16 units but one
    // character, so 3 - 1 leaves one space on either side.
    EXPECT_EQ(padded(u"👍🏽", 3), u" 👍🏽 ");
    // Text wider than the column is returned whole, not cut.
    EXPECT_EQ(padded(u"long", 2), u"long");
}

TEST(TidyTable, LinesUpColumns)
{
    // The longest text in a column gets two spaces on either side and so sets the width: apple
    // makes 5 + 4 = 9. Name then has 5 spare spaces, split 2 and 3, and :- has 7, split 3 and 4. A
    // separator does not ask for the four extra spaces, so a one-character column over --- stays
    // at 5. In a row without escaped pipes the caret moves to just after the pipe that opens its
    // cell.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        // The worked example.
        {u"|Name|Qty|\n|:-|-:|\n|app‸le|3|", u"|  Name   |  Qty  |\n|   :-    |  -:   |\n|‸  apple  |   3   |"},
        // Ragged rows gain empty cells; a short separator gains dashes.
        {u"|a|b|c|\n|-|-|\n|‸x|", u"|  a  |  b  |  c  |\n|  -  |  -  | --- |\n|‸  x  |     |     |"},
        // An escaped pipe stays in its cell; the caret offset counts it.
        {u"| a\\|b | ‸c |\n|---|---|\n| 1 | 2 |", u"|  a\\|‸b  |  c  |\n|  ---   | --- |\n|   1    |  2  |"},
        // A caret after the last pipe stays one column past the last.
        {u"| a | b |‸\n|---|---|", u"|  a  |  b  |‸\n| --- | --- |"},
        {u"| 日本 | 😀 |\n|---|---|\n| ‸x | y |\ntext", u"|  日本  |  😀  |\n| ---  | --- |\n|‸  x   |  y  |\ntext"},
        {u"| a |\r\n|---|\r\n| b‸ |\r\n", u"|  a  |\r\n| --- |\r\n|‸  b  |\r\n"},
        {u"no ta‸ble", u"(none)"},
        {u"| only one line‸ |", u"(none)"},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(after(tidy, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

TEST(TableCommands, CaretAfterEachCommand)
{
    // The caret sits in the middle column of the last body row, so one start shows columns moving
    // both ways and a move down that has nowhere to go.
    const char16_t* base = u"| A | B | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n| 4 | ‸5 | 6 |\nafter";
    // The caret follows its cell when a row or column moves and enters the new cell after an
    // insertion. After a deletion it keeps its column position: with the last row gone it stands
    // in the row above, with B gone it stands before 6. Inserted cells are five wide while the
    // others keep their text; aligning pads the whole table anew.
    const std::pair<MarkdownTableCommand, const char16_t*> cases[] = {
        {T::InsertRowAbove{},
         u"| A | B | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n|     |‸     |     |\n| 4 | 5 | 6 |\nafter"},
        {T::InsertRowBelow{},
         u"| A | B | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n|     |‸     |     |\nafter"},
        {T::DeleteRow{}, u"| A | B | C |\n| --- | --- | --- |\n| 1 |‸ 2 | 3 |\nafter"},
        {T::InsertColumnBefore{},
         u"| A |     | B | C |\n| --- | --- | --- | --- |\n| 1 |     | 2 | 3 |\n| 4 |‸     | 5 | 6 |\nafter"},
        {T::InsertColumnAfter{},
         u"| A | B |     | C |\n| --- | --- | --- | --- |\n| 1 | 2 |     | 3 |\n| 4 | 5 |‸     | 6 |\nafter"},
        {T::DeleteColumn{}, u"| A | C |\n| --- | --- |\n| 1 | 3 |\n| 4 |‸ 6 |\nafter"},
        {T::MoveRowUp{}, u"| A | B | C |\n| --- | --- | --- |\n| 4 |‸ 5 | 6 |\n| 1 | 2 | 3 |\nafter"},
        {T::MoveRowDown{}, u"(none)"},
        {T::MoveColumnLeft{}, u"| B | A | C |\n| --- | --- | --- |\n| 2 | 1 | 3 |\n|‸ 5 | 4 | 6 |\nafter"},
        {T::MoveColumnRight{}, u"| A | C | B |\n| --- | --- | --- |\n| 1 | 3 | 2 |\n| 4 | 6 |‸ 5 |\nafter"},
        {T::AlignColumn{MarkdownTableAlignment::right},
         u"|  A  |  B  |  C  |\n| --- | --: | --- |\n|  1  |  2  |  3  |\n|  4  |‸  5  |  6  |\nafter"},
    };
    // The note is the same for these cases, so the command's index is what tells a failure apart.
    for (const auto& [which, expected] : cases)
        EXPECT_EQ(after(command(which), base), QString::fromUtf16(expected)) << std::size_t(which.index());
}

TEST(TableCommands, HeaderSeparatorAndEdges)
{
    // A header with no body row takes the separator with it when deleted, and deleting the sole
    // column removes the table's lines entirely. Once the sole body row is deleted the caret goes
    // to the separator. The first body row cannot move up past the header. Aligning right leaves
    // ---: as it is, which makes that column 4 + 2 = 6 wide. A row added after an unterminated
    // last line takes the table's own line end, here \r\n.
    const std::tuple<MarkdownTableCommand, const char16_t*, const char16_t*> cases[] = {
        // Deleting the header promotes the first body row.
        {T::DeleteRow{}, u"| h‸1 | h2 |\n| --- | --- |\n| a | b |\n| c | d |", u"|‸ a | b |\n| --- | --- |\n| c | d |"},
        {T::DeleteRow{}, u"| h‸1 | h2 |\n| --- | --- |\nnext", u"‸next"},
        {T::DeleteRow{}, u"| a | b |\n|---|---|\n| 1 | ‸2 |", u"| a | b |\n|---|‸---|"},
        // The separator line counts as the header.
        {T::InsertRowAbove{}, u"| a |\n|-‸--|\n| 1 |", u"| a |\n|---|\n|‸     |\n| 1 |"},
        {T::InsertRowAbove{}, u"| ‸a |\n|---|\n| 1 |", u"| a |\n|---|\n|‸     |\n| 1 |"},
        {T::MoveRowUp{}, u"| a |\n|-‸--|\n| 1 |", u"(none)"},
        {T::MoveRowDown{}, u"| a |\n|-‸--|\n| 1 |", u"(none)"},
        {T::MoveRowUp{}, u"| a |\n|---|\n| 1‸ |", u"(none)"},
        {T::DeleteColumn{}, u"x\n| ‸a |\n|---|\n| 1 |\ny", u"x\n‸y"},
        // Rows too short to hold both cells stay as they are.
        {T::MoveColumnLeft{}, u"| a | b | c |\n|---|---|---|\n| x |\n| y | z‸ | w |",
         u"| b | a | c |\n|---|---|---|\n| x |\n|‸ z | y | w |"},
        {T::MoveColumnLeft{}, u"| ‸a | b |\n|---|---|", u"(none)"},
        {T::AlignColumn{MarkdownTableAlignment::right}, u"| a‸ |\n|---:|", u"|‸  a   |\n| ---: |"},
        {T::AlignColumn{MarkdownTableAlignment::none}, u"| a‸ |\n|:--:|", u"|‸  a  |\n| --- |"},
        // Escaped pipes stay inside their cells, but the caret offset counts them.
        {T::InsertColumnAfter{}, u"| a\\|‸b | c |\n|---|---|", u"| a\\|‸b |     | c |\n|---| --- |---|"},
        // Past the last column: commands come back to the last one.
        {T::InsertRowBelow{}, u"| a | b |‸\n|---|---|", u"| a | b |\n|---|---|\n|     |‸     |"},
        // Rebuilt rows lose indentation and gain outer pipes.
        {T::MoveColumnRight{}, u"  a‸ | b |\n|---|---|", u"| b |‸  a |\n|---|---|"},
        {T::InsertRowBelow{}, u"| a |\r\n|---|\r\n| ‸1 |", u"| a |\r\n|---|\r\n| 1 |\r\n|‸     |"},
    };
    for (const auto& [which, before, expected] : cases)
        EXPECT_EQ(after(command(which), before), QString::fromUtf16(expected))
            << QString::fromUtf16(before).toStdString();
}

TEST(TableSource, ReadsRowColumnAndLineIndex)
{
    const QString text = u"| a | b |\n|---|---|\n| 1 | 2 |\n"_qs;
    // Offset 26 is the 2: two lines of nine characters and a line end fill 0 to 19, and the third
    // line starts at 20.
    const std::optional<MarkdownTableSource> source
        = MarkdownTableSource::make(text, TextRange{0, text.size()}, 26, std::nullopt);
    ASSERT_TRUE(source);
    // Rows skip the separator, so the header is row 0 and the line at index 2 is row 1.
    EXPECT_EQ(source->row, 1);
    EXPECT_EQ(source->column, 1);
    EXPECT_EQ(source->columnCount(), 2);
    EXPECT_EQ(source->separatorIndex(), 1);
    // A number past the last row gives the last line, index 2, instead of an index outside the
    // table.
    EXPECT_EQ(source->lineIndex(5), 2);
    // The line end after the last row is not part of the returned Markdown.
    EXPECT_EQ(source->markdown(), u"| a | b |\n|---|---|\n| 1 | 2 |");
    // One line without an outer pipe inside the range is enough to refuse it.
    EXPECT_FALSE(MarkdownTableSource::make(u"| a |\nplain\n"_qs, TextRange{0, 12}, 0, std::nullopt));
    EXPECT_EQ(MarkdownTextMutation({TextRange{1, 2}, u"x"_qs}), MarkdownTextMutation({TextRange{1, 2}, u"x"_qs}));
}

// Tab and Shift+Tab in a table: cell to cell, the contents selected, past
// the separator row; Tab after the last cell adds a row. Never an indent.
TEST(TableCellStep, TabAndShiftTabMoveBetweenCells)
{
    // A filled cell is selected without its padding; an empty one gets a caret one space in. After
    // a closing pipe Tab moves on to the next row, whereas Shift+Tab goes back into the last cell
    // of the same row. Shift+Tab in the first header cell has nowhere to go and selects that cell.
    // An added row takes the table's line end and has cells five wide.
    const struct {
        bool forward;
        const char16_t* before;
        const char16_t* expected;
    } cases[] = {
        {true, u"| a‸ | b |\n|---|---|\n| 1 | 2 |", u"| a | «b» |\n|---|---|\n| 1 | 2 |"},
        {true, u"| a | b‸ |\n|---|---|\n| 1 | 2 |", u"| a | b |\n|---|---|\n| «1» | 2 |"},
        {true, u"| a | b |‸\n|---|---|\n| 1 | 2 |", u"| a | b |\n|---|---|\n| «1» | 2 |"},
        {true, u"| a | b |\n|-‸--|---|\n| 1 | 2 |", u"| a | b |\n|---|---|\n| «1» | 2 |"},
        {true, u"| a | b |\n|---|---|\n| 1 | 2 |‸", u"| a | b |\n|---|---|\n| 1 | 2 |\n| ‸    |     |"},
        {true, u"| a | b |\n|---|---|\n| 1 | 2‸ |\nafter", u"| a | b |\n|---|---|\n| 1 | 2 |\n| ‸    |     |\nafter"},
        {true, u"  | a | b |\n  |---|---|\n  | 1‸ | 2 |", u"  | a | b |\n  |---|---|\n  | 1 | «2» |"},
        {true, u"| a | b |\r\n|---|---|\r\n| 1 | 2‸ |", u"| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n| ‸    |     |"},
        {true, u"| a‸ |   |\n|---|---|", u"| a | ‸  |\n|---|---|"},
        {true, u"| a\\|b‸ | c |\n|---|---|", u"| a\\|b | «c» |\n|---|---|"},
        {false, u"| a | b |\n|---|---|\n| ‸1 | 2 |", u"| a | «b» |\n|---|---|\n| 1 | 2 |"},
        {false, u"| a | b |\n|---|---|\n| 1 | 2 |‸", u"| a | b |\n|---|---|\n| 1 | «2» |"},
        {false, u"| a | b‸ |\n|---|---|", u"| «a» | b |\n|---|---|"},
        {false, u"| ‸a | b |\n|---|---|", u"| «a» | b |\n|---|---|"},
        // Not a table: two piped lines without a separator row, or prose.
        {true, u"| a |\n| b‸ |", u"(none)"},
        {true, u"no ta‸ble", u"(none)"},
    };
    for (const auto& test : cases) {
        // The lambda refers to the current case, so it must be used within this pass of the loop.
        const Transform step = [&](const QString& t, TextRange s) { return tableCellStep(t, s, test.forward); };
        EXPECT_EQ(after(step, test.before), QString::fromUtf16(test.expected))
            << (test.forward ? "Tab in " : "Shift+Tab in ") << QString::fromUtf16(test.before).toStdString();
    }
}

// Return in a table: a new empty row under the caret's row, the caret in its
// first cell, never a line break inside a row; an empty last row leaves the
// table for a line set off by a blank one. Before the header and after the
// last row's closing pipe the line break is the ordinary one: it splits no
// row.
TEST(TableNewline, ReturnAddsARowAndNeverSplitsOne)
{
    // An expected (none) means the table aid stands aside. For an edit the table needs a separator
    // row, and both ends of the selection must lie in it; the selected apple is kept, not
    // replaced. When the empty last row is left, its text gives way to one line end: the row
    // before keeps its own, so the two together make the blank line, and the caret follows it.
    const struct {
        const char* name;
        const char16_t* before;
        const char16_t* expected;
    } cases[] = {
        {"in a cell", u"| a | b |\n|---|---|\n| x‸    |     |",
         u"| a | b |\n|---|---|\n| x    |     |\n| ‸    |     |"},
        {"before a closing pipe, mid-table", u"| a | b |\n|---|---|\n| 1 | 2‸ |\n| 3 | 4 |\nafter",
         u"| a | b |\n|---|---|\n| 1 | 2 |\n| ‸    |     |\n| 3 | 4 |\nafter"},
        {"on the header: the first body row", u"| a‸ | b |\n|---|---|\n| 1 | 2 |",
         u"| a | b |\n|---|---|\n| ‸    |     |\n| 1 | 2 |"},
        {"on the separator", u"| a | b |\n|--‸-|---|", u"| a | b |\n|---|---|\n| ‸    |     |"},
        {"a selection stays", u"| a | b |\n|---|---|\n| «apple» | 3 |",
         u"| a | b |\n|---|---|\n| apple | 3 |\n| ‸    |     |"},
        {"CRLF lines", u"| a | b |\r\n|---|---|\r\n| 1‸ | 2 |\r\n",
         u"| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n| ‸    |     |\r\n"},
        {"an empty last row leaves the table", u"| a | b |\n|---|---|\n| 1 | 2 |\n| ‸    |     |\nafter",
         u"| a | b |\n|---|---|\n| 1 | 2 |\n\n‸\nafter"},
        {"an empty row mid-table does not", u"| a | b |\n|---|---|\n| ‸ |  |\n| 1 | 2 |",
         u"| a | b |\n|---|---|\n|  |  |\n| ‸    |     |\n| 1 | 2 |"},
        {"before the header", u"‸| a | b |\n|---|---|", u"(none)"},
        {"after the last row's closing pipe", u"| a | b |\n|---|---|\n| 1 | 2 |‸\n\nnext", u"(none)"},
        {"after the separator, the last line", u"| a | b |\n|---|---|‸", u"(none)"},
        {"no separator row", u"| a |\n| b‸ |", u"(none)"},
        {"a selection out of the table", u"| a | b |\n|---|---|\n| «1 | 2 |\nmore» text", u"(none)"},
        {"prose", u"no ta‸ble", u"(none)"},
        {"a table in a code block is code", u"```md\n| a | b |\n|---|---|\n| 1‸ | 2 |\n```", u"(none)"},
        {"a table after a closed code block", u"~~~\nx\n~~~\n| a | b |\n|---|---|\n| 1‸ | 2 |",
         u"~~~\nx\n~~~\n| a | b |\n|---|---|\n| 1 | 2 |\n| ‸    |     |"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(after(tableNewline, test.before), QString::fromUtf16(test.expected)) << test.name;
    // Tab in a code block is the code's own, too.
    EXPECT_EQ(after([](const QString& t, TextRange s) { return tableCellStep(t, s, true); },
                    u"```\n| a | b |\n|---|---|\n| 1‸ | 2 |\n```"),
              QStringLiteral("(none)"));
}
