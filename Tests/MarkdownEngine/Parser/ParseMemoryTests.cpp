// The parses' memory pool: blocks are reused, free memory past the budget
// goes back to the system, releaseFree returns what no block in use holds,
// and threads allocate and free at once without sharing a block.
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Parser/ParseMemory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>

using namespace MarkdownEngine;

namespace {

constexpr std::size_t megabyte = std::size_t(1) << 20;

struct Allocated {
    void* block;
    std::size_t bytes;
};

void freeAll(const std::vector<Allocated>& blocks)
{
    for (const Allocated& allocated : blocks)
        ParseMemory::free(allocated.block, allocated.bytes);
}

} // namespace

// A freed block is the next one allocated for a size it holds: a carved
// block of its class, and a large block for any size up to it (a list that
// grows by doubling grows inside last parse's largest block).
TEST(ParseMemory, FreedBlocksAreAllocatedAgain)
{
    struct Case {
        const char* name;
        std::size_t first;
        std::size_t second;
    };
    const Case cases[] = {
        {"a carved block, same size", 8 * 1024, 8 * 1024},
        {"a carved block, same class", 5 * 1024, 8 * 1024},
        {"a large block, same size", 3 * megabyte, 3 * megabyte},
        // Larger than the block the case before left free.
        {"a large block, a smaller size", 9 * megabyte, 5 * megabyte},
    };
    // No free large block left from before to be found first.
    ParseMemory::releaseFree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t firstSize = 0;
        void* const first = ParseMemory::allocate(c.first, &firstSize);
        EXPECT_GE(firstSize, c.first);
        ParseMemory::free(first, c.first);
        std::size_t secondSize = 0;
        void* const second = ParseMemory::allocate(c.second, &secondSize);
        EXPECT_EQ(second, first);
        EXPECT_EQ(secondSize, firstSize);
        ParseMemory::free(second, c.second);
    }
}

// Every byte of a block is its own, and the bytes in use come back to what
// they were once every block is freed.
TEST(ParseMemory, BlocksDoNotOverlapAndUsageBalances)
{
    const std::size_t usedBefore = ParseMemory::usage().used;
    std::vector<Allocated> blocks;
    const std::size_t sizes[] = {4096, 5000, 16384, 100000, 1 * megabyte, 3 * megabyte};
    for (int round = 0; round < 4; ++round)
        for (const std::size_t bytes : sizes) {
            void* const block = ParseMemory::allocate(bytes);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
            std::memset(block, int(blocks.size()), bytes);
            blocks.push_back({block, bytes});
        }
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[index].block);
        ASSERT_EQ(bytes[0], static_cast<unsigned char>(index));
        ASSERT_EQ(bytes[blocks[index].bytes - 1], static_cast<unsigned char>(index));
    }
    EXPECT_GT(ParseMemory::usage().used, usedBefore);
    freeAll(blocks);
    EXPECT_EQ(ParseMemory::usage().used, usedBefore);
}

// A carved block that finds no room in the regions takes the pages of a
// freed large block (a parse's line table, let go before its spans are made)
// before the system's; the blocks carved there stay apart and the memory
// held does not grow while they are.
TEST(ParseMemory, CarvedBlocksTakeAFreedLargeBlock)
{
    ParseMemory::releaseFree();
    const ParseMemory::Usage usageBefore = ParseMemory::usage();
    const std::size_t largeBytes = 4 * megabyte;
    std::size_t largeSize = 0;
    auto* const large = static_cast<std::byte*>(ParseMemory::allocate(largeBytes, &largeSize));
    ParseMemory::free(large, largeBytes);

    // The free blocks of the class and the room left in the region being
    // carved go first; then the large block's pages.
    const std::size_t carvedBytes = megabyte;
    std::vector<Allocated> blocks;
    std::size_t inLarge = 0;
    for (int attempt = 0; attempt < 64 && inLarge < largeSize / carvedBytes; ++attempt) {
        const ParseMemory::Usage before = ParseMemory::usage();
        auto* const block = static_cast<std::byte*>(ParseMemory::allocate(carvedBytes));
        std::memset(block, int(blocks.size()), carvedBytes);
        blocks.push_back({block, carvedBytes});
        if (block >= large && block < large + largeSize) {
            ++inLarge;
            EXPECT_LE(block + carvedBytes, large + largeSize);
            const ParseMemory::Usage after = ParseMemory::usage();
            EXPECT_EQ(after.used + after.free, before.used + before.free);
        }
    }
    EXPECT_EQ(inLarge, largeSize / carvedBytes);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[index].block);
        ASSERT_EQ(bytes[0], static_cast<unsigned char>(index));
        ASSERT_EQ(bytes[carvedBytes - 1], static_cast<unsigned char>(index));
    }
    freeAll(blocks);
    EXPECT_EQ(ParseMemory::usage().used, usageBefore.used);
    // Its regions go back like any other, once no block holds them.
    ParseMemory::releaseFree();
    EXPECT_LE(ParseMemory::usage().free, usageBefore.free);
}

// prefault asks for a range's pages at once: the bytes stay as they were,
// a short range is left to its faults, and a fresh range's pages are
// written afterwards without a fault apiece.
TEST(ParseMemory, PrefaultKeepsTheBytesAndTakesTheFaultsAtOnce)
{
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    constexpr std::size_t bytes = 4 * megabyte;
    void* const mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* const units = static_cast<unsigned char*>(mapped);

    // Written in part, and from an address inside a page.
    for (std::size_t at = 0; at < bytes / 2; at += 4096)
        units[at + 7] = static_cast<unsigned char>(at / 4096);
    EXPECT_FALSE(ParseMemory::prefault(units + 100, 8 * 4096));
    const bool prefaulted = ParseMemory::prefault(units + 100, bytes - 200);
    for (std::size_t at = 0; at < bytes / 2; at += 4096)
        ASSERT_EQ(units[at + 7], static_cast<unsigned char>(at / 4096));
    if (prefaulted) {
        const long before = minorFaults();
        for (std::size_t at = bytes / 2; at < bytes - 4096; at += 4096)
            units[at] = 1;
        // Nearly every page of the written half was asked for already.
        EXPECT_LT(minorFaults() - before, 16);
    }
    munmap(mapped, bytes);
}

// A parse that went through much memory finds it kept for its next parse;
// a smaller parse after it lets the surplus go back to the system.
TEST(ParseMemory, ALargeParseKeepsItsMemoryUntilASmallerOne)
{
    ParseMemory::releaseFree();
    const std::size_t large = 96 * megabyte;
    // The document, freed after its parse.
    std::vector<Allocated> document;
    {
        const ParseMemory::ParseScope parsing;
        for (std::size_t held = 0; held < large; held += 4 * megabyte)
            document.push_back({ParseMemory::allocate(4 * megabyte), 4 * megabyte});
    }
    freeAll(document);
    EXPECT_GE(ParseMemory::usage().free, large);
    {
        const ParseMemory::ParseScope parsing;
        void* const block = ParseMemory::allocate(4 * megabyte);
        ParseMemory::free(block, 4 * megabyte);
    }
    EXPECT_LT(ParseMemory::usage().free, large);
}

// releaseFree returns every free large block and every region none of whose
// blocks is in use; a carved block in use keeps its region, and nothing
// goes while a parse is under way.
TEST(ParseMemory, ReleaseFreeReturnsWhatNoBlockInUseHolds)
{
    ParseMemory::releaseFree();
    const std::size_t freeBefore = ParseMemory::usage().free;

    void* const large = ParseMemory::allocate(5 * megabyte);
    void* const kept = ParseMemory::allocate(8192);
    void* const carved = ParseMemory::allocate(8192);
    ParseMemory::free(large, 5 * megabyte);
    ParseMemory::free(carved, 8192);
    {
        const ParseMemory::ParseScope parsing;
        const std::size_t held = ParseMemory::usage().free;
        ParseMemory::releaseFree();
        EXPECT_EQ(ParseMemory::usage().free, held);
    }
    ParseMemory::releaseFree();
    // The carved block shares its region with the one still in use.
    EXPECT_EQ(ParseMemory::usage().free, freeBefore + 8192);

    ParseMemory::free(kept, 8192);
    ParseMemory::releaseFree();
    EXPECT_LE(ParseMemory::usage().free, freeBefore);
}

// A block in use keeps its region mapped (a document's slabs among the lists
// its parse freed): releaseFree gives back the pages of the free blocks
// beside it, but for the last freed of the small sizes (a keystroke's re-parse
// takes them next); the block keeps its bytes, and the region goes back whole
// once that block is freed, without waiting for releaseFree.
TEST(ParseMemory, ReleaseFreeGivesBackTheFreePagesBesideABlockInUse)
{
    ParseMemory::releaseFree();
    const std::size_t freeBefore = ParseMemory::usage().free;
    constexpr std::size_t keptBytes = 8192;
    constexpr std::size_t slabBytes = 16 * 1024;
    constexpr std::size_t listBytes = 128 * 1024;
    auto* const kept = static_cast<unsigned char*>(ParseMemory::allocate(keptBytes));
    auto* const slab = static_cast<unsigned char*>(ParseMemory::allocate(slabBytes));
    auto* const list = static_cast<unsigned char*>(ParseMemory::allocate(listBytes));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(kept) / (2 * megabyte),
              reinterpret_cast<std::uintptr_t>(list) / (2 * megabyte));
    std::memset(kept, 7, keptBytes);
    std::memset(slab, 8, slabBytes);
    std::memset(list, 9, listBytes);
    ParseMemory::free(slab, slabBytes);
    ParseMemory::free(list, listBytes);

    const auto residentPages = [](const void* start, std::size_t bytes) {
        std::vector<unsigned char> pages(bytes / 4096);
        EXPECT_EQ(mincore(const_cast<void*>(start), bytes, pages.data()), 0);
        return std::count_if(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; });
    };
    EXPECT_EQ(residentPages(list, listBytes), std::ptrdiff_t(listBytes / 4096));
    ParseMemory::releaseFree();
    EXPECT_EQ(residentPages(list, listBytes), 0);
    EXPECT_EQ(residentPages(slab, slabBytes), std::ptrdiff_t(slabBytes / 4096));
    EXPECT_EQ(std::count(kept, kept + keptBytes, 7), std::ptrdiff_t(keptBytes));

    // Allocated again, its pages come back.
    auto* const again = static_cast<unsigned char*>(ParseMemory::allocate(listBytes));
    std::memset(again, 3, listBytes);
    EXPECT_EQ(std::count(again, again + listBytes, 3), std::ptrdiff_t(listBytes));
    ParseMemory::free(again, listBytes);

    ParseMemory::free(kept, keptBytes);
    EXPECT_LE(ParseMemory::usage().free, freeBefore);
}

// Threads allocating and freeing at once each get blocks of their own.
TEST(ParseMemory, ThreadsAllocateAndFreeAtOnce)
{
    const std::size_t usedBefore = ParseMemory::usage().used;
    const auto work = [](unsigned seed, bool* intact) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> size(4096, 3 * megabyte);
        std::vector<Allocated> held;
        for (int step = 0; step < 400; ++step) {
            const std::size_t bytes = size(random);
            auto* block = static_cast<unsigned char*>(ParseMemory::allocate(bytes));
            block[0] = block[bytes - 1] = static_cast<unsigned char>(seed);
            held.push_back({block, bytes});
            if (held.size() > 8 || step % 3 == 0) {
                const Allocated oldest = held.front();
                const auto* bytesOf = static_cast<const unsigned char*>(oldest.block);
                *intact = *intact && bytesOf[0] == static_cast<unsigned char>(seed)
                          && bytesOf[oldest.bytes - 1] == static_cast<unsigned char>(seed);
                ParseMemory::free(oldest.block, oldest.bytes);
                held.erase(held.begin());
            }
        }
        freeAll(held);
    };
    constexpr int threadCount = 4;
    bool intact[threadCount] = {true, true, true, true};
    std::vector<std::thread> threads;
    for (int index = 0; index < threadCount; ++index)
        threads.emplace_back(work, unsigned(index + 1), &intact[index]);
    for (std::thread& thread : threads)
        thread.join();
    for (const bool each : intact)
        EXPECT_TRUE(each);
    EXPECT_EQ(ParseMemory::usage().used, usedBefore);
}

// Working lists lent during a parse come back with their room, and a list
// lent while another is out is a different one.
TEST(ParseMemory, ScratchListsAreLentAgainWithTheirRoom)
{
    ParseMemory::ScratchLists<qsizetype> lists;
    const qsizetype* firstData = nullptr;
    {
        ParseMemory::ScratchLists<qsizetype>::Lease lease(lists);
        lease->assign(1000, 7);
        firstData = lease->data();
        ParseMemory::ScratchLists<qsizetype>::Lease nested(lists);
        EXPECT_TRUE(nested->empty());
        nested->push_back(1);
        EXPECT_NE(nested->data(), firstData);
    }
    ParseMemory::ScratchLists<qsizetype>::Lease again(lists);
    ParseMemory::ScratchLists<qsizetype>::Lease another(lists);
    EXPECT_TRUE(again->empty());
    EXPECT_TRUE(another->empty());
    // One of the two holds the room of the first list.
    EXPECT_TRUE(again->capacity() >= 1000 || another->capacity() >= 1000);
}

// A long note's block list lies in huge pages, resident whole once written:
// the room after its blocks goes back, and the blocks stay as parsed.
TEST(ParseMemory, ALongNotesBlockListKeepsNoRoomResident)
{
    constexpr qsizetype paragraphs = 20000;
    QString text;
    for (qsizetype index = 0; index < paragraphs; ++index)
        text += QStringLiteral("Paragraph %1\n\n").arg(index, 5, 10, QLatin1Char('0'));
    const MarkdownDocument document = MarkdownDocument::parse(text);
    const QList<MarkdownBlockPointer>& blocks = document.blocks();
    ASSERT_EQ(blocks.size(), paragraphs);
    for (qsizetype index = 0; index < paragraphs; ++index)
        ASSERT_EQ(blocks[index]->range(), Platform::TextRange(index * 17, 16)) << index;

    // Its huge pages' room, past the page its last block lies in.
    const std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(blocks.constData());
    ASSERT_EQ(start % ParseMemory::hugePageBytes, 0u) << "the list lies outside huge pages";
    const auto end = reinterpret_cast<std::uintptr_t>(blocks.constData() + blocks.size());
    const std::uintptr_t first = (end + page - 1) & ~(page - 1);
    const std::uintptr_t last = (end + ParseMemory::hugePageBytes - 1) & ~(ParseMemory::hugePageBytes - 1);
    ASSERT_GT(last, first + 64 * page);
    std::vector<unsigned char> pages((last - first) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(first), last - first, pages.data()), 0);
    EXPECT_EQ(std::count_if(pages.begin(), pages.end(), [](unsigned char resident) { return resident & 1; }), 0);
}

// A table's spans are one list, made at its size: grown cell by cell, each
// size it outgrew stayed in the parse's slabs as long as the document, some
// twenty times the spans of a table of a few dozen cells.
TEST(ParseMemory, ATablesSpansKeepNoListTheyOutgrew)
{
    constexpr qsizetype tables = 100;
    constexpr qsizetype rows = 22;
    QString text;
    for (qsizetype table = 0; table < tables; ++table) {
        text += QStringLiteral("| Name | Value |\n| --- | --- |\n");
        for (qsizetype row = 0; row < rows; ++row)
            text += QStringLiteral("| n%1 | v%2 |\n").arg(row).arg(table);
        text += QStringLiteral("\n");
    }
    const std::size_t usedBefore = ParseMemory::usage().used;
    const MarkdownDocument document = MarkdownDocument::parse(text);
    qsizetype spans = 0;
    for (const MarkdownBlockPointer& block : document.blocks()) {
        ASSERT_TRUE(block->kind().isTable());
        EXPECT_EQ(block->inlines().capacity(), block->inlines().size());
        spans += block->inlines().size();
    }
    ASSERT_EQ(spans, tables * (rows + 1) * 2);
    EXPECT_LT(ParseMemory::usage().used - usedBefore, std::size_t(4 * spans) * sizeof(MarkdownInline));
}

// Every list of spans a parse keeps is made at its size (the few past a
// slab's worth grow in memory blocks of their own): room held for a gap
// beside every span stayed with the document, unused.
TEST(ParseMemory, SpanListsKeepNoSpareRoom)
{
    const QString text = QStringLiteral(
        "Some *emphasis with `code` and [a link](https://example.org) inside* and **bold _nested_ text**\n"
        "with ~~struck~~ words, ==marks==, a <span>tag</span>, $x^2$ and ***three*** runs.\n\n"
        "*one* **two** *three* `four` [five](six) _seven_ __eight__\n\n"
        "- a *list* item with **more** of `it`\n");
    const MarkdownDocument document = MarkdownDocument::parse(text);
    qsizetype lists = 0;
    const auto check = [&](const auto& self, const MarkdownInlineList& spans) -> void {
        if (spans.isEmpty())
            return;
        ++lists;
        EXPECT_EQ(spans.capacity(), spans.size()) << spans.first().range.location;
        for (const MarkdownInline& span : spans)
            self(self, span.children);
    };
    for (const MarkdownBlockPointer& block : document.blocks())
        check(check, block->inlines());
    EXPECT_GT(lists, 10);
}

// A block carved at its alignment past room left over (a slab after a
// smaller list) leaves that room as free blocks, handed out again: lost,
// it stayed resident in a huge page or a large block's written pages.
TEST(ParseMemory, TheRoomSkippedToAlignABlockIsHandedOutAgain)
{
    constexpr std::size_t small = ParseMemory::smallestBlock;
    constexpr std::size_t aligned = 64 * 1024;
    // Regions no block holds go, with their free blocks.
    ParseMemory::releaseFree();
    std::vector<Allocated> held;
    // A small block that leaves room before the next aligned one.
    std::uintptr_t gapStart = 0;
    std::uintptr_t gapEnd = 0;
    for (int attempt = 0; attempt < 64 && gapEnd == 0; ++attempt) {
        void* const before = ParseMemory::allocate(small);
        void* const after = ParseMemory::allocate(aligned);
        held.push_back({before, small});
        held.push_back({after, aligned});
        const auto start = reinterpret_cast<std::uintptr_t>(before) + small;
        const auto end = reinterpret_cast<std::uintptr_t>(after);
        if (end > start && end - start < aligned)
            std::tie(gapStart, gapEnd) = std::pair(start, end);
    }
    ASSERT_NE(gapEnd, 0u);

    // The room as blocks: the largest that fit, each aligned to its size.
    // Each is allocated again once the free blocks of its size freed before
    // it are (a bound stands in for their count).
    for (std::uintptr_t at = gapStart; at < gapEnd;) {
        std::size_t bytes = small;
        while (at % (2 * bytes) == 0 && at + 2 * bytes <= gapEnd)
            bytes *= 2;
        bool found = false;
        for (int count = 0; count < 2048 && !found; ++count) {
            void* const block = ParseMemory::allocate(bytes);
            held.push_back({block, bytes});
            found = reinterpret_cast<std::uintptr_t>(block) == at;
        }
        EXPECT_TRUE(found) << bytes << " bytes at " << at - gapStart << " into the room";
        at += bytes;
    }
    freeAll(held);
}
