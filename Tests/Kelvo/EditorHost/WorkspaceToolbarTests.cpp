/*
 * Drives a real WorkspaceToolbar over the fixture's application state and checks both directions:
 * state changes reach the items' enablement, accent, symbol and icon, and triggering an item
 * changes the state, the settings or the files in the workspace. The toolbar is built from parts
 * of the state and then connected to it, so the state has to exist first and outlast it. Tests
 * call refresh() before reading what an item shows. Expectations for views that may not be built
 * yet are computed from isBuilt(), so the same tests hold before and after such a view arrives.
 */
#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/EditorHost/WorkspaceToolbar.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/Shell/BuiltViews.h>
#include <Kelvo/State/ViewWiring.h>

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

namespace {

using namespace KelvoStateTest;
using Kelvo::WorkspaceToolbar;

class WorkspaceToolbarTest : public AppStateTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first: the toolbar is put together from parts of `state` and
        // then connected to its graph and settings.
        AppStateTest::SetUp();
        toolbar = std::make_unique<WorkspaceToolbar>(Kelvo::toolbarParts(*state));
        Kelvo::followGraphAndSettings(*toolbar, *state);
    }
    // The toolbar goes while `state` is still alive, since it was made from parts of that state
    // and is connected to it.
    void TearDown() override { toolbar.reset(); }

    // The enabled items, in toolbar order.
    QStringList enabled()
    {
        // Refreshing here means each call reads the state of this moment, so a test can change the
        // folder or the note and compare straight away.
        toolbar->refresh();
        QStringList names;
        // The order of this table is the order of the returned names. The tests compare whole
        // lists position by position, so their expected names must follow the same order.
        const std::pair<const char*, QAction*> items[] = {
            {"home", toolbar->homeAction()},         {"new", toolbar->newNoteAction()},
            {"quick", toolbar->quickOpenAction()},   {"daily", toolbar->dailyNoteAction()},
            {"graph", toolbar->graphAction()},       {"find", toolbar->findAction()},
            {"side", toolbar->sideColumnAction()},   {"modes", toolbar->writingModeAction()},
            {"settings", toolbar->settingsAction()},
        };
        for (const auto& [name, action] : items) {
            if (action->isEnabled())
                names << name;
        }
        return names;
    }

    std::unique_ptr<WorkspaceToolbar> toolbar;
};

// The names whose views are drawn: an item of a view not drawn yet stays disabled.
QStringList drawn(const QStringList& names)
{
    // Only these four names depend on a view being built; a name not listed here, such as "home"
    // or "graph", passes through untouched. With the find bar not built, {"home", "find", "side"}
    // loses "find" and keeps the others, provided the side column is built.
    const QHash<QString, Kelvo::View> views = {{"quick", Kelvo::View::quickOpen},
                                               {"find", Kelvo::View::findBar},
                                               {"side", Kelvo::View::sideColumn},
                                               {"settings", Kelvo::View::settingsWindow}};
    QStringList kept;
    for (const QString& name : names)
        if (!views.contains(name) || Kelvo::isBuilt(views.value(name)))
            kept << name;
    return kept;
}

// Three stages, each adding to the last: with no workspace open, five items are enabled; a
// workspace adds the graph; an open note adds home, find and the side column. Names of unbuilt
// views drop out of each expected list through drawn().
TEST_F(WorkspaceToolbarTest, EnablementFollowsTheFolderAndTheNotes)
{
    EXPECT_EQ(enabled(), drawn({"new", "quick", "daily", "modes", "settings"}));
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    EXPECT_EQ(enabled(), drawn({"new", "quick", "daily", "graph", "modes", "settings"}));
    openNote("Note.md", "text");
    EXPECT_EQ(enabled(), drawn({"home", "new", "quick", "daily", "graph", "find", "side", "modes", "settings"}));
}

TEST_F(WorkspaceToolbarTest, ItemsCarryTheirIdentifiersAndHelp)
{
    EXPECT_EQ(toolbar->homeAction()->objectName(), "editor.home");
    EXPECT_EQ(toolbar->dailyNoteAction()->objectName(), "editor.dailyNote");
    EXPECT_EQ(toolbar->graphAction()->objectName(), "editor.graph");
    EXPECT_EQ(toolbar->sideColumnAction()->objectName(), "KelvoSideColumn");
    EXPECT_EQ(toolbar->settingsAction()->objectName(), "editor.settings");
    // Tooltips name the keys as Linux writes them; screen readers hear the titles.
    const struct {
        QAction* action;
        const char* tip;
        const char* heard;
    } items[] = {
        {toolbar->findAction(), "Find in note (Ctrl+F)", "Find"},
        {toolbar->quickOpenAction(), "Quick open (Ctrl+Shift+P)", "Open Quickly"},
        {toolbar->dailyNoteAction(), "Open today's note (Ctrl+Alt+D)", "Open Today's Note"},
        {toolbar->graphAction(), "Show the relationship graph (Ctrl+Alt+G)", "Relationship Graph"},
        {toolbar->homeAction(), "Close the note and show the home page", "Home"},
    };
    for (const auto& item : items) {
        EXPECT_EQ(item.action->toolTip(), item.tip);
        QWidget* button = toolbar->widgetForAction(item.action);
        // widgetForAction() gives null for an action that has no widget on the toolbar, so the
        // test stops here before the button is used.
        ASSERT_NE(button, nullptr) << item.tip;
        EXPECT_EQ(button->accessibleName(), item.heard);
    }
    EXPECT_EQ(toolbar->findChild<QWidget*>("editor.writingModes")->accessibleName(), "Writing Mode");
    EXPECT_EQ(toolbar->sideColumnAction()->toolTip(), "Show or hide the outline");
    EXPECT_FALSE(toolbar->homeAction()->icon().isNull());
    EXPECT_FALSE(toolbar->graphAction()->icon().isNull());
    EXPECT_NE(toolbar->findChild<QWidget*>("editor.writingModes"), nullptr);
}

TEST_F(WorkspaceToolbarTest, ButtonsFrontTheirOperations)
{
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    openNote("Note.md", "text");
    toolbar->refresh();

    // Disabled items of views not drawn yet do nothing.
    using Kelvo::isBuilt;
    using Kelvo::View;
    // The first trigger shows the panel and the second hides it. When the view is not built the
    // action is disabled and trigger() has no effect, so "not visible" is right after the second
    // one in both cases.
    toolbar->quickOpenAction()->trigger();
    EXPECT_EQ(state->quickOpen().isVisible(), isBuilt(View::quickOpen));
    toolbar->quickOpenAction()->trigger();
    EXPECT_FALSE(state->quickOpen().isVisible());

    // The request number counts up and is not a switch: two triggers must raise it by 2. It is
    // compared with its starting value, so the test does not depend on where the count begins.
    const int requests = state->settingsRequestID();
    toolbar->settingsAction()->trigger();
    toolbar->settingsAction()->trigger();
    EXPECT_EQ(state->settingsRequestID(), requests + (isBuilt(View::settingsWindow) ? 2 : 0));

    toolbar->findAction()->trigger();
    EXPECT_EQ(state->find().isFindVisible(), isBuilt(View::findBar));
    toolbar->findAction()->trigger();
    EXPECT_FALSE(state->find().isFindVisible());

    // The accent is read after a refresh on both the way in and the way out, so it must follow the
    // graph's visibility and be taken off again, not just be set once.
    toolbar->graphAction()->trigger();
    toolbar->refresh();
    EXPECT_TRUE(state->graphVisible());
    EXPECT_TRUE(WorkspaceToolbar::isAccented(toolbar->graphAction()));
    toolbar->graphAction()->trigger();
    toolbar->refresh();
    EXPECT_FALSE(state->graphVisible());
    EXPECT_FALSE(WorkspaceToolbar::isAccented(toolbar->graphAction()));

    // The outline's visibility lives in the settings and its starting value is not assumed: one
    // trigger must invert whatever was there, or leave it alone when the side column is not built.
    const bool outline = state->settings().outlineVisible();
    toolbar->sideColumnAction()->trigger();
    EXPECT_EQ(state->settings().outlineVisible(), isBuilt(View::sideColumn) ? !outline : outline);

    toolbar->homeAction()->trigger();
    EXPECT_EQ(state->activeDocument(), nullptr);

    // New Document makes "Untitled" in the workspace and opens it; today's
    // note is made when missing and opens.
    toolbar->newNoteAction()->trigger();
    // Home has just left no active document, so the one found here can only come from the new note
    // action.
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().path(), path("Untitled.md"));
    EXPECT_TRUE(QFile::exists(path("Untitled.md")));
    toolbar->dailyNoteAction()->trigger();
    // The expected file is asked of the daily notes controller with its own current date, so the
    // test holds on whatever day it runs and needs no knowledge of the file name's pattern.
    const auto today = state->dailyNotes().dailyNoteURL(state->dailyNotes().currentDate());
    ASSERT_TRUE(today.has_value());
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url().path(), today->path());
    EXPECT_TRUE(QFile::exists(today->path()));
}

TEST_F(WorkspaceToolbarTest, WritingModesSwitchSettingsAndTheEye)
{
    const auto* eyeButton = toolbar->findChild<QToolButton*>("editor.writingModes");
    ASSERT_NE(eyeButton, nullptr);
    struct Case {
        bool typewriter, focus, source;
        const char* symbol;
        bool sideColumn;
    } const cases[] = {
        {false, false, false, "eye", true},
        {false, false, true, "eye.fill", true},
        {true, false, false, "eye.fill", true},
        {false, true, false, "eye.fill", false},
    };
    // All three modes are set for every row, so none carries over from the row before. Any one
    // mode turns "eye" into "eye.fill", and only focus mode hides the side column's item.
    for (const Case& c : cases) {
        state->settings().setTypewriterMode(c.typewriter);
        state->settings().setFocusMode(c.focus);
        state->settings().setRawSourceMode(c.source);
        toolbar->refresh();
        EXPECT_EQ(WorkspaceToolbar::symbolOf(toolbar->writingModeAction()), c.symbol);
        EXPECT_EQ(toolbar->sideColumnAction()->isVisible(), c.sideColumn);
        // The eye's button shows the icon of the symbol now, though it is
        // handed a new one only when the symbol changes.
        EXPECT_EQ(eyeButton->icon().cacheKey(), toolbar->writingModeAction()->icon().cacheKey()) << c.symbol;
    }
    // A new palette tints the eye again, on its button too.
    QPalette palette = toolbar->palette();
    palette.setColor(QPalette::PlaceholderText, Qt::red);
    // setPalette() delivers the palette change at once, so the icons are compared with no
    // refresh() in between.
    toolbar->setPalette(palette);
    EXPECT_EQ(eyeButton->icon().cacheKey(), toolbar->writingModeAction()->icon().cacheKey());
    const QImage eye = eyeButton->icon().pixmap(16, 16).toImage();
    // Only fully opaque pixels are collected, because the half-transparent ones at the edges of
    // the shape may round to slightly different colours. The set must hold exactly red: an old
    // tint left anywhere would add a second colour, and an empty picture would leave the set
    // empty.
    QSet<QRgb> inks;
    for (int y = 0; y < eye.height(); ++y)
        for (int x = 0; x < eye.width(); ++x)
            if (qAlpha(eye.pixel(x, y)) == 255)
                inks.insert(eye.pixel(x, y));
    EXPECT_EQ(inks, QSet<QRgb>({QColor(Qt::red).rgba()})) << "the eye is drawn in the new ink";
    // The menu's switches write the settings.
    const QList<QAction*> switches = toolbar->writingModeMenu()->actions();
    // The size is checked first because the entries are then taken by index.
    ASSERT_EQ(switches.size(), 3);
    EXPECT_EQ(switches[0]->text(), "Typewriter Mode");
    // The last row of the table left source mode off, so the first trigger must turn it on and the
    // second off again.
    switches[2]->trigger();
    EXPECT_TRUE(state->settings().rawSourceMode());
    switches[2]->trigger();
    EXPECT_FALSE(state->settings().rawSourceMode());
}

} // namespace
