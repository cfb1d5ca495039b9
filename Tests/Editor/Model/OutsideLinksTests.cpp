// A note of the folder that is a symbolic link: one leading to another note
// of the folder is read like any note, one leading to a file elsewhere (a
// shared folder holding a link to someone's file) is read by none of the
// readers of notes in bulk.

#include <Editor/Graph/GraphBuilder.h>
#include <Editor/Links/Backlinks.h>
#include <Editor/Model/NoteTextCache.h>
#include <Editor/Model/RecentDocumentPreview.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Model/WorkspaceFile.h>
#include <Editor/Search/WorkspaceSearch.h>
#include <Editor/Tags/TagIndex.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Editor::WorkspaceFile;
using Platform::FileURL;

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// notes/Plan.md, notes/sub/Real.md, notes/Inside.md -> sub/Real.md and
// notes/Todo.md -> ../elsewhere/secret.md. The linked texts both link to
// Plan, mention it below their first line, carry a tag and a word of their own.
class OutsideLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base.isValid());
        write(notes("Plan.md"), "# Plan\nplain text\n");
        write(notes("sub/Real.md"), "INSIDETEXT #kept [[Plan]]\n\nPlan again\n");
        write(base.filePath("elsewhere/secret.md"), "TOPSECRET #hidden [[Plan]]\n\nPlan again\n");
        ASSERT_TRUE(QFile::link("sub/Real.md", notes("Inside.md")));
        ASSERT_TRUE(QFile::link("../elsewhere/secret.md", notes("Todo.md")));
        Editor::NoteTextCache::shared().useWorkspace(root());
        for (const QString& name : {u"Plan.md"_qs, u"sub/Real.md"_qs, u"Inside.md"_qs, u"Todo.md"_qs})
            files << WorkspaceFile(FileURL::fromPath(notes(name)), name);
    }
    void TearDown() override { Editor::NoteTextCache::shared().useWorkspace(std::nullopt); }

    QString notes(const QString& name) const { return base.filePath(u"notes/"_qs + name); }
    FileURL root() const { return FileURL::fromPath(base.filePath(u"notes"_qs)); }
    FileURL url(const QString& name) const { return FileURL::fromPath(notes(name)); }
    const WorkspaceFile& plan() const { return files.first(); }

    QTemporaryDir base;
    QList<WorkspaceFile> files;
};

QSet<QString> names(const QList<Editor::WorkspaceSearch::FileResult>& results)
{
    QSet<QString> found;
    for (const auto& result : results)
        found.insert(result.file.relativePath);
    return found;
}

} // namespace

TEST_F(OutsideLinkTest, OnlyTheLinkLeadingOutsideLeadsOutside)
{
    Editor::Workspace workspace(Platform::mainScheduler(), root());
    EXPECT_TRUE(workspace.linksOutside(url("Todo.md")));
    EXPECT_FALSE(workspace.contains(url("Todo.md")));
    for (const QString& name : {u"Plan.md"_qs, u"Inside.md"_qs, u"sub/Real.md"_qs, u"Missing.md"_qs})
        EXPECT_FALSE(workspace.linksOutside(url(name))) << name.toStdString();
    // A file named outside is not one of the folder's links: it is opened as itself.
    EXPECT_FALSE(workspace.linksOutside(FileURL::fromPath(base.filePath(u"elsewhere/secret.md"_qs))));
    EXPECT_TRUE(Editor::NoteTextCache::shared().leadsOutside(url("Todo.md")));
    EXPECT_FALSE(Editor::NoteTextCache::shared().leadsOutside(url("Inside.md")));
}

// Each reader gives the notes whose text it took; the inside link is read
// through its target like any note, the outside one never.
TEST_F(OutsideLinkTest, NoReaderOfNotesInBulkTakesTheTextALinkBringsFromOutside)
{
    using Reader = std::function<QSet<QString>()>;
    const std::pair<const char*, Reader> readers[] = {
        {"folder search",
         [&] {
             QSet<QString> found;
             for (const char* word : {"INSIDETEXT", "TOPSECRET"})
                 found += names(Editor::WorkspaceSearch::search(QString::fromLatin1(word), files, {}, {},
                                                                Editor::WorkspaceSearchOptions::default_(), 100)
                                    .files);
             return found;
         }},
        {"tags",
         [&] {
             QList<Editor::TagIndex::Scan> scans;
             for (const WorkspaceFile& file : files)
                 scans.append({file, std::nullopt});
             const auto result = Editor::TagIndex::scan(scans, {});
             QSet<QString> found;
             for (const WorkspaceFile& file : files)
                 if (!result.entries.value(file.url).tags.isEmpty())
                     found.insert(file.relativePath);
             return found;
         }},
        {"backlinks", [&] { return names(Editor::WikiLinks::backlinks(plan(), files)); }},
        {"unlinked mentions", [&] { return names(Editor::WikiLinks::unlinkedMentions(plan(), files, {}, true)); }},
        {"graph",
         [&] {
             Editor::GraphSources sources;
             sources.files = files;
             const Editor::GraphData graph = Editor::GraphBuilder().data(sources);
             QSet<QString> found;
             for (const auto& edge : graph.edges)
                 for (const int end : {edge.first, edge.second})
                     if (graph.nodes[end].id != plan().relativePath)
                         found.insert(graph.nodes[end].id);
             return found;
         }},
        {"text cache",
         [&] {
             QSet<QString> found;
             for (const WorkspaceFile& file : files)
                 if (const auto text = Editor::NoteTextCache::shared().text(file.url); text && text->contains("#"))
                     found.insert(file.relativePath);
             return found;
         }},
        {"recent note previews",
         [&] {
             QSet<QString> found;
             for (const WorkspaceFile& file : files)
                 if (Editor::RecentDocumentPreview::loadNow(file.url).contains(u"TEXT"_qs)
                     || Editor::RecentDocumentPreview::loadNow(file.url).contains(u"SECRET"_qs))
                     found.insert(file.relativePath);
             return found;
         }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const QSet<QString> found = read();
        EXPECT_TRUE(found.contains(u"Inside.md"_qs)) << "a link inside the folder reads as before";
        EXPECT_TRUE(found.contains(u"sub/Real.md"_qs));
        EXPECT_FALSE(found.contains(u"Todo.md"_qs)) << "the outside file's text was taken";
    }
}
