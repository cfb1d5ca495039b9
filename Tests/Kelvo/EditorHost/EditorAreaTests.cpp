/*
 * Checks how the editor area turns application state into a column of widgets, and how reports
 * from an editor travel back into that state. The fixture builds one area over its state; the
 * tests then change notes, settings or completion models and look at the result. The column
 * catches up either through a direct refresh() or when posted events are delivered, so a test does
 * one of the two before it looks at the host or the graph screen. The later tests count service
 * requests and paint events to show what typing leaves alone.
 */
#include "Kelvo/State/AppStateTestFixture.h"
#include "Kelvo/Find/FindController.h"

#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/State/ViewWiring.h>
#include <Kelvo/Shell/BuiltViews.h>
#include <Kelvo/Completion/CompletionList.h>
#include <Kelvo/StylesBar/StylesBar.h>
#include <Kelvo/CompletionModels/SlashMenuModel.h>
#include <Kelvo/CompletionModels/TagCompletionModel.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>

#include <Editor/Themes/ThemeCatalog.h>
#include <Kelvo/State/DocumentCaretState.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

namespace {

using namespace KelvoStateTest;

// The area takes its parts from `state`, so the base SetUp has to run before the area is made.
// TearDown drops the area ahead of the fixture object itself.
class EditorAreaTest : public AppStateTest {
protected:
    void SetUp() override
    {
        AppStateTest::SetUp();
        area = std::make_unique<Kelvo::EditorArea>(Kelvo::editorAreaParts(*state));
    }
    void TearDown() override { area.reset(); }

    // What the column shows, top to bottom; the bars belong to the editor.
    QStringList pieces() const
    {
        // Asks isHidden() and not isVisible(): most tests never show the area on screen, and a
        // child of an unshown window is not visible even when nothing has hidden it.
        QStringList shown;
        if (!area->findBar()->isHidden())
            shown << "find";
        // The graph screen is null until the graph is first shown, so the pointer is tested before
        // the widget.
        if (area->graphScreen() && !area->graphScreen()->isHidden())
            shown << "graph";
        if (area->host()) {
            shown << "editor";
            if (!area->stylesBar()->isHidden())
                shown << "styles";
            if (!area->statusBar()->isHidden())
                shown << "status";
        }
        if (!area->welcomeView()->isHidden())
            shown << "home";
        return shown;
    }

    std::unique_ptr<Kelvo::EditorArea> area;
};

// The rows show which switch wins. With a note, the find bar and the graph all on, only the graph
// is left; focus mode leaves the bare editor although the styles bar setting is on; without a note
// the find setting has no effect and the home view stands alone.
TEST_F(EditorAreaTest, TheColumnRule)
{
    struct Case {
        bool note, graph, find, focus, styles;
        QStringList shown;
    } const cases[] = {
        {false, false, true, false, true, {"home"}},
        {true, false, false, false, true, {"editor", "styles", "status"}},
        {true, false, true, false, true, {"find", "editor", "styles", "status"}},
        {true, true, true, false, true, {"graph"}},
        {true, false, false, true, true, {"editor"}},
        {true, false, false, false, false, {"editor", "status"}},
        {false, true, false, false, true, {"graph"}},
    };
    for (const Case& c : cases) {
        // The note is carried from row to row: it is opened by the second row, stays open through
        // the sixth, and is closed for the last. The rows therefore also test moving from one
        // column to the next, and reordering them changes what is tested.
        if (c.note && !state->activeDocument())
            openNote("Note.md", "text");
        if (!c.note && state->activeDocument())
            state->close(state->activeDocument());
        state->setGraphVisible(c.graph);
        state->find().setFindVisible(c.find);
        state->settings().setFocusMode(c.focus);
        state->settings().setStylesBarVisible(c.styles);
        // Refreshes at once instead of waiting for the posted one, so all five switches are in
        // place when the column is worked out.
        area->refresh();
        EXPECT_EQ(pieces(), c.shown) << c.note << c.graph << c.find << c.focus << c.styles;
    }
}

TEST_F(EditorAreaTest, TheGraphScreenIsMadeWhenTheGraphFirstShowsAndThenKept)
{
    // A launch pays nothing for a graph it does not show.
    openNote("Note.md", "text");
    area->refresh();
    EXPECT_EQ(area->graphScreen(), nullptr);

    state->setGraphVisible(true);
    area->refresh();
    // Kept for the comparison below, which needs the very same widget after the graph has been
    // hidden.
    QWidget* graph = area->graphScreen();
    ASSERT_NE(graph, nullptr);
    EXPECT_FALSE(graph->isHidden());
    // Below the find bar and its divider, above the editor, as if made first.
    auto* column = area->layout();
    // With the find bar at index n, its divider is at n + 1 and the graph at n + 2. A screen
    // simply appended on first use would land at the end of the column and fail here.
    EXPECT_EQ(column->indexOf(graph), column->indexOf(area->findBar()) + 2);

    state->setGraphVisible(false);
    area->refresh();
    // Hiding keeps the widget, so showing the graph again does not have to build it a second time.
    EXPECT_EQ(area->graphScreen(), graph);
    EXPECT_TRUE(graph->isHidden());
}

TEST_F(EditorAreaTest, FollowsTheStateOncePerTurnAndMakesAFreshEditorPerNote)
{
    Kelvo::OpenDocument* first = openNote("First.md", "first");
    // No refresh() here: the area has heard of the new note by itself and posted its update, which
    // runs when the posted events are delivered.
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(area->host(), nullptr);
    EXPECT_EQ(area->host()->document(), first);
    EXPECT_EQ(state->editor().view, &area->host()->view());
    // A QPointer turns null when its object is destroyed, so the check after the second note
    // proves that the first host is gone and was not just given other text.
    const QPointer<Kelvo::EditorHost> firstHost = area->host();

    Kelvo::OpenDocument* second = openNote("Second.md", "second");
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(area->host(), nullptr);
    EXPECT_TRUE(firstHost.isNull());
    EXPECT_EQ(area->host()->view().coordinator().documentId(), second->id());
    EXPECT_EQ(area->host()->view().text(), "second");

    state->goHome();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(area->host(), nullptr);
    // The state's editor handle must empty together with the host; otherwise commands sent through
    // the state would still reach for the closed editor.
    EXPECT_EQ(state->editor().coordinator(), nullptr);
}

TEST_F(EditorAreaTest, OutlinePresentationIsOffAndReadOnlyInFocusMode)
{
    state->settings().setOutlineVisible(true);
    EXPECT_TRUE(area->outlinePresentation());
    state->settings().setFocusMode(true);
    EXPECT_FALSE(area->outlinePresentation());
    // In focus mode the outline is reported as off while the stored setting stays true. A write of
    // that false value must be dropped, or entering focus mode would lose the user's choice.
    area->setOutlinePresentation(false);
    EXPECT_TRUE(state->settings().outlineVisible());
    state->settings().setFocusMode(false);
    // Outside focus mode the same call does reach the setting.
    area->setOutlinePresentation(false);
    EXPECT_FALSE(state->settings().outlineVisible());
}

// The link pop-up yields to the tag and slash pop-ups, and comes back when
// they close.
TEST_F(EditorAreaTest, TheLinkPopUpYieldsToTheOthers)
{
    using MarkdownEngine::InlineSelectionKind;
    const QString id = openNote("Note.md", "text")->id();
    area->refresh();
    const auto typed = [](InlineSelectionKind kind) {
        return MarkdownEngine::InlineSelectionState{kind, {{0, 1}, std::nullopt, QString()}};
    };
    // The overlays are checked right after each model update, with no posted events in between, so
    // they have to follow their models at once.
    state->wikiCompletion().update(typed(InlineSelectionKind::wikiLink), id,
                                   {Editor::WorkspaceFile(url("Other.md"), "Other.md")}, std::nullopt);
    EXPECT_TRUE(area->wikiCompletionOverlay()->isPresented());
    state->tagCompletion().update(typed(InlineSelectionKind::tag), id, {"project"}, std::nullopt);
    EXPECT_FALSE(area->wikiCompletionOverlay()->isPresented());
    EXPECT_TRUE(area->tagCompletionOverlay()->isPresented());
    // The link model was never closed, only its overlay held back, so closing the tag pop-up is
    // enough to bring the link list up again.
    state->tagCompletion().close();
    EXPECT_TRUE(area->wikiCompletionOverlay()->isPresented());
    state->slashMenu().update(typed(InlineSelectionKind::slashCommand), id, std::nullopt);
    EXPECT_FALSE(area->wikiCompletionOverlay()->isPresented());
    EXPECT_TRUE(area->slashMenuOverlay()->isPresented());
    EXPECT_FALSE(area->tagCompletionOverlay()->isPresented());
}

TEST_F(EditorAreaTest, EditorReportsBecomeStateChanges)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "text");
    area->refresh();
    // The callbacks are called directly, in place of an editor, so each report can be followed to
    // its effect on the state.
    Kelvo::EditorHostCallbacks callbacks = area->hostCallbacks();

    callbacks.onWikiLink("Nowhere", std::nullopt);
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("No note named Nowhere"));

    // A report without a message leaves the current one standing; it does not clear the line.
    callbacks.onStatus(std::nullopt);
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("No note named Nowhere"));
    callbacks.onStatus(QStringLiteral("Saved"));
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("Saved"));

    callbacks.onAlert("Title", QStringLiteral("Message"));
    ASSERT_TRUE(state->pendingAlert().alert());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Title");

    // An equal value is stored once.
    int announcements = 0;
    // aboutToChange counts the writes the document accepts. The same statistics are sent twice and
    // must be announced once, or an unchanged count would wake the document's listeners.
    QObject::connect(note, &Kelvo::OpenDocument::aboutToChange, [&] { ++announcements; });
    MarkdownEngine::MarkdownTextStatistics statistics;
    statistics.words = 3;
    callbacks.onStatistics(statistics);
    callbacks.onStatistics(statistics);
    EXPECT_EQ(note->statistics(), statistics);
    EXPECT_EQ(announcements, 1);

    int formatChanges = 0;
    // The same rule for the format state: two equal reports give one stateChanged.
    QObject::connect(&area->formatStateModel(), &Kelvo::FormatStateModel::stateChanged, [&] { ++formatChanges; });
    MarkdownEngine::MarkdownFormatState bold;
    bold.isBold = true;
    callbacks.onFormatState(bold);
    callbacks.onFormatState(bold);
    EXPECT_EQ(formatChanges, 1);
    EXPECT_TRUE(area->formatState().isBold);
}

TEST_F(EditorAreaTest, TheRefreshKeyChangesWithTheNoteAndOtherSaves)
{
    Kelvo::OpenDocument* first = openNote("First.md", "first");
    // The key starts with the note's id and path, each followed by a # sign; what comes after them
    // is left open here.
    const QString key = area->backlinksKey(*first);
    EXPECT_TRUE(key.startsWith(first->id() + u'#' + first->url().path() + u'#')) << key.toStdString();
    // Saving another note can change what links to this one, so the counter of such saves has to
    // be part of the key.
    state->setOtherNotesSaved(state->otherNotesSaved() + 1);
    EXPECT_NE(area->backlinksKey(*first), key);
    Kelvo::OpenDocument* second = openNote("Second.md", "second");
    EXPECT_NE(area->backlinksKey(*second), area->backlinksKey(*first));
}

} // namespace

namespace {

TEST_F(EditorAreaTest, TypingMakesNoNewConfigurationButASettingDoes)
{
    openNote("Note.md", "text");
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(area->host(), nullptr);
    // Taken after the host exists, so the requests made while it was built are not counted against
    // the typing.
    const qsizetype requests = servicesRequests.size();
    QTest::keyClicks(&area->host()->view().textView(), "abc");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(servicesRequests.size(), requests);

    // One changed setting must cost exactly one further request, and the new size has to arrive in
    // the editor that is already there.
    state->settings().setFontSize(state->settings().fontSize() + 3);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(servicesRequests.size(), requests + 1);
    EXPECT_EQ(area->host()->view().config().bodySize, state->settings().fontSize());
}

} // namespace

namespace {

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    // A widget that has not painted since the last reset is not in the hash and counts as 0.
    int count(QObject* widget) const { return m_paints.value(widget); }
    int total() const
    {
        int sum = 0;
        for (const int paints : m_paints)
            sum += paints;
        return sum;
    }
    void reset() { m_paints.clear(); }

protected:
    // Returning false lets the event go on to its widget. Returning true would swallow the paint,
    // and the bar under test would no longer draw.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints[watched];
        return false;
    }

private:
    QHash<QObject*, int> m_paints;
};

// Runs the posted work, and waits for a cross-fade of the area to end: its
// picture of the area repaints the bars on Qt's animation clock, not the
// test's, for a quarter of a second after the first note shows.
void settleScreen(const QWidget& area)
{
    // qWaitFor keeps the event loop running while it waits, which the animation needs in order to
    // finish, and gives up after its default five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return area.findChildren<QLabel*>(QStringLiteral("WorkspaceCrossFade"), Qt::FindDirectChildrenOnly).isEmpty();
    }));
    // Handling one event can ask for another, such as a repaint requested by a posted refresh, so
    // a few rounds are run before anything is counted.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

TEST_F(EditorAreaTest, TypingRepaintsNoBarWhileTheBarsStillFollowTheCaret)
{
    Kelvo::OpenDocument* note = openNote("Note.md", "plain line\n**bold** words\n");
    area->resize(800, 500);
    area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    settleScreen(*area);
    ASSERT_NE(area->host(), nullptr);
    Kelvo::StylesBar* bar = area->stylesBar();
    ASSERT_TRUE(bar->isVisible());
    MarkdownEngine::MarkdownEditorCoordinator& coordinator = area->host()->view().coordinator();
    QWidget* textView = &area->host()->view().textView();
    PaintCounter paints;
    paints.watch(bar);
    // Paint events go to each widget separately, so the controls are watched as well as the bar; a
    // button redrawn alone would not show in the bar's own count.
    for (QWidget* control : bar->findChildren<QWidget*>())
        paints.watch(control);

    // Plain text typed at the end of a line: nothing on the bar changes, so
    // nothing of it is drawn again, and the caret stays on its line.
    coordinator.select({10, 0});
    // Offset 10 is the end of "plain line". Moving there may repaint the bar, so that is allowed
    // to settle before the spy and the reset counter start.
    settleScreen(*area);
    QSignalSpy lines(&note->caretState(), &Kelvo::DocumentCaretState::lineChanged);
    paints.reset();
    QTest::keyClicks(textView, "abc");
    settleScreen(*area);
    EXPECT_EQ(note->text(), "plain lineabc\n**bold** words\n");
    EXPECT_EQ(paints.total(), 0) << "typing plain text repaints no part of the styles bar";
    EXPECT_EQ(lines.size(), 0) << "typing at a line's end never reads the next line for a moment";
    EXPECT_EQ(note->caretState().line(), 1);

    // Into the bold run and typing there: the bar lights bold and shows it.
    coordinator.select({19, 0});
    settleScreen(*area);
    EXPECT_TRUE(bar->boldButton()->isOn());
    QTest::keyClicks(textView, "x");
    settleScreen(*area);
    EXPECT_EQ(note->text(), "plain lineabc\n**bolxd** words\n");
    EXPECT_TRUE(bar->boldButton()->isOn());
    EXPECT_FALSE(bar->italicButton()->isOn());
    // The counts were last reset before the plain typing, which painted nothing, so these paints
    // come from the move into the bold run and the typing there.
    EXPECT_GT(paints.count(bar->boldButton()), 0);
    EXPECT_EQ(note->caretState().line(), 2);

    // Another theme still reaches the bar.
    state->themes().select(Editor::ThemeCatalog::kelvoDark().id);
    settleScreen(*area);
    EXPECT_EQ(bar->boldButton()->theme(), state->themes().current());
}

} // namespace
