/*
 * Checks a first-in, first-out queue of reveal requests and the counter that announces them. Each
 * request raises the generation by one and signals the new value; taking or clearing changes only
 * what is pending.
 */
#include <MarkdownEngine/Coordinator/EditorReveals.h>

#include <QtCore/QList>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {

TEST(EditorReveals, RequestsWaitInOrderAndRaiseTheGeneration)
{
    EditorReveals reveals;
    QList<qint64> announced;
    QObject::connect(&reveals, &EditorReveals::generationChanged, [&](qint64 value) { announced.append(value); });
    EXPECT_EQ(reveals.generation(), 0);
    EXPECT_FALSE(reveals.hasPending());
    // Taking from an empty queue is allowed and gives no value.
    EXPECT_EQ(reveals.take(), std::nullopt);

    reveals.request(EditorReveal::find(u"Query"_qs, 3));
    reveals.request(EditorReveal::heading(u"Intro"_qs));
    reveals.request(EditorReveal::heading(u"Intro"_qs)); // equal requests are not merged
    EXPECT_EQ(reveals.generation(), 3);
    ASSERT_EQ(announced.size(), 3);
    EXPECT_EQ(announced, (QList<qint64>{1, 2, 3}));

    EXPECT_EQ(reveals.take(), EditorReveal::find(u"Query"_qs, 3));
    const std::optional<EditorReveal> heading = reveals.take();
    ASSERT_TRUE(heading && heading->isHeading());
    // One of the two equal headings is still waiting, which shows that both were queued.
    EXPECT_TRUE(reveals.hasPending());
    EXPECT_EQ(reveals.take(), EditorReveal::heading(u"Intro"_qs));
    EXPECT_FALSE(reveals.hasPending());
    EXPECT_EQ(reveals.generation(), 3); // taking does not announce
    EXPECT_EQ(announced.size(), 3);
}

TEST(EditorReveals, ClearKeepsTheGeneration)
{
    EditorReveals reveals;
    reveals.request(EditorReveal::range({4, 2}));
    reveals.clear();
    EXPECT_FALSE(reveals.hasPending());
    // Clearing drops the request but does not set the counter back to 0.
    EXPECT_EQ(reveals.generation(), 1);
    // Equality covers the range's length and, below, the second argument of find, not just the
    // place or the text.
    EXPECT_NE(EditorReveal::range({4, 2}), EditorReveal::range({4, 3}));
    EXPECT_NE(EditorReveal::find(u"a"_qs, 1), EditorReveal::find(u"a"_qs, 2));
}

} // namespace
