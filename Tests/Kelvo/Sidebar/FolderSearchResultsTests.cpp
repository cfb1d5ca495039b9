// The folder search's result list as rows, over real searches of a small
// temporary folder, and which match ranges get marked.

#include "Support/Waiting.h"

#include <Kelvo/Sidebar/FolderSearch/FolderSearchResults.h>
#include <Kelvo/Sidebar/FolderSearch/FolderSearchRows.h>

#include <Editor/Model/WorkspaceTree.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using Editor::FolderSearchModel;
using Platform::FileURL;

namespace {

// Runs the real search model over a temporary folder and compares its rows as short strings. A
// test writes files, calls searchFor() and reads shown(); the model lists the folder through the
// two closures set in SetUp, so the files must be written before the search that should find them.
class FolderSearchResultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        search = std::make_unique<FolderSearchModel>(clock);
        const FileURL root = FileURL::fromPath(folder.path());
        // The tree is built afresh on every call, so files that a test writes after SetUp are
        // still found. The root is captured by value because the local variable is gone by then.
        search->listFiles = [root] {
            QList<Editor::WorkspaceFile> files;
            for (const auto& node : Editor::WorkspaceTree::files(Editor::WorkspaceTree::build(root)))
                files.append(Editor::WorkspaceFile(node.url, Editor::WorkspaceFile::relativePathOf(node.url, root)));
            return files;
        };
        search->listFolders
            = [root] { return Editor::WorkspaceFolder::listing(Editor::WorkspaceTree::build(root), root); };
    }

    void write(const QString& relative, const QByteArray& bytes)
    {
        // QFile does not create missing parent folders, so they are made first; "Orchard/Orchard
        // Notes/x.md" needs two of them.
        QDir().mkpath(QFileInfo(folder.filePath(relative)).path());
        QFile file(folder.filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Searches now and waits, bounded, for the thread pool's answer.
    void searchFor(const QString& query)
    {
        // The query has to be set before run(), which starts the search without the test having to
        // move the manual clock.
        search->setQuery(query);
        search->run();
        KelvoTest::waitUntil([this] { return !search->isSearching(); });
        // The wait may run out, so the end of the search is checked separately. A failed ASSERT
        // leaves only this helper, not the test that called it.
        ASSERT_FALSE(search->isSearching());
    }

    // Each row becomes one string: a header or footer with its count, "d:" and a folder's path,
    // "f:" and a note's path, a hit's id, or "more" with the number of hits left out.
    QStringList shown() const
    {
        QStringList lines;
        for (const auto& row : Kelvo::FolderSearchRows::rows(*search))
            lines.append(Kelvo::FolderSearchRows::describe(row));
        return lines;
    }

    // The row ids of the first hits of a note.
    QStringList hitIDs(int file, int count) const
    {
        QStringList ids;
        // The caller must not ask for more hits than the note has, because the list is indexed
        // without a check.
        const auto& result = search->result().files[file];
        for (int i = 0; i < count; ++i)
            ids.append(FolderSearchModel::id(result.file, result.hits[i]));
        return ids;
    }

    // Declared first and so destroyed last: the folder is still there while the search model is
    // torn down.
    QTemporaryDir folder;
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    std::unique_ptr<FolderSearchModel> search;
};

} // namespace

TEST_F(FolderSearchResultsTest, RowsFollowTheResultFoldingAndShowingMore)
{
    write("Orchard/Orchard Notes/x.md", "nothing here");
    write("apples.md", "apple one\napple two\napple three\napple four\n");
    write("three.md", "apple\napple\napple\n");

    // Folders only: the names scope matches the folders and no note.
    search->setScope(Editor::WorkspaceSearchScope::names);
    searchFor("orchard");
    // Both folder names contain the word, which gives the count of 2. The note x.md gets no row,
    // as its name does not match.
    EXPECT_EQ(shown(), (QStringList{"header Folders 2", "d:Orchard", "d:Orchard/Orchard Notes"}));

    search->setScope(Editor::WorkspaceSearchScope::contents);
    searchFor("apple");
    ASSERT_EQ(search->result().files.size(), 2);
    // The order of the two notes in the result is not taken for granted, so the test looks up
    // which one has four hits and builds the expected rows to suit.
    const int four = search->result().files[0].file.name == "apples" ? 0 : 1;
    const QString fourKey = search->result().files[four].file.relativePath;
    QStringList expected{"header Notes 2"};
    // Four content hits: three rows and "Show 1 more"; three hits show whole.
    for (int file = 0; file < 2; ++file) {
        expected.append("f:" + search->result().files[file].file.relativePath);
        // Both notes show exactly three hit rows: for three.md that is all of them, for apples.md
        // the first three of four.
        expected += hitIDs(file, 3);
        if (file == four)
            expected.append("more 1");
    }
    EXPECT_EQ(shown(), expected);

    auto& result = search->result().files[four];
    search->showAllHits(result);
    // The fourth hit's id was hidden behind "more 1" until now, so its presence shows that the
    // list was really extended.
    EXPECT_TRUE(shown().contains(hitIDs(four, 4).last()));
    EXPECT_FALSE(shown().contains("more 1"));

    // Folding hides the hit rows; the highlight on one moves to its note.
    search->setHighlightedID(hitIDs(four, 1).first());
    search->toggleCollapsed(search->result().files[four]);
    EXPECT_EQ(search->highlightedID(), "f:" + fourKey);
    EXPECT_FALSE(shown().contains(hitIDs(four, 1).first()));
    EXPECT_TRUE(shown().contains("f:" + fourKey));
}

TEST_F(FolderSearchResultsTest, MessagesAndTheTruncationFooter)
{
    QByteArray many;
    // 450 matching lines in a single note are enough to make the search stop early, which the
    // isTruncated check below confirms.
    for (int line = 0; line < 450; ++line)
        many += "pear\n";
    write("many.md", many);

    search->setRegularExpression(true);
    // An unclosed group is not a valid pattern, so the search ends with an error message instead
    // of a result.
    searchFor("(");
    const auto error = Kelvo::FolderSearchRows::message(*search);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title, "Invalid regular expression");
    EXPECT_TRUE(error->hint && !error->hint->isEmpty());

    // Must be switched off again, or the next queries would be read as patterns too.
    search->setRegularExpression(false);
    searchFor("nothing-matches-this");
    EXPECT_EQ(
        Kelvo::FolderSearchRows::message(*search),
        (Kelvo::FolderSearchMessage{"No Results", QStringLiteral("Separate keywords with spaces; quote a phrase.")}));

    searchFor("pear");
    EXPECT_FALSE(Kelvo::FolderSearchRows::message(*search));
    ASSERT_TRUE(search->result().isTruncated);
    // The footer is compared with the result's own hit count, so the test does not depend on the
    // limit at which a search is cut off.
    EXPECT_EQ(shown().last(), "footer " + QString::number(search->result().hitCount));
}

TEST_F(FolderSearchResultsTest, ClicksHighlightThenActivate)
{
    write("Orchard/pear.md", "pear tree\n");
    QStringList opened;
    // Notes down each opening as name and line, such as "pear@1", so one string shows which hit
    // was activated.
    search->openHit = [&](const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit) {
        opened.append(file.name + "@" + QString::number(hit.line));
    };
    QList<FileURL> revealed;
    search->revealInTree = [&](const FileURL& url) { revealed.append(url); };
    searchFor("pear");
    Kelvo::FolderSearchResults view(*search, Editor::KelvoTheme());
    const auto& rows = view.listModel().rows();
    // Looks up the row anew for every click, because folding changes the row numbers. value()
    // throws if the id has no row, which ends the test instead of clicking a wrong one.
    const auto at = [&](const QString& id) { return view.listModel().indexOf(id).value(); };
    const auto& file = search->result().files[0];

    view.click(at("f:" + file.file.relativePath));
    EXPECT_EQ(search->highlightedID(), "f:" + file.file.relativePath);
    view.click(at(FolderSearchModel::id(file.file, file.hits.last())));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), "pear@1");
    // The chevron folds without touching the highlight.
    search->setHighlightedID(std::nullopt);
    // The second argument marks the click as one on the chevron. The highlight was cleared just
    // before, so any change to it would be noticed.
    view.click(at("f:" + file.file.relativePath), true);
    EXPECT_TRUE(search->collapsed().contains(file.file.relativePath));
    EXPECT_EQ(search->highlightedID(), std::nullopt);

    // The test owns the menu and deletes it through the pointer. It is never shown: the action is
    // found by its object name and triggered directly.
    std::unique_ptr<QMenu> menu(view.contextMenu(at("f:" + file.file.relativePath)));
    menu->findChild<QAction*>("Show in Folder Tree")->trigger();
    EXPECT_EQ(revealed, QList<FileURL>{file.file.url});
    EXPECT_FALSE(rows.isEmpty());

    // Choosing the scope already chosen asks for a search again.
    view.chip(Editor::WorkspaceSearchScope::all)->click();
    EXPECT_TRUE(search->isActive());
}

TEST(FolderSearchMarks, RangesThatDoNotFitStayUnmarked)
{
    using Platform::TextRange;
    // "Meeting notes" is 13 units long, so {8, 5} ends exactly at the end and is marked, while {8,
    // 6} would end at 14. The emoji takes units 1 and 2, so {1, 1} would stop in its middle and
    // {1, 2} covers it whole.
    struct Case {
        const char16_t* text;
        TextRange range;
        bool marked;
    };
    const Case cases[] = {
        {u"Meeting notes", {8, 5}, true},   {u"Meeting notes", {8, 6}, false}, // ends past the text
        {u"Meeting notes", {3, 0}, false},                                     // empty
        {u"Meeting notes", {-1, 2}, false}, {u"a\U0001F600b", {1, 1}, false},  // splits a surrogate pair
        {u"a\U0001F600b", {1, 2}, true},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Kelvo::FolderSearchRows::markable(text, {c.range}).size(), c.marked ? 1 : 0)
            << text.toStdString() << " " << c.range.location << "+" << c.range.length;
    }
}

// A hit's line too long for its row shows the part around the first mark:
// cut before it ("…") when the mark would fall past the edge, cut at the
// end, never inside a character. One unit of width per UTF-16 unit here.
TEST(FolderSearchMarks, ASnippetShowsTheFirstMark)
{
    using Kelvo::FolderSearchRows::Snippet;
    using Platform::TextRange;
    // "river" starts at 53 and the whole line has 63 units; "quick" starts at 4 and "fox" at 16.
    // The marks in the table refer to these places.
    const QString line = "The quick brown fox jumps over the lazy dog near the river bank";
    struct Case {
        const char* what;
        QString text;
        QList<TextRange> marks;
        double width;
        Snippet shown;
    };
    // Marks move with the cut. In the second row the text is cut before "the" at 49 and one unit
    // of "…" is put in front, so the mark goes from 53 to 53 - 49 + 1 = 5. In the long row the
    // text starts at 10, so 16 becomes 7, and the mark is shortened from 20 to the 16 units that
    // still fit before the closing "…".
    const Case cases[] = {
        {"fits", "a hit", {{2, 3}}, 10, {"a hit", {{2, 3}}}},
        {"a mark past the edge", line, {{53, 5}}, 24, {"\u2026the river bank", {{5, 5}}}},
        {"a mark in view", line, {{4, 5}}, 20, {"The quick brown fox\u2026", {{4, 5}}}},
        {"no mark", line, {}, 10, {"The quick\u2026", {}}},
        {"a long mark cut at the end", line, {{16, 20}}, 24, {"\u2026brown fox jumps over t\u2026", {{7, 16}}}},
        {"never half a character", QString::fromUtf16(u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"), {}, 6,
         {QString::fromUtf16(u"\U0001F600\U0001F600\u2026"), {}}},
    };
    const auto measure = [](QStringView text) { return double(text.size()); };
    for (const Case& c : cases) {
        const Snippet shown = Kelvo::FolderSearchRows::snippet(c.text, c.marks, measure, c.width);
        EXPECT_EQ(shown.text, c.shown.text) << c.what;
        EXPECT_EQ(shown.marks, c.shown.marks) << c.what;
        // The ellipses count towards the width as well. In the emoji row two characters and "…"
        // take 5 of the 6 units; the one left over stays empty, since half a character must not
        // fill it.
        EXPECT_LE(measure(shown.text), c.width) << c.what;
    }
}
