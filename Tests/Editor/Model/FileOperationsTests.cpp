/*
 * Runs the workspace's file operations on a real temporary folder: creating, renaming, moving,
 * duplicating, importing, deleting and ordering. Files are mostly put in place before the
 * workspace is opened, because a change made behind its back is listed only after a rescan. An
 * operation has to keep several things in step, and the tests compare them: the disk, the tree and
 * its notes, the expanded folders, the selection, and the sidebar order in .kelvo/order.json. The
 * last tests put obstacles in the way, such as links that lead out of the folder and files that
 * appear at a chosen name at the last moment.
 */
#include "Editor/Model/WorkspaceTestSupport.h"

#include <Editor/Model/FreeName.h>

#include <QtCore/QDirIterator>
#include <QtCore/QStandardPaths>

#include <unistd.h>

using namespace Editor;
using EditorTest::readFile;
using EditorTest::WorkspaceFixture;
using Platform::FileURL;
using Code = WorkspaceFileOperationError::Code;

namespace {

// The workspace is made in SetUp but not opened, so that a test can lay out its files first and
// then call open. The helpers turn its state into paths relative to the root, which can be
// compared with plain text.
class FileOperations : public WorkspaceFixture {
protected:
    void SetUp() override { workspace = std::make_unique<Workspace>(clock); }
    // The hook isn't tied to one workspace, and the one set below captures a test's local
    // variables by reference, so it must be gone before the next test.
    void TearDown() override { FreeName::setBeforeCommitHook({}); }

    void open() { workspace->open(rootURL()); }

    // Every item below the root, "@" marking links, ".kelvo" left out.
    QStringList disk() const
    {
        QStringList items;
        // Hidden and System are needed to see dot files and links whose target is missing. Without
        // the option to follow links, a linked folder is listed as one item and not entered.
        QDirIterator it(folder.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString item = it.next();
            const QString relative = item.mid(folder.path().size() + 1);
            if (relative.startsWith(".kelvo"))
                continue;
            items << relative + (QFileInfo(item).isSymLink() ? "@" : "");
        }
        // The iterator promises no order, so the expected lists are written sorted.
        items.sort();
        return items;
    }

    // The root is shown as "/", since cutting off its path as for the others would leave an empty
    // name. The result is sorted, so the order in which the workspace holds its paths doesn't
    // matter.
    QStringList expanded() const
    {
        QStringList paths;
        for (const QString& path : workspace->expanded())
            paths << (path == folder.path() ? QStringLiteral("/") : path.mid(folder.path().size() + 1));
        paths.sort();
        return paths;
    }

    // No selection gets a text of its own, which keeps it apart from a selected root, whose
    // relative path would be empty.
    QString selection() const
    {
        const auto& selected = workspace->selection();
        return selected ? selected->path().mid(folder.path().size() + 1) : QStringLiteral("(none)");
    }

    // Runs of blanks and line breaks are reduced to one blank, so a comparison depends on the
    // entries and their order but not on the indentation.
    QString orderFile() const { return QString::fromUtf8(readFile(path(".kelvo/order.json"))).simplified(); }

    std::unique_ptr<Workspace> workspace;
};

// Takes the file error out of a workspace error. An error without one counts as missing, so a
// comparison with invalidName fails instead of reading an empty value.
MarkdownFileError::Code fileCode(const WorkspaceFileOperationError& error)
{
    return error.fileError ? error.fileError->code : MarkdownFileError::Code::missing;
}

} // namespace

TEST_F(FileOperations, CreateNotesAndFolders)
{
    open();
    struct Case {
        QString typed;
        QString file; // empty: refused as an invalid name
        QByteArray text;
    };
    // The rows build on each other in one folder: the blank name takes Untitled, so the empty one
    // gets Untitled 2. The endings md and markdown are kept as typed, and any other text gets .md,
    // so the .2 of "release 1.2" is no ending. The heading is the file name without its ending. A
    // line break at the end is trimmed, while one inside the name is refused, as are a leading
    // dot, a slash, a colon and a zero-width character.
    const Case cases[] = {
        {" ", "Untitled.md", "# Untitled\n\n"},
        {"", "Untitled 2.md", "# Untitled 2\n\n"},
        {"Plan.md", "Plan.md", "# Plan\n\n"},
        {"Plan.MD", "Plan.MD", "# Plan\n\n"},
        {"Ideas.markdown", "Ideas.markdown", "# Ideas\n\n"},
        {"release 1.2", "release 1.2.md", "# release 1.2\n\n"},
        {"ends in a break\n", "ends in a break.md", "# ends in a break\n\n"},
        {".hidden", "", ""},
        {"a/b", "", ""},
        {"a:b", "", ""},
        {"a\nb", "", ""},
        {QStringLiteral("zero\u200Bwidth"), "", ""},
    };
    for (const Case& row : cases) {
        const auto note = workspace->createNote(row.typed);
        if (row.file.isEmpty()) {
            ASSERT_FALSE(note) << row.typed.toStdString();
            EXPECT_EQ(fileCode(note.error()), MarkdownFileError::Code::invalidName);
            continue;
        }
        ASSERT_TRUE(note) << row.typed.toStdString();
        EXPECT_EQ(note->url(), url(row.file));
        EXPECT_EQ(readFile(path(row.file)), row.text);
        EXPECT_EQ(selection(), row.file);
    }
    // Seven rows make a note and the five refused ones leave nothing behind. Plan.md and Plan.MD
    // are two of the seven, which needs a file system that minds case.
    EXPECT_EQ(workspace->notes().size(), 7);

    EXPECT_EQ(workspace->createFolder("  "), url("New Folder"));
    EXPECT_EQ(workspace->createFolder(""), url("New Folder 2"));
    EXPECT_EQ(workspace->createFolder("Inner", url("New Folder")), url("New Folder/Inner"));
    // Selecting a new note puts its own path into the set as well.
    EXPECT_EQ(expanded().filter("New Folder"), (QStringList{"New Folder", "New Folder 2", "New Folder/Inner"}));
    EXPECT_TRUE(QFileInfo(path("New Folder/Inner")).isDir());
    // An invalid name carries the general code file; the precise reason is in the file error
    // inside, which fileCode reads for the notes above.
    EXPECT_EQ(workspace->createFolder("a:b").error().code, Code::file);
}

TEST_F(FileOperations, RenameKeepsStateAndOrderInStep)
{
    add("Work/Deep/Plan.md");
    add("Work/b.md");
    add("Work/a.md");
    add("Notes.md");
    add("Taken.txt");
    // b.md comes before a.md here, against the alphabet, so a lost order would show.
    add(".kelvo/order.json", R"({"folders": {"Work": ["b.md", "a.md"], "Work/Deep": ["Plan.md"]}})");
    open();
    // The state sits on Work, on a folder inside it and on a note deeper still, so renaming Work
    // has to rewrite paths that merely begin with it.
    workspace->setExpanded(url("Work"), true);
    workspace->setExpanded(url("Work/Deep"), true);
    workspace->select(url("Work/Deep/Plan.md"));

    struct Case {
        QString item, typed, result; // an empty result: refused
    };
    // Each row starts from the name the last one left. Without a known ending in the typed name
    // the old one is kept: "Notes B" stays .md, and "Notes C.old" becomes Notes C.old.txt, while a
    // typed .txt replaces .md. "Taken" turns into Taken.txt in the same way and meets the existing
    // file. A folder has no ending to keep, so Work.old is used as typed.
    const Case cases[] = {
        {"Notes.md", "Notes B", "Notes B.md"},
        {"Notes B.md", "Notes C.txt", "Notes C.txt"},
        {"Notes C.txt", "Notes C.old", "Notes C.old.txt"},
        {"Notes C.old.txt", "Notes C.old.txt", "Notes C.old.txt"}, // the same name: nothing moves
        {"Notes C.old.txt", "Taken", ""},                          // taken
        {"Notes C.old.txt", " ", ""},                              // blank
        {"Work/b.md", "c", "Work/c.md"},
        {"Work", "Work.old", "Work.old"},
    };
    for (const Case& row : cases) {
        const auto renamed = workspace->rename(url(row.item), row.typed);
        if (row.result.isEmpty()) {
            EXPECT_FALSE(renamed) << row.typed.toStdString();
            continue;
        }
        ASSERT_TRUE(renamed) << row.typed.toStdString() << " " << renamed.error().localizedDescription().toStdString();
        EXPECT_EQ(*renamed, url(row.result));
        EXPECT_TRUE(QFileInfo::exists(path(row.result)));
    }
    // Now typed with its ending; the message has to name the file that is in the way.
    const auto taken = workspace->rename(url("Notes C.old.txt"), "Taken.txt");
    EXPECT_EQ(taken.error().localizedDescription(), QStringLiteral("An item named “Taken.txt” already exists."));
    EXPECT_EQ(disk(), (QStringList{"Notes C.old.txt", "Taken.txt", "Work.old", "Work.old/Deep", "Work.old/Deep/Plan.md",
                                   "Work.old/a.md", "Work.old/c.md"}));
    EXPECT_EQ(expanded(), (QStringList{"/", "Work.old", "Work.old/Deep", "Work.old/Deep/Plan.md"}));
    EXPECT_EQ(selection(), QStringLiteral("Work.old/Deep/Plan.md"));
    // Both keys have to follow the renamed folder, the nested one too, and c.md has to stand where
    // b.md stood, still before a.md.
    EXPECT_EQ(orderFile(),
              QStringLiteral(R"({ "folders": { "Work.old": [ "c.md", "a.md" ], "Work.old/Deep": [ "Plan.md" ] } })"));
    // A slash in the typed name is refused and not read as a way into a subfolder.
    EXPECT_EQ(workspace->renameDestination(url("Work.old/a.md"), "x/y").error(),
              WorkspaceFileOperationError::from(MarkdownFileError::of(MarkdownFileError::Code::invalidName)));
    EXPECT_FALSE(workspace->renameDestination(url("gone.md"), "x"));
}

namespace {

// The tree and notes as text: one line per item below the root, folders
// ending in "/", links in "@"; then the notes in order.
QStringList listing(const Workspace& workspace, const QString& root)
{
    QStringList lines;
    // A lambda can't call itself by name, so it is handed itself as the first argument.
    const auto walk = [&](const auto& self, const WorkspaceNode& node, int depth) -> void {
        for (const WorkspaceNode& child : node.children) {
            // Two blanks for each level, so an item listed under the wrong parent changes the text
            // even if its name is right.
            lines << QString(depth * 2, u' ') + child.name() + (child.isDirectory ? "/" : "")
                         + (child.isSymbolicLink ? "@" : "");
            self(self, child, depth + 1);
        }
    };
    walk(walk, workspace.tree(), 0);
    // Divides the tree from the notes, so an item missing in one part can't be made up for by the
    // other.
    lines << "--";
    for (const MarkdownFile& note : workspace.notes())
        lines << note.url().path().mid(root.size() + 1);
    return lines;
}

} // namespace

TEST_F(FileOperations, RenamesAndMovesChangeTheTreeAsARescanWould)
{
    for (const char* name : {"Alpha.md", "Middle.md", "Zed.md", "Same.md", "Other.md", "notes.txt", "Work/Plan.md",
                                "Work/Sub/x.md", "Work/Sub/y.md", "Archive/Keep.md", "Ordered/a.md", "Ordered/b.md",
                                "Ordered/c.md"})
        add(name);
    addFolder("Empty");
    // A folder at depth 14: what moves into it meets the depth limit.
    QString deep;
    // Builds D1/D2 and so on down to D14. Work moved in there is at level 15, its Sub at 16 and
    // the notes in Sub at 17.
    for (int level = 1; level <= 14; ++level)
        deep += (deep.isEmpty() ? "" : "/") + QStringLiteral("D%1").arg(level);
    addFolder(deep);
    // c.md is left out of the list, so that the rows can rename a placed name as well as one
    // without a place.
    add(".kelvo/order.json", R"({"folders": {"Ordered": ["b.md", "a.md"]}})");
    open();
    // The 14 levels above are chosen for this limit. Were it raised, the rows on depth would still
    // pass but no longer reach it.
    ASSERT_EQ(Workspace::maxDepth, 16);

    struct Case {
        QString item;
        QString to;   // a new name, or the folder moved into
        bool isMove;
        QString note; // what the row shows
    };
    // All rows run on the same workspace, so a mistake left in the tree by one would also show in
    // those after it. The rows that go there and back matter most: what the first step drops from
    // the listing, past the depth limit or under the name build, has to be found again by the
    // second.
    const Case cases[] = {
        {"Alpha.md", "Zulu", false, "first in order to last"},
        {"Zulu.md", "Aaa", false, "last to first"},
        {"Other.md", "same", false, "sorts equal but for case"},
        {"Work", "Archive", true, "a folder moved"},
        {"Archive/Work", "", true, "and back"},
        {"Work", deep, true, "past the depth limit"},
        {deep + "/Work", "", true, "and back, its depths listed again"},
        {"notes.txt", "notes.md", false, "becomes a note"},
        {"notes.md", "notes.txt", false, "stops being one"},
        {"Work", "build", false, "a name left out"},
        {"build", "Work", false, "listed again"},
        {"Ordered/c.md", "0c", false, "after the placed names"},
        {"Ordered/a.md", "z", false, "a placed name keeps its place"},
        {"Middle.md", "Empty", true, "into a collapsed, empty folder"},
        {"Empty", "Work/Sub", true, "a folder with a note, deeper"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.note.toStdString());
        // Made anew for each row and before the operation, so the counters see the signals of this
        // one alone.
        EditorTest::SignalCounter trees(workspace.get(), &Workspace::treeChanged);
        EditorTest::SignalCounter notes(workspace.get(), &Workspace::notesChanged);
        const auto done = row.isMove ? workspace->move(url(row.item), row.to.isEmpty() ? rootURL() : url(row.to))
                                     : workspace->rename(url(row.item), row.to);
        ASSERT_TRUE(done) << done.error().localizedDescription().toStdString();
        // A second workspace reading the same folder from scratch is the measure for the one that
        // was updated in place.
        Workspace fresh(clock);
        fresh.open(rootURL());
        // The text makes a failure easy to read; the trees themselves are compared right after it.
        EXPECT_EQ(listing(*workspace, folder.path()), listing(fresh, folder.path()));
        EXPECT_TRUE(workspace->tree() == fresh.tree());
        // One signal of each kind for an operation, so a listener updates once and not after each
        // step of it.
        EXPECT_EQ(trees.count(), 1);
        EXPECT_EQ(notes.count(), 1);
    }

    // The rest of the folder is not read again: a note written behind the
    // watcher's back (its rescan waits for the clock) is still unlisted.
    add("Stray.md");
    // Aaa.md is the former Alpha.md, after the first two rows.
    ASSERT_TRUE(workspace->rename(url("Aaa.md"), "Bbb"));
    EXPECT_FALSE(workspace->notes().contains(MarkdownFile(url("Stray.md"))));

    // A link to a folder, named as no note is, goes when the folder moves
    // away: with links about, the tree is scanned.
    ASSERT_EQ(::symlink("Work", QFile::encodeName(path("w")).constData()), 0);
    // The link was made without the workspace, so it has to be listed before the rename can take
    // it into account.
    workspace->rescan();
    ASSERT_TRUE(workspace->rename(url("Work"), "Work2"));
    Workspace fresh(clock);
    fresh.open(rootURL());
    EXPECT_EQ(listing(*workspace, folder.path()), listing(fresh, folder.path()));
}

TEST_F(FileOperations, DeleteGoesToTheTrashAndClearsState)
{
    add("Work/Deep/Plan.md");
    add("Work/b.md");
    add(".kelvo/order.json", R"({"folders": {"Work": ["b.md"]}})");
    open();
    workspace->setExpanded(url("Work"), true);
    workspace->setExpanded(url("Work/Deep"), true);
    workspace->select(url("Work/Deep/Plan.md"));
    // Kept for comparison: a delete leaves the order file as it is, with the entry for Work still
    // in it.
    const QString orderBefore = orderFile();

    ASSERT_TRUE(workspace->delete_(url("Work")));
    EXPECT_TRUE(disk().isEmpty());
    // The trash of the XDG layout, below the user's data folder. The deleted folder is expected
    // there whole, with its contents under the same paths.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    EXPECT_TRUE(QFileInfo::exists(trash + "/Work/Deep/Plan.md"));
    // The entries for Work, for Work/Deep and for the selected note all have to go; the root alone
    // stays expanded.
    EXPECT_EQ(expanded(), QStringList{"/"});
    EXPECT_EQ(selection(), QStringLiteral("(none)"));
    EXPECT_EQ(orderFile(), orderBefore);
    EXPECT_TRUE(workspace->notes().isEmpty());
    // A second delete finds nothing on disk and has to report that, not pass as done.
    EXPECT_FALSE(workspace->delete_(url("Work")));
}

TEST_F(FileOperations, DeleteWithoutADataFolderNeverDeletesOutright)
{
    add("a.md", "keep me");
    open();
    QTemporaryDir scratch;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // Not even the parents of this data folder exist, so the trash can't be found there and has to
    // be made or given up.
    const QString missing = scratch.filePath("no/such/data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(missing));
    const QString currentFolder = QDir::currentPath();
    // Should the trash path come out empty or relative, the file would land below the current
    // folder. Standing in the scratch folder makes that visible as files/a.md, which the last
    // check looks for.
    QDir::setCurrent(scratch.path());
    const auto deleted = workspace->delete_(url("a.md"));
    // The current folder and the environment belong to the whole process, so both are put back
    // before the checks.
    QDir::setCurrent(currentFolder);
    qputenv("XDG_DATA_HOME", previous);

    // Both outcomes are allowed, as long as the text still exists: in the trash if that could be
    // made, otherwise in its old place.
    if (deleted)
        EXPECT_EQ(readFile(missing + "/Trash/files/a.md"), QByteArray("keep me"));
    else
        EXPECT_EQ(readFile(path("a.md")), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("files/a.md")));
}

TEST_F(FileOperations, MoveFollowsTheItem)
{
    add("Work/Plan.md");
    add("Work/Other.md");
    add("Work/Sub/x.md");
    add("Archive/Keep.md");
    add("Full/Plan.md");
    add(".kelvo/order.json", R"({"folders": {"Work": ["Plan.md", "Other.md"]}})");
    QTemporaryDir outside;
    EditorTest::writeFile(outside.filePath("far.md"));
    // The link's target is relative to the folder the link is in, so moved unchanged into another
    // folder it would no longer lead to Work.
    ASSERT_EQ(::symlink("Work", QFile::encodeName(path("work-link")).constData()), 0);
    open();
    workspace->select(url("Work/Plan.md"));

    ASSERT_EQ(workspace->move(url("Work/Plan.md"), url("Archive")), url("Archive/Plan.md"));
    EXPECT_EQ(selection(), QStringLiteral("Archive/Plan.md"));
    // The target folder is expanded along with the move, so the selected note can be seen at its
    // new place.
    EXPECT_TRUE(expanded().contains("Archive"));
    // Plan.md leaves the list of the folder it came from. Archive had no list and doesn't get one
    // for it.
    EXPECT_EQ(orderFile(), QStringLiteral(R"({ "folders": { "Work": [ "Other.md" ] } })"));
    EXPECT_TRUE(QFileInfo::exists(path("Archive/Plan.md")));
    EXPECT_FALSE(QFileInfo::exists(path("Work/Plan.md")));

    struct Refusal {
        QString item, target;
        Code code;
    };
    // A folder can't go into itself or into a folder of its own. A note is no target, and neither
    // the root nor a folder outside it may take part in a move.
    const Refusal refusals[] = {
        {"Work", "Work/Sub", Code::folderCycle},
        {"Work", "Work", Code::folderCycle},
        {"Archive/Plan.md", "Archive/Keep.md", Code::notFolder},
        {"", "Archive", Code::outsideWorkspace}, // the root itself
        {"Archive/Plan.md", outside.path(), Code::outsideWorkspace},
    };
    for (const Refusal& row : refusals) {
        const FileURL item = row.item.isEmpty() ? rootURL() : url(row.item);
        // A full path stands for a target outside the root; the others are taken relative to it.
        const FileURL target = row.target.startsWith('/') ? FileURL(row.target) : url(row.target);
        const auto moved = workspace->move(item, target);
        ASSERT_FALSE(moved) << row.item.toStdString() << " → " << row.target.toStdString();
        EXPECT_EQ(moved.error().code, row.code) << row.item.toStdString();
    }
    // The item has to lie in the workspace as well; files from elsewhere come in through
    // importFiles.
    EXPECT_FALSE(workspace->move(FileURL(outside.filePath("far.md")), url("Archive")));
    EXPECT_EQ(workspace->move(url("Archive/Plan.md"), url("Full")).error().localizedDescription(),
              QStringLiteral("An item named “Plan.md” already exists there."));
    const QStringList before = disk();
    // Moving an item to the folder it is already in succeeds without a change, and doesn't fail
    // because its own name is taken there.
    EXPECT_EQ(workspace->move(url("Archive/Plan.md"), url("Archive")), url("Archive/Plan.md"));
    EXPECT_EQ(disk(), before);

    // Only the link moves; a relative link is made anew pointing at the same item.
    ASSERT_EQ(workspace->move(url("work-link"), url("Work/Sub")), url("Work/Sub/work-link"));
    EXPECT_FALSE(QFileInfo(path("work-link")).isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(path("Work/Sub/work-link")), path("Work"));
    // readlink adds no closing zero, so the buffer starts zeroed and one byte is held back for it.
    char text[4096] = {};
    // symLinkTarget makes a relative target absolute by itself, so the raw text is read too: it
    // shows that the link now holds the full path.
    ASSERT_GT(::readlink(QFile::encodeName(path("Work/Sub/work-link")).constData(), text, sizeof text - 1), 0);
    EXPECT_EQ(QString::fromUtf8(text), path("Work"));
    EXPECT_TRUE(QFileInfo::exists(path("Work/Other.md")));
}

TEST_F(FileOperations, PlaceWritesEveryShownChild)
{
    add("a.md");
    add("b.md");
    add("c.md");
    add("Other/x.md");
    open();
    struct Case {
        QString item;
        std::optional<QString> anchor;
        QString order; // the root's list afterwards
    };
    // Each row starts from the order the last one left. The item goes before its anchor, or to the
    // end without one. The first row moves only c.md, yet all four names are written, the folder
    // Other included. An item given as its own anchor leaves the list as it was.
    const Case cases[] = {
        {"c.md", "a.md", R"([ "Other", "c.md", "a.md", "b.md" ])"},
        {"c.md", std::nullopt, R"([ "Other", "a.md", "b.md", "c.md" ])"},
        {"a.md", "Other/x.md", R"([ "Other", "b.md", "c.md", "a.md" ])"}, // an anchor elsewhere appends
        {"a.md", "a.md", R"([ "Other", "b.md", "c.md", "a.md" ])"},
    };
    for (const Case& row : cases) {
        workspace->place(url(row.item), row.anchor ? std::optional(url(*row.anchor)) : std::nullopt);
        EXPECT_EQ(orderFile(), QStringLiteral(R"({ "folders": { "": %1 } })").arg(row.order)) << row.item.toStdString();
    }
    // An unchanged list writes nothing and does not rescan.
    const qint64 generation = workspace->contentGeneration();
    QFile::remove(path(".kelvo/order.json"));
    workspace->place(url("a.md"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path(".kelvo/order.json")));
    EXPECT_EQ(workspace->contentGeneration(), generation);
}

TEST_F(FileOperations, DuplicateAndImport)
{
    add("Plan.md", "# Plan\n\nbody\n");
    add("Inbox/Plan.md", "# Plan\n\nold\n");
    open();
    // The heading is changed along with the name, so the copy begins with "# Plan copy" while the
    // body stays.
    ASSERT_EQ(workspace->duplicate(url("Plan.md")), url("Plan copy.md"));
    EXPECT_EQ(readFile(path("Plan copy.md")), QByteArray("# Plan copy\n\nbody\n"));
    EXPECT_EQ(selection(), QStringLiteral("Plan copy.md"));
    // The number is added to "Plan copy", which the first duplicate has taken; the source is still
    // Plan.md.
    ASSERT_EQ(workspace->duplicate(url("Plan.md")), url("Plan copy 2.md"));
    // Only files can be duplicated. A folder is refused before any part of a copy is made.
    EXPECT_FALSE(workspace->duplicate(url("Inbox")));
    EXPECT_FALSE(QFileInfo::exists(path("Inbox copy")));

    QTemporaryDir outside;
    EditorTest::writeFile(outside.filePath("Plan.md"), "# Plan\n\nfrom outside\n");
    EditorTest::writeFile(outside.filePath("Notes.MARKDOWN"), "notes");
    EditorTest::writeFile(outside.filePath("photo.png"), "png");
    EditorTest::writeFile(outside.filePath("Folder.v2/inner.md"), "inner");
    ASSERT_EQ(::symlink("inner.md", QFile::encodeName(outside.filePath("Folder.v2/inner-link.md")).constData()), 0);

    // Inbox has a Plan.md already, so the import becomes Plan 2.md, with its heading changed to
    // match. The other two names are free and stay as they are.
    const auto imported
        = workspace->importFiles({FileURL(outside.filePath("Plan.md")), FileURL(outside.filePath("Notes.MARKDOWN")),
                                  FileURL(outside.filePath("Folder.v2"))},
                                 url("Inbox"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(*imported, (QList<FileURL>{url("Inbox/Plan 2.md"), url("Inbox/Notes.MARKDOWN"), url("Inbox/Folder.v2")}));
    EXPECT_EQ(readFile(path("Inbox/Plan 2.md")), QByteArray("# Plan 2\n\nfrom outside\n"));
    EXPECT_EQ(readFile(outside.filePath("Plan.md")), QByteArray("# Plan\n\nfrom outside\n"));
    EXPECT_TRUE(QFileInfo(path("Inbox/Folder.v2/inner-link.md")).isSymLink());
    // The link in the copied folder has to lead to the copy's own inner.md, not back to the folder
    // it came from.
    EXPECT_EQ(QFile::symLinkTarget(path("Inbox/Folder.v2/inner-link.md")), path("Inbox/Folder.v2/inner.md"));
    // For a folder the number follows the whole name, as .v2 is no ending: the result is
    // "Folder.v2 2" and not "Folder 2.v2".
    ASSERT_EQ(workspace->importFiles({FileURL(outside.filePath("Folder.v2"))}, url("Inbox")),
              QList<FileURL>{url("Inbox/Folder.v2 2")});
    // Into an empty folder the copy is unchanged.
    addFolder("Empty");
    ASSERT_TRUE(workspace->importFiles({FileURL(outside.filePath("Plan.md"))}, url("Empty")));
    EXPECT_EQ(readFile(path("Empty/Plan.md")), QByteArray("# Plan\n\nfrom outside\n"));

    // The second item fails: the first copy stays.
    const auto failed = workspace->importFiles(
        {FileURL(outside.filePath("Notes.MARKDOWN")), FileURL(outside.filePath("photo.png"))}, url("Empty"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, Code::unsupportedFile);
    EXPECT_TRUE(QFileInfo::exists(path("Empty/Notes.MARKDOWN")));
    // The root can't be copied into a folder inside it, as the copy would then be part of what is
    // being copied.
    EXPECT_EQ(workspace->importFiles({rootURL()}, url("Inbox")).error().code, Code::folderCycle);
    EXPECT_EQ(workspace->importFiles({FileURL(outside.filePath("Plan.md"))}, url("Plan.md")).error().code,
              Code::notFolder);

    // No target and no workspace: the home folder.
    Workspace closed(clock);
    const auto home = closed.importFiles({FileURL(outside.filePath("Notes.MARKDOWN"))});
    ASSERT_TRUE(home);
    EXPECT_EQ(*home, QList<FileURL>{FileURL(QDir::homePath() + "/Notes.MARKDOWN")});
    // The home folder isn't removed with the test as the temporary ones are, so the copy is
    // deleted by hand; left there, it would take the name in the next run.
    QFile::remove(QDir::homePath() + "/Notes.MARKDOWN");
}

// A link in the workspace may lead to someone else's file or folder: a
// duplicate of a link to a note of the workspace is a file of its own, and
// nothing is read, made, copied or replaced through a link that leads out of
// the workspace.
TEST_F(FileOperations, NothingIsWrittenThroughALinkOutOfTheWorkspace)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.md");
    // The target is written into the link as given: a bare name such as Plan.md is relative to the
    // link's folder. A failed ASSERT ends only this lambda, not the test that calls it.
    const auto link = [](const QString& to, const QString& at) {
        ASSERT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
    };
    // Hidden entries are included, so a temporary file left behind in the outside folder would
    // show as well.
    const auto outsideEntries = [&] {
        return QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    // The reason lies three levels deep: workspace error, file error, system error. Each level is
    // tested before the next is read, so a failure of another kind gives false.
    const auto leadsOutside = [](const auto& result) {
        return !result && result.error().fileError && result.error().fileError->systemError
               && result.error().fileError->systemError->code == Platform::FileSystemError::Code::leadsOutside;
    };
    add("Plan.md", "# Plan\n");
    add("a.md");
    EditorTest::writeFile(secret, "# secret\n\nsomeone else's\n");
    link(secret, path("Linked.md"));
    link("Plan.md", path("Alias.md"));
    link(outside.path(), path("Away"));
    open();

    // A note linked inside is copied as its text, and what it leads to is
    // not rewritten; one linked out is refused, and its text stays out of
    // the folder.
    struct Duplicate {
        const char* note;
        QString target;
        QByteArray text;
        std::optional<QByteArray> copy; // none: refused
    };
    // Linked.md leads out of the folder and Alias.md to a note inside it. The copy of Alias.md is
    // a plain file with the text of Plan.md, but its heading follows its own name, Alias copy.
    const Duplicate duplicates[] = {
        {"Linked.md", secret, "# secret\n\nsomeone else's\n", std::nullopt},
        {"Alias.md", path("Plan.md"), "# Plan\n", "# Alias copy\n"},
    };
    for (const Duplicate& row : duplicates) {
        SCOPED_TRACE(row.note);
        const auto copied = workspace->duplicate(url(row.note));
        if (!row.copy) {
            EXPECT_TRUE(leadsOutside(copied));
            if (!copied) {
                EXPECT_EQ(copied.error().localizedDescription(),
                          QStringLiteral("“%1” is reached through a link that leads elsewhere, so Kelvo writes "
                                         "nothing there.")
                              .arg(row.note));
            }
        } else {
            ASSERT_TRUE(copied) << qPrintable(copied.error().localizedDescription());
            EXPECT_FALSE(QFileInfo(copied->path()).isSymLink());
            EXPECT_EQ(readFile(copied->path()), *row.copy);
        }
        EXPECT_EQ(readFile(row.target), row.text);
    }
    // The refused duplicate must not leave even an empty file behind.
    EXPECT_EQ(QDir(folder.path()).entryList({"* copy*"}), QStringList{"Alias copy.md"});

    // A folder reached through a link that leads out takes nothing.
    EXPECT_TRUE(leadsOutside(workspace->createNote("Planted", url("Away"))));
    EXPECT_TRUE(leadsOutside(workspace->createFolder("Planted", url("Away"))));
    EXPECT_TRUE(leadsOutside(workspace->importFiles({url("Plan.md")}, url("Away"))));
    // Here the note is an ordinary file and the link is the folder on the way to it, so the whole
    // path has to be looked at and not just its last part.
    EXPECT_TRUE(leadsOutside(workspace->duplicate(url("Away/secret.md"))));
    EXPECT_EQ(outsideEntries(), QStringList{"secret.md"});

    // The sidebar order is neither written into a linked ".kelvo" nor over a
    // linked order file; the link stays.
    link(outside.path(), path(".kelvo"));
    // A write through the linked folder would leave an order.json beside secret.md, which the
    // listing after it would show.
    workspace->place(url("a.md"), url("Plan.md"));
    EXPECT_EQ(outsideEntries(), QStringList{"secret.md"});
    ASSERT_TRUE(QFile::remove(path(".kelvo")));
    addFolder(".kelvo");
    // Now the folder is real and the file itself is the link. Writing through it would overwrite
    // secret.md and replacing it would remove the link, so both are checked.
    link(secret, path(".kelvo/order.json"));
    workspace->place(url("Plan.md"), url("a.md"));
    EXPECT_TRUE(QFileInfo(path(".kelvo/order.json")).isSymLink());
    EXPECT_EQ(readFile(secret), "# secret\n\nsomeone else's\n");
}

// Something that appears at the chosen name after the check is never
// replaced: creations take the next free name, moves and renames fail.
TEST_F(FileOperations, PlantedItemsAreNeverReplaced)
{
    add("Plan.md", "# Plan\n");
    add("Work/Note.md", "note");
    addFolder("Archive");
    open();
    QTemporaryDir outside;
    EditorTest::writeFile(outside.filePath("Import.md"), "import");
    int planted = 0;
    // Called just before an operation takes the name it has chosen. On the first call a file is
    // written at that name, as if another program had been quicker; later calls do nothing, so a
    // second try with another name can succeed.
    FreeName::setBeforeCommitHook([&](const FileURL& at) {
        if (planted++ == 0)
            EditorTest::writeFile(at.path(), "planted");
    });
    struct Case {
        const char* what;
        std::function<bool()> run;
        QString plantedAt;
        QString madeAt; // empty: the operation fails
    };
    const Case cases[] = {
        {"create note", [&] { return bool(workspace->createNote("New")); }, "New.md", "New 2.md"},
        {"create folder", [&] { return bool(workspace->createFolder("Box")); }, "Box", "Box 2"},
        {"duplicate", [&] { return bool(workspace->duplicate(url("Plan.md"))); }, "Plan copy.md", "Plan copy 2.md"},
        {"import", [&] { return bool(workspace->importFiles({FileURL(outside.filePath("Import.md"))})); }, "Import.md",
         "Import 2.md"},
        {"rename", [&] { return bool(workspace->rename(url("Plan.md"), "Renamed")); }, "Renamed.md", ""},
        {"move", [&] { return bool(workspace->move(url("Work/Note.md"), url("Archive"))); }, "Archive/Note.md", ""},
    };
    for (const Case& row : cases) {
        // Arms the hook again, so each row meets one planted file at its first choice of name.
        planted = 0;
        const bool succeeded = row.run();
        // The planted item is a file in each row, also where a folder was to be made: Box stays
        // that file and the folder becomes Box 2.
        EXPECT_EQ(readFile(path(row.plantedAt)), QByteArray("planted")) << row.what;
        EXPECT_EQ(succeeded, !row.madeAt.isEmpty()) << row.what;
        if (!row.madeAt.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(path(row.madeAt))) << row.what;
        }
    }
    // The failed rename and move have to leave their sources in place with the text unchanged.
    EXPECT_EQ(readFile(path("Plan.md")), QByteArray("# Plan\n"));
    EXPECT_EQ(readFile(path("Work/Note.md")), QByteArray("note"));
}
