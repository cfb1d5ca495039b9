#include "InlineTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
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

std::string state(const MarkdownDocument& document)
{
    std::string out;
    for (const MarkdownBlockPointer& block : document.blocks())
        out += describe(*block) + ' ' + InlineTest::describe(block->inlines(), true).toStdString() + '\n';
    return out;
}

// A document lets its blocks go counting each slab off once per run; a copy
// of the document shares the list and must keep every block, and a
// document moved from holds none to let go.
TEST(BlockLifetime, ADocumentsCopyKeepsTheBlocksItsOriginalLetsGo)
{
    QString note;
    for (int i = 0; i < 300; ++i)
        note += QStringLiteral("Para %1 with `code` and **bold**\n\n> quoted %1\n\n").arg(i);
    std::optional<MarkdownDocument> original = MarkdownDocument::parse(note);
    const std::string expected = state(*original);
    const MarkdownDocument copy = *original;
    original.reset();
    EXPECT_EQ(state(copy), expected);

    std::optional<MarkdownDocument> moved = MarkdownDocument::parse(note);
    const MarkdownDocument target = std::move(*moved);
    moved.reset();
    EXPECT_EQ(state(target), expected);

    // Fewer blocks than the reading ahead reaches, and none.
    std::optional<MarkdownDocument> small = MarkdownDocument::parse(QStringLiteral("a\n\nb"));
    const MarkdownBlockPointer kept = small->blocks().back();
    small.reset();
    EXPECT_EQ(describe(*kept), describe(*MarkdownDocument::parse(QStringLiteral("a\n\nb")).blocks().back()));
    EXPECT_EQ(kept->inlines().size(), 1);
    MarkdownDocument::parse(QString());
}

// Parses on several threads at once, each document let go on a thread other
// than the one that parsed it: the parses' memory is shared by the process,
// and no document may see another's, nor one given back (the sanitizer
// builds watch the pieces given back). Notes of every shape the memory
// comes in: many blocks in slabs, span lists past a slab and past a shared
// region, working lists of a long line.
TEST(BlockLifetime, ParsesOnSeveralThreadsKeepTheirOwnMemory)
{
    const QString notes[] = {
        QStringLiteral("# Heading\n\n- item *a* [b](c)\n\n> quote `d`\n\n").repeated(200),
        QStringLiteral("[link](u) ").repeated(4000),
        QStringLiteral("\\*").repeated(8000),
        QStringLiteral("*a ").repeated(3000) + QStringLiteral("b* ").repeated(3000),
        QStringLiteral("| a | b |\n| --- | --- |\n") + QStringLiteral("| x | *y* |\n").repeated(1000),
    };
    std::vector<std::string> expected;
    for (const QString& note : notes)
        expected.push_back(state(MarkdownDocument::parse(note)));

    std::mutex mutex;
    std::vector<std::pair<size_t, std::unique_ptr<MarkdownDocument>>> handedOver;
    std::vector<std::string> failures;
    const auto work = [&](size_t thread) {
        for (size_t round = 0; round < 6; ++round) {
            const size_t note = (thread + round) % std::size(notes);
            auto document = std::make_unique<MarkdownDocument>(MarkdownDocument::parse(notes[note]));
            std::pair<size_t, std::unique_ptr<MarkdownDocument>> other;
            {
                const std::lock_guard lock(mutex);
                if (state(*document) != expected[note])
                    failures.push_back("parsed note " + std::to_string(note));
                if (!handedOver.empty()) {
                    other = std::move(handedOver.back());
                    handedOver.pop_back();
                }
                handedOver.emplace_back(note, std::move(document));
            }
            if (other.second && state(*other.second) != expected[other.first]) {
                const std::lock_guard lock(mutex);
                failures.push_back("kept note " + std::to_string(other.first));
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t thread = 1; thread < 4; ++thread)
        threads.emplace_back(work, thread);
    work(0);
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& [note, document] : handedOver)
        EXPECT_EQ(state(*document), expected[note]);
    EXPECT_EQ(failures, std::vector<std::string>{});
}

} // namespace
