#include "Editor/Model/TestSupport.h"

#include <Editor/Model/KelvoPaths.h>
#include <Editor/Model/WorkspaceSession.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Editor;
using EditorTest::readFile;
using EditorTest::writeFile;
using Platform::FileURL;

namespace {

// Each test gets a support folder of its own.
class Session : public testing::Test {
protected:
    void SetUp() override
    {
        m_previous = qgetenv("KELVO_SUPPORT_DIR");
        support = m_folder.path() + QStringLiteral("/support");
        qputenv("KELVO_SUPPORT_DIR", QFile::encodeName(support));
    }
    void TearDown() override
    {
        qputenv("KELVO_SUPPORT_DIR", m_previous);
        Platform::FileSystem::setInjectedWriteFault({});
    }
    QString sessionPath() const { return support + QStringLiteral("/session.json"); }

    QString support;

private:
    QTemporaryDir m_folder;
    QByteArray m_previous;
};

WorkspaceSession sample()
{
    WorkspaceSession session;
    session.rootPath = QStringLiteral("/notes");
    session.openPaths = {QStringLiteral("/notes/a.md"), QStringLiteral("/notes/b.md")};
    session.selectedPath = QStringLiteral("/notes/b.md");
    session.expandedPaths = {QStringLiteral("/notes/Sub")};
    session.carets = {{QStringLiteral("/notes/a.md"), 12}, {QStringLiteral("/notes/b.md"), 5'000'000'000}};
    session.sidebarVisible = false;
    session.outlineVisible = true;
    session.quickOpenRecents = {QStringLiteral("/notes/b.md"), QStringLiteral("/notes/a.md")};
    session.lastOpenedPath = QStringLiteral("/notes/b.md");
    return session;
}

QStringList keysInFileOrder(const QByteArray& json)
{
    QStringList keys;
    for (const QByteArray& line : json.split('\n')) {
        // Top-level keys are indented by four spaces.
        if (line.startsWith("    \"") && !line.startsWith("     "))
            keys << QString::fromUtf8(line.mid(5, line.indexOf('"', 5) - 5));
    }
    return keys;
}

} // namespace

TEST_F(Session, PathsLieInTheSupportFolder)
{
    EXPECT_EQ(KelvoPaths::support().path(), support);
    EXPECT_EQ(KelvoPaths::themes().path(), support + QStringLiteral("/Themes"));
    EXPECT_EQ(KelvoPaths::session().path(), sessionPath());
    EXPECT_EQ(KelvoPaths::assetsFolderName, QStringLiteral("assets"));

    EXPECT_TRUE(KelvoPaths::ensureDirectories());
    EXPECT_TRUE(QFileInfo(support + QStringLiteral("/Themes")).isDir());

    // Something that is not a folder counts as there; nothing is replaced.
    QDir(support + QStringLiteral("/Themes")).removeRecursively();
    writeFile(support + QStringLiteral("/Themes"), "plain");
    EXPECT_TRUE(KelvoPaths::ensureDirectories());
    EXPECT_TRUE(QFileInfo(support + QStringLiteral("/Themes")).isFile());
}

TEST_F(Session, RoundTripWritesSortedKeysAndLeavesOutNone)
{
    const WorkspaceSession session = sample();
    session.save();
    const QByteArray written = readFile(sessionPath());
    EXPECT_EQ(keysInFileOrder(written),
              (QStringList{"carets", "expandedPaths", "lastOpenedPath", "openPaths", "outlineVisible",
                           "quickOpenRecents", "rootPath", "selectedPath", "sidebarVisible"}));
    EXPECT_EQ(WorkspaceSession::load(), session);

    WorkspaceSession bare = WorkspaceSession::empty();
    bare.openPaths = {QStringLiteral("/x.md")};
    bare.save();
    const QByteArray bareJson = readFile(sessionPath());
    EXPECT_FALSE(bareJson.contains("rootPath"));
    EXPECT_FALSE(bareJson.contains("selectedPath"));
    EXPECT_FALSE(bareJson.contains("lastOpenedPath"));
    EXPECT_FALSE(bareJson.contains("null"));
    EXPECT_FALSE(bareJson.contains("tops"));
    EXPECT_EQ(WorkspaceSession::load(), bare);

    // A note's top goes with its caret; one remembered without a top keeps it.
    WorkspaceSession scrolled = sample();
    scrolled.remember(5, FileURL(QStringLiteral("/n/a.md")), 120);
    scrolled.remember(6, FileURL(QStringLiteral("/n/a.md")));
    scrolled.save();
    EXPECT_EQ(keysInFileOrder(readFile(sessionPath())).last(), QStringLiteral("tops"));
    const WorkspaceSession loaded = WorkspaceSession::load();
    EXPECT_EQ(loaded, scrolled);
    EXPECT_EQ(loaded.caret(FileURL(QStringLiteral("/n/a.md"))), 6);
    EXPECT_EQ(loaded.top(FileURL(QStringLiteral("/n/a.md"))), 120);
}

TEST_F(Session, MissingFileGivesTheEmptySessionWithBothPanelsShown)
{
    const WorkspaceSession loaded = WorkspaceSession::load();
    EXPECT_EQ(loaded, WorkspaceSession::empty());
    EXPECT_TRUE(loaded.sidebarVisible);
    EXPECT_TRUE(loaded.outlineVisible);
    EXPECT_FALSE(loaded.rootPath);
    EXPECT_TRUE(loaded.carets.isEmpty());
}

TEST_F(Session, ReadingIsAllOrNothing)
{
    const QJsonObject full = QJsonDocument::fromJson(sample().toJson()).object();
    struct Case {
        const char* what;
        QString key;
        QJsonValue value; // Undefined removes the key
        bool loads;
    };
    const Case cases[] = {
        {"no carets", "carets", QJsonValue::Undefined, false},
        {"no openPaths", "openPaths", QJsonValue::Undefined, false},
        {"no expandedPaths", "expandedPaths", QJsonValue::Undefined, false},
        {"no sidebarVisible", "sidebarVisible", QJsonValue::Undefined, false},
        {"no outlineVisible", "outlineVisible", QJsonValue::Undefined, false},
        {"no quickOpenRecents", "quickOpenRecents", QJsonValue::Undefined, false},
        {"null carets", "carets", QJsonValue::Null, false},
        {"number as flag", "sidebarVisible", 1, false},
        {"number in a path list", "openPaths", QJsonArray{1}, false},
        {"fractional caret", "carets", QJsonObject{{"/a.md", 1.5}}, false},
        {"text caret", "carets", QJsonObject{{"/a.md", "3"}}, false},
        {"root absent", "rootPath", QJsonValue::Undefined, true},
        {"root null", "rootPath", QJsonValue::Null, true},
        {"selection null", "selectedPath", QJsonValue::Null, true},
        {"last opened null", "lastOpenedPath", QJsonValue::Null, true},
        {"root a number", "rootPath", 3, false},
        {"unknown key", "somethingElse", true, true},
        // The tops are optional, but read whole when there.
        {"tops null", "tops", QJsonValue::Null, true},
        {"tops a number", "tops", 3, false},
        {"text top", "tops", QJsonObject{{"/a.md", "3"}}, false},
    };
    for (const Case& row : cases) {
        QJsonObject object = full;
        if (row.value.isUndefined())
            object.remove(row.key);
        else
            object.insert(row.key, row.value);
        writeFile(sessionPath(), QJsonDocument(object).toJson());
        const WorkspaceSession loaded = WorkspaceSession::load();
        if (row.loads) {
            EXPECT_NE(loaded, WorkspaceSession::empty()) << row.what;
            EXPECT_EQ(loaded.openPaths, sample().openPaths) << row.what;
            if (row.key == u"rootPath") {
                EXPECT_FALSE(loaded.rootPath) << row.what;
            }
        } else {
            EXPECT_EQ(loaded, WorkspaceSession::empty()) << row.what;
        }
    }
    writeFile(sessionPath(), "{ not json");
    EXPECT_EQ(WorkspaceSession::load(), WorkspaceSession::empty());
}

TEST_F(Session, LimitsApplyToChangesNotToReading)
{
    WorkspaceSession session;
    for (int index = 0; index < WorkspaceSession::maxCarets; ++index)
        session.remember(index, FileURL(QStringLiteral("/n/%1.md").arg(index)));
    session.remember(7, FileURL(QStringLiteral("/n/new.md")));
    EXPECT_FALSE(session.caret(FileURL(QStringLiteral("/n/new.md"))));
    session.remember(99, FileURL(QStringLiteral("/n/3.md")));
    EXPECT_EQ(session.caret(FileURL(QStringLiteral("/n/3.md"))), 99);
    EXPECT_EQ(session.carets.size(), WorkspaceSession::maxCarets);

    for (int index = 0; index <= WorkspaceSession::maxRecents; ++index)
        session.addRecent(FileURL(QStringLiteral("/n/%1.md").arg(index)));
    EXPECT_EQ(session.quickOpenRecents.size(), WorkspaceSession::maxRecents);
    EXPECT_EQ(session.quickOpenRecents.first(), QStringLiteral("/n/30.md"));
    EXPECT_FALSE(session.quickOpenRecents.contains(QStringLiteral("/n/0.md")));
    session.addRecent(FileURL(QStringLiteral("/n/5.md")));
    EXPECT_EQ(session.quickOpenRecents.first(), QStringLiteral("/n/5.md"));
    EXPECT_EQ(session.quickOpenRecents.count(QStringLiteral("/n/5.md")), 1);
    EXPECT_EQ(session.lastOpenedPath, QStringLiteral("/n/5.md"));

    // A hand-made file over the limits loads as it is.
    session.carets.insert(QStringLiteral("/n/extra.md"), 1);
    session.quickOpenRecents << QStringLiteral("/n/a.md") << QStringLiteral("/n/b.md");
    session.save();
    const WorkspaceSession loaded = WorkspaceSession::load();
    EXPECT_EQ(loaded.carets.size(), WorkspaceSession::maxCarets + 1);
    EXPECT_EQ(loaded.quickOpenRecents.size(), WorkspaceSession::maxRecents + 2);
}

TEST_F(Session, TwoSpellingsOfOnePathAreOneEntry)
{
    WorkspaceSession session;
    session.remember(4, FileURL(QStringLiteral("/notes/./a.md")));
    session.remember(9, FileURL(QStringLiteral("/notes/sub/../a.md")));
    EXPECT_EQ(session.carets, (QMap<QString, qint64>{{QStringLiteral("/notes/a.md"), 9}}));
    EXPECT_EQ(session.caret(FileURL(QStringLiteral("/notes//a.md"))), 9);

    session.addRecent(FileURL(QStringLiteral("/notes/./a.md")));
    session.addRecent(FileURL(QStringLiteral("/notes/sub/../a.md")));
    EXPECT_EQ(session.quickOpenRecents, QStringList{QStringLiteral("/notes/a.md")});
}

// Saving is the application state's: it keeps the record or not.
TEST_F(Session, RemovingRecentsMovesTheLastOpenedNoteAndWritesNothing)
{
    WorkspaceSession session;
    session.addRecent(FileURL(QStringLiteral("/n/b.md")));
    session.addRecent(FileURL(QStringLiteral("/n/a.md")));
    session.removeRecent(FileURL(QStringLiteral("/n/a.md")));
    EXPECT_EQ(session.lastOpenedPath, QStringLiteral("/n/b.md"));

    session.removeRecent(FileURL(QStringLiteral("/n/b.md")));
    EXPECT_FALSE(session.lastOpenedPath);

    session.addRecent(FileURL(QStringLiteral("/n/c.md")));
    session.clearRecents();
    EXPECT_TRUE(session.quickOpenRecents.isEmpty());
    EXPECT_EQ(session.lastOpenedPath, QStringLiteral("/n/c.md"));
    EXPECT_EQ(WorkspaceSession::load(), WorkspaceSession::empty());
}

TEST_F(Session, RecentURLsSkipMissingNotesButKeepThem)
{
    const QString kept = support + QStringLiteral("/kept.md");
    const QString gone = support + QStringLiteral("/gone.md");
    writeFile(kept);
    WorkspaceSession session;
    session.addRecent(FileURL(gone));
    session.addRecent(FileURL(kept));
    EXPECT_EQ(session.recentURLs(), QList<FileURL>{FileURL(kept)});
    EXPECT_EQ(session.quickOpenRecents.size(), 2);
}

TEST_F(Session, FailedWriteKeepsTheOldFile)
{
    sample().save();
    const QByteArray before = readFile(sessionPath());
    Platform::FileSystem::setInjectedWriteFault({.failAfterBytes = std::nullopt, .failBeforeRename = true});
    WorkspaceSession::empty().save();
    EXPECT_EQ(readFile(sessionPath()), before);
    Platform::FileSystem::setInjectedWriteFault({.failAfterBytes = 10});
    WorkspaceSession::empty().save();
    EXPECT_EQ(readFile(sessionPath()), before);
    EXPECT_EQ(QDir(support).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("session.json")});
}
