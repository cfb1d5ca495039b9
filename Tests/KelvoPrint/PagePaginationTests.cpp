/*
 * Checks how a long laid-out page is cut into slices and how those slices land on paper. The first
 * tests work on numbers alone: slices chooses the cuts, measurement reads its input from JSON, and
 * forcedBreaks picks the cuts that open with a heading. The others draw coloured captures, pass
 * them to compose or paginate and probe pixels on both sides of an expected edge. Sheets of 600 by
 * 900 are rendered at 600 by 900 pixels, so a pixel coordinate is also a layout coordinate.
 */
#include "Support/PDFWords.h"

#include <KelvoPrint/PagePagination.h>

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

using namespace KelvoPrint;
using namespace KelvoPrint::PagePagination;

namespace {

Block block(double top, double height, bool keepTogether = false, bool isHeading = false)
{
    return {top, height, keepTogether, isHeading};
}

// Used for failure messages. Numbers are printed with six significant digits, so a smaller
// difference can fail a test without showing here.
std::string shown(const QList<Slice>& slices)
{
    std::string text;
    for (const Slice& slice : slices)
        text += "(" + QByteArray::number(slice.top).toStdString() + ", "
                + QByteArray::number(slice.height).toStdString() + ") ";
    return text;
}

// A PDF as the web engine prints it: a page `height` layout points high at
// 0.75 pt each per colour, each page filled with its colour.
QByteArray capture(double width, double height, QList<QColor> fills)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so the same scaled numbers serve for the
    // page size and the fill: 520 by 760 becomes 390 by 570.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width * 0.75, height * 0.75), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    for (qsizetype page = 0; page < fills.size(); ++page) {
        // The writer starts with its first page open; a call before that one would add a blank
        // page.
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRectF(0, 0, width * 0.75, height * 0.75), fills[page]);
    }
    // Ending the painter completes the PDF, so it has to happen before the bytes are returned.
    painter.end();
    return bytes;
}

QByteArray capture(double width, double height, QColor fill)
{
    // Naming the list type sends the call to the overload above and not back to this one.
    return capture(width, height, QList<QColor>{fill});
}

QImage rendered(const QByteArray& pdf, int page, QSize size)
{
    return KelvoTest::PDFWords(pdf).render(page, size);
}

// What QtPdf leaves where the page draws nothing.
const QColor clear = QColor(0, 0, 0, 0);

} // namespace

TEST(PagePagination, CutsKeepBlocksLinesAndHeadingsTogether)
{
    struct Case {
        const char* name;
        double contentHeight;
        QList<Block> blocks;
        double pageHeight;
        QList<Band> bands;
        QList<Slice> expected;
    };
    // With pages of 762, the table from 600 to 900 crosses the limit, so the cut moves up to 600
    // and leaves 400. In the first heading case the line from 745 to 765 crosses it; a cut at 745
    // would strand the heading at 700, so the cut moves on to 700. A remainder of 1 gets its own
    // slice, whereas 0.4 stretches the last one to 762.4.
    const QList<Case> cases = {
        {"an empty body on any page", 1, {}, 762, {}, {{0, 1}}},
        {"too little content", 0.4, {}, 762, {}, {}},
        {"no content", 0, {}, 762, {}, {}},
        {"a page of 1 or less", 900, {}, 1, {}, {{0, 900}}},
        {"a table that crosses the limit starts the next page",
         1000,
         {block(0, 590), block(600, 300, true), block(900, 100)},
         762,
         {},
         {{0, 600}, {600, 400}}},
        {"a kept block at the slice's top does not move the cut",
         1600,
         {block(0.5, 900, true), block(900.5, 699.5)},
         762,
         {},
         {{0, 762}, {762, 762}, {1524, 76}}},
        {"a kept block higher than the page does not move the cut",
         1000,
         {block(100, 800, true), block(900, 100)},
         762,
         {},
         {{0, 762}, {762, 238}}},
        {"a line the limit crosses moves the cut to its top",
         1000,
         {block(0, 1000)},
         762,
         {{730, 20}, {750, 20}},
         {{0, 750}, {750, 250}}},
        {"a band higher than the page is ignored", 1000, {block(0, 1000)}, 762, {{10, 900}}, {{0, 762}, {762, 238}}},
        {"a heading with its first line moved below goes with it",
         1200,
         {block(0, 690), block(700, 40, false, true), block(745, 455)},
         762,
         {{745, 20}, {770, 20}},
         {{0, 700}, {700, 500}}},
        {"a heading whose following line ends on the page stays",
         1200,
         {block(0, 690), block(700, 40, false, true), block(745, 15), block(770, 430)},
         762,
         {{745, 15}},
         {{0, 762}, {762, 438}}},
        {"plain content cut at each page", 1525, {}, 762, {}, {{0, 762}, {762, 762}, {1524, 1}}},
        {"a remainder under 1 joins the last page", 1524.4, {}, 762, {}, {{0, 762}, {762, 762.4}}},
    };
    for (const Case& c : cases) {
        const QList<Slice> result = slices(c.contentHeight, c.blocks, c.pageHeight, c.bands);
        // The sizes are compared first, so that the loop cannot index past the shorter list.
        bool same = result.size() == c.expected.size();
        for (qsizetype i = 0; same && i < result.size(); ++i)
            same = std::abs(result[i].top - c.expected[i].top) < 1e-9
                   && std::abs(result[i].height - c.expected[i].height) < 1e-9;
        EXPECT_TRUE(same) << c.name << ": " << shown(result);
    }
}

// Tests rules that must hold for any input instead of exact cuts: slices follow each other without
// gaps, have a positive height and stay within maximumSlices.
TEST(PagePagination, SlicesAreContiguousPositiveAndBounded)
{
    // The fixed seed makes each run draw the same layouts, so the round in a failure message can
    // be reproduced.
    QRandomGenerator random(47);
    for (int round = 0; round < 400; ++round) {
        const double height = random.bounded(4000.0) + (round % 7 == 0 ? 0 : 0.3);
        // Rounds 0, 11, 22 and so on take a page height below 3, which reaches both the uncut case
        // of 1 or less and very long lists of slices.
        const double page = round % 11 == 0 ? random.bounded(3.0) : 20 + random.bounded(900.0);
        QList<Block> blocks;
        QList<Band> bands;
        for (double top = 0; top < height;) {
            const double tall = 1 + random.bounded(600.0);
            blocks << block(top, tall, random.bounded(3) == 0, random.bounded(5) == 0);
            // Lines advance by 18 to 24 and are 14 to 24 high, so neighbours may overlap and the
            // last one may stick out below its block.
            for (double line = top; line < top + tall; line += 18 + random.bounded(6.0))
                bands << Band{line, 14 + random.bounded(10.0)};
            top += tall + random.bounded(20.0);
        }
        const QList<Slice> result = slices(height, blocks, page, bands);
        ASSERT_LE(result.size(), maximumSlices);
        double expectedTop = 0;
        for (const Slice& slice : result) {
            ASSERT_NEAR(slice.top, expectedTop, 1e-9) << "round " << round;
            ASSERT_GT(slice.height, 0) << "round " << round;
            expectedTop = slice.top + slice.height;
        }
        // Content under 1 may give no slice and a capped list stops early, so neither has to reach
        // the full height.
        if (!result.isEmpty() && result.size() < maximumSlices) {
            EXPECT_NEAR(expectedTop, height, 1e-9) << "round " << round;
        }
    }
    // A huge page on a tiny paper stops at the bound.
    const QList<Slice> bounded = slices(1e9, {}, 2, {});
    // Covering this height would take 500 million slices of 2. The list stops at the bound, with
    // its slices still at full page height.
    EXPECT_EQ(bounded.size(), maximumSlices);
    EXPECT_EQ(bounded.last().top + bounded.last().height, 2.0 * maximumSlices);
}

TEST(PagePagination, ReadsTheMeasurementWithDefaults)
{
    const Measurement read = measurement(QStringLiteral(
        R"({"height": 1840.5, "viewport": 515, "bodyWidth": 515, "fontSize": "16px", "lineHeight": "25.6px",
            "tallest": 412, "blocks": [{"top": 0, "height": 30, "keepTogether": true, "isHeading": true},
            {"top": 40, "height": "x"}], "bands": [{"top": 2, "height": 18}, 5]})"));
    EXPECT_EQ(read.height, 1840.5);
    EXPECT_EQ(read.viewport, 515);
    EXPECT_EQ(read.fontSize, u"16px");
    EXPECT_EQ(read.lineHeight, u"25.6px");
    EXPECT_EQ(read.tallestBlock, 412);
    // A height that is not a number reads as 0 and the block stays in the list. In the same way
    // the bare 5 among the bands becomes an empty band and is not dropped.
    EXPECT_EQ(read.blocks, (QList<Block>{block(0, 30, true, true), block(40, 0)}));
    EXPECT_EQ(read.bands, (QList<Band>{{2, 18}, {0, 0}}));

    EXPECT_EQ(measurement(u"{\"blocks\": \"none\", \"height\": 3}"_qs).blocks, QList<Block>{});
    // Text that does not parse and a root that is not an object both give the default measurement.
    EXPECT_EQ(measurement(u"not json"_qs), Measurement{});
    EXPECT_EQ(measurement(u"[1, 2]"_qs), Measurement{});
}

TEST(PagePagination, ComposeShowsExactlyTheSliceInsideTheMargin)
{
    const QSizeF paper(600, 900);
    const double margin = 40;
    // The captures are 520 wide, which is the paper less both margins. Both are taller than the
    // slice they must show (763 against 762.3, 300 against 120), so the surplus has to be clipped.
    const QList<QByteArray> pages = {capture(520, 763, Qt::red), capture(520, 300, Qt::blue)};
    const std::optional<QByteArray> pdf = compose(pages, paper, margin, {762.3, 120});
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->endsWith("%%EOF\n"));
    EXPECT_FALSE(pdf->contains("/ObjStm")); // the repair reads classic tables only

    const QImage first = rendered(*pdf, 0, QSize(600, 900));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(300, 38), clear);
    EXPECT_EQ(first.pixelColor(300, 42), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(42, 800), QColor(Qt::red));
    // The right edge lies at 600 - 40 = 560, so 557 is painted and 562 is clear.
    EXPECT_EQ(first.pixelColor(557, 800), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(300, 804), clear); // clipped at 40 + 762.3
    EXPECT_EQ(first.pixelColor(38, 400), clear);
    EXPECT_EQ(first.pixelColor(562, 400), clear);
    const QImage second = rendered(*pdf, 1, QSize(600, 900));
    EXPECT_EQ(second.pixelColor(300, 100), QColor(Qt::blue));
    EXPECT_EQ(second.pixelColor(300, 162), clear); // 40 + 120

    // Neither an empty list nor bytes that are not a PDF may yield a document.
    EXPECT_EQ(compose({}, paper, margin, {}), std::nullopt);
    EXPECT_EQ(compose({"not a pdf"}, paper, margin, {}), std::nullopt);
}

// The engine prints the whole page once: each of its pages is a slice.
TEST(PagePagination, ComposesEveryPageOfAPrint)
{
    const QByteArray printed = capture(520, 760, QList<QColor>{Qt::red, Qt::green, Qt::blue});
    EXPECT_EQ(pageCount(printed), 3);
    EXPECT_EQ(pageCount("not a pdf"), std::nullopt);
    // One capture supplies three pages here, so the heights are matched to pages and not to
    // captures. Each captured page is 760 high and has to be cut down to its own height.
    const std::optional<QByteArray> pdf = compose({printed}, QSizeF(600, 900), 40, {759, 759, 200});
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pageCount(*pdf), 3);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int page = 0; page < 3; ++page) {
        const QImage image = rendered(*pdf, page, QSize(600, 900));
        EXPECT_EQ(image.pixelColor(300, 42), colours[page]) << page;
        EXPECT_EQ(image.pixelColor(300, 38), clear) << page;
    }
    // Each page shows its own height only.
    EXPECT_EQ(rendered(*pdf, 0, QSize(600, 900)).pixelColor(300, 797), QColor(Qt::red));
    // The first page ends at 40 + 759 = 799 and the third at 40 + 200 = 240, so these pixels lie
    // just below the edges.
    EXPECT_EQ(rendered(*pdf, 0, QSize(600, 900)).pixelColor(300, 800), clear);
    EXPECT_EQ(rendered(*pdf, 2, QSize(600, 900)).pixelColor(300, 242), clear);
}

// Only a cut that opens a page with a heading is forced on the engine: its
// own rules keep lines, rows and pictures whole, but would leave a heading
// alone at the bottom of a page.
TEST(PagePagination, ForcesOnlyTheBreaksBeforeHeadings)
{
    const QList<Block> blocks{block(0, 700), block(700, 40, false, true), block(745, 400), block(1145, 30, false, true)};
    const QList<Slice> cut{{0, 700}, {700, 445}, {1145, 500}};
    // Both later slices open at the top of a heading, so both cuts are returned; the start of the
    // first slice is not a break.
    EXPECT_EQ(forcedBreaks(cut, blocks), (QList<double>{700, 1145}));
    // The cut at 750 falls inside the block that begins at 745, not at a heading.
    EXPECT_EQ(forcedBreaks({{0, 750}, {750, 400}}, blocks), QList<double>{});
    // A cut 0.3 away from the heading's top at 700 still counts, and the value returned is the
    // cut's own.
    EXPECT_EQ(forcedBreaks({{0, 700.3}, {700.3, 400}}, blocks), QList<double>{700.3});
    EXPECT_EQ(forcedBreaks({{0, 2000}}, blocks), QList<double>{});
}

TEST(PagePagination, PaginatesOneTallCapture)
{
    QByteArray tall;
    {
        // The inner scope destroys the painter first, then the writer and the buffer, which
        // completes the PDF before paginate reads it.
        QBuffer buffer(&tall);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(520 * 0.75, 1000 * 0.75), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        // The colours meet at 450 pt, which is 600 layout units and also where the two slices
        // meet. A slice taken from the wrong offset would therefore show the other colour.
        painter.fillRect(QRectF(0, 0, 390, 450), Qt::red);    // layout 0 to 600
        painter.fillRect(QRectF(0, 450, 390, 300), Qt::blue); // layout 600 to 1000
    }
    const std::optional<QByteArray> pdf = paginate(tall, {{0, 600}, {600, 400}}, QSizeF(600, 900), 40);
    ASSERT_TRUE(pdf);
    const QImage first = rendered(*pdf, 0, QSize(600, 900));
    EXPECT_EQ(first.pixelColor(300, 42), QColor(Qt::red));
    EXPECT_EQ(first.pixelColor(300, 638), QColor(Qt::red));
    // The first slice ends at 40 + 600 = 640 on its sheet, the second at 40 + 400 = 440, and the
    // pixels probed lie 2 to either side.
    EXPECT_EQ(first.pixelColor(300, 642), clear);
    const QImage second = rendered(*pdf, 1, QSize(600, 900));
    EXPECT_EQ(second.pixelColor(300, 42), QColor(Qt::blue));
    EXPECT_EQ(second.pixelColor(300, 438), QColor(Qt::blue));
    EXPECT_EQ(second.pixelColor(300, 442), clear);
}
