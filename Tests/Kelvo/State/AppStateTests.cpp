// The state object itself: construction, announcements, the debounced
// reactions, the installed closures and the quit command.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Kelvo/Find/FindController.h"
#include "Support/Waiting.h"

#include <Kelvo/DocumentIndex/DocumentIndex.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/FileListModels/TemplatePickerModel.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>

#include <Editor/Model/MarkdownDrop.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QSignalSpy>

using namespace KelvoStateTest;
using Kelvo::AppState;

using AppStateObjectTest = AppStateTest;

// Exercises the state object as a whole, with real files in a temporary folder and a scheduler
// that moves only when a test advances it, so a delay can be checked a millisecond before its end
// and at its end. The fixture makes a state that does not restore a session before each test;
// tests about settings or session saving call make again, which replaces that state. Signal spies
// count what is announced, and clearing a spy starts a new count after the setup steps.
TEST_F(AppStateObjectTest, WithoutRestoringNothingIsRestoredOrSaved)
{
    EXPECT_EQ(state->session(), Editor::WorkspaceSession::empty());
    EXPECT_FALSE(state->persistsSession());
    // A state made without restoring does not persist either, so the request is dropped instead of
    // waiting for a timer.
    state->scheduleSessionSave();
    EXPECT_FALSE(state->hasSessionSavePending());
    EXPECT_FALSE(state->workspace().root().has_value());
    EXPECT_EQ(state->writer().label(), "org.kelvo.note-write");
    EXPECT_TRUE(state->tags().names().isEmpty());
    EXPECT_FALSE(state->tags().isScanning());
}

TEST_F(AppStateObjectTest, OnlyARealChangeIsAnnouncedAndOnlyARealSwitchRunsItsEffects)
{
    QSignalSpy announcements(state.get(), &AppState::aboutToChange);
    QSignalSpy searchShown(&state->sidebar(), &Kelvo::SidebarState::isSearchVisibleChanged);
    state->sidebar().setSearchVisible(false); // an equal value says nothing
    EXPECT_EQ(announcements.count(), 0);
    EXPECT_EQ(searchShown.count(), 0);
    state->sidebar().setSearchVisible(true);
    // One change gives one general announcement and one signal of the part that changed.
    EXPECT_EQ(announcements.count(), 1);
    EXPECT_EQ(searchShown.count(), 1);

    // A status message is news each time; the same alert raised twice is two alerts.
    QSignalSpy messages(&state->statusLine(), &Kelvo::StatusLine::messageChanged);
    QSignalSpy alerts(&state->pendingAlert(), &Kelvo::PendingAlert::alertChanged);
    // Each pass builds a new AppAlert with an id of its own. The two compare equal, so a setter
    // that skipped equal alerts would swallow the second one.
    for (int time = 0; time < 2; ++time) {
        state->statusLine().setMessage(QStringLiteral("Disk full"));
        state->pendingAlert().setAlert(Kelvo::AppAlert("Could Not Save Document", QString("Disk full")));
    }
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(alerts.count(), 2);
    const auto shown = state->pendingAlert().alert();
    announcements.clear();
    // This is the very alert already shown, with the same id, so setting it again is no news. An
    // update that leaves the session as it was is silent too.
    state->pendingAlert().setAlert(shown);
    state->updateSession([](Editor::WorkspaceSession&) {});
    EXPECT_EQ(announcements.count(), 0);
    EXPECT_EQ(alerts.count(), 2);

    auto* note = openNote("Plan.md", "Plan\n");
    // An open completion panel and a waiting reveal are what a switch of notes clears, so they
    // show whether its effects ran.
    state->wikiCompletion().show();
    state->reveals().request(MarkdownEngine::EditorReveal::heading("Intro"));
    announcements.clear();
    state->setActiveID(note->id()); // already the active note
    EXPECT_EQ(announcements.count(), 0);
    EXPECT_TRUE(state->wikiCompletion().isVisible());
    EXPECT_TRUE(state->reveals().hasPending());

    state->setActiveID(std::nullopt);
    // The exact number of announcements is left open, since a real switch changes several things
    // at once.
    EXPECT_GE(announcements.count(), 1);
    EXPECT_FALSE(state->wikiCompletion().isVisible());
    EXPECT_FALSE(state->reveals().hasPending());
    EXPECT_FALSE(state->actions().fileURL.has_value());
    state->setActiveID(note->id());
    // The actions follow the active note: they lose their file when none is active and get it back
    // with the note.
    EXPECT_EQ(state->actions().fileURL, note->url());
    EXPECT_EQ(state->actions().proxy, &state->editor());
}

TEST_F(AppStateObjectTest, AlertsSayingTheSameThingAreEqual)
{
    const Kelvo::AppAlert a("Could Not Save Document", QString("Disk full"));
    const Kelvo::AppAlert b("Could Not Save Document", QString("Disk full"));
    // Equality looks at what the alert says and leaves the id out; an alert without a message
    // still differs from one with a message.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Kelvo::AppAlert("Could Not Save Document", std::nullopt));
}

// Settings that cannot be read are kept aside and said once: the next start
// finds a fresh file and says nothing.
TEST_F(AppStateObjectTest, UnreadableSettingsAreKeptAsideAndSaidOnce)
{
    // The first state goes before the file is overwritten, so the next one meets the broken text
    // when it starts. The JSON stops after a comma and cannot be parsed.
    state.reset();
    writeFile(path(".defaults.json"), "{ \"editorFontSize\": 18.0, ");
    make(false);
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Kelvo Could Not Read Its Settings");
    // The kept file's name starts with a dot, so QDir lists it only with the Hidden filter.
    const QStringList kept = QDir(folder.path()).entryList({".defaults.json.unreadable-*"}, QDir::Hidden | QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(*state->pendingAlert().alert()->message, "“.defaults.json” could not be read. The file is not a JSON object. Kelvo "
                                        "started with the default settings and kept the file as “"
                                            + kept.first() + "”.");
    // The unreadable text is kept exactly as it was, so the user can still repair it by hand.
    EXPECT_EQ(readFile(path(kept.first())), "{ \"editorFontSize\": 18.0, ");
    make(false);
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

TEST_F(AppStateObjectTest, BurstOfWorkspaceChangesGivesOneReactionAfterTheLast)
{
    // Only a state that persists its session can have a save pending, and that pending save is the
    // sign of the reaction here.
    make(true);
    advance(2.0); // the default folder opened at start settles first
    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    writeFile(path("Notes/One.md"), "One\n");
    state->workspace().open(url("Notes"));
    state->quickOpen().show();
    // Counted before the second note is written, to show later that the list stays as it was until
    // the reaction runs.
    const int listed = state->quickOpen().files().size();
    writeFile(path("Notes/Two.md"), "Two\n");
    for (int change = 0; change < 5; ++change) {
        // Alternating the two notes makes every selection a real change. Each comes 0.3 s after
        // the last, inside the 0.6 s wait, so the wait starts over each time.
        state->workspace().select(url(change % 2 ? "Notes/One.md" : "Notes/Two.md"));
        advance(0.3);
        EXPECT_FALSE(state->hasSessionSavePending()) << change;
    }
    // The rescan counts as a change too. 0.899 s after the last selection nothing has run yet,
    // because the 0.6 s are counted from here.
    state->workspace().rescan();
    advance(0.599);
    EXPECT_FALSE(state->hasSessionSavePending());
    EXPECT_EQ(state->quickOpen().files().size(), listed);
    advance(0.001);
    EXPECT_TRUE(state->hasSessionSavePending());
    EXPECT_EQ(state->quickOpen().files().size(), 2); // re-ranked while the panel shows
}

TEST_F(AppStateObjectTest, DroppedFoldersAndNotesOpenInOrder)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    writeFile(path("Notes/One.md"), "One\n");
    // The order matters: the folder becomes the workspace first, then the note inside it is opened
    // and made active.
    Editor::MarkdownDrop::openFiles()({QUrl::fromLocalFile(path("Notes")), QUrl::fromLocalFile(path("Notes/One.md"))});
    EXPECT_EQ(state->workspace().root(), url("Notes"));
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/One.md"));
    EXPECT_EQ(state->index().files().size(), 1);
}

TEST_F(AppStateObjectTest, WikiLinkOpensTheNoteAndQueuesOnlyARealHeading)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    writeFile(path("Notes/Garden.md"), "Garden\n## Seeds\n");
    state->openWorkspace(url("Notes"));
    EXPECT_FALSE(state->openWikiLink("Nowhere"));
    // A heading of blanks counts as no heading: the note opens, but no reveal is queued to wait
    // for a place that does not exist.
    EXPECT_TRUE(state->openWikiLink("Garden", QString("  ")));
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Garden.md"));
    EXPECT_FALSE(state->reveals().hasPending());
    // The lower-case name still finds Garden.md.
    EXPECT_TRUE(state->openWikiLink("garden", QString("Seeds")));
    EXPECT_TRUE(state->reveals().hasPending()); // waits for an editor showing the note
}

TEST_F(AppStateObjectTest, QuitWithAPanelOpenClosesItAndTerminatesLater)
{
    state->find().setFindVisible(true);
    state->quit();
    // The panel closes at once, while the request to terminate waits for quitPanelDelay.
    EXPECT_FALSE(state->find().isFindVisible());
    EXPECT_TRUE(state->isQuitting());
    // A second request that got through would show as a second termination below.
    state->quit(); // ignored while one is under way
    advance(AppState::quitPanelDelay - 0.001);
    EXPECT_EQ(terminations, 0);
    advance(0.001);
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppStateObjectTest, TemplatePickerCreatesANoteFromTheChosenTemplate)
{
    ASSERT_TRUE(QDir(folder.path()).mkpath("Notes/Templates"));
    writeFile(path("Notes/Templates/Meeting.md"), "# {{title}}\nAgenda\n");
    writeFile(path("Notes/Plan.md"), "Plan\n");
    state->openWorkspace(url("Notes"));
    // Only the note in the Templates folder is offered; Plan.md beside that folder is not.
    const auto templates = state->templatePicker().listFiles();
    ASSERT_EQ(templates.size(), 1);
    state->templatePicker().show(Kelvo::TemplatePickerModel::Purpose::newNote);
    state->templatePicker().choose(templates.first());
    ASSERT_NE(state->activeDocument(), nullptr);
    // The new note takes the template's name.
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Meeting.md"));
    EXPECT_EQ(state->activeDocument()->text(), "# Meeting\nAgenda\n");
    // No time was advanced, so the new note is on disk as soon as it is created and does not
    // depend on an autosave.
    EXPECT_EQ(readFile(path("Notes/Meeting.md")), "# Meeting\nAgenda\n");
}

TEST_F(AppStateObjectTest, FolderSearchSeesTheUnsavedTextOfOpenNotes)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("Notes"));
    writeFile(path("Notes/Plan.md"), "Plan\nold");
    // The link lies beside the workspace folder, so Plan.md gets a second spelling without being
    // listed twice.
    ASSERT_TRUE(QFile::link(path("Notes"), path("Link")));
    state->openWorkspace(url("Notes"));
    auto* note = state->open(url("Link/Plan.md"), true);
    ASSERT_NE(note, nullptr);
    note->setText("Plan\nunsaved");
    const auto texts = state->folderSearch().textOverrides();
    ASSERT_EQ(texts.size(), 1);
    // Keyed by the resolved path, whichever spelling the note was opened by.
    EXPECT_EQ(texts.value(QFileInfo(path("Notes/Plan.md")).canonicalFilePath()), "Plan\nunsaved");
    EXPECT_EQ(state->folderSearch().listFiles().size(), 1);
}

// A note too large to read in the open folder: opening it is refused with
// the reason, and the folder's scans leave it out with one word in the
// status line.
namespace {

class OversizedNoteTest : public KelvoStateTest::AppStateTest {
protected:
    // The base set-up must run first, since it makes the state. A failed ASSERT in here makes
    // GoogleTest skip the test body.
    void SetUp() override
    {
        AppStateTest::SetUp();
        ASSERT_TRUE(QDir(folder.path()).mkpath(u"Notes"_qs));
        KelvoStateTest::writeFile(path(u"Notes/Home.md"_qs), "# Home\n\n#tagged [[huge]]\n");
        // A gigabyte, sparse: made at once, and never read.
        QFile huge(path(u"Notes/huge.md"_qs));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // The tag in the first lines would match the search below if the file were read after all.
        huge.write("# huge\n\n#tagged\n");
        ASSERT_TRUE(huge.resize(qint64(1) << 30));
    }
};

} // namespace

TEST_F(OversizedNoteTest, OpeningIsRefusedWithTheReasonAndTheScansSayTheyLeaveItOut)
{
    state->openWorkspace(url(u"Notes"_qs));
    EXPECT_EQ(state->open(url(u"Notes/huge.md"_qs), true), nullptr);
    ASSERT_TRUE(state->pendingAlert().alert());
    EXPECT_EQ(state->pendingAlert().alert()->title, u"Could Not Open Document"_qs);
    EXPECT_EQ(state->pendingAlert().alert()->message.value_or(QString()),
              u"“huge.md” is larger than 100 MB, too large for Kelvo to read."_qs);
    EXPECT_TRUE(state->documents().isEmpty());

    // The folder search meets it.
    state->statusLine().setMessage({});
    state->folderSearch().setQuery(u"tagged"_qs);
    // Work scheduled on the manual clock starts only when the clock moves, so every poll advances
    // it by a second while waiting in real time for the result.
    EXPECT_TRUE(KelvoTest::waitUntil([&] {
        advance(1);
        return state->statusLine().messageText().contains(u"huge.md"_qs);
    })) << state->statusLine().messageText().toStdString();
    EXPECT_EQ(state->statusLine().messageText(),
              u"“huge.md” is larger than 100 MB: search, links, tags and the graph leave it out."_qs);
}
