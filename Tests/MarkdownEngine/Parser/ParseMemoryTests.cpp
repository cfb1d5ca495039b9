// A parse's arena: blocks are reused, a parse's end keeps free only what its
// work needed, releaseFree gives back what no block in use holds, blocks
// outlive the arena's holders, and threads allocate and free at once.
#include <MarkdownEngine/Parser/ParseMemory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace MarkdownEngine;
using ParseMemory::Arena;
using ParseMemory::ArenaHandle;

namespace {

constexpr std::size_t megabyte = std::size_t(1) << 20;

struct Allocated {
    void* block;
    std::size_t bytes;
};

void freeAll(Arena& arena, const std::vector<Allocated>& blocks)
{
    for (const Allocated& allocated : blocks)
        arena.free(allocated.block, allocated.bytes);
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
    const ArenaHandle arena = Arena::make();
    // Freed blocks are kept only while a parse is under way.
    const Arena::Scope parsing(*arena);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t firstSize = 0;
        void* const first = arena->allocate(c.first, &firstSize);
        EXPECT_GE(firstSize, c.first);
        arena->free(first, c.first);
        std::size_t secondSize = 0;
        void* const second = arena->allocate(c.second, &secondSize);
        EXPECT_EQ(second, first);
        EXPECT_EQ(secondSize, firstSize);
        arena->free(second, c.second);
    }
}

// Every byte of a block is its own, and the bytes in use come back to zero
// once every block is freed.
TEST(ParseMemory, BlocksDoNotOverlapAndUsageBalances)
{
    const ArenaHandle arena = Arena::make();
    std::vector<Allocated> blocks;
    const std::size_t sizes[] = {4096, 5000, 16384, 100000, 1 * megabyte, 3 * megabyte};
    for (int round = 0; round < 4; ++round)
        for (const std::size_t bytes : sizes) {
            void* const block = arena->allocate(bytes);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
            std::memset(block, int(blocks.size()), bytes);
            blocks.push_back({block, bytes});
        }
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const auto* bytes = static_cast<const unsigned char*>(blocks[index].block);
        ASSERT_EQ(bytes[0], static_cast<unsigned char>(index));
        ASSERT_EQ(bytes[blocks[index].bytes - 1], static_cast<unsigned char>(index));
    }
    EXPECT_GT(arena->usage().used, 0u);
    freeAll(*arena, blocks);
    EXPECT_EQ(arena->usage().used, 0u);
}

// When a parse ends, its arena keeps free what the parse's work needed
// beyond what its document keeps, and never more than the document holds:
// a re-parse finds it again, and a kept document holds at most twice its
// tree. Blocks freed after the parse (the previous document's) go back past
// that, and releaseFree lets the rest go.
TEST(ParseMemory, AParseKeepsFreeWhatItsWorkNeededUpToWhatItsDocumentHolds)
{
    struct Case {
        const char* name;
        std::size_t tree;
        std::size_t work;
        std::size_t kept;
    };
    const Case cases[] = {
        {"work smaller than the tree", 24 * megabyte, 8 * megabyte, 8 * megabyte},
        {"work larger than the tree", 6 * megabyte, 24 * megabyte, 6 * megabyte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArenaHandle arena = Arena::make();
        std::vector<Allocated> tree;
        {
            const Arena::Scope parsing(*arena);
            std::vector<Allocated> work;
            for (std::size_t held = 0; held < c.work; held += 2 * megabyte)
                work.push_back({arena->allocate(2 * megabyte), 2 * megabyte});
            for (std::size_t held = 0; held < c.tree; held += 2 * megabyte)
                tree.push_back({arena->allocate(2 * megabyte), 2 * megabyte});
            freeAll(*arena, work);
            // Nothing goes while the parse is under way.
            EXPECT_EQ(arena->usage().free, c.work);
        }
        EXPECT_EQ(arena->usage().free, c.kept);
        freeAll(*arena, tree);
        EXPECT_EQ(arena->usage().free, c.kept);
        arena->releaseFree();
        EXPECT_EQ(arena->usage().free, 0u);
    }
}

// releaseFree returns every free large block and every region none of whose
// blocks is in use, and takes the pages of the free blocks in regions still
// in use (a block allocated again there reads cleared); nothing goes while
// a parse is under way.
TEST(ParseMemory, ReleaseFreeReturnsWhatNoBlockInUseHolds)
{
    const ArenaHandle arena = Arena::make();
    void* large = nullptr;
    void* kept = nullptr;
    void* carved = nullptr;
    // Fills the arena's starter on the heap, so that the blocks below lie
    // in a region of the arena's own.
    void* const starter = arena->allocate(64 * 1024);
    {
        const Arena::Scope parsing(*arena);
        large = arena->allocate(5 * megabyte);
        kept = arena->allocate(8192);
        carved = arena->allocate(8192);
        std::memset(carved, 0xab, 8192);
    }
    arena->free(large, 5 * megabyte);
    arena->free(carved, 8192);
    {
        const Arena::Scope parsing(*arena);
        const std::size_t held = arena->usage().free;
        arena->releaseFree();
        EXPECT_EQ(arena->usage().free, held);
    }
    arena->releaseFree();
    // The carved block shares its region with the one still in use.
    EXPECT_EQ(arena->usage().free, 8192u);
    void* const again = arena->allocate(8192);
    EXPECT_EQ(again, carved);
    EXPECT_EQ(static_cast<const unsigned char*>(again)[0], 0);
    EXPECT_EQ(static_cast<const unsigned char*>(again)[8191], 0);
    arena->free(again, 8192);

    arena->free(kept, 8192);
    arena->free(starter, 64 * 1024);
    arena->releaseFree();
    EXPECT_EQ(arena->usage().free, 0u);
    EXPECT_EQ(arena->usage().used, 0u);
}

// A block kept past its document (by the editor, an undo step) keeps its
// arena mapped, and may be freed from another thread after the last holder
// went; the arena goes with it (the sanitizer build reports one that never
// does). The parse under way is told per thread.
TEST(ParseMemory, ABlockOutlivesTheArenasHoldersAndIsFreedOnAnotherThread)
{
    std::vector<Allocated> blocks;
    Arena* raw = nullptr;
    {
        const ArenaHandle arena = Arena::make();
        raw = arena.get();
        const Arena::Scope parsing(*arena);
        for (const std::size_t bytes : {std::size_t(16384), 3 * megabyte})
            blocks.push_back({arena->allocate(bytes), bytes});
        std::thread([&] { EXPECT_EQ(Arena::current(), nullptr); }).join();
        EXPECT_EQ(Arena::current(), raw);
    }
    EXPECT_EQ(Arena::current(), nullptr);
    for (const Allocated& block : blocks)
        std::memset(block.block, 1, block.bytes);
    std::thread([&] { freeAll(*raw, blocks); }).join();
}

// Threads allocating and freeing at once in one arena each get blocks of
// their own.
TEST(ParseMemory, ThreadsAllocateAndFreeAtOnce)
{
    const ArenaHandle arena = Arena::make();
    const auto work = [&arena](unsigned seed, bool* intact) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<std::size_t> size(4096, 3 * megabyte);
        std::vector<Allocated> held;
        for (int step = 0; step < 400; ++step) {
            const std::size_t bytes = size(random);
            auto* block = static_cast<unsigned char*>(arena->allocate(bytes));
            block[0] = block[bytes - 1] = static_cast<unsigned char>(seed);
            held.push_back({block, bytes});
            if (held.size() > 8 || step % 3 == 0) {
                const Allocated oldest = held.front();
                const auto* bytesOf = static_cast<const unsigned char*>(oldest.block);
                *intact = *intact && bytesOf[0] == static_cast<unsigned char>(seed)
                          && bytesOf[oldest.bytes - 1] == static_cast<unsigned char>(seed);
                arena->free(oldest.block, oldest.bytes);
                held.erase(held.begin());
            }
        }
        freeAll(*arena, held);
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
    EXPECT_EQ(arena->usage().used, 0u);
}

// A working list made during a parse grows in the parse's arena, and one
// made outside any parse on the heap.
TEST(ParseMemory, WorkingListsGrowInTheArenaOfTheParseUnderWay)
{
    const ArenaHandle arena = Arena::make();
    {
        ParseMemory::Vector<qsizetype> outside;
        outside.assign(10000, 1);
        EXPECT_EQ(arena->usage().used, 0u);
    }
    const Arena::Scope parsing(*arena);
    ParseMemory::Vector<qsizetype> list;
    list.assign(10000, 1);
    EXPECT_GE(arena->usage().used, 10000 * sizeof(qsizetype));
    ParseMemory::SmallVector<qsizetype, 4> small;
    const std::size_t before = arena->usage().used;
    for (qsizetype value = 0; value < 4096; ++value)
        small.push_back(value);
    EXPECT_GT(arena->usage().used, before);
    EXPECT_EQ(small[4095], 4095);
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
