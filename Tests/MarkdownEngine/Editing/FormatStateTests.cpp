/*
 * Checks which formats the reader reports for a caret position. A case is marked text: `at` parses
 * it and asks the reader, `flags` turns the answer into a line of words, and the test compares
 * that line. Block markers are read from the caret's line, inline markers from what stands before
 * the caret, and fences from the lines above unless the caller supplies the answer.
 */
#include "EditingNotation.h"

#include <MarkdownEngine/Editing/MarkdownFormatState.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace EditingNotation;

namespace {

// Only the start of the selection reaches the reader, so cases use a caret. With `isCodeBlock`
// left empty the reader looks for fences itself; a value replaces that search.
MarkdownFormatState at(const char16_t* marked, std::optional<bool> isCodeBlock = std::nullopt)
{
    const Marked text = parse(marked);
    return MarkdownFormatReader::state(text.text, text.selection.location, isCodeBlock);
}

// The flags set, by name, so a failing case shows all of them.
QString flags(const MarkdownFormatState& state)
{
    QStringList set;
    if (state.headingLevel)
        set << u"h"_qs + QString::number(state.headingLevel);
    const std::pair<bool, const char16_t*> named[] = {
        {state.isBulletList, u"bullet"},
        {state.isOrderedList, u"ordered"},
        {state.isTodo, u"todo"},
        {state.isBlockquote, u"quote"},
        {state.isBold, u"bold"},
        {state.isItalic, u"italic"},
        {state.isStrikethrough, u"strike"},
        {state.isHighlight, u"highlight"},
        {state.isInlineCode, u"code"},
        {state.isLink, u"link"},
        {state.isCodeBlock, u"fence"},
    };
    for (const auto& [on, name] : named)
        if (on)
            set << QString::fromUtf16(name);
    return set.join(u' ');
}

} // namespace

TEST(FormatState, BlockMarkersOfTheCaretLine)
{
    // Near misses stand beside the matches: seven hashes are no heading, "#tag" lacks the space,
    // and bare "###" counts at the end of the text but not before a line break. A box with nothing
    // after it leaves a plain bullet. Behind a quote marker a list is still found after one space,
    // but not after two, and a heading is not. U+0663 is an Arabic-Indic digit and numbers an item
    // like an ASCII one.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"### Ti‸tle\n", u"h3"},
        {u"####### no‸\n", u""},
        {u"#tag‸\n", u""},
        {u"###‸", u"h3"},
        {u"###‸\n", u""},
        {u"   ## in‸dented", u"h2"},
        {u"> # quo‸ted", u"quote"},
        {u"- [ ] t‸ask", u"bullet todo"},
        {u"- [x] t‸ask", u"bullet todo"},
        {u"a\n- [ ]‸", u"bullet"},
        {u"-word‸", u""},
        {u"12) it‸em", u"ordered"},
        {u"12.it‸em", u""},
        {u"> 1. it‸em", u"ordered quote"},
        {u">  - it‸em", u"quote"},
        {u"\u0663. it‸em", u"ordered"},
        {u"a\r\n* b‸\u2028c", u"bullet"},
    };
    for (const auto& [marked, expected] : cases)
        EXPECT_EQ(flags(at(marked)), QString::fromUtf16(expected)) << QString::fromUtf16(marked).toStdString();
}

TEST(FormatState, InlineMarkersBeforeTheCaret)
{
    // A marker counts while it is open at the caret, so "***bo" is bold and italic without any
    // closing stars, and "*a* b" is neither. In "* *em" the list star has to be left out first:
    // counted along, the two stars would pair up and the italic would be lost.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"‸**bold**", u""},
        {u"**bo‸ld**", u"bold"},
        {u"***bo‸th", u"bold italic"},
        {u"*a* b‸", u""},
        {u"**a** *b‸", u"italic"},
        {u"_und‸er_", u""},
        {u"~~st‸rike~~ ==hi==", u"strike"},
        {u"==hi‸", u"highlight"},
        {u"`co‸de`", u"code"},
        {u"[te‸xt](x)", u"link"},
        {u"[a][b‸", u""},
        {u"[a](dest‸", u"link"},
        {u"[a](b) af‸ter", u""},
        {u"[[No‸te", u"link"},
        // A list marker or a quote marker is no inline marker.
        {u"* st‸ar", u"bullet"},
        {u"  * st‸ar", u"bullet"},
        {u"*‸ star", u"bullet"},
        {u"* *em‸", u"bullet italic"},
        {u"* [ ] *em‸", u"bullet todo italic"},
        {u"> * q‸", u"bullet quote"},
        {u"1. *em‸", u"ordered italic"},
        {u"*em‸", u"italic"},
    };
    for (const auto& [marked, expected] : cases)
        EXPECT_EQ(flags(at(marked)), QString::fromUtf16(expected)) << QString::fromUtf16(marked).toStdString();
}

TEST(FormatState, FencesAndEdges)
{
    EXPECT_EQ(MarkdownFormatReader::state(QString(), 0), MarkdownFormatState::empty);
    EXPECT_EQ(MarkdownFormatReader::state(QString(), 0, true), MarkdownFormatState::empty);
    // The offset lies far beyond the six characters and is treated as the end of the text.
    EXPECT_EQ(flags(MarkdownFormatReader::state(u"**bold"_qs, 99)), u"bold");
    EXPECT_EQ(flags(at(u"```\nco‸de")), u"fence");
    EXPECT_EQ(flags(at(u"```\nx\n```\nou‸t")), u"");
    EXPECT_EQ(flags(at(u"```\nx\n~~~\nou‸t")), u"");
    // A fence does not suppress the block markers of the line, so a heading and a fence are
    // reported together.
    EXPECT_EQ(flags(at(u"  ```swift\n# he‸ading")), u"h1 fence");
    // The caller's answer wins in both directions: false hides a real fence, and true on the next
    // line reports one where there is none.
    EXPECT_EQ(flags(at(u"```\nco‸de", false)), u"");
    EXPECT_EQ(flags(at(u"pl‸ain", true)), u"fence");
}
