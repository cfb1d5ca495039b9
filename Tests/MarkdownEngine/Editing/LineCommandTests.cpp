/*
 * Checks the commands that work on whole lines: headings, quotes, lists, indentation, fenced
 * blocks, rules and task boxes. The lower layers come first, `lineRanges` deciding which lines a
 * selection touches and `mapLines` rewriting them while carrying the selection along. The command
 * tests then run tables of marked text before and after through `expectCases`. Where a selection
 * mark lands inside or beside a marker, it follows from how `mapLines` shifts offsets.
 */
#include "EditingNotation.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace MarkdownEngine::MarkdownEditingCommands;
using namespace EditingNotation;

namespace {

Transform headingLevel(int level)
{
    return [=](const QString& t, TextRange s) { return heading(t, s, level); };
}

const Transform quote = [](const QString& t, TextRange s) { return blockquote(t, s); };
const Transform bullets = [](const QString& t, TextRange s) { return bulletList(t, s); };
const Transform numbers = [](const QString& t, TextRange s) { return orderedList(t, s); };
const Transform tasks = [](const QString& t, TextRange s) { return taskList(t, s); };
const Transform code = [](const QString& t, TextRange s) { return codeBlock(t, s, QString()); };
const Transform swift = [](const QString& t, TextRange s) { return codeBlock(t, s, u"swift"_qs); };
const Transform maths = [](const QString& t, TextRange s) { return blockLatex(t, s); };
// One step is four spaces here. The expected texts of the indentation tests depend on that width.
const Transform in = [](const QString& t, TextRange s) { return indent(t, s, IndentDirection::inward, u"    "_qs); };
const Transform out = [](const QString& t, TextRange s) { return indent(t, s, IndentDirection::outward, u"    "_qs); };

struct Case {
    Transform transform;
    const char16_t* before;
    const char16_t* after;
};

// Prints the input of a failing row, as rows have no name of their own.
void expectCases(std::initializer_list<Case> cases)
{
    for (const Case& row : cases)
        EXPECT_EQ(after(row.transform, row.before), QString::fromUtf16(row.after))
            << QString::fromUtf16(row.before).toStdString();
}

} // namespace

TEST(LineRanges, TouchedLinesOnly)
{
    // The lines are 0 to 4, 4 to 7 and 7 to 10, breaks included; "\r\n" is one break and U+2028 is
    // one too. A selection of 1 to 4 ends where the second line starts and does not touch it,
    // while 1 to 5 does. After the final break there is an empty line of its own at offset 10.
    const QString text = u"ab\r\ncd\u2028ef\n"_qs;
    EXPECT_EQ(MarkdownEditingCommands::lineRanges(text, TextRange{1, 0}), (QList<TextRange>{{0, 4}}));
    EXPECT_EQ(MarkdownEditingCommands::lineRanges(text, TextRange{1, 3}), (QList<TextRange>{{0, 4}}));
    EXPECT_EQ(MarkdownEditingCommands::lineRanges(text, TextRange{1, 4}), (QList<TextRange>{{0, 4}, {4, 3}}));
    EXPECT_EQ(MarkdownEditingCommands::lineRanges(text, TextRange{10, 0}), (QList<TextRange>{{10, 0}}));
}

TEST(MapLines, CarriesTheSelectionWithItsLine)
{
    const Transform prefix = [](const QString& t, TextRange s) {
        return mapLines(t, s, [](const QString& line) -> std::optional<QString> { return u">>"_qs + line; });
    };
    const Transform shorten = [](const QString& t, TextRange s) {
        return mapLines(t, s, [](const QString& line) -> std::optional<QString> { return line.mid(3); });
    };
    // An offset moves by the change in length of its line and is held at the line start. Dropping
    // three characters takes a caret at 1 to 0, not to -2. In the last case the selection end is 2
    // into the second line and comes to rest at that line's start, after the break.
    expectCases({
        {prefix, u"ab‸c\r\nd", u">>ab‸c\r\nd"},
        {prefix, u"a«b\u2028c»d", u">>a«b\u2028>>c»d"},
        {shorten, u"a‸bcdef", u"‸def"},
        {shorten, u"abcd«ef\nab»cd", u"d«ef\n»d"},
    });
}

TEST(Heading, TogglesReplacesAndStrips)
{
    // The level a line already has removes the marker; another level replaces it, and level 0
    // removes any. Blank lines within the selection receive the marker as well. In "#‸ Title" the
    // caret stands inside the removed marker and goes to the start of the line.
    expectCases({
        {headingLevel(1), u"‸plain", u"# ‸plain"},
        {headingLevel(0), u"#‸ Title", u"‸Title"},
        {headingLevel(2), u"## Ti‸tle", u"Ti‸tle"},
        {headingLevel(0), u"## Ti‸tle", u"Ti‸tle"},
        {headingLevel(1), u"## Ti‸tle", u"# Ti‸tle"},
        {headingLevel(3), u"«a\n\nb»", u"### «a\n### \n### b»"},
        {headingLevel(0), u"  # Ti‸tle", u"  Ti‸tle"},
        {headingLevel(1), u"  # Ti‸tle", u"Ti‸tle"},
    });
}

TEST(Blockquote, QuotesOrUnquotesEveryLine)
{
    // Quotes come off only if every line has one, with or without a space after ">". One unquoted
    // line is enough to quote them all, so "> a" becomes "> > a".
    expectCases({
        {quote, u"«a\n\nb»", u"> «a\n> \n> b»"},
        {quote, u"«> a\n>b»", u"«a\nb»"},
        {quote, u"«> a\nb»", u"> «> a\n> b»"},
        {quote, u"x‸", u"> x‸"},
    });
}

TEST(Lists, MakeReplaceRenumberAndRemove)
{
    // A marker is removed only when all the lines already have the requested kind; otherwise the
    // lines are converted. A task is not a plain bullet, so the mixed pair becomes two bullets.
    // Tasks that exist keep their tick while new ones start unticked. Blank lines between items
    // get no marker and use up no number, yet a caret alone on an empty line does get one. "1«. a"
    // is the offset shift at work: "- " grew to "1. " by one character, so the start moved from 0
    // to 1.
    expectCases({
        {numbers, u"«one\n\ntwo»", u"1. «one\n\n2. two»"},
        {numbers, u"«- a\n* b\n- [x] c»", u"1«. a\n2. b\n3. c»"},
        {numbers, u"«3. a\n7) b»", u"«a\nb»"},
        {bullets, u"«- a\n+ b»", u"«a\nb»"},
        {bullets, u"«- a\n- [ ] b»", u"«- a\n- b»"},
        {tasks, u"«- [x] done\nplain»", u"«- [x] done\n- [ ] plain»"},
        {tasks, u"«- [x] a\n- [ ] b»", u"«a\nb»"},
        {bullets, u"  in‸dented", u"  - in‸dented"},
        {bullets, u"a\n‸", u"a\n- ‸"},
        // A line starting exactly where the selection ends is left alone.
        {bullets, u"«a\n»b", u"- «a\n»b"},
    });
}

TEST(Prefixes, ReadMarkersAndBoxes)
{
    // The parts are the indentation, the text after the marker and whether the marker is a number.
    // A space has to follow the marker.
    EXPECT_EQ(bulletPrefix(u"  - item"), (BulletPrefix{u"  "_qs, u"item"_qs, false}));
    EXPECT_EQ(bulletPrefix(u"12) item"), (BulletPrefix{QString(), u"item"_qs, true}));
    EXPECT_EQ(bulletPrefix(u"\u0663. item"), (BulletPrefix{QString(), u"item"_qs, true}));
    EXPECT_EQ(bulletPrefix(u"-item"), std::nullopt);
    EXPECT_EQ(bulletPrefix(u"1.item"), std::nullopt);
    EXPECT_EQ(taskPrefix(u"\t- [X] done"), (TaskPrefix{u"\t"_qs, u"done"_qs}));
    // The list marker is optional for a task, but the box must come directly after it or after the
    // indentation, and text must follow the box.
    EXPECT_EQ(taskPrefix(u"[ ] bare box"), (TaskPrefix{QString(), u"bare box"_qs}));
    EXPECT_EQ(taskPrefix(u"- [ ]"), std::nullopt);
    EXPECT_EQ(taskPrefix(u"- text [ ] later"), std::nullopt);
}

TEST(Indent, InwardAndOutward)
{
    // Inward adds a step to blank lines too. Outward takes four spaces or one tab: six spaces
    // become two, while a line with only two spaces lacks a full step and stays as it is.
    expectCases({
        {in, u"«a\n\nb»", u"    «a\n    \n    b»"},
        {out, u"«      a\n\tb\n  c»", u"«  a\nb\n  c»"},
        {out, u"  tw‸o", u"  tw‸o"},
    });
}

// A numbered item that moves takes the number of its new place: 1 when it
// starts a nested list, the next one of a list it joins; bullets and other
// lines keep their text.
TEST(Indent, NumberedItemsTakeTheNumberOfTheirNewPlace)
{
    // The number comes from the nearest item of the same depth above, passing over blank lines and
    // deeper items: "    2. b" moved out after a nested "1. deep" still becomes 2, following "1.
    // one". Lines that move together count on from each other, so 2 and 3 become 1 and 2. The
    // delimiter "." or ")" is kept. With a bullet at the new depth there is no number to continue,
    // and the item starts at 1.
    expectCases({
        {in, u"1. one\n2. sub‸ a", u"1. one\n    1. sub‸ a"},
        {in, u"1. one\n    1. a\n2. b‸", u"1. one\n    1. a\n    2. b‸"},
        {in, u"1. a\n10. b‸", u"1. a\n    1. b‸"},
        {in, u"1) x\n2) y‸", u"1) x\n    1) y‸"},
        {in, u"text\n3. x‸", u"text\n    1. x‸"},
        {in, u"1. a\n«2. b\n3. c»", u"1. a\n    «1. b\n    2. c»"},
        {in, u"1. a\n\n2. b‸", u"1. a\n\n    1. b‸"},
        {in, u"- a\n- b‸", u"- a\n    - b‸"},
        {out, u"1. one\n    1. a\n    2. b‸", u"1. one\n    1. a\n2. b‸"},
        {out, u"1. one\n    1. a\n        1. deep\n    2. ‸b", u"1. one\n    1. a\n        1. deep\n2. ‸b"},
        {out, u"1. one\n\t4. b‸", u"1. one\n2. b‸"},
        {out, u"- one\n    5. b‸", u"- one\n1. b‸"},
    });
}

TEST(BlockMarkup, CodeMathsAndRules)
{
    const Transform rule = [](const QString& t, TextRange s) { return thematicBreak(t, s); };
    // From a caret, a code block puts the caret on the empty body line, while maths puts it after
    // the closing marker; with a selection both end after the block. A rule never splits a line:
    // from "te‸xt" it goes below the whole line, after an empty one, and on a line of blanks it
    // takes that line's place.
    expectCases({
        {code, u"‸", u"```\n‸\n```"},
        {swift, u"‸", u"```swift\n‸\n```"},
        {code, u"«let x»", u"```\nlet x\n```‸"},
        {code, u"«```swift\nlet x\n```»", u"«swift\nlet x»"},
        {maths, u"‸", u"$$\n\n$$‸"},
        {maths, u"«x^2»", u"$$\nx^2\n$$‸"},
        {rule, u"text‸\nnext", u"text\n\n---\n‸next"},
        {rule, u"te‸xt", u"text\n\n---\n‸"},
        {rule, u"a\n  ‸", u"a\n---\n‸"},
        {rule, u"a\n‸\nb", u"a\n---\n‸b"},
    });
}

TEST(BlockMarkup, FencesStandOnLinesOfTheirOwn)
{
    // A break is added only on a side where text shares the line with the block. Existing breaks
    // are reused, so "\r\n" after the caret survives beside the inserted "\n". Blanks alone after
    // the caret do not count as text and end up behind the closing fence.
    expectCases({
        {code, u"alpha‸ beta", u"alpha\n```\n‸\n```\n beta"},
        {maths, u"alpha‸ beta", u"alpha\n$$\n\n$$‸\n beta"},
        {swift, u"alpha‸ beta", u"alpha\n```swift\n‸\n```\n beta"},
        {code, u"‸alpha", u"```\n‸\n```\nalpha"},
        {maths, u"‸alpha", u"$$\n\n$$‸\nalpha"},
        {code, u"alpha‸\nnext", u"alpha\n```\n‸\n```\nnext"},
        {code, u"alpha‸\r\nnext", u"alpha\n```\n‸\n```\r\nnext"},
        {code, u"a\n‸\nb", u"a\n```\n‸\n```\nb"},
        {code, u"al«ph»a", u"al\n```\nph\n```‸\na"},
        {maths, u"a «x» b", u"a \n$$\nx\n$$‸\n b"},
        {code, u"x «a\nb» y", u"x \n```\na\nb\n```‸\n y"},
        {code, u"«alpha»\nnext", u"```\nalpha\n```‸\nnext"},
        {code, u"before\n«alpha»", u"before\n```\nalpha\n```‸"},
        // Blanks alone before the caret are an indentation the block keeps.
        {code, u"- a\n  ‸", u"- a\n  ```\n‸\n```"},
        {code, u"alpha‸  ", u"alpha\n```\n‸\n```  "},
    });
}

TEST(TaskCheckbox, TogglesTheBoxAfterTheMarker)
{
    // The command takes an offset and not a range, so it cannot go through `Transform` and
    // `after`. Whatever the caret's place in the line, it ends directly after the box.
    auto toggleAt = [](const char16_t* marked) {
        const Marked before = parse(marked);
        return show(toggleTaskCheckbox(before.text, before.selection.location));
    };
    EXPECT_EQ(toggleAt(u"- [ ] t‸ask"), u"- [x]‸ task");
    EXPECT_EQ(toggleAt(u"- [x] t‸ask"), u"- [ ]‸ task");
    EXPECT_EQ(toggleAt(u"1. [X] t‸ask"), u"1. [ ]‸ task");
    EXPECT_EQ(toggleAt(u"a\n- [ ] last‸"), u"a\n- [x]‸ last");
    EXPECT_EQ(toggleAt(u"no t‸ask [ ] here"), u"(none)");
    EXPECT_EQ(toggleAt(u"‸"), u"(none)");
    // The box the task prefix reads decides, not the first "[ ]" or any "[x]".
    EXPECT_EQ(toggleAt(u"- [x] fix [ ] la‸ter"), u"- [ ]‸ fix [ ] later");
    EXPECT_EQ(toggleAt(u"- [ ] fix [x] la‸ter"), u"- [x]‸ fix [x] later");
    EXPECT_EQ(toggleAt(u"  [ ] bare [x]‸"), u"  [x]‸ bare [x]");
    // The text has 7 characters, so offset 8 lies outside it and gives no edit instead of being
    // moved to the end.
    EXPECT_EQ(toggleTaskCheckbox(u"- [ ] a"_qs, 8), std::nullopt);
}
