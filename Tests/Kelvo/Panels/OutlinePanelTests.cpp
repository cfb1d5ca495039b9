// The outline panel: its rows, their clicks and its empty messages. Pictures
// go where PanelPictures.h says.

#include "Kelvo/Panels/PanelPictures.h"

#include <Kelvo/Panels/OutlinePanel.h>

#include <MarkdownEngine/Parser/MarkdownOutline.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace {

using MarkdownEngine::MarkdownOutline;
using MarkdownEngine::OutlineEntry;

// Drives an OutlinePanelView on its own, with no application state behind it. Entries parsed from
// a short Markdown text go in through setEntries; the drawn rows, and the entries that clicks hand
// to the panel's closure, are read back. Events are processed before any row rectangle is read,
// since the clicks are aimed by those rectangles. The other test gives no entries and switches the
// placeholder flag to tell the two empty messages apart.
TEST(OutlinePanel, RowsIndentByLevelAndSelectTheirOwnEntry)
{
    QList<OutlineEntry> selected;
    Kelvo::OutlinePanelView panel([&](const OutlineEntry& entry) { selected << entry; });
    panel.resize(210, 400);
    const QString text = QStringLiteral("# Top\n## Same\n## Same\n###### Deep\n#\n")
                         + QStringLiteral("## A title far too long to fit into the narrow side column at all\n");
    QList<OutlineEntry> entries = MarkdownOutline::entries(text);
    OutlineEntry levelZero;
    // Markdown headings start at level one, so this entry is made by hand. It must still indent by
    // 8, as level one does.
    levelZero.level = 0;
    levelZero.title = QString(); // drawn as "Untitled", handed back as it is
    entries << levelZero;
    panel.setEntries(entries);
    panel.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(panel.countLabel()->text(), "7");
    EXPECT_TRUE(panel.emptyMessage()->isHidden());
    Kelvo::OutlineRows& rows = *panel.rows();
    struct Row {
        int indent;
        const char* shown;
    } const expected[]
        = {{8, "Top"}, {20, "Same"}, {20, "Same"}, {68, "Deep"}, {8, "Untitled"}, {20, nullptr}, {8, "Untitled"}};
    // The expected indents follow 8 + 12 * (level - 1): level 2 gives 20 and level 6 gives 68.
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(Kelvo::OutlinePanelView::indent(entries[row].level), expected[row].indent) << row;
        EXPECT_EQ(rows.rowRect(row).height(), Kelvo::OutlinePanelView::rowHeight) << row;
        // Row 5 has no expected text, as the place of its cut depends on the font; its ellipsis is
        // checked below.
        if (expected[row].shown) {
            EXPECT_EQ(rows.shownTitle(row), expected[row].shown) << row;
        }
    }
    EXPECT_TRUE(rows.shownTitle(5).endsWith(QChar(0x2026))) << "a long title is cut to one line";

    // Each row, the room around its title included, selects its own entry.
    for (const int row : {2, 1, 6}) {
        // The lower of the two "Same" rows is clicked first, so a lookup by title that stopped at
        // the first match would fail.
        const QRect rect = rows.rowRect(row);
        QTest::mouseClick(&rows, Qt::LeftButton, {}, QPoint(rect.right() - 2, rect.top() + 2));
    }
    ASSERT_EQ(selected.size(), 3);
    EXPECT_EQ(selected[0], entries[2]);
    EXPECT_EQ(selected[1], entries[1]);
    EXPECT_NE(selected[0].lineStart, selected[1].lineStart) << "equal titles stay distinct rows";
    EXPECT_EQ(selected[2], levelZero);
    // The gap between rows selects nothing.
    QTest::mouseClick(&rows, Qt::LeftButton, {}, QPoint(50, rows.rowRect(1).bottom() + 1));
    EXPECT_EQ(selected.size(), 3);
    KelvoPanelsTest::picture(panel, "outline-panel");
}

TEST(OutlinePanel, EmptyMessagesSayWhetherANoteIsOpen)
{
    Kelvo::OutlinePanelView panel({});
    panel.resize(210, 300);
    panel.show();
    struct Case {
        bool placeholder;
        const char* title;
        const char* detail;
    } const cases[] = {
        {false, "No Headings", "Lines that start with # appear here."},
        {true, "No Document Selected", "Open a note to see its headings."},
    };
    // One panel serves both cases, so the second also proves that the message changes on a panel
    // already shown.
    for (const Case& c : cases) {
        panel.setPlaceholder(c.placeholder);
        panel.setEntries({});
        EXPECT_EQ(panel.countLabel()->text(), "0");
        EXPECT_FALSE(panel.emptyMessage()->isHidden());
        EXPECT_TRUE(panel.scrollArea()->isHidden());
        EXPECT_EQ(panel.emptyTitle()->text(), c.title);
        EXPECT_EQ(panel.emptyDetail()->text(), c.detail);
    }
    // The loop ends on the placeholder case, so the picture holds "No Document Selected".
    KelvoPanelsTest::picture(panel, "outline-panel-empty");
}

} // namespace
