// The file tree's flattening and where drops land: pure tables over small
// trees built in memory.

#include <Kelvo/Sidebar/SidebarDrop.h>
#include <Kelvo/Sidebar/SidebarTreeRow.h>

#include <QtCore/QMimeData>

#include <gtest/gtest.h>

using Editor::WorkspaceNode;
using Kelvo::SidebarDropZone;
using Platform::FileURL;

namespace {

FileURL at(const QString& relative)
{
    return FileURL::fromPath(QStringLiteral("/w/") + relative);
}
WorkspaceNode note(const QString& relative)
{
    return WorkspaceNode(at(relative), false);
}
// The children come by value and are moved into the node, so nested calls build the tree from the
// leaves up.
WorkspaceNode folder(const QString& relative, QList<WorkspaceNode> children)
{
    return WorkspaceNode(at(relative), true, false, std::move(children));
}

// The workspace of the design's example: folder a holds folder b (with a
// note of its own) and note n; note m sits beside a.
WorkspaceNode example()
{
    // The root's last path component is w, which is why the rows of a and m.md are dumped with
    // parent "w".
    return WorkspaceNode(FileURL::fromPath("/w"), true, false,
                         {folder("a", {folder("a/b", {note("a/b/deep.md")}), note("a/n.md")}), note("m.md")});
}

// "name depth parent next flags": one line per row, so a table reads as the list does.
QStringList dump(const QList<Kelvo::SidebarTreeRow>& rows)
{
    // An open folder a followed by m.md gives "a 0 w m.md open". A row with no next item shows
    // "-", and the flags bring their own leading space, so a closed, unselected row ends right
    // after the next field.
    QStringList lines;
    for (const auto& row : rows)
        lines.append(QStringLiteral("%1 %2 %3 %4%5%6")
                         .arg(row.node.url.lastPathComponent())
                         .arg(row.depth)
                         .arg(row.parent.lastPathComponent(),
                              row.next ? row.next->lastPathComponent() : QStringLiteral("-"),
                              row.isExpanded ? QStringLiteral(" open") : QString(),
                              row.isSelected ? QStringLiteral(" selected") : QString()));
    return lines;
}

} // namespace

// The next field names the following sibling, not the row drawn beneath: with b open, deep.md is
// listed directly under b, yet b's next is still n.md. The last child of a folder has no next.
TEST(SidebarTreeRows, FlattenDepthFirstByExpansionFilterAndSelection)
{
    struct Case {
        const char* name;
        bool filtering;
        // Holds absolute paths, since the predicate below looks up url.path(); "a" alone would
        // match no folder.
        QSet<QString> expanded;
        std::optional<FileURL> selection;
        QStringList rows;
    };
    const Case cases[] = {
        {"a open, b closed",
         false,
         {"/w/a"},
         std::nullopt,
         {"a 0 w m.md open", "b 1 a n.md", "n.md 1 a -", "m.md 0 w -"}},
        {"nothing open", false, {}, std::nullopt, {"a 0 w m.md", "m.md 0 w -"}},
        // A filter opens every listed folder whatever the expanded set says.
        {"filtering",
         true,
         {},
         std::nullopt,
         {"a 0 w m.md open", "b 1 a n.md open", "deep.md 2 b -", "n.md 1 a -", "m.md 0 w -"}},
        // The selection is compared standardized: another spelling marks the same row, once.
        {"selection spelled otherwise",
         false,
         {"/w/a"},
         FileURL::fromPath("/w/a/./b/"),
         {"a 0 w m.md open", "b 1 a n.md selected", "n.md 1 a -", "m.md 0 w -"}},
        {"selection hidden in a closed folder", false, {}, at("a/n.md"), {"a 0 w m.md", "m.md 0 w -"}},
    };
    for (const auto& c : cases) {
        // In the filtering case the set is empty, so this predicate answers false for each folder
        // and the open rows can only come from the filter flag.
        const auto rows = Kelvo::SidebarTreeRows::flatten(
            example(), c.filtering, c.selection, [&](const FileURL& url) { return c.expanded.contains(url.path()); });
        EXPECT_EQ(dump(rows), c.rows) << c.name;
    }
    // Without a root there is nothing to list, even with a predicate that calls every folder open.
    EXPECT_TRUE(Kelvo::SidebarTreeRows::flatten(std::nullopt, false, std::nullopt, [](const FileURL&) {
                    return true;
                }).isEmpty());
}

// A note splits at 15: 14.9 is before, 15 is after. A closed folder has three bands: 7.4 is
// before, 7.5 and 22.5 both still count as inside, and 22.6 is after. These edges fit halves and
// quarters of a row 30 high.
TEST(SidebarDrop, ZoneAtTheBoundaryHeights)
{
    struct Case {
        double y;
        bool folder;
        bool expanded;
        SidebarDropZone zone;
    };
    const Case cases[] = {
        {14.9, false, false, SidebarDropZone::before},
        {15, false, false, SidebarDropZone::after},
        {0, false, false, SidebarDropZone::before},
        {29.9, false, false, SidebarDropZone::after},
        {7.4, true, false, SidebarDropZone::before},
        {7.5, true, false, SidebarDropZone::inside},
        {22.5, true, false, SidebarDropZone::inside},
        {22.6, true, false, SidebarDropZone::after},
        // An open folder's lower part means inside: its children follow it.
        {29, true, true, SidebarDropZone::inside},
        {7.4, true, true, SidebarDropZone::before},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Kelvo::SidebarDrop::zone(c.y, c.folder, c.expanded), c.zone)
            << "y=" << c.y << " folder=" << c.folder << " expanded=" << c.expanded;
}

// The row dropped on is a/b in folder a. Before names the row itself as the item to land in front
// of, after names the row's next sibling, and inside makes the row the destination folder and
// ignores the sibling.
TEST(SidebarDrop, EachZoneHandsOnItsDestination)
{
    const QList<FileURL> dropped{FileURL::fromPath("/elsewhere/x.md")};
    struct Case {
        SidebarDropZone zone;
        std::optional<FileURL> next;
        // Its values are the dropped URLs, the destination folder, the item to land in front of,
        // and whether a position was meant. No item with true is the end of the folder; no item
        // with false is no position at all.
        Kelvo::SidebarDropRequest request;
    };
    const Case cases[] = {
        {SidebarDropZone::before, at("a/n.md"), {dropped, at("a"), at("a/b"), true}},
        {SidebarDropZone::after, at("a/n.md"), {dropped, at("a"), at("a/n.md"), true}},
        // After the last item of a folder: its end, still positioned.
        {SidebarDropZone::after, std::nullopt, {dropped, at("a"), std::nullopt, true}},
        {SidebarDropZone::inside, at("a/n.md"), {dropped, at("a/b"), std::nullopt, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Kelvo::SidebarDrop::request(c.zone, at("a/b"), at("a"), c.next, dropped), c.request)
            << Kelvo::caseName(c.zone).toStdString();
}

TEST(SidebarDrop, DroppedItemsKeepTheirOrderAndWebLinksAreLeftOut)
{
    // Four URLs go in and three come out: the web link is skipped without disturbing the order,
    // and the name with a space comes through whole.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/a/one.md"), QUrl("https://example.org/two"), QUrl::fromLocalFile("/a/three.md"),
                  QUrl::fromLocalFile("/a/four folder")});
    EXPECT_EQ(Kelvo::SidebarDrop::fileURLs(data),
              (QList<FileURL>{FileURL::fromPath("/a/one.md"), FileURL::fromPath("/a/three.md"),
                              FileURL::fromPath("/a/four folder")}));
    // The text spells an absolute path, but text alone is not a list of URLs, so it is turned
    // down.
    QMimeData text;
    text.setText("/a/one.md");
    EXPECT_FALSE(Kelvo::SidebarDrop::accepts(text));
}

TEST(SidebarDropTrace, OnlyTheExactValueOneTurnsItOn)
{
    using Kelvo::SidebarDropTrace::enabledFor;
    EXPECT_TRUE(enabledFor(QByteArray("1")));
    // "01" and "1 " show that the value is neither parsed as a number nor trimmed before it is
    // compared.
    for (const char* value : {"true", "01", "", "1 ", "yes"})
        EXPECT_FALSE(enabledFor(QByteArray(value))) << value;
    EXPECT_FALSE(enabledFor(std::nullopt));
}
