/*
 * Checks how the application state is condensed into a MenuSnapshot, the plain value the menus are
 * decided from, and when a new one is handed on. One test arranges the state row by row and reads
 * the fields of a fresh snapshot; the next shows that two snapshots compare by content. The last
 * one wires a reporter to the state's aboutToChange signal. The reporter evaluates through posted
 * events, so settle() has to run before its reports are counted.
 */
#include "Kelvo/Menus/MenuTestFixture.h"
#include "Kelvo/Find/FindController.h"

#include <Kelvo/Menus/MenuSnapshotReporter.h>
#include <Kelvo/State/ViewWiring.h>

using namespace KelvoMenuTest;
using Kelvo::MenuSnapshot;

namespace {

class MenuSnapshotTest : public MenuBarTest {
protected:
    // Writes a real file for each URL, so the recents under test point at notes that exist. The
    // names count from zero: makeNotes(13) gives "note 0.md" to "note 12.md".
    QList<Platform::FileURL> makeNotes(int count)
    {
        QList<Platform::FileURL> urls;
        for (int index = 0; index < count; ++index) {
            const QString name = QStringLiteral("note %1.md").arg(index);
            KelvoStateTest::writeFile(path(name), "# x\n");
            urls << url(name);
        }
        return urls;
    }
};

TEST_F(MenuSnapshotTest, IsMadeFromTheStateAsItStands)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void(const MenuSnapshot&)> check;
    };
    const QList<Case> cases = {
        {"no workspace, no note", [] {},
         [this](const MenuSnapshot& s) {
             EXPECT_FALSE(s.hasDocument || s.hasDocuments || s.hasWorkspace || s.workspaceInICloud);
             EXPECT_TRUE(s.recentURLs.isEmpty());
             EXPECT_EQ(s.themes.size(), qsizetype(state->themes().builtIn().size()));
             EXPECT_EQ(s.currentThemeID, state->themes().current().id);
             // The setting's own default, not the empty snapshot's.
             EXPECT_EQ(s.outlineVisible, state->settings().outlineVisible());
         }},
        {"13 recents keep the first 12 in order",
         [this] {
             // Thirteen is one more than the list keeps. Each addRecent puts its note in front, so
             // "note 12.md" ends up first, "note 0.md" falls off and "note 1.md" is the twelfth
             // and last.
             const auto urls = makeNotes(13);
             state->updateSession([&](Editor::WorkspaceSession& session) {
                 for (const auto& url : urls)
                     session.addRecent(url); // the last added is the most recent
             });
         },
         [this](const MenuSnapshot& s) {
             ASSERT_EQ(s.recentURLs.size(), 12);
             EXPECT_EQ(s.recentURLs.first(), url("note 12.md"));
             EXPECT_EQ(s.recentURLs.last(), url("note 1.md"));
         }},
        {"an open note in a workspace, with settings changed",
         [this] {
             openLocalWorkspace();
             openNote("a.md", "# A\n");
             state->settings().setFocusMode(true);
             state->settings().setShowsSidebar(false);
         },
         [](const MenuSnapshot& s) {
             EXPECT_TRUE(s.hasDocument && s.hasDocuments && s.hasWorkspace);
             EXPECT_FALSE(s.workspaceInICloud);
             EXPECT_TRUE(s.focusMode);
             EXPECT_FALSE(s.showsSidebar);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows' lambdas reach the state through the fixture when they are called, so they work
        // on the state that stands after this call, not on the one present when the table was
        // built.
        make(false);
        c.arrange();
        c.check(MenuSnapshot::of(*state));
    }
}

TEST_F(MenuSnapshotTest, ARenamedThemeDiffersUnderTheSameID)
{
    const auto copy = state->themes().duplicate(state->themes().builtIn().front().id);
    ASSERT_TRUE(copy);
    const MenuSnapshot before = MenuSnapshot::of(*state);
    state->themes().rename(copy->id, QStringLiteral("Ink & Paper"));
    const MenuSnapshot after = MenuSnapshot::of(*state);
    EXPECT_NE(before, after);
    QStringList beforeIDs, afterIDs;
    for (const auto& theme : before.themes)
        beforeIDs << theme.id;
    for (const auto& theme : after.themes)
        afterIDs << theme.id;
    // The IDs match in number and order, so the inequality above can only come from what a theme
    // carries besides its ID, here the name. Were names left out of the comparison, a rename would
    // never reach the Theme submenu.
    EXPECT_EQ(beforeIDs, afterIDs);
    EXPECT_EQ(after.themes.last().name, QStringLiteral("Ink & Paper")); // user themes come last
}

TEST_F(MenuSnapshotTest, TheReporterHandsOnOnlyChangedSnapshotsOncePerBurst)
{
    QList<MenuSnapshot> reports;
    Kelvo::MenuSnapshotReporter reporter(Kelvo::menuSnapshots(*state),
                                         [&](const MenuSnapshot& snapshot) { reports << snapshot; });
    QObject::connect(state.get(), &Kelvo::AppState::aboutToChange, &reporter,
                     &Kelvo::MenuSnapshotReporter::stateChanged);
    settle();
    EXPECT_TRUE(reports.isEmpty()) << "nothing before start";
    reporter.start();
    ASSERT_EQ(reports.size(), 1);

    // Changes the menus do not show.
    state->statusLine().setMessage(QStringLiteral("Saved"));
    state->find().setFindQuery(QStringLiteral("x"));
    // Announces a change although nothing changed, so the evaluation runs and must drop a snapshot
    // equal to the last one reported.
    emit state->aboutToChange();
    settle();
    EXPECT_EQ(reports.size(), 1);

    // A burst of changes the menus show gives one report with all of them.
    state->settings().setFocusMode(true);
    state->settings().setTypewriterMode(true);
    openLocalWorkspace();
    settle();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports.last().focusMode && reports.last().typewriterMode && reports.last().hasWorkspace);

    // Back and forth within one burst is no change at all.
    state->settings().setRawSourceMode(true);
    state->settings().setRawSourceMode(false);
    settle();
    EXPECT_EQ(reports.size(), 2);
}

} // namespace
