// Disk sync and sync conflicts: open notes following the disk on the manual
// clock, both conflict kinds and every answer to them.

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Storage/StorageTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

#include <cstdio>
#include <vector>

using namespace KelvoStateTest;
using namespace KelvoStorageTest;
using Kelvo::SyncConflict;
using Kelvo::SyncResolution;

namespace {

// Another program's write, dated the given number of seconds ahead so that
// two writes in a row never share a date.
void writeAhead(const QString& path, const QByteArray& bytes, int seconds)
{
    // The date is set only after the bytes are written, since writing would move it again.
    writeFile(path, bytes);
    QFile file(path);
    // Setting a file's time needs an open file, and ReadWrite opens it without cutting off what
    // was just written.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime);
}

} // namespace

using SyncTest = StorageTest;

// Two changes on disk with different outcomes. The first has the same bytes and a new date, so
// only the recorded identity moves: no message, and no step in otherNotesSaved. The second has new
// text, so the clean note reloads and both of those change.
TEST_F(SyncTest, CleanNoteFollowsTheDiskOnTheTimerAndATouchOnlyUpdatesTheDate)
{
    auto* note = openNote("Plan.md", "# Plan\none");
    ASSERT_NE(note, nullptr);
    writeAhead(path("Plan.md"), "# Plan\none", 60);
    advance(Kelvo::AppState::syncInterval);
    // Without taking over the new identity, the same touch would look like a fresh change at every
    // later sync.
    EXPECT_EQ(note->diskIdentity(), note->file().diskIdentity());
    EXPECT_EQ(note->text(), "# Plan\none");
    EXPECT_FALSE(state->statusLine().message().has_value());
    EXPECT_EQ(state->otherNotesSaved(), 0);

    writeAhead(path("Plan.md"), "# Plan\ntwo", 120);
    // Stops just short of the second tick to show that the reload comes from the timer and not
    // from the write itself. The 0.1 that follows completes the interval.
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
    // Lets the edit settle so that an autosave is really scheduled. Without one pending, the check
    // further down that it was cancelled would prove nothing.
    advance(Kelvo::AppState::textSettleDelay);
    ASSERT_TRUE(state->documentsController().hasAutosavePending(note->id()));
    writeAhead(path("Plan.md"), "# Plan\ntheirs", 60);
    state->diskSync().synchronizeWithDisk();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const SyncConflict conflict = *state->pendingConflict().conflict();
    EXPECT_EQ(conflict.kind, SyncConflict::Kind::editedBothPlaces);
    EXPECT_EQ(conflict.name, "Plan");
    EXPECT_EQ(conflict.otherText, "# Plan\ntheirs");
    // An autosave left pending would write “mine” over “theirs” before the user has answered.
    EXPECT_FALSE(state->documentsController().hasAutosavePending(note->id()));

    // While it is shown nothing is reloaded, raised again or written.
    writeAhead(path("Plan.md"), "# Plan\nthird", 120);
    advance(10);
    // The same id means the sheet still shows the first conflict, although the disk has moved on
    // to a third text.
    EXPECT_EQ(state->pendingConflict().conflict()->id, conflict.id);
    EXPECT_EQ(note->text(), "# Plan\nmine");
    EXPECT_EQ(readFile(path("Plan.md")), "# Plan\nthird");
}

// For this kind of conflict, later acts as keep mine: the editor's text is written out. Keep both
// does that too, and puts the disk's text in a file of its own beside the note.
TEST_F(SyncTest, EveryAnswerToAChangeMadeInBothPlaces)
{
    struct Row {
        const char* name;
        SyncResolution resolution;
        bool copyNameTaken;
        // onDisk and inEditor are the note's file and its open text after the answer. copyFile and
        // copyText describe the extra file, and an empty copyFile means that none may be made.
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
        // A fresh folder per row, so a copy made by one row cannot take the name the next row
        // expects to be free.
        const QString folder = QStringLiteral("round%1").arg(++round);
        mkdir(folder);
        state->openWorkspace(url(folder));
        // With this name taken the copy must become “Plan (Version on Disk) 2.md”, and its heading
        // follows the file name it really got.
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

// Each answer is given for the text the sheet showed, so resolve has to look at the disk again
// before acting. Finding a third text, it writes nothing, loads nothing and makes no copy, and
// raises a new conflict holding that text.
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
        // Dated 120 seconds ahead against 60 for “theirs”, so the file differs from the one in the
        // conflict by date as well as by text.
        writeAhead(path(name + ".md"), ("# " + name + "\nthird").toUtf8(), 120);
        state->resolve(first, resolution);
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        // A new id tells this conflict from the answered one. Had the old one just stayed up, the
        // id would be the same.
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
    // The base must be set up first, since the paths and the state come from it. The drive is
    // installed before the workspace opens inside it, and “Versions” lies outside the workspace so
    // that the stored versions are not listed as notes.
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
        // The older version is listed first, dated a minute earlier. Code that took the first
        // entry instead of comparing dates would offer “an older version”.
        cloud->setConflictVersions(note, {{name + ".old", date.addSecs(-60), url("Versions/" + name + ".old")},
                                          {name + ".new", date, url("Versions/" + name + ".new")}});
        // The file was written behind the workspace's back, so it has to be scanned again before a
        // sync can find the note.
        state->workspace().rescan();
    }

    // Starts a full sync and waits for its callback, so the callers can look at the pending
    // conflict straight afterwards.
    void syncNow()
    {
        bool done = false;
        state->diskSync().synchronizeWithDiskNow([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    std::shared_ptr<KelvoTest::FakeICloudDrive> cloud;
};

// Unlike a change made in both places, later here really postpones: the files stay as they are and
// no version is marked resolved. The other answers settle both stored versions, not only the one
// that was shown.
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
        // A new name per row keeps a conflict postponed by one row from silencing the next.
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
        // The fake's list keeps growing over the rows, so only the difference counts: two for a
        // settled conflict, none for later.
        const auto resolvedBefore = cloud->resolvedVersions().size();
        state->resolve(*state->pendingConflict().conflict(), row.resolution);
        EXPECT_EQ(readFile(path(drive + "/Notes/" + name)), row.onDisk) << row.name;
        EXPECT_EQ(note->text(), row.inEditor) << row.name;
        EXPECT_EQ(QFileInfo::exists(path(drive + "/Notes/" + title + " (Other Device).md")), row.copied) << row.name;
        // The copy's heading is rebuilt from its file name. In the third row “# Plan” becomes “#
        // Plan3 (Other Device)”, because the note there is Plan3.md.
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
            // Use other replaced the file but left the unsaved text in the editor. The two now
            // differ, and the next sync has to ask about them instead of dropping either.
            ASSERT_TRUE(state->pendingConflict().conflict().has_value());
            EXPECT_EQ(state->pendingConflict().conflict()->kind, SyncConflict::Kind::editedBothPlaces);
            EXPECT_EQ(state->pendingConflict().conflict()->otherText, "# Plan\nother device");
        }
    }
}

// Postponing is kept per note, so the first answer must not hide the second note's conflict. Which
// note comes up first is left open: the test only asks that the two differ. Once both are
// postponed, a further sync raises nothing.
TEST_F(ICloudConflictTest, APostponedConflictStaysSilentWhileOthersAreRaised)
{
    addConflict("One.md", "# One\nmine", "# One\nother");
    addConflict("Two.md", "# Two\nmine", "# Two\nother");
    syncNow();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const auto first = *state->pendingConflict().conflict();
    state->resolve(first, SyncResolution::later);
    // The deferred set is keyed by the standardized path, so lookups must standardize the URL the
    // same way.
    EXPECT_TRUE(state->diskSync().deferredConflicts().contains(first.url.standardized().path()));
    syncNow();
    ASSERT_TRUE(state->pendingConflict().conflict().has_value());
    const auto second = *state->pendingConflict().conflict();
    EXPECT_NE(second.url, first.url);
    state->resolve(second, SyncResolution::later);
    syncNow();
    EXPECT_FALSE(state->pendingConflict().conflict().has_value());
}

// Another program puts something other than the note's file in its place
// (`ln -s … Repro.tmp && mv -T Repro.tmp Repro.md`): a link out of the
// folder, a link to another note, a folder, a device, a pipe. The note is
// taken as gone: its text stays in the editor, nothing there is read in,
// and no save writes through it.
class SwappedFileTest : public SyncTest {
protected:
    struct Swap {
        const char* name;
        // Makes the item at the given path; the target whose bytes must stay.
        std::function<QString(const QString&)> make;
    };

    // “Outside” lies next to the workspace folder, not in it. Its file and Other.md are what a
    // write through a link would damage, so their texts are checked again after the swaps.
    void SetUp() override
    {
        SyncTest::SetUp();
        mkdir("Notes");
        mkdir("Outside/Folder");
        writeFile(path("Outside/target.md"), "# Outside\nsecret");
        writeFile(path("Notes/Other.md"), "# Other\nits own");
        state->openWorkspace(url("Notes"));
    }

    // QFile::link takes the existing file first and the name of the new link second, the reverse
    // of this helper's order. The target is returned so the caller can compare its bytes before
    // and after.
    static QString linkTo(const QString& from, const QString& to)
    {
        EXPECT_TRUE(QFile::link(to, from)) << to.toStdString();
        return to;
    }

    // The device and the pipe punish any attempt to read: /dev/zero never ends, and opening a pipe
    // for reading normally blocks until a writer comes. A sync that looked inside them would hang
    // instead of failing a check. The pipe has no target, hence its empty string.
    std::vector<Swap> swaps()
    {
        return {
            {"a link out of the folder", [this](const QString& at) { return linkTo(at, path("Outside/target.md")); }},
            {"a link to another note", [this](const QString& at) { return linkTo(at, path("Notes/Other.md")); }},
            {"a link to a folder", [this](const QString& at) { return linkTo(at, path("Outside/Folder")); }},
            {"a link to a device", [](const QString& at) { return linkTo(at, QStringLiteral("/dev/zero")); }},
            {"a pipe",
             [](const QString& at) {
                 EXPECT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0644), 0);
                 return QString();
             }},
        };
    }

    // Made beside the note, then renamed over it as `mv -T` does.
    QString swapIn(const Swap& swap, const QString& note)
    {
        // Made under a temporary name in the same folder, so the rename is a single step and the
        // note's name is never vacant.
        const QString made = path("Notes/Repro.tmp");
        const QString target = swap.make(made);
        // The system call replaces an existing file and moves a link as a link. QFile::rename
        // would refuse, because the note is already there.
        EXPECT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(path(note)).constData()), 0);
        return target;
    }

    static QByteArray bytesOf(const QString& target)
    {
        // The pipe, the folder and the device all give empty bytes, so comparing before and after
        // says something only for the two links to notes. It also keeps the helper from reading
        // /dev/zero itself.
        if (target.isEmpty() || !QFileInfo(target).isFile() || target.startsWith(u"/dev/"))
            return {};
        return readFile(target).toUtf8();
    }

    static bool isRegularFile(const QString& file)
    {
        // lstat describes the item itself. Following the link would report target.md, a regular
        // file, and hide that a link still stands there.
        struct stat info;
        return ::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode);
    }
};

// Goes through each kind of swap with an open, clean note: a sync first, then typing with an
// autosave, a save asked for and another sync. None of them may read the item, write through it or
// raise a conflict. The requested save fails and an alert is up, while the typed text stays
// unsaved in the editor.
TEST_F(SwappedFileTest, ANoteReplacedByALinkOrAPipeIsNeitherReadNorWrittenThrough)
{
    int round = 0;
    for (const Swap& swap : swaps()) {
        const QString name = QStringLiteral("Notes/Repro%1.md").arg(++round);
        const QString title = QFileInfo(name).completeBaseName();
        const QString saved = "# " + title + "\nmine";
        auto* note = openNote(name, saved.toUtf8());
        ASSERT_NE(note, nullptr) << swap.name;
        const QString target = swapIn(swap, name);
        const QByteArray targetBefore = bytesOf(target);
        // Cleared so that a message found after the sync must come from the sync itself.
        state->statusLine().setMessage(std::nullopt);

        // The item in place of the note differs from the file that was opened, yet the sync must
        // not load it or announce an update.
        advance(Kelvo::AppState::syncInterval);
        EXPECT_EQ(note->text(), saved) << swap.name;
        EXPECT_FALSE(note->isDirty()) << swap.name;
        EXPECT_FALSE(state->statusLine().message().has_value()) << swap.name;
        EXPECT_FALSE(state->pendingConflict().conflict().has_value()) << swap.name;

        // Typing: the autosave, then a save asked for, then the next sync.
        note->setText(saved + "\ntyped");
        runAutosave();
        deliver();
        EXPECT_FALSE(state->pendingConflict().conflict().has_value()) << swap.name;
        EXPECT_FALSE(state->save(note, true)) << swap.name;
        deliver();
        advance(Kelvo::AppState::syncInterval);
        EXPECT_FALSE(state->pendingConflict().conflict().has_value()) << swap.name;
        ASSERT_TRUE(state->pendingAlert().alert().has_value()) << swap.name;
        EXPECT_EQ(state->pendingAlert().alert()->title, "Could Not Save Document") << swap.name;
        state->pendingAlert().setAlert(std::nullopt);

        EXPECT_EQ(note->text(), saved + "\ntyped") << swap.name;
        // The note must stay dirty after the failed saves, or closing it could drop the typed
        // text.
        EXPECT_TRUE(note->isDirty()) << swap.name;
        EXPECT_EQ(bytesOf(target), targetBefore) << swap.name;
        EXPECT_FALSE(isRegularFile(path(name))) << swap.name << ": what stands there stays";
        EXPECT_EQ(readFile(path("Outside/target.md")), "# Outside\nsecret") << swap.name;
        EXPECT_EQ(readFile(path("Notes/Other.md")), "# Other\nits own") << swap.name;

        // The note's own file back in its place: the text goes there again.
        ASSERT_TRUE(QFile::remove(path(name))) << swap.name;
        // The same call that failed above now succeeds and makes a regular file, so it is the
        // foreign item that blocks a save and not the missing original.
        EXPECT_TRUE(state->save(note, true)) << swap.name;
        EXPECT_EQ(readFile(path(name)), saved + "\ntyped") << swap.name;
        EXPECT_TRUE(isRegularFile(path(name))) << swap.name;
    }
}

// The swap comes after the conflict was raised and before it is answered, so resolve meets a link
// where it expects the other version. All four answers end alike: the sheet goes away, the editor
// keeps “mine”, the link and its target stay as they are, and an alert is raised.
TEST_F(SwappedFileTest, ALinkPutInPlaceWhileTheConflictSheetIsUpIsNeverFollowed)
{
    int round = 0;
    for (const auto resolution :
         {SyncResolution::keepMine, SyncResolution::useOther, SyncResolution::keepBoth, SyncResolution::later}) {
        const QString name = QStringLiteral("Notes/Plan%1.md").arg(++round);
        const QString title = QFileInfo(name).completeBaseName();
        auto* note = openNote(name, ("# " + title + "\none").toUtf8());
        ASSERT_NE(note, nullptr);
        note->setText("# " + title + "\nmine");
        writeAhead(path(name), ("# " + title + "\ntheirs").toUtf8(), 60);
        state->diskSync().synchronizeWithDisk();
        ASSERT_TRUE(state->pendingConflict().conflict().has_value());
        const auto conflict = *state->pendingConflict().conflict();
        // The first swap is the link to Outside/target.md, the file whose text is checked below.
        swapIn(swaps().front(), name);

        state->resolve(conflict, resolution);
        // Differs from a third text written by another program, which raises a new conflict. Here
        // there is no note file left to compare with, so none may follow.
        EXPECT_FALSE(state->pendingConflict().conflict().has_value()) << int(resolution);
        EXPECT_EQ(note->text(), "# " + title + "\nmine") << int(resolution);
        EXPECT_EQ(readFile(path("Outside/target.md")), "# Outside\nsecret") << int(resolution);
        EXPECT_FALSE(isRegularFile(path(name))) << int(resolution);
        ASSERT_TRUE(state->pendingAlert().alert().has_value()) << int(resolution);
        state->pendingAlert().setAlert(std::nullopt);
    }
}
