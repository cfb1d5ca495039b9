// A process killed at every point where link maintenance has just written
// something, then restarted: no note is lost, duplicated or rewritten twice,
// and the links follow each item to where it finally is.
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceFixture.h"

#include "Support/TestEnvironment.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <map>

using namespace KelvoLinkTest;
namespace LinkJournal = Kelvo::LinkJournal;

namespace {

using Snapshot = std::map<QString, QByteArray>; // relative path of every note, its bytes

// A state object of its own over a workspace, on a manual clock.
struct Session {
    // Opening the workspace here means that a journal left by an earlier session is already
    // replayed and settled when the constructor returns. Building a Session over an existing root
    // is therefore the restart itself.
    explicit Session(const QString& rootPath)
        : root(Platform::FileURL(rootPath))
    {
        Kelvo::AppState::Environment environment;
        environment.scheduler = clock;
        // The defaults file lies beside the workspace folder and not in it, W1.defaults.json next
        // to W1, so the workspace holds nothing but what the test put there.
        environment.defaults = std::make_shared<Platform::UserDefaults>(rootPath + QStringLiteral(".defaults.json"));
        environment.darkAppearance = false;
        environment.editorServices = [](const std::optional<Platform::FileURL>&) {
            return MarkdownEngine::MarkdownEditorServices::default_();
        };
        state = std::make_unique<Kelvo::AppState>(nullptr, nullptr, false, environment);
        state->openWorkspace(root);
    }

    Platform::FileURL url(const QString& relative) const { return root.appending(relative); }

    // Tells only whether the move was accepted. The links of other notes are left to the passes,
    // which run when finishPasses is called.
    bool move(const QString& from, const QString& to, const std::optional<QString>& contents = std::nullopt)
    {
        const auto source = url(from);
        const auto destination = url(to);
        const auto relocate = [this](const Platform::FileURL& a,
                                     const Platform::FileURL& b) -> std::expected<void, Editor::MarkdownFileError> {
            auto& workspace = state->workspace();
            // Only the folder of the destination reaches workspace.move, so a move keeps the
            // item's name. A change of both folder and name is not possible in one call; Y.md to
            // Why.md is a rename, Y.md to Sub/Y.md a move.
            const auto folder = b.deletingLastPathComponent();
            const auto moved
                = folder == a.deletingLastPathComponent() ? workspace.rename(a, b) : workspace.move(a, folder);
            if (!moved)
                return std::unexpected(asFileError(moved.error()));
            return {};
        };
        // The second closure is the rollback, the same relocation with its ends swapped. Both hold
        // this session by pointer, so it has to outlive them.
        return state
            ->maintainingLinks(
                source, destination, contents, [=] { return relocate(source, destination); },
                [=] { return relocate(destination, source); })
            .has_value();
    }

    // The same move with its journal written on the queue of link writes,
    // landed before the passes.
    void moveLater(const QString& from, const QString& to)
    {
        // This one always moves and never renames, so the destination must lie in another folder
        // under the same name. Nothing is returned either; the caller has to let the move land and
        // judge by the notes.
        const auto source = url(from);
        const auto destination = url(to);
        state->linkMaintenance().maintainingLinksLater(
            source, destination,
            [this, source, destination]() -> std::expected<void, Editor::MarkdownFileError> {
                if (const auto moved = state->workspace().move(source, destination.deletingLastPathComponent());
                    !moved)
                    return std::unexpected(asFileError(moved.error()));
                return {};
            },
            {});
    }

    // Passes until nothing is pending (a bounded number: a file that can
    // never be handled would otherwise keep this going).
    void finishPasses()
    {
        // Ends early once nothing is pending. A pass may leave work for a later one, hence the
        // loop around the inner wait.
        for (int pass = 0; pass < 6 && !state->linkMaintenance().pendingLinkRelocations().isEmpty(); ++pass) {
            state->linkMaintenance().scheduleLinkMaintenance(Kelvo::AppState::observationDebounce);
            // Each round waits for the worker and for link writes, then delivers what they posted
            // to this thread; no event loop runs here, so without that call the results would
            // never arrive. This loop is bounded as well, so a pass that hangs shows as pending
            // work and not as an endless test.
            for (int round = 0; round < 10000 && state->linkMaintenance().isLinkMaintenanceRunning(); ++round) {
                (void)state->linkMaintenance().worker().cachedCount();
                (void)state->linkMaintenance().waitForLinkWrites();
                QCoreApplication::sendPostedEvents();
                // The clock moves only for a pass that is still waiting out its delay. With one in
                // flight there is nothing to wait for on the clock, and advancing it could set off
                // other timers.
                if (state->linkMaintenance().isLinkMaintenanceRunning()
                    && !state->linkMaintenance().isLinkPassInFlight())
                    clock->advance(Platform::Scheduler::seconds(Kelvo::AppState::observationDebounce));
            }
        }
    }

    Platform::FileURL root;
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    std::unique_ptr<Kelvo::AppState> state;
};

void put(const QString& root, const QString& relative, const QByteArray& bytes)
{
    const QString full = root + u'/' + relative;
    QDir().mkpath(QFileInfo(full).path());
    KelvoStateTest::writeFile(full, bytes);
}

// Reads every Markdown file below the root, hidden ones included, so that a leftover with that
// extension shows as a difference too. Keys are relative to the root, which is what makes
// snapshots of different workspace folders comparable.
Snapshot snapshot(const QString& root)
{
    Snapshot notes;
    QDirIterator walk(root, {QStringLiteral("*.md")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        notes[QDir(root).relativeFilePath(path)] = file.readAll();
    }
    return notes;
}

// The four operations. Each fixture holds a swap of names (A became C, B
// became A) still pending, so that a rewrite applied twice shows: a second
// application turns the new [[A]] into [[C]].
enum class Operation { moveNoteWithPendingUpdates, moveFolder, renameByHeading, passOverFiftyNotes, moveFolderLater };

// Also the last part of each test's name, for which GoogleTest takes only letters, digits and
// underscores.
const char* name(Operation operation)
{
    switch (operation) {
    case Operation::moveNoteWithPendingUpdates:
        return "moveNoteWithPendingUpdates";
    case Operation::moveFolder:
        return "moveFolder";
    case Operation::renameByHeading:
        return "renameByHeading";
    case Operation::passOverFiftyNotes:
        return "passOverFiftyNotes";
    case Operation::moveFolderLater:
        return "moveFolderLater";
    }
    return "";
}

// Leaves a workspace with two committed moves and no pass run. The links mix wiki names, relative
// paths and paths from subfolders, so that both a note's own move and the move of its target call
// for a rewrite.
void prepareFixture(const QString& root, Operation operation)
{
    put(root, QStringLiteral("A.md"), "# A\n");
    put(root, QStringLiteral("B.md"), "# B\n");
    put(root, QStringLiteral("Y.md"), "# Y\nLinks [[A]] and [[B]] and [up](A.md).\n");
    put(root, QStringLiteral("Sub/P.md"), "# P\nSee [[Y]], [y](../Y.md) and [[A]].\n");
    put(root, QStringLiteral("Index.md"), "[p](Sub/P.md) [[P]] [[Y]] [[A]]\n");
    put(root, QStringLiteral("Archive/Old.md"), "# Old\n");
    const int others = operation == Operation::passOverFiftyNotes ? 50 : 3;
    for (int index = 0; index < others; ++index)
        put(root, QStringLiteral("Many/N%1.md").arg(index), "[[A]] [[B]] [a](../A.md) [y](../Y.md)\n");
    Session session(root);
    // The order matters: A.md has to become C.md before B.md can take its name. In the end an old
    // [[A]] must read [[C]] and an old [[B]] must read [[A]]. No pass runs before the session
    // ends, so both stay pending.
    if (!session.move(QStringLiteral("A.md"), QStringLiteral("C.md"))
        || !session.move(QStringLiteral("B.md"), QStringLiteral("A.md")))
        qFatal("fixture moves failed");
}

// Y.md's text with only the heading changed, so a snapshot tells whether the typed text was saved
// apart from whether the file was renamed.
const QString typedHeading = QStringLiteral("# Why\nLinks [[A]] and [[B]] and [up](A.md).\n");

// What a crash test kills: the operation, then passes until nothing is pending.
void perform(Session& session, Operation operation)
{
    switch (operation) {
    // The contents passed are the ones the fixture wrote, with the links still in their old form,
    // so the move has to carry the pending updates into them.
    case Operation::moveNoteWithPendingUpdates:
        session.move(QStringLiteral("Y.md"), QStringLiteral("Sub/Y.md"),
                     QStringLiteral("# Y\nLinks [[A]] and [[B]] and [up](A.md).\n"));
        break;
    case Operation::moveFolder:
        session.move(QStringLiteral("Sub"), QStringLiteral("Archive/Sub"));
        break;
    case Operation::renameByHeading:
        session.move(QStringLiteral("Y.md"), QStringLiteral("Why.md"), typedHeading);
        break;
    // No operation of its own: the swap pending from the fixture is all the work, and the kill
    // falls into the passes.
    case Operation::passOverFiftyNotes:
        break;
    case Operation::moveFolderLater:
        session.moveLater(QStringLiteral("Sub"), QStringLiteral("Archive/Sub"));
        // The move has to land first. Until then its operation may not be among the pending ones,
        // by which finishPasses decides whether to go on.
        session.state->linkMaintenance().finishMovesInFlight();
        break;
    }
    session.finishPasses();
}

// Registered while the program's globals are set up, so the mode is known when this same test
// program is started again as a child.
const bool childRegistered = KelvoTest::registerChildMode(QStringLiteral("linkCrash"), [] {
    // QApplication keeps a reference to argc and to the array, so they are locals that live as
    // long as it does, and the name is a writable array and not a literal.
    int argc = 1;
    char program[] = "link-crash";
    char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    Session session(qEnvironmentVariable("KELVO_LINK_CRASH_ROOT"));
    // The operation travels as its number. Parent and child are the same executable, so the
    // enumerators agree.
    perform(session, Operation(qEnvironmentVariableIntValue("KELVO_LINK_CRASH_OPERATION")));
    // A child that no probe kills must end with its work done; 3 tells the parent that something
    // stayed pending.
    return session.state->linkMaintenance().pendingLinkRelocations().isEmpty() ? 0 : 3;
});

class LinkCrashTest : public ::testing::TestWithParam<Operation> {
protected:
    // Each call takes the next folder, W1, W2 and so on. Journals are named by the root's path, so
    // no run can meet the journal of another.
    QString fresh()
    {
        const QString root = scratch.filePath(QStringLiteral("W%1").arg(++roots));
        QDir().mkpath(root);
        prepareFixture(root, GetParam());
        return root;
    }
    // Recovers as a restart does, and checks that nothing is left over.
    Snapshot recover(const QString& root)
    {
        Session session(root);
        // The message is evaluated only when the expectation fails, which is just when the
        // optional holds an error to read.
        EXPECT_FALSE(session.state->referenceMaintenanceError())
            << qPrintable(*session.state->referenceMaintenanceError());
        session.finishPasses();
        EXPECT_TRUE(session.state->linkMaintenance().pendingLinkRelocations().isEmpty());
        EXPECT_EQ(session.state->statusLine().pendingReferenceFiles(), 0);
        // Read from the disk and not from the session, as the next start would find it: the
        // journal stays as a file without operations, while the log must not exist any more.
        const auto journal = LinkJournal::journalURL(session.root);
        QFile file(journal.path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const auto contents = LinkJournal::decode(file.readAll());
        EXPECT_TRUE(contents && contents->operations.isEmpty()) << "journal empty";
        EXPECT_FALSE(QFile::exists(LinkJournal::logURL(journal).path())) << "log gone";
        return snapshot(root);
    }

    QTemporaryDir scratch;
    int roots = 0;
};

TEST_P(LinkCrashTest, AKillAtEveryProbeRecoversToTheSameNotes)
{
#ifndef KELVO_CRASH_PROBES
    GTEST_SKIP() << "built without crash probes (KELVO_CRASH_PROBES)";
#endif
    ASSERT_TRUE(childRegistered);
    const Operation operation = GetParam();

    // The outcomes a kill may leave: the operation done, or never begun. A
    // rename by heading may also stop after the typed heading was saved and
    // before the file moved; never with the old heading under the new name.
    const QString doneRoot = fresh();
    {
        Session session(doneRoot);
        perform(session, operation);
    }
    const Snapshot done = recover(doneRoot);
    // The fixture without the operation, taken through recovery as well: the swap's links are
    // updated here too, so a kill before the operation began is compared with finished notes.
    const QString untouchedRoot = fresh();
    const Snapshot untouched = recover(untouchedRoot);
    // For any other operation this equals the untouched result and allows nothing further.
    const QString savedRoot = fresh();
    if (operation == Operation::renameByHeading)
        put(savedRoot, QStringLiteral("Y.md"), typedHeading.toUtf8());
    const Snapshot savedUnderOldName = recover(savedRoot);
    // Guards against empty snapshots, which would all agree with each other.
    ASSERT_NE(done.size(), 0u);

    // Not every probe lies on the path of every operation; the child then simply runs to its end.
    // For the fifty notes, 30 is beyond the 4 + 8 + 16 = 28 of the first three runs and so falls
    // into the last.
    QStringList probes{
        QStringLiteral("bind.persisted"),   QStringLiteral("move.journaled"),      QStringLiteral("move.checkpointed"),
        QStringLiteral("move.relocated"),   QStringLiteral("move.written"),        QStringLiteral("move.committed"),
        QStringLiteral("move.completed"),   QStringLiteral("pass.checkpointed:2"), QStringLiteral("pass.written:2"),
        QStringLiteral("pass.completed:2"), QStringLiteral("pass.persisted"),      QStringLiteral("log.torn"),
        QStringLiteral("log.torn:3")};
    // Fifty notes are begun in runs of 4, 8, 16 and then the rest: a kill
    // within the last run leaves notes begun and written beside notes begun
    // only.
    if (operation == Operation::passOverFiftyNotes)
        probes << QStringLiteral("pass.written:30") << QStringLiteral("pass.checkpointed:4")
               << QStringLiteral("pass.completed:3");
    int killed = 0;
    for (const QString& probe : probes) {
        SCOPED_TRACE(qPrintable(probe));
        // A new workspace for each probe, since recovery has finished all the work in the one
        // before.
        const QString root = fresh();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KELVO_TEST_CHILD"), QStringLiteral("linkCrash"));
        environment.insert(QStringLiteral("KELVO_LINK_CRASH_ROOT"), root);
        environment.insert(QStringLiteral("KELVO_LINK_CRASH_OPERATION"), QString::number(int(operation)));
        environment.insert(QStringLiteral("KELVO_CRASH_PROBE"), probe);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(120000));
        // A crash exit is the expected kill. Any other end means that the probe was not reached,
        // and then the child must have finished with code 0.
        if (child.exitStatus() == QProcess::CrashExit)
            ++killed;
        else
            EXPECT_EQ(child.exitCode(), 0);

        const Snapshot recovered = recover(root);
        // The whole snapshot must match one of the outcomes. A mixture, such as the new file name
        // with some links untouched, fails even if each note on its own would appear in one of
        // them.
        const bool expected = recovered == done || recovered == untouched || recovered == savedUnderOldName;
        EXPECT_TRUE(expected) << "killed: " << (child.exitStatus() == QProcess::CrashExit);
        // Lists the notes that differ from the finished outcome, as a help in reading a failure;
        // one that is missing after recovery shows only in the expectation above.
        if (!expected)
            for (const auto& [path, bytes] : recovered)
                if (!done.count(path) || done.at(path) != bytes)
                    ADD_FAILURE()
                        << qPrintable(path) << ": " << bytes.constData()
                        << (done.count(path) ? " | done: " + done.at(path) : QByteArray(" | not in done")).constData();
    }
    // Without this floor the test would pass even if no child was ever killed. It is lower for the
    // fifty notes, where the child makes no move and only the passes are left to be interrupted.
    EXPECT_GE(killed, operation == Operation::passOverFiftyNotes ? 6 : 8) << "the probes were reached";
}

// A new operation has to be added here as well as to the enum, name and perform, or it is never
// run.
INSTANTIATE_TEST_SUITE_P(Operations, LinkCrashTest,
                         ::testing::Values(Operation::moveNoteWithPendingUpdates, Operation::moveFolder,
                                           Operation::renameByHeading, Operation::passOverFiftyNotes,
                                           Operation::moveFolderLater),
                         [](const auto& row) { return std::string(name(row.param)); });

} // namespace
