// The backlinks panel: what it shows in each state of its model, the
// preview line's bold match (also when the note changed since the scan),
// and the clicks that open and link.

#include "Kelvo/Panels/PanelPictures.h"
#include "Support/Contrast.h"

#include <Kelvo/Panels/BacklinksList.h>
#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/Panels/BacklinksPanel.h>
#include <Kelvo/Chrome/ChromeColors.h>
#include <Editor/Themes/ThemeCatalog.h>

#include <Platform/Core/BackgroundPool.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>

#include <gtest/gtest.h>

#include <latch>

namespace {

using Editor::WorkspaceFile;
using Editor::WorkspaceSearch::FileResult;
using Editor::WorkspaceSearch::Hit;
using Kelvo::BacklinksListModel;
using Kelvo::BacklinksModel;

WorkspaceFile note(const QString& relative)
{
    return WorkspaceFile(Platform::FileURL::fromPath("/notes/" + relative), relative);
}

// The same offsets, counted in UTF-16 units, serve for the match in the preview and for the range
// in the document. The tests tell hits apart by their id.
Hit hit(const QString& preview, qsizetype location, qsizetype length, qsizetype id)
{
    Hit hit;
    hit.line = 2;
    hit.preview = preview;
    hit.match = {location, length};
    hit.matches = {hit.match};
    hit.id = id;
    hit.documentRange = Platform::TextRange{location, length};
    return hit;
}

// Joins a real model and a real panel to a scan that just answers what the test stored, while the
// two callbacks record what was opened or linked. The member order matters: the scan reads
// findings, hold and release, and the panel refers to the model, so each is declared before its
// user and destroyed after it.
class BacklinksPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed size and a shown panel give the list laid-out rows, which the tests need for
        // their clicks.
        panel.resize(300, 420);
        panel.show();
    }
    void TearDown() override
    {
        // Releases a held scan first; otherwise the wait below would run to its timeout with the
        // worker still blocked. The latch counts from one and may be counted down only once, so
        // tests leave this to TearDown. Posted events are then delivered while the model and the
        // panel still exist.
        release.count_down();
        Platform::Background::waitForIdle(10000);
        QCoreApplication::sendPostedEvents();
    }
    // Starts a scan that answers `findings`; `held` keeps it running until
    // the test ends.
    void scan(const WorkspaceFile& target, BacklinksModel::Findings answer, bool held = false)
    {
        // Both values are stored before the update starts the scan, because the scan reads them on
        // a background thread.
        findings = std::move(answer);
        hold = held;
        model.update(target, {target});
        // A held scan cannot become idle, so waiting for it would only time out. For the others,
        // waiting ends the worker's part, and sending the posted events brings its answer to the
        // model on this thread.
        if (!held) {
            Platform::Background::waitForIdle(10000);
            QCoreApplication::sendPostedEvents();
        }
    }
    QStringList rows() const
    {
        QStringList rows;
        const auto* list = panel.rows();
        for (int row = 0; row < list->rowCount(); ++row) {
            // Indexed by the number of the row's kind, so the words must stand in the order of
            // that enum. Trimming removes the trailing space of rows without text, such as
            // "divider".
            static const char* kinds[] = {"title", "backlink", "divider", "toggle", "mention"};
            rows << QString("%1 %2").arg(kinds[int(list->kind(row))], list->index(row).data().toString()).trimmed();
        }
        return rows;
    }
    // In the coordinates of the list's viewport, which is why the clicks are sent to the viewport
    // and not to the list.
    QRect rowRect(int row) const { return panel.list()->visualRect(panel.rows()->index(row)); }

    BacklinksModel::Findings findings;
    bool hold = false;
    std::latch release{1};
    BacklinksModel model{[this](const WorkspaceFile&, const QList<WorkspaceFile>&,
                                const Editor::WikiLinks::TextOverrides&, const Editor::WikiLinks::CancellationTest&) {
        if (hold)
            release.wait();
        return findings;
    }};
    // Each entry is the file's name without folder and extension, then the id of the hit, in the
    // order of the clicks.
    QList<std::pair<QString, qsizetype>> opened;
    QList<std::pair<QString, qsizetype>> linked;
    Kelvo::BacklinksPanel panel{model,
                                [this](const WorkspaceFile& file, const Hit& hit) {
                                    opened.append({file.name, hit.id});
                                },
                                [this](const WorkspaceFile& file, const Hit& hit) {
                                    linked.append({file.name, hit.id});
                                }};
};

TEST_F(BacklinksPanelTest, EmptyClearedAndLoading)
{
    // A finished scan without backlinks: the hint names the link to write.
    scan(note("Plan.md"), {});
    EXPECT_FALSE(panel.emptyState()->isHidden());
    EXPECT_FALSE(panel.hintLabel()->isHidden());
    EXPECT_EQ(panel.hintLabel()->text(), "Link to this note from another one with [[Plan]].");
    EXPECT_TRUE(panel.countLabel()->isHidden());
    EXPECT_TRUE(panel.spinner()->isHidden());
    EXPECT_TRUE(rows().isEmpty()) << "no divider or toggle without mentions";
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(panel, "backlinks-empty")), 2);

    // Without a target there is no name to put between the brackets, so the empty state stays and
    // only the hint goes.
    model.clear();
    EXPECT_FALSE(panel.emptyState()->isHidden());
    EXPECT_TRUE(panel.hintLabel()->isHidden()) << "no name, no hint";

    // A new target while its scan runs: the spinner, and nothing under it.
    scan(note("work/Plan.md"), {}, true);
    EXPECT_FALSE(panel.spinner()->isHidden());
    EXPECT_TRUE(panel.emptyState()->isHidden());
    EXPECT_TRUE(rows().isEmpty());
    KelvoPanelsTest::picture(panel, "backlinks-loading");
}

// The hint and the count take the theme's own quiet ink: the desktop's
// (light here) was dark on Cyber Neon's night.
TEST_F(BacklinksPanelTest, TheHintReadsOnADarkTheme)
{
    const auto& themes = Editor::ThemeCatalog::builtIn();
    const auto neon = std::ranges::find_if(themes, [](const auto& theme) { return theme.file.name == u"Cyber Neon"; });
    // The iterator is dereferenced next, so a catalogue without this theme has to stop the test
    // here.
    ASSERT_NE(neon, themes.end());
    panel.setTheme(*neon);
    scan(note("Plan.md"), {});
    const QColor ground = Kelvo::ChromeColors::color(Kelvo::ChromeColors::Element::windowBackground, &*neon);
    for (const QLabel* label : {panel.hintLabel(), panel.countLabel()}) {
        const QColor ink = label->palette().color(QPalette::WindowText);
        // The ink may be translucent, so what the eye sees is the ink mixed with the ground by its
        // alpha: white at 0.5 on black shows as mid grey. Measuring the raw ink would overstate
        // its contrast.
        const double a = ink.alphaF();
        const QColor shown = QColor::fromRgbF(float(ink.redF() * a + ground.redF() * (1 - a)),
                                              float(ink.greenF() * a + ground.greenF() * (1 - a)),
                                              float(ink.blueF() * a + ground.blueF() * (1 - a)));
        EXPECT_GE(KelvoTest::contrastRatio(shown, ground), 3.0) << label->objectName().toStdString();
    }
}

TEST_F(BacklinksPanelTest, ResultsAndMentionsOpenAndLink)
{
    // The emoji takes UTF-16 units 0 and 1 and the space unit 2, so "Plan" starts at 3 with length
    // 4.
    const QString emoji = QString::fromUtf8("😀 Plan ahead");
    FileResult links{note("work/Daily.md"), {hit("See [[Plan]] today", 4, 8, 0), hit("and [[Plan]]", 4, 8, 1)}, {}};
    FileResult root{note("Inbox.md"), {hit("[[Plan]] first", 0, 8, 0)}, {}};
    FileResult mentions{note("Ideas.md"), {hit(emoji, 3, 4, 7)}, {}};
    // The first list holds the notes that link here, the second the notes that only mention the
    // name.
    scan(note("Plan.md"), {{links, root}, {mentions}});

    // Two hits in Daily and one in Inbox. The mention is left out here and counted on its toggle
    // row instead.
    EXPECT_EQ(panel.countLabel()->text(), "3");
    EXPECT_FALSE(panel.countLabel()->isHidden());
    EXPECT_TRUE(panel.emptyState()->isHidden());
    // The mentions start collapsed, so the list ends at the toggle, row 6, and Ideas does not
    // appear yet.
    EXPECT_EQ(rows(), (QStringList{"title Daily", "backlink See [[Plan]] today", "backlink and [[Plan]]", "title Inbox",
                                   "backlink [[Plan]] first", "divider", "toggle Unlinked Mentions"}));
    EXPECT_EQ(panel.rows()->index(0).data(BacklinksListModel::folderRole).toString(), "work");
    EXPECT_EQ(panel.rows()->index(3).data(BacklinksListModel::folderRole).toString(), "");
    EXPECT_EQ(panel.rows()->index(6).data(BacklinksListModel::countRole).toInt(), 1);
    KelvoPanelsTest::picture(panel, "backlinks-results");

    // The toggle expands the mentions; a preview opens, "Link" links.
    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, rowRect(6).center());
    EXPECT_TRUE(panel.showsMentions());
    // The seven rows from before plus the title "Ideas" and its one mention; the clicks below rely
    // on the mention being row 8.
    ASSERT_EQ(rows().size(), 9);
    EXPECT_EQ(rows()[8], "mention " + emoji);
    KelvoPanelsTest::picture(panel, "backlinks-mentions");

    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, rowRect(2).center());
    // Aims near the row's left edge to hit the preview and not the "Link" button, which has a
    // click of its own below.
    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, rowRect(8).topLeft() + QPoint(20, 10));
    // The button is not a widget that could be looked up, so its place is computed from the
    // rectangle of its row.
    const QRect button = Kelvo::BacklinksDelegate::linkButtonRect(rowRect(8));
    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, button.center());
    QTest::mouseClick(panel.list()->viewport(), Qt::LeftButton, {}, rowRect(0).center()); // a title row does nothing
    // Row 2 is Daily's second hit, id 1, and row 8 the mention, id 7. The click on "Link" must not
    // open as well, and the title row adds to neither list.
    EXPECT_EQ(opened, (QList<std::pair<QString, qsizetype>>{{"Daily", 1}, {"Ideas", 7}}));
    EXPECT_EQ(linked, (QList<std::pair<QString, qsizetype>>{{"Ideas", 7}}));
    EXPECT_EQ(panel.rows()->index(8).data(Qt::ToolTipRole).toString(), "Turn this mention into [[Plan]]");

    // A rescan of the same note keeps the rows under the spinner.
    scan(note("Plan.md"), {{links}, {}}, true);
    EXPECT_FALSE(panel.spinner()->isHidden());
    EXPECT_TRUE(panel.countLabel()->isHidden());
    // The held scan has not answered, so the nine rows are still the earlier findings, although
    // the new ones hold no mentions. The count is hidden meanwhile, as it could be out of date.
    EXPECT_EQ(rows().size(), 9);
}

TEST(BacklinksPreviewLine, BoldMatchOnlyWhereItStillFits)
{
    const QString pair = QString::fromUtf8("a😀b"); // the emoji is two UTF-16 units, 1 and 2
    struct Case {
        const char* what;
        QString preview;
        qsizetype location, length;
        std::optional<Platform::TextRange> shown;
    };
    // A match is shown only if it is not empty, lies wholly inside the preview and cuts no
    // surrogate pair: 4 + 8 = 12 runs past the 8 units of "See [[Pl". Written-out controls shift
    // it: in the first such case the control before the match grows by 7 units, so 3 becomes 10;
    // in the second it lies inside, so length 9 becomes 16.
    const QList<Case> cases = {
        {"inside", "See [[Plan]]", 4, 8, Platform::TextRange{4, 8}},
        {"at the start", "[[Plan]] first", 0, 8, Platform::TextRange{0, 8}},
        {"to the end", "See [[Plan]]", 4, 8, Platform::TextRange{4, 8}},
        {"past the end", "See [[Pl", 4, 8, std::nullopt},
        {"wholly outside", "short", 40, 3, std::nullopt},
        {"negative", "short", -2, 3, std::nullopt},
        {"splits a surrogate pair", pair, 2, 2, std::nullopt},
        {"ends inside a surrogate pair", pair, 0, 2, std::nullopt},
        {"around the pair", pair, 1, 2, Platform::TextRange{1, 2}},
        {"empty", "text", 1, 0, std::nullopt},
        // A direction control is shown written out ("<U+202E>", 8 units for 1).
        {"after a direction control", QString::fromUtf8("x\u202E [[Plan]]"), 3, 8, Platform::TextRange{10, 8}},
        {"holding a direction control", QString::fromUtf8("See [[Pl\u202Ean]]"), 4, 9,
         Platform::TextRange{4, 16}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(BacklinksListModel::shownMatch(hit(test.preview, test.location, test.length, 0)), test.shown)
            << test.what;
}

TEST_F(BacklinksPanelTest, AMovedRangeShowsThePreviewWholeWithoutCrashing)
{
    // The first range starts at 30, beyond its preview; the second covers only the latter half of
    // the emoji's surrogate pair.
    FileResult changed{note("Old.md"), {hit("was [[Plan]] once", 30, 8, 0), hit(QString::fromUtf8("😀"), 1, 1, 1)}, {}};
    scan(note("Plan.md"), {{changed}, {}});
    ASSERT_EQ(rows().size(), 3);
    // Without a valid range the row gives no match at all, and the view has nothing to draw in
    // bold. The preview's text is still a row of its own.
    EXPECT_FALSE(panel.rows()->index(1).data(BacklinksListModel::matchRole).isValid());
    EXPECT_FALSE(panel.rows()->index(2).data(BacklinksListModel::matchRole).isValid());
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(panel, "backlinks-mended-range")), 2);
}

TEST_F(BacklinksPanelTest, ALinesDirectionControlIsShownWrittenOut)
{
    FileResult linking{note("Old.md"), {hit(QString::fromUtf8("x\u202E [[Plan]] and more"), 3, 8, 0)}, {}};
    scan(note("Plan.md"), {{linking}, {}});
    ASSERT_EQ(rows().size(), 2);
    const QModelIndex line = panel.rows()->index(1);
    EXPECT_EQ(line.data(Qt::DisplayRole).toString(), QStringLiteral("x<U+202E> [[Plan]] and more"));
    // The role carries the range as a point, location in x and length in y. It refers to the
    // displayed text, where the control takes 8 units instead of 1.
    EXPECT_EQ(line.data(BacklinksListModel::matchRole).toPoint(), QPoint(10, 8));
}

// A name is one line: its controls are written out. A line of the note keeps
// its tab as the writer typed it.
TEST_F(BacklinksPanelTest, ANamesControlsAreWrittenOutWhileALinesTabStays)
{
    // The line feed falls in the folder part and the other controls in the name, so both texts of
    // a title row are tested.
    FileResult linking{
        note(u"Line\nBreak/Ctl\u0001\u001B[31m.md"_qs), {hit(u"x\t[[Plan]]\u200B and more"_qs, 2, 8, 0)}, {}};
    scan(note("Plan.md"), {{linking}, {}});
    ASSERT_EQ(rows().size(), 2);
    const QModelIndex title = panel.rows()->index(0);
    EXPECT_EQ(title.data(Qt::DisplayRole).toString().toStdString(), "Ctl<U+0001><U+001B>[31m");
    EXPECT_EQ(title.data(BacklinksListModel::folderRole).toString().toStdString(), "Line<U+000A>Break");
    const QModelIndex line = panel.rows()->index(1);
    EXPECT_EQ(line.data(Qt::DisplayRole).toString(), u"x\t[[Plan]]\u200B and more"_qs);
    // The tab stays one unit, so the match keeps its location 2 behind "x" and the tab.
    EXPECT_EQ(line.data(BacklinksListModel::matchRole).toPoint(), QPoint(2, 8));
}

} // namespace
