// Every caller that writes a note's text, under every fault of the disk and
// of another program: nothing the user had on disk is lost or written over,
// and the text being written is kept or told about.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceFixture.h"

#include "Support/TestEnvironment.h"

#include <QtCore/QDirIterator>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QApplication>

#include <unistd.h>

#include <algorithm>
#include <map>

namespace KelvoNoteRoadTest {

using namespace KelvoLinkTest;
using KelvoStateTest::readFile;

using Snapshot = std::map<QString, QString>; // relative path, text

enum class Fault {
    diskFull,     // the write step fails
    outsideWrite, // another program writes the note right before it is replaced
};

class NoteRoadTest : public LinkMaintenanceTest {
public:
    // For the callers' table, which children run too.
    using LinkMaintenanceTest::deliver;
    using LinkMaintenanceTest::exists;
    using LinkMaintenanceTest::move;
    using LinkMaintenanceTest::notePath;
    using LinkMaintenanceTest::noteURL;
    using LinkMaintenanceTest::openWorkspace;
    using LinkMaintenanceTest::put;
    using LinkMaintenanceTest::runPass;
    using LinkMaintenanceTest::state;
    using LinkMaintenanceTest::text;

protected:
    void TearDown() override
    {
        Platform::FileSystem::setInjectedWriteFault({});
        LinkMaintenanceTest::TearDown();
    }

    // Every file under the workspace, hidden ones too (a temporary file left
    // beside a note shows).
    Snapshot snapshot() const
    {
        Snapshot files;
        QDirIterator walk(notePath({}), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString file = walk.next();
            files[QDir(notePath({})).relativeFilePath(file)] = readFile(file);
        }
        return files;
    }
    // A fresh workspace and state for each row.
    void reset()
    {
        QDir(notePath({})).removeRecursively();
        QDir().mkpath(notePath({}));
        diskFull = false;
        make(false);
    }

public:
    // Renames A to B, leaving the links to A for the pass.
    void renameLinkedNote()
    {
        put("A.md", "# A\n");
        put("Y.md", "See [[A]].\n");
        openWorkspace();
        ASSERT_TRUE(move("A.md", "B.md"));
    }

public:
    Kelvo::OpenDocument* openPlan()
    {
        put("Plan.md", "# Plan\nold");
        openWorkspace();
        return state->open(noteURL("Plan.md"), true);
    }
};

struct Caller {
    const char* name;
    // Makes the notes; what it returns runs the write under the fault.
    std::function<std::function<void()>(NoteRoadTest&)> prepare;
    // The user was told, or the work stays pending for later.
    std::function<bool(NoteRoadTest&)> toldOrPending;
    // Writes over a note already there (not one it has just made).
    bool overwrites = true;
};

bool told(NoteRoadTest& test)
{
    return test.state->pendingAlert().alert().has_value() || test.state->pendingConflict().conflict().has_value();
}

bool pending(NoteRoadTest& test)
{
    return test.state->statusLine().pendingReferenceFiles() > 0;
}

const std::vector<Caller>& everyCaller()
{
    static const auto edited = [](NoteRoadTest& test, const QString& text) {
        Kelvo::OpenDocument* note = test.openPlan();
        note->setText(text);
        return note;
    };
    static const std::vector<Caller> callers = {
        {"autosave",
         [](NoteRoadTest& test) -> std::function<void()> {
             auto* note = edited(test, "# Plan\nnew");
             return [&test, note] {
                 test.state->documentsController().saveInBackground(note, false);
                 test.deliver();
             };
         },
         told},
        {"save",
         [](NoteRoadTest& test) -> std::function<void()> {
             auto* note = edited(test, "# Plan\nnew");
             return [&test, note] { test.state->save(note, false); };
         },
         told},
        {"save as over a chosen note",
         [](NoteRoadTest& test) -> std::function<void()> {
             test.put("Copy.md", "# Copy\nto be replaced");
             auto* note = edited(test, "# Plan\nnew");
             return [&test, note] { test.state->saveAs(note, test.noteURL("Copy.md")); };
         },
         told},
        {"rename by the first line",
         [](NoteRoadTest& test) -> std::function<void()> {
             auto* note = edited(test, "# Goal\nnew");
             return [&test, note] { test.state->save(note, false); };
         },
         told},
        {"rename sheet of a closed note",
         [](NoteRoadTest& test) -> std::function<void()> {
             test.put("Plan.md", "# Plan\nold");
             test.openWorkspace();
             return [&test] { test.state->rename(test.noteURL("Plan.md"), "Goal"); };
         },
         told},
        {"move, then the pass over the moved note's own links",
         [](NoteRoadTest& test) -> std::function<void()> {
             test.put("A.md", "# A\n");
             test.put("Y.md", "See [a](A.md).\n");
             QDir().mkpath(test.notePath("Sub"));
             test.openWorkspace();
             EXPECT_TRUE(test.state->move(test.noteURL("Y.md"), test.noteURL("Sub")));
             test.state->linkMaintenance().finishMovesInFlight();
             return [&test] { test.runPass(); };
         },
         pending},
        {"link pass over an open note",
         [](NoteRoadTest& test) -> std::function<void()> {
             test.renameLinkedNote();
             test.state->settings().setAutoSave(false);
             EXPECT_NE(test.state->open(test.noteURL("Y.md"), true), nullptr);
             return [&test] { test.runPass(); };
         },
         pending},
        {"link pass over a closed note",
         [](NoteRoadTest& test) -> std::function<void()> {
             test.renameLinkedNote();
             return [&test] { test.runPass(); };
         },
         pending},
        {"note from a template",
         [](NoteRoadTest& test) -> std::function<void()> {
             test.put("Templates/Meeting.md", "# {{title}}\nAgenda\n");
             test.openWorkspace();
             return [&test] {
                 (void)test.state->dailyNotes().createNote(test.state->dailyNotes().templateFiles().value(0));
             };
         },
         told, false},
        {"daily note from a template",
         [](NoteRoadTest& test) -> std::function<void()> {
             test.put("Templates/Day.md", "# {{title}}\nToday\n");
             test.openWorkspace();
             test.state->settings().setDailyNoteTemplate("Day");
             return [&test] { (void)test.state->dailyNotes().openDailyNote(0); };
         },
         told, false},
    };
    return callers;
}

TEST_F(NoteRoadTest, EveryCallerKeepsTheDiskAndTheTextUnderEveryFault)
{
    const auto& callers = everyCaller();
    const QString theirs = "# Theirs\nwritten elsewhere\n";
    for (const Caller& caller : callers) {
        for (const Fault fault : {Fault::diskFull, Fault::outsideWrite}) {
            SCOPED_TRACE(std::string(caller.name) + (fault == Fault::diskFull ? ", disk full" : ", outside write"));
            reset();
            const auto run = caller.prepare(*this);
            const Snapshot before = snapshot();
            QString hit; // the note another program wrote, relative to the workspace
            if (fault == Fault::diskFull) {
                diskFull = true;
            } else {
                // Another program's write to a note already on disk, once;
                // the journal and new files made exclusively are left alone.
                Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [&](const Platform::FileURL& file) {
                    if (!hit.isEmpty() || !file.path().endsWith(".md") || !QFile::exists(file.path()))
                        return;
                    hit = QDir(notePath({})).relativeFilePath(file.path());
                    KelvoStateTest::writeFile(file.path(), theirs.toUtf8());
                }});
            }
            run();
            Platform::FileSystem::setInjectedWriteFault({});
            diskFull = false;

            const Snapshot after = snapshot();
            if (fault == Fault::outsideWrite) {
                ASSERT_FALSE(hit.isEmpty()) << "the caller's write replaced no note";
                // Their text stands, under its name or the one it was moved back to.
                EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const auto& file) {
                    return file.second == theirs;
                })) << "their text was written over";
            }
            // Every other note holds what it held; nothing is left beside.
            for (const auto& [relative, text] : before) {
                if (relative == hit)
                    continue;
                ASSERT_TRUE(after.count(relative)) << "gone: " << qPrintable(relative);
                EXPECT_EQ(after.at(relative), text) << qPrintable(relative);
            }
            for (const auto& [relative, text] : after)
                EXPECT_FALSE(relative.contains(".kelvo-write")) << qPrintable(relative);
            EXPECT_TRUE(caller.toldOrPending(*this));
            // An open note keeps the text it was writing.
            for (const Kelvo::OpenDocument* document : state->documents()) {
                if (document->text().endsWith("new")) {
                    EXPECT_TRUE(document->isDirty());
                }
            }
        }
    }
}

// A rename writes the note twice: its new first line in place, then, once
// moved, its text for the new place. Another program writing it right before
// the second write gets its text kept, under the old name the move goes back
// to, and the rename is refused.
TEST_F(NoteRoadTest, AnOutsideWriteBeforeTheMovedNotesWriteIsKeptWhenTheMoveIsUndone)
{
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        reset();
        put("Plan.md", "# Plan\nold");
        openWorkspace();
        if (open) {
            ASSERT_NE(state->open(noteURL("Plan.md"), true), nullptr);
        }
        int replacements = 0;
        Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [&](const Platform::FileURL& file) {
            if (file.path().endsWith(".md") && ++replacements == 2)
                KelvoStateTest::writeFile(file.path(), "theirs");
        }});
        EXPECT_FALSE(state->rename(noteURL("Plan.md"), "Goal"));
        Platform::FileSystem::setInjectedWriteFault({});
        EXPECT_EQ(replacements, 2);
        EXPECT_EQ(text("Plan.md"), "theirs");
        EXPECT_FALSE(exists("Goal.md"));
        EXPECT_TRUE(state->pendingAlert().alert().has_value());
    }
}

// A caller run in a child process: the state and its notes made as in the
// tests above.
class CallerRun : public NoteRoadTest {
public:
    using NoteRoadTest::SetUp;
    void TestBody() override { }
};

// The child of the test below: a caller's write over notes of another user
// (so written in place), killed at the probe KELVO_CRASH_PROBE names. It
// tells the parent where its workspace is first.
const bool callerRunRegistered = KelvoTest::registerChildMode(QStringLiteral("noteRoad"), [] {
    int argc = 1;
    char program[] = "note-road";
    char* argv[] = {program, nullptr};
    QApplication application(argc, argv);
    CallerRun run;
    run.SetUp();
    const auto write = everyCaller().at(qEnvironmentVariableIntValue("KELVO_NOTE_ROAD_CALLER")).prepare(run);
    QDirIterator walk(run.notePath({}), {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        if (::chown(QFile::encodeName(walk.next()).constData(), 65534, 65534) != 0)
            return 2;
    KelvoStateTest::writeFile(qEnvironmentVariable("KELVO_NOTE_ROAD_OUT"), run.notePath({}).toUtf8());
    Platform::FileSystem::setInjectedWriteFault({.refuseOwnership = true});
    write();
    return 0;
});

// Each caller's write over another user's note, killed halfway through the
// new text: the old text is kept beside the note, and opening the note offers
// it back whole, saying the note is torn. Where the half written happens to
// leave the note whole (the old text, or the new one), the copy goes and
// nothing is offered.
TEST_F(NoteRoadTest, AKilledWriteOfEveryCallerLeavesTheOldTextToTakeBack)
{
#ifndef KELVO_CRASH_PROBES
    GTEST_SKIP() << "built without crash probes (KELVO_CRASH_PROBES)";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "a note of another user needs root";
    ASSERT_TRUE(callerRunRegistered);
    const auto& callers = everyCaller();
    for (size_t index = 0; index < callers.size(); ++index) {
        if (!callers[index].overwrites)
            continue;
        SCOPED_TRACE(callers[index].name);
        const QString told = path(QStringLiteral("workspace-%1").arg(index));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KELVO_TEST_CHILD", "noteRoad");
        environment.insert("KELVO_NOTE_ROAD_CALLER", QString::number(index));
        environment.insert("KELVO_NOTE_ROAD_OUT", told);
        environment.insert("KELVO_CRASH_PROBE", "inPlace.halfWritten");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString root = readFile(told);
        ASSERT_TRUE(QFileInfo(root).isDir()) << qPrintable(root);
        // The child's own temporary folder, which its kill left behind.
        const QString scratch = QFileInfo(QDir(root).absolutePath()).path();
        const auto cleanup = qScopeGuard([&] { QDir(scratch).removeRecursively(); });
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the write did not go in place";

        QStringList kept;
        QDirIterator walk(root, {QStringLiteral("*.kelvo-write*")}, QDir::Files | QDir::Hidden,
                          QDirIterator::Subdirectories);
        while (walk.hasNext())
            kept << walk.next();
        ASSERT_EQ(kept.size(), 1) << qPrintable(kept.join(", "));
        const QFileInfo copy(kept.first());
        const QString note = copy.path() + u'/' + copy.fileName().mid(1).section(QStringLiteral(".kelvo-write"), 0, 0);
        const QString old = readFile(copy.filePath());

        QFile noteFile(note);
        ASSERT_TRUE(noteFile.open(QIODevice::ReadOnly));
        const QByteArray noteBytes = noteFile.readAll();
        const bool whole
            = Platform::FileSystem::digestOfInterruptedWrite(Platform::FileURL(copy.filePath()))
                  == Platform::FileSystem::digestOf(noteBytes)
              || noteBytes == old.toUtf8();

        Kelvo::OpenDocument* document = state->open(Platform::FileURL::fromPath(note), true);
        ASSERT_NE(document, nullptr) << qPrintable(note);
        state->diskSync().offerLeftoverWrites(*document);
        if (whole) {
            EXPECT_FALSE(state->pendingConflict().conflict().has_value());
            EXPECT_FALSE(QFile::exists(copy.filePath()));
            state->detach(document);
            continue;
        }
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        EXPECT_EQ(state->pendingConflict().conflict()->kind, Kelvo::SyncConflict::Kind::interruptedSave);
        EXPECT_TRUE(state->pendingConflict().conflict()->torn);
        EXPECT_EQ(state->pendingConflict().conflict()->otherText, old);
        state->resolve(*state->pendingConflict().conflict(), Kelvo::SyncResolution::useOther);
        deliver();
        EXPECT_EQ(readFile(note), old);
        EXPECT_FALSE(QFile::exists(copy.filePath()));
        state->detach(document);
    }
}

} // namespace KelvoNoteRoadTest
