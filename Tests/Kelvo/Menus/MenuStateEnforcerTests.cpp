/*
 * Checks which menu items are enabled or checked for a given state. The first tests drive a
 * MenuStateEnforcer on a hand-made menu bar with a made-up snapshot, so its tables and its
 * receiver rule are seen alone. The others use the fixture's real menu bar: they change the state,
 * call showMenus(), which lets pending reports run and then simulates opening the menus, and look
 * items up by the title they display. Items are only up to date after that call, so each change is
 * followed by one before anything is asserted.
 */
#include "Kelvo/Menus/MenuTestFixture.h"

#include <Editor/Localized.h>
#include <Kelvo/Shell/BuiltViews.h>

#include <QtCore/QFile>
#include <QtWidgets/QMenuBar>

using namespace KelvoMenuTest;
using Kelvo::MenuCommand;
using Kelvo::MenuSnapshot;
using Kelvo::MenuStateEnforcer;

namespace {

// The values double as column indexes of the tables below, and scenarioCount sizes their rows, so
// a new scenario needs a new column in the same position in every table.
enum Scenario { noWorkspace, local, iCloud, noteOpen, scenarioCount };

// An open note also counts as having a workspace, but a local one: only the iCloud scenario sets
// workspaceInICloud. Fields not set here keep the snapshot's defaults.
MenuSnapshot snapshotFor(Scenario scenario)
{
    MenuSnapshot snapshot;
    snapshot.hasWorkspace = scenario != noWorkspace;
    snapshot.workspaceInICloud = scenario == iCloud;
    snapshot.hasDocument = snapshot.hasDocuments = scenario == noteOpen;
    snapshot.focusMode = snapshot.rawSourceMode = scenario == noteOpen;
    return snapshot;
}

// Every title of the enforcer's tables on a bare menu bar whose items all
// have receivers: the conditions alone decide.
TEST(MenuStateEnforcerTables, DecideEveryTitleFromTheSnapshot)
{
    struct Row {
        const char* title;
        std::array<bool, scenarioCount> on; // no workspace, local, iCloud, open note
    };
    const QList<Row> rows = {
        {"New Folder…", {false, true, true, true}},
        {"New Folder", {false, true, true, true}},
        {"Import Files…", {false, true, true, true}},
        {"Search Folder…", {false, true, true, true}},
        {"Copy This Folder to iCloud Drive", {false, false, false, false}}, // no iCloud Drive here
        {"Check iCloud Sync Now", {false, false, true, false}},
        {"Copy This Folder to This Computer…", {false, false, true, false}},
        {"Keep Notes on This Computer", {true, false, true, false}},
        {"Save", {false, false, false, true}},
        {"Save As…", {false, false, false, true}},
        {"Save…", {false, false, false, true}},
        {"Save All", {false, false, false, true}},
        {"Rename…", {false, false, false, true}},
        {"Rename", {false, false, false, true}},
        {"Delete…", {false, false, false, true}},
        {"Move to Trash", {false, false, false, true}},
        {"Reveal in File Manager", {false, false, false, true}},
        {"Show in File Manager", {false, false, false, true}},
        {"HTML…", {false, false, false, true}},
        {"PDF…", {false, false, false, true}},
        {"Image (PNG)…", {false, false, false, true}},
        {"Image", {false, false, false, true}},
        {"Print…", {false, false, false, true}},
        {"Bold", {false, false, false, true}},
        {"Heading 2", {false, false, false, true}},
        {"Callout", {false, false, false, true}},
        {"Caution", {false, false, false, true}}, // in the Callout submenu
        {"Insert Date", {false, false, false, true}},
        {"Unlisted", {true, true, true, true}}, // left as it was
        {"Note", {true, true, true, true}},     // a callout's title, outside the Callout submenu
    };
    struct Toggle {
        const char* title;
        std::array<bool, scenarioCount> checked;
    };
    // Word Count and Show Line Numbers are not touched by snapshotFor, so their rows are the same
    // in all four scenarios and pin the snapshot's defaults, on for the first and off for the
    // second.
    const QList<Toggle> toggles = {
        {"Focus Mode", {false, false, false, true}},
        {"Source Mode", {false, false, false, true}},
        {"Word Count", {true, true, true, true}},
        {"Show Line Numbers", {false, false, false, false}},
    };

    QMenuBar menuBar;
    QMenu* menu = menuBar.addMenu(QStringLiteral("File"));
    QMenu* callouts = nullptr;
    // The order of the rows matters: "Callout" creates the submenu that "Caution" is added to, and
    // before that the pointer is null. Each command gets an empty function, which is enough to
    // count as a receiver.
    for (const Row& row : rows) {
        const QString title = QString::fromUtf8(row.title);
        if (title == "Callout")
            callouts = menu->addMenu(title);
        else if (title == "Caution")
            callouts->addAction(new MenuCommand(
                title, [] {}, callouts));
        else
            menu->addAction(new MenuCommand(
                title, [] {}, menu));
    }
    for (const Toggle& toggle : toggles) {
        auto* item = new MenuCommand(
            QString::fromUtf8(toggle.title), [] {}, menu);
        // The toggles must be checkable, as a QAction that is not checkable never reports itself
        // checked.
        item->setCheckable(true);
        menu->addAction(item);
    }
    Scenario scenario = noWorkspace;
    // The snapshot function holds scenario by reference, so assigning the variable in the loop
    // changes what the enforcer reads the next time the menus are shown. One enforcer thus passes
    // through all the scenarios, and items must be switched off again as well as on.
    MenuStateEnforcer enforcer(&menuBar, {[&] { return snapshotFor(scenario); }, {}, {}, {}}, {});
    enforcer.adopt();

    for (int index = 0; index < scenarioCount; ++index) {
        scenario = Scenario(index);
        MenuStateEnforcer::simulateMenuDisplay(&menuBar);
        for (const Row& row : rows)
            EXPECT_EQ(MenuStateEnforcer::firstItem(QString::fromUtf8(row.title), &menuBar)->isEnabled(), row.on[index])
                << row.title << " in scenario " << index;
        for (const Toggle& toggle : toggles)
            EXPECT_EQ(MenuStateEnforcer::firstItem(QString::fromUtf8(toggle.title), &menuBar)->isChecked(),
                      toggle.checked[index])
                << toggle.title << " in scenario " << index;
        // The recorded answer for Save is an optional: here it has to hold a value, true only with
        // a note open. The Japanese test below expects it to be empty.
        EXPECT_EQ(MenuStateEnforcer::lastSaveEnabled, std::optional<bool>(index == noteOpen));
        // Of the 30 rows, "Unlisted" and "Note" are left as they were, which gives 28. The four
        // toggles add nothing to this count.
        EXPECT_EQ(MenuStateEnforcer::lastTouched, rows.size() - 2);
    }
}

TEST(MenuStateEnforcerTables, AnItemWithoutReceiverStaysDisabled)
{
    QMenuBar menuBar;
    QMenu* menu = menuBar.addMenu(QStringLiteral("File"));
    // An empty function is no receiver. Since the snapshot below reports an open note, the
    // conditions would allow Save, and the missing receiver is the only reason for it to stay
    // disabled.
    auto* save = new MenuCommand(QStringLiteral("Save"), {}, menu);
    menu->addAction(save);
    auto* plain = new QAction(QStringLiteral("Print…"), menu); // not ours: no receiver we can see
    menu->addAction(plain);
    MenuSnapshot withNote;
    withNote.hasDocument = true;
    MenuStateEnforcer enforcer(&menuBar, {[&] { return withNote; }, {}, {}, {}}, {});
    // The submenu is added after the enforcer was built, so refresh() has to find it by walking
    // the menu bar as it is now.
    QMenu* exports = menu->addMenu(QStringLiteral("Export"));
    auto* html = new MenuCommand(QStringLiteral("HTML…"), {}, exports);
    exports->addAction(html);
    enforcer.refresh();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(plain->isEnabled());
    // A submenu of nothing that can be performed is not worth opening.
    EXPECT_FALSE(exports->menuAction()->isEnabled());
    // One item that can be performed is enough to enable the submenu's own entry, while its
    // sibling without a receiver stays disabled.
    exports->addAction(new MenuCommand(
        QStringLiteral("PDF…"), [] {}, exports));
    enforcer.refresh();
    EXPECT_TRUE(exports->menuAction()->isEnabled());
    EXPECT_FALSE(html->isEnabled());
}

class MenuStateEnforcerTest : public MenuBarTest { };

// A row's states while its view is drawn; all off until then.
std::array<bool, scenarioCount> once(Kelvo::View view, std::array<bool, scenarioCount> on)
{
    if (!Kelvo::isBuilt(view))
        on.fill(false);
    return on;
}

// The real menu bar after the menus were shown, in four states.
TEST_F(MenuStateEnforcerTest, TheRealMenuBarFollowsTheState)
{
    struct Row {
        const char* title;
        std::array<bool, scenarioCount> on; // no workspace, local, iCloud, open note
    };
    const QList<Row> rows = {
        {"New Folder", {false, true, true, true}},
        {"Import Files…", {false, true, true, true}},
        {"Check iCloud Sync Now", {false, false, true, false}},
        {"Save", {false, false, false, true}},
        {"Save…", {false, false, false, true}},
        {"Save All", {false, false, false, true}},
        {"Rename", {false, false, false, true}},
        // Export and print wait for their commands.
        {"Export", once(Kelvo::View::exporting, {false, false, false, true})},
        {"HTML…", once(Kelvo::View::exporting, {false, false, false, true})},
        {"Image", once(Kelvo::View::exporting, {false, false, false, true})},
        {"Print…", once(Kelvo::View::printing, {false, false, false, true})},
        {"Show in File Manager", {false, false, false, true}},
        {"Bold", {false, false, false, true}},
        {"Heading 3", {false, false, false, true}},
        {"Text Color", {false, false, false, true}},
        {"Callout", {false, false, false, true}},
        {"Warning", {false, false, false, true}},
        {"Insert Table", {true, true, true, true}}, // not in the enforcer's tables
        {"Close", {true, true, true, true}},
        {"Relationship Graph", {false, true, true, true}},
        {"Open Folder…", {true, true, true, true}},
        {"Quit Kelvo", {true, true, true, true}},
        {"Move to Trash", {false, false, false, true}},
        {"Keep Notes on This Computer", {true, false, true, false}},
        // No iCloud Drive here: copying there could only fail.
        {"Copy This Folder to iCloud Drive", {false, false, false, false}},
        {"Open Notes in iCloud Drive", {false, false, false, false}},
        {"Copy This Folder to This Computer…", {false, false, true, false}},
        {"Open Today's Note", {false, true, true, true}},
        {"New Document", {true, true, true, true}},
        // No updater on Linux.
        {"Check for Updates…", {false, false, false, false}},
    };
    // iCloud Drive through a fake: every folder counts as in the cloud.
    const auto arrange = [this](Scenario scenario) {
        make(false);
        // The empty hooks give their commands something to call. Without a receiver an item stays
        // disabled whatever the state, and the rows for New Folder and Rename expect true in some
        // columns.
        install({.newFolder = [] {}, .rename = [] {}});
        // The probe is set before the folder is opened, so the workspace already counts as in the
        // cloud when it is looked at. The second function reports no item states at all.
        if (scenario == iCloud)
            state->workspace().setCloudProbe(
                {[](const Platform::FileURL&) { return true; },
                 [](const QList<Platform::FileURL>&) { return QHash<QString, Editor::CloudItemState>(); }});
        if (scenario != noWorkspace)
            openLocalWorkspace();
        // The workspace was opened just above, since this scenario is not noWorkspace either.
        // Focus mode is switched on here alone, which is what the check of its mark relies on.
        if (scenario == noteOpen) {
            openNote("a.md", "# A\n");
            state->settings().setFocusMode(true);
        }
        showMenus();
    };
    for (int index = 0; index < scenarioCount; ++index) {
        SCOPED_TRACE(index);
        arrange(Scenario(index));
        // item() records a failure for a title it cannot find and returns null, so the condition
        // lets the remaining rows run instead of crashing on the missing one.
        for (const Row& row : rows)
            if (QAction* found = item(QString::fromUtf8(row.title))) {
                EXPECT_EQ(found->isEnabled(), row.on[index]) << row.title;
            }
        EXPECT_EQ(item("Focus Mode")->isChecked(), index == noteOpen);
        EXPECT_EQ(state->menuSnapshot(), Kelvo::MenuSnapshot::of(*state)) << "the report reached the state";
    }
}

TEST_F(MenuStateEnforcerTest, DailyStepsFollowWhetherADailyNoteExists)
{
    bool before = false, after = false;
    QList<int> steps;
    // A negative direction asks for the earlier note, any other for the later one. Both answers
    // are read from the variables at the time of the call.
    install({.hasDailyNote = [&](int direction) { return direction < 0 ? before : after; },
             .stepDailyNote = [&](int direction) { steps << direction; }});
    // All four combinations are tried, so an item that followed the wrong direction would show in
    // the two mixed ones. Nothing in the state changes between the rounds, so the hook has to be
    // asked again each time the menus are shown.
    for (const auto& [previous, next] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        before = previous;
        after = next;
        showMenus();
        EXPECT_EQ(item("Previous Daily Note")->isEnabled(), previous);
        EXPECT_EQ(item("Next Daily Note")->isEnabled(), next);
    }
    // The last round left both items enabled, which this needs: a QAction that was explicitly
    // disabled ignores trigger().
    item("Previous Daily Note")->trigger();
    EXPECT_EQ(steps, QList<int>{-1});
}

TEST_F(MenuStateEnforcerTest, TheThemeSubmenuChecksExactlyTheCurrentTheme)
{
    const auto copy = state->themes().duplicate(state->themes().builtIn().front().id);
    ASSERT_TRUE(copy);
    state->themes().rename(copy->id, QStringLiteral("Ink & Paper"));
    install();
    showMenus();
    QMenu* themes = submenu("Theme");
    ASSERT_NE(themes, nullptr);
    // Collects the IDs of all checked items, not just the first, so a comparison with a
    // one-element list fails both when no theme is checked and when the old mark stays beside the
    // new one. The IDs come from the actions' data, as titles may be escaped or shortened.
    const auto checkedIDs = [&] {
        QStringList ids;
        for (const QAction* action : themes->actions())
            if (action->isChecked())
                ids << action->data().toString();
        return ids;
    };
    EXPECT_EQ(checkedIDs(), QStringList{state->themes().current().id});

    // "&" shows doubled (no mnemonic) and is matched single.
    QAction* ink = item("Ink & Paper");
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->text(), QStringLiteral("Ink && Paper"));
    ink->trigger();
    showMenus();
    EXPECT_EQ(state->themes().currentID(), copy->id);
    EXPECT_EQ(checkedIDs(), QStringList{copy->id});

    // Choosing the checked theme again changes nothing and keeps its mark.
    ink->trigger();
    // A checkable QAction flips its own mark when triggered unless an exclusive group prevents it.
    // As the chosen theme is already current, the mark has to be right without any change of the
    // theme.
    showMenus();
    EXPECT_EQ(state->themes().currentID(), copy->id);
    EXPECT_EQ(checkedIDs(), QStringList{copy->id});

    // A very long name is shortened in the middle, whole in the tooltip, and
    // still checked when chosen.
    const auto longCopy = state->themes().duplicate(copy->id);
    ASSERT_TRUE(longCopy);
    // The name is 100,007 characters long, 4 + 100,000 + 3, with a distinct beginning and end so
    // that the checks below can tell which parts of it survive.
    const QString name = QStringLiteral("Long") + QString(QStringLiteral("x")).repeated(100'000) + QStringLiteral("End");
    state->themes().rename(longCopy->id, name);
    QString longID; // the save may file it under another id
    for (const Editor::KelvoTheme& theme : state->themes().themes())
        if (theme.file.name == name)
            longID = theme.id;
    ASSERT_FALSE(longID.isEmpty());
    state->themes().select(longID);
    showMenus();
    // Kept in a variable because actions() returns a list by value: begin, end and the iterator
    // found have to belong to the same list.
    const auto actions = themes->actions();
    // Searched by ID, since the displayed title is shortened and no longer equals the name.
    const auto found = std::find_if(actions.begin(), actions.end(),
                                    [&](const QAction* action) { return action->data() == longID; });
    ASSERT_NE(found, actions.end());
    EXPECT_LE((*found)->text().size(), 80);
    EXPECT_TRUE((*found)->text().startsWith(QStringLiteral("Longxx")));
    EXPECT_TRUE((*found)->text().endsWith(QStringLiteral("xxEnd")));
    EXPECT_EQ((*found)->toolTip(), name);
    EXPECT_EQ(checkedIDs(), QStringList{longID});
    // The menu takes its width from its widest item, so an unshortened title would show up here
    // even if the text checks missed it.
    EXPECT_LT(themes->sizeHint().width(), 1000);
}

// A theme whose file cannot be read is listed, marked broken with its
// problem, and cannot be chosen; once mended it is an ordinary item again.
TEST_F(MenuStateEnforcerTest, ABrokenThemeIsMarkedAndCannotBeChosen)
{
    const QString file = state->themes().directory().appending(QStringLiteral("typo.json")).path();
    // The JSON breaks off after the key, so it cannot be parsed. With no name to be had from it,
    // the item's title is built from the file's base name, "typo".
    KelvoStateTest::writeFile(file, "{ \"name\": ");
    state->themes().reload();
    install();
    showMenus();
    QAction* typo = item("typo (Broken)");
    ASSERT_NE(typo, nullptr);
    EXPECT_FALSE(typo->isEnabled());
    EXPECT_EQ(typo->toolTip(), state->themes().theme(QStringLiteral("typo"))->problem);
    EXPECT_TRUE(submenu("Theme")->toolTipsVisible());
    const QString before = state->themes().currentID();
    // The item is disabled, so the trigger has to leave the current theme as it was.
    typo->trigger();
    EXPECT_EQ(state->themes().currentID(), before);

    KelvoStateTest::writeFile(file, "{ \"name\": \"Typo Mended\" }");
    state->themes().reload();
    showMenus();
    // Looked up anew by the name now read from the file, as the title "typo (Broken)" no longer
    // applies.
    QAction* mended = item("Typo Mended");
    ASSERT_NE(mended, nullptr);
    EXPECT_TRUE(mended->isEnabled());
    mended->trigger();
    // The ID still comes from the file name, not from the name inside, so mending the file did not
    // change it.
    EXPECT_EQ(state->themes().currentID(), QStringLiteral("typo"));
}

TEST_F(MenuStateEnforcerTest, OpenRecentShowsTheRecentNotesAndClears)
{
    install();
    showMenus();
    QMenu* recents = submenu("Open Recent");
    ASSERT_NE(recents, nullptr);
    // The separator and Clear are there even when the list is empty; a placeholder item takes the
    // place of the notes.
    EXPECT_EQ(titles(*recents), (QStringList{"No Recent Notes", "—", "Clear"}));

    for (const char* name : {"one.md", "two.md", "three.md"}) {
        // The file has to exist before the menu is shown, because notes missing on disk are left
        // out of the list.
        KelvoStateTest::writeFile(path(name), "# x\n");
        state->updateSession([&](Editor::WorkspaceSession& session) { session.addRecent(url(name)); });
    }
    showMenus();
    EXPECT_EQ(titles(*recents), (QStringList{"three.md", "two.md", "one.md", "—", "Clear"}));
    EXPECT_TRUE(item("Clear")->isEnabled());
    EXPECT_EQ(item("two.md")->toolTip(), path("two.md"));

    // Shown again without a change: the very same items.
    const QList<QAction*> shown = recents->actions();
    showMenus();
    EXPECT_EQ(recents->actions(), shown);

    // Deleted behind Kelvo's back, with no change the state announces: the
    // menu looks for its notes as it opens, and the note is gone from it.
    ASSERT_TRUE(QFile::remove(path("one.md")));
    showMenus();
    // Here the list does change although the session still holds "one.md", so keeping the items
    // must not depend on the state's announcements alone.
    EXPECT_EQ(titles(*recents), (QStringList{"three.md", "two.md", "—", "Clear"}));

    item("two.md")->trigger();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->file().url(), url("two.md"));

    item("Clear")->trigger();
    showMenus();
    EXPECT_EQ(titles(*recents), (QStringList{"No Recent Notes", "—", "Clear"}));
    // Clear depends on there being notes to clear: it was enabled with three in the list and goes
    // back to disabled together with the placeholder.
    EXPECT_FALSE(item("Clear")->isEnabled());
    EXPECT_FALSE(item("No Recent Notes")->isEnabled());
}

// Another interface language through a small string table: items are found
// by their displayed titles, while the dump's "Save" finds nothing.
TEST_F(MenuStateEnforcerTest, InJapaneseItemsAreFoundByTheirDisplayedTitles)
{
    const QHash<QString, QString> japanese = {
        {"Save", "保存"},
        {"Bold", "太字"},
        {"Open Recent", "最近使ったノート"},
        {"No Recent Notes", "最近使ったノートはありません"},
        {"Clear", "消去"},
        {"Theme", "テーマ"},
        {"Heading %lld", "見出し %lld"},
        {"Focus Mode", "集中モード"},
    };
    // The key is looked up first and the arguments are filled in afterwards, so "Heading %lld"
    // becomes "見出し %lld" and then "見出し 1". A key missing from the table stands for itself. The
    // table is captured by value because the menu bar belongs to the fixture and outlives this
    // local variable.
    install({.localize = [japanese](const QString& key, const QVariantList& arguments) {
        return Editor::Localized::format(japanese.value(key, key), arguments);
    }});
    showMenus();
    EXPECT_FALSE(item("保存")->isEnabled());
    EXPECT_FALSE(item("太字")->isEnabled());
    EXPECT_FALSE(item("見出し 1")->isEnabled());
    EXPECT_EQ(titles(*submenu("最近使ったノート")), (QStringList{"最近使ったノートはありません", "—", "消去"}));
    // The record for Save goes by the English title, which no item displays here, so it is empty
    // although 保存 itself was found and decided. The value is static, so this also shows that a
    // result from an earlier menu bar does not linger.
    EXPECT_EQ(MenuStateEnforcer::lastSaveEnabled, std::nullopt);

    // No workspace is open in this test, so the note alone enables the items below.
    openNote("a.md", "# A\n");
    state->settings().setFocusMode(true);
    showMenus();
    EXPECT_TRUE(item("保存")->isEnabled());
    EXPECT_TRUE(item("太字")->isEnabled());
    EXPECT_TRUE(item("見出し 1")->isEnabled());
    EXPECT_TRUE(item("集中モード")->isChecked());
    EXPECT_EQ(MenuStateEnforcer::lastSaveEnabled, std::nullopt);
}

} // namespace
