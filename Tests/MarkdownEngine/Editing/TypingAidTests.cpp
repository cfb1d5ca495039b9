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
        {u"- a\n- ‸", u"- a\n‸"},
        {u"- a\n- ‸\nb", u"- a\n‸\nb"},
        {u"- [ ] ‸", u"‸"},
        {u"1. ‸", u"‸"},
        {u"      - ‸", u"  - ‸"},
        {u"\t\t- ‸", u"\t- ‸"},
        {u"  - ‸", u"- ‸"},
        // A numbered item stepping out takes the next number of its list.
        {u"1. one\n    1. a\n    2. ‸", u"1. one\n    1. a\n2. ‸"},
        {u"text\n    7) ‸", u"text\n1) ‸"},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(after(enter, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

TEST(Newline, BreaksAndNonListsGetAPlainNewLine)
{
    EXPECT_EQ(after(enter, u"* * *‸"), u"(none)");
    EXPECT_EQ(after(enter, u"- - -‸"), u"(none)");
    EXPECT_EQ(after(enter, u"«- a»"), u"(none)");
}

// Only the end of an opening fence whose block nothing closes gets the
// block: the caret on an empty line inside, one closing fence below. Every
// other Return on a fence line is a plain new line.
TEST(Newline, OpensAFencedBlockOnlyAtTheEndOfAnUnclosedOpeningFence)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"```swift‸", u"```swift\n‸\n```"},
        {u"```‸\nrest", u"```\n‸\n```\nrest"},
        {u"Text\n\n```js‸  ", u"Text\n\n```js\n‸\n```"},
        {u"````md‸", u"````md\n‸\n````"},
        {u"> ```js‸", u"> ```js\n> ‸\n> ```"},
        {u"  ```‸", u"  ```\n  ‸\n  ```"},
        {u"```js‸\r\nrest", u"```js\n‸\n```\r\nrest"},
        // A block further down keeps its own fences.
        {u"```js‸\n\nprose\n```python\nx = 1\n```\n", u"```js\n‸\n```\n\nprose\n```python\nx = 1\n```\n"},
        // Already closed below.
        {u"```js‸\nlet x\n```\n", u"(none)"},
        // A closing fence, typed or put there by the aid.
        {u"```js\nlet x\n```‸", u"(none)"},
        // Lines inside a block that start with backticks are code.
        {u"```\n```let x‸", u"(none)"},
        {u"```md\n```js‸\n```", u"(none)"},
        {u"~~~\n```js‸", u"(none)"},
        {u"```js\nlet x = 1;‸\n```", u"(none)"},
        // After a finished block the next fence opens again.
        {u"```\na\n```\n\n```js‸", u"```\na\n```\n\n```js\n‸\n```"},
        // Not at the end, no fence, or another marker.
        {u"```j‸s", u"(none)"},
        {u"``‸", u"(none)"},
        {u"```a`b‸", u"(none)"},
        {u"~~~‸", u"(none)"},
        {u"`‸``", u"(none)"},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(after(enter, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
}

// A closing fence typed by hand right above the one Return put there: Return
// after it drops the one below (it would open a block nothing closes).
TEST(Newline, AClosingFenceTypedByHandReplacesTheOneBelow)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"```js\nlet x\n```‸\n```", u"```js\nlet x\n```\n‸"},
        {u"```js\nlet x\n```‸\n```\n\nprose", u"```js\nlet x\n```\n‸\n\nprose"},
        {u"> ```\n> a\n> ```‸\n> ```\n", u"> ```\n> a\n> ```\n‸\n"},
        {u"````\na\n`````‸ \n````", u"````\na\n`````\n‸"},
        // The fence below opens a block closed further down: both stay.
        {u"```\na\n```‸\n```\nb\n```", u"(none)"},
        // Nothing below, or not a fence that closed the block.
        {u"```js\nlet x\n```‸", u"(none)"},
        {u"```\na\n```‸\nrest", u"(none)"},
        {u"````\na\n```‸\n````", u"(none)"},
        {u"```\na\n``‸`\n```", u"(none)"},
        {u"```‸\n```", u"(none)"},
    };
    for (const auto& [before, expected] : cases)
        EXPECT_EQ(after(enter, before), QString::fromUtf16(expected)) << QString::fromUtf16(before).toStdString();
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

// Where a quote typed at the caret is syntax being written. The window's
// table types these key by key; these rows hold the readings of context
// that typing alone does not reach.
TEST(KeepsStraightQuote, ReadsTheTextAroundTheCaret)
{
    const std::pair<const char16_t*, bool> cases[] = {
        {u"Say ‸", false},
        {u"`a` and ‸", false},
        {u"``a ` ‸", true},
        {u"\\`a ‸", false},
        {u"[a](b) ‸", false},
        {u"[a](b(c) ‸", true},
        {u"[[Note|Shown ‸", false},
        {u"[[Note]] ‸", false},
        {u"a <b>c</b> ‸", false},
        {u"a < b ‸", false},
        {u"> ::note title=‸", true},
        {u"[^1]: A footnote ‸", false},
        {u"Text\n\n    code ‸", true},
        {u"# Heading\n    code ‸", true},
        {u"Text\n    more ‸", false},
        {u"- item\n\n    more ‸", false},
        {u"    code\n\n    more ‸", true},
        {u"www.example.org/‸", true},
        {u"(https://example.org/a‸", true},
        {u"example.org ‸", false},
        {u"Prime $f‸", true},
        {u"Prime $‸", true},
        {u"$f$ and ‸", false},
        {u"costs $5 and ‸", false},
        {u"costs $ 5 and ‸", false},
        {u"$$x ‸", true},
        {u"\\(f‸", true},
        {u"\\(f\\) and ‸", false},
        {u"$$\ng‸", true},
        {u"> \\[\n> g‸", true},
        {u"$$\ng\n$$\n‸", false},
        {u"```\n$$\n```\n‸", false},
    };
    for (const auto& [marked, expected] : cases) {
        const EditingNotation::Marked note = EditingNotation::parse(marked);
        EXPECT_EQ(keepsStraightQuote(note.text, note.selection.location), expected)
            << QString::fromUtf16(marked).toStdString();
    }
}
