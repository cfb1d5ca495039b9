#pragma once

#include "Kelvo/State/StateTestSupport.h"
#include "Support/ScopedVariable.h"

#include <Kelvo/Documents/DocumentsController.h>
#include <Kelvo/LinkMaintenance/LinkMaintenanceController.h>
#include <Kelvo/Shell/AppDelegate.h>
#include <Kelvo/State/AppState.h>

#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <atomic>

#include <gtest/gtest.h>

namespace KelvoStateTest {

// A state object on a manual clock over a temporary folder, whose safe write
// can be made to fail as a full disk does and whose writer can be held.
class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override { make(false); }

    void make(bool restoresSession)
    {
        state.reset();
        Kelvo::AppState::Environment environment;
        environment.scheduler = clock;
        environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath(".defaults.json"));
        environment.writeStep = [this](const Editor::MarkdownFile& file, const QString& text,
                                       const std::optional<Platform::FileIdentity>& unchangedSince)
            -> Kelvo::NoteWriter::StepResult {
            if (diskFull)
                return std::unexpected(Editor::MarkdownFileError::fromSystem(
                    Platform::FileSystemError::fromErrno(ENOSPC, file.url().path())));
            auto written = Kelvo::NoteWriter::safeWrite(file, text, unchangedSince);
            if (written) {
                ++notesWritten;
                if (afterNoteWrite)
                    afterNoteWrite(file);
            }
            return written;
        };
        latch = std::make_unique<Latch>(Kelvo::NoteWriter::standardPerform(environment.writeStep));
        environment.perform = latch->perform();
        environment.darkAppearance = false;
        environment.requestTermination = [this] {
            if (Kelvo::AppDelegate::applicationShouldTerminate(*state))
                ++terminations;
        };
        environment.chooseSaveLocation = [this](const Kelvo::OpenDocument&) { return chosenLocation; };
        environment.beep = [this] { ++beeps; };
        environment.editorServices = [this](const std::optional<Platform::FileURL>& url) {
            servicesRequests.append(url);
            return MarkdownEngine::MarkdownEditorServices::default_();
        };
        configure(environment);
        state = std::make_unique<Kelvo::AppState>(nullptr, themes, restoresSession, environment);
    }
    // A fixture's own changes to the environment, before the state is made.
    virtual void configure(Kelvo::AppState::Environment&) { }

    QString path(const QString& name) const { return folder.filePath(name); }
    Platform::FileURL url(const QString& name) const { return Platform::FileURL::fromPath(path(name)); }

    Kelvo::OpenDocument* openNote(const QString& name, const QByteArray& bytes, bool select = true)
    {
        writeFile(path(name), bytes);
        return state->open(url(name), select);
    }

    void advance(double seconds) { clock->advance(Platform::Scheduler::seconds(seconds)); }
    // Settles the last edit and runs its autosave (the default delay, 2 s).
    void runAutosave() { advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay()); }
    // Lets the writes on their way land: a rename's moves (their saves come
    // after), then the writer's, and the writes their completions start (the
    // keys typed while one was on its way), however slowly the disk answers.
    void deliver()
    {
        // Bounded: a chain of writes that never ends fails the test's checks
        // instead of hanging it.
        for (int round = 0; round < 100; ++round) {
            state->linkMaintenance().finishMovesInFlight();
            deliverCompletions(state->writer());
            if (!state->linkMaintenance().hasMovesInFlight() && !hasWriteOnItsWay())
                return;
        }
    }
    bool hasWriteOnItsWay() const
    {
        return std::ranges::any_of(state->documents(), [this](const Kelvo::OpenDocument* document) {
            return state->documentsController().hasPendingWrite(document->id());
        });
    }

    QTemporaryDir folder;
    // Each test's own support folder: what a state writes there (the session
    // record, which some session changes save at once, themes) never reaches
    // the tests after it. Declared before the state, which may still save.
    QTemporaryDir supportFolder;
    KelvoTest::ScopedVariable supportVariable{"KELVO_SUPPORT_DIR", QFile::encodeName(supportFolder.path()).constData()};
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    std::unique_ptr<Latch> latch;
    bool diskFull = false;
    // Every note text the state's write step put on disk (any thread).
    std::atomic<int> notesWritten = 0;
    std::function<void(const Editor::MarkdownFile&)> afterNoteWrite;
    int terminations = 0;
    int beeps = 0;
    QList<std::optional<Platform::FileURL>> servicesRequests;
    std::optional<Platform::FileURL> chosenLocation;
    // None: the library of the support folder. A fixture's configure may set it.
    std::shared_ptr<Editor::ThemeLibrary> themes;
    std::unique_ptr<Kelvo::AppState> state;
};

} // namespace KelvoStateTest
