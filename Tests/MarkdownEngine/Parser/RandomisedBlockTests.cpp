/*
 * Parses many generated notes and checks properties that must hold for any text, without expected
 * output per note. randomNote supplies the texts for both tests. One test passes them to
 * checkInvariants, which compares the blocks with a separate split of the same note into lines.
 * The other compares a document's blocks with those from a tokenizer whose passes are called one
 * by one. Both stop after the first note that fails.
 */
#include "ParserTestSupport.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ParserTest;

// Notes assembled from pieces that start, end or interrupt blocks, checked
// against the invariants every parse must keep.
QString randomNote(QRandomGenerator& random)
{
    static const char16_t* pieces[] = {
        u"text",       u"# h",    u"## h ##",   u"---",       u"===",         u"***",     u"- item",
        u"  - nested", u"1. one", u"> ",        u">",         u">> q",        u"```",     u"```js",
        u"~~~",        u"$$",     u"\\[",       u"\\]",       u":: leaf a=1", u"::: box", u":::",
        u"[^n]: note", u"  more", u"[a]: /url", u"| a | b |", u"|---|:-:|",   u"x|y",     u"<div>",
        u"</div>",     u"\t",     u" ",         u"\u00A0",    u"\U0001F600",  u"\\|",     u"|",
    };
    // The empty entry joins two pieces on one line, so "# h" followed by "---" can become "#
    // h---".
    static const char16_t* breaks[] = {u"\n", u"\r\n", u"\r", u"\n\n", u""};
    QString note;
    // The upper bound is exclusive, so a note has 1 to 23 pieces.
    const int count = random.bounded(1, 24);
    for (int i = 0; i < count; ++i) {
        // The order of the draws is part of what a seed means: adding a piece or a break, or
        // drawing in another order, changes the notes that both tests see.
        note += QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
        note += QString::fromUtf16(breaks[random.bounded(int(std::size(breaks)))]);
    }
    return note;
}

void checkInvariants(const QString& note, const MarkdownParseOptions& options)
{
    const MarkdownDocument document = MarkdownDocument::parse(note, options);
    // The note is split again here, so that block edges are measured against line positions and
    // not against other block data.
    const BlockTokenizer::SourceLines lines = BlockTokenizer::split(note);
    const auto isLineStart = [&](qsizetype location) {
        return std::any_of(lines.lines.begin(), lines.lines.end(),
                           [&](const auto& line) { return line.start == location; });
    };
    // The end of a line's full range lies after its line break, so a block has to include the
    // break of its last line.
    const auto isLineEnd = [&](qsizetype location) {
        return std::any_of(lines.lines.begin(), lines.lines.end(),
                           [&](const auto& line) { return line.fullRange().end() == location; });
    };

    // Starting both at 0 lets the first block begin at the start of the text, but requires its id
    // to be above 0. Later ids must rise strictly; gaps between them are allowed.
    qsizetype previousEnd = 0;
    qint64 previousID = 0;
    for (const MarkdownBlockPointer& block : document.blocks()) {
        const Platform::TextRange range = block->range();
        SCOPED_TRACE(describe(*block));
        // In text order, apart, whole lines, inside the text.
        EXPECT_GE(range.location, previousEnd);
        EXPECT_GT(range.length, 0);
        EXPECT_LE(range.end(), note.size());
        EXPECT_TRUE(isLineStart(range.location));
        EXPECT_TRUE(isLineEnd(range.end()));
        EXPECT_GT(block->id(), previousID);
        previousEnd = range.end();
        previousID = block->id();

        const Platform::TextRange content = block->contentRange();
        EXPECT_GE(content.length, 0);
        // Empty content may sit exactly at the block's end, for example 4+0 in a block 0+4. That
        // case is accepted on its own, whatever contains says about an empty range there.
        EXPECT_TRUE(range.contains(content) || (content.isEmpty() && content.location == range.end()));
        const auto& markers = block->markerRanges();
        // The comparison is strict, so two markers at the same location still count as sorted.
        EXPECT_TRUE(std::is_sorted(markers.begin(), markers.end(),
                                   [](TextRange a, TextRange b) { return a.location < b.location; }));
        for (const TextRange& marker : markers)
            EXPECT_TRUE(range.contains(marker)) << range.location << "+" << range.length;
        // A depth other than 0 is accepted only on a list item, and only if it is positive. A list
        // item with depth 0 passes as well, since both sides are then false.
        EXPECT_EQ(block->listDepth() != 0, block->kind().is<MarkdownBlockKinds::ListItem>() && block->listDepth() > 0);
        if (const auto* table = block->kind().as<MarkdownBlockKinds::Table>()) {
            // The extra range is the delimiter line, which has no entry in rows.
            EXPECT_EQ(table->table.rowRanges.size(), table->table.rows.size() + 1);
            // Holds for short and long source lines too, because rows are padded or cut to the
            // header's width.
            for (const auto& row : table->table.rows)
                EXPECT_EQ(row.size(), table->table.columnCount());
        }
    }

    // A non-blank line outside every block can only be a link definition.
    for (const BlockTokenizer::SourceLine& line : lines.lines) {
        if (line.isBlank())
            continue;
        // The line belongs to a block, so the checks above have covered it.
        if (document.block(line.start))
            continue;
        // Only the first character after trimming is tested, not the whole form of a definition.
        EXPECT_TRUE(line.trimmed().startsWith(u'[')) << line.text.toString().toStdString();
    }
}

TEST(RandomisedBlocks, InvariantsHold)
{
    // A fixed seed gives the same notes on every run, so a failure can be repeated.
    QRandomGenerator random(20261212);
    for (int i = 0; i < 3000; ++i) {
        const QString note = randomNote(random);
        SCOPED_TRACE(note.toStdString());
        checkInvariants(note, MarkdownParseOptions());
        // EXPECT failures do not end the loop. Stopping here keeps one fault from being reported
        // for thousands of notes.
        if (HasFailure())
            break;
    }
}

// A document's parse gives each block its ">" markers during the block
// pass and lets the lines go before the spans are made: the blocks must be
// those of the passes run one after the other, markers, spans and
// definitions alike, on random notes and on quotes that nest, change depth
// and hold other blocks.
TEST(RandomisedBlocks, DocumentParseMatchesThePassesApart)
{
    QRandomGenerator random(20261216);
    // The handwritten notes run before the random ones. They cover front matter, a fence, a list
    // item and a table inside quotes, and a line without ">" that follows a quoted one.
    QStringList notes{
        u"> a\n>> b\n> c\n\nd"_qs,
        u"---\nkey: 1\n---\n> quoted [x]\n\n[x]: /u"_qs,
        u"> ```\n> code\n> ```\n>\n> - item\n>   > deeper\n> | a | b |\n> |---|---|\n> | 1 | 2 |\n"_qs,
        u"> # h\n> [^n]\n\n[^n]: > note\n> ***\n> 1. one\n> 2. two\n"_qs,
        u"para\n> lazy\ncontinued\n>\n>> $$\n>> x\n>> $$\n"_qs,
    };
    for (int i = 0; i < 1500; ++i)
        notes.append(randomNote(random));
    for (const QString& note : notes) {
        SCOPED_TRACE(note.toStdString());
        const MarkdownDocument document = MarkdownDocument::parse(note);
        BlockTokenizer tokenizer(note, MarkdownParseOptions());
        // The order matters: the second pass works on the list that parseBlocks returns and
        // completes it in place, so the comparison has to wait for both.
        QList<MarkdownBlockPointer> blocks = tokenizer.parseBlocks();
        tokenizer.attachQuoteMarkersAndInlines(blocks);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(document.blocks().size(), blocks.size());
        for (qsizetype index = 0; index < blocks.size(); ++index) {
            const MarkdownBlock& parsed = *document.blocks()[index];
            const MarkdownBlock& apart = *blocks[index];
            SCOPED_TRACE(describe(apart));
            // Everything a block exposes here is compared except its id.
            EXPECT_EQ(parsed.kind(), apart.kind());
            EXPECT_EQ(parsed.range(), apart.range());
            EXPECT_EQ(parsed.contentRange(), apart.contentRange());
            // Compares element by element, so the two ranges need not have the same container
            // type.
            EXPECT_TRUE(std::ranges::equal(parsed.markerRanges(), apart.markerRanges()));
            EXPECT_EQ(parsed.inlines(), apart.inlines());
            EXPECT_EQ(parsed.quoteDepth(), apart.quoteDepth());
            EXPECT_EQ(parsed.listDepth(), apart.listDepth());
        }
        // Definitions and titles belong to the note as a whole, so they are compared once, after
        // its blocks.
        EXPECT_EQ(document.linkDefinitions(), tokenizer.linkDefinitions());
        EXPECT_EQ(document.linkTitles(), tokenizer.linkTitles());
        if (HasFailure())
            break;
    }
}

} // namespace
