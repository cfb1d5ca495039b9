// Pipes and devices in the notes folder: every reader of notes refuses them at
// once (a blocking open of a FIFO pins the thread for good; a link to
// /dev/zero fills memory), while a link to a regular note is still read.

#include "TestSupport.h"

#include <Editor/Graph/GraphBuilder.h>
#include <Editor/Links/Backlinks.h>
#include <Editor/Model/FileReading.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>
#include <Editor/Model/OversizedNotes.h>
#include <Editor/Model/RecentDocumentPreview.h>
#include <Editor/Search/WorkspaceSearch.h>
#include <Editor/Tags/TagIndex.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Editor;

namespace {

const QByteArray noteText = "# Plain\nneedle #tagged [[Target]]\n";

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        EditorTest::writeFile(path("plain.md"), noteText);
        EditorTest::writeFile(path("Target.md"), "# Target\n");
        EditorTest::writeFile(path("elsewhere/real.md"), noteText);
        ASSERT_EQ(::mkfifo(encoded("pipe.md").constData(), 0600), 0);
        ASSERT_EQ(::symlink("/dev/zero", encoded("zero.md").constData()), 0);
        ASSERT_EQ(::symlink(encoded("elsewhere/real.md").constData(), encoded("linked.md").constData()), 0);
        NoteTextCache::shared().removeAll();
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    QByteArray encoded(const QString& name) const { return QFile::encodeName(path(name)); }
    Platform::FileURL url(const QString& name) const { return Platform::FileURL(path(name)); }
    WorkspaceFile file(const QString& name) const { return WorkspaceFile(url(name), name); }
    QList<WorkspaceFile> notes() const
    {
        return {file("linked.md"), file("pipe.md"), file("plain.md"), file("Target.md"), file("zero.md")};
    }

    // Runs the reader off the test's thread and waits a bounded time; a reader
    // stuck opening the pipe is released before the failure is reported.
    template <typename Job> auto answered(Job job) -> std::optional<decltype(job())>
    {
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto answer = task->get_future();
        std::thread([task] { (*task)(); }).detach();
        if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ::close(::open(encoded("pipe.md").constData(), O_WRONLY | O_NONBLOCK));
            return std::nullopt;
        }
        return answer.get();
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(SpecialFiles, EveryNoteReaderRefusesPipesAndDevicesAndFollowsLinksToNotes)
{
    // Each reader gives whether it got the note's text.
    struct Reader {
        const char* what;
        std::function<bool(const QString&)> read;
    };
    const QList<Reader> readers = {
        {"the whole file", [this](const QString& name) { return readWholeFile(url(name)).has_value(); }},
        {"the head of a file", [this](const QString& name) { return readWholeFile(url(name), 3).has_value(); }},
        {"opening a note", [this](const QString& name) { return MarkdownFile(url(name)).read(true).has_value(); }},
        {"the shared text cache (backlinks, mentions, graph)",
         [this](const QString& name) { return NoteTextCache::shared().text(url(name)).has_value(); }},
        {"the tag scan",
         [this](const QString& name) {
             const auto result = TagIndex::scan({TagIndex::Scan{file(name), std::nullopt}}, {});
             return result.entries.value(url(name)).tags.contains(QStringLiteral("tagged"));
         }},
        {"the workspace search",
         [this](const QString& name) {
             return !WorkspaceSearch::search(QStringLiteral("needle"), {file(name)}, {}, {}, {}, 100).files.isEmpty();
         }},
        {"the recent-note preview",
         [this](const QString& name) { return RecentDocumentPreview::loadNow(url(name)).contains("needle"); }},
    };
    const QList<std::pair<QString, bool>> files
        = {{"plain.md", true}, {"linked.md", true}, {"pipe.md", false}, {"zero.md", false}};
    for (const Reader& reader : readers) {
        for (const auto& [name, readable] : files) {
            const auto got = answered([read = reader.read, name = name] { return read(name); });
            ASSERT_TRUE(got.has_value()) << reader.what << " hangs on " << name.toStdString();
            EXPECT_EQ(*got, readable) << reader.what << ", " << name.toStdString();
        }
    }
}

TEST_F(SpecialFiles, OpeningAPipeSaysWhyAndWholeFolderScansFinish)
{
    const auto refused = MarkdownFile(url("pipe.md")).read(true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error().localizedDescription(),
        QStringLiteral("“pipe.md” is not a regular file (it may be a pipe or a device), so Kelvo does not read it."));

    const auto backlinks = answered([&] { return WikiLinks::backlinks(file("Target.md"), notes()); });
    ASSERT_TRUE(backlinks.has_value()) << "the backlinks scan hangs";
    QStringList linking;
    for (const auto& result : *backlinks)
        linking << result.file.relativePath;
    EXPECT_EQ(linking, (QStringList{"linked.md", "plain.md"}));

    const auto mentions = answered([&] { return WikiLinks::unlinkedMentions(file("Target.md"), notes(), {}, true); });
    ASSERT_TRUE(mentions.has_value()) << "the mentions scan hangs";

    const auto graph = answered([&] {
        GraphSources sources;
        sources.files = notes();
        return GraphBuilder().data(sources).edges.size();
    });
    ASSERT_TRUE(graph.has_value()) << "the graph build hangs";
    EXPECT_EQ(*graph, 2) << "plain.md and linked.md link to Target.md";
}

// A note larger than the bound (a gigabyte, made sparse so that the test
// costs nothing) is read by no scan and opened by no one: each reader says
// so at once, having read none of it, and the scans name it once.
TEST_F(SpecialFiles, ANoteLargerThanTheBoundIsReadByNoScan)
{
    {
        QFile huge(path("huge.md"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(noteText);
        ASSERT_TRUE(huge.resize(qint64(1) << 30));
    }
    QStringList told;
    const auto connection = QObject::connect(&OversizedNotes::shared(), &OversizedNotes::noteSkipped,
                                             [&](const QString& skipped) { told << skipped; });
    OversizedNotes::shared().forgetAll();

    const auto refused = MarkdownFile(url("huge.md")).read(true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(isTooLarge(refused.error()));
    EXPECT_EQ(refused.error().localizedDescription(),
              QStringLiteral("“huge.md” is larger than 100 MB, too large for Kelvo to read."));
    EXPECT_FALSE(NoteTextCache::shared().text(url("huge.md")));
    EXPECT_FALSE(NoteTextCache::shared().passingText(url("huge.md")));
    EXPECT_FALSE(TagIndex::scan({TagIndex::Scan{file("huge.md"), std::nullopt}}, {})
                     .entries.value(url("huge.md"))
                     .tags.contains(QStringLiteral("tagged")));
    EXPECT_TRUE(WorkspaceSearch::search(QStringLiteral("needle"), {file("huge.md")}, {}, {}, {}, 100).files.isEmpty());
    QList<WorkspaceFile> withHuge = notes();
    withHuge.append(file("huge.md"));
    QStringList linking;
    for (const auto& result : WikiLinks::backlinks(file("Target.md"), withHuge))
        linking << result.file.relativePath;
    EXPECT_EQ(linking, (QStringList{"linked.md", "plain.md"}));
    GraphSources sources;
    sources.files = withHuge;
    EXPECT_EQ(GraphBuilder().data(sources).edges.size(), 2) << "no edge from the huge note";

    QCoreApplication::processEvents();
    EXPECT_EQ(told, QStringList{url("huge.md").standardized().path()}) << "said once for all the scans";
    QObject::disconnect(connection);
}
