/*
 * Pins the edge cases of source ranges, of the selection state built from them, and of the check
 * that turns link text into a web address. Ranges are half-open, yet a caret or selection also
 * counts as meeting a range it merely touches. No styling runs here; each test compares plain
 * values.
 */
#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Core/MarkdownWebLinks.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {
MarkdownSourceRange R(qint64 location, qint64 length)
{
    return {location, length};
}
} // namespace

TEST(SourceRange, Arithmetic)
{
    const MarkdownSourceRange r = R(10, 5);
    EXPECT_FALSE(r.contains(15));
    EXPECT_TRUE(r.containsInclusive(15));
    // The gap between the ranges is included: from 10 to the far end at 22 gives length 12.
    EXPECT_EQ(r.united(R(20, 2)), R(10, 12));
    EXPECT_EQ(r.inset(2), R(12, 1));
    // Taking 3 off both sides of length 5 would leave -1, so the length stops at 0. An inset of 10
    // also stops the start at the range's end, 15, while a negative inset grows both sides, to 8
    // through 17.
    EXPECT_EQ(r.inset(3), R(13, 0));
    EXPECT_EQ(r.inset(10), R(15, 0));
    EXPECT_EQ(r.inset(-2), R(8, 9));
    // An empty range meets another only strictly inside it: 7 lies within 5 to 10, but is merely
    // the start of 7 to 10 and the end of 2 to 7.
    EXPECT_TRUE(R(7, 0).intersects(R(5, 5)));
    EXPECT_FALSE(R(7, 0).intersects(R(7, 3)));
    EXPECT_FALSE(R(7, 0).intersects(R(2, 5)));
}

TEST(SourceEditorState, CaretSelectionAndNone)
{
    const auto caret = MarkdownSourceEditorState::caret(5);
    EXPECT_EQ(caret.caretLocation(), 5);
    EXPECT_FALSE(caret.isEmpty());
    EXPECT_TRUE(caret.intersects(R(5, 3)));
    EXPECT_TRUE(caret.intersects(R(2, 3)));
    EXPECT_TRUE(caret.intersects(R(5, 0)));
    EXPECT_TRUE(caret.caretInside(R(2, 3)));
    EXPECT_TRUE(caret.caretInside(R(5, 3)));
    EXPECT_FALSE(caret.caretInside(R(6, 1)));

    const auto selection = MarkdownSourceEditorState::withSelectedRanges({R(4, 2)});
    EXPECT_EQ(selection.caretLocation(), std::nullopt);
    EXPECT_TRUE(selection.intersects(R(6, 1)));
    EXPECT_TRUE(selection.intersects(R(0, 4)));
    EXPECT_TRUE(selection.contains(R(4, 2)));
    EXPECT_TRUE(selection.contains(R(5, 1)));
    EXPECT_FALSE(selection.contains(R(6, 0)));
    EXPECT_FALSE(selection.contains(R(3, 2)));

    // Both carets lie within 0 to 10, yet caretInside needs a single caret and so fails.
    const auto twoCarets = MarkdownSourceEditorState::withSelectedRanges({R(1, 0), R(8, 0)});
    EXPECT_EQ(twoCarets.caretLocation(), std::nullopt);
    EXPECT_FALSE(twoCarets.caretInside(R(0, 10)));

    const auto none = MarkdownSourceEditorState::none();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.intersects(R(0, 10)));
    // With nothing selected, even an empty range is not contained.
    EXPECT_FALSE(none.contains(R(0, 0)));
    EXPECT_FALSE(none.caretInside(R(0, 10)));
}

TEST(WebLinks, AcceptsOnlyHttpAndHttpsWithAHost)
{
    // Each pair is an input and its expected address, nullopt meaning refused. Surrounding white
    // space is dropped and scheme and host are lowercased, while inner spaces and invisible
    // characters lead to refusal.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {u"https://example.com/a?b=c#d"_qs, u"https://example.com/a?b=c#d"_qs},
        {u"  HTTP://Example.com \n"_qs, u"http://example.com"_qs},
        {u""_qs, std::nullopt},
        {u"   "_qs, std::nullopt},
        {u"mailto:someone@example.com"_qs, std::nullopt},
        {u"notes/other.md"_qs, std::nullopt},
        {u"ftp://example.com"_qs, std::nullopt},
        {u"https://"_qs, std::nullopt},
        {u"https:///path"_qs, std::nullopt},
        {u"https://exa mple.com"_qs, std::nullopt},
        {u"https://example.com/\u0007"_qs, std::nullopt},
        {u"https://example.com/\u200B"_qs, std::nullopt},
        {u"javascript:alert(1)"_qs, std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        const auto url = MarkdownWebLinks::url(input);
        SCOPED_TRACE(input.value_or(u"<absent>"_qs).toStdString());
        // Asserted before the value is read, so a wrongly refused input ends the test here.
        ASSERT_EQ(url.has_value(), expected.has_value());
        if (url) {
            EXPECT_EQ(url->toString(), *expected);
        }
    }
}
