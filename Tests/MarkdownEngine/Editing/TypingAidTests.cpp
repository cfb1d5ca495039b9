#include "EditingNotation.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;

namespace {
const Transform enter = [](const QString& t, TextRange s) { return newline(t, s); };
} // namespace

TEST(Newline, ContinuesLists)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"- item‸", u"- item\n- ‸"},
        {u"  * item‸\nnext", u"  * item\n  - ‸\nnext"},
        {u"+ it‸em", u"+ it\n- ‸em"},
        {u"9. nine‸", u"9. nine\n10. ‸"},
        {u"  2) two‸", u"  2) two\n  3) ‸"},
        {u"- [x] done‸", u"- [x] done\n- [ ] ‸"},
        {u"3. [ ] task‸", u"3. [ ] task\n- [ ] ‸"},
        {u"> - quoted‸", u"(none)"},
        {u"- item‸\r\nnext", u"- item\n- ‸\r\nnext"},
        {u"1. 😀‸", u"1. 😀\n2. ‸"},
        // Unicode digits are a marker but do not read as a number.
        {u"\u0663. item‸", u"\u0663. item\n- ‸"},
        {u"plain‸", u"(none)"},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(after(enter, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

TEST(Newline, LargestNumberDoesNotOverflow)
{
    EXPECT_EQ(after(enter, u"9223372036854775806. a‸"), u"9223372036854775806. a\n9223372036854775807. ‸");
    // No successor: the list goes on with a bullet rather than a wrapped number.
    EXPECT_EQ(after(enter, u"9223372036854775807. a‸"), u"9223372036854775807. a\n- ‸");
    EXPECT_EQ(after(enter, u"99999999999999999999) a‸"), u"99999999999999999999) a\n- ‸");
}

TEST(Newline, EmptyItemEndsOrOutdents)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"- a\n- ‸", u"- a\n‸"}, {u"- a\n- ‸\nb", u"- a\n‸\nb"}, {u"- [ ] ‸", u"‸"}, {u"1. ‸", u"‸"},
        {u"      - ‸", u"  - ‸"}, {u"\t\t- ‸", u"\t- ‸"},         {u"  - ‸", u"- ‸"},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(after(enter, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

TEST(Newline, BreaksFencesAndNonLists)
{
    EXPECT_EQ(after(enter, u"* * *‸"), u"(none)");
    EXPECT_EQ(after(enter, u"- - -‸"), u"(none)");
    EXPECT_EQ(after(enter, u"```swift‸"), u"```swift\n```‸");
    EXPECT_EQ(after(enter, u"```‸\nrest"), u"```\n```‸\nrest");
    EXPECT_EQ(after(enter, u"«- a»"), u"(none)");
}

TEST(Reindent, IndentsFollowingNonEmptyLines)
{
    EXPECT_EQ(reindent(u"a\n\nb\nc"_qs, u"    "_qs, QString()), u"a\n\n    b\n    c");
    EXPECT_EQ(reindent(u"a\nb"_qs, u"  "_qs, u"> "_qs), u"> a\n  b");
    EXPECT_EQ(reindent(u"a\nb"_qs, QString(), QString()), u"a\nb");
}

TEST(ContentIndentation, LinesUpWithTheContent)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"> - [ ] task", u">       "}, {u"- item", u"  "},  {u"10. item", u"    "},           {u"  1. item", u"     "},
        {u">> > quoted", u">> > "},     {u"\tplain", u"\t"}, {u"- [link] text", u"         "},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(contentIndentation(QStringView(line)), QString::fromUtf16(expected))
            << QString::fromUtf16(line).toStdString();

    const QString text = u"a\n  - b\r\n"_qs;
    EXPECT_EQ(indentation(text, 4), u"  ");
    EXPECT_EQ(contentIndentation(text, 4), u"    ");
    EXPECT_EQ(indentation(QString(), 0), QString());
}
