/*
 * Builds graphs from real Markdown files in a temporary folder and compares their nodes and edges
 * as one line of text. The link table fixes how wiki links, Markdown links and embeds become
 * edges; the later tests send tags and unsaved texts through the same sources and read the
 * builder's counters to see which notes were parsed again. The counters describe the latest build,
 * so a check on them has to come before the next build. The last test lets four threads use one
 * builder and expects the result of a single thread.
 */
#include "GraphTestSupport.h"

#include <Editor/Graph/GraphBuilder.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using namespace Editor;

namespace {

// A real workspace in a temporary folder.
class Notes {
public:
    // EXPECT rather than ASSERT: gtest's fatal assertions return from the function they stand in,
    // which a constructor does not allow.
    Notes() { EXPECT_TRUE(m_folder.isValid()); }

    // Writing the same path again replaces the text, which is how the cache test edits a note. The
    // returned file carries both the absolute URL, for reading, and the relative path, which
    // becomes the node id.
    WorkspaceFile write(const QString& relativePath, const QByteArray& text = {})
    {
        const QString path = m_folder.filePath(relativePath);
        // QFile::open creates no folders, so the parent of a path like "sub/a.md" must exist
        // first. mkpath also succeeds when the folder is already there.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        return file_(relativePath);
    }
    // Makes the handle without touching the disk, so a test can name a note that was never
    // written.
    WorkspaceFile file_(const QString& relativePath) const
    {
        return WorkspaceFile(Platform::FileURL(m_folder.filePath(relativePath)), relativePath);
    }
    QString path(const QString& relativePath) const { return m_folder.filePath(relativePath); }

private:
    // Deletes the folder when it goes out of scope, so a Notes object has to outlive the builds
    // that read from it.
    QTemporaryDir m_folder;
};

// "id(degree)" per node and "a--b" (link) or "a-#-b" (tag) per edge, in order.
QString dump(const GraphData& data)
{
    QStringList lines;
    for (const GraphNode& node : data.nodes)
        lines.append(QStringLiteral("%1(%2)").arg(node.id).arg(node.degree));
    // Edges hold indices into data.nodes, and the smaller index prints first whichever note holds
    // the link: "[[Ideas#Plan]]" in a.md prints as "Ideas.md--a.md".
    for (const GraphEdge& edge : data.edges)
        lines.append(data.nodes[edge.first].id + (edge.kind == GraphEdgeKind::tag ? "-#-" : "--")
                     + data.nodes[edge.second].id);
    return lines.join(u' ');
}

} // namespace

TEST(GraphBuilder, LinkCases)
{
    struct Case {
        const char* name;
        // Path and text of each note, in the order they are handed to the builder. The last case
        // gives b.md before a/z.md and expects them the other way round, so the output order
        // cannot come from the input.
        QList<std::pair<QString, QByteArray>> notes;
        QString expected;
    };
    // Notes come first, then unresolved names, each group in code-point order: "I" (73) sorts
    // before "a" (97), and "Later" before "later". The number in brackets counts merged edges, not
    // links, so two notes that link to each other have degree 1.
    const Case cases[] = {
        {"wiki both ways and a Markdown link: one edge",
         {{"a.md", "[[b]] and [b](b.md)"}, {"b.md", "see [[a]]"}},
         "a.md(1) b.md(1) a.md--b.md"},
        {"links to itself: nothing", {{"a.md", "[[a]] [me](a.md) [top](#top)"}}, "a.md(0)"},
        {"heading and label; a heading alone names nothing",
         {{"a.md", "[[Ideas#Plan|the plan]] [[#Plan]]"}, {"Ideas.md", "# Plan"}},
         "Ideas.md(1) a.md(1) Ideas.md--a.md"},
        {"unresolved names: one node per name, case kept",
         {{"a.md", "[[Later]]"}, {"b.md", "[[Later]] [[later]]"}},
         "a.md(1) b.md(2) missing:Later(2) missing:later(1) a.md--missing:Later b.md--missing:Later "
         "b.md--missing:later"},
        {"resolution ignores case once the note exists",
         {{"a.md", "[[Later]]"}, {"b.md", "[[later]]"}, {"later.md", ""}},
         "a.md(1) b.md(1) later.md(2) a.md--later.md b.md--later.md"},
        {"embeds: resolved ones link, unresolved ones add nothing",
         {{"a.md", "![[b]] ![[Nowhere]]"}, {"b.md", ""}},
         "a.md(1) b.md(1) a.md--b.md"},
        {"Markdown links: a note beside the linking one; web, picture and image add nothing",
         {{"sub/a.md", "[o](other.md) [w](https://example.com/x.md) [p](pic.png) ![i](other.md)"},
          {"sub/other.md", ""},
          {"other.md", ""}},
         "other.md(0) sub/a.md(1) sub/other.md(1) sub/a.md--sub/other.md"},
        {"a wiki link to a file that is no note: nothing, not even missing",
         {{"a.md", "[[photo.png]]"}, {"photo.png", "binary"}},
         "a.md(0)"},
        {"node order: notes by path in code-point order",
         {{"b.md", "[[Zed]] [[Abe]]"}, {"a/z.md", "[[b]]"}},
         "a/z.md(1) b.md(3) missing:Abe(1) missing:Zed(1) a/z.md--b.md b.md--missing:Abe b.md--missing:Zed"},
    };
    for (const Case& c : cases) {
        Notes notes;
        GraphSources sources;
        for (const auto& [path, text] : c.notes)
            sources.files.append(notes.write(path, text));
        // A new builder per case, so no parsed note is carried from one case to the next.
        GraphBuilder builder;
        EXPECT_EQ(dump(builder.data(sources)), c.expected) << c.name;
    }
}

TEST(GraphBuilder, TagsAndEmptySources)
{
    GraphBuilder builder;
    const GraphData empty = builder.data(GraphSources::empty());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.edges.isEmpty());
    EXPECT_EQ(builder.cachedFileCount(), 0);
    EXPECT_EQ(builder.lastReadCount(), 0);
    EXPECT_EQ(builder.lastCacheHits(), 0);

    Notes notes;
    const WorkspaceFile a = notes.write("a.md");
    const WorkspaceFile b = notes.write("b.md");
    const WorkspaceFile outside = notes.file_("elsewhere/c.md"); // not among the notes
    GraphSources sources;
    // Given in reverse; the expected dump still lists a.md first.
    sources.files = {b, a};
    // A note listed twice under a tag counts once, so zeta has degree 1. The ghost tag's one note
    // is not among the sources, so it yields neither a node nor an entry in data.tags. Tag edges
    // come out grouped by tag: both of alpha's before zeta's.
    sources.tags = {{"zeta", {a, a}}, {"alpha", {b, a}}, {"ghost", {outside}}};
    const GraphData data = builder.data(sources);
    EXPECT_EQ(dump(data), "a.md(2) b.md(1) tag:alpha(2) tag:zeta(1) a.md-#-tag:alpha b.md-#-tag:alpha a.md-#-tag:zeta");
    EXPECT_EQ(data.node("tag:alpha")->title, "#alpha");
    EXPECT_EQ(data.tags, (QStringList{"alpha", "zeta"}));
}

TEST(GraphBuilder, TheCacheReadsOnlyWhatChanged)
{
    Notes notes;
    GraphSources sources;
    sources.files = {notes.write("a.md", "[[b]]"), notes.write("b.md", "[[c]]"), notes.write("c.md", "plain")};
    GraphBuilder builder;
    builder.data(sources);
    EXPECT_EQ(builder.lastReadCount(), 3);
    EXPECT_EQ(builder.cachedFileCount(), 3);

    builder.data(sources);
    EXPECT_EQ(builder.lastReadCount(), 0);
    EXPECT_EQ(builder.lastCacheHits(), 3);

    // The new link to a.md falls on the existing a.md--b.md edge, so the graph keeps its two edges
    // and only the counters show that b.md was read again.
    notes.write("b.md", "[[a]] [[c]] now longer");
    EXPECT_EQ(dump(builder.data(sources)), "a.md(1) b.md(2) c.md(1) a.md--b.md b.md--c.md");
    EXPECT_EQ(builder.lastReadCount(), 1);
    EXPECT_EQ(builder.lastCacheHits(), 2);

    // Unsaved text wins over the file; a new digest parses again; closing
    // goes back to the file's stamp, which misses once.
    sources.openDocuments.insert(sources.files[2].url.standardized().path(), "[[a]]");
    // The file of c.md still says "plain"; its open text "[[a]]" adds a.md--c.md and closes the
    // triangle, so each note has degree 2.
    EXPECT_EQ(dump(builder.data(sources)), "a.md(2) b.md(2) c.md(2) a.md--b.md a.md--c.md b.md--c.md");
    // Parsing an open document's text counts as a read too, although the text comes from memory.
    EXPECT_EQ(builder.lastReadCount(), 1);
    builder.data(sources);
    EXPECT_EQ(builder.lastReadCount(), 0);
    sources.openDocuments.insert(sources.files[2].url.standardized().path(), "[[b]]");
    builder.data(sources);
    EXPECT_EQ(builder.lastReadCount(), 1);
    sources.openDocuments.clear();
    builder.data(sources);
    EXPECT_EQ(builder.lastReadCount(), 1);

    // A note that leaves the sources also leaves the cache, which shrinks from three entries to
    // two.
    sources.files.removeLast();
    builder.data(sources);
    EXPECT_EQ(builder.cachedFileCount(), 2);

    // An unreadable note is still a node, without links of its own; its
    // stale entry stays until the note leaves the sources.
    QFile::remove(notes.path("a.md"));
    // Emptied as well, or the shared text cache could still supply the deleted file's text.
    NoteTextCache::shared().removeAll();
    const GraphData gone = builder.data(sources);
    // a.md keeps degree 1 through the link in b.md. c.md still exists on disk, but it has left the
    // sources, so "[[c]]" now counts as missing.
    EXPECT_EQ(dump(gone), "a.md(1) b.md(2) missing:c(1) a.md--b.md b.md--missing:c");
    // The failed read of a.md is not counted, and b.md comes from the cache.
    EXPECT_EQ(builder.lastReadCount(), 0);
    EXPECT_EQ(builder.cachedFileCount(), 2);
}

TEST(GraphBuilder, FourThreadsBuildingAtOnceAgree)
{
    Notes notes;
    GraphSources sources;
    for (int i = 0; i < 60; ++i) {
        // The links wrap around at 60, so note 59 links to n0. For multiples of 10 the second link
        // points at the note itself (10 × 7 % 60 = 10) and adds nothing. The third gives five
        // missing names, gone0 to gone4, shared by twelve notes each.
        const QByteArray text
            = QStringLiteral("[[n%1]] [[n%2]] [[gone%3]]").arg((i + 1) % 60).arg((i * 7) % 60).arg(i % 5).toUtf8();
        sources.files.append(notes.write(QStringLiteral("f%1/n%2.md").arg(i % 4).arg(i), text));
    }
    sources.tags = {{"t", {sources.files[3], sources.files[9]}}};
    // Built by a separate builder, so the shared one starts with an empty cache and the four
    // threads fill it together.
    const QString expected = dump(GraphBuilder().data(sources));
    GraphBuilder shared;
    // Declared after the sources and the shared builder, so it is destroyed first: a future from
    // std::async waits for its thread, which uses both by reference.
    std::vector<std::future<QString>> builds;
    // std::launch::async forces real threads; the default policy may defer each build until get()
    // and so run them one after another.
    for (int thread = 0; thread < 4; ++thread)
        builds.push_back(std::async(std::launch::async, [&] { return dump(shared.data(sources)); }));
    for (auto& build : builds)
        EXPECT_EQ(build.get(), expected);
    // One entry per note, however many threads parsed it.
    EXPECT_EQ(shared.cachedFileCount(), 60);
    // A further build on one thread, so that the hit counter describes a known build: 60 notes, 60
    // hits.
    shared.data(sources);
    EXPECT_EQ(shared.lastCacheHits(), 60);
}
