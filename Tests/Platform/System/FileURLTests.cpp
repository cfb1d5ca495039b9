#include <Platform/Core/FileURL.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using Platform::FileURL;

namespace {

struct ComponentCase {
    const char* path;
    const char* lastComponent;
    const char* extension;
    const char* withoutExtension;
    const char* parent;
};

// Names the case by its path, so test names stay the same from run to run.
void PrintTo(const ComponentCase& row, std::ostream* out)
{
    *out << row.path;
}

class FileURLComponents : public testing::TestWithParam<ComponentCase> { };

TEST_P(FileURLComponents, SplitsThePathAsHeld)
{
    const ComponentCase& row = GetParam();
    const FileURL url(QString::fromUtf8(row.path));
    EXPECT_EQ(url.lastPathComponent(), QString::fromUtf8(row.lastComponent));
    EXPECT_EQ(url.pathExtension(), QString::fromUtf8(row.extension));
    EXPECT_EQ(url.deletingPathExtension().path(), QString::fromUtf8(row.withoutExtension));
    EXPECT_EQ(url.deletingLastPathComponent().path(), QString::fromUtf8(row.parent));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileURLComponents,
    testing::Values(ComponentCase{"/notes/today.md", "today.md", "md", "/notes/today", "/notes"},
                    ComponentCase{"/notes/archive.tar.gz", "archive.tar.gz", "gz", "/notes/archive.tar", "/notes"},
                    ComponentCase{"/notes/.profile", ".profile", "", "/notes/.profile", "/notes"},
                    ComponentCase{"/notes/Projects/", "Projects", "", "/notes/Projects/", "/notes"},
                    ComponentCase{"/notes/trailing.", "trailing.", "", "/notes/trailing.", "/notes"},
                    ComponentCase{"/note.md", "note.md", "md", "/note", "/"}, ComponentCase{"/", "/", "", "/", "/"},
                    ComponentCase{"/Ünïcode/日記.markdown", "日記.markdown", "markdown", "/Ünïcode/日記", "/Ünïcode"}));

TEST(FileURL, KeepsThePathAsHeldApartFromItsStandardizedForm)
{
    const FileURL held(QStringLiteral("/notes/./Projects//../today.md"));
    EXPECT_EQ(held.path(), QStringLiteral("/notes/./Projects//../today.md"));
    EXPECT_EQ(held.standardized().path(), QStringLiteral("/notes/today.md"));
    EXPECT_NE(held, held.standardized());
    EXPECT_EQ(held.standardized(), FileURL(QStringLiteral("/notes/today.md")));
    EXPECT_EQ(qHash(held.standardized()), qHash(FileURL(QStringLiteral("/notes/today.md"))));
    EXPECT_EQ(FileURL(QStringLiteral("/notes/")).standardized().path(), QStringLiteral("/notes"));
}

TEST(FileURL, MakesRelativePathsAbsolute)
{
    const FileURL url(QStringLiteral("notes/today.md"));
    EXPECT_TRUE(QDir::isAbsolutePath(url.path()));
    EXPECT_TRUE(url.path().endsWith(QStringLiteral("/notes/today.md")));
}

TEST(FileURL, AppendsComponents)
{
    EXPECT_EQ(FileURL(QStringLiteral("/notes")).appending(QStringLiteral("a.md")).path(),
              QStringLiteral("/notes/a.md"));
    EXPECT_EQ(FileURL(QStringLiteral("/notes/")).appending(QStringLiteral("a.md")).path(),
              QStringLiteral("/notes/a.md"));
    EXPECT_EQ(FileURL(QStringLiteral("/")).appending(QStringLiteral("a/b.md")).path(), QStringLiteral("/a/b.md"));
    EXPECT_EQ(FileURL(QStringLiteral("/notes")).pathComponents(),
              (QStringList{QStringLiteral("/"), QStringLiteral("notes")}));
}

TEST(FileURL, ConvertsToAndFromQUrl)
{
    // Leading doubled slashes name the same place on Linux and must not turn
    // into a network host (which loses the path) on the way through a URL text.
    for (const QString& path : {QStringLiteral("/notes/with space #1.md"), QStringLiteral("//notes/a.md"),
                                QStringLiteral("////notes"), QStringLiteral("/50% off?.md")}) {
        const FileURL url(path);
        const QUrl qurl = url.toQUrl();
        EXPECT_TRUE(qurl.isLocalFile()) << path.toStdString();
        EXPECT_EQ(FileURL::fromQUrl(QUrl(qurl.toString(QUrl::FullyEncoded), QUrl::StrictMode)), url)
            << path.toStdString();
    }
    EXPECT_EQ(FileURL(QStringLiteral("/a b")).toQUrl().toString(QUrl::FullyEncoded), QStringLiteral("file:///a%20b"));
    EXPECT_FALSE(FileURL::fromQUrl(QUrl(QStringLiteral("https://example.com/a.md"))).has_value());
    EXPECT_FALSE(FileURL::fromQUrl(QUrl(QStringLiteral("relative.md"))).has_value());
    // Qt's resource paths look absolute to QDir but name nothing on disk.
    EXPECT_FALSE(FileURL::fromQUrl(QUrl(QStringLiteral("file::notes"))).has_value());
    EXPECT_EQ(FileURL(QStringLiteral(":notes")).path(), QDir::currentPath() + QStringLiteral("/:notes"));
}

TEST(FileURL, ResolvesLinksOnTheLongestExistingPrefix)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = QDir(folder.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/real/inner")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/link")));

    struct Case {
        QString path;
        QString resolved;
    } cases[] = {
        {root + QStringLiteral("/link/inner"), root + QStringLiteral("/real/inner")},
        {root + QStringLiteral("/link/missing/note.md"), root + QStringLiteral("/real/missing/note.md")},
        {root + QStringLiteral("/link/inner/../missing/./x.md"), root + QStringLiteral("/real/missing/x.md")},
        {root + QStringLiteral("/link/"), root + QStringLiteral("/real")},
        {QStringLiteral("/no-such-root-folder/a"), QStringLiteral("/no-such-root-folder/a")},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(FileURL(row.path).resolvingSymlinks().path(), row.resolved) << qPrintable(row.path);
    }
    // Standardizing never resolves links.
    EXPECT_EQ(FileURL(root + QStringLiteral("/link/inner")).standardized().path(),
              root + QStringLiteral("/link/inner"));
}

} // namespace
