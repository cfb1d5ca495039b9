/*
 * Asks a workspace about paths: what lies inside it, how deep, where a new file would go, which
 * name is free and which note a wiki name means. The fixture lays out the notes, a sibling folder
 * and a link to the notes, and builds the workspace last. Several tests reach one place through
 * different spellings and expect the answer under the real root.
 */
#include "Editor/Model/WorkspaceTestSupport.h"

#include <QtCore/QUrl>

#include <unistd.h>

using namespace Editor;
using EditorTest::WorkspaceFixture;
using Platform::FileURL;

namespace {

class WorkspacePaths : public WorkspaceFixture {
protected:
    void SetUp() override
    {
        // notes/ is the workspace; notes-old/ is a sibling with a common prefix.
        notes = path("notes");
        add("notes/a.md");
        add("notes/Sub/b.md");
        add("notes/Sub/Deep/c.md");
        add("notes-old/a.md");
        link = path("via-link");
        ASSERT_EQ(::symlink(QFile::encodeName(notes).constData(), QFile::encodeName(link).constData()), 0);
        // Built after the files, so that its first scan finds them.
        workspace = std::make_unique<Workspace>(clock, FileURL(notes));
    }

    QString notes;
    QString link;
    std::unique_ptr<Workspace> workspace;
};

} // namespace

TEST_F(WorkspacePaths, ContainmentKeepsSiblingsOut)
{
    // contains() accepts the root itself, while containsEntry() wants something below it. That is
    // why the rows for the root and for its link differ in the two columns.
    struct Case {
        QString path;
        bool contains;
        bool containsEntry;
    };
    // A plain prefix test would let notes-old in. Dots are folded, and a path through the link
    // counts as the folder it points to.
    const Case cases[] = {
        {notes, true, false},
        {notes + "/a.md", true, true},
        {notes + "/Sub/Deep/c.md", true, true},
        {notes + "/Sub/../a.md", true, true},
        {path("notes-old/a.md"), false, false},
        {path("notes-old"), false, false},
        {link + "/Sub/b.md", true, true},
        {link, true, false},
        {"/", false, false},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(workspace->contains(FileURL(row.path)), row.contains) << row.path.toStdString();
        EXPECT_EQ(workspace->containsEntry(FileURL(row.path)), row.containsEntry) << row.path.toStdString();
    }
    EXPECT_FALSE(workspace->containsEntry(QUrl("https://example.com/a.md")));
    EXPECT_TRUE(workspace->containsEntry(QUrl::fromLocalFile(notes + "/a.md")));

    Workspace empty(clock);
    EXPECT_FALSE(empty.contains(FileURL(notes)));
    EXPECT_FALSE(empty.containsEntry(FileURL(notes + "/a.md")));
    // Without a root the depth falls back to 0 and the relative path to the file name.
    EXPECT_EQ(empty.depth(FileURL(notes + "/Sub/b.md")), 0);
    EXPECT_EQ(empty.relativePath(FileURL(notes + "/Sub/b.md")), QStringLiteral("b.md"));
    EXPECT_EQ(empty.creationDirectory(), std::nullopt);
}

TEST_F(WorkspacePaths, DepthsAndRelativePaths)
{
    EXPECT_EQ(workspace->depth(FileURL(notes + "/a.md")), 0);
    // Depth counts the folders between the root and the entry, here just Sub.
    EXPECT_EQ(workspace->depth(FileURL(notes + "/Sub/b.md")), 1);
    EXPECT_EQ(workspace->depth(FileURL(notes)), 0);
    EXPECT_EQ(workspace->relativePath(FileURL(notes + "/Sub/Deep/c.md")), QStringLiteral("Sub/Deep/c.md"));
    // The root and paths outside it have no relative form, so the full path comes back.
    EXPECT_EQ(workspace->relativePath(FileURL(notes)), notes);
    EXPECT_EQ(workspace->relativePath(FileURL(path("notes-old/a.md"))), path("notes-old/a.md"));
}

TEST_F(WorkspacePaths, DestinationsAreSpelledUnderTheRoot)
{
    EXPECT_EQ(workspace->directoryDestination(FileURL(notes)), std::optional(FileURL(notes)));
    EXPECT_EQ(workspace->directoryDestination(FileURL(link + "/Sub")), std::optional(FileURL(notes + "/Sub")));
    // A file, a folder outside and a missing folder are refused as destinations.
    EXPECT_EQ(workspace->directoryDestination(FileURL(notes + "/a.md")), std::nullopt);
    EXPECT_EQ(workspace->directoryDestination(FileURL(path("notes-old"))), std::nullopt);
    EXPECT_EQ(workspace->directoryDestination(FileURL(notes + "/Missing")), std::nullopt);

    EXPECT_EQ(workspace->creationDirectory(), std::optional(FileURL(notes)));
    // A selected note stands for the folder it is in, and a selected folder for itself.
    workspace->select(FileURL(notes + "/Sub/b.md"));
    EXPECT_EQ(workspace->creationDirectory(), std::optional(FileURL(notes + "/Sub")));
    workspace->select(FileURL(notes + "/Sub/Deep"));
    EXPECT_EQ(workspace->creationDirectory(), std::optional(FileURL(notes + "/Sub/Deep")));
    // A selection outside the workspace, or in a folder that does not exist, falls back to the
    // root.
    workspace->select(FileURL(path("notes-old/a.md")));
    EXPECT_EQ(workspace->creationDirectory(), std::optional(FileURL(notes)));
    workspace->select(FileURL(notes + "/Gone/x.md"));
    EXPECT_EQ(workspace->creationDirectory(), std::optional(FileURL(notes)));
}

TEST_F(WorkspacePaths, UniqueNames)
{
    // No rescan follows, so taken names have to be found on disk and not among the scanned notes.
    add("notes/Plan.md");
    add("notes/Plan 2.md");
    add("notes/Untitled.md");
    add("notes/Sub/Plan.md");
    struct Case {
        QString base;
        QString extension;
        std::optional<FileURL> folder;
        QString name;
    };
    // The base is trimmed, a blank one becomes "Untitled", and numbering starts at 2. With Plan.md
    // and Plan 2.md taken the first row gives Plan 3.md, while Sub holds just Plan.md and gives
    // Plan 2.md. The extension is part of the comparison: "Plan" is free beside Plan.md, but "Sub"
    // collides with the folder.
    const Case cases[] = {
        {" Plan \n", "md", std::nullopt, "Plan 3.md"},
        {"Plan", "md", FileURL(notes + "/Sub"), "Plan 2.md"},
        {"", "md", std::nullopt, "Untitled 2.md"},
        {"  ", "txt", std::nullopt, "Untitled.txt"},
        {"Plan", "", std::nullopt, "Plan"},
        {"Sub", "", std::nullopt, "Sub 2"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(workspace->uniqueName(row.base, row.extension, row.folder), row.name) << row.base.toStdString();
}

TEST_F(WorkspacePaths, WikiNamesInTwoPasses)
{
    add("notes/Road Map.md");
    add("notes/plan.md");
    add("notes/Z/PLAN.md");
    add("notes/my-note.md");
    // Wiki names are looked up among scanned notes, so the new files need a scan first.
    workspace->rescan();
    EXPECT_TRUE(workspace->wikiNames().contains("Road Map"));
    struct Case {
        QString name;
        std::optional<QString> relative;
    };
    // Case is ignored. The second pass reads hyphens in the asked name as spaces, so "road-map"
    // finds "Road Map"; the reverse does not hold, and "my note" misses my-note.md. The asked name
    // is not trimmed either.
    const Case cases[] = {
        {"PLAN", "Z/PLAN.md"}, // the first in tree order: folders before notes
        {"road-map", "Road Map.md"}, {"ROAD MAP", "Road Map.md"}, {"my note", std::nullopt},
        {"my-note", "my-note.md"},   {" plan", std::nullopt},     {"unknown", std::nullopt},
    };
    for (const Case& row : cases) {
        const auto found = workspace->urlForWikiName(row.name);
        EXPECT_EQ(found ? std::optional(workspace->relativePath(*found)) : std::nullopt, row.relative)
            << row.name.toStdString();
    }

    // The exact pass wins over the hyphen pass wherever the notes stand.
    add("notes/A/road-map.md");
    workspace->rescan();
    // Until A/road-map.md was added, this same name led to Road Map.md.
    EXPECT_EQ(workspace->relativePath(*workspace->urlForWikiName("road-map")), QStringLiteral("A/road-map.md"));
}
