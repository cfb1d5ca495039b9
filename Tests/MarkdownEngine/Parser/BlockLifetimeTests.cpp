#include "ParserTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace ParserTest;

// Blocks share their memory with the other blocks of their parse: each must
// stay whole however long it is kept and wherever it is let go.
TEST(BlockLifetime, BlocksKeptPastTheirDocumentStayWhole)
{
    QString note;
    for (int i = 0; i < 500; ++i)
        note += QStringLiteral("# Heading %1\n\nText *%1* with a [link](x%1).\n\n- item %1\n\n").arg(i);
    const auto state = [](const MarkdownBlock& block) {
        std::string text = describe(block);
        for (const MarkdownInline& span : block.inlines())
            text += ' ' + range(span.range).toStdString();
        return text;
    };
    std::vector<MarkdownBlockPointer> kept;
    std::vector<std::string> expected;
    {
        const MarkdownDocument document = MarkdownDocument::parse(note);
        ASSERT_EQ(document.blocks().size(), 1500);
        // Every kind of spacing: neighbours, one per slab, the last one.
        for (qsizetype index : {0, 1, 2, 97, 500, 501, 1203, 1499}) {
            kept.push_back(document.blocks()[index]);
            expected.push_back(state(*kept.back()));
        }
    }
    // Re-parses reuse the freed memory; the kept blocks must not change.
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(MarkdownDocument::parse(note).blocks().size(), 1500);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(state(*kept[i]), expected[i]);

    // Let go on other threads, half of them at once.
    std::vector<MarkdownBlockPointer> first(kept.begin(), kept.begin() + 4);
    std::vector<MarkdownBlockPointer> second(kept.begin() + 4, kept.end());
    kept.clear();
    std::thread one([blocks = std::move(first)]() mutable { blocks.clear(); });
    std::thread two([blocks = std::move(second)]() mutable { blocks.clear(); });
    one.join();
    two.join();
}

} // namespace
