// The serial note writer: what it writes, what it refuses, and in what order.

#include "Kelvo/State/StateTestSupport.h"

#include <Kelvo/State/NoteWriter.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using Kelvo::NoteWriter;
using namespace KelvoStateTest;

namespace {

NoteWriter::Write writeOf(const QString& path, const QString& text, const QString& lastSaved,
                          std::optional<Platform::FileIdentity> diskIdentity)
{
    NoteWriter::Write write;
    write.id = "note";
    write.url = Platform::FileURL::fromPath(path);
    write.text = text;
    write.lastSavedText = lastSaved;
    write.diskIdentity = diskIdentity;
    return write;
}

std::optional<Platform::FileIdentity> identityOf(const QString& path)
{
    return Editor::MarkdownFile(Platform::FileURL::fromPath(path)).diskIdentity();
}

// An identity no file has.
const Platform::FileIdentity stale{{1, 0}, {1, 0}, 0, 0, 0};

} // namespace

TEST(NoteWriter, WritesOnlyOverTextItKnows)
{
    struct Case {
        const char* name;
        QByteArray onDisk;    // what another program left (none: the file is gone)
        bool documentSawDate; // the write carries the file's current date
        QString lastSaved;
        QString expectedOnDisk;
        bool conflicted;
    };
    const std::vector<Case> cases{
        {"same date", "saved", true, "saved", "new", false},
        {"date changed, text is ours", "saved", false, "saved", "new", false},
        {"changed elsewhere", "theirs", false, "saved", "theirs", true},
        {"changed elsewhere to our very text", "new", false, "saved", "new", true},
        {"deleted: written again", {}, false, "saved", "new", false},
    };
    for (const Case& row : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath("Note.md");
        if (!row.onDisk.isNull())
            writeFile(path, row.onDisk);
        const auto date = row.documentSawDate ? identityOf(path) : std::optional(stale);
        const auto outcome = NoteWriter::perform(writeOf(path, "new", row.lastSaved, date));
        EXPECT_EQ(outcome.isConflicted(), row.conflicted) << row.name;
        EXPECT_EQ(readFile(path), row.expectedOnDisk) << row.name;
        if (row.conflicted)
            EXPECT_EQ(std::get<NoteWriter::Outcome::Conflicted>(outcome.value).diskText, QString(row.onDisk))
                << row.name;
        else
            EXPECT_EQ(outcome, NoteWriter::Outcome::written(identityOf(path))) << row.name;
    }
}

TEST(NoteWriter, DocumentThatSawNoDateHasTheFileCompared)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Note.md");
    writeFile(path, "theirs");
    EXPECT_TRUE(NoteWriter::perform(writeOf(path, "new", "saved", std::nullopt)).isConflicted());
    EXPECT_TRUE(NoteWriter::perform(writeOf(path, "new", "theirs", std::nullopt)).isWritten());
    EXPECT_EQ(readFile(path), "new");
}

TEST(NoteWriter, ChangedFileThatCannotBeReadIsLeftAlone)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Note.md");
    ASSERT_TRUE(QDir(folder.path()).mkdir("Note.md")); // has a date, reads as nothing
    const auto outcome = NoteWriter::perform(writeOf(path, "new", "saved", stale));
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(std::get<NoteWriter::Outcome::Failed>(outcome.value).error.localizedDescription(),
              "The note “Note.md” changed on disk and could not be read, so Kelvo did not write over it.");
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(NoteWriter, FailedWriteStepReportsItsErrorAndKeepsTheNote)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Note.md");
    writeFile(path, "saved");
    const NoteWriter::WriteStep diskFull = [](const Editor::MarkdownFile& file, const QString&, const auto&) {
        return NoteWriter::StepResult(
            std::unexpect,
            Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(ENOSPC, file.url().path())));
    };
    const auto outcome = NoteWriter::perform(writeOf(path, "new", "saved", identityOf(path)), diskFull);
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(std::get<NoteWriter::Outcome::Failed>(outcome.value).error.localizedDescription(),
              "There isn’t enough space to save the file “Note.md”.");
    EXPECT_EQ(readFile(path), "saved");
}

TEST(NoteWriter, WritesRunInOrderAndCompleteOnTheMainThreadInOrder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Note.md");
    writeFile(path, "v0");
    Latch latch;
    latch.hold();
    NoteWriter writer(latch.perform());
    EXPECT_EQ(writer.nextSequence(), 1);

    QStringList completions;
    auto first = writeOf(path, "v1", "v0", identityOf(path));
    first.sequence = 1;
    writer.start(first, [&](const NoteWriter::Outcome& outcome) {
        EXPECT_TRUE(outcome.isWritten());
        completions << "v1";
    });
    // The second write saw the first one's text as saved, with no date: it
    // compares the file and finds the first write's text.
    auto second = writeOf(path, "v2", "v1", std::nullopt);
    second.sequence = 2;
    writer.start(second, [&](const NoteWriter::Outcome& outcome) {
        EXPECT_TRUE(outcome.isWritten());
        completions << "v2";
    });
    EXPECT_TRUE(writer.isWriting("note"));
    ASSERT_TRUE(latch.waitUntilEntered(1));
    EXPECT_EQ(readFile(path), "v0");

    // waitForDisk returns only once the held write has landed.
    std::thread releaser = latch.releaseOnceWaitedFor(writer);
    writer.waitForDisk();
    releaser.join();
    EXPECT_EQ(readFile(path), "v2");
    EXPECT_TRUE(completions.isEmpty()); // still waiting on the main queue
    EXPECT_TRUE(writer.takeOutcome(1)->isWritten());
    EXPECT_FALSE(writer.takeOutcome(1).has_value());

    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(completions, (QStringList{"v1", "v2"}));
    EXPECT_FALSE(writer.isWriting("note"));
    EXPECT_FALSE(writer.takeOutcome(2).has_value()); // delivered: nothing kept
}

// Another program's write lands while the writer's own write is on its way,
// between its check and its replacement: the note is not written over and the
// other text comes back as a conflict. A mere touch meanwhile lets the save
// through.
TEST(NoteWriter, AnOutsideWriteDuringTheSaveIsAConflictAndStaysOnDisk)
{
    struct Case {
        const char* name;
        QByteArray outside; // written once, right before the replacement
        bool touchOnly;     // the same text, only the dates move
        bool conflicted;
        QString expectedOnDisk;
    };
    const Case cases[] = {
        {"another text", "theirs", false, true, "theirs"},
        {"another text of the same size, old date kept", "SAVED", false, true, "SAVED"},
        {"touched", "saved", true, false, "new"},
    };
    for (const Case& row : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath("Note.md");
        writeFile(path, "saved");
        const auto seen = identityOf(path);
        int changes = 0;
        Platform::FileSystem::setInjectedWriteFault({.beforeReplacing = [&](const Platform::FileURL&) {
            if (changes++ > 0)
                return;
            writeFile(path, row.outside);
            const struct timespec kept[2] = {{0, UTIME_OMIT}, {seen->modified.seconds, seen->modified.nanoseconds}};
            if (!row.touchOnly)
                ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), kept, 0);
        }});
        const auto outcome = NoteWriter::perform(writeOf(path, "new", "saved", seen));
        Platform::FileSystem::setInjectedWriteFault({});
        EXPECT_EQ(outcome.isConflicted(), row.conflicted) << row.name;
        if (row.conflicted)
            EXPECT_EQ(outcome, NoteWriter::Outcome::conflicted(row.outside)) << row.name;
        else
            EXPECT_EQ(outcome, NoteWriter::Outcome::written(identityOf(path))) << row.name;
        EXPECT_EQ(readFile(path), row.expectedOnDisk) << row.name;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Note.md"}) << row.name;
    }
}

// `cp -p`, `rsync -t` and `touch -r` keep the old modification time, and
// the size may be the same: still a change made elsewhere.
TEST(NoteWriter, AnOutsideEditThatKeptTheDateIsNotOverwritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Note.md");
    writeFile(path, "saved");
    const auto seen = identityOf(path);
    writeFile(path, "THEIR");
    const struct timespec kept[2] = {{0, UTIME_OMIT}, {seen->modified.seconds, seen->modified.nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), kept, 0), 0);
    ASSERT_EQ(identityOf(path)->modified, seen->modified);

    EXPECT_EQ(NoteWriter::perform(writeOf(path, "new", "saved", seen)), NoteWriter::Outcome::conflicted("THEIR"));
    EXPECT_EQ(readFile(path), "THEIR");
}
