/*
 * Exercises the file-system layer on real files: atomic and in-place writes, durable appends,
 * moves that refuse a taken name, trashing, change detection and listing by suffix. The fixture
 * makes a temporary root with one folder to work in and a second one for links to lead out to, and
 * many tests finish by listing the work folder, hidden entries included, so a stray temporary file
 * fails them. Crashes, refusals and races are staged through injected faults that stay set until
 * they are replaced, so each has to be cleared once the call under test returns. Cases that need
 * several users run only as root, and drop to other ids in child processes so the test process
 * keeps its own. The last test checks error wording alone and touches no file.
 */
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FolderNames.h>
#include <Platform/Core/LineLog.h>

#include "Support/PassableFolders.h"
#include "Support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using Platform::FileSystemError;
using Platform::FileURL;
namespace FileSystem = Platform::FileSystem;

namespace {

class FileSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The root is stored with its links resolved because tests compare paths as strings, for
        // example an error's path or the place of a leftover file. A temporary folder reached
        // through a link would otherwise give two spellings of the same file.
        m_root = QDir(m_folder.path()).canonicalPath();
        QDir().mkpath(m_root + QStringLiteral("/notes"));
        QDir().mkpath(m_root + QStringLiteral("/elsewhere"));
    }
    // Runs even after an ASSERT has left a test early, so a write fault set by one test can't fail
    // the writes of the next. The rename fault is not reset here; RenameFaultScope does that.
    void TearDown() override { FileSystem::setInjectedWriteFault({}); }

    QString notes(const QString& name = {}) const
    {
        // Without a name this is the folder itself, with no slash at the end, so notes() can serve
        // both as a folder to list and as a write target that is a directory.
        return m_root + QStringLiteral("/notes") + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString elsewhere(const QString& name) const { return m_root + QStringLiteral("/elsewhere/") + name; }

    static void put(const QString& path, const QByteArray& bytes)
    {
        // Opening with WriteOnly empties an existing file but keeps its inode, owner and mode,
        // which later tests rely on when they refill a file that was given to another user. The
        // bytes are flushed when the QFile goes at the end of the function. A failed ASSERT here
        // leaves only this helper, not the calling test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // The marker tells a file that can't be opened from an empty one, which would both read as
        // no bytes. Opening follows links, so for a link this gives the text of the file it leads
        // to.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static mode_t modeOf(const QString& path)
    {
        // The struct starts zeroed, so a path that can't be examined reads as mode 0. stat follows
        // links: a link gives the mode of its destination.
        struct stat status { };
        ::stat(QFile::encodeName(path).constData(), &status);
        return status.st_mode & 0777;
    }
    // Every entry of the notes folder, hidden ones included.
    QStringList notesEntries() const
    {
        // QDir::System is needed to see dangling links, pipes and sockets, which Qt otherwise
        // leaves out. Sorting is case-sensitive, so names starting in upper case come before
        // lower-case ones, and the expected lists are written in that order.
        return QDir(notes()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                       QDir::Name);
    }

    QTemporaryDir m_folder;
    QString m_root;
};

TEST_F(FileSystemTest, WritesANewFileWithTheUmaskAndLeavesNoTemporaryFile)
{
    // A new file asks for 0666 and the umask 027 takes bits away: 0666 without 027 leaves 0640,
    // the mode expected below. The umask belongs to the whole process, so it is put back before
    // the first assertion can leave the test.
    const mode_t previous = ::umask(027);
    const auto result = FileSystem::writeAtomically(FileURL(notes(QStringLiteral("new.md"))), "# New\n");
    ::umask(previous);
    ASSERT_TRUE(result.has_value()) << qPrintable(result.error().localizedDescription());
    EXPECT_EQ(contents(notes(QStringLiteral("new.md"))), "# New\n");
    EXPECT_EQ(modeOf(notes(QStringLiteral("new.md"))), mode_t(0640));
    EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("new.md")});
}

TEST_F(FileSystemTest, ReplacingKeepsTheTargetsMode)
{
    const QString target = notes(QStringLiteral("note.md"));
    // The mode set next, 0604, is not what the common umasks 022 or 027 would give a new file
    // (0644 and 0640). Finding it after the write shows that it was carried over from the old
    // file.
    put(target, "old text");
    ::chmod(QFile::encodeName(target).constData(), 0604);
    ASSERT_TRUE(FileSystem::writeAtomically(FileURL(target), "new text").has_value());
    EXPECT_EQ(contents(target), "new text");
    EXPECT_EQ(modeOf(target), mode_t(0604));
    EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("note.md")});
}

TEST_F(FileSystemTest, AnInjectedFailureLeavesTheOriginalIntact)
{
    // The three rows stop the write at different points: with nothing written, with 5 of the 30
    // replacement bytes written, and with everything written but the name not yet switched. In
    // each the target must still hold its old text and the unfinished file must be gone.
    struct Case {
        const char* name;
        FileSystem::InjectedWriteFault fault;
    } cases[] = {
        {"before any byte", {.failAfterBytes = 0}},
        {"in the middle", {.failAfterBytes = 5}},
        {"before the rename", {.failBeforeRename = true}},
    };
    const QString target = notes(QStringLiteral("note.md"));
    for (const Case& row : cases) {
        put(target, "the original note");
        FileSystem::setInjectedWriteFault(row.fault);
        const auto result = FileSystem::writeAtomically(FileURL(target), "a replacement that never lands");
        // Cleared before any assertion, so that put in the next round and an early return both
        // happen without a fault in force.
        FileSystem::setInjectedWriteFault({});
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error().errorNumber, EIO) << row.name;
        // The error has to name the note the caller asked for, not the temporary file where the
        // fault struck.
        EXPECT_EQ(result.error().path, target) << row.name;
        EXPECT_EQ(contents(target), "the original note") << row.name;
        EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("note.md")}) << row.name;
    }
}

TEST_F(FileSystemTest, ALinkPlantedAtTheTemporaryNameIsNeverFollowed)
{
    const QString target = notes(QStringLiteral("note.md"));
    // The temporary name is the target's with a dot in front and a suffix behind: note.md gives
    // .note.md.kelvo-write. With that name taken by a link the write must still succeed, so it has
    // to work under another name and leave the link alone.
    const QString temporary = notes(QStringLiteral(".note.md.kelvo-write"));
    put(target, "old");

    // A link to an existing file, and a dangling one whose target O_CREAT
    // alone would bring into existence.
    put(elsewhere(QStringLiteral("victim")), "untouched");
    for (const QString& destination : {elsewhere(QStringLiteral("victim")), elsewhere(QStringLiteral("dangling"))}) {
        // Removes the link of the previous round, not the file it points to. Creating a link fails
        // when its name is taken.
        QFile::remove(temporary);
        ASSERT_TRUE(QFile::link(destination, temporary));
        const auto result = FileSystem::writeAtomically(FileURL(target), "secret note text");
        ASSERT_TRUE(result.has_value()) << qPrintable(result.error().localizedDescription());
        EXPECT_EQ(contents(target), "secret note text");
        EXPECT_EQ(QFile::symLinkTarget(temporary), destination);
        EXPECT_EQ(contents(elsewhere(QStringLiteral("victim"))), "untouched");
        // Only the second round could create this file. Opening the planted link with O_CREAT but
        // without O_EXCL would follow it and make the destination, putting the note's text outside
        // its folder.
        EXPECT_FALSE(QFile::exists(elsewhere(QStringLiteral("dangling"))));
        EXPECT_EQ(notesEntries(), (QStringList{QStringLiteral(".note.md.kelvo-write"), QStringLiteral("note.md")}));
    }
}

TEST_F(FileSystemTest, ALinkedTargetKeepsItsLinkAndTheFileItLeadsToIsReplaced)
{
    struct Case {
        const char* name;
        QString link;
        QString linkText; // what the link at `link` holds
        QString replaced; // the file that gets the bytes
    };
    const QString real = elsewhere(QStringLiteral("real.md"));
    // The first row's text is resolved against the folder that holds the link, so
    // ../elsewhere/real.md means the sibling folder and not a path from the working directory. In
    // the last row the destination doesn't exist yet, and the write has to create it there instead
    // of replacing the link with a file.
    const Case cases[] = {
        {"relative link", notes(QStringLiteral("relative.md")), QStringLiteral("../elsewhere/real.md"), real},
        {"absolute link", notes(QStringLiteral("absolute.md")), real, real},
        {"link to a link", notes(QStringLiteral("chain.md")), notes(QStringLiteral("absolute.md")), real},
        {"dangling link", notes(QStringLiteral("dangling.md")), elsewhere(QStringLiteral("created.md")),
         elsewhere(QStringLiteral("created.md"))},
    };
    put(real, "old");
    ::chmod(QFile::encodeName(real).constData(), 0640);
    // All links are made before the first write because chain.md goes through absolute.md. Later
    // writes thereby also prove that earlier ones left absolute.md a link; otherwise the chain
    // would end in the notes folder and real.md would keep the older text.
    for (const Case& row : cases)
        ASSERT_EQ(::symlink(QFile::encodeName(row.linkText).constData(), QFile::encodeName(row.link).constData()), 0);
    for (const Case& row : cases) {
        const QByteArray text = QByteArray("written through the ") + row.name;
        const auto result = FileSystem::writeAtomically(FileURL(row.link), text);
        ASSERT_TRUE(result.has_value()) << row.name << ": " << qPrintable(result.error().localizedDescription());
        // readlink adds no terminating zero. The buffer starts zeroed and its last byte is never
        // offered, so the text that comes back always ends in a zero for decodeName.
        char held[4096] = {};
        ASSERT_GT(::readlink(QFile::encodeName(row.link).constData(), held, sizeof held - 1), 0) << row.name;
        EXPECT_EQ(QFile::decodeName(held), row.linkText) << row.name;
        EXPECT_EQ(contents(row.replaced), text) << row.name;
        EXPECT_EQ(contents(row.link), text) << row.name;
    }
    // Three of the four rows replaced real.md one after another, and each replacement had to take
    // the mode from the file before it.
    EXPECT_EQ(modeOf(real), mode_t(0640));
    // No temporary file is left beside the links or the files.
    EXPECT_EQ(notesEntries(), (QStringList{"absolute.md", "chain.md", "dangling.md", "relative.md"}));
    // Here created.md is the file the dangling link asked for. The temporary files belong beside
    // the real file, not beside the link, so this folder has to be checked as well.
    EXPECT_EQ(QDir(elsewhere(".")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"created.md", "real.md"}));

    // A loop of links is refused and nothing is written.
    const QString loopA = notes(QStringLiteral("loop-a.md"));
    const QString loopB = notes(QStringLiteral("loop-b.md"));
    // QFile::link takes the destination first and the link's own name second. A link may point at
    // a name that doesn't exist yet, which is what lets the two be made one after the other.
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));
    EXPECT_FALSE(FileSystem::writeAtomically(FileURL(loopA), "x").has_value());
    // Four links from the table and the two of the loop make six; a seventh entry would be a
    // temporary file left by the refused write.
    EXPECT_EQ(notesEntries().size(), 6);
}

TEST_F(FileSystemTest, AFileWithoutWritePermissionIsRefusedEvenForRoot)
{
    const QString target = notes(QStringLiteral("locked.md"));
    // None of these modes has a write bit. The kernel lets root open such files anyway, and a
    // rename over a file asks for write access to the folder, not to the file, so the refusal has
    // to come from looking at the mode bits.
    for (const mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0555)}) {
        put(target, "kept");
        ::chmod(QFile::encodeName(target).constData(), mode);
        const auto result = FileSystem::writeAtomically(FileURL(target), "lost");
        ASSERT_FALSE(result.has_value()) << std::oct << mode;
        EXPECT_EQ(result.error().code, FileSystemError::Code::readOnly);
        EXPECT_EQ(result.error().localizedDescription(), QStringLiteral("The file “locked.md” is read-only."));
        EXPECT_EQ(contents(target), "kept");
        EXPECT_EQ(modeOf(target), mode);
        EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("locked.md")});
        ::chmod(QFile::encodeName(target).constData(), 0644);
        QFile::remove(target);
    }
}

TEST_F(FileSystemTest, LeftoverTemporariesAreTheTargetsOwnRegularFiles)
{
    // The brackets are wildcard characters. Used as a pattern, a[1].md would match a1.md and miss
    // the file itself, so leftovers have to be found by comparing names literally.
    const QString target = notes(QStringLiteral("a[1].md"));
    put(target, "note");
    // Two of these count as leftovers: the plain temporary name, and the same with a dash and six
    // characters. The others differ by a longer tail, by belonging to b.md, or by lacking the
    // dash.
    for (const char* name : {".a[1].md.kelvo-write", ".a[1].md.kelvo-write-Ab3xYz", ".a[1].md.kelvo-write-long-suffix",
                             ".b.md.kelvo-write", ".a[1].md.kelvo-writeX"})
        put(notes(QString::fromUtf8(name)), "x");
    // The ending has six characters like the accepted one, so the name alone would pass. It must
    // be left out because the entry is a link and not a regular file.
    ASSERT_TRUE(QFile::link(elsewhere(QStringLiteral("victim")), notes(QStringLiteral(".a[1].md.kelvo-write-Linked"))));
    QStringList found;
    for (const FileURL& leftover : FileSystem::leftoverTemporaries(FileURL(target)))
        found << leftover.lastPathComponent();
    // Sorted here so that the test doesn't depend on the order in which the folder is read.
    found.sort();
    EXPECT_EQ(found, (QStringList{".a[1].md.kelvo-write", ".a[1].md.kelvo-write-Ab3xYz"}));

    // Through a link: the leftovers beside the file it leads to.
    put(elsewhere(QStringLiteral("real.md")), "real");
    // Both the folder and the name come from the link's destination: asking about link.md has to
    // search elsewhere for names built from real.md, the place where a write through the link puts
    // its temporary file.
    put(elsewhere(QStringLiteral(".real.md.kelvo-write")), "x");
    ASSERT_TRUE(QFile::link(elsewhere(QStringLiteral("real.md")), notes(QStringLiteral("link.md"))));
    const auto linked = FileSystem::leftoverTemporaries(FileURL(notes(QStringLiteral("link.md"))));
    ASSERT_EQ(linked.size(), 1);
    EXPECT_EQ(linked.first().path(), elsewhere(QStringLiteral(".real.md.kelvo-write")));
}

TEST_F(FileSystemTest, ATemporaryNameMustStayInTheTargetsFolder)
{
    const QString target = notes(QStringLiteral("note.md"));
    put(target, "old");
    // Joined to the notes folder, ../escape would be a file directly in the root, which is the
    // path checked below. The write has to fail as a whole and not fall back to another name, so
    // the note keeps its old text.
    const auto result
        = FileSystem::writeAtomically(FileURL(target), "new", {.temporaryName = QStringLiteral("../escape")});
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(QFile::exists(m_root + QStringLiteral("/escape")));
    EXPECT_EQ(contents(target), "old");
}

TEST_F(FileSystemTest, ReportsWritesThatCannotHappen)
{
    // The rows are a folder as target, a file in a folder that doesn't exist, and an empty path. A
    // write never creates missing parent folders, and an empty path counts as not found, not as
    // the current folder.
    struct Case {
        QString target;
        FileSystemError::Code code;
    } cases[] = {
        {notes(), FileSystemError::Code::isDirectory},
        {notes(QStringLiteral("missing-folder/note.md")), FileSystemError::Code::notFound},
        {QString(), FileSystemError::Code::notFound},
    };
    for (const Case& row : cases) {
        const auto result = FileSystem::writeAtomically(FileURL(row.target), "x");
        ASSERT_FALSE(result.has_value()) << qPrintable(row.target);
        EXPECT_EQ(result.error().code, row.code) << qPrintable(row.target);
        EXPECT_FALSE(result.error().localizedDescription().isEmpty());
    }
}

TEST_F(FileSystemTest, AppendsDurablyToALog)
{
    const FileURL log(notes(QStringLiteral("journal.log")));
    // The first append also creates the log. It doesn't create folders, which is why the append
    // under the missing folder further down has to fail.
    ASSERT_TRUE(FileSystem::appendDurably(log, "first\n").has_value());
    ASSERT_TRUE(FileSystem::appendDurably(log, "second\n").has_value());
    EXPECT_EQ(contents(log.path()), "first\nsecond\n");
    EXPECT_FALSE(FileSystem::appendDurably(FileURL(notes(QStringLiteral("missing/journal.log"))), "x").has_value());
}

TEST_F(FileSystemTest, AnAppendedLineCutsATornLastLineFirst)
{
    // An append of a line first drops what follows the last line feed, as that can only be an
    // unfinished line. With first\nsec, 9 bytes, the file is cut back to the 6 bytes of its whole
    // line before new\n is added. A file without any line feed is emptied, and one that ends in a
    // line feed loses nothing.
    const struct {
        QByteArray before;
        QByteArray after;
    } rows[] = {
        {"first\n", "first\nnew\n"},
        {"first\nsec", "first\nnew\n"}, // a crash inside the second append
        {"torn", "new\n"},              // no whole line at all
        {"", "new\n"},
        {"a\n" + QByteArray(9000, 'x'), "a\nnew\n"}, // the line feed lies blocks back
    };
    const FileURL log(notes(QStringLiteral("lines.log")));
    for (const auto& row : rows) {
        put(log.path(), row.before);
        ASSERT_TRUE(FileSystem::appendLineDurably(log, "new\n").has_value());
        // Only the first 20 bytes go into a failure message, since the last row is 9002 bytes
        // long. In that row the one line feed is at offset 1, so a search limited to the last 4096
        // bytes would wrongly drop the line "a" too.
        EXPECT_EQ(contents(log.path()), row.after) << row.before.left(20).constData();
    }
}

TEST_F(FileSystemTest, MovesNeverReplaceAnything)
{
    const QString source = notes(QStringLiteral("a.md"));
    const QString taken = notes(QStringLiteral("b.md"));
    put(source, "a");
    put(taken, "b");

    const auto refused = FileSystem::moveWithoutReplacing(FileURL(source), FileURL(taken));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, FileSystemError::Code::alreadyExists);
    // The path in the error is the destination, because that is the name that stands in the way.
    EXPECT_EQ(refused.error().path, taken);
    EXPECT_EQ(contents(source), "a");
    EXPECT_EQ(contents(taken), "b");

    ASSERT_TRUE(FileSystem::moveWithoutReplacing(FileURL(source), FileURL(notes(QStringLiteral("c.md")))).has_value());
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(contents(notes(QStringLiteral("c.md"))), "a");

    // The move just before has taken a.md away, so the same source now serves as the missing one.
    const auto missing = FileSystem::moveWithoutReplacing(FileURL(source), FileURL(notes(QStringLiteral("d.md"))));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, FileSystemError::Code::notFound);
}

// A path is read by the system only up to a NUL: "secret\0.png" would name
// "secret". Every operation refuses such a path and reaches no file.
TEST_F(FileSystemTest, APathHoldingNulReachesNoFile)
{
    const QString secret = notes(QStringLiteral("secret"));
    const QString other = notes(QStringLiteral("other.md"));
    // The NUL is added as a QChar because a string literal with a zero in it is easily cut short.
    // Taken only up to the NUL this path would be the existing secret, while the next one would be
    // a file called fresh that doesn't exist, so the rows cover both reaching a file and making
    // one.
    const FileURL nul(secret + QChar(u'\0') + QStringLiteral(".png"));
    const FileURL fresh(notes(QStringLiteral("fresh")) + QChar(u'\0') + QStringLiteral(".png"));

    EXPECT_EQ(FileURL::fromQUrl(QUrl(QStringLiteral("file://") + secret + QStringLiteral("%00.png"))), std::nullopt);
    // An empty system path names no file, so a call that was handed it could not end up at the
    // shortened name.
    EXPECT_TRUE(nul.systemPath().isEmpty());
    EXPECT_EQ(nul.resolvingSymlinks().path(), nul.path()); // never cut short

    using Operation = std::function<std::optional<FileSystemError>()>;
    // The operations return results with different value types. Keeping only the error gives them
    // all one signature, so they fit in one table.
    const auto error = [](const auto& result) -> std::optional<FileSystemError> {
        if (result)
            return std::nullopt;
        return result.error();
    };
    const struct {
        const char* name;
        Operation operation;
    } rows[] = {
        {"read", [&] { return error(FileSystem::readFile(nul)); }},
        {"status", [&] { return error(FileSystem::status(nul)); }},
        {"identity", [&] { return error(FileSystem::identity(nul)); }},
        {"links", [&] { return error(FileSystem::followingLinks(nul)); }},
        {"write", [&] { return error(FileSystem::writeAtomically(nul, "overwritten")); }},
        {"write new", [&] { return error(FileSystem::writeAtomically(fresh, "made", {.replaceExisting = false})); }},
        {"append", [&] { return error(FileSystem::appendDurably(nul, "appended")); }},
        {"move from", [&] { return error(FileSystem::moveWithoutReplacing(nul, FileURL(notes("moved")))); }},
        {"move onto", [&] { return error(FileSystem::moveWithoutReplacing(FileURL(other), fresh)); }},
        {"copy from", [&] { return error(FileSystem::copyWithoutReplacing(nul, FileURL(notes("copy")))); }},
        {"copy onto", [&] { return error(FileSystem::copyWithoutReplacing(FileURL(other), fresh)); }},
        {"trash", [&] { return error(FileSystem::moveToTrash(nul)); }},
    };
    for (const auto& row : rows) {
        // Both files are rewritten for each row, so damage done by one operation is reported for
        // that row and doesn't spill into the next.
        put(secret, "key");
        put(other, "other");
        const std::optional<FileSystemError> refused = row.operation();
        ASSERT_TRUE(refused.has_value()) << row.name;
        EXPECT_EQ(refused->errorNumber, EINVAL) << row.name;
        EXPECT_TRUE(refused->localizedDescription().contains(QStringLiteral("NUL"))) << row.name;
        EXPECT_EQ(contents(secret), "key") << row.name;
        EXPECT_EQ(contents(other), "other") << row.name;
        // This also catches files made under a shortened name: an entry called fresh, moved or
        // copy would show up in the list.
        EXPECT_EQ(notesEntries(), (QStringList{QStringLiteral("other.md"), QStringLiteral("secret")})) << row.name;
    }
}

namespace {

// Puts the process's injected rename fault back when it goes.
class RenameFaultScope {
public:
    // Setting a fault hands back the one in force until then. Keeping it allows scopes to nest,
    // and the destructor restores it even when an ASSERT leaves the test early.
    explicit RenameFaultScope(const FileSystem::InjectedRenameFault& fault)
        : m_previous(FileSystem::setInjectedRenameFault(fault))
    {
    }
    ~RenameFaultScope() { FileSystem::setInjectedRenameFault(m_previous); }

private:
    FileSystem::InjectedRenameFault m_previous;
};

ino_t inodeOf(const QString& path)
{
    // lstat looks at a link itself and not at what it points to, so a moved link can be recognised
    // by its own inode. A path that doesn't exist gives 0, from the zeroed struct.
    struct stat status { };
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

} // namespace

// FUSE, NFS, sshfs and 9p answer renameat2(RENAME_NOREPLACE) with EINVAL:
// the moves take a hard link there, or an exclusive placeholder where links
// fail too, and still never replace anything.
TEST_F(FileSystemTest, MovesWithoutRenameNoReplaceStillNeverReplace)
{
    // The two flags refuse RENAME_NOREPLACE and hard links. With neither set the move may use the
    // kernel's own check, with the first set it has to go through a link, and with both set only
    // the placeholder remains. The same moves must come out the same on all three.
    const struct {
        const char* name;
        bool noReplace, noLinks;
    } modes[] = {{"native", false, false}, {"link road", true, false}, {"placeholder road", true, true}};
    const QString root = notes();
    const auto at = [&](const char* name) { return root + u'/' + QString::fromUtf8(name); };
    for (const auto& mode : modes) {
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        put(at("a.md"), "a");
        put(at("taken.md"), "taken");
        QDir().mkpath(at("Folder/inner"));
        put(at("Folder/inner/n.md"), "n");
        QDir().mkpath(at("Empty"));
        // Nothing called a-target.md is ever made, so this link dangles. A move that followed it
        // would find no file, and the move succeeds only if it handles the link itself.
        ASSERT_EQ(::symlink("a-target.md", QFile::encodeName(at("link.md")).constData()), 0);
        int fallbacks = 0;
        // The scope lives inside the loop body, so the fault is lifted before the next mode
        // starts. The callback runs on the fallback roads and only counts here; another test uses
        // it to interfere.
        RenameFaultScope scope({mode.noReplace, mode.noLinks, [&](const FileURL&) { ++fallbacks; }});
        const std::string name = mode.name;

        const struct {
            // The order matters: the refused moves come first and need a.md and Folder still in
            // place, and the later ones take them away. Folder onto Empty is the case a plain
            // rename would get wrong, since POSIX lets a folder replace an empty one without an
            // error.
            const char* from;
            const char* to;
            std::optional<FileSystemError::Code> refusal;
        } moves[] = {
            {"a.md", "taken.md", FileSystemError::Code::alreadyExists},
            {"Folder", "Empty", FileSystemError::Code::alreadyExists},
            {"Folder", "taken.md", FileSystemError::Code::alreadyExists},
            {"missing.md", "b.md", FileSystemError::Code::notFound},
            {"a.md", "b.md", std::nullopt},
            {"Folder", "Moved", std::nullopt},
            {"link.md", "moved-link.md", std::nullopt},
        };
        for (const auto& move : moves) {
            // Read before the move, while the source name still exists. For missing.md it is 0 and
            // goes unused, because that row is refused.
            const ino_t inode = inodeOf(at(move.from));
            const auto moved = FileSystem::moveWithoutReplacing(FileURL(at(move.from)), FileURL(at(move.to)));
            const std::string row = name + ": " + move.from + " to " + move.to;
            if (move.refusal) {
                ASSERT_FALSE(moved.has_value()) << row;
                EXPECT_EQ(moved.error().code, *move.refusal) << row;
                continue;
            }
            ASSERT_TRUE(moved.has_value()) << row << ": " << qPrintable(moved.error().localizedDescription());
            EXPECT_EQ(inodeOf(at(move.to)), inode) << row << ": the item itself moves, not a copy";
            // exists follows links and is false for a dangling one, so isSymLink is asked too.
            // Without it a link.md left behind would go unnoticed.
            EXPECT_FALSE(QFileInfo(at(move.from)).exists() || QFileInfo(at(move.from)).isSymLink()) << row;
        }
        EXPECT_EQ(contents(at("b.md")), "a") << name;
        EXPECT_EQ(contents(at("taken.md")), "taken") << name;
        EXPECT_EQ(contents(at("Moved/inner/n.md")), "n") << name;
        EXPECT_TRUE(QDir(at("Empty")).isEmpty()) << name;
        // The link holds the relative text a-target.md, while Qt reports the target as a full path
        // worked out from the folder of the link. The folder didn't change, so the result is the
        // same as before the move.
        EXPECT_EQ(QFileInfo(at("moved-link.md")).symLinkTarget(), at("a-target.md")) << name;

        // A new file only: never over one that is there.
        const FileSystem::WriteOptions exclusive{.replaceExisting = false};
        EXPECT_TRUE(FileSystem::writeAtomically(FileURL(at("new.md")), "new", exclusive).has_value()) << name;
        const auto onto = FileSystem::writeAtomically(FileURL(at("taken.md")), "lost", exclusive);
        ASSERT_FALSE(onto.has_value()) << name;
        EXPECT_EQ(onto.error().code, FileSystemError::Code::alreadyExists) << name;
        EXPECT_EQ(contents(at("new.md")), "new") << name;
        EXPECT_EQ(contents(at("taken.md")), "taken") << name;
        EXPECT_EQ(notesEntries(),
                  (QStringList{"Empty", "Moved", "b.md", "moved-link.md", "new.md", "taken.md"}))
            << name << ": no placeholder or temporary file is left";
        // The counter proves that the fault took effect and a fallback really ran. For the native
        // mode nothing is asserted, as whether it needs a fallback depends on the file system
        // under the temporary folder.
        if (mode.noReplace) {
            EXPECT_GT(fallbacks, 0) << name;
        }
    }
}

// What takes the name between the fallback's check and its last step stays.
TEST_F(FileSystemTest, ANameTakenDuringTheFallbackIsNeverReplaced)
{
    const QString source = notes(QStringLiteral("a.md"));
    const QString destination = notes(QStringLiteral("b.md"));
    const QString folder = notes(QStringLiteral("Folder"));
    const QString folderDestination = notes(QStringLiteral("Moved"));
    // Plays another program that takes the destination at the worst moment, after the move has
    // checked the name and before it finishes.
    const auto plant = [](const FileURL& at) {
        // Replaces whatever stands there (our placeholder) with a file of its own.
        if (QFileInfo(at.path()).isDir())
            put(at.path() + QStringLiteral("/planted.md"), "planted");
        else {
            // Removing and creating anew gives a different file under the same name, where writing
            // into the placeholder would keep its inode. The move can then tell that the file
            // there is no longer its own. If nothing stands there yet, the removal simply fails.
            QFile::remove(at.path());
            put(at.path(), "planted");
        }
    };
    // The first round goes by hard link, which fails by itself once the name is taken. The second
    // goes by placeholder, where the move has to notice that its placeholder was swapped. Both
    // must report the name as taken and keep the source.
    for (const bool noLinks : {false, true}) {
        put(source, "a");
        QDir().mkpath(folder);
        RenameFaultScope scope({true, noLinks, plant});
        const auto moved = FileSystem::moveWithoutReplacing(FileURL(source), FileURL(destination));
        ASSERT_FALSE(moved.has_value()) << noLinks;
        EXPECT_EQ(moved.error().code, FileSystemError::Code::alreadyExists) << noLinks;
        EXPECT_EQ(contents(source), "a") << noLinks;
        EXPECT_EQ(contents(destination), "planted") << noLinks;
        if (noLinks) {
            // A folder's placeholder filled meanwhile: the rename onto it fails.
            EXPECT_FALSE(FileSystem::moveWithoutReplacing(FileURL(folder), FileURL(folderDestination)).has_value());
            // The file planted inside makes the placeholder folder non-empty, and a rename can't
            // replace a folder with something in it, so source and planted file both survive.
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_EQ(contents(folderDestination + QStringLiteral("/planted.md")), "planted");
        }
        // The refused move left a.md in place, so only the planted destination has to go before
        // the next round.
        QFile::remove(destination);
    }
}

TEST_F(FileSystemTest, TrashesIntoTheUsersTrash)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString item = notes(QStringLiteral("gone.md"));
    put(item, "bye");

    // The result is the item's new place in the trash, which the caller needs to find it again, as
    // the name there may differ from the old one.
    const auto trashed = FileSystem::moveToTrash(FileURL(item));
    ASSERT_TRUE(trashed.has_value()) << qPrintable(trashed.error().localizedDescription());
    EXPECT_TRUE(trashed->path().startsWith(dataHome + QStringLiteral("/Trash/files/"))) << qPrintable(trashed->path());
    EXPECT_EQ(contents(trashed->path()), "bye");
    EXPECT_FALSE(QFile::exists(item));

    const QString folder = notes(QStringLiteral("Projects"));
    QDir().mkpath(folder + QStringLiteral("/inner"));
    const auto trashedFolder = FileSystem::moveToTrash(FileURL(folder));
    ASSERT_TRUE(trashedFolder.has_value());
    EXPECT_TRUE(QFileInfo(trashedFolder->path() + QStringLiteral("/inner")).isDir());
    EXPECT_FALSE(QFile::exists(folder));

    // gone.md is already in the trash, so a second attempt has to report a missing file and not a
    // success.
    const auto missing = FileSystem::moveToTrash(FileURL(item));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, FileSystemError::Code::notFound);
}

TEST_F(FileSystemTest, TrashesEvenWhenTheDataFolderDoesNotExistYet)
{
    // Qt 6.4 alone would "succeed" here by moving the item into ./files/.
    const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
    const QString freshDataHome = m_root + QStringLiteral("/fresh/share");
    qputenv("XDG_DATA_HOME", QFile::encodeName(freshDataHome));
    const QString previousFolder = QDir::currentPath();
    // The working directory moves to a folder the test owns, so an item sent to ./files/ would
    // land where the last assertion looks, and not in the folder the tests were started from.
    QDir::setCurrent(elsewhere(QString()));

    const QString item = notes(QStringLiteral("folder-note.md"));
    put(item, "x");
    const auto trashed = FileSystem::moveToTrash(FileURL(item));

    // The working directory and the environment are shared by the whole process, so both are put
    // back before the first assertion. The temporary folder is deleted after the test and must not
    // remain the current one.
    QDir::setCurrent(previousFolder);
    qputenv("XDG_DATA_HOME", previousDataHome);
    ASSERT_TRUE(trashed.has_value()) << qPrintable(trashed.error().localizedDescription());
    EXPECT_TRUE(trashed->path().startsWith(freshDataHome + QStringLiteral("/Trash/files/")))
        << qPrintable(trashed->path());
    EXPECT_FALSE(QFile::exists(elsewhere(QStringLiteral("files"))));
}

// What a save must not change on someone else's file, plus the inode, which tells how the bytes
// got there: a rename brings a new inode, writing in place keeps the old one.
struct Ownership {
    uid_t owner;
    gid_t group;
    mode_t mode;
    ino_t inode;
};

Ownership ownershipOf(const QString& path)
{
    struct stat status { };
    ::stat(QFile::encodeName(path).constData(), &status);
    return {status.st_uid, status.st_gid, status.st_mode & 0777, status.st_ino};
}

// Used as a user id and also as a group id. chown, setgid and setuid take bare numbers, so no
// account with this id has to exist.
constexpr uid_t nobody = 65534;

TEST_F(FileSystemTest, AnotherUsersNoteKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    struct Case {
        const char* name;
        bool ownershipRefused; // as for a user who is not root: the file is written in place
    } cases[] = {{"replaced", false}, {"written in place", true}};
    const QString target = notes(QStringLiteral("theirs.md"));
    for (const Case& row : cases) {
        put(target, "their old text");
        // Handing the file over comes before setting its mode, and both before the snapshot, so
        // the snapshot shows the state the write starts from.
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), nobody, nobody), 0);
        ::chmod(QFile::encodeName(target).constData(), 0644);
        const Ownership before = ownershipOf(target);
        FileSystem::setInjectedWriteFault({.refuseOwnership = row.ownershipRefused});
        const auto result = FileSystem::writeAtomically(FileURL(target), "new text");
        FileSystem::setInjectedWriteFault({});
        ASSERT_TRUE(result.has_value()) << row.name << ": " << qPrintable(result.error().localizedDescription());
        const Ownership after = ownershipOf(target);
        EXPECT_EQ(contents(target), "new text") << row.name;
        EXPECT_EQ(after.owner, nobody) << row.name;
        EXPECT_EQ(after.group, gid_t(nobody)) << row.name;
        EXPECT_EQ(after.mode, mode_t(0644)) << row.name;
        // Compares two truths: the inode must stay the same exactly when ownership was refused. On
        // the other road the temporary file exists beside the old one until the rename, so the two
        // can't share a number by chance.
        EXPECT_EQ(after.inode == before.inode, row.ownershipRefused) << row.name;
        EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("theirs.md")}) << row.name;
        QFile::remove(target);
    }
}

TEST_F(FileSystemTest, AFailedWriteInPlacePutsTheOldBytesBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const QString target = notes(QStringLiteral("theirs.md"));
    // The replacement has 30 bytes, so the faults strike before the first byte, after a few, and
    // one byte before the end. There is no untouched original to fall back on here, because the
    // target itself is being overwritten, and the 39 old bytes have to be written back.
    for (const qint64 failAfter : {qint64(0), qint64(4), qint64(29)}) {
        put(target, "their old text, longer than the new one");
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), nobody, nobody), 0);
        FileSystem::setInjectedWriteFault({.failAfterBytes = failAfter, .refuseOwnership = true});
        const auto result = FileSystem::writeAtomically(FileURL(target), "a replacement that never lands");
        FileSystem::setInjectedWriteFault({});
        ASSERT_FALSE(result.has_value()) << failAfter;
        // The caller must get the error of the failed write even though putting the old text back
        // went well.
        EXPECT_EQ(result.error().errorNumber, EIO) << failAfter;
        EXPECT_EQ(contents(target), "their old text, longer than the new one") << failAfter;
        EXPECT_EQ(ownershipOf(target).owner, nobody) << failAfter;
        EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("theirs.md")}) << failAfter;
    }
}

// The real case: a user who is not root saves a note someone else owns in a
// folder both may write to. A rename would hand the note to the saver.
TEST_F(FileSystemTest, AUserWhoIsNotRootWritesAnotherUsersNoteInPlace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    const QString target = notes(QStringLiteral("shared.md"));
    put(target, "the owner's text");
    ::chmod(QFile::encodeName(target).constData(), 0666);
    // With both folders open to everyone the visitor could create a file and rename it over the
    // note, and only the resulting change of owner speaks against it. Without this the in-place
    // road might be taken merely for lack of access.
    for (const QString& folder : {m_root, notes()})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const KelvoTest::PassableFoldersAbove passable(m_root);
    const Ownership before = ownershipOf(target);

    // The ids are given up in a child because a process that has left root can't return, and the
    // parent still needs its rights to inspect and clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process is no longer root and could not change
        // its group. Exit code 2 marks a failed switch, so it isn't mistaken for a refused write,
        // which gives 1. _exit skips the destructors, which would otherwise delete the temporary
        // folder under the parent.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const auto result = FileSystem::writeAtomically(FileURL(target), "a visitor's text");
        if (!result)
            std::fprintf(stderr, "%s\n", qPrintable(result.error().localizedDescription()));
        ::_exit(result ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const Ownership after = ownershipOf(target);
    EXPECT_EQ(contents(target), "a visitor's text");
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, mode_t(0666));
    // The same inode, together with the new text, shows that the bytes were written into the
    // existing file and that no rename took place.
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("shared.md")});
}

// The users of a shared folder: the note's owner and the visitor who saves
// it, both in the folder's group.
constexpr uid_t noteOwner = 51234;
constexpr gid_t sharedGroup = 51235;

// A visitor saves the note in place and is killed at the probe the
// environment names (KELVO_CRASH_PROBE).
const bool inPlaceCrashRegistered = KelvoTest::registerChildMode(QStringLiteral("inPlaceCrash"), [] {
    // Supplementary groups, then group, then user: the first two need root, which the last one
    // gives up. The visitor's main group is not the shared one, so access to the folder and the
    // note comes only through the supplementary group, as for an ordinary member.
    const gid_t groups[] = {sharedGroup};
    if (::setgroups(1, groups) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        return 2;
    const auto result = FileSystem::writeAtomically(FileURL(qEnvironmentVariable("KELVO_IN_PLACE_TARGET")),
                                                    qgetenv("KELVO_IN_PLACE_TEXT"));
    if (!result)
        std::fprintf(stderr, "%s\n", qPrintable(result.error().localizedDescription()));
    return result ? 0 : 1;
});

// The file as the note's owner reads it; none when the owner may not.
std::optional<QByteArray> readAsOwner(const QString& path)
{
    // Only a process running as the owner can show what the owner may read, since root reads
    // everything. The child opens the file as that user and sends the bytes back through this
    // pipe.
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const gid_t groups[] = {sharedGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(sharedGroup) != 0 || ::setuid(noteOwner) != 0)
            ::_exit(2);
        const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        // A missing file and one the owner may not read end alike, with a failing exit code that
        // becomes nullopt in the parent. An empty file is different: it opens, sends nothing and
        // gives an empty array.
        if (file < 0)
            ::_exit(1);
        char buffer[4096];
        for (ssize_t count; (count = ::read(file, buffer, sizeof buffer)) > 0;)
            if (::write(channel[1], buffer, size_t(count)) != count)
                ::_exit(3);
        ::_exit(0);
    }
    ::close(channel[1]);
    // The parent has closed its copy of the writing end by now; with it open the loop below would
    // never see the end of the data. It also reads before it waits, because a child blocked on a
    // full pipe would never exit.
    QByteArray bytes;
    char buffer[4096];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, count);
    ::close(channel[0]);
    int status = 0;
    // The bytes count only if the child ended with 0, so a text cut short by a failure in the
    // child isn't returned as the whole file. The same test covers a fork that failed, where the
    // loop ended at once with no data.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return bytes;
}

// A visitor who is not root saves a shared note someone else owns, and is
// killed at each step of the write in place: the owner can always read the
// old text or the new one, and a note that holds neither whole has the old
// text beside it, with the note's group and mode.
TEST_F(FileSystemTest, AKillAtEveryStepOfAWriteInPlaceLeavesTheOwnerAWholeText)
{
#ifndef KELVO_CRASH_PROBES
    GTEST_SKIP() << "built without crash probes (KELVO_CRASH_PROBES)";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to other users needs root";
    ASSERT_TRUE(inPlaceCrashRegistered);
    // QTemporaryDir makes its folder for its owner alone, so it is opened for passing through. The
    // notes folder admits only root and the shared group, which is how both the owner and the
    // visitor get in.
    ASSERT_EQ(::chmod(QFile::encodeName(m_root).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(notes()).constData(), 0, sharedGroup), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(notes()).constData(), 0770), 0);
    const KelvoTest::PassableFoldersAbove passable(m_root);

    const QByteArray old = "The owner's text, longer than the visitor's short one.\n";
    const QByteArray shorter = "A visitor's short text.\n";
    const QByteArray longer = "A visitor's text, which is longer than the owner's by a fair margin.\n";
    // The first `count` bytes of a text written over the old one.
    const auto over = [&](const QByteArray& text, qsizetype count) { return text.left(count) + old.mid(count); };
    struct Case {
        const char* probe; // none: the write runs to its end
        QByteArray text;
        QByteArray note;                // what the owner reads in the note afterwards
        std::optional<QByteArray> kept; // what the owner reads beside it; none: nothing is there
    };
    // The probes follow the order of the write. At opened, the backup exists but is empty and the
    // note is untouched. At halfWritten the short text has put 12 of its 24 bytes over the 55 old
    // ones, so the note is 12 new bytes and 43 old. At written all 24 stand there, followed by 31
    // old ones. The long text, 69 bytes, covers everything. At synced the note is whole but the
    // backup is still there; only a finished write removes it.
    const Case cases[] = {
        {"inPlace.opened", shorter, old, QByteArray()},
        {"inPlace.backedUp", shorter, old, old},
        {"inPlace.halfWritten", shorter, over(shorter, shorter.size() / 2), old},
        {"inPlace.halfWritten", longer, over(longer, longer.size() / 2), old},
        {"inPlace.written", shorter, over(shorter, shorter.size()), old}, // the old tail is not cut yet
        {"inPlace.written", longer, longer, old},
        {"inPlace.synced", shorter, shorter, old},
        {"", shorter, shorter, std::nullopt},
    };
    const QString target = notes(QStringLiteral("theirs.md"));
    // The backup uses the plain temporary name, so its place is known in advance and can be looked
    // up after a crash.
    const QString backup = notes(QStringLiteral(".theirs.md.kelvo-write"));
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.probe) + (row.text == shorter ? " shorter" : " longer"));
        // Most rows leave a backup behind. It has to go, or the next write would start with its
        // name already taken.
        QFile::remove(backup);
        put(target, old);
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), noteOwner, sharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0660), 0);
        const Ownership before = ownershipOf(target);

        // The test program is started afresh, and the variables tell it to run the registered
        // child mode, which file to write, what to write and where to die. Each kill thus hits a
        // process that has done nothing else.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KELVO_TEST_CHILD"), QStringLiteral("inPlaceCrash"));
        environment.insert(QStringLiteral("KELVO_IN_PLACE_TARGET"), target);
        environment.insert(QStringLiteral("KELVO_IN_PLACE_TEXT"), QString::fromUtf8(row.text));
        environment.insert(QStringLiteral("KELVO_CRASH_PROBE"), QString::fromUtf8(row.probe));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForFinished(60000));
        // A child that was killed counts as a crash exit for QProcess. A normal exit in a row with
        // a probe means the write never passed that point, and the checks below would prove
        // nothing.
        if (*row.probe)
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the probe was reached";
        else
            EXPECT_EQ(child.exitCode(), 0);

        const Ownership after = ownershipOf(target);
        EXPECT_EQ(readAsOwner(target), row.note);
        EXPECT_EQ(after.owner, noteOwner);
        EXPECT_EQ(after.group, sharedGroup);
        EXPECT_EQ(after.mode, mode_t(0660));
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(readAsOwner(backup), row.kept);
        // The backup's owner isn't compared, because group and mode are what let the note's owner
        // read it: the shared group with 0660 gives access whoever made the file.
        if (row.kept) {
            EXPECT_EQ(ownershipOf(backup).group, sharedGroup);
            EXPECT_EQ(ownershipOf(backup).mode, mode_t(0660));
        }
        // A backup left by a crash must be reported as a leftover of this note, since that is how
        // the old text can be found again. After a finished write there is none.
        EXPECT_EQ(FileSystem::leftoverTemporaries(FileURL(target)).size(), row.kept ? 1 : 0);
    }
}

// Another program writes the note between the caller's check and the
// replacement: nothing is replaced, and its text stays.
TEST_F(FileSystemTest, AChangeThatLandsBeforeTheReplacementIsNeverOverwritten)
{
    struct Case {
        const char* name;
        bool inPlace;
        std::function<void(const QString&)> change;
    };
    // The two kinds of change differ in what they leave to notice: rewriting keeps the inode and
    // alters size and times, while a rename puts another inode under the name.
    const auto rewrite = [](const QString& path) { put(path, "theirs"); };
    const auto replaceByRename = [this](const QString& path) {
        put(notes(QStringLiteral("other")), "theirs");
        ::rename(QFile::encodeName(notes(QStringLiteral("other"))).constData(), QFile::encodeName(path).constData());
    };
    const std::vector<Case> cases{
        {"rewritten", false, rewrite},
        {"replaced by a rename", false, replaceByRename},
        {"rewritten, in place", true, rewrite},
    };
    const QString target = notes(QStringLiteral("note.md"));
    for (const Case& row : cases) {
        // Writing in place is forced through a file owned by someone else, and only root can set
        // that up. Other users skip just these rows.
        if (row.inPlace && ::geteuid() != 0)
            continue;
        put(target, "mine");
        if (row.inPlace) {
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), nobody, nobody), 0);
        }
        FileSystem::WriteOptions options;
        // Taken after the chown on purpose: changing the owner updates the status-change time,
        // which counts in an identity, so an earlier one would already be out of date.
        options.unchangedSince = *FileSystem::identity(FileURL(target));
        // The callback runs after the write has made its first check and before it touches the
        // target, so the change can only be caught by a second look right before replacing.
        FileSystem::setInjectedWriteFault(
            {.refuseOwnership = row.inPlace, .beforeReplacing = [&](const FileURL& file) { row.change(file.path()); }});
        const auto result = FileSystem::writeAtomically(FileURL(target), "my new text", options);
        FileSystem::setInjectedWriteFault({});
        ASSERT_FALSE(result.has_value()) << row.name;
        EXPECT_EQ(result.error().code, FileSystemError::Code::changedMeanwhile) << row.name;
        EXPECT_EQ(result.error().localizedDescription(),
                  QStringLiteral("The file “note.md” was changed by another program while it was being saved."));
        EXPECT_EQ(contents(target), "theirs") << row.name;
        EXPECT_EQ(notesEntries(), QStringList{QStringLiteral("note.md")}) << row.name;
    }

    // A change made before the call is refused before anything is made;
    // the file as last seen is written.
    put(target, "mine");
    FileSystem::WriteOptions options;
    options.unchangedSince = *FileSystem::identity(FileURL(target));
    // This time no fault is needed, because the change is complete before the call. The text has 5
    // bytes where the old one had 4, so the size alone gives it away, even if the clock hasn't
    // moved on.
    put(target, "tiers");
    EXPECT_EQ(FileSystem::writeAtomically(FileURL(target), "x", options).error().code,
              FileSystemError::Code::changedMeanwhile);
    EXPECT_EQ(contents(target), "tiers");
    // A fresh identity stands for a caller that has seen the new text and saves on top of it,
    // which must be allowed.
    options.unchangedSince = *FileSystem::identity(FileURL(target));
    ASSERT_TRUE(FileSystem::writeAtomically(FileURL(target), "x", options).has_value());
    EXPECT_EQ(contents(target), "x");
}

// The identity a write gives is that of the bytes it wrote, and only while
// they still stand at the target: a write landing right after ours (a sync
// client's) is never given as ours.
TEST_F(FileSystemTest, TheIdentityGivenIsOfTheBytesWrittenNeverOfAWriteLandingJustAfter)
{
    const QString target = notes(QStringLiteral("note.md"));
    const auto replaceByRename = [this](const QString& path) {
        put(notes(QStringLiteral("other")), "theirs");
        ::rename(QFile::encodeName(notes(QStringLiteral("other"))).constData(), QFile::encodeName(path).constData());
    };
    const auto rewrite = [](const QString& path) { put(path, "theirs, longer"); };
    struct Case {
        const char* name;
        bool inPlace;
        std::function<void(const QString&)> after; // none: nothing lands
    };
    const std::vector<Case> cases{
        {"nothing lands", false, {}},
        {"nothing lands, in place", true, {}},
        {"replaced by a rename", false, replaceByRename},
        {"rewritten", false, rewrite},
        {"rewritten, in place", true, rewrite},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.inPlace && ::geteuid() != 0)
            continue;
        put(target, "mine");
        if (row.inPlace) {
            ASSERT_EQ(::chown(QFile::encodeName(target).constData(), nobody, nobody), 0);
        }
        FileSystem::InjectedWriteFault fault{.refuseOwnership = row.inPlace};
        // The callback is left unset for the rows where nothing lands. It holds row by reference,
        // so the fault has to be cleared before the round ends, as happens right after the write.
        if (row.after)
            fault.afterReplacing = [&](const FileURL& file) { row.after(file.path()); };
        FileSystem::setInjectedWriteFault(fault);
        const auto result = FileSystem::writeAtomically(FileURL(target), "my new text");
        FileSystem::setInjectedWriteFault({});
        ASSERT_TRUE(result.has_value()) << qPrintable(result.error().localizedDescription());
        if (row.after) {
            // The write itself succeeded, so the result has a value, but the identity inside is
            // empty. Handing out the identity of the other program's file would let the next save
            // take it for ours and overwrite it.
            EXPECT_EQ(*result, std::nullopt);
            EXPECT_NE(contents(target), "my new text");
        } else {
            ASSERT_TRUE(result->has_value());
            // One star opens the result, the second the optional inside it. The identity has to
            // match the file as it stands now, or an unchanged file would look changed at the next
            // save.
            EXPECT_EQ(**result, *FileSystem::identity(FileURL(target)));
            EXPECT_EQ(contents(target), "my new text");
        }
    }
}

// Kelvo's own files (the session, settings, themes, the word list, logs)
// replace only a regular file or nothing: a link, a pipe, a socket or a
// folder at their place is refused and left as it is, never followed. Appends to a log follow no link either. No device node: a
// pipe and a socket stand in for one.
TEST_F(FileSystemTest, KelvosOwnFilesReplaceOnlyARegularFileAndNeverFollowALink)
{
    const QString outside = elsewhere(QStringLiteral("outside.json"));
    const QString fifo = elsewhere(QStringLiteral("fifo"));
    const QString socketPath = elsewhere(QStringLiteral("socket"));
    put(outside, "someone else's");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    // Closes the socket whichever way the test ends. Closing doesn't remove the socket's entry in
    // the folder, which goes with the temporary folder.
    const auto closeSocket = qScopeGuard([&] { ::close(listening); });
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(socketPath);
        // sun_path is a short array of fixed size, and a deep temporary folder could exceed it.
        // Requiring less than the full size also keeps a zero after the copied bytes, as the
        // struct starts zeroed.
        ASSERT_LT(size_t(bytes.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    // Gives back a function that plants a link to the given place, so that links fit the same
    // column as the other things made at the target. The destination is captured by value, since
    // the function outlives the call.
    const auto link = [](const QString& to) {
        return [to](const QString& path) {
            ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(path).constData()), 0);
        };
    };
    enum class Outcome { written, refused };
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        Outcome write;
        bool appends; // an append to a log there succeeds
    };
    // Nothing reads from the pipes, so a write that opened one in the usual blocking way would
    // hang the test instead of failing it. The dangling link must be refused too: for the
    // program's own files nothing may be created where a link leads.
    const std::vector<Case> cases{
        {"nothing", [](const QString&) {}, Outcome::written, true},
        {"a regular file", [](const QString& path) { put(path, "old\n"); }, Outcome::written, true},
        {"a pipe", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         Outcome::refused, false},
        {"a folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, Outcome::refused, false},
        {"a link to a pipe", link(fifo), Outcome::refused, false},
        {"a link to a socket", link(socketPath), Outcome::refused, false},
        {"a link to a file outside the folder", link(outside), Outcome::refused, false},
        {"a dangling link", link(elsewhere(QStringLiteral("nothing"))), Outcome::refused, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const QString target = notes(QStringLiteral("session.json"));
        // The folder is emptied before the write and again before the append, so each finds
        // exactly what the row makes and nothing the other left.
        QDir(notes()).removeRecursively();
        QDir().mkpath(notes());
        row.make(target);
        const auto written = FileSystem::writeAtomically(FileURL(target), "{}\n", {.ownFile = true});
        struct stat after { };
        // lstat examines the entry itself, so a link still counts as a link. In the refused rows
        // the entry must not have turned into a regular file, which would mean that it was
        // replaced.
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &after), 0);
        if (row.write == Outcome::refused) {
            ASSERT_FALSE(written.has_value());
            EXPECT_FALSE(written.error().localizedDescription().isEmpty());
            EXPECT_FALSE(S_ISREG(after.st_mode)) << "left as it is";
        } else {
            ASSERT_TRUE(written.has_value()) << qPrintable(written.error().localizedDescription());
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(contents(target), "{}\n");
        }
        // Whatever a link led to is untouched.
        EXPECT_EQ(contents(outside), "someone else's");
        struct stat pipe { };
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &pipe), 0);
        EXPECT_TRUE(S_ISFIFO(pipe.st_mode));

        QDir(notes()).removeRecursively();
        QDir().mkpath(notes());
        const QString log = notes(QStringLiteral("journal.log"));
        row.make(log);
        // Unlike the write above, the append takes no option to refuse links and pipes; it has to
        // do so for every log.
        const auto appended = FileSystem::appendDurably(FileURL(log), "line\n");
        EXPECT_EQ(appended.has_value(), row.appends);
        if (!appended) {
            EXPECT_FALSE(appended.error().localizedDescription().isEmpty());
        }
        EXPECT_EQ(contents(outside), "someone else's");
    }

    // A socket at the target itself.
    QDir(notes()).removeRecursively();
    QDir().mkpath(notes());
    const QString target = notes(QStringLiteral("s.json"));
    // Binding creates the socket at the target's own path. The table reaches a socket only through
    // a link, where the link alone is enough for a refusal, so this covers the check of the file
    // type.
    const int bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto closeBound = qScopeGuard([&] { ::close(bound); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, QFile::encodeName(target).constData(), size_t(QFile::encodeName(target).size()));
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto written = FileSystem::writeAtomically(FileURL(target), "{}\n", {.ownFile = true});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().code, FileSystemError::Code::notRegularFile);
    EXPECT_FALSE(FileSystem::appendDurably(FileURL(target), "x").has_value());
}

// A note is written where its link leads, but never into a pipe.
TEST_F(FileSystemTest, ANoteWriteNeverFeedsOrReplacesAPipe)
{
    const QString fifo = notes(QStringLiteral("pipe.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = notes(QStringLiteral("linked.md"));
    ASSERT_EQ(::symlink("pipe.md", QFile::encodeName(linked).constData()), 0);
    // The write has no ownFile option, so the link is followed as for any note. The type of what
    // it leads to still has to be checked, and both ways must give the same error.
    for (const QString& target : {fifo, linked}) {
        const auto written = FileSystem::writeAtomically(FileURL(target), "text");
        ASSERT_FALSE(written.has_value()) << qPrintable(target);
        EXPECT_EQ(written.error().code, FileSystemError::Code::notRegularFile);
    }
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// `cp -p`, `rsync -t` and `touch -r` put the old modification time back; the
// size may well be the same. The status-change time and the inode still tell.
TEST_F(FileSystemTest, AnIdentityTellsChangesThatKeepTheModificationTime)
{
    const QString path = notes(QStringLiteral("note.md"));
    put(path, "12345");
    const auto seen = *FileSystem::identity(FileURL(path));
    // The first entry, UTIME_OMIT, leaves the access time alone, and the second sets the
    // modification time seen earlier. The kernel sets the status-change time to the present
    // whenever times are altered, and utimensat has no means to put that one back.
    const struct timespec kept[2] = {{0, UTIME_OMIT}, {seen.modified.seconds, seen.modified.nanoseconds}};

    put(path, "54321");
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), kept, 0), 0);
    const auto rewritten = *FileSystem::identity(FileURL(path));
    EXPECT_EQ(rewritten.modified, seen.modified);
    EXPECT_EQ(rewritten.size, seen.size);
    // Size, modification time and inode are all as before, as the file was rewritten in place with
    // 5 bytes again. Only the status-change time can make the two identities differ.
    EXPECT_NE(rewritten, seen);

    // Here the file is another one of the same size and time, moved over the note, so the inode
    // differs as well.
    put(notes(QStringLiteral("copy")), "abcde");
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(notes(QStringLiteral("copy"))).constData(), kept, 0), 0);
    ASSERT_EQ(
        ::rename(QFile::encodeName(notes(QStringLiteral("copy"))).constData(), QFile::encodeName(path).constData()), 0);
    const auto replaced = *FileSystem::identity(FileURL(path));
    EXPECT_EQ(replaced.modified, seen.modified);
    EXPECT_NE(replaced.inode, seen.inode);
    EXPECT_NE(replaced, rewritten);

    EXPECT_EQ(*FileSystem::identity(FileURL(path)), replaced); // reading changes nothing
    EXPECT_EQ(FileSystem::identity(FileURL(notes(QStringLiteral("none.md")))).error().code,
              FileSystemError::Code::notFound);
}

TEST_F(FileSystemTest, NamesEndingWithASuffixInAnyCaseOfTheKindsAsked)
{
    // The names try the limits: another case, wildcard characters, a name that is nothing but the
    // suffix, the suffix in the middle, and the letters without their dot. The one named .md is a
    // hidden file, so it appears only when QDir::Hidden is asked for. Results are expected in
    // character order, where A comes before [ and [ before b.
    for (const char* name : {"b.md", "A.MD", "[x]*.md", ".md", "c.md.txt", "dmd"})
        put(notes(QString::fromUtf8(name)), "x");
    QDir().mkpath(notes(u"folder.md"_qs));
    EXPECT_EQ(FileSystem::namesEndingWith(notes(), u".md", QDir::Files),
              QStringList({u"A.MD"_qs, u"[x]*.md"_qs, u"b.md"_qs}));
    EXPECT_EQ(FileSystem::namesEndingWith(notes(), u".md", QDir::Files | QDir::Hidden),
              QStringList({u".md"_qs, u"A.MD"_qs, u"[x]*.md"_qs, u"b.md"_qs}));
    EXPECT_EQ(FileSystem::namesEndingWith(notes(), u".md", QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({u"folder.md"_qs}));
    // A folder that doesn't exist gives an empty list and no error, so a caller can't tell it from
    // a folder without matches.
    EXPECT_TRUE(FileSystem::namesEndingWith(elsewhere(u"missing"_qs), u".md", QDir::Files).isEmpty());
}

TEST_F(FileSystemTest, ReadsModificationTimesToTheNanosecond)
{
    const QString path = notes(QStringLiteral("stamp.md"));
    put(path, "12345");
    // All nine decimals are filled, so a time kept in milliseconds would come back as .123 and
    // fail the comparison below.
    const struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

    const auto status = FileSystem::status(FileURL(path));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->modified, (Platform::FileTime{1700000000, 123456789}));
    EXPECT_EQ(status->size, 5);
    EXPECT_FALSE(status->isDirectory);
    // A time one nanosecond earlier must count as earlier. This checks the ordering as well as the
    // precision, and modificationTime along with it.
    EXPECT_LT((Platform::FileTime{1700000000, 123456788}), *FileSystem::modificationTime(FileURL(path)));
    EXPECT_EQ(FileSystem::modificationTime(FileURL(notes(QStringLiteral("none.md")))).error().code,
              FileSystemError::Code::notFound);
}

} // namespace

// An alert shows one short line of name, however long or strange the file's.
TEST(FileSystemErrorText, NamesAreShortenedAndShowTheirDirectionControls)
{
    // Over 100,000 characters go in and the message must stay under 200. The middle is what is
    // dropped: the start and the ending with its extension both remain, so the user can still
    // recognise the file.
    const QString tooLong = u"/notes/b-evil-b-"_qs + QString(100'000, u'n') + u".json"_qs;
    const QString longText = FileSystemError{FileSystemError::Code::ioError, ENAMETOOLONG, tooLong}.localizedDescription();
    EXPECT_LT(longText.size(), 200) << longText.left(300).toStdString();
    EXPECT_TRUE(longText.contains(u"“b-evil-b-nnn"_qs)) << longText.toStdString();
    EXPECT_TRUE(longText.contains(u"nnn.json”"_qs)) << longText.toStdString();

    // U+202E makes the text after it run from right to left, so the name would appear on screen as
    // evildm.jpg although the file ends in .md. The message spells the character out as <U+202E>,
    // and the rest keeps its true order.
    const QString spoofed
        = FileSystemError{FileSystemError::Code::notFound, ENOENT, u"/notes/evil\u202Egpj.md"_qs}.localizedDescription();
    EXPECT_EQ(spoofed.toStdString(), "The file “evil<U+202E>gpj.md” doesn’t exist.");
}
