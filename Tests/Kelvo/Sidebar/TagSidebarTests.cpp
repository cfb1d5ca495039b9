// The tag sidebar: the tree's rows and reveal as tables, and the view over
// real rescans of the state's tag index.

#include "Kelvo/Sidebar/SidebarTestFixture.h"

#include <Kelvo/Sidebar/Tags/TagSidebarView.h>
#include <Kelvo/Sidebar/Tags/TagTree.h>

using namespace KelvoSidebarTest;
using Editor::TagIndex;

namespace {

TagIndex::Node node(const QString& name, QList<TagIndex::Node> children = {})
{
    TagIndex::Node made;
    made.name = name;
    made.title = name.section('/', -1);
    made.depth = name.count('/');
    made.children = std::move(children);
    return made;
}

QStringList tagNames(const QList<Kelvo::TagTreeEntry>& rows)
{
    QStringList lines;
    for (const auto& row : rows)
        lines.append(QString(row.depth * 2, ' ') + row.node.name);
    return lines;
}

} // namespace

TEST(TagTree, RowsRevealAndSelection)
{
    const QList<TagIndex::Node> tree{node("a", {node("a/b", {node("a/b/c")})}), node("z")};
    struct Case {
        QSet<QString> expanded;
        QStringList rows;
    };
    const Case cases[] = {
        {{}, {"a", "z"}},
        {{"a"}, {"a", "  a/b", "z"}},
        {{"a", "a/b"}, {"a", "  a/b", "    a/b/c", "z"}},
        // Expanded below a collapsed tag stays hidden (and stays expanded).
        {{"a/b"}, {"a", "z"}},
        // A leaf cannot open.
        {{"z"}, {"a", "z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagNames(Kelvo::TagTree::rows(tree, c.expanded)), c.rows);

    const std::pair<std::optional<QString>, QSet<QString>> reveals[] = {
        {QString("a/b/c"), {"a", "a/b"}},
        {QString("a//b"), {"a"}},
        {QString("top"), {}},
        {QString("/x/"), {}},
        {std::nullopt, {}},
    };
    for (const auto& [tag, expanded] : reveals) {
        QSet<QString> set;
        Kelvo::TagTree::reveal(tag, set);
        EXPECT_EQ(set, expanded) << tag.value_or("none").toStdString();
    }

    using Kelvo::TagTree::keptSelection;
    EXPECT_EQ(keptSelection(QString("gone"), {"other"}), std::nullopt);
    EXPECT_EQ(keptSelection(QString("gone"), {}), QString("gone")) << "a scan without tags keeps the selection";
    EXPECT_EQ(keptSelection(QString("kept"), {"kept"}), QString("kept"));
}

TEST_F(SidebarTest, TagRevealAndSelectionFollowRescans)
{
    makeFile("Plan.md", "#projects/2024/q1 and #projects");
    makeFile("Home.md", "#home");
    openSidebar();
    const auto rescan = [&] {
        sidebar->actions().refreshTags();
        advance(0.5);
        ASSERT_TRUE(waitFor([&] { return !state->tags().isScanning(); }));
        settle();
    };

    state->sidebar().setMode(Editor::SidebarMode::tags);
    auto* tags = sidebar->tagSidebar();
    ASSERT_NE(tags, nullptr);
    // Coming on screen with no tags asks for a scan.
    advance(0.5);
    ASSERT_TRUE(waitFor([&] { return !state->tags().names().isEmpty() && !state->tags().isScanning(); }));
    settle();
    EXPECT_FALSE(tags->showsEmptyState());

    // Selected elsewhere: its ancestors open, its notes show.
    state->sidebar().setSelectedTag("projects/2024/q1");
    EXPECT_EQ(tags->expanded(), (QSet<QString>{"projects", "projects/2024"}));
    EXPECT_TRUE(tagNames(tags->rows()).contains("    projects/2024/q1"));
    ASSERT_NE(tags->notesList(), nullptr);
    EXPECT_EQ(tags->notesList()->notes().size(), 1);
    EXPECT_EQ(tags->notesList()->countText(), "1");

    // A click on another row selects it; the chevron only toggles.
    const int homeRow = int(tagNames(tags->rows()).indexOf("home"));
    tags->click(homeRow, true);
    EXPECT_EQ(state->sidebar().selectedTag(), "projects/2024/q1");
    tags->click(homeRow, false);
    EXPECT_EQ(state->sidebar().selectedTag(), "home");

    // A rescan that loses the tag clears the selection; one without any tag keeps it.
    state->sidebar().setSelectedTag("projects/2024/q1");
    makeFile("Plan.md", "#home only now");
    rescan();
    EXPECT_EQ(state->sidebar().selectedTag(), std::nullopt);
    state->sidebar().setSelectedTag("home");
    makeFile("Plan.md", "none");
    makeFile("Home.md", "none at all");
    rescan();
    EXPECT_EQ(state->sidebar().selectedTag(), "home");
    EXPECT_TRUE(tags->showsEmptyState());
    EXPECT_EQ(tags->notesList(), nullptr);
}
