// The side column beside the editor: its model (update and reveal), the
// outline panel's rows and messages, and the column with its backlinks and
// an added section. Pictures go where PanelPictures.h says.

#include "Kelvo/Panels/PanelPictures.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/Chrome/ChromeColors.h>
#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/EditorHost/EditorHost.h>
#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/Panels/BacklinksPanel.h>
#include <Kelvo/SideColumnModels/EditorSide.h>
#include <Kelvo/Panels/OutlinePanel.h>
#include <Kelvo/SideColumn/SideColumn.h>

#include <Editor/Themes/ThemeCatalog.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Core/BackgroundPool.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollArea>

namespace {

using namespace KelvoStateTest;
using MarkdownEngine::MarkdownOutline;
using MarkdownEngine::OutlineEntry;
using Platform::TextRange;

// Checks the side column from its model up to the finished widget. An EditorSide holds the outline
// and the backlinks of one note; its reveal turns a clicked entry into a selection in the editor,
// opening the note first when another one is shown. The fixture adds an EditorArea to the
// application state, so that opened notes get a real text view and coordinator. Tests change the
// state or the text, call settle to deliver queued work, and only then read the result. Backlinks
// come from a background scan, so those tests wait for the pool before they settle.
class SideColumnTest : public AppStateTest {
protected:
    // The base comes first because the area is built on its state. Reduced motion is set before
    // any widget exists.
    void SetUp() override
    {
        AppStateTest::SetUp();
        Platform::Accessibility::shared().setReduceMotion(true);
        area = std::make_unique<Kelvo::EditorArea>(*state);
        area->resize(700, 500);
    }
    // The area goes while the state it refers to still stands. The motion setting is shared by the
    // whole process and would otherwise carry over into later tests.
    void TearDown() override
    {
        area.reset();
        Platform::Accessibility::shared().setReduceMotion(false);
    }
    // Delivers posted events, such as queued calls, without running the event loop. It waits for
    // nothing: background work must be finished before this call for its results to be delivered
    // here.
    void settle()
    {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }
    // Asked for anew on each call instead of being kept, because opening another note may change
    // it. Tests check it for null before the first use.
    MarkdownEngine::MarkdownEditorCoordinator* coordinator() const { return state->editor().coordinator(); }

    std::unique_ptr<Kelvo::EditorArea> area;
};

TEST_F(SideColumnTest, UpdateEmptiesTheBacklinksOnlyForAnotherNote)
{
    writeFile(path("Plan.md"), "# Plan\n");
    writeFile(path("Daily.md"), "[[Plan]]\n");
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    Kelvo::EditorSide side;
    // Fills the backlinks of Plan.md directly, whatever note the side has at the time. Daily.md
    // holds the one link to it, so a finished scan leaves one hit.
    const auto scan = [&] {
        side.backlinks().update(
            Editor::WorkspaceFile(url("Plan.md"), "Plan.md"),
            {Editor::WorkspaceFile(url("Plan.md"), "Plan.md"), Editor::WorkspaceFile(url("Daily.md"), "Daily.md")});
        // The scan runs on the pool and its result comes back as a posted event. Without both
        // steps, in this order, the hit count could still be the old one.
        Platform::Background::waitForIdle(10000);
        QCoreApplication::sendPostedEvents();
    };
    QSignalSpy outlines(&side, &Kelvo::EditorSide::outlineChanged);
    const QList<OutlineEntry> first = MarkdownOutline::entries("# Plan\n");
    const QList<OutlineEntry> second = MarkdownOutline::entries("# Plan\n## More\n");

    // The hits left after update show whether it took the note for another one. The first case
    // goes from no note to Plan.md, which counts as a change and drops the scanned hit; the next
    // two stay on Plan.md and keep theirs. Going to no note empties the list, and coming back does
    // not restore it.
    struct Case {
        const char* what;
        std::optional<QString> note;
        QList<OutlineEntry> outline;
        bool scanBefore;
        int hitsAfter;
    } const cases[] = {
        {"a note", "Plan.md", first, true, 0},
        {"the same note, a new outline", "Plan.md", second, true, 1},
        {"the same outline again", "Plan.md", second, false, 1},
        {"no note", std::nullopt, {}, false, 0},
        {"a note after none", "Plan.md", first, false, 0},
        {"another note", "Daily.md", first, true, 0},
    };
    int published = 0;
    for (const Case& c : cases) {
        if (c.scanBefore)
            scan();
        side.update(c.note ? std::optional(url(*c.note)) : std::nullopt, c.outline);
        EXPECT_EQ(side.backlinks().hitCount(), c.hitsAfter) << c.what;
        EXPECT_EQ(side.outline(), c.outline) << c.what;
        // The counter rises by one per case, so a skipped signal fails here just as a doubled one
        // does, even when the outline is equal to the last.
        EXPECT_EQ(outlines.size(), ++published) << c.what << ": the outline is published every time";
    }
}

// The range a heading click selects, read from the editor's text: the
// heading from its first "#" to the end of its line.
TEST_F(SideColumnTest, RevealSelectsTheWholeHeadingInTheEditorsText)
{
    // Ranges are a location and a length in UTF-16 units. For the indented case, "text" with its
    // break takes 5 and the spaces 3, so the heading starts at 8. With CRLF the first line takes
    // 7. The emoji counts as two units: 2 + 2 + 1 + 5 gives the length 10.
    struct Case {
        const char* what;
        QByteArray text;
        int entry;
        TextRange range;
    } const cases[] = {
        {"first line", "## Hello\nbody\n", 0, {0, 8}},
        {"indented", "text\n   ## Indented\nmore\n", 0, {8, 11}},
        {"CRLF line ends", "# One\r\n## Two\r\nbody\r\n", 1, {7, 6}},
        {"the last line without a break", "a\n### Last", 0, {2, 8}},
        {"an emoji in the title", "intro\n# \xF0\x9F\x98\x80 Smile\nafter\n", 0, {6, 10}},
        {"after a fenced heading-like line", "```\n# not\n```\n## Real\n", 0, {14, 7}},
    };
    for (const Case& c : cases) {
        Kelvo::OpenDocument* note = openNote("Note.md", c.text);
        area->refresh();
        settle();
        ASSERT_NE(coordinator(), nullptr) << c.what;
        const QList<OutlineEntry> entries = state->side().outline();
        // Guards the indexing below: a heading the parser missed ends the test instead of reading
        // past the list.
        ASSERT_GT(entries.size(), c.entry) << c.what;
        // An empty selection at the start differs from each expected range, so a reveal that does
        // nothing cannot pass.
        coordinator()->select({0, 0});
        state->side().reveal(entries[c.entry], note);
        EXPECT_EQ(coordinator()->selectedRange(), c.range) << c.what;
        // Trimming must change nothing, which also rules out the carriage return of a CRLF line
        // and the spaces before an indented heading.
        EXPECT_EQ(coordinator()->text().mid(c.range.location, c.range.length).trimmed(),
                  coordinator()->text().mid(c.range.location, c.range.length))
            << c.what << ": no line break taken";
        // Each case uses the same file name, so the note is closed before the next text is opened
        // under it.
        state->close(note);
        settle();
    }
}

// Typing moves the headings below the caret; the column takes their new
// places once typing pauses, and a click before that still finds them.
TEST_F(SideColumnTest, HeadingsMovedByTypingReachTheColumnAtAPauseAndAClickBeforeFindsThem)
{
    // Two headings have the same title and level, so only their places can tell them apart.
    Kelvo::OpenDocument* note = openNote("Note.md", "# One\nbody\n## Two\nend\n## Two\n");
    area->show();
    area->refresh();
    settle();
    ASSERT_NE(coordinator(), nullptr);
    const QList<OutlineEntry> before = state->side().outline();
    ASSERT_EQ(before.size(), 3);
    // Offset 10 is the end of "body". Four typed letters move the headings below from 11 and 22 to
    // 15 and 26.
    coordinator()->select({10, 0});
    QTest::keyClicks(&area->host()->view().textView(), "more");
    settle();

    const QString text = coordinator()->text();
    ASSERT_EQ(text, "# One\nbodymore\n## Two\nend\n## Two\n");
    // The settle delay has not been advanced yet, so these clicks come before the pause.
    for (int entry : {1, 2}) {
        state->side().reveal(state->side().outline()[entry], note);
        const TextRange selected = coordinator()->selectedRange();
        // The expected range comes from a fresh parse of the typed text, not from the entry that
        // was clicked.
        EXPECT_EQ(selected, MarkdownOutline::range(MarkdownOutline::entries(text)[entry], text)) << entry;
    }

    // Once the delay has passed, the column and the note must both hold the outline of the new
    // text.
    advance(Kelvo::AppState::textSettleDelay);
    EXPECT_EQ(state->side().outline(), MarkdownOutline::entries(text));
    EXPECT_EQ(note->outline(), MarkdownOutline::entries(text));
}

TEST_F(SideColumnTest, RevealInAnotherNoteOpensItAndSelectsThere)
{
    writeFile(path("Other.md"), "# Other\n\n## Target heading\ntext\n");
    // The shown note has the same heading as the other one, so a search by title in the wrong note
    // would find something to select.
    Kelvo::OpenDocument* shown = openNote("Shown.md", "# Shown\n## Target heading\n");
    area->refresh();
    settle();
    ASSERT_NE(coordinator(), nullptr);
    // The column still describes the other note (its outline came last).
    const QString otherText = QStringLiteral("# Other\n\n## Target heading\ntext\n");
    const QList<OutlineEntry> otherOutline = MarkdownOutline::entries(otherText);
    state->side().update(url("Other.md"), otherOutline);
    coordinator()->select({0, 0});

    // The side describes Other.md while the editor shows Shown.md. The mismatch makes reveal open
    // the described note rather than select in the one passed in.
    state->side().reveal(otherOutline[1], shown);
    // Nothing is selected in the note shown now.
    EXPECT_EQ(coordinator()->selectedRange(), (TextRange{0, 0}));
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Other.md"));
    ASSERT_NE(coordinator(), nullptr);
    EXPECT_EQ(coordinator()->text(), otherText);
    // "# Other" with its break and the empty line take 9 units, and the heading is 17 long.
    EXPECT_EQ(coordinator()->selectedRange(), (TextRange{9, 17}));
    // The request must be used up, or it could move the selection again later.
    EXPECT_FALSE(state->reveals().hasPending());
}

TEST_F(SideColumnTest, RevealWithoutItsClosuresChangesNothing)
{
    // A side of its own, not the state's, starts with no closures set.
    Kelvo::EditorSide side;
    const QList<OutlineEntry> entries = MarkdownOutline::entries("# A\n");
    side.update(url("A.md"), entries);
    side.reveal(entries[0], nullptr); // another note, nothing to open it with
    bool opened = false;
    // Reveal asks for the note without a line number, and gets null back as if the open had
    // failed; it must accept that quietly.
    side.openLinked = [&](const Platform::FileURL&, std::optional<int> line) -> Kelvo::OpenDocument* {
        opened = true;
        EXPECT_FALSE(line);
        return nullptr;
    };
    side.reveal(entries[0], nullptr);
    EXPECT_TRUE(opened);
    // With no note on either side, the two count as the same note, so the opening closure must not
    // be called.
    side.update(std::nullopt, {});
    opened = false;
    side.reveal(entries[0], nullptr); // the same (no) note, and no editor
    EXPECT_FALSE(opened);
}

// --- The outline panel ---

TEST(OutlinePanel, RowsIndentByLevelAndSelectTheirOwnEntry)
{
    QList<OutlineEntry> selected;
    Kelvo::OutlinePanelView panel([&](const OutlineEntry& entry) { selected << entry; });
    panel.resize(210, 400);
    const QString text = QStringLiteral("# Top\n## Same\n## Same\n###### Deep\n#\n")
                         + QStringLiteral("## A title far too long to fit into the narrow side column at all\n");
    // Six entries come from the text; the bare "#" is one of them, with an empty title.
    QList<OutlineEntry> entries = MarkdownOutline::entries(text);
    OutlineEntry levelZero;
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
    for (int row = 0; row < 7; ++row) {
        // Each level below the first adds 12 to the indent of 8, so level 6 gives 8 + 5 * 12 = 68.
        // Level zero is held at 8 and does not go negative.
        EXPECT_EQ(Kelvo::OutlinePanelView::indent(entries[row].level), expected[row].indent) << row;
        EXPECT_EQ(rows.rowRect(row).height(), Kelvo::OutlinePanelView::rowHeight) << row;
        if (expected[row].shown) {
            EXPECT_EQ(rows.shownTitle(row), expected[row].shown) << row;
        }
    }
    EXPECT_TRUE(rows.shownTitle(5).endsWith(QChar(0x2026))) << "a long title is cut to one line";

    // Each row, the room around its title included, selects its own entry.
    for (const int row : {2, 1, 6}) {
        // The point lies two pixels in from the top right corner, far from a short title, so the
        // whole row has to take clicks.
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
    // QRect's bottom is the last row of pixels inside it, so one below is already in the gap; the
    // count must stay at three.
    EXPECT_EQ(selected.size(), 3);
    KelvoPanelsTest::picture(panel, "outline-panel");
}

TEST(OutlinePanel, EmptyMessagesSayWhetherANoteIsOpen)
{
    // No closure is needed, as there will be no row to click.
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
    for (const Case& c : cases) {
        panel.setPlaceholder(c.placeholder);
        // An empty list hides the scroll area and shows the message; the flag set just before
        // chooses which message.
        panel.setEntries({});
        EXPECT_EQ(panel.countLabel()->text(), "0");
        EXPECT_FALSE(panel.emptyMessage()->isHidden());
        EXPECT_TRUE(panel.scrollArea()->isHidden());
        EXPECT_EQ(panel.emptyTitle()->text(), c.title);
        EXPECT_EQ(panel.emptyDetail()->text(), c.detail);
    }
    KelvoPanelsTest::picture(panel, "outline-panel-empty");
}

// --- The column in its place ---

TEST_F(SideColumnTest, TheColumnShowsWhileAskedForAndANoteIsOpen)
{
    Kelvo::OwnSideColumn own(Kelvo::EditorSidePlacement::trailing, *state, state->side(),
                             QStringLiteral("KelvoSideColumn"));
    own.resize(211, 600);
    own.show();
    Editor::EditorSettings& settings = state->settings();
    // Presented means asked for and not in focus mode; shown also needs an open note. The setting
    // can therefore be on while the column has no width, as in the first and last cases.
    struct Case {
        const char* what;
        bool note, outline, focus;
        bool presented, shown;
    } const cases[] = {
        {"no note", false, true, false, true, false},        {"a note, asked for", true, true, false, true, true},
        {"not asked for", true, false, false, false, false}, {"focus mode hides it", true, true, true, false, false},
        {"focus mode ends", true, true, false, true, true},  {"the last note closes", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        // A note is opened or closed only when the case differs from the present state, so one
        // note stays open through the middle cases.
        if (c.note && !state->activeDocument())
            openNote("Note.md", "# Note\n## Part\n");
        if (!c.note && state->activeDocument())
            state->close(state->activeDocument());
        settings.setOutlineVisible(c.outline);
        settings.setFocusMode(c.focus);
        // Brings the slide to its end, since the width is only final then.
        own.finishAnimation();
        EXPECT_EQ(own.isPresented(), c.presented) << c.what;
        EXPECT_EQ(own.isShown(), c.shown) << c.what;
        // The widget is one pixel wider than the column it holds, and takes no room at all when
        // hidden.
        EXPECT_EQ(own.width(), c.shown ? 1 + Kelvo::SideColumn::columnWidth : 0) << c.what;
    }
    EXPECT_TRUE(settings.outlineVisible()) << "closing the last note keeps the setting";

    // Focus mode: the presentation writes nothing.
    settings.setFocusMode(true);
    // Focus mode has already hidden the column, so this must not be stored as the user's choice.
    // The same call after focus mode ends does turn the setting off.
    own.setPresented(false);
    EXPECT_TRUE(settings.outlineVisible());
    settings.setFocusMode(false);
    own.setPresented(false);
    EXPECT_FALSE(settings.outlineVisible());
    EXPECT_EQ(own.column().objectName(), "sideColumn-KelvoSideColumn");
}

TEST_F(SideColumnTest, BacklinksGrowOnlyWithSomethingToListAndSectionsGoBelow)
{
    writeFile(path("Daily.md"), "# Daily\nSee [[Plan]].\n");
    writeFile(path("Plan.md"), "# Plan\n## Goals\n### Steps\n");
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    state->open(url("Plan.md"), true);
    area->refresh();
    settle();
    Kelvo::SideColumn column(Kelvo::EditorSidePlacement::trailing, QStringLiteral("KelvoSideColumn"), *state,
                             state->side());
    column.resize(Kelvo::SideColumn::columnWidth, 640);
    column.show();
    settle();
    EXPECT_EQ(column.outlinePanel().entries().size(), 3);
    EXPECT_FALSE(column.outlinePanel().isPlaceholder());
    // Measured before the scan is asked for, as the height to compare with once there is a hit.
    const int emptyHeight = column.backlinksPanel().height();

    state->refreshBacklinks(url("Plan.md"));
    Platform::Background::waitForIdle(10000);
    settle();
    ASSERT_EQ(state->side().backlinks().hitCount(), 1);
    EXPECT_GT(column.backlinksPanel().height(), emptyHeight);

    // A further section (the local graph) takes its height below a divider.
    auto* section = new QLabel(QStringLiteral("Local graph"));
    // The column becomes the label's parent, and Qt then deletes the label along with it.
    column.addSection(section);
    settle();
    EXPECT_EQ(section->parentWidget(), &column);
    EXPECT_EQ(section->height(), Kelvo::SideColumn::sectionHeight);
    EXPECT_GT(section->y(), column.backlinksPanel().y());
    // A blank picture has one or two colours, so more than four means that the contents were
    // really drawn.
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(column, "side-column")), 4);
}

TEST_F(SideColumnTest, AColumnHiddenWhileTheNoteChangesShowsItsCurrentStateWhenShown)
{
    Editor::EditorSettings& settings = state->settings();
    // Turned off before the column is made, so that it is hidden from the start and through all
    // the changes below.
    settings.setOutlineVisible(false);
    Kelvo::OwnSideColumn own(Kelvo::EditorSidePlacement::trailing, *state, state->side(),
                             QStringLiteral("KelvoSideColumn"));
    own.resize(211, 600);
    own.show();
    area->show();
    openNote("Note.md", "# One\n");
    area->refresh();
    settle();
    ASSERT_TRUE(own.column().isHidden());

    // Typed headings and another theme while the column is hidden.
    coordinator()->select({6, 0});
    QWidget* textView = &area->host()->view().textView();
    QTest::keyClicks(textView, "## Two");
    QTest::keyClick(textView, Qt::Key_Return);
    QTest::keyClicks(textView, "### Three");
    state->themes().select(Editor::ThemeCatalog::kelvoDark().id);
    settle();

    // Showing the column must bring in both the typed headings and the new theme. No advance by
    // the settle delay comes before this.
    settings.setOutlineVisible(true);
    own.finishAnimation();
    settle();
    ASSERT_FALSE(own.column().isHidden());
    const Kelvo::OutlinePanelView& outline = own.column().outlinePanel();
    EXPECT_FALSE(outline.isPlaceholder());
    QStringList titles;
    for (const OutlineEntry& entry : outline.entries())
        titles << entry.title;
    EXPECT_EQ(titles, QStringList({"One", "Two", "Three"}));
    const Editor::KelvoTheme theme = state->themes().current();
    int dividers = 0;
    // Dividers are recognised by their look: filled children one pixel high. Their colour must be
    // that of the theme chosen while the column was hidden.
    for (const QWidget* child : own.column().findChildren<QWidget*>())
        if (child->autoFillBackground() && child->height() == 1) {
            ++dividers;
            EXPECT_EQ(child->palette().color(QPalette::Window), Kelvo::ChromeColors::hairline(&theme));
        }
    // Without this, a search that found no divider would pass with no colour checked.
    EXPECT_GE(dividers, 1);
}

} // namespace
