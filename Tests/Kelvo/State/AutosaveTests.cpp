// The road from a keystroke to the disk: settle, autosave, the writer's
// outcomes, and the takeovers by close, Save As and quit. No note is lost.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <random>
#include <thread>

using namespace KelvoStateTest;
using Kelvo::AppState;

using AutosaveTest = AppStateTest;

// Follows edits through two timed stages and a writer that works off the main thread. runAutosave
// moves the clock past the settle time and the autosave delay, which starts a write, and deliver
// lets its completion take effect. To catch a write half way, a test holds the latch, waits until
// the write has entered it, changes the note or the file, and releases it. Close, Save As, save
// and quit do not wait for the clock: they take over a held write and finish within the call. A
// note stays dirty for as long as its text differs from the last text known to be saved.
TEST_F(AutosaveTest, SettlesAfter150MillisecondsThenWaitsTheAutosaveDelay)
{
    auto* note = openNote("Plan.md", "# Plan\n");
    ASSERT_NE(note, nullptr);
    // A burst of typing: nothing settles while changes keep coming.
    for (int key = 0; key < 10; ++key) {
        // Keys come 0.1 s apart, less than the 0.15 s settle time, so each one starts the wait
        // again.
        note->setText(note->text() + "x");
        advance(0.1);
    }
    EXPECT_FALSE(state->documentsController().hasAutosavePending(note->id()));
    // 0.1 s have passed since the last key, so this makes 0.149 s and the next step makes exactly
    // 0.150 s.
    advance(0.049);
    EXPECT_FALSE(state->documentsController().hasAutosavePending(note->id()));
    advance(0.001);
    ASSERT_TRUE(state->documentsController().hasAutosavePending(note->id()));

    // The autosave delay runs from the moment the text settled, not from the last key.
    advance(state->settings().autoSaveDelay() - 0.001);
    EXPECT_FALSE(state->documentsController().hasPendingWrite(note->id()));
    advance(0.001);
    EXPECT_TRUE(state->documentsController().hasPendingWrite(note->id()));
    deliver();
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nxxxxxxxxxx");
    EXPECT_FALSE(note->isDirty());
    EXPECT_FALSE(state->documentsController().hasAutosavePending(note->id()));
    EXPECT_FALSE(state->statusLine().message().has_value()); // autosaves are silent
}

TEST_F(AutosaveTest, AutosaveDelayBelowHalfASecondIsRaisedToIt)
{
    state->settings().setAutoSaveDelay(0);
    auto* note = openNote("Plan.md", "Plan\na");
    note->setText("Plan\nab");
    // If the setting of 0 were taken as it stands, the write would be on its way as soon as the
    // text settled; instead it starts 0.5 s later.
    advance(AppState::textSettleDelay + 0.499);
    EXPECT_FALSE(state->documentsController().hasPendingWrite(note->id()));
    advance(0.001);
    EXPECT_TRUE(state->documentsController().hasPendingWrite(note->id()));
    deliver();
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nab");
}

TEST_F(AutosaveTest, WithAutosaveOffTheCaretIsStillRemembered)
{
    state->settings().setAutoSave(false);
    auto* note = openNote("Plan.md", "Plan\nabc");
    note->setCaret(2);
    note->setText("Plan\nabcd");
    runAutosave();
    EXPECT_FALSE(state->documentsController().hasPendingWrite(note->id()));
    // The caret reaches the session although no write ever starts, so remembering it must not hang
    // on a save.
    EXPECT_EQ(state->session().caret(url("Plan.md")), 2);
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nabc");
}

TEST_F(AutosaveTest, DiskFullKeepsTheNoteDirtyOpenAndRefusesToQuit)
{
    auto* note = openNote("Plan.md", "Plan\nold");
    diskFull = true;
    note->setText("Plan\nnew words");
    runAutosave();
    deliver();
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Save Document");
    EXPECT_TRUE(state->pendingAlert().alert()->message->contains("enough space"));
    EXPECT_TRUE(note->isDirty());
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nold");

    // Cleared so that the alert below can only come from the refused close.
    state->pendingAlert().setAlert(std::nullopt);
    // Close tries to save first. Since that fails, it returns false and leaves the note open with
    // its text.
    EXPECT_FALSE(state->close(note));
    EXPECT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->documents(), (QList<Kelvo::OpenDocument*>{note}));

    state->quit();
    EXPECT_EQ(terminations, 0);
    // The quitting flag must fall back after a refusal; a second quit is ignored while one is
    // under way, so the later attempt would otherwise do nothing.
    EXPECT_FALSE(state->isQuitting());
    EXPECT_TRUE(note->isDirty());
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nold");

    // Room again: a later quit writes the note and goes ahead.
    diskFull = false;
    // This quit saves within the call: neither the clock nor the writer's completions are moved
    // before the file is checked.
    state->quit();
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nnew words");
}

TEST_F(AutosaveTest, FileChangedElsewhereRaisesOneConflictAndKeepsTheirText)
{
    auto* note = openNote("Plan.md", "Plan\nours");
    note->setText("Plan\nours, edited");
    // Only the settle time passes here, so the file changes while the autosave is waiting and
    // before its write begins.
    advance(AppState::textSettleDelay);
    writeElsewhere(path("Plan.md"), "theirs");
    runAutosave();
    deliver();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const auto first = state->pendingConflict().conflict()->id;
    EXPECT_EQ(state->pendingConflict().conflict()->otherText, "theirs");
    EXPECT_EQ(readFile(path("Plan.md")), "theirs");
    EXPECT_TRUE(note->isDirty());
    // No retry is scheduled: the other text stays on disk until the user decides or edits again.
    EXPECT_FALSE(state->documentsController().hasAutosavePending(note->id()));

    // Another attempt meets the same conflict; the first one stays shown.
    note->setText("Plan\nours, edited again");
    runAutosave();
    deliver();
    EXPECT_EQ(state->pendingConflict().conflict()->id, first);
    EXPECT_EQ(readFile(path("Plan.md")), "theirs");
}

TEST_F(AutosaveTest, HeldWriteTakenOverAfterAChangeElsewhereStopsCloseSaveAsAndQuit)
{
    // Each entry takes over a write that is already under way and must answer false once that
    // write has met the conflict.
    const std::vector<std::pair<const char*, std::function<bool(AppState&, Kelvo::OpenDocument*)>>> takeovers{
        {"close", [](AppState& state, Kelvo::OpenDocument* note) { return state.close(note); }},
        {"save as", [this](AppState& state, Kelvo::OpenDocument* note) { return state.saveAs(note, url("Copy.md")); }},
        {"terminate", [](AppState& state, Kelvo::OpenDocument*) { return state.prepareToTerminate(); }},
    };
    for (const auto& [name, takeOver] : takeovers) {
        // A new state and latch for each round, so the latch counts its entries from one again.
        // The folder stays the same, and openNote puts the original text back.
        make(false);
        auto* note = openNote("Plan.md", "Plan\nours");
        latch->hold();
        note->setText("Plan\nours, edited");
        runAutosave();
        // The file may change only after the write is inside the latch, otherwise the round would
        // not test a write caught on its way.
        ASSERT_TRUE(latch->waitUntilEntered(1)) << name;
        writeElsewhere(path("Plan.md"), "theirs");

        // The takeover blocks this thread until the writer is done, so another thread has to open
        // the latch, and only once that wait has begun. Released earlier, the write could finish
        // before anything took it over.
        std::thread releaser = latch->releaseOnceWaitedFor(state->writer());
        // An EXPECT and not an ASSERT: leaving the test here would destroy a thread that is not
        // joined, which ends the process.
        EXPECT_FALSE(takeOver(*state, note)) << name;
        releaser.join();
        ASSERT_TRUE(state->pendingConflict().conflict().has_value()) << name;
        const auto conflict = state->pendingConflict().conflict()->id;
        EXPECT_EQ(readFile(path("Plan.md")), "theirs") << name;
        EXPECT_FALSE(QFileInfo::exists(path("Copy.md"))) << name;
        EXPECT_TRUE(note->isDirty()) << name;
        // The held write did not land, so its text must not be recorded as saved.
        EXPECT_EQ(note->savedText(), "Plan\nours") << name;
        EXPECT_EQ(state->documents().size(), 1) << name;

        deliver(); // the taken-over write's late completion changes nothing
        EXPECT_EQ(state->pendingConflict().conflict()->id, conflict) << name;
        EXPECT_EQ(readFile(path("Plan.md")), "theirs") << name;
    }
}

TEST_F(AutosaveTest, HeldWriteThatLandsIsTakenAsSavedByClose)
{
    auto* note = openNote("Plan.md", "Plan\none");
    latch->hold();
    note->setText("Plan\ntwo");
    runAutosave();
    ASSERT_TRUE(latch->waitUntilEntered(1));
    // The held write carries "two", while the note already says "three".
    note->setText("Plan\nthree");
    std::thread releaser = latch->releaseOnceWaitedFor(state->writer());
    // Close takes the landed "two" as the saved version, then writes "three" over it. Without the
    // first step the file would look changed by someone else, and a conflict would stop the close.
    EXPECT_TRUE(state->close(note));
    releaser.join();
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nthree");
    EXPECT_TRUE(state->documents().isEmpty());
    deliver();
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

TEST_F(AutosaveTest, DeletedNoteIsWrittenAgainButAnUnreadableChangeIsLeftAlone)
{
    auto* note = openNote("Plan.md", "Plan\nkept");
    // A file that is gone holds no other text to protect, so the autosave creates it again instead
    // of raising a conflict.
    ASSERT_TRUE(QFile::remove(path("Plan.md")));
    note->setText("Plan\nkept and more");
    runAutosave();
    deliver();
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nkept and more");
    EXPECT_FALSE(note->isDirty());

    ASSERT_TRUE(QFile::remove(path("Plan.md")));
    // A folder under the note's name exists but cannot be read as text. What is there is unknown,
    // so it is neither replaced nor offered as a conflict.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Plan.md"));
    note->setText("Plan\nkept, once more");
    runAutosave();
    deliver();
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_TRUE(state->pendingAlert().alert()->message->contains("changed on disk and could not be read"));
    EXPECT_TRUE(QFileInfo(path("Plan.md")).isDir());
    EXPECT_TRUE(note->isDirty());

    // The synchronous save refuses it the same way.
    state->pendingAlert().setAlert(std::nullopt);
    EXPECT_FALSE(state->save(note, false));
    EXPECT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_TRUE(QFileInfo(path("Plan.md")).isDir());
}

TEST_F(AutosaveTest, ChangeWhileAWriteIsOnItsWayIsWrittenAgainWithoutAConflict)
{
    // Opened without being selected, so its saves are counted in otherNotesSaved.
    auto* note = openNote("Plan.md", "Plan\na", false);
    latch->hold();
    note->setText("Plan\nab");
    runAutosave();
    ASSERT_TRUE(latch->waitUntilEntered(1));
    note->setText("Plan\nabc");
    runAutosave();
    // The second autosave falls due while the first write is held. No second write starts beside
    // it; the wish is noted and carried out by the first one's completion.
    EXPECT_TRUE(state->documentsController().isWriteAgainRequested(note->id()));

    latch->release();
    deliverCompletions(state->writer()); // the first completion starts the second write at once
    // What counts as saved is the text that write carried, not the text the note has by now, so
    // the note is still dirty.
    EXPECT_EQ(note->savedText(), "Plan\nab");
    EXPECT_TRUE(state->documentsController().hasPendingWrite(note->id()));
    deliver();
    // The second write has to be compared with the file the first one left behind; compared with
    // the file as it was opened, it would take Kelvo's own save for a foreign change.
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nabc");
    EXPECT_FALSE(note->isDirty());
    EXPECT_EQ(state->otherNotesSaved(), 2); // saves of a note that is not active are counted
}

TEST_F(AutosaveTest, StaleCompletionsAreDropped)
{
    // A newer write: the synchronous save takes over the held one, then a
    // new autosave starts another; the old completion counts for nothing.
    auto* note = openNote("Plan.md", "Plan\na", false);
    latch->hold();
    note->setText("Plan\nab");
    runAutosave();
    ASSERT_TRUE(latch->waitUntilEntered(1));
    // Needed because the synchronous save waits for the held write on this thread.
    std::thread releaser = latch->releaseOnceWaitedFor(state->writer());
    EXPECT_TRUE(state->save(note, false));
    releaser.join();
    note->setText("Plan\nabc");
    runAutosave();
    deliver();
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nabc");
    EXPECT_EQ(state->otherNotesSaved(), 2); // the sync save and the newer write, not the stale one
    EXPECT_FALSE(note->isDirty());

    // A note forgotten while its write was held.
    latch->hold();
    note->setText("Plan\nabcd");
    runAutosave();
    // The latch's count runs on from the earlier writes of this state; holding it again does not
    // set it back.
    ASSERT_TRUE(latch->waitUntilEntered(3));
    // The state lets go of the note while its write is still held, so the completion finds no note
    // to update: it must neither count a save nor raise an alert.
    state->detach(note);
    latch->release();
    deliver();
    EXPECT_EQ(state->otherNotesSaved(), 2);
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}

TEST_F(AutosaveTest, NothingIsWrittenWhileAnInputMethodComposes)
{
    writeFile(path("Other.md"), "other");
    auto* note = openNote("Plan.md", "Plan\na");
    MarkdownEngine::MarkdownEditorView view(MarkdownEngine::MarkdownEditorConfiguration::default_(), note->id());
    view.setText(note->text());
    // The state learns of the composition through the attached editor, so the view is made with
    // the note's own id.
    state->editor().attach(&view);
    // From here to the matching end the text may hold half-composed characters, so autosave, save
    // and opening another note all have to wait.
    view.textView().beginInputTransaction();
    note->setText("Plan\nab");
    runAutosave();
    EXPECT_FALSE(state->documentsController().hasPendingWrite(note->id()));
    EXPECT_TRUE(state->documentsController().hasAutosavePending(note->id())); // tried again after the full delay
    EXPECT_FALSE(state->save(note, false));
    EXPECT_FALSE(state->open(url("Other.md"), true));
    EXPECT_EQ(state->statusLine().message(), "Finish the current input before switching documents.");

    view.textView().endInputTransaction();
    // The autosave delay alone is enough: the text settled long ago, and the refused attempt has
    // already scheduled the next one.
    advance(state->settings().autoSaveDelay());
    deliver();
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nab");
}

TEST_F(AutosaveTest, RandomTypingSavingAndWaitingNeverLoseTheText)
{
    // A fixed seed gives the same steps on each run, so the round and step printed by a failure
    // lead back to the same sequence.
    std::mt19937 random(2026);
    for (int round = 0; round < 6; ++round) {
        make(false);
        auto* note = openNote("Plan.md", "Plan\n");
        for (int step = 0; step < 60; ++step) {
            // Two of the six cases type, so the text tends to grow, while the others delete, wait,
            // deliver or save. Any of them may meet a write that is still on its way.
            switch (random() % 6) {
            case 0:
            case 1:
                note->setText(note->text() + QChar(char16_t(u'a' + random() % 26)));
                break;
            case 2:
                // The first five characters, "Plan" and its line break, are never removed: at size
                // 5 nothing is chopped, at size 6 one character goes.
                note->setText(note->text().chopped(note->text().size() > 5 ? 1 : 0));
                break;
            case 3:
                // Waits run from 0 to 2.9 s. With the settle time of 0.15 s and the default delay
                // of 2 s, a wait of 2.2 s or more after an edit starts a write, while shorter ones
                // leave it pending.
                advance(0.1 * double(random() % 30));
                break;
            case 4:
                deliver();
                break;
            case 5:
                EXPECT_TRUE(state->save(note, false)) << round << ":" << step;
                break;
            }
            // Holds after every step, whatever is pending: a note is dirty exactly when its text
            // differs from the saved text.
            ASSERT_EQ(note->isDirty(), note->text() != note->savedText()) << round << ":" << step;
        }
        const QString last = note->text();
        // Nothing is advanced or delivered first, so the quit itself has to deal with a waiting
        // autosave or a write under way.
        EXPECT_TRUE(state->prepareToTerminate()) << round;
        EXPECT_EQ(readFile(path("Plan.md")), last) << round;
        EXPECT_FALSE(state->pendingConflict().conflict().has_value()) << round;
        // Completions that arrive after the quit's own save must not put an older text back as the
        // saved one.
        deliver();
        EXPECT_EQ(note->savedText(), last) << round;
    }
}

// When the system ends Kelvo (SIGTERM, the session's end) and a note cannot
// be saved, the refusal is followed by a kill: the unsaved text goes to a
// file in Kelvo's data folder first, one file a note, rewritten at each
// refusal, and removed once the note is saved after all. A user's own Quit
// that is refused keeps nothing: Kelvo stays and says why.
TEST_F(AutosaveTest, AnEndTheSystemAsksForThatIsRefusedKeepsTheUnsavedTextFirst)
{
    using Kelvo::AppDelegate;
    auto* note = openNote("Plan.md", "Plan\nold");
    diskFull = true;
    note->setText("Plan\nnew words");
    // This local name hides the fixture's temporary folder; path() still points into the fixture's
    // own. The kept text goes to the support folder, which is new for each test.
    const QString folder = Kelvo::AppState::keptUnsavedTextFolder().path();
    const QString kept = folder + "/Plan.md";

    EXPECT_FALSE(AppDelegate::applicationShouldTerminate(*state, AppDelegate::Requester::user));
    EXPECT_FALSE(QFile::exists(kept)) << "a refused Quit keeps nothing";

    EXPECT_FALSE(AppDelegate::applicationShouldTerminate(*state, AppDelegate::Requester::system));
    // The simulated full disk only affects the write step for notes, so the kept copy can still be
    // written while the note itself cannot.
    EXPECT_EQ(readFile(kept), "Plan\nnew words");
    EXPECT_TRUE(state->statusLine().messageText().contains(kept)) << qPrintable(state->statusLine().messageText());
    note->setText("Plan\nnewer words");
    // No time passes after the edit, so the text kept is the note's current one and not the last
    // that settled.
    EXPECT_FALSE(AppDelegate::applicationShouldTerminate(*state, AppDelegate::Requester::system));
    EXPECT_EQ(readFile(kept), "Plan\nnewer words");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Plan.md"}) << "rewritten, not added to";
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nold");

    // Saved after all: what was kept is stale and goes.
    diskFull = false;
    // The same request now saves the note and is granted, which is also the moment the kept copy
    // is removed.
    EXPECT_TRUE(AppDelegate::applicationShouldTerminate(*state, AppDelegate::Requester::system));
    EXPECT_EQ(readFile(path("Plan.md")), "Plan\nnewer words");
    EXPECT_FALSE(QFile::exists(kept));
}

// The next launch offers what was kept, once: an alert names the file, which
// moves aside where it stays for the user.
TEST_F(AutosaveTest, TheNextLaunchOffersTheKeptTextOnce)
{
    const QString folder = Kelvo::AppState::keptUnsavedTextFolder().path();
    // The test puts the file there itself, as an earlier run that was refused would have left it;
    // the fixture's first state was made before it existed.
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/Plan.md", "Plan\nnew words");
    make(true);
    ASSERT_TRUE(state->pendingAlert().alert().has_value());
    EXPECT_EQ(state->pendingAlert().alert()->title, "Unsaved Text Was Kept");
    // The file keeps its name and moves into a subfolder. The next launch does not look there, so
    // the text is offered only once.
    const QString offered = folder + "/Offered/Plan.md";
    EXPECT_TRUE(state->pendingAlert().alert()->message->contains(offered)) << qPrintable(*state->pendingAlert().alert()->message);
    EXPECT_EQ(readFile(offered), "Plan\nnew words");
    EXPECT_FALSE(QFile::exists(folder + "/Plan.md"));
    // A second launch over the same support folder finds nothing left to offer.
    make(true);
    EXPECT_FALSE(state->pendingAlert().alert().has_value());
}
