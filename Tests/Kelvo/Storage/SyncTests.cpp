// Disk sync and sync conflicts: open notes following the disk on the manual
// clock, both conflict kinds and every answer to them.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Storage/StorageTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

using namespace KelvoStateTest;
using namespace KelvoStorageTest;
using Kelvo::SyncConflict;
using Kelvo::SyncResolution;

namespace {

// Another program's write, dated the given number of seconds ahead so that
// two writes in a row never share a date.
void writeAhead(const QString& path, const QByteArray& bytes, int seconds)
{
    writeFile(path, bytes);
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
}

} // namespace

using SyncTest = StorageTest;

TEST_F(SyncTest, CleanNoteFollowsTheDiskOnTheTimerAndATouchOnlyUpdatesTheDate)
{
    auto* note = openNote("Plan.md", "# Plan\none");
    ASSERT_NE(note, nullptr);
    writeAhead(path("Plan.md"), "# Plan\none", 60);
    advance(Kelvo::AppState::syncInterval);
    EXPECT_EQ(note->diskIdentity(), note->file().diskIdentity());
    EXPECT_EQ(note->text(), "# Plan\none");
    EXPECT_FALSE(state->statusLine().message().has_value());
    EXPECT_EQ(state->otherNotesSaved(), 0);

    writeAhead(path("Plan.md"), "# Plan\ntwo", 120);
    advance(Kelvo::AppState::syncInterval - 0.1);
    EXPECT_EQ(note->text(), "# Plan\none");
    advance(0.1);
    EXPECT_EQ(note->text(), "# Plan\ntwo");
    EXPECT_FALSE(note->isDirty());
    EXPECT_EQ(state->statusLine().messageText(), "“Plan” was updated from another device.");
    EXPECT_EQ(state->otherNotesSaved(), 1);
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
}

TEST_F(SyncTest, UnsavedEditsMeetingAChangeRaiseOneConflictAndCancelTheAutosave)
{
    auto* note = openNote("Plan.md", "# Plan\none");
    ASSERT_NE(note, nullptr);
    note->setText("# Plan\nmine");
    advance(Kelvo::AppState::textSettleDelay);
    ASSERT_TRUE(state->documentsController().hasAutosavePending(note->id()));
    writeAhead(path("Plan.md"), "# Plan\ntheirs", 60);
    state->diskSync().synchronizeWithDisk();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const SyncConflict conflict = *state->pendingConflict().conflict();
    EXPECT_EQ(conflict.kind, SyncConflict::Kind::editedBothPlaces);
    EXPECT_EQ(conflict.name, "Plan");
    EXPECT_EQ(conflict.otherText, "# Plan\ntheirs");
    EXPECT_FALSE(state->documentsController().hasAutosavePending(note->id()));

    // While it is shown nothing is reloaded, raised again or written.
    writeAhead(path("Plan.md"), "# Plan\nthird", 120);
    advance(10);
    EXPECT_EQ(state->pendingConflict().conflict()->id, conflict.id);
    EXPECT_EQ(note->text(), "# Plan\nmine");
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nthird");
}

TEST_F(SyncTest, EveryAnswerToAChangeMadeInBothPlaces)
{
    struct Row {
        const char* name;
        SyncResolution resolution;
        bool copyNameTaken;
        QString onDisk;
        QString inEditor;
        QString copyFile;
        QString copyText;
    };
    const Row rows[] = {
        {"keep mine", SyncResolution::keepMine, false, "# Plan\nmine", "# Plan\nmine", {}, {}},
        {"later is keep mine", SyncResolution::later, false, "# Plan\nmine", "# Plan\nmine", {}, {}},
        {"use other", SyncResolution::useOther, false, "# Plan\ntheirs", "# Plan\ntheirs", {}, {}},
        {"keep both", SyncResolution::keepBoth, false, "# Plan\nmine", "# Plan\nmine", "Plan (Version on Disk).md",
         "# Plan (Version on Disk)\ntheirs"},
        {"keep both, copy name taken", SyncResolution::keepBoth, true, "# Plan\nmine", "# Plan\nmine",
         "Plan (Version on Disk) 2.md", "# Plan (Version on Disk) 2\ntheirs"},
    };
    int round = 0;
    for (const auto& row : rows) {
        const QString folder = QStringLiteral("round%1").arg(++round);
        mkdir(folder);
        state->openWorkspace(url(folder));
        if (row.copyNameTaken)
            writeFile(path(folder + "/Plan (Version on Disk).md"), "taken");
        auto* note = openNote(folder + "/Plan.md", "# Plan\none");
        ASSERT_NE(note, nullptr) << row.name;
        note->setText("# Plan\nmine");
        writeAhead(path(folder + "/Plan.md"), "# Plan\ntheirs", 60);
        state->diskSync().synchronizeWithDisk();
        ASSERT_TRUE(state->pendingConflict().conflict().has_value()) << row.name;
        state->resolve(*state->pendingConflict().conflict(), row.resolution);
        EXPECT_FALSE(state->pendingConflict().conflict().has_value()) << row.name;
        EXPECT_EQ(readFile(path(folder + "/Plan.md")), row.onDisk) << row.name;
        EXPECT_EQ(note->text(), row.inEditor) << row.name;
        EXPECT_FALSE(note->isDirty()) << row.name;
        if (!row.copyFile.isEmpty())
            EXPECT_EQ(readFile(path(folder + "/" + row.copyFile)), row.copyText) << row.name;
        else
            EXPECT_FALSE(QFileInfo::exists(path(folder + "/Plan (Version on Disk).md"))) << row.name;
        // Nothing left over for the next sync.
        advance(Kelvo::AppState::syncInterval);
        EXPECT_FALSE(state->pendingConflict().conflict().has_value()) << row.name;
    }
}

TEST_F(SyncTest, AThirdVersionWrittenWhileTheSheetIsUpIsNeverOverwritten)
{
    int round = 0;
    for (const auto resolution : {SyncResolution::keepMine, SyncResolution::useOther, SyncResolution::keepBoth}) {
        const QString name = QStringLiteral("Plan%1").arg(++round);
        writeFile(path(name + ".md"), ("# " + name + "\none").toUtf8());
        auto* note = state->open(url(name + ".md"), true);
        ASSERT_NE(note, nullptr);
        note->setText("# " + name + "\nmine");
        writeAhead(path(name + ".md"), ("# " + name + "\ntheirs").toUtf8(), 60);
        state->diskSync().synchronizeWithDisk();
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        const auto first = *state->pendingConflict().conflict();
        writeAhead(path(name + ".md"), ("# " + name + "\nthird").toUtf8(), 120);
        state->resolve(first, resolution);
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        EXPECT_NE(state->pendingConflict().conflict()->id, first.id);
        EXPECT_EQ(state->pendingConflict().conflict()->otherText, "# " + name + "\nthird");
        EXPECT_EQ(readFile(path(name + ".md")), "# " + name + "\nthird");
        EXPECT_EQ(note->text(), "# " + name + "\nmine");
        EXPECT_FALSE(QFileInfo::exists(path(name + " (Version on Disk).md")));
        // Answering the new one works as usual.
        state->resolve(*state->pendingConflict().conflict(), SyncResolution::keepMine);
        EXPECT_EQ(readFile(path(name + ".md")), "# " + name + "\nmine");
        EXPECT_FALSE(state->pendingConflict().conflict().has_value());
    }
}

// iCloud keeps conflict versions of notes in an iCloud workspace.
class ICloudConflictTest : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        cloud = installCloud();
        mkdir(drive + "/Notes");
        mkdir("Versions");
        state->openWorkspace(url(drive + "/Notes"));
    }

    // A note in conflict whose newest version (of two) holds `other`.
    void addConflict(const QString& name, const QByteArray& mine, const QByteArray& other)
    {
        writeFile(path(drive + "/Notes/" + name), mine);
        writeFile(path("Versions/" + name + ".new"), other);
        writeFile(path("Versions/" + name + ".old"), "an older version");
        const auto note = url(drive + "/Notes/" + name);
        const auto date = QDateTime::currentDateTime();
        cloud->setState(note, Editor::CloudItemState::conflict);
        cloud->setConflictVersions(note, {{name + ".old", date.addSecs(-60), url("Versions/" + name + ".old")},
                                          {name + ".new", date, url("Versions/" + name + ".new")}});
        state->workspace().rescan();
    }

    void syncNow()
    {
        bool done = false;
        state->diskSync().synchronizeWithDiskNow([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    std::shared_ptr<KelvoTest::FakeICloudDrive> cloud;
};

TEST_F(ICloudConflictTest, EveryAnswerToICloudVersions)
{
    struct Row {
        const char* name;
        SyncResolution resolution;
        bool editing;
        QString onDisk;
        QString inEditor;
        bool copied;
        bool resolved;
    };
    const Row rows[] = {
        {"keep mine", SyncResolution::keepMine, false, "# Plan\nmine", "# Plan\nmine", false, true},
        {"use other", SyncResolution::useOther, false, "# Plan\nother device", "# Plan\nother device", false, true},
        {"keep both", SyncResolution::keepBoth, false, "# Plan\nmine", "# Plan\nmine", true, true},
        {"later", SyncResolution::later, false, "# Plan\nmine", "# Plan\nmine", false, false},
        {"use other keeps unsaved edits", SyncResolution::useOther, true, "# Plan\nother device", "# Plan\nedited",
         false, true},
    };
    int round = 0;
    for (const auto& row : rows) {
        const QString name = QStringLiteral("Plan%1.md").arg(++round);
        const QString title = QFileInfo(name).completeBaseName();
        addConflict(name, "# Plan\nmine", "# Plan\nother device");
        auto* note = state->open(url(drive + "/Notes/" + name), true);
        ASSERT_NE(note, nullptr) << row.name;
        if (row.editing)
            note->setText("# Plan\nedited");
        syncNow();
        ASSERT_TRUE(state->pendingConflict().conflict().has_value()) << row.name;
        EXPECT_EQ(state->pendingConflict().conflict()->kind, SyncConflict::Kind::iCloudVersions) << row.name;
        EXPECT_EQ(state->pendingConflict().conflict()->otherText, "# Plan\nother device") << row.name;
        const auto resolvedBefore = cloud->resolvedVersions().size();
        state->resolve(*state->pendingConflict().conflict(), row.resolution);
        EXPECT_EQ(readFile(path(drive + "/Notes/" + name)), row.onDisk) << row.name;
        EXPECT_EQ(note->text(), row.inEditor) << row.name;
        EXPECT_EQ(QFileInfo::exists(path(drive + "/Notes/" + title + " (Other Device).md")), row.copied) << row.name;
        if (row.copied) {
            EXPECT_EQ(readFile(path(drive + "/Notes/" + title + " (Other Device).md")),
                      "# " + title + " (Other Device)\nother device")
                << row.name;
        }
        EXPECT_EQ(cloud->resolvedVersions().size() - resolvedBefore, row.resolved ? 2 : 0) << row.name;
        // Resolved for this test's purposes: the service no longer reports it.
        cloud->setState(url(drive + "/Notes/" + name), Editor::CloudItemState::current);
        if (row.editing) {
            // The replaced file is a change on disk like any other (the last row).
            state->diskSync().synchronizeWithDisk();
            ASSERT_TRUE(state->pendingConflict().conflict().has_value());
            EXPECT_EQ(state->pendingConflict().conflict()->kind, SyncConflict::Kind::editedBothPlaces);
            EXPECT_EQ(state->pendingConflict().conflict()->otherText, "# Plan\nother device");
        }
    }
}

TEST_F(ICloudConflictTest, APostponedConflictStaysSilentWhileOthersAreRaised)
{
    addConflict("One.md", "# One\nmine", "# One\nother");
    addConflict("Two.md", "# Two\nmine", "# Two\nother");
    syncNow();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const auto first = *state->pendingConflict().conflict();
    state->resolve(first, SyncResolution::later);
    EXPECT_TRUE(state->diskSync().deferredConflicts().contains(first.url.standardized().path()));
    syncNow();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const auto second = *state->pendingConflict().conflict();
    EXPECT_NE(second.url, first.url);
    state->resolve(second, SyncResolution::later);
    syncNow();
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
}
