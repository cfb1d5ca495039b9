// The serial note writer: what it writes, what it refuses, and in what order.

#include "Kelvo/State/StateTestSupport.h"

#include <Kelvo/State/NoteWriter.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using Kelvo::NoteWriter;
using namespace KelvoStateTest;

namespace {

NoteWriter::Write writeOf(const QString& path, const QString& text, const QString& lastSaved,
                          std::optional<Platform::FileTime> diskDate)
{
    NoteWriter::Write write;
    write.id = "note";
    write.url = Platform::FileURL::fromPath(path);
    write.text = text;
    write.lastSavedText = lastSaved;
    write.diskDate = diskDate;
    return write;
}

std::optional<Platform::FileTime> dateOf(const QString& path)
{
    return Editor::MarkdownFile(Platform::FileURL::fromPath(path)).modificationDate();
}

} // namespace

TEST(NoteWriter, WritesOnlyOverTextItKnows)
{
    struct Case {
        const char* name;
        QByteArray onDisk;         // what another program left (none: the file is gone)
        bool documentSawDate;      // the write carries the file's current date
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
        const auto date = row.documentSawDate ? dateOf(path) : std::optional(Platform::FileTime{1, 0});
        const auto outcome = NoteWriter::perform(writeOf(path, "new", row.lastSaved, date));
        EXPECT_EQ(outcome.isConflicted(), row.conflicted) << row.name;
        EXPECT_EQ(readFile(path), row.expectedOnDisk) << row.name;
        if (row.conflicted)
            EXPECT_EQ(std::get<NoteWriter::Outcome::Conflicted>(outcome.value).diskText, QString(row.onDisk)) << row.name;
        else
            EXPECT_EQ(outcome, NoteWriter::Outcome::written(dateOf(path))) << row.name;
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
    const auto outcome = NoteWriter::perform(writeOf(path, "new", "saved", Platform::FileTime{1, 0}));
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_TRUE(std::get<NoteWriter::Outcome::Failed>(outcome.value).message.contains("changed on disk and could not be read"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(NoteWriter, FailedWriteStepReportsItsErrorAndKeepsTheNote)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Note.md");
    writeFile(path, "saved");
    const NoteWriter::WriteStep diskFull = [](const Editor::MarkdownFile& file, const QString&) {
        return std::expected<void, Editor::MarkdownFileError>(std::unexpect, Editor::MarkdownFileError::fromSystem(
                                                                   Platform::FileSystemError::fromErrno(ENOSPC, file.url().path())));
    };
    const auto outcome = NoteWriter::perform(writeOf(path, "new", "saved", dateOf(path)), diskFull);
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_TRUE(std::get<NoteWriter::Outcome::Failed>(outcome.value).message.contains("enough space"));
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
    auto first = writeOf(path, "v1", "v0", dateOf(path));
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
    std::thread releaser = latch.releaseSoon();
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
