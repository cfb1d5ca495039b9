/*
 * Runs a workspace against real files in a temporary folder: building it with or without a root,
 * scanning, opening another folder, rescanning, filtering, selecting and closing. The tests write
 * files first and then build, open or rescan, because the tree and notes follow a scan and not the
 * write itself. The content generation and the signal counters show how often the content was
 * replaced. Scans ahead run in the background, so those tests wait for the pool to go idle and
 * then write a late file, which tells a kept scan from a fresh one.
 */
#include "Editor/Model/WorkspaceTestSupport.h"

#include <Editor/Model/SidebarMode.h>
#include <Editor/Model/WorkspaceScanAhead.h>

#include <Platform/Core/BackgroundPool.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Editor;
using EditorTest::WorkspaceFixture;
using Platform::FileURL;

namespace {

// Lists one level in tree order, so a single expected list checks both the sorting and what was
// left out.
QStringList names(const WorkspaceNode& node)
{
    QStringList result;
    for (const auto& child : node.children)
        result << child.url.lastPathComponent();
    return result;
}

// Paths relative to the root show the flattened order across folders and keep notes of the same
// name apart.
QStringList relativeNotes(const Workspace& workspace)
{
    QStringList result;
    for (const auto& note : workspace.notes())
        result << workspace.relativePath(note.url());
    return result;
}

class WorkspaceModel : public WorkspaceFixture { };

} // namespace

TEST_F(WorkspaceModel, StartsEmpty)
{
    Workspace workspace(clock);
    // Connected after construction, so the counts cover what rescan() does without a root: no
    // signal, and a generation that stays at 0.
    EditorTest::SignalCounter generation(&workspace, &Workspace::contentGenerationChanged);
    EditorTest::SignalCounter tree(&workspace, &Workspace::treeChanged);
    EXPECT_FALSE(workspace.root().has_value());
    EXPECT_EQ(workspace.tree(), (WorkspaceNode{FileURL("/"), true, false, {}}));
    EXPECT_TRUE(workspace.notes().isEmpty());
    EXPECT_EQ(workspace.contentGeneration(), 0);
    EXPECT_EQ(workspace.displayName(), QStringLiteral("Kelvo"));
    workspace.rescan();
    EXPECT_EQ(generation.count(), 0);
    EXPECT_EQ(tree.count(), 0);
    EXPECT_EQ(workspace.contentGeneration(), 0);
}

TEST_F(WorkspaceModel, ScansNotesAndFoldersInOrder)
{
    add("b.md");
    add("A note.markdown");
    add("image.png");
    add("Note 10.md");
    add("Note 9.md");
    add("Note.md"); // before "Note 9.md": the extension never decides
    add(".hidden.md");
    add("node_modules/x.md");
    // z.md is listed to move it ahead of its neighbours; missing.md has no file and must not turn
    // up among the notes.
    add(".kelvo/order.json", R"({"folders": {"Sub": ["z.md", "missing.md"]}})");
    add("Sub/a.md");
    add("Sub/z.md");
    add("Sub/Deeper/c.txt");
    addFolder("Empty");

    Workspace workspace(clock, rootURL());
    EXPECT_EQ(workspace.displayName(), QFileInfo(folder.path()).fileName());
    // Folders come first, then notes, compared without case and with digits read as numbers, so 9
    // sorts before 10. The image, the dot file, node_modules and .kelvo are left out.
    EXPECT_EQ(names(workspace.tree()),
              (QStringList{"Empty", "Sub", "A note.markdown", "b.md", "Note.md", "Note 9.md", "Note 10.md"}));
    // In Sub the listed z.md comes first, then the unlisted entries in default order: the folder
    // Deeper, then a.md. A folder's notes are given where the folder stands, so those of Sub
    // precede the root's own.
    EXPECT_EQ(relativeNotes(workspace), (QStringList{"Sub/z.md", "Sub/Deeper/c.txt", "Sub/a.md", "A note.markdown",
                                                     "b.md", "Note.md", "Note 9.md", "Note 10.md"}));
    EXPECT_EQ(workspace.contentGeneration(), 1);
    EXPECT_EQ(workspace.expanded(), QSet<QString>{folder.path()});

    const auto folders = workspace.folders();
    // Three and not four: the root itself is not listed. The size is asserted because the indexing
    // below relies on it.
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0].relativePath, QStringLiteral("Empty"));
    EXPECT_EQ(folders[1].relativePath, QStringLiteral("Sub"));
    // Counted through subfolders: z.md, a.md and Deeper/c.txt make 3.
    EXPECT_EQ(folders[1].noteCount, 3);
    EXPECT_EQ(folders[2].relativePath, QStringLiteral("Sub/Deeper"));
    EXPECT_EQ(folders[2].parent, QStringLiteral("Sub"));
    EXPECT_EQ(folders[2].name, QStringLiteral("Deeper"));
}

// A name that is not UTF-8 could be listed but never opened: it is left out
// (the file stays as it is on disk).
TEST_F(WorkspaceModel, NamesThatAreNotUtf8AreLeftOut)
{
    add("Plain.md");
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and the dot after it cannot continue
    // one, so the name is invalid. It is built as bytes and created with POSIX calls because a
    // QString would not carry it unchanged.
    const QByteArray latin1 = QFile::encodeName(folder.path()) + "/Caf\xe9.md";
    const int descriptor = ::open(latin1.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);

    Workspace workspace(clock, rootURL());
    EXPECT_EQ(relativeNotes(workspace), QStringList{"Plain.md"});
    EXPECT_EQ(::access(latin1.constData(), F_OK), 0) << "left in place";
}

TEST_F(WorkspaceModel, LinkedFoldersAndCyclesGetNoChildren)
{
    add("Real/inside.md");
    QTemporaryDir outside;
    EditorTest::writeFile(outside.filePath("far.md"));
    // The target holds far.md, which would show up among the notes if the scan followed the link.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(path("Linked")).constData()),
              0);
    // A link back to the root: followed, it would lead through Real/Loop/Real/Loop without end.
    ASSERT_EQ(::symlink(QFile::encodeName(folder.path()).constData(), QFile::encodeName(path("Real/Loop")).constData()),
              0);

    Workspace workspace(clock, rootURL());
    EXPECT_EQ(relativeNotes(workspace), QStringList{"Real/inside.md"});
    // A linked folder sorts among the folders, so Linked stands before Real.
    const auto& linked = workspace.tree().children[0];
    EXPECT_EQ(linked.url.lastPathComponent(), QStringLiteral("Linked"));
    EXPECT_TRUE(linked.isDirectory);
    EXPECT_TRUE(linked.isSymbolicLink);
    EXPECT_TRUE(linked.children.isEmpty());

    // A workspace opened through a link is scanned through it.
    QTemporaryDir viaLink;
    const QString link = viaLink.filePath("notes");
    ASSERT_EQ(::symlink(QFile::encodeName(folder.path()).constData(), QFile::encodeName(link).constData()), 0);
    Workspace linkedWorkspace(clock, FileURL(link));
    EXPECT_EQ(relativeNotes(linkedWorkspace), QStringList{"Real/inside.md"});

    // Depth is bounded.
    const auto shallow = WorkspaceTree::build(rootURL(), 1);
    // A limit of 1 still lists the root's own entries, here Linked and Real.
    EXPECT_TRUE(shallow.children.size() == 2 && shallow.children[0].children.isEmpty());
}

TEST_F(WorkspaceModel, OpenFailuresAndMalformedOrder)
{
    add("a.md");
    add(".kelvo/order.json", "{not json");
    Workspace workspace(clock, rootURL());
    // An order file that does not parse counts as no order, and opening goes on without an error.
    EXPECT_EQ(workspace.order(), WorkspaceOrder());
    EXPECT_FALSE(workspace.lastError().has_value());

    // The message shows this path with "nope/.." folded away although nope does not exist, so the
    // path is cleaned as text and not looked up on disk.
    const QString missing = folder.path() + "/nope/../gone";
    workspace.open(FileURL(missing));
    EXPECT_EQ(workspace.lastError(), std::optional<QString>("Kelvo cannot read " + folder.path() + "/gone."));
    // A failed open leaves the earlier workspace in place: its root, notes and watcher, and the
    // generation of 1 from the first scan.
    EXPECT_EQ(workspace.root(), std::optional<FileURL>(rootURL()));
    EXPECT_EQ(workspace.notes().size(), 1);
    EXPECT_EQ(workspace.contentGeneration(), 1);
    EXPECT_TRUE(workspace.watcher() != nullptr);
    workspace.clearError();
    EXPECT_FALSE(workspace.lastError().has_value());
    workspace.report(MarkdownFileError::of(MarkdownFileError::Code::missing));
    EXPECT_EQ(workspace.lastError(), std::optional<QString>("The file no longer exists."));
}

TEST_F(WorkspaceModel, AFolderScannedAheadOpensAsAPlainScanWould)
{
    add("b.md");
    add("Sub/z.md");
    add("Sub/a.md");
    add(".kelvo/order.json", R"({"folders": {"Sub": ["z.md"]}})");
    // The yardstick: an ordinary scan made before late.md exists.
    Workspace plain(clock, rootURL());

    // Spelled differently from the URL opened below. Both clean to the same folder, and the scan
    // must still be found.
    WorkspaceScanAhead::start(FileURL(folder.path() + "/Sub/.."));
    // The scan has to be finished before late.md is written, or it might pick the file up.
    ASSERT_TRUE(Platform::Background::waitForIdle(10000));
    // Written after the scan ahead: the opening shows the tree as scanned.
    add("late.md");
    Workspace workspace(clock);
    EditorTest::SignalCounter tree(&workspace, &Workspace::treeChanged);
    EditorTest::SignalCounter notes(&workspace, &Workspace::notesChanged);
    workspace.open(rootURL());
    EXPECT_EQ(workspace.tree(), plain.tree());
    EXPECT_EQ(relativeNotes(workspace), relativeNotes(plain));
    EXPECT_EQ(workspace.order(), plain.order());
    // Taking over a kept scan is one content change like an ordinary one: one signal of each kind
    // and generation 1.
    EXPECT_EQ(tree.count(), 1);
    EXPECT_EQ(notes.count(), 1);
    EXPECT_EQ(workspace.contentGeneration(), 1);
    EXPECT_TRUE(workspace.watcher() != nullptr);
    // Taken once: the next scan reads the folder.
    workspace.rescan();
    EXPECT_TRUE(relativeNotes(workspace).contains("late.md"));
}

TEST_F(WorkspaceModel, AScanAheadServesOnlyTheNextScanOfItsFolderAndOrder)
{
    add("a.md");
    add("Other/o.md");
    struct Row {
        const char* what;
        FileURL scanned;
        std::function<void(Workspace&)> before; // between the scan ahead and the opening of "Other"
    };
    // First the root is opened between the scan and Other, then the scan covers a different
    // folder, and last the order file is written after the scan. Deeper need not exist: the
    // changed order alone rules the scan out.
    const QList<Row> rows{
        {"another folder opened first", url("Other"), [&](Workspace& workspace) { workspace.open(rootURL()); }},
        {"scanned for another folder", rootURL(), [](Workspace&) {}},
        {"its order changed since", url("Other"),
         [&](Workspace&) { add("Other/.kelvo/order.json", R"({"folders": {"Deeper": ["x.md"]}})"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears what the row before left. A late.md already there would be part of the scan
        // ahead, and finding it would prove nothing.
        QFile::remove(path("Other/late.md"));
        QFile::remove(path("Other/.kelvo/order.json"));
        WorkspaceScanAhead::start(row.scanned);
        ASSERT_TRUE(Platform::Background::waitForIdle(10000));
        add("Other/late.md");
        Workspace workspace(clock);
        row.before(workspace);
        workspace.open(url("Other"));
        EXPECT_TRUE(relativeNotes(workspace).contains("late.md"));
    }

    // A folder that cannot be read is reported by the opening as before.
    Workspace workspace(clock);
    // No wait here: the error must be the same whether or not the background scan has finished.
    WorkspaceScanAhead::start(url("gone"));
    workspace.open(url("gone"));
    EXPECT_EQ(workspace.lastError(), std::optional<QString>("Kelvo cannot read " + path("gone") + u'.'));
}

TEST_F(WorkspaceModel, RescanCloseAndSelection)
{
    add("a.md");
    add("b.md");
    Workspace workspace(clock, rootURL());
    workspace.select(url("a.md"));
    workspace.rescan();
    workspace.rescan();
    // One from construction and one for each rescan, although nothing on disk changed.
    EXPECT_EQ(workspace.contentGeneration(), 3);
    EXPECT_EQ(workspace.selection(), std::optional<FileURL>(url("a.md")));

    QFile::remove(path("a.md"));
    workspace.rescan();
    // This rescan, which brings the generation to 4, drops a selection whose file is gone.
    EXPECT_FALSE(workspace.selection().has_value());

    workspace.setFilter("zzz");
    // A filter without matches gives no tree at all, not a root without children.
    EXPECT_FALSE(workspace.filteredTree().has_value());
    // The workspace folder's own name matches nothing.
    workspace.setFilter(QFileInfo(folder.path()).fileName().right(3));
    EXPECT_FALSE(workspace.filteredTree().has_value());
    // Trimmed and compared without case this is "b.m", a part of "b.md".
    workspace.setFilter("  B.M ");
    ASSERT_TRUE(workspace.filteredTree().has_value());
    EXPECT_EQ(names(*workspace.filteredTree()), QStringList{"b.md"});
    workspace.setFilter(" ");
    EXPECT_EQ(workspace.filteredTree(), std::optional(workspace.tree()));

    // Set just before closing to show that close() keeps the error and the filter while root,
    // notes, expansion, selection and watcher go.
    workspace.report("kept");
    workspace.setFilter("kept too");
    EditorTest::SignalCounter generation(&workspace, &Workspace::contentGenerationChanged);
    workspace.close();
    EXPECT_EQ(generation.count(), 1);
    // Closing is a content change too, from 4 to 5.
    EXPECT_EQ(workspace.contentGeneration(), 5);
    EXPECT_FALSE(workspace.root().has_value());
    EXPECT_TRUE(workspace.notes().isEmpty());
    EXPECT_TRUE(workspace.expanded().isEmpty());
    EXPECT_FALSE(workspace.selection().has_value());
    EXPECT_EQ(workspace.watcher(), nullptr);
    EXPECT_EQ(workspace.lastError(), std::optional<QString>("kept"));
    EXPECT_EQ(workspace.filter(), QStringLiteral("kept too"));
}

TEST_F(WorkspaceModel, ExpansionAndSelection)
{
    add("One/Two/Three/note.md");
    Workspace workspace(clock);
    // Without a root there is nothing to expand towards, so neither call may leave a path in the
    // set.
    workspace.expandAncestors(url("One"));
    workspace.collapseAll();
    EXPECT_TRUE(workspace.expanded().isEmpty());

    workspace.open(rootURL());
    workspace.setExpanded(FileURL(path("One") + "/./"), true);
    EXPECT_TRUE(workspace.isExpanded(url("One")));
    workspace.setExpanded(url("Other"), false);
    // The root and One: collapsing a folder that was not expanded changes nothing.
    EXPECT_EQ(workspace.expanded().size(), 2);
    workspace.collapseAll();
    EXPECT_EQ(workspace.expanded(), QSet<QString>{folder.path()});

    workspace.restoreExpanded({path("One") + "/"});
    // Restored strings are taken as they are, so the trailing slash keeps this one from matching
    // the cleaned path.
    EXPECT_FALSE(workspace.isExpanded(url("One")));

    workspace.restoreExpanded({});
    workspace.select(FileURL(path("One/Two/./Three/note.md")));
    EXPECT_EQ(workspace.selection(), std::optional<FileURL>(url("One/Two/Three/note.md")));
    // Selecting expands the folders down to the note and puts the note's own path in the set as
    // well.
    EXPECT_EQ(workspace.expanded(), (QSet<QString>{folder.path(), path("One"), path("One/Two"), path("One/Two/Three"),
                                                   path("One/Two/Three/note.md")}));

    const auto before = workspace.expanded();
    workspace.select(std::nullopt);
    EXPECT_FALSE(workspace.selection().has_value());
    EXPECT_EQ(workspace.expanded(), before);

    workspace.restoreExpanded({});
    // A file outside the root can be selected, but it has no ancestors here to expand.
    workspace.select(FileURL("/elsewhere/x.md"));
    EXPECT_EQ(workspace.selection(), std::optional<FileURL>(FileURL("/elsewhere/x.md")));
    EXPECT_EQ(workspace.expanded(), QSet<QString>{folder.path()});
}

TEST_F(WorkspaceModel, SidebarModes)
{
    EXPECT_EQ(sidebarMode("files"), std::optional(SidebarMode::files));
    EXPECT_EQ(sidebarMode("tags"), std::optional(SidebarMode::tags));
    // Raw names are matched with case, so the title "Files" is not one of them.
    EXPECT_EQ(sidebarMode("Files"), std::nullopt);
    EXPECT_EQ(rawValue(allSidebarModes[1]), QStringLiteral("tags"));
    EXPECT_EQ(title(SidebarMode::files), QStringLiteral("Files"));
}
