/*
 * Parses short notes and checks the block list, the ids and the lookups by location against
 * hand-counted positions. Ids are tested as one growing sequence shared by parses, threads and
 * blocks made by hand, while the values inside a document must not depend on them. Some tests
 * build spans and tokens directly, so the queries are checked apart from the parser that normally
 * supplies them. The last test feeds very long or deep input and checks exact counts.
 */
#include "ParserTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

namespace {

using namespace ParserTest;

// Yields 11 blocks, a number that the size check and the thread test's total both rely on, so a
// change here must be carried to them.
const QString sampleNote = QStringLiteral(
    "---\ntitle: x\n---\n# Heading\n\nText with *words*.\n\n> quoted\n> lines\n\n- one\n  - two\n\n"
    "| a | b |\n|---|---|\n| 1 | 2 |\n\n```swift\nlet x = 1\n```\n\n$$\nx^2\n$$\n\n:: note\n[^1]: foot\n");

TEST(Document, EmptyText)
{
    const MarkdownDocument document = MarkdownDocument::parse(QString());
    EXPECT_TRUE(document.blocks().isEmpty());
    EXPECT_TRUE(document.inlines().isEmpty());
    EXPECT_TRUE(document.outline().isEmpty());
    EXPECT_TRUE(document.wikiLinks().isEmpty());
    EXPECT_TRUE(document.footnoteReferences().isEmpty());
    EXPECT_EQ(MarkdownDocument::plainText(QString()), QString());
    // Even location 0 has no block when the text is empty.
    EXPECT_FALSE(document.block(0));
}

TEST(Document, ReparsingGivesEqualBlocksWithNewLargerIds)
{
    const MarkdownDocument first = MarkdownDocument::parse(sampleNote);
    const MarkdownDocument second = MarkdownDocument::parse(sampleNote);
    EXPECT_EQ(describe(first), describe(second));
    // The list is flat: the nested item is a block of its own, while the two quoted lines join
    // into one paragraph.
    EXPECT_EQ(kinds(sampleNote), (std::vector<std::string>{"frontMatter", "heading(1)", "paragraph", "paragraph",
                                                           "item(-)", "item(-)", "table(2x2)", "fence(swift,closed)",
                                                           "latex", "directive(note)", "footnote(1)"}));
    ASSERT_EQ(first.blocks().size(), 11);
    for (qsizetype i = 0; i < first.blocks().size(); ++i) {
        EXPECT_EQ(first.blocks()[i]->kind(), second.blocks()[i]->kind());
        // Ids grow within a parse, so the last id of the first parse is its largest; being above
        // it puts a block above the whole first parse.
        EXPECT_GT(second.blocks()[i]->id(), first.blocks().last()->id());
        if (i > 0) {
            EXPECT_GT(first.blocks()[i]->id(), first.blocks()[i - 1]->id());
        }
    }
    EXPECT_EQ(first.text(), sampleNote);
    EXPECT_EQ(first.options(), MarkdownParseOptions());
}

// A parse takes its blocks' ids a run at a time: a note of more blocks than
// a run holds must still number them in text order, every parse above the
// one before, and a block made between parses above both.
TEST(Document, IdsGrowAcrossRunsOfManyBlocks)
{
    const QString note = QStringLiteral("para\n\n# head\n\n").repeated(400);
    const MarkdownDocument first = MarkdownDocument::parse(note);
    const MarkdownBlock between(MarkdownBlockKinds::Paragraph{}, Platform::TextRange{0, 1});
    const MarkdownDocument second = MarkdownDocument::parse(note);
    // Each repeat gives one paragraph and one heading, so 400 repeats make 800 blocks.
    ASSERT_EQ(first.blocks().size(), 800);
    for (const MarkdownDocument* document : {&first, &second})
        for (qsizetype i = 1; i < document->blocks().size(); ++i)
            ASSERT_GT(document->blocks()[i]->id(), document->blocks()[i - 1]->id()) << i;
    EXPECT_GT(between.id(), first.blocks().last()->id());
    EXPECT_GT(second.blocks().first()->id(), between.id());
}

TEST(Document, EightThreadsNeverShareABlockId)
{
    constexpr int threadCount = 8;
    constexpr int parsesPerThread = 200;
    // Sized before any thread starts, and each thread appends only to its own list, so the outer
    // vector never moves and no lock is needed. The lists are read after the joins.
    std::vector<std::vector<qint64>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < parsesPerThread; ++i) {
                const MarkdownDocument document = MarkdownDocument::parse(sampleNote);
                for (const MarkdownBlockPointer& block : document.blocks())
                    ids[t].push_back(block->id());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<qint64> unique;
    size_t total = 0;
    for (const std::vector<qint64>& list : ids) {
        // Within one thread ids only grow.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        unique.insert(list.begin(), list.end());
        total += list.size();
    }
    // 8 threads, 200 parses each and 11 blocks a parse make 17600 ids. The set drops duplicates,
    // so it matches this total only if no two blocks share an id.
    EXPECT_EQ(total, size_t(threadCount * parsesPerThread * 11));
    EXPECT_EQ(unique.size(), total);
}

TEST(Document, BlockAtLocation)
{
    const MarkdownDocument document = MarkdownDocument::parse(QStringLiteral("a\n\n# b\n"));
    ASSERT_EQ(document.blocks().size(), 2);
    // The text has "a" at 0, line feeds at 1 and 2, "# b" from 3 to 5 and a last line feed at 6.
    // Location 7 is the end of the text and belongs to no block.
    EXPECT_EQ(document.block(0), document.blocks()[0]);
    EXPECT_EQ(document.block(1), document.blocks()[0]); // its line feed
    EXPECT_FALSE(document.block(2));                    // the blank line
    EXPECT_EQ(document.block(5), document.blocks()[1]);
    EXPECT_FALSE(document.block(7));
}

TEST(Document, DerivedBlockValues)
{
    const MarkdownDocument document = MarkdownDocument::parse(QStringLiteral("## Two\n```py run\nx\n```\ntext"));
    ASSERT_EQ(document.blocks().size(), 3);
    const MarkdownBlock& heading = *document.blocks()[0];
    EXPECT_EQ(heading.headingLevel(), 2);
    EXPECT_FALSE(heading.language());
    // The content starts after "## ", two marks and a space.
    EXPECT_EQ(heading.firstLineContentStart(), 3);
    EXPECT_FALSE(heading.isBlockquoteKind());
    EXPECT_TRUE(heading.children().isEmpty());
    const MarkdownBlock& fence = *document.blocks()[1];
    // The language is the first word of the info string; the info itself keeps "py run" in full.
    EXPECT_EQ(fence.language(), QStringLiteral("py"));
    EXPECT_EQ(fence.kind().as<MarkdownBlockKinds::Fence>()->info, QStringLiteral("py run"));
    EXPECT_FALSE(fence.headingLevel());
    EXPECT_EQ(document.blocks()[2]->inlines().size(), 1); // one text span

    // Without a content range the content is the whole range.
    const MarkdownBlock made(MarkdownBlockKinds::Paragraph{}, Platform::TextRange{3, 4});
    EXPECT_EQ(made.contentRange(), (Platform::TextRange{3, 4}));
    // A block made by hand draws its id from the same growing sequence as parsed ones.
    EXPECT_GT(made.id(), document.blocks().last()->id());
}

// Builds a text span whose content fills its range, with no markers. Children take locations in
// the whole text, not relative to their parent.
MarkdownInline span(Platform::TextRange range, MarkdownInlineList children = {})
{
    MarkdownInline inline_;
    inline_.kind = MarkdownInlineKinds::Text{};
    inline_.range = range;
    inline_.contentRange = range;
    inline_.children = std::move(children);
    return inline_;
}

TEST(Document, InlinesAndTokenAtLocation)
{
    const MarkdownDocument document = MarkdownDocument::parse(QStringLiteral("abcdefghij\n\nklm"));
    ASSERT_EQ(document.blocks().size(), 2);
    // The inline parser fills these; here they are set by hand to test the queries.
    document.blocks()[1]->setInlines({span({12, 3})});
    // The second block was given its spans first, so the order checked below cannot come from the
    // order of these calls.
    document.blocks()[0]->setInlines({span({0, 10}, {span({0, 4}), span({5, 0}), span({6, 3})})});

    QList<Platform::TextRange> order;
    for (const MarkdownInline& inline_ : document.inlines())
        order.append(inline_.range);
    // Outer before inner at equal locations; sorted by location across blocks.
    EXPECT_EQ(ranges(order), QStringLiteral("[0+10 0+4 5+0 6+3 12+3]"));

    // A token is the innermost span holding the location, with the end excluded. The child 0+4
    // holds 1 but not 4, which falls to the outer 0+10; location 10 is past that one too.
    EXPECT_EQ(document.token(1)->range, (Platform::TextRange{0, 4}));
    EXPECT_EQ(document.token(4)->range, (Platform::TextRange{0, 10}));
    EXPECT_EQ(document.token(5)->range, (Platform::TextRange{0, 10})); // empty spans hold nothing
    EXPECT_EQ(document.token(13)->range, (Platform::TextRange{12, 3}));
    EXPECT_FALSE(document.token(10));
}

TEST(Document, PlainTextWithoutSpansIsTheInputWithSpaces)
{
    EXPECT_EQ(MarkdownDocument::plainText(QStringLiteral("a\nb")), QStringLiteral("a b"));
}

TEST(Document, StandaloneTokens)
{
    // With no content range given and no markers, the table stands alone over all of 0+5. The
    // tokens below do not: one has a marker range, one is bold, and one has content 1+3 that is
    // narrower than its range.
    const MarkdownToken table(MarkdownTokenKinds::Table{}, {0, 5});
    EXPECT_TRUE(table.isStandaloneParagraph());
    EXPECT_EQ(table.standaloneParagraphRange(), (Platform::TextRange{0, 5}));
    const MarkdownToken withMarkers(MarkdownTokenKinds::CodeBlock{}, {0, 5}, std::nullopt, {{0, 3}});
    EXPECT_FALSE(withMarkers.isStandaloneParagraph());
    const MarkdownToken bold(MarkdownTokenKinds::Bold{}, {0, 5});
    EXPECT_FALSE(bold.standaloneParagraphRange());
    const MarkdownToken narrower(MarkdownTokenKinds::ImageEmbed{}, {0, 5}, Platform::TextRange{1, 3});
    EXPECT_FALSE(narrower.isStandaloneParagraph());
}

} // namespace

namespace {

// Outside input must not make the block pass quadratic or deep.
TEST(Pathological, UnclosedOpenersAndDeepNesting)
{
    using namespace ParserTest;
    constexpr int count = 50000;

    // Each unclosed "\[" opener searches for a closer; a failed search is
    // remembered so the note stays linear.
    const MarkdownDocument latex = MarkdownDocument::parse(QStringLiteral("\\[\n\n").repeated(count));
    // No opener finds a closer, so none swallows the lines after it and each stays a block of its
    // own.
    EXPECT_EQ(latex.blocks().size(), count);

    const MarkdownDocument fences = MarkdownDocument::parse(QStringLiteral("```\n").repeated(count + 1));
    // Fence lines pair up as opener and closer: 50001 lines give 25000 closed blocks and one last
    // fence left open.
    EXPECT_EQ(fences.blocks().size(), count / 2 + 1);

    const QString quotes = QStringLiteral(">").repeated(count) + QStringLiteral(" x");
    const MarkdownDocument deep = MarkdownDocument::parse(quotes);
    ASSERT_EQ(deep.blocks().size(), 1);
    // Each ">" adds a level and a marker range of its own, even with no spaces between them.
    EXPECT_EQ(deep.blocks()[0]->quoteDepth(), count);
    EXPECT_EQ(deep.blocks()[0]->markerRanges().size(), count);

    const QString indented = QStringLiteral(" ").repeated(count) + QStringLiteral("- x");
    // Two spaces of indent make one list level, so 50000 spaces give depth 25000.
    EXPECT_EQ(MarkdownDocument::parse(indented).blocks()[0]->listDepth(), count / 2);

    const QString manyPipes = QStringLiteral("|a|\n|-|\n") + QStringLiteral("|").repeated(count);
    const MarkdownDocument table = MarkdownDocument::parse(manyPipes);
    // Row 0 is the header, and the delimiter line is not stored as a row. The line of 50000 pipes
    // is row 1, cut to the header's single column.
    EXPECT_EQ(table.blocks()[0]->kind().as<MarkdownBlockKinds::Table>()->table.rows[1].size(), 1);
}

} // namespace
