#include "ParserTestSupport.h"

#include <MarkdownEngine/Parser/RepeatedStrings.h>

#include <gtest/gtest.h>

#include <sys/mman.h>

namespace {

using namespace ParserTest;

// Links, images and wiki links keep their strings behind a pointer, as do
// fences, tables and directives: a copy must own its own payload, a moved
// value must stay readable, and the payload must read as the case itself.

TEST(KindPayloads, SpanPayloadsSurviveCopiesMovesAndTheirDocument)
{
    MarkdownInlineList copied;
    {
        const MarkdownDocument document
            = MarkdownDocument::parse(QStringLiteral("[a](dest \"title\") ![alt](pic.png) [[Target|shown]]\n"));
        copied = document.blocks().first()->inlines();
        copied.detach();
    }
    namespace K = MarkdownInlineKinds;
    const auto find = [&](auto isCase) {
        for (const MarkdownInline& span : copied)
            if (isCase(span.kind))
                return span;
        return MarkdownInline{};
    };
    const MarkdownInline link = find([](const MarkdownInlineKind& kind) { return kind.is<K::Link>(); });
    ASSERT_TRUE(link.kind.as<K::Link>());
    EXPECT_EQ(link.kind.as<K::Link>()->destination, QStringLiteral("dest"));
    EXPECT_EQ(link.kind.as<K::Link>()->title, QStringLiteral("title"));
    EXPECT_FALSE(link.kind.as<K::Image>());
    const MarkdownInline image = find([](const MarkdownInlineKind& kind) { return kind.is<K::Image>(); });
    ASSERT_TRUE(image.kind.as<K::Image>());
    EXPECT_EQ(image.kind.as<K::Image>()->source, QStringLiteral("pic.png"));
    EXPECT_EQ(image.kind.as<K::Image>()->alt, QStringLiteral("alt"));
    const MarkdownInline wiki = find([](const MarkdownInlineKind& kind) { return kind.is<K::WikiLink>(); });
    ASSERT_TRUE(wiki.kind.as<K::WikiLink>());
    EXPECT_EQ(wiki.kind.as<K::WikiLink>()->target, QStringLiteral("Target"));

    // Equal by payload, not by pointer; a changed payload is unequal.
    MarkdownInline twin = link;
    EXPECT_EQ(twin, link);
    twin.kind = K::Link{QStringLiteral("elsewhere"), std::nullopt};
    EXPECT_NE(twin, link);

    // A moved-from kind reads as the empty case instead of crashing.
    MarkdownInlineKind from = K::Link{QStringLiteral("x"), QStringLiteral("y")};
    const MarkdownInlineKind to = std::move(from);
    EXPECT_EQ(to.as<K::Link>()->destination, QStringLiteral("x"));
    MarkdownInlineKind copyOfMoved = from;
    if (const auto* moved = copyOfMoved.as<K::Link>()) {
        EXPECT_FALSE(moved->destination);
    }
}

TEST(KindPayloads, BoxedBlockKindsReadAndVisitAsThemselves)
{
    const MarkdownDocument document = MarkdownDocument::parse(
        QStringLiteral("```swift\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n:::note\nbody\n:::\n"));
    ASSERT_EQ(document.blocks().size(), 3);
    namespace K = MarkdownBlockKinds;
    const MarkdownBlock& fence = *document.blocks().at(0);
    const MarkdownBlock& table = *document.blocks().at(1);
    ASSERT_TRUE(fence.kind().isFence());
    EXPECT_EQ(fence.language(), QStringLiteral("swift"));
    ASSERT_TRUE(table.kind().isTable());
    EXPECT_EQ(table.kind().as<K::Table>()->table.rows.size(), 2);
    ASSERT_TRUE(document.blocks().at(2)->kind().is<K::Directive>());
    EXPECT_EQ(document.blocks().at(2)->kind().as<K::Directive>()->name, QStringLiteral("note"));

    // The styler's dispatch: each boxed case reaches the visitor as its payload.
    QStringList visited;
    for (const MarkdownBlockPointer& block : document.blocks())
        visitBlockKind(
            [&](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, K::Fence>)
                    visited << QStringLiteral("fence ") + kind.info;
                else if constexpr (std::is_same_v<Kind, K::Table>)
                    visited << QStringLiteral("table %1").arg(kind.table.alignments.size());
                else if constexpr (std::is_same_v<Kind, K::Directive>)
                    visited << QStringLiteral("directive ") + kind.name;
                else
                    visited << QStringLiteral("other");
            },
            block->kind());
    EXPECT_EQ(visited, QStringList({"fence swift", "table 2", "directive note"}));

    // Shifting a table moves its own cells, never those of a copy made before.
    const MarkdownBlock before(table);
    MarkdownBlock moved(table);
    moved.shift(10);
    const MarkdownTable& grid = moved.kind().as<K::Table>()->table;
    const MarkdownTable& original = before.kind().as<K::Table>()->table;
    EXPECT_EQ(grid.range.location, original.range.location + 10);
    EXPECT_EQ(grid.rows.last().last().range.location, original.rows.last().last().range.location + 10);
    EXPECT_EQ(table.kind().as<K::Table>()->table.range, original.range);
}

// List items and footnote definitions are boxed, and a block's children kept
// apart (the parser leaves them empty): each still reads, copies and moves
// as the block's own.
TEST(KindPayloads, ListItemsFootnotesAndChildrenMoveWithTheirBlock)
{
    const MarkdownDocument document
        = MarkdownDocument::parse(QStringLiteral("- item\n\n12. twelve\n\n[^n]: The note.\n\nplain\n"));
    ASSERT_EQ(document.blocks().size(), 4);
    namespace K = MarkdownBlockKinds;
    const MarkdownBlock& bullet = *document.blocks().at(0);
    const MarkdownBlock& ordered = *document.blocks().at(1);
    ASSERT_TRUE(bullet.kind().as<K::ListItem>());
    EXPECT_TRUE(bullet.kind().as<K::ListItem>()->marker.kind.isBullet());
    EXPECT_EQ(bullet.kind().as<K::ListItem>()->marker.contentStart, 2);
    ASSERT_TRUE(ordered.kind().as<K::ListItem>());
    const MarkdownListMarker twelve = ordered.kind().as<K::ListItem>()->marker;
    ASSERT_TRUE(twelve.kind.isOrdered());
    EXPECT_EQ(std::get<MarkdownListKinds::Ordered>(twelve.kind).number, 12);
    ASSERT_TRUE(document.blocks().at(2)->kind().as<K::FootnoteDefinition>());
    EXPECT_EQ(document.blocks().at(2)->kind().as<K::FootnoteDefinition>()->label, QStringLiteral("n"));
    EXPECT_TRUE(document.blocks().at(3)->children().isEmpty());

    // A moved copy moves its own marker and children, never the original's.
    MarkdownBlock parent(ordered);
    parent.setChildren({std::make_shared<MarkdownBlock>(bullet), std::make_shared<MarkdownBlock>(bullet)});
    const MarkdownBlock copy(parent);
    parent.shift(100);
    const MarkdownListMarker& moved = parent.kind().as<K::ListItem>()->marker;
    EXPECT_EQ(moved.markerRange.location, twelve.markerRange.location + 100);
    EXPECT_EQ(moved.contentStart, twelve.contentStart + 100);
    EXPECT_EQ(ordered.kind().as<K::ListItem>()->marker, twelve);
    EXPECT_EQ(copy.kind().as<K::ListItem>()->marker, twelve);
    ASSERT_EQ(parent.children().size(), 2);
    ASSERT_EQ(copy.children().size(), 2);
    EXPECT_EQ(parent.children().at(1)->range().location, bullet.range().location + 100);
    parent.setChildren({});
    EXPECT_TRUE(parent.children().isEmpty());
    EXPECT_EQ(copy.children().size(), 2);
}

// A parse shares the strings notes repeat (a fence's language, an HTML tag,
// a destination) instead of copying each; every span still reads its own
// text, and a string changed by a reader leaves its twins as they were.
TEST(KindPayloads, RepeatedStringsAreSharedAndStayValues)
{
    const MarkdownDocument document = MarkdownDocument::parse(
        QStringLiteral("```js\na\n```\n\n```js x\nb\n```\n\n"
                       "[a](/p \"t\") <br> [b](/p \"t\") <br> [c](/q) <br/>\n"));
    namespace B = MarkdownBlockKinds;
    namespace K = MarkdownInlineKinds;
    const QList<MarkdownBlockPointer>& blocks = document.blocks();
    ASSERT_EQ(blocks.size(), 3);
    const B::Fence* first = blocks[0]->kind().as<B::Fence>();
    const B::Fence* second = blocks[1]->kind().as<B::Fence>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->language, QStringLiteral("js"));
    EXPECT_EQ(second->info, QStringLiteral("js x"));
    ASSERT_EQ(second->language, QStringLiteral("js"));
    ASSERT_TRUE(first->language);
    EXPECT_EQ(second->language->constData(), first->language->constData());

    std::vector<const K::Link*> links;
    std::vector<const K::Html*> tags;
    for (const MarkdownInline& span : blocks[2]->inlines()) {
        if (const K::Link* link = span.kind.as<K::Link>())
            links.push_back(link);
        if (const K::Html* tag = span.kind.as<K::Html>())
            tags.push_back(tag);
    }
    ASSERT_EQ(links.size(), 3u);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(links[0]->destination, QStringLiteral("/p"));
    EXPECT_EQ(links[1]->destination, QStringLiteral("/p"));
    EXPECT_EQ(links[2]->destination, QStringLiteral("/q"));
    EXPECT_EQ(links[1]->title, QStringLiteral("t"));
    EXPECT_FALSE(links[2]->title);
    EXPECT_EQ(links[1]->destination->constData(), links[0]->destination->constData());
    EXPECT_EQ(links[1]->title->constData(), links[0]->title->constData());
    EXPECT_EQ(tags[0]->html, QStringLiteral("br"));
    EXPECT_EQ(tags[1]->html.constData(), tags[0]->html.constData());
    EXPECT_EQ(tags[2]->html, QStringLiteral("br/"));

    QString changed = *links[0]->destination;
    changed.append(u'!');
    EXPECT_EQ(links[0]->destination, QStringLiteral("/p"));
    EXPECT_EQ(links[1]->destination, QStringLiteral("/p"));
}

// More texts than the table has slots, and texts that differ in one unit
// only: each reads back as itself, in any order; the empty text comes back
// as its view makes it.
TEST(KindPayloads, RepeatedStringsKeepEveryTextApart)
{
    RepeatedStrings repeated;
    QStringList texts;
    for (int i = 0; i < 1000; ++i)
        texts << QStringLiteral("https://x.org/%1").arg(i) << QStringLiteral("%1").arg(i % 7);
    for (int pass = 0; pass < 2; ++pass)
        for (const QString& text : texts)
            ASSERT_EQ(repeated(text), text);
    for (auto text = texts.crbegin(); text != texts.crend(); ++text)
        ASSERT_EQ(repeated(*text), *text);

    EXPECT_TRUE(repeated(QStringView()).isNull());
    const QString empty = QStringLiteral("ab").first(0);
    EXPECT_EQ(repeated(empty).isNull(), QStringView(empty).toString().isNull());
    EXPECT_TRUE(repeated(empty).isEmpty());
}

// Strings that are no repeats lie side by side in blocks they share: each
// is a value of its own, zero-terminated, outlives the table and its
// neighbours, and a change to one (in place where it is the block's last
// holder, over its neighbours' room) never reaches another.
TEST(KindPayloads, PlacedStringsStayValuesOfTheirOwn)
{
    QStringList made;
    QStringList expected;
    {
        RepeatedStrings repeated;
        for (int i = 0; i < 400; ++i) {
            // Long ones among them, first while the blocks are still small,
            // and some longer than any block.
            const QString text = i % 50 < 2 ? QString(300 + i * 3, QLatin1Char('L'))
                                 : i % 50 == 7 ? QString(5000 + i, QLatin1Char('M'))
                                               : QStringLiteral("/note/%1").arg(i);
            made << repeated(text);
            expected << text;
        }
    }
    for (qsizetype i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i], expected[i]);
        // Its units and zero lie in its allocation.
        ASSERT_GE(made[i].capacity(), made[i].size()) << i;
        ASSERT_EQ(made[i].utf16()[made[i].size()], u'\0') << i;
    }
    // One allocation for both.
    EXPECT_EQ(made[3].data_ptr().d_ptr(), made[4].data_ptr().d_ptr());

    // Neighbours in one block: appending to, prepending to and shrinking
    // the first must leave the second as it was, while both live and once
    // the second is gone.
    QString first = made[3];
    QString second = made[4];
    made.clear();
    first.append(QStringLiteral("-grown-past-its-neighbour"));
    EXPECT_EQ(second, QStringLiteral("/note/4"));
    first.prepend(u'>');
    first.chop(2);
    EXPECT_EQ(first, QStringLiteral(">/note/3-grown-past-its-neighbo"));
    EXPECT_EQ(second, QStringLiteral("/note/4"));

    QString alone = second;
    second = QString();
    alone.append(QString(5000, QLatin1Char('x')));
    alone.insert(0, QStringLiteral("a"));
    EXPECT_EQ(alone, QStringLiteral("a/note/4") + QString(5000, QLatin1Char('x')));
    alone.squeeze();
    EXPECT_EQ(alone.size(), 5008);
    EXPECT_EQ(first, QStringLiteral(">/note/3-grown-past-its-neighbo"));
}

// A long note's strings go on from the small blocks into a huge page's
// block, from its start; they stay values there too, the room left after
// them goes back to the system, and a string left its block's last holder
// grows in place (into that room) without reaching past the block.
TEST(KindPayloads, ALongParsesStringsGoOnInHugePages)
{
    QStringList made;
    QStringList expected;
    {
        RepeatedStrings repeated;
        for (int i = 0; i < 20000; ++i) {
            const QString text = QStringLiteral("https://example.org/notes/%1").arg(i);
            made << repeated(text);
            expected << text;
        }
    }
    const auto address = [](const QString& text) { return reinterpret_cast<std::uintptr_t>(text.constData()); };
    qsizetype firstHuge = -1;
    for (qsizetype i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i], expected[i]);
        ASSERT_EQ(made[i].utf16()[made[i].size()], u'\0') << i;
        if (firstHuge < 0 && address(made[i]) % ParseMemory::hugePageBytes == 0)
            firstHuge = i;
    }
    // Where the system offers huge pages (as this one does).
    ASSERT_GT(firstHuge, 0);
    EXPECT_NE(made[firstHuge - 1].data_ptr().d_ptr(), made[firstHuge].data_ptr().d_ptr());
    EXPECT_EQ(made[firstHuge].data_ptr().d_ptr(), made.back().data_ptr().d_ptr());
    // The room past the last string went back to the system when the parse
    // let its block go, though the huge page had made all of it resident.
    const std::uintptr_t page = 4096;
    const std::uintptr_t pastLast
        = (address(made.back()) + std::uintptr_t(made.back().size() + 1) * sizeof(char16_t) + page - 1) & ~(page - 1);
    unsigned char resident = 1;
    ASSERT_EQ(mincore(reinterpret_cast<void*>(pastLast + page), page, &resident), 0);
    EXPECT_EQ(resident & 1, 0) << "the room left is still resident";

    QString last = made.takeLast();
    made.clear();
    last.append(QString(100000, QLatin1Char('x')));
    EXPECT_EQ(last, expected.back() + QString(100000, QLatin1Char('x')));
}

// The block pass and the inline pass of one parse place their strings in
// the same blocks: a long note fills one huge page, not one per pass.
TEST(KindPayloads, APassesStringsShareTheParsesBlocks)
{
    const MarkdownDocument document
        = MarkdownDocument::parse(QStringLiteral("```python\nx\n```\n\n[a](/elsewhere)\n"));
    const QList<MarkdownBlockPointer>& blocks = document.blocks();
    ASSERT_EQ(blocks.size(), 2);
    const MarkdownBlockKinds::Fence* fence = blocks[0]->kind().as<MarkdownBlockKinds::Fence>();
    ASSERT_TRUE(fence && fence->language);
    ASSERT_EQ(blocks[1]->inlines().size(), 1);
    const MarkdownInlineKinds::Link* link = blocks[1]->inlines().front().kind.as<MarkdownInlineKinds::Link>();
    ASSERT_TRUE(link && link->destination);
    EXPECT_EQ(*link->destination, QStringLiteral("/elsewhere"));
    // Copies share their original's allocation.
    QString language = *fence->language;
    QString destination = *link->destination;
    EXPECT_EQ(language.data_ptr().d_ptr(), destination.data_ptr().d_ptr());
}

} // namespace
