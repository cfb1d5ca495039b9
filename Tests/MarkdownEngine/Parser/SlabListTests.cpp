#include <MarkdownEngine/Parser/BlockSlabs.h>
#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Parser/MarkdownInline.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace MarkdownEngine;

// A span that owns memory of its own (a boxed link with its destination), so
// a value copied by bytes twice or never destroyed shows under the sanitizer.
MarkdownInline link(qsizetype location)
{
    MarkdownInline span;
    span.kind = MarkdownInlineKinds::Link{QStringLiteral("https://example.org/%1").arg(location), std::nullopt};
    span.range = {location, 3};
    span.contentRange = {location + 1, 1};
    span.markerRanges = {{location, 1}, {location + 2, 1}};
    return span;
}

std::string locations(const MarkdownInlineList& spans)
{
    std::string text;
    for (const MarkdownInline& span : spans) {
        const auto* payload = span.kind.as<MarkdownInlineKinds::Link>();
        const bool intact
            = payload && payload->destination == QStringLiteral("https://example.org/%1").arg(span.range.location);
        text += std::to_string(span.range.location) + (intact ? " " : "! ");
    }
    return text;
}

// Lists made outside a parse (on the heap) and inside one (in its slabs)
// behave alike.
class SlabListTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            m_scope.emplace(m_slabs);
    }

    BlockSlabs m_slabs;
    std::optional<BlockSlabs::Scope> m_scope;
};

TEST_P(SlabListTest, ACopySharesUntilEitherChanges)
{
    MarkdownInlineList original{link(0), link(10)};
    MarkdownInlineList copy = original;
    EXPECT_EQ(copy.constData(), original.constData());

    copy[1] = link(20);
    copy.append(link(30));
    original.remove(0);
    EXPECT_EQ(locations(copy), "0 20 30 ");
    EXPECT_EQ(locations(original), "10 ");

    // A nested list is shared with the span that is copied.
    MarkdownInline outer = link(40);
    outer.children = copy;
    MarkdownInline copied = outer;
    copied.children.clear();
    EXPECT_EQ(locations(outer.children), "0 20 30 ");
}

TEST_P(SlabListTest, GrowingKeepsEveryValue)
{
    // Past a slab's largest object the list moves to the heap, then into
    // pieces of the parses' memory of growing size.
    MarkdownInlineList spans;
    for (qsizetype location = 0; location < 2000; ++location)
        spans.append(link(location));
    // Each of its own values appended while it grows.
    for (qsizetype index = 0; index < 50; ++index)
        spans.append(spans[index]);
    spans.insert(0, link(-1));
    spans.remove(1, 1999);

    std::string expected = "-1 1999 ";
    for (qsizetype location = 0; location < 50; ++location)
        expected += std::to_string(location) + ' ';
    EXPECT_EQ(locations(spans), expected);
    EXPECT_EQ(spans, MarkdownInlineList(spans.begin(), spans.end()));
}

TEST_P(SlabListTest, ListsOutliveTheParseThatMadeThem)
{
    MarkdownInlineList kept;
    {
        BlockSlabs slabs;
        const BlockSlabs::Scope scope(slabs);
        MarkdownInlineList made{link(0), link(5)};
        made.first().children = {link(1)};
        kept = made;
    }
    EXPECT_EQ(locations(kept), "0 5 ");
    EXPECT_EQ(locations(kept.first().children), "1 ");
}

// Objects let go of while their slab is still being filled, after it is
// retired and after the slabs themselves are gone: each slab must outlive
// its last object and no longer (the sanitizer build sees a slab freed early
// or never). Enough objects for several slabs of every size.
TEST(BlockSlabsTest, ASlabLivesAsLongAsItsLastObject)
{
    struct Placed {
        void* place;
        unsigned char fill;
    };
    std::vector<Placed> kept;
    {
        BlockSlabs slabs;
        for (int index = 0; index < 3000; ++index) {
            const size_t size = size_t(16 + (index % 7) * 40);
            void* place = slabs.allocate(size);
            std::memset(place, index & 0xFF, size);
            // Every third object goes at once, often before its slab is full.
            if (index % 3 == 0)
                BlockSlabs::release(place);
            else
                kept.push_back({place, static_cast<unsigned char>(index & 0xFF)});
        }
        // Half of the rest go while the slabs still exist.
        for (size_t index = 0; index < kept.size(); index += 2)
            BlockSlabs::release(std::exchange(kept[index].place, nullptr));
    }
    for (const Placed& placed : kept) {
        if (!placed.place)
            continue;
        EXPECT_EQ(*static_cast<unsigned char*>(placed.place), placed.fill);
        BlockSlabs::release(placed.place);
    }
}

// Objects let go in a run are counted off their slab once per run of the
// same slab: in order, interleaved across slabs, in a run within a run and
// with some kept past the run, every slab must go back to the parse memory
// exactly when its last object has gone (a count lost keeps it, a count
// taken twice frees it under a kept object).
TEST(BlockSlabsTest, ObjectsLetGoInARunFreeTheirSlabsOnce)
{
    const std::size_t usedBefore = ParseMemory::usage().used;
    std::vector<void*> placed;
    {
        BlockSlabs slabs;
        for (int index = 0; index < 3000; ++index) {
            void* place = slabs.allocate(200);
            std::memset(place, index & 0xFF, 200);
            placed.push_back(place);
        }
    }
    std::vector<void*> kept;
    {
        const BlockSlabs::ReleaseRun run;
        // The first half in order, then the rest from both ends at once.
        for (std::size_t index = 0; index < 1500; ++index)
            BlockSlabs::release(placed[index]);
        for (std::size_t low = 1500, high = placed.size() - 1; low < high; ++low, --high) {
            if (low % 10 == 0) {
                kept.push_back(placed[low]);
            } else {
                const BlockSlabs::ReleaseRun inner;
                BlockSlabs::release(placed[low]);
            }
            BlockSlabs::release(placed[high]);
        }
    }
    EXPECT_GT(ParseMemory::usage().used, usedBefore);
    for (void* place : kept) {
        const auto index = std::size_t(std::find(placed.begin(), placed.end(), place) - placed.begin());
        EXPECT_EQ(*static_cast<unsigned char*>(place), static_cast<unsigned char>(index & 0xFF));
        BlockSlabs::release(place);
    }
    EXPECT_EQ(ParseMemory::usage().used, usedBefore);
}

// A block's boxed kind lies in the slabs of its parse and stays readable
// after the document is gone.
TEST(BlockSlabsTest, ABoxedKindOutlivesItsDocument)
{
    MarkdownBlockPointer fence;
    {
        const MarkdownDocument document
            = MarkdownDocument::parse(QStringLiteral("Text\n\n```swift title\ncode\n```\n"));
        ASSERT_EQ(document.blocks().size(), 2);
        fence = document.blocks().at(1);
    }
    const auto* payload = fence->kind().as<MarkdownBlockKinds::Fence>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->language, QStringLiteral("swift"));
    EXPECT_EQ(payload->info, QStringLiteral("swift title"));
    EXPECT_TRUE(payload->closed);
}

// A list's own value appended or inserted just as the list outgrows its
// room (in place, then the heap, then a block of the parses' memory) is
// read before the room moves (the sanitizer build sees a value read from
// freed room).
TEST(ParseMemorySmallVector, OwnValuesAddedWhileGrowing)
{
    ParseMemory::SmallVector<TextRange, 4> list;
    list.push_back(TextRange{7, 1});
    for (qsizetype index = 1; list.size() < 5000; ++index) {
        if (index % 3 == 0)
            list.insert(list.begin() + 1, list[0]);
        else
            list.push_back(list.back());
    }
    for (const TextRange& range : list)
        ASSERT_EQ(range, (TextRange{7, 1}));
}

// Marker ranges are kept in 32 bits while they fit: a range past that (a
// note of more than 2^31 units) moves the list to whole ranges, and every
// way of changing a list keeps each value exactly.
TEST(TextRangeList, RangesPast32BitsAreKeptWhole)
{
    const qsizetype far = qsizetype(1) << 33;
    const TextRange big{far + 5, 3};
    const TextRange wide{7, (qsizetype(1) << 31) + 1};
    struct Case {
        const char* name;
        std::function<void(TextRangeList&)> change;
        QList<TextRange> expected;
    };
    const std::vector<Case> cases{
        {"append past 32 bits", [&](TextRangeList& list) { list.append(big); }, {{1, 2}, {3, 4}, big}},
        {"a length past 32 bits", [&](TextRangeList& list) { list.append(wide); }, {{1, 2}, {3, 4}, wide}},
        {"append past three", [](TextRangeList& list) { list.append(TextRangeList{{5, 6}, {7, 8}}); },
         {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
        {"set past 32 bits", [&](TextRangeList& list) { list.set(1, big); }, {{1, 2}, big}},
        {"shift there and back",
         [&](TextRangeList& list) {
             list.shift(far);
             list.shift(-far);
         },
         {{1, 2}, {3, 4}}},
        {"shift there", [&](TextRangeList& list) { list.shift(far); }, {{far + 1, 2}, {far + 3, 4}}},
        {"to -1", [](TextRangeList& list) { list.shift(-2); }, {{-1, 2}, {1, 4}}},
        {"appended to itself", [](TextRangeList& list) { list.append(list); }, {{1, 2}, {3, 4}, {1, 2}, {3, 4}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TextRangeList list{{1, 2}, {3, 4}};
        test.change(list);
        EXPECT_EQ(list, test.expected);
        EXPECT_EQ(list.toList(), test.expected);
        // Copies and moves, into lists in place and on the heap, keep them.
        TextRangeList inPlace{{9, 9}};
        inPlace = list;
        EXPECT_EQ(inPlace, test.expected);
        TextRangeList onHeap{{0, 1}, {0, 1}, {0, 1}, big};
        onHeap = list;
        EXPECT_EQ(onHeap, test.expected);
        const TextRangeList moved = std::move(inPlace);
        EXPECT_EQ(moved, test.expected);
        EXPECT_TRUE(inPlace.isEmpty());
        EXPECT_EQ(std::vector<TextRange>(list.begin(), list.end()),
                  std::vector<TextRange>(test.expected.begin(), test.expected.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(InAndOutsideAParse, SlabListTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& row) { return row.param ? "InSlabs" : "OnHeap"; });

} // namespace
