#include "Editor/Model/TestSupport.h"

#include <Support/FakeICloudDrive.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>

#include "Support/PassableFolders.h"
#include "Support/TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Editor;
using EditorTest::readFile;
using EditorTest::writeFile;
using Platform::FileURL;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class NoteFileTest : public testing::Test {
protected:
    void TearDown() override
    {
        Platform::FileSystem::setInjectedWriteFault({});
        ICloudDrive::setProvider(nullptr);
        NoteTextCache::shared().removeAll();
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    MarkdownFile note(const QString& name) const { return MarkdownFile(FileURL(path(name))); }

    QTemporaryDir folder;
};

} // namespace

TEST(MarkdownFileDecoding, TriesEachEncodingInTurn)
{
    struct Case {
        const char* label;
        QByteArray bytes;
        std::optional<QString> text; // none: refused in every encoding
    };
    const QString mark(QChar(0xFEFF));
    const Case cases[] = {
        {"UTF-8",
         "caf\xC3\xA9 \xE2\x80\x9C"
         "ok\xE2\x80\x9D",
         QString::fromUtf8("café “ok”")},
        // The mark is the file's, not the text's; a second one is text.
        {"UTF-8 with BOM", "\xEF\xBB\xBF# Hi", "# Hi"},
        {"UTF-8 with two BOMs", "\xEF\xBB\xBF\xEF\xBB\xBFx", mark + "x"},
        {"UTF-16 LE with BOM",
         QByteArray("\xFF\xFE"
                    "h\0i\0\x3D\xD8\x00\xDE",
                    10),
         QString::fromUtf8("hi😀")},
        {"UTF-16 BE with BOM", QByteArray("\xFE\xFF\0h\0i", 6), "hi"},
        // Plain ASCII in UTF-16 is valid UTF-8 (NULs and all), so UTF-16 without
        // a mark is reached only when UTF-8 refuses.
        {"UTF-16 LE without BOM, clear NULs", QByteArray("c\0a\0f\0\xE9\0", 8), QString::fromUtf8("café")},
        {"UTF-16 BE without BOM, clear NULs", QByteArray("\0c\0a\0f\0\xE9", 8), QString::fromUtf8("café")},
        {"Latin-1", "caf\xE9", QString::fromUtf8("café")},
        {"lone E9", "\xE9", QString::fromUtf8("é")},
        {"Windows-1252 quotes",
         "\x93quoted\x94 \x80"
         "5",
         QString::fromUtf8("“quoted” €5")},
        // The five bytes Windows-1252 leaves unassigned fall to Latin-1 last.
        {"0x81", "a\x81", QStringLiteral("a\u0081")},
        {"0x8D", "a\x8D", QStringLiteral("a\u008D")},
        {"0x8F", "a\x8F", QStringLiteral("a\u008F")},
        {"0x90", "a\x90", QStringLiteral("a\u0090")},
        {"0x9D", "\x93q\x9D", QStringLiteral("\u0093q\u009D")},
        {"unassigned byte beside a NUL", QByteArray("a\0\x81", 3), std::nullopt},
        // A BOM with an odd trailing byte is no UTF-16; the bytes are read as 8-bit text.
        {"odd UTF-16",
         QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         QString::fromLatin1(QByteArray("\xFF\xFE"
                                        "a\0b",
                                        5))},
        // An unpaired surrogate is no UTF-16 either.
        {"unpaired surrogate",
         QByteArray("\xFF\xFE\x3D\xD8"
                    "a\0",
                    6),
         QString::fromLatin1(QByteArray("\xFF\xFE\x3D\xD8"
                                        "a\0",
                                        6))},
        {"empty", QByteArray(), QString()},
        // UTF-8 with one damaged byte is refused, never read as 8-bit
        // mojibake that a save would write back.
        {"UTF-8 with a stray FF", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80 \xE4\xB8\xAD one bad byte: \xFF here",
         std::nullopt},
        {"one 2-byte sequence, then a stray byte", "caf\xC3\xA9 \xE9", std::nullopt},
        {"one 3-byte sequence beside 1252 quotes", "\x93\xE4\xB8\xAD\x94", std::nullopt},
        {"one 4-byte sequence, truncated after", "\xF0\x9F\x98\x80\xF0\x9F", std::nullopt},
        // Not sequences: an overlong lead, a surrogate, a lead with no or a
        // cut continuation are 8-bit text.
        {"overlong C0 AF", "\xC0\xAF", QStringLiteral("\u00C0\u00AF")},
        {"surrogate ED A0 BF", "\xED\xA0\xBF", QStringLiteral("\u00ED\u00A0\u00BF")},
        {"lead then a letter", "\xC3x\xE9", QStringLiteral("\u00C3x\u00E9")},
        {"3-byte lead cut short", "\xE4\xB8 z", QStringLiteral("\u00E4\u00B8 z")},
    };
    for (const Case& row : cases) {
        const auto decoded = MarkdownFile::decode(row.bytes);
        if (!row.text) {
            ASSERT_FALSE(decoded.has_value()) << row.label;
            EXPECT_EQ(decoded.error().code, MarkdownFileError::Code::invalidUTF8);
            EXPECT_EQ(decoded.error().localizedDescription(),
                      QStringLiteral("This file is not text that Kelvo can read."));
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << row.label;
        EXPECT_EQ(*decoded, *row.text) << row.label;
    }
    EXPECT_TRUE(MarkdownFile::encode(QString(QChar(0xFEFF)) + "x").startsWith("\xEF\xBB\xBF"));
}

TEST(MarkdownFileNames, NamesAndExtensions)
{
    const MarkdownFile plan(FileURL("/notes/./sub/../Plan.final.md"));
    EXPECT_EQ(plan.url().path(), QStringLiteral("/notes/Plan.final.md"));
    EXPECT_EQ(plan.name(), QStringLiteral("Plan.final"));
    EXPECT_EQ(plan.displayName(), QStringLiteral("Plan.final.md"));
    EXPECT_EQ(plan.directory().path(), QStringLiteral("/notes"));
    EXPECT_TRUE(MarkdownFile(FileURL("/n/A.MD")).isMarkdown());
    EXPECT_TRUE(MarkdownFile(FileURL("/n/a.mdx")).isMarkdown());
    EXPECT_FALSE(MarkdownFile(FileURL("/n/a.png")).isMarkdown());
    EXPECT_EQ(plan, MarkdownFile(FileURL("/notes/Plan.final.md")));
}

TEST(MarkdownFileTitles, FirstHeadingOrName)
{
    const MarkdownFile file(FileURL("/n/Fallback.md"));
    struct Case {
        QString text;
        QString title;
    };
    const Case cases[] = {
        {"\n\n## Plan\nbody", "Plan"},
        {"---\n# Title", "Title"},
        {"plain text\n# Heading", "Fallback"},
        {"####### seven\n# Six", "Six"},
        {"#   \n# Real", "Real"},
        {"#idea", "idea"},
        {"  \t# Indented  \nx", "Indented"},
        {QString(45, u'\n') + "# Late", "Fallback"},
        {QString(39, u'\n') + "# Just in time", "Just in time"},
        {"", "Fallback"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(file.title(row.text), row.title) << row.text.toStdString();
}

TEST_F(NoteFileTest, WritesKeepMarkAndModeAndLeaveNoTemporaryFile)
{
    writeFile(path("Marked.md"), "\xEF\xBB\xBFold");
    ASSERT_TRUE(note("Marked.md").write("new").has_value());
    EXPECT_EQ(readFile(path("Marked.md")), QByteArray("\xEF\xBB\xBFnew"));
    // A U+FEFF the text begins with is text: it follows the file's mark,
    // and gets one in a file without, so that a read gives it back.
    ASSERT_TRUE(note("Marked.md").write(QString(QChar(0xFEFF)) + "again").has_value());
    EXPECT_EQ(readFile(path("Marked.md")), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                      "again"));
    EXPECT_EQ(*note("Marked.md").read(), QString(QChar(0xFEFF)) + "again");
    writeFile(path("Unmarked.md"), "old");
    ASSERT_TRUE(note("Unmarked.md").write(QString(QChar(0xFEFF)) + "x").has_value());
    EXPECT_EQ(*note("Unmarked.md").read(), QString(QChar(0xFEFF)) + "x");

    writeFile(path("Private.md"), "secret");
    ::chmod(QFile::encodeName(path("Private.md")).constData(), 0600);
    ASSERT_TRUE(note("Private.md").write("still secret").has_value());
    EXPECT_EQ(modeOf(path("Private.md")), mode_t(0600));

    writeFile(path("Shared.md"), "x");
    ::chmod(QFile::encodeName(path("Shared.md")).constData(), 0644);
    ASSERT_TRUE(note("Shared.md").write("y").has_value());
    EXPECT_EQ(modeOf(path("Shared.md")), mode_t(0644));

    // The first save of a new note creates it, without a mark.
    ASSERT_TRUE(note("New.md").write("fresh").has_value());
    EXPECT_EQ(readFile(path("New.md")), QByteArray("fresh"));
    EXPECT_EQ(entries(folder.path()), (QStringList{"Marked.md", "New.md", "Private.md", "Shared.md", "Unmarked.md"}));

    // The written text is in the shared cache.
    EXPECT_EQ(NoteTextCache::shared().text(FileURL(path("New.md"))), std::optional<QString>("fresh"));
}

// Each line the edit did not reach keeps its own ending; a new line takes
// the ending most of the file's lines had. The text so ended is what the
// disk holds after the write.
TEST_F(NoteFileTest, WritesKeepEachLinesEndingAndGiveNewLinesTheFilesOwn)
{
    struct Case {
        const char* what;
        QByteArray before;
        QString text;
        QByteArray after;
    };
    const QByteArray mark("\xEF\xBB\xBF");
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", "a\r\nb\r\nc\nd\n", "a\r\nb\r\nc\r\nd\r\n"},
        {"CR LF unedited", "a\r\n\r\nb", "a\r\n\r\nb", "a\r\n\r\nb"},
        {"CR LF behind a mark", mark + "a\r\n", "a\r\nb\n", mark + "a\r\nb\r\n"},
        {"mostly CR LF", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n\n", "a\r\nb\nc\r\n\r\n"},
        {"mixed, typed into the first line", "a\r\nb\nc\r\n", "aa\r\nb\nc\r\n", "aa\r\nb\nc\r\n"},
        {"mixed, a line split", "a\r\nbc\nd\r\n", "a\r\nb\nc\nd\r\n", "a\r\nb\r\nc\nd\r\n"},
        {"mixed, two lines changed in place", "a\r\nb\nc\r\nd\ne\r\n", "a\r\nB\nc\r\nD\ne\r\n",
         "a\r\nB\nc\r\nD\ne\r\n"},
        {"mixed, a line joined", "a\r\nb\nc\r\n", "a\r\nbc\r\n", "a\r\nbc\r\n"},
        // Two edits far apart in one save: the lines between keep their own.
        {"mixed, a line added and a far line changed", "x\r\ny\r\nm1\nm2\nz\r\nw\r\n",
         "x\r\nNEW\ny\r\nm1\nm2\nz\r\nwQ\r\n", "x\r\nNEW\r\ny\r\nm1\nm2\nz\r\nwQ\r\n"},
        {"mixed, a line removed and a far line changed", "x\r\nold\r\nm1\nm2\nz\r\nw\r\n",
         "X\r\nm1\nm2\nz\r\nw\r\nnew\n", "X\r\nm1\nm2\nz\r\nw\r\nnew\r\n"},
        // The editor's text after an earlier save: the new line's feed is
        // bare there and CR LF on disk.
        {"saved again", "a\r\nb\nc\r\nd\r\n", "a\r\nb\nc\r\nd\nX", "a\r\nb\nc\r\nd\r\nX"},
        {"UTF-16 with its mark", QByteArray("\xFF\xFE" "a\0\r\0\n\0", 8), "a\r\nb\n",
         QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0\r\0\n\0", 14)},
        {"UTF-16 BE with its mark", QByteArray("\xFE\xFF\0a", 4), "ab", QByteArray("\xFE\xFF\0a\0b", 6)},
        {"UTF-16 without a mark", QByteArray("c\0a\0f\0\xE9\0", 8), QString::fromUtf8("café!"),
         QByteArray("c\0a\0f\0\xE9\0!\0", 10)},
        {"Latin-1 becomes UTF-8", "caf\xE9\r\n", QString::fromUtf8("café\r\nx\n"), "caf\xC3\xA9\r\nx\r\n"},
        {"line feeds", "a\nb\n", "a\nb\r\nc\n", "a\nb\r\nc\n"},
        {"as many of each", "a\r\nb\n", "a\r\nb\nc\n", "a\r\nb\nc\n"},
        {"no line end yet", "a", "a\nb", "a\nb"},
        {"a new note", {}, "a\nb", "a\nb"},
        {"carriage returns kept as typed", "a\r\n", "a\r\r\nb\rc\n", "a\r\r\nb\rc\r\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        QFile::remove(path("Plan.md"));
        if (!row.before.isNull())
            writeFile(path("Plan.md"), row.before);
        ASSERT_TRUE(note("Plan.md").write(row.text).has_value());
        EXPECT_EQ(readFile(path("Plan.md")), row.after);
        EXPECT_EQ(MarkdownFile::encode(row.text, row.before), row.after) << "the digest's bytes";
        const QString onDisk = *MarkdownFile::decode(row.after);
        EXPECT_EQ(NoteTextCache::shared().text(FileURL(path("Plan.md"))), std::optional(onDisk));
        EXPECT_TRUE(MarkdownFile::isWrittenAs(row.text, onDisk));
    }
    // The whole file counts: notes pasted together may begin with the other ending.
    const QByteArray pasted = QByteArray("a\r\n").repeated(600) + QByteArray("b\n").repeated(40000);
    writeFile(path("Pasted.md"), pasted);
    ASSERT_TRUE(note("Pasted.md").write(*MarkdownFile::decode(pasted) + "c\n").has_value());
    EXPECT_TRUE(readFile(path("Pasted.md")) == pasted + "c\n");

    EXPECT_FALSE(MarkdownFile::isWrittenAs("a\nb\n", "a\r\nb\r\nc\r\n"));
    EXPECT_FALSE(MarkdownFile::isWrittenAs("a\r\nb\r\n", "a\nb\n"));
}

TEST_F(NoteFileTest, AFailedWriteNeverTruncatesTheNote)
{
    const QByteArray original(10000, 'o');
    writeFile(path("Note.md"), original);
    const QString replacement(20000, u'n');

    Platform::FileSystem::InjectedWriteFault midWrite;
    midWrite.failAfterBytes = 4096;
    Platform::FileSystem::setInjectedWriteFault(midWrite);
    const auto failed = note("Note.md").write(replacement);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, MarkdownFileError::Code::system);
    EXPECT_EQ(readFile(path("Note.md")), original);
    EXPECT_EQ(entries(folder.path()), QStringList{"Note.md"});

    Platform::FileSystem::InjectedWriteFault beforeRename;
    beforeRename.failBeforeRename = true;
    Platform::FileSystem::setInjectedWriteFault(beforeRename);
    ASSERT_FALSE(note("Note.md").write(replacement).has_value());
    EXPECT_EQ(readFile(path("Note.md")), original);
    EXPECT_EQ(entries(folder.path()), QStringList{"Note.md"});
    // The cache never learnt the text that was not written.
    EXPECT_EQ(NoteTextCache::shared().text(FileURL(path("Note.md"))),
              std::optional<QString>(QString::fromLatin1(original)));

    Platform::FileSystem::setInjectedWriteFault({});
    ASSERT_TRUE(note("Note.md").write(replacement).has_value());
    EXPECT_EQ(readFile(path("Note.md")), replacement.toUtf8());
}

TEST_F(NoteFileTest, APlantedLinkAtTheTemporaryNameNeverRedirectsTheNote)
{
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    writeFile(victim, "untouched");
    writeFile(path("Plan.md"), "old");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path(".Plan.md.kelvo-write")).constData()),
        0);

    ASSERT_TRUE(note("Plan.md").write("new text").has_value());
    EXPECT_EQ(readFile(path("Plan.md")), QByteArray("new text"));
    EXPECT_EQ(readFile(victim), QByteArray("untouched"));
    EXPECT_TRUE(QFileInfo(path(".Plan.md.kelvo-write")).isSymLink());
    EXPECT_EQ(entries(folder.path()), (QStringList{".Plan.md.kelvo-write", "Plan.md"}));
}

TEST_F(NoteFileTest, WritingOverAFolderIsRefused)
{
    QDir(folder.path()).mkdir("Archive");
    const auto result = MarkdownFile::replace("bytes", FileURL(path("Archive")));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, MarkdownFileError::Code::notWritable);
    EXPECT_EQ(result.error().localizedDescription(), QStringLiteral("Kelvo cannot write to Archive."));
    EXPECT_EQ(entries(folder.path()), QStringList{"Archive"});
}

TEST_F(NoteFileTest, ReadsLocalFilesAndPassesSystemErrorsThrough)
{
    writeFile(path("Legacy.md"), "caf\xE9");
    EXPECT_EQ(note("Legacy.md").read().value_or(QString()), QString::fromUtf8("café"));
    const auto missing = note("Missing.md").read();
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, MarkdownFileError::Code::system);
    ASSERT_TRUE(missing.error().systemError.has_value());
    EXPECT_EQ(missing.error().systemError->code, Platform::FileSystemError::Code::notFound);
    EXPECT_EQ(note("Legacy.md").byteCount(), std::optional<qint64>(4));
    EXPECT_TRUE(note("Legacy.md").modificationDate().has_value());
    EXPECT_FALSE(note("Missing.md").modificationDate().has_value());
}

TEST_F(NoteFileTest, ICloudItemsAreReadAndWrittenUnderCoordination)
{
    auto cloud = std::make_shared<KelvoTest::FakeICloudDrive>(FileURL(folder.path()));
    ICloudDrive::setProvider(cloud);
    writeFile(path("Here.md"), "here");
    writeFile(path("Away.md"), "placeholder");
    cloud->setState(FileURL(path("Away.md")), CloudItemState::notDownloaded);

    EXPECT_EQ(note("Here.md").read().value_or(QString()), QStringLiteral("here"));
    EXPECT_EQ(cloud->coordinatedReads(), 1);

    const auto away = note("Away.md").read(false);
    ASSERT_FALSE(away.has_value());
    EXPECT_EQ(away.error().code, MarkdownFileError::Code::notDownloaded);
    EXPECT_TRUE(cloud->downloadRequests().isEmpty());
    EXPECT_FALSE(note("Away.md").read(true).has_value());
    EXPECT_EQ(cloud->downloadRequests(), QList<FileURL>{note("Away.md").url()});
    EXPECT_EQ(cloud->coordinatedReads(), 1);

    ASSERT_TRUE(note("Here.md").write("changed").has_value());
    EXPECT_EQ(cloud->coordinatedWrites(), 1);
    EXPECT_EQ(readFile(path("Here.md")), QByteArray("changed"));

    // The coordinator's own error comes before anything the accessor did.
    cloud->setCoordinatorError(MarkdownFileError::of(MarkdownFileError::Code::notWritable), false);
    EXPECT_EQ(note("Here.md").read().error().code, MarkdownFileError::Code::notWritable);
}

TEST_F(NoteFileTest, ReadOnlyAndLinkedNotes)
{
    writeFile(path("Locked.md"), "kept");
    ::chmod(QFile::encodeName(path("Locked.md")).constData(), 0444);
    const auto refused = note("Locked.md").write("lost");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, MarkdownFileError::Code::readOnly);
    EXPECT_EQ(refused.error().localizedDescription(), QStringLiteral("The note “Locked.md” is read-only."));
    EXPECT_EQ(readFile(path("Locked.md")), QByteArray("kept"));

    // The link stays a link; the file it leads to gets the text.
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath("Real.md"), "old");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("Real.md"), path("Linked.md")));
    ASSERT_TRUE(note("Linked.md").write("new").has_value());
    EXPECT_TRUE(QFileInfo(path("Linked.md")).isSymLink());
    EXPECT_EQ(readFile(elsewhere.filePath("Real.md")), QByteArray("new"));
    EXPECT_EQ(entries(folder.path()), (QStringList{"Linked.md", "Locked.md"}));
    EXPECT_EQ(entries(elsewhere.path()), QStringList{"Real.md"});
}

// A writable note in a folder its user may not make files in: the save
// needs a file beside the note, so the message names the folder.
TEST_F(NoteFileTest, AFolderThatRefusesTheSavesFileIsNamedNotTheNote)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "switching to another user needs root";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(QDir(folder.path()).mkdir("ro"));
    writeFile(path("ro/InRo.md"), "old");
    for (const QString& item : {path("ro"), path("ro/InRo.md")})
        ASSERT_EQ(::chown(QFile::encodeName(item).constData(), nobody, nobody), 0);
    ::chmod(QFile::encodeName(path("ro/InRo.md")).constData(), 0644);
    ::chmod(QFile::encodeName(path("ro")).constData(), 0555);
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    const KelvoTest::PassableFoldersAbove passable(folder.path());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        const auto written = note("ro/InRo.md").write("new");
        if (written)
            ::_exit(3);
        const QString said = written.error().localizedDescription();
        std::fprintf(stderr, "%s\n", qPrintable(said));
        ::_exit(said == QStringLiteral("You don’t have permission to save in the folder “ro”.") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(path("ro")).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path("ro/InRo.md")), QByteArray("old"));
    EXPECT_EQ(entries(path("ro")), QStringList{"InRo.md"});
}

TEST_F(NoteFileTest, LeftoverWritesEqualToTheNoteAreRemovedOthersKept)
{
    writeFile(path("Plan.md"), "the note");
    writeFile(path(".Plan.md.kelvo-write"), "the note");
    writeFile(path(".Plan.md.kelvo-write-a1B2c3"), "newer text that never landed");
    writeFile(path(".Other.md.kelvo-write"), "the note");
    const MarkdownFile::LeftoverWrites leftovers = note("Plan.md").clearLeftoverWrites();
    ASSERT_EQ(leftovers.removed.size(), 1);
    EXPECT_EQ(leftovers.removed.first().lastPathComponent(), QStringLiteral(".Plan.md.kelvo-write"));
    ASSERT_EQ(leftovers.kept.size(), 1);
    EXPECT_EQ(leftovers.kept.first().lastPathComponent(), QStringLiteral(".Plan.md.kelvo-write-a1B2c3"));
    EXPECT_EQ(entries(folder.path()), (QStringList{".Other.md.kelvo-write", ".Plan.md.kelvo-write-a1B2c3", "Plan.md"}));

    // A new note's leftover has nothing to equal: kept.
    writeFile(path(".New.md.kelvo-write"), "");
    EXPECT_EQ(note("New.md").clearLeftoverWrites().kept.size(), 1);
}

namespace {

// Two texts of about 1 MB that differ everywhere, so a note made of parts of
// both, or a truncated one, equals neither.
QString stormText(char16_t letter, int extraLines)
{
    QString text;
    const QString line = QString(63, QChar(letter)) + u'\n';
    for (int index = 0; index < 16384 + extraLines; ++index)
        text += line;
    return text;
}

// A single-threaded child that, for each line read, forks a saver: a
// process that saves the note in a loop, alternating the two texts, until
// it is killed. Forking here, where no thread runs, costs a millisecond; a
// fresh process per round would cost its start-up. Prints the saver's pid,
// then "gone" once the saver has been killed and reaped.
const bool saveLoopRegistered = KelvoTest::registerChildMode(QStringLiteral("saveLoop"), [] {
    const MarkdownFile note(FileURL(qEnvironmentVariable("KELVO_SAVE_LOOP_NOTE")));
    const QString texts[2] = {stormText(u'o', 0), stormText(u'n', 7)};
    char line[32];
    while (std::fgets(line, sizeof line, stdin)) {
        const pid_t saver = ::fork();
        if (saver < 0)
            return 1;
        if (saver == 0) {
            for (int round = 1;; ++round) {
                // A failure parks the saver: its pid must stay its own until the kill.
                while (!note.write(texts[round % 2]))
                    ::pause();
            }
        }
        std::printf("%d\n", int(saver));
        std::fflush(stdout);
        int status = 0;
        while (::waitpid(saver, &status, 0) < 0 && errno == EINTR) { }
        std::printf("gone\n");
        std::fflush(stdout);
    }
    return 0;
});

} // namespace

TEST_F(NoteFileTest, AKillAtAnyMomentOfASaveLeavesAWholeNoteAndFindsLeftovers)
{
    ASSERT_TRUE(saveLoopRegistered);
    const QString notePath = path("Storm.md");
    const QByteArray oldText = stormText(u'o', 0).toUtf8();
    const QByteArray newText = stormText(u'n', 7).toUtf8();
    // How long one save takes here, so the kills spread over several of them
    // whatever the machine's speed and load.
    qint64 saves[3];
    for (qint64& microseconds : saves) {
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(note("Storm.md").write(stormText(u'o', 0)).has_value());
        microseconds = timer.nsecsElapsed() / 1000;
    }
    std::sort(std::begin(saves), std::end(saves));
    const qint64 saveMicroseconds = std::max<qint64>(saves[1], 1000);
    ASSERT_EQ(readFile(notePath), oldText);
    NoteTextCache::shared().removeAll();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVO_TEST_CHILD", "saveLoop");
    environment.insert("KELVO_SAVE_LOOP_NOTE", notePath);
    QProcess forker;
    forker.setProcessEnvironment(environment);
    forker.start(QCoreApplication::applicationFilePath(), QStringList());
    ASSERT_TRUE(forker.waitForStarted(10000));
    const auto readLine = [&forker]() -> QByteArray {
        while (!forker.canReadLine()) {
            if (!forker.waitForReadyRead(10000))
                return {};
        }
        return forker.readLine().trimmed();
    };

    // Each save that lands renames a new file over the note.
    const auto noteInode = [&notePath] {
        struct stat info { };
        ::stat(QFile::encodeName(notePath).constData(), &info);
        return info.st_ino;
    };
    int roundsWithLeftovers = 0;
    int roundsWithSaves = 0;
    for (int round = 0; round < 50; ++round) {
        const ino_t before = noteInode();
        forker.write("save\n");
        bool isNumber = false;
        const pid_t saver = pid_t(readLine().toInt(&isNumber));
        ASSERT_TRUE(isNumber && saver > 0) << "round " << round;
        // Every fifth saver first lands a save, so kills also meet savers in
        // the middle of a later one whatever the machine's speed.
        if (round % 5 == 4) {
            QElapsedTimer waited;
            waited.start();
            while (noteInode() == before && waited.elapsed() < 10000)
                QThread::usleep(500);
            ASSERT_NE(noteInode(), before) << "round " << round << ": the saver never saved";
        }
        // Up to two saves' worth of time, so kills land in every step.
        QThread::usleep(QRandomGenerator::global()->bounded(2 * saveMicroseconds));
        ASSERT_EQ(::kill(saver, SIGKILL), 0);
        ASSERT_EQ(readLine(), QByteArray("gone")) << "round " << round;
        roundsWithSaves += noteInode() != before;

        const QByteArray onDisk = readFile(notePath);
        ASSERT_TRUE(onDisk == oldText || onDisk == newText) << "round " << round << ": " << onDisk.size() << " bytes";

        // The next open finds every leftover; those equal to the note go.
        QStringList leftoversOnDisk = entries(folder.path());
        leftoversOnDisk.removeAll("Storm.md");
        const MarkdownFile::LeftoverWrites leftovers = note("Storm.md").clearLeftoverWrites();
        QStringList found;
        for (const FileURL& leftover : leftovers.removed + leftovers.kept)
            found << leftover.lastPathComponent();
        found.sort();
        EXPECT_EQ(found, leftoversOnDisk) << "round " << round;
        for (const FileURL& kept : leftovers.kept) {
            EXPECT_NE(readFile(kept.path()), onDisk);
            QFile::remove(kept.path());
        }
        roundsWithLeftovers += !found.isEmpty();
        EXPECT_EQ(entries(folder.path()), QStringList{"Storm.md"});
    }
    forker.closeWriteChannel();
    EXPECT_TRUE(forker.waitForFinished(10000));
    RecordProperty("roundsWithSaves", roundsWithSaves);
    RecordProperty("roundsWithLeftovers", roundsWithLeftovers);
    RecordProperty("saveMicroseconds", int(saveMicroseconds));
}
