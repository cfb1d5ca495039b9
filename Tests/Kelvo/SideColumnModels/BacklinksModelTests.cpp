// The backlinks model: which scan may publish, what the lists show while a
// scan runs, and the real scan over files and unsaved texts.

#include <Kelvo/SideColumnModels/BacklinksModel.h>

#include <Editor/Model/MarkdownFile.h>

#include <Platform/Core/BackgroundPool.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using Editor::WorkspaceFile;
using Kelvo::BacklinksModel;

// Scans that wait until the test lets their target's name go, then answer
// one hit whose preview names the target, so a published list tells which
// scan it came from.
class HeldScans {
public:
    // The closure keeps a pointer to this object, so a HeldScans has to outlive every scan started
    // from it. Each call blocks its worker thread until release() has named its target, which lets
    // a test choose when a scan ends.
    BacklinksModel::Scan scan()
    {
        return [this](const WorkspaceFile& target, const QList<WorkspaceFile>&, const Editor::WikiLinks::TextOverrides&,
                      const Editor::WikiLinks::CancellationTest&) {
            std::unique_lock lock(m_mutex);
            // The predicate looks in the set instead of relying on the wake-up, so a release made
            // before the scan begins waiting is not lost.
            m_changed.wait(lock, [&] { return m_released.contains(target.name); });
            // One release lets one scan through: a second scan of the same note waits until its
            // name is released again.
            m_released.remove(target.name);
            Editor::WorkspaceSearch::FileResult result;
            result.file = target;
            Editor::WorkspaceSearch::Hit hit;
            hit.preview = target.name;
            result.hits = {hit};
            // One file in the first list and two in the second give a hitCount() of 1 and a
            // mentionCount() of 2, so a test can tell the two lists apart.
            return BacklinksModel::Findings{{result}, {result, result}};
        };
    }
    void release(const QString& name)
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(name);
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QSet<QString> m_released;
};

// Every scan has ended and every queued publication has run.
void settle()
{
    // The order matters: a scan must have ended before its publication can be in the event queue
    // that the next line empties. Names have to be released beforehand, because a scan still held
    // keeps the pool busy.
    Platform::Background::waitForIdle(10000);
    QCoreApplication::sendPostedEvents();
}

class BacklinksModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"A.md", "B.md"})
            write(name, "# note\n");
        QFile::link(folder.filePath("A.md"), folder.filePath("Link to A.md"));
        // Every change signal leaves one entry in published, either the note whose scan filled the
        // list or "<empty>", so the tests can check the number and order of publications and not
        // just the final state.
        QObject::connect(&model, &BacklinksModel::resultsChanged, &model, [this] {
            published << (model.results().isEmpty() ? QString("<empty>") : model.results()[0].hits[0].preview);
        });
    }
    void write(const QString& name, const QByteArray& text)
    {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }
    WorkspaceFile file(const QString& name) const
    {
        return WorkspaceFile(Platform::FileURL::fromPath(folder.filePath(name)), name);
    }

    QTemporaryDir folder;
    // Declared before the model, whose initializer calls held.scan(). Members are destroyed in
    // reverse order, so the model goes before the object its scan points to.
    HeldScans held;
    BacklinksModel model{held.scan()};
    QStringList published;
};

TEST_F(BacklinksModelTest, OnlyTheNewestScanPublishesAndANewTargetEmptiesTheLists)
{
    model.update(file("A.md"), {file("A.md"), file("B.md")});
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.name(), "A");
    // A's scan is still held at this point, so the second update is sure to overtake a running
    // scan.
    model.update(file("B.md"), {file("A.md"), file("B.md")});
    EXPECT_EQ(model.name(), "B");
    EXPECT_EQ(model.linkName(), "B");
    held.release("A");
    held.release("B");
    settle();
    EXPECT_EQ(published, QStringList{"B"}) << "A's findings never reach the lists";
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.hitCount(), 1);
    EXPECT_EQ(model.mentionCount(), 2);

    // Another note empties the lists at once, before its scan ends.
    model.update(file("A.md"), {file("A.md"), file("B.md")});
    // B's hit was in the list until this update, and the scan of A cannot have ended yet because
    // its name is not released.
    EXPECT_TRUE(model.results().isEmpty());
    EXPECT_TRUE(model.mentions().isEmpty());
    EXPECT_TRUE(model.isLoading());
    held.release("A");
    settle();
    EXPECT_EQ(published, (QStringList{"B", "<empty>", "A"}));
}

TEST_F(BacklinksModelTest, TheSameNoteKeepsItsListsWhileLoadingEvenThroughASymbolicLink)
{
    model.update(file("A.md"), {file("A.md")});
    held.release("A");
    settle();
    ASSERT_EQ(model.hitCount(), 1);

    // The second path is another name for the same file. The lists stay because the file is the
    // same, not because the names match.
    for (const char* path : {"A.md", "Link to A.md"}) {
        model.update(file(path), {file("A.md")});
        EXPECT_TRUE(model.isLoading()) << path;
        EXPECT_EQ(model.hitCount(), 1) << path << ": the previous findings stay";
        EXPECT_EQ(model.mentionCount(), 2) << path;
        held.release(file(path).name);
        settle();
        EXPECT_FALSE(model.isLoading()) << path;
    }
    // The last entry names the link, so the third scan really ran for the new target and replaced
    // the lists that had been kept.
    EXPECT_EQ(published, (QStringList{"A", "A", "Link to A"}));
}

TEST_F(BacklinksModelTest, ClearingDuringAScanPublishesNothing)
{
    model.update(file("A.md"), {file("A.md")});
    model.clear();
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.target(), std::nullopt);
    EXPECT_TRUE(model.name().isEmpty());
    // The cleared scan still sits in the pool. Letting it end gives its findings the chance to
    // arrive, which is what the next check rules out.
    held.release("A");
    settle();
    EXPECT_TRUE(published.isEmpty());
    EXPECT_FALSE(model.isLoading());

    // A name that reaches no note clears too.
    model.update(file("A.md"), {file("A.md")});
    model.update(QString("Nobody"), {file("A.md")});
    EXPECT_EQ(model.target(), std::nullopt);
    EXPECT_FALSE(model.isLoading());
    held.release("A");
    settle();
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(BacklinksModelTest, ARealScanCountsLinksAndReadsUnsavedTexts)
{
    write("Plan.md", "# Plan\n");
    write("B.md", "# B\n[[Plan]] and [[Plan|again]] and [[Plan#Part]]\n");
    write("C.md", "# C\nNothing yet.\nAlso the plan is here.\n");
    write("D.md", "# D\n[[Plan]], [[plan]]\n[[Plan]]\n");
    BacklinksModel real;
    const QList<WorkspaceFile> files = {file("Plan.md"), file("B.md"), file("C.md"), file("D.md")};
    real.update(file("Plan.md"), files);
    settle();
    EXPECT_EQ(real.results().size(), 2);
    // B.md holds three links, counting the one with an alias and the one with a heading, and D.md
    // three more, counting the lower-case one: 6 hits in 2 files. C.md names the plan without a
    // link and is the single mention.
    EXPECT_EQ(real.hitCount(), 6);
    EXPECT_EQ(real.mentionCount(), 1);

    // A link typed into C but not yet saved.
    Editor::WikiLinks::TextOverrides texts;
    // The override is keyed by the file's canonical path and stands in for the text on disk, which
    // stays as it was. C.md thereby turns from a mention into a link: 7 hits in 3 files and no
    // mention.
    texts.insert(Editor::MarkdownFile(file("C.md").url).canonicalPath(), "# C\nNow [[Plan]].\n");
    // This update finds the note by name and passes no unsaved texts. The next one overtakes it at
    // once, so the counts below come from the scan with the overrides.
    real.update(QString("Plan"), files);
    real.update(file("Plan.md"), files, texts);
    settle();
    EXPECT_EQ(real.results().size(), 3);
    EXPECT_EQ(real.hitCount(), 7);
    EXPECT_EQ(real.mentionCount(), 0);
}

} // namespace
