/*
 * Tests the slash menu: which entries a query finds and in what order, what the entries hold, and
 * what their commands do to a document. Ranking adds the position of the matching title or alias
 * to a penalty for the kind of match, and the lowest sum comes first. Commands are run through
 * MarkdownEditingCommands, so the block test covers the catalogue and the editing engine together.
 */
#include "Editor/Model/TestSupport.h"

#include <Editor/Search/SlashMenuCatalog.h>
#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>

#include <QtCore/QSet>

#include <algorithm>

#include <gtest/gtest.h>

using namespace Editor;
namespace Commands = MarkdownEngine::MarkdownEditorCommands;

namespace {

QStringList titles(const QList<SlashMenuItem>& items)
{
    QStringList result;
    for (const SlashMenuItem& item : items)
        result << item.title();
    return result;
}

struct RankCase {
    QString query;
    qsizetype limit;
    QStringList expected;
};

TEST(SlashMenuCatalog, RanksTheWorkedCases)
{
    // The title is position 0 and the aliases follow. An equal match adds 0, a prefix 4 and a
    // match further inside 8, and an entry takes its lowest sum. For "code", Code Block could have
    // 0 + 4 from its title, but the alias gives 1 + 0. Equal sums keep catalogue order, as the
    // three headings do for "bt".
    const QList<RankCase> cases = {
        {u""_qs,
         8,
         {u"Heading 1"_qs, u"Heading 2"_qs, u"Heading 3"_qs, u"Bulleted List"_qs, u"Numbered List"_qs, u"To-Do"_qs,
          u"Quote"_qs, u"Code Block"_qs}},
        {u" \t "_qs, 2, {u"Heading 1"_qs, u"Heading 2"_qs}},
        {u"ta"_qs, 8, {u"Table"_qs, u"To-Do"_qs}}, // title prefix 4, alias "task" 2 + 4
        {u"h1"_qs, 8, {u"Heading 1"_qs}},          // alias at index 2, equal
        {u"code"_qs, 8, {u"Code Block"_qs}},       // alias at index 1, equal: 1
        {u"bt"_qs, 8, {u"Heading 1"_qs, u"Heading 2"_qs, u"Heading 3"_qs}},
        {u"  TABLE "_qs, 8, {u"Table"_qs}},
        {u"dots"_qs, 8, {}}, // detail lines are not searched
        {u"标题"_qs, 2, {u"Heading 1"_qs, u"Heading 2"_qs}},
        // Alias "blockquote" at index 1 as a prefix (5) before two titles containing it (8).
        {u"block"_qs, 8, {u"Quote"_qs, u"Code Block"_qs, u"Math Block"_qs}},
        {u"ta"_qs, 0, {}},
    };
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(titles(SlashMenuCatalog::matches(c.query, c.limit)), c.expected);
    }
}

TEST(SlashMenuCatalog, HoldsEighteenDistinctEntriesWithTheirCommands)
{
    const auto all = SlashMenuCatalog::all();
    ASSERT_EQ(all.size(), 18);
    QSet<QString> ids;
    for (const SlashMenuItem& item : all)
        ids.insert(item.id());
    EXPECT_EQ(ids.size(), 18);
    // An id joins the raw title pattern, with %lld left in place, and a number, which tells the
    // headings apart; an entry without a number of its own, such as Table, ends in #0.
    EXPECT_EQ(all[0].id(), u"Heading %lld#1"_qs);
    EXPECT_EQ(all[1].id(), u"Heading %lld#2"_qs);
    EXPECT_EQ(all[8].id(), u"Table#0"_qs);
    EXPECT_EQ(all[1].command, MarkdownEngine::MarkdownEditorCommand(Commands::Heading{2}));
    EXPECT_EQ(all[8].command, MarkdownEngine::MarkdownEditorCommand(Commands::Table{2, 3}));
    EXPECT_EQ(all[7].detail(), u"Code with colours · ```"_qs);
    EXPECT_EQ(all[10].command, MarkdownEngine::MarkdownEditorCommand(Commands::CodeBlock{u"mermaid"_qs}));
    EXPECT_EQ(all[0].haystacks(),
              (QStringList{u"Heading 1"_qs, u"heading 1"_qs, u"h1"_qs, u"biaoti"_qs, u"bt"_qs, u"标题"_qs}));

    EXPECT_TRUE(all.last().isAppAction);
    const auto writable = SlashMenuCatalog::writable();
    EXPECT_EQ(writable.size(), 17);
    // Holds only while the app action stays last in the catalogue.
    EXPECT_EQ(writable, all.first(17));
}

// Chosen with the caret mid-line ("alpha|beta" once the "/" and its query are
// gone), an entry that makes a block puts it on lines of its own; the caret
// is shown as "|".
TEST(SlashMenuCatalog, BlockEntriesChosenMidLineStandOnLinesOfTheirOwn)
{
    struct Case {
        QString title;
        // The whole document after the edit, with the caret drawn in. In the table's first row the
        // second bar is the caret, one space into the first cell, and not a column border.
        QString after;
    };
    const Case cases[] = {
        {u"Mermaid Diagram"_qs, u"alpha\n```mermaid\n|\n```\nbeta"_qs},
        {u"Code Block"_qs, u"alpha\n```\n|\n```\nbeta"_qs},
        {u"Math Block"_qs, u"alpha\n$$\n\n$$|\nbeta"_qs},
        // After the caret's line, which stays whole.
        {u"Table"_qs,
         u"alphabeta\n\n| |    |     |     |\n| --- | --- | --- |\n|     |     |     |\n|     |     |     |\n"_qs},
        {u"Divider"_qs, u"alphabeta\n\n---\n|"_qs},
        // The caret's whole line becomes the block.
        {u"Callout"_qs, u"> [!NOTE]\n> alphabeta|"_qs},
        {u"Quote"_qs, u"> alpha|beta"_qs},
        {u"Heading 2"_qs, u"## alpha|beta"_qs},
    };
    const auto all = SlashMenuCatalog::all();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.title.toStdString());
        const auto item = std::find_if(all.begin(), all.end(),
                                       [&](const SlashMenuItem& entry) { return entry.title() == row.title; });
        ASSERT_NE(item, all.end());
        // Offset 5 with length 0 is the caret between alpha and beta. The edit returns the full
        // new text, and its selection indexes that text and not the old one.
        const auto edit = MarkdownEngine::MarkdownEditingCommands::edit(item->command, u"alphabeta"_qs,
                                                                        Platform::TextRange{5, 0}, QString());
        ASSERT_TRUE(edit.has_value());
        QString shown = edit->text;
        shown.insert(edit->selection.location, u'|');
        EXPECT_EQ(shown, row.after);
    }
}

TEST(SlashMenuCatalog, DateAndTimeTakesTheTimeWhenRanked)
{
    const QDateTime evening(QDate(2026, 3, 14), QTime(23, 30));
    const QDateTime later = evening.addSecs(3600); // after midnight
    const auto text = [](const QList<SlashMenuItem>& items) {
        // EXPECT and not ASSERT: ASSERT returns without a value, which a lambda returning QString
        // cannot do. The empty list is therefore handled by hand on the next line.
        EXPECT_EQ(items.size(), 1);
        const auto* insert = items.isEmpty() ? nullptr : items[0].command.as<Commands::InsertText>();
        return insert ? insert->text : QString();
    };
    const QString first = text(SlashMenuCatalog::matches(u"date"_qs, 1, evening));
    // The items are built for 23:30 on the 14th and ranked at 00:30 on the 15th; the inserted text
    // has to follow the time given to rank.
    const QString second = text(SlashMenuCatalog::rank(SlashMenuCatalog::all(evening), u"date"_qs, 1, later));
    EXPECT_EQ(first, SlashMenuCatalog::dateAndTimeText(evening));
    EXPECT_EQ(second, SlashMenuCatalog::dateAndTimeText(later));
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.contains(u"2026"_qs)) << first.toStdString();
    EXPECT_TRUE(first.contains(u"14"_qs) && second.contains(u"15"_qs));
}

} // namespace
