/*
 * Checks how notes and folders of a workspace are turned into records, put in a manual order, read
 * from disk as a tree and then filtered or looked up. Tests on `Records` build real files and
 * links in a temporary root, while the others work on paths or hand-built nodes and touch no disk.
 * Trees are compared as text: `dump` flattens the nodes into lines, so one expected list covers
 * nesting, order and link marks at once. The manual order connects the parts, since it is edited
 * in memory, saved under the root, and passed to the tree build to rearrange siblings.
 */
#include "Editor/Model/WorkspaceTestSupport.h"

#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QJsonDocument>

#include <unistd.h>

using namespace Editor;
using EditorTest::WorkspaceFixture;
using Platform::FileURL;

namespace {

// The tree as indented text: "Folder/" for a folder, "@" for a link,
// children two spaces deeper.
void dump(const WorkspaceNode& node, int depth, QStringList& lines)
{
    for (const auto& child : node.children) {
        // Both marks can appear together: a link leading to a folder prints as "Loop/@", a link to
        // a file as "far-link.md@".
        lines << QString(depth * 2, u' ') + child.name() + (child.isDirectory ? "/" : "")
                     + (child.isSymbolicLink ? "@" : "");
        dump(child, depth + 1, lines);
    }
}

QStringList dump(const WorkspaceNode& node)
{
    QStringList lines;
    dump(node, 0, lines);
    return lines;
}

QStringList dump(const std::optional<WorkspaceNode>& node)
{
    // The root's own name is not printed, so a tree with no children gives an empty list. "(none)"
    // keeps a missing tree distinct from that.
    return node ? dump(*node) : QStringList{"(none)"};
}

void link(const QString& target, const QString& at)
{
    // The target is stored as given and need not exist, which lets a test make a dangling link. A
    // failed assertion here returns only from this helper; the calling test goes on.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
        << at.toStdString();
}

class Records : public WorkspaceFixture { };

} // namespace

TEST(WorkspaceFileRecords, FieldsFromURLsAndRoots)
{
    struct Case {
        QString url;
        std::optional<QString> root; // none: init(url:)
        QString name, relativePath, folder, id;
    };
    // A URL outside the root falls back to its bare file name with no folder. "/n/a/../../m/x.md"
    // cleans to "/m/x.md", which is not under "/n", so its relative path is "x.md". The root given
    // as the file itself also falls back to its name.
    const Case cases[] = {
        {"/n/Plan.md", "/n", "Plan", "Plan.md", "", "Plan.md"},
        {"/n/Projects/release.notes.md", "/n", "release.notes", "Projects/release.notes.md", "Projects",
         "Projects/release.notes.md"},
        {"/n/README", "/n/", "README", "README", "", "README"},
        {"/n/a/b.md", "/n/", "b", "a/b.md", "a", "a/b.md"},
        {"/n/./a/../a/b.md", "/n", "b", "a/b.md", "a", "a/b.md"},
        {"/elsewhere/x.md", "/n", "x", "x.md", "", "x.md"},
        {"/n2/x.md", "/n", "x", "x.md", "", "x.md"}, // a sibling sharing the prefix
        {"/n", "/n", "n", "n", "", "n"},
        {"/n/a/b.md", std::nullopt, "b", "b.md", "", "b.md"},
        // Paths that need cleaning, and names whose dots are no extension.
        {"/n//a/b.md", "/n", "b", "a/b.md", "a", "a/b.md"},
        {"/n/a/b.md/", "//n/./", "b", "a/b.md", "a", "a/b.md"},
        {"/n/a/../../m/x.md", "/n", "x", "x.md", "", "x.md"},
        {"/n/x.", "/n", "x.", "x.", "", "x."},
        {"/n/.hidden", "/n", ".hidden", ".hidden", "", ".hidden"},
        {"/n/v1.2/read.me.md", "/n", "read.me", "v1.2/read.me.md", "v1.2", "v1.2/read.me.md"},
        {"/x.md", "/", "x", "x.md", "", "x.md"},
        {"/", "/", "/", "/", "", "/"},
    };
    for (const Case& row : cases) {
        // Rows with a root go through the bulk listing with a single URL; the row without one uses
        // the constructor that knows no root, so "/n/a/b.md" keeps only "b.md".
        const WorkspaceFile file = row.root ? WorkspaceFile::listing({FileURL(row.url)}, FileURL(*row.root)).first()
                                            : WorkspaceFile(FileURL(row.url));
        EXPECT_EQ(file.name, row.name) << row.url.toStdString();
        EXPECT_EQ(file.relativePath, row.relativePath) << row.url.toStdString();
        EXPECT_EQ(file.folder, row.folder) << row.url.toStdString();
        EXPECT_EQ(file.id(), row.id) << row.url.toStdString();
        EXPECT_EQ(file.url, FileURL(row.url).standardized());
    }
    // An empty relative path: no folder, the path is the identity.
    const WorkspaceFile bare(FileURL("/n/a.md"), QString());
    EXPECT_EQ(bare.folder, QString());
    EXPECT_EQ(bare.id(), QStringLiteral("/n/a.md"));
    // One URL, two relative paths: two different records.
    EXPECT_NE(WorkspaceFile(FileURL("/n/a/b.md")), WorkspaceFile(FileURL("/n/a/b.md"), "a/b.md"));
    EXPECT_TRUE(WorkspaceFile(FileURL("/n/Plan.MD")).isMarkdown());
    EXPECT_FALSE(WorkspaceFile(FileURL("/n/Plan.markdown.bak")).isMarkdown());
    EXPECT_EQ(WorkspaceFile(FileURL("/n/Plan.md")).displayName(), QStringLiteral("Plan.md"));
}

TEST(ManualOrder, Operations)
{
    // One order is carried through the steps below, so each expectation depends on the calls
    // before it.
    WorkspaceOrder order;
    const QStringList shown{"a.md", "b.md", "c.md"};
    // The folder has no list yet, so the shown names supply the siblings: c.md goes in front of
    // a.md and b.md follows. Without a name to go before, as in the next call, the moved one goes
    // to the end.
    order.place("c.md", "a.md", "", shown);
    EXPECT_EQ(order.folders[""], (QStringList{"c.md", "a.md", "b.md"}));
    order.place("c.md", std::nullopt, "", shown);
    EXPECT_EQ(order.folders[""], (QStringList{"a.md", "b.md", "c.md"}));
    order.place("a.md", "gone.md", "", shown); // a sibling no longer shown: the end
    EXPECT_EQ(order.folders[""], (QStringList{"b.md", "c.md", "a.md"}));

    // Renaming a name that is not listed changes nothing, while a listed one keeps its position:
    // d.md takes the middle place of c.md.
    order.rename("x.md", "y.md", "");
    EXPECT_EQ(order.folders[""], (QStringList{"b.md", "c.md", "a.md"}));
    order.rename("c.md", "d.md", "");
    EXPECT_EQ(order.folders[""], (QStringList{"b.md", "d.md", "a.md"}));
    order.rename("c.md", "d.md", "Nowhere");
    // `contains` is used because `[]` on a non-const QMap would itself insert the missing folder.
    EXPECT_FALSE(order.folders.contains("Nowhere"));

    order.folders = {{"A", {"1"}}, {"A/B", {"2"}}, {"AB", {"3"}}, {"Z", {"x.md"}}};
    // Folder keys match by whole path parts: "A" and "A/B" move to "X" and "X/B", but "AB", which
    // merely begins with the same letter, stays.
    order.retargetFolder("A", "X");
    EXPECT_EQ(order.folders,
              (QMap<QString, QStringList>{{"X", {"1"}}, {"X/B", {"2"}}, {"AB", {"3"}}, {"Z", {"x.md"}}}));
    order.remove("x.md", "Z");
    // x.md was the last name in "Z", and a folder left without names loses its key. That leaves
    // "X", "X/B" and "AB" for the count below.
    EXPECT_FALSE(order.folders.contains("Z"));
    order.remove("1", "Nowhere");
    EXPECT_EQ(order.folders.size(), 3);

    // Placed nodes first in list order (a repeated name keeps its first
    // place), then the others as given; stale names ignored.
    order.folders = {{"F", {"c.md", "gone.md", "a.md", "c.md"}}};
    QList<WorkspaceNode> nodes;
    for (const char* name : {"a.md", "b.md", "c.md", "d.md"})
        nodes.append(WorkspaceNode(FileURL(QStringLiteral("/n/F/") + name), false));
    const auto names = [](const QList<WorkspaceNode>& list) {
        QStringList result;
        for (const auto& node : list)
            result << node.name();
        return result;
    };
    EXPECT_EQ(names(order.ordered(nodes, "F")), (QStringList{"c.md", "a.md", "b.md", "d.md"}));
    EXPECT_EQ(names(order.ordered(nodes, "Other")), names(nodes));
}

TEST_F(Records, OrderFileIsWrittenAndRemoved)
{
    WorkspaceOrder order;
    order.folders = {{"", {"b.md", "a.md"}}, {"Sub", {"x.md"}}};
    ASSERT_TRUE(order.save(rootURL()));
    EXPECT_EQ(WorkspaceOrder::load(rootURL()), order);
    const QByteArray written = EditorTest::readFile(path(".kelvo/order.json"));
    // The root's empty key is written ahead of "Sub", in the sorted order of the map.
    EXPECT_LT(written.indexOf("\"\""), written.indexOf("\"Sub\""));
    EXPECT_TRUE(written.contains("\n"));

    // An order without folders is stored as no file at all, so saving it deletes the earlier one.
    ASSERT_TRUE(WorkspaceOrder().save(rootURL()));
    EXPECT_FALSE(QFileInfo::exists(path(".kelvo/order.json")));
    ASSERT_TRUE(WorkspaceOrder().save(rootURL())); // nothing to delete is fine

    // A top level that is no object, a missing "folders" key and a list holding a number each load
    // as an empty order.
    for (const QByteArray& bad :
         {QByteArray("[]"), QByteArray("{\"other\": {}}"), QByteArray("{\"folders\": {\"\": [1]}}")}) {
        add(".kelvo/order.json", bad);
        EXPECT_EQ(WorkspaceOrder::load(rootURL()), WorkspaceOrder()) << bad.constData();
    }
}

TEST_F(Records, ScanTable)
{
    add("b.md");
    add("readme.MD");
    add("list.txt");
    add("ideas.markdown");
    add("photo.png");
    add("notes.md.bak");
    add("c 10.md");
    add("c 2.md");
    addFolder("Folder 10");
    addFolder("Folder 2");
    add(".hidden.md");
    add(".secret/in.md");
    // "build" is skipped but "Build" is listed, so the names are compared with case. The test
    // needs a file system that keeps the two apart; otherwise both notes would land in one folder.
    add("build/x.md");
    add("Build/x.md");
    add("Deep/node_modules/x.md");
    add("Deep/Pods/x.md");
    add("Deep/y.md");
    QTemporaryDir outside;
    EditorTest::writeFile(outside.filePath("far.md"));
    link(outside.path(), path("Linked"));
    link(outside.filePath("far.md"), path("far-link.md"));
    // This link leads back to the root, so a scan that followed it would meet the same folders
    // again.
    link(rootURL().path(), path("Deep/Loop"));
    link(path("nowhere.md"), path("dangling.md"));

    const WorkspaceNode tree = WorkspaceTree::build(rootURL());
    // Folders come before files, and numbers in names compare by value: "c 2.md" precedes "c
    // 10.md". Empty folders and dangling links are listed, while hidden entries, "node_modules",
    // "Pods" and files such as photo.png and notes.md.bak are left out.
    EXPECT_EQ(dump(tree), (QStringList{
                              "Build/",
                              "  x.md",
                              "Deep/",
                              "  Loop/@",
                              "  y.md",
                              "Folder 2/",
                              "Folder 10/",
                              "Linked/@",
                              "b.md",
                              "c 2.md",
                              "c 10.md",
                              "dangling.md@",
                              "far-link.md@",
                              "ideas.markdown",
                              "list.txt",
                              "readme.MD",
                          }));
    // Eight files at the top plus Build/x.md and Deep/y.md. Links to files count; what lies behind
    // a linked folder does not.
    EXPECT_EQ(tree.fileCount(), 10);
    const WorkspaceNode* note = WorkspaceTree::find(url("b.md"), tree);
    ASSERT_TRUE(note);
    // The count covers what is below a node, so a note has none, yet `files` on that note returns
    // the note itself.
    EXPECT_EQ(note->fileCount(), 0);
    const auto noteFiles = WorkspaceTree::files(*note);
    ASSERT_EQ(noteFiles.size(), 1);
    EXPECT_TRUE(noteFiles.first() == *note);
    EXPECT_FALSE(WorkspaceTree::find(url("photo.png"), tree));
    // Note nodes handed out are plain, even for links.
    for (const auto& file : WorkspaceTree::files(tree))
        EXPECT_FALSE(file.isSymbolicLink || file.isDirectory) << file.url.path().toStdString();

    // A manual order puts its names first and ignores stale ones.
    WorkspaceOrder order;
    order.folders = {{"", {"list.txt", "gone.md", "Folder 10"}}, {"Deep", {"y.md"}}};
    const QStringList manual = dump(WorkspaceTree::build(rootURL(), 16, order));
    // A placed file may stand ahead of folders; the unplaced nodes follow in their usual order.
    // Index 3 is the child of "Build/", which is why the next check starts at 4.
    EXPECT_EQ(manual.mid(0, 3), (QStringList{"list.txt", "Folder 10/", "Build/"}));
    EXPECT_EQ(manual.mid(4, 3), (QStringList{"Deep/", "  y.md", "  Loop/@"}));

    // A root reached through a link is listed.
    const QString viaLink = outside.filePath("notes-link");
    link(rootURL().path(), viaLink);
    const WorkspaceNode linkedRoot = WorkspaceTree::build(FileURL(viaLink));
    // Only the root is entered through a link; the same kind of link further down is shown without
    // children.
    EXPECT_TRUE(linkedRoot.isSymbolicLink);
    EXPECT_EQ(dump(linkedRoot), dump(tree));
}

TEST_F(Records, DepthLimitAndLoops)
{
    QString deep;
    for (int level = 1; level <= 17; ++level)
        deep += QStringLiteral("d%1/").arg(level);
    // bottom.md lies inside d17, beyond the default limit, while shown.md in d15 is itself a node
    // of level 16.
    add(deep + "bottom.md");
    add("d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/shown.md");
    const WorkspaceNode tree = WorkspaceTree::build(rootURL());
    const WorkspaceNode* level16 = &tree;
    for (int level = 1; level <= 16; ++level) {
        ASSERT_FALSE(level16->children.isEmpty()) << level;
        // Taking the first child follows the chain even in d15, because the folder d16 sorts ahead
        // of shown.md.
        level16 = &level16->children.first();
    }
    EXPECT_EQ(level16->name(), QStringLiteral("d16"));
    // d16 is listed but not opened, so d17 does not appear.
    EXPECT_TRUE(level16->children.isEmpty());
    EXPECT_EQ(WorkspaceTree::files(tree).size(), 1); // shown.md, 16 levels down

    // A root that contains a link back to itself: the link is shown, not entered.
    QTemporaryDir loop;
    link(loop.path(), loop.filePath("self"));
    EXPECT_EQ(dump(WorkspaceTree::build(FileURL(loop.path()))), QStringList{"self/@"});
}

TEST(FolderTree, FilteringAndQueries)
{
    const auto note = [](const QString& path) { return WorkspaceNode(FileURL(path), false); };
    const auto folder = [](const QString& path, QList<WorkspaceNode> children) {
        return WorkspaceNode(FileURL(path), true, false, std::move(children));
    };
    const WorkspaceNode tree = folder(
        "/n", {folder("/n/Plans", {note("/n/Plans/other.md")}),
               folder("/n/Work", {folder("/n/Work/Deep", {note("/n/Work/Deep/plan.md")}), note("/n/Work/x.md")}),
               note("/n/Plan B.md"), note("/n/z.txt")});
    struct Case {
        QString query;
        QStringList expected;
    };
    // Matching ignores case and looks at single names. A folder that matches is kept without its
    // other children: "plan" keeps "Plans/" but drops other.md. Parents of a match stay so it can
    // be reached, as "Work/" does for "deep". A blank query returns the whole tree.
    const Case cases[] = {
        {"   ", dump(tree)},
        {"\t", dump(tree)},
        {" PLAN ", {"Plans/", "Work/", "  Deep/", "    plan.md", "Plan B.md"}},
        {"md", {"Plans/", "  other.md", "Work/", "  Deep/", "    plan.md", "  x.md", "Plan B.md"}},
        {"deep", {"Work/", "  Deep/"}},
        {"nothing", {"(none)"}},
        {"plan\n", {"(none)"}}, // a line break is not trimmed
    };
    for (const Case& row : cases)
        EXPECT_EQ(dump(WorkspaceTree::filtered(tree, row.query)), row.expected) << row.query.toStdString();

    // The path runs from the root's child down to the target, both included, and leaves out the
    // root itself.
    EXPECT_EQ(WorkspaceTree::path(FileURL("/n/Work/Deep/plan.md"), tree),
              (QList<FileURL>{FileURL("/n/Work"), FileURL("/n/Work/Deep"), FileURL("/n/Work/Deep/plan.md")}));
    EXPECT_TRUE(WorkspaceTree::path(FileURL("/n"), tree).isEmpty());
    EXPECT_TRUE(WorkspaceTree::path(FileURL("/n2/a.md"), tree).isEmpty());
    EXPECT_EQ(WorkspaceTree::find(FileURL("/n/Work/./Deep"), tree)->name(), QStringLiteral("Deep"));
    EXPECT_EQ(WorkspaceTree::orderKey(FileURL("/n"), FileURL("/n")), QString());
    EXPECT_EQ(WorkspaceTree::orderKey(FileURL("/n/Work/Plans"), FileURL("/n/")), QStringLiteral("Work/Plans"));
    // A folder outside the root gives the same empty key as the root, so the key alone cannot tell
    // the two apart.
    EXPECT_EQ(WorkspaceTree::orderKey(FileURL("/n2/Work"), FileURL("/n")), QString());

    const auto folders = WorkspaceFolder::listing(tree, FileURL("/n"));
    // The root is not listed, and "Work" comes before "Work/Deep".
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[2].relativePath, QStringLiteral("Work/Deep"));
    EXPECT_EQ(folders[2].parent, QStringLiteral("Work"));
    EXPECT_EQ(folders[2].name, QStringLiteral("Deep"));
    // The count for "Work" includes nested notes: x.md and Deep/plan.md.
    EXPECT_EQ(folders[1].noteCount, 2);
    EXPECT_EQ(folders[0].parent, QString());
}
