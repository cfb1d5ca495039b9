// The three completion pop-ups' lists: placement and heights as a table,
// the tag row's pieces, and pictures of each list for a person to look at.

#include "Kelvo/Panels/PanelPictures.h"

#include <Kelvo/Completion/SlashMenuList.h>
#include <Kelvo/Completion/TagCompletionList.h>
#include <Kelvo/CompletionModels/SlashMenuModel.h>
#include <Kelvo/CompletionModels/TagCompletionModel.h>
#include <Kelvo/Panels/WikiCompletionList.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Themes/ThemeCatalog.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtTest/QTest>
#include <QtWidgets/QListView>

#include <gtest/gtest.h>

namespace {

using Kelvo::CompletionList;
using MarkdownEngine::InlineSelectionKind;
using MarkdownEngine::InlineSelectionState;

// Builds the selection state of a caret just after a typed query. The range starts at 0 and counts
// one trigger character besides the query, so "pro" gives length 4, as for "#pro".
InlineSelectionState typed(const QString& query, InlineSelectionKind kind)
{
    return {kind, {{0, query.size() + 1}, std::nullopt, query}};
}

// x = min(max(W − (list width + 8), 12), anchor's left); y = 2 below the
// caret, whose bottom is the anchor's top (the anchor is the line under the
// caret); (12, 26) without an anchor.
TEST(CompletionPopUpsTest, PlacementInWideAndNarrowEditors)
{
    const struct {
        const char* list;
        // The list's own width, without the 8 that the placement call adds. From the expected
        // positions these are 308, 240 and 260: for the slash menu 800 − (308 + 8) = 484.
        int listWidth;
        int overlayWidth;
        std::optional<QRectF> anchor;
        QPoint expected;
    } cases[] = {
        {"slash", Kelvo::SlashMenuList::listWidth, 800, QRectF(700, 120, 2, 17), {484, 122}},
        {"slash", Kelvo::SlashMenuList::listWidth, 800, QRectF(5, 120, 2, 17), {5, 122}},
        {"slash", Kelvo::SlashMenuList::listWidth, 800, std::nullopt, {12, 26}},
        {"slash", Kelvo::SlashMenuList::listWidth, 300, QRectF(700, 40, 2, 17), {12, 42}},
        {"slash", Kelvo::SlashMenuList::listWidth, 300, QRectF(5, 40, 2, 17), {5, 42}},
        {"tag", Kelvo::TagCompletionList::listWidth, 800, QRectF(700, 120, 2, 17), {552, 122}},
        {"tag", Kelvo::TagCompletionList::listWidth, 800, QRectF(5, 120, 2, 17), {5, 122}},
        {"tag", Kelvo::TagCompletionList::listWidth, 300, QRectF(700, 40, 2, 17), {52, 42}},
        {"tag", Kelvo::TagCompletionList::listWidth, 300, std::nullopt, {12, 26}},
        {"wiki", Kelvo::WikiCompletionList::listWidth, 800, QRectF(700, 120, 2, 17), {532, 122}},
        {"wiki", Kelvo::WikiCompletionList::listWidth, 800, QRectF(40, 120, 2, 17), {40, 122}},
        {"wiki", Kelvo::WikiCompletionList::listWidth, 300, QRectF(700, 40, 2, 17), {32, 42}},
        {"wiki", Kelvo::WikiCompletionList::listWidth, 300, std::nullopt, {12, 26}},
    };
    for (const auto& test : cases) {
        // In the narrow editor the slash menu does not fit: 300 − 316 = −16, so the limit is
        // raised to 12. The tag list still gets 300 − 248 = 52. An anchor left of the limit wins,
        // which is why 5 stays 5.
        const QRect frame = CompletionList::placement({test.overlayWidth, 600}, test.listWidth + 8, 100, test.anchor);
        EXPECT_EQ(frame.topLeft(), test.expected) << test.list << " in " << test.overlayWidth;
        // The returned frame is the bare list again: the extra 8 counts for the position but not
        // for the size.
        EXPECT_EQ(frame.size(), QSize(test.listWidth, 100));
    }
}

// Near the editor's bottom the list turns above the caret's line; where
// neither side has room it takes the larger one, cut to it.
TEST(CompletionPopUpsTest, PlacementTurnsAboveTheCaretWhenBelowHasNoRoom)
{
    const struct {
        const char* why;
        int overlayHeight;
        // Above, the list must clear the caret's own line, taken to be as high as the anchor, and
        // a gap of 2. An anchor at 380 puts its bottom at 380 − 17 − 2 = 361 and its top at 61.
        double anchorTop; // the line under the caret, 17 high
        int height;
        QRect expected;
    } cases[] = {
        {"fits below", 500, 100, 300, {40, 102, 308, 300}},
        {"fits below exactly", 402, 100, 300, {40, 102, 308, 300}},
        {"turns above", 400, 380, 300, {40, 61, 308, 300}},
        {"turns above exactly", 400, 319, 300, {40, 0, 308, 300}},
        {"the larger side, above", 300, 200, 300, {40, 0, 308, 181}},
        {"the larger side, below", 300, 90, 300, {40, 92, 308, 208}},
    };
    // When neither side fits, the room is compared. With the anchor at 200 in 300, there is 98
    // below and 181 above, so the list goes above, cut to 181. At 90 it is 208 below against 71,
    // so it stays below.
    for (const auto& test : cases)
        EXPECT_EQ(CompletionList::placement({800, test.overlayHeight}, 316, test.height,
                                            QRectF(40, test.anchorTop, 2, 17)),
                  test.expected)
            << test.why;
}

TEST(CompletionPopUpsTest, HeightsGrowByRowAndStopAt300)
{
    // Each height is the rows plus 12, capped at 300. Six rows of 44 give 276 and seven would give
    // 320, so the cap applies from there. Rows of 40 reach 292 at seven and are capped at eight.
    const int menuRows[] = {56, 100, 144, 188, 232, 276, 300, 300};
    const int linkRows[] = {52, 92, 132, 172, 212, 252, 292, 300};
    for (int rows = 1; rows <= 8; ++rows) {
        EXPECT_EQ(CompletionList::listHeight(Kelvo::SlashMenuList::rowHeight, rows), menuRows[rows - 1]) << rows;
        EXPECT_EQ(CompletionList::listHeight(Kelvo::TagCompletionList::rowHeight, rows), menuRows[rows - 1]) << rows;
        EXPECT_EQ(Kelvo::WikiCompletionList::listHeight(rows), linkRows[rows - 1]) << rows;
    }
}

TEST(CompletionPopUpsTest, EverySlashEntryHasAnIcon)
{
    // Walks the whole catalogue, so a new entry whose symbol has no drawing fails here by name.
    for (const Editor::SlashMenuItem& item : Editor::SlashMenuCatalog::all())
        EXPECT_FALSE(Editor::KelvoSymbol::icon(item.symbol).isNull()) << item.symbol.toStdString();
}

TEST(CompletionPopUpsTest, TagRowsShowTheLastComponentOverItsParents)
{
    // Empty components are dropped, so "a//b" has the single parent "a" and "a/" has none. A tag
    // made of nothing but a slash has no component left and is shown as it is.
    const struct {
        const char* tag;
        const char* title;
        const char* parent;
    } cases[] = {
        {"projects/home/garden", "garden", "projects / home"},
        {"inbox", "inbox", ""},
        {"a//b", "b", "a"},
        {"a/", "a", ""},
        {"/", "/", ""},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(Kelvo::TagCompletionList::title(test.tag), test.title) << test.tag;
        EXPECT_EQ(Kelvo::TagCompletionList::parentLine(test.tag), test.parent) << test.tag;
    }
}

// The lists on a page the size of an editor: where they stand, how big they
// are, and what they look like.
class PopUpListsTest : public ::testing::Test {
protected:
    // The width of 800 fixes the positions expected below. The page is shown first because a child
    // list cannot become visible inside a hidden parent.
    void SetUp() override
    {
        page.resize(800, 420);
        page.setAutoFillBackground(true);
        page.show();
    }
    // Presents the list for the model's anchor and ends its entrance.
    void present(CompletionList& list, const std::optional<QRectF>& anchor)
    {
        // An entering list starts slightly smaller than its final size, so its geometry can only
        // be compared once the transition has been ended.
        list.present(true, anchor);
        list.finishTransition();
        QCoreApplication::processEvents();
    }

    // The lists are local to each test with this page as parent. They are destroyed before the
    // page, so it never tries to delete them itself.
    QWidget page;
    Editor::KelvoTheme theme = Editor::ThemeCatalog::first(false);
};

TEST_F(PopUpListsTest, SlashMenuStandsBelowTheCaretAndScrollsToTheHighlight)
{
    Kelvo::SlashMenuModel model;
    // Stays −1 until the callback runs, so a click that reaches no row cannot pass for a choice.
    int chosen = -1;
    Kelvo::SlashMenuList list(
        model, [&](int row) { chosen = row; }, &page);
    list.setTheme(theme);
    // An empty query keeps the whole catalogue, eight entries, which is enough to reach the height
    // cap and need scrolling.
    model.update(typed("", InlineSelectionKind::slashCommand), "doc", QRectF(700, 60, 2, 18));
    ASSERT_TRUE(model.isVisible());
    present(list, model.anchor());
    // The caret ends at 60 + 18 = 78 and the gap of 2 gives 80. The left edge is limited to 800 −
    // 316 = 484.
    EXPECT_EQ(list.geometry(), QRect(484, 80, 308, 300)) << "2 points below the caret";
    // Neither the list nor its inner view may take focus, or typing would stop reaching the
    // editor.
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(list.view()->focusPolicy(), Qt::NoFocus);
    const QImage first = KelvoPanelsTest::picture(page, "slash-menu");
    // A rough check that something was drawn: a blank page would have only a few colours.
    EXPECT_GT(KelvoPanelsTest::colours(first), 20);

    // Row 7 lies below the fold until it is highlighted.
    const QRect lastRow = list.view()->visualRect(list.view()->model()->index(7, 0));
    EXPECT_GT(lastRow.bottom(), list.view()->viewport()->height());
    // Moving up from the first row wraps round to the last, which forces the list to scroll.
    model.move(-1);
    EXPECT_EQ(model.selection(), 7);
    // Row rectangles are relative to the viewport and shift as it scrolls, so the rectangle is
    // asked for again and not reused.
    const QRect shown = list.view()->visualRect(list.view()->model()->index(7, 0));
    EXPECT_LE(shown.bottom(), list.view()->viewport()->height());
    EXPECT_TRUE(list.view()->selectionModel()->isRowSelected(7, {})) << "assistive technology hears the highlight";

    // A click on a row chooses it; a list that is leaving takes no clicks.
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {},
                      list.view()->visualRect(list.view()->model()->index(6, 0)).center());
    EXPECT_EQ(chosen, 6);
    // Leaving takes two steps: the list stops taking the mouse at once, but is hidden only when
    // its transition ends.
    list.present(false, std::nullopt);
    EXPECT_TRUE(list.testAttribute(Qt::WA_TransparentForMouseEvents));
    list.finishTransition();
    EXPECT_TRUE(list.isHidden());
}

TEST_F(PopUpListsTest, ThreeListsForAPerson)
{
    Kelvo::TagCompletionModel tags;
    Kelvo::TagCompletionList tagList(tags, {}, &page);
    tagList.setTheme(theme);
    // Three of the four tags match "pro"; "inbox" drops out. The height expected below follows
    // from that: 3 × 44 + 12 = 144.
    tags.update(typed("pro", InlineSelectionKind::tag), "doc", {"projects/home/garden", "prose", "proto", "inbox"},
                QRectF(40, 40, 2, 18));
    ASSERT_EQ(tags.matches().size(), 3);
    tags.move(1);
    present(tagList, tags.anchor());
    EXPECT_EQ(tagList.geometry(), QRect(40, 60, 240, 144));

    Kelvo::WikiCompletionModel links;
    Kelvo::WikiCompletionList linkList(links, {}, &page);
    linkList.setTheme(theme);
    links.update(typed("pro", InlineSelectionKind::wikiLink), "doc",
                 {Editor::WorkspaceFile(Platform::FileURL::fromPath("/n/Project Plan.md"), "Project Plan.md"),
                  Editor::WorkspaceFile(Platform::FileURL::fromPath("/n/work/Prose.md"), "work/Prose.md")},
                 QRectF(330, 40, 2, 18));
    present(linkList, links.anchor());
    // The caret's 330 is left of the limit 800 − 268 = 532, so it is used unchanged. Two rows of
    // 40 plus 12 give 92.
    EXPECT_EQ(linkList.geometry(), QRect(330, 60, 260, 92));

    Kelvo::SlashMenuModel slash;
    Kelvo::SlashMenuList slashList(slash, {}, &page);
    slashList.setTheme(theme);
    slash.update(typed("li", InlineSelectionKind::slashCommand), "doc", QRectF(700, 200, 2, 18));
    present(slashList, slash.anchor());
    // Only the left edge is checked here, so the test does not depend on how many entries match
    // "li".
    EXPECT_EQ(slashList.x(), 484);
    const QImage image = KelvoPanelsTest::picture(page, "completion-pop-ups");
    EXPECT_GT(KelvoPanelsTest::colours(image), 30);
}

// Under reduce motion the list enters by its fade alone: full size at once.
TEST_F(PopUpListsTest, ReduceMotionKeepsTheSize)
{
    // This flag is shared by the whole process. The test switches it back itself before its second
    // half, which checks the opposite case.
    Platform::Accessibility::shared().setReduceMotion(true);
    Kelvo::TagCompletionModel tags;
    Kelvo::TagCompletionList list(tags, {}, &page);
    tags.update(typed("", InlineSelectionKind::tag), "doc", {"one"}, QRectF(40, 40, 2, 18));
    list.present(true, tags.anchor());
    // Read without ending the transition: one row of 44 plus 12 is the full 56 from the first
    // moment.
    EXPECT_EQ(list.size(), QSize(240, 56));
    Platform::Accessibility::shared().setReduceMotion(false);
    // The list has to leave first, so that presenting it again starts a new entrance.
    list.present(false, tags.anchor());
    list.present(true, tags.anchor());
    // At 0.98 the width starts near 235, so a list still growing measures less than 240 here.
    EXPECT_LT(list.width(), 240) << "otherwise it grows from 0.98";
    list.finishTransition();
    EXPECT_EQ(list.size(), QSize(240, 56));
}

} // namespace
