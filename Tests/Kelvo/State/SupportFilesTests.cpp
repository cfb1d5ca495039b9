// Kelvo's own files in its data folder: each writer replaces only a regular
// file or nothing, never following a link into what it leads to, and a
// write it cannot make is said where the user looks.

#include "Kelvo/State/AppStateTestFixture.h"
#include "Support/WordListSpellChecker.h"

#include <Editor/Model/KelvoPaths.h>
#include <Editor/Model/WorkspaceSession.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace KelvoStateTest;

namespace {

// A table-driven test calls four writers twice each, first with a symlink at the writer's path and
// then with a pipe, and checks that the obstacle is still there afterwards. The fixture below
// instead gives the app state a spell checker over a read-only list, so that a failed write can be
// followed to the status line. Contents are read through a helper that returns "<missing>" for a
// file it cannot open, so an unreadable file is not mistaken for an empty one.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool isFifo(const QString& path)
{
    // lstat looks at the entry itself without opening it, so a link to a pipe does not count and
    // the check cannot block.
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Each support file, written by its own writer, over a link to a file outside
// the data folder and over a pipe put in its place.
TEST(SupportFiles, EachWriterReplacesOnlyARegularFileAndNeverALink)
{
    QTemporaryDir support;
    QTemporaryDir outsideFolder;
    KelvoTest::ScopedVariable variable{"KELVO_SUPPORT_DIR", QFile::encodeName(support.path()).constData()};
    ASSERT_TRUE(Editor::KelvoPaths::ensureDirectories());
    const QString outside = outsideFolder.filePath("someone-else.txt");
    auto defaults = std::make_shared<Platform::UserDefaults>(support.filePath("Kelvo.json"));
    Editor::ThemeLibrary themes(defaults);
    // Creates sumi-copy.json, the theme that the second row renames.
    ASSERT_TRUE(themes.duplicate(QStringLiteral("sumi")));

    struct Writer {
        const char* name;
        QString path;
        std::function<void()> write;
        // Called only in the link round: reading a pipe with no writer would block.
        std::function<bool()> wrote; // the writer's own reading of what it wrote
    };
    // The settings row adds one to the stored number, so the call has a change to write: from the
    // fallback 12 it sets 13.
    const std::vector<Writer> writers{
        {"the session", Editor::KelvoPaths::session().path(),
         [] {
             Editor::WorkspaceSession session = Editor::WorkspaceSession::empty();
             session.rootPath = QStringLiteral("/notes");
             session.save();
         },
         [] { return Editor::WorkspaceSession::load().rootPath == QStringLiteral("/notes"); }},
        {"a theme", Editor::KelvoPaths::themes().appending("sumi-copy.json").path(),
         [&] { themes.rename(QStringLiteral("sumi-copy"), QStringLiteral("Evening")); },
         [&] { return bytesOf(Editor::KelvoPaths::themes().appending("sumi-copy.json").path()).contains("Evening"); }},
        {"the settings", support.filePath("Kelvo.json"),
         [&] {
             (void)defaults->set(QStringLiteral("editorFontSize"), defaults->number(QStringLiteral("editorFontSize"), 12) + 1);
             (void)defaults->synchronize();
         },
         [&] { return bytesOf(support.filePath("Kelvo.json")).contains("editorFontSize"); }},
        {"the personal word list", Editor::KelvoPaths::personalWordList().path(),
         [] {
             // A new checker for each call, so the pipe round does not start with a word learned
             // in the link round.
             KelvoTest::WordListSpellChecker checker({}, {}, Editor::KelvoPaths::personalWordList());
             (void)checker.learn(QStringLiteral("kelvo"));
         },
         [] { return bytesOf(Editor::KelvoPaths::personalWordList().path()) == "kelvo\n"; }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const QByteArray path = QFile::encodeName(writer.path);

        QFile::remove(writer.path);
        {
            // Rewritten for each row, so damage done by one writer cannot show up as another's
            // failure.
            QFile file(outside);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("someone else's\n");
        }
        // The target exists, so a write that followed the link would change its bytes.
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), path.constData()), 0);
        writer.write();
        EXPECT_EQ(bytesOf(outside), "someone else's\n") << "the link was followed";
        EXPECT_TRUE(QFileInfo(writer.path).isSymLink()) << "the link is left as it is";
        // This reads through the link and finds the outside text, which holds none of the expected
        // values.
        EXPECT_FALSE(writer.wrote());

        // Removes the link, not its target; mkfifo would fail with EEXIST if the name were still
        // taken.
        QFile::remove(writer.path);
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        writer.write(); // returns: nothing waits on the pipe
        EXPECT_TRUE(isFifo(writer.path)) << "left as it is";
        QFile::remove(writer.path);
    }
}

class SupportFilesStateTest : public AppStateTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override
    {
        QDir().mkpath(supportFolder.path());
        QFile list(wordList());
        // A second run over the same folder must skip this, since opening the read-only list for
        // writing would fail.
        if (!list.exists()) {
            EXPECT_TRUE(list.open(QIODevice::WriteOnly));
            list.write("kept\n");
            list.close();
            EXPECT_TRUE(list.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // Kept by the fixture too, so the test teaches the same checker that the state was given.
        checker = std::make_shared<KelvoTest::WordListSpellChecker>(QStringList{}, QHash<QString, QStringList>{},
                                                                    Platform::FileURL(wordList()));
        environment.spellChecker = checker;
    }
    QString wordList() const { return supportFolder.filePath("PersonalWords.txt"); }
    std::shared_ptr<KelvoTest::WordListSpellChecker> checker;
};

// "Learn Spelling" on a read-only list says so in the window's status line.
TEST_F(SupportFilesStateTest, AWordThatCannotBeKeptIsSaidInTheStatusLine)
{
    // Shows that the list was read, so the failure below concerns writing alone.
    EXPECT_TRUE(checker->isCorrect(u"kept"));
    (void)checker->learn(QStringLiteral("kelvo"));
    EXPECT_TRUE(state->statusLine().messageText().contains("read-only"))
        << qPrintable(state->statusLine().messageText());
    EXPECT_EQ(bytesOf(wordList()), "kept\n");
}

} // namespace
