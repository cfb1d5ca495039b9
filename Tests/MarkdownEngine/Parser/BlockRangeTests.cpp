#include "ParserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;

struct BlockCase {
    const char16_t* text;
    std::vector<std::string> blocks;
};

void expectBlocks(const std::vector<BlockCase>& cases, const MarkdownParseOptions& options = MarkdownParseOptions())
{
    for (const BlockCase& row : cases)
        EXPECT_EQ(parseAndDescribe(QString::fromUtf16(row.text), options), row.blocks)
            << "text: " << QString::fromUtf16(row.text).toStdString();
}

TEST(BlockRanges, Headings)
{
    expectBlocks({
        {u"# Title", {"heading(1) q0 l0 r0+7 c2+5 m[0+2]"}},
        // A tab after the run is content, not marker.
        {u"#\tTitle", {"heading(1) q0 l0 r0+7 c1+6 m[0+1]"}},
        // Only "#" and spaces after the marker: all content, no closing marker.
        {u"# #", {"heading(1) q0 l0 r0+3 c2+1 m[0+2]"}},
        // Trailing spaces alone form a closing marker.
        {u"# a  ", {"heading(1) q0 l0 r0+5 c2+1 m[0+2 3+2]"}},
        // A closing run needs a space before it: "a#" is the text.
        {u"# a#", {"heading(1) q0 l0 r0+4 c2+2 m[0+2]"}},
        {u"## Title ##\n", {"heading(2) q0 l0 r0+12 c3+5 m[0+3 8+3]"}},
        {u"  ### Indented\n", {"heading(3) q0 l0 r0+15 c6+8 m[2+4]"}},
        {u"#", {"heading(1) q0 l0 r0+1 c1+0 m[0+1]"}},
        {u"####### Seven", {"paragraph q0 l0 r0+13 c0+13 m[]"}},
        {u"#Tag", {"paragraph q0 l0 r0+4 c0+4 m[]"}},
        {u"> ## Quoted\r\n", {"heading(2) q1 l0 r0+13 c5+6 m[0+2 2+3]"}},
        // Setext: underline indented up to three spaces, same quote depth.
        {u"Title\n===", {"heading(1,setext) q0 l0 r0+9 c0+5 m[6+3]"}},
        {u"Title\n   ===", {"heading(1,setext) q0 l0 r0+12 c0+5 m[6+6]"}},
        {u"Title\n    ===", {"paragraph q0 l0 r0+13 c0+13 m[]"}},
        {u"> Title\n> ---", {"heading(2,setext) q1 l0 r0+13 c2+5 m[0+2 8+2 10+3]"}},
        {u"> Title\n---", {"paragraph q1 l0 r0+8 c2+5 m[0+2]", "break(-) q0 l0 r8+3 c8+3 m[8+3]"}},
        // Only a single-line paragraph becomes a setext heading.
        {u"a\nb\n===", {"paragraph q0 l0 r0+7 c0+7 m[]"}},
    });
}

TEST(BlockRanges, ThematicBreaksAndFences)
{
    expectBlocks({
        {u"_ _ _", {"break(_) q0 l0 r0+5 c0+5 m[0+5]"}},
        {u"   ***\n", {"break(*) q0 l0 r0+7 c0+6 m[0+6]"}},
        {u"\t---", {"paragraph q0 l0 r0+4 c0+4 m[]"}},
        {u"```swift\ncode\n```", {"fence(swift,closed) q0 l0 r0+17 c9+5 m[0+8 14+3]"}},
        {u"``` c++ extra \r\nx\r\n```\r\n", {"fence(c++,closed) q0 l0 r0+24 c16+3 m[0+14 19+3]"}},
        // Unclosed, no final line feed: runs to the end of the text.
        {u"~~~\ncode", {"fence(-,open) q0 l0 r0+8 c4+4 m[0+3]"}},
        {u"```", {"fence(-,open) q0 l0 r0+3 c3+0 m[0+3]"}},
        // A shorter run does not close; a longer one does.
        {u"````\na\n```\n`````\n", {"fence(-,closed) q0 l0 r0+17 c5+6 m[0+4 11+5]"}},
        // An unquoted fence line never closes a quoted fence.
        // A quoted fence ends with the quote; the unquoted line opens its own.
        {u"> ```\n> a\n```\nb", {"fence(-,open) q1 l0 r0+10 c6+4 m[0+2 2+3 6+2]", "fence(-,open) q0 l0 r10+5 c14+1 m[10+3]"}},
        {u"```a`b", {"paragraph q0 l0 r0+6 c0+6 m[]"}},
        {u"~~~ a`b c\n~~~", {"fence(a`b,closed) q0 l0 r0+13 c10+0 m[0+9 10+3]"}},
        {u"  ```\n# not a heading\n  ```", {"fence(-,closed) q0 l0 r0+27 c6+16 m[0+5 22+5]"}},
    });
}

TEST(BlockRanges, LatexBlocks)
{
    expectBlocks({
        {u"$$\nx\n$$", {"latex q0 l0 r0+7 c3+2 m[0+2 5+2]"}},
        {u"\\[ a\nb \\]\n", {"latex q0 l0 r0+10 c5+0 m[0+4 5+4]"}},
        // The closer is found whatever its quote depth.
        {u"> $$\n> x\ny $$", {"latex q1 l0 r0+13 c5+4 m[0+2 2+2 5+2 9+4]"}},
        {u"$$\nx", {"paragraph q0 l0 r0+4 c0+4 m[]"}},
        {u"$$ x $$", {"paragraph q0 l0 r0+7 c0+7 m[]"}},
        // Many unclosed openers stay paragraphs.
        {u"\\[\n\\[\n\\[", {"paragraph q0 l0 r0+8 c0+8 m[]"}},
    });
    MarkdownParseOptions noLatex;
    noLatex.latex = false;
    // Without the option a "$$" line still ends a paragraph and starts the next.
    expectBlocks(
        {{u"a\n$$\nx\n$$",
          {"paragraph q0 l0 r0+2 c0+1 m[]", "paragraph q0 l0 r2+5 c2+4 m[]", "paragraph q0 l0 r7+2 c7+2 m[]"}}},
        noLatex);
}

TEST(BlockRanges, ListItems)
{
    expectBlocks({
        {u"- a\n  b\n- c", {"item(-) q0 l0 r0+8 c2+5 m[0+2]", "item(-) q0 l0 r8+3 c10+1 m[8+2]"}},
        // Same indentation as the marker line ends the item.
        {u"- a\nb", {"item(-) q0 l0 r0+4 c2+1 m[0+2]", "paragraph q0 l0 r4+1 c4+1 m[]"}},
        // Depth is the marker's indentation in columns divided by 2.
        {u"  - nested\n\t* deep\n1. one\n12) two",
         {"item(-) q0 l1 r0+11 c4+6 m[2+2]", "item(*) q0 l2 r11+8 c14+4 m[12+2]", "item(1.) q0 l0 r19+7 c22+3 m[19+2]",
          "item(12)) q0 l0 r26+7 c30+3 m[26+3]"}},
        {u"-", {"item(-) q0 l0 r0+1 c1+0 m[0+1]"}},
        {u"3.", {"item(3.) q0 l0 r0+2 c2+0 m[0+2]"}},
        {u"-a", {"paragraph q0 l0 r0+2 c0+2 m[]"}},
        // More than nine digits is a number in prose.
        {u"12345678901234567890. x", {"paragraph q0 l0 r0+23 c0+23 m[]"}},
        {u"+\tx", {"item(+) q0 l0 r0+3 c2+1 m[0+2]"}},
        // A quoted item continues over a deeper-indented quoted line.
        {u"> - a\n>   b", {"item(-) q1 l0 r0+11 c4+7 m[0+2 2+2 6+2]"}},
        // A line quoted deeper opens a quote, however far it is indented
        // after its markers, and ends the item.
        {u"- a\n> b", {"item(-) q0 l0 r0+4 c2+1 m[0+2]", "paragraph q1 l0 r4+3 c6+1 m[4+2]"}},
        {u"- a\n>   b", {"item(-) q0 l0 r0+4 c2+1 m[0+2]", "paragraph q1 l0 r4+5 c6+3 m[4+2]"}},
        {u"> - a\n>> b", {"item(-) q1 l0 r0+6 c4+1 m[0+2 2+2]", "paragraph q2 l0 r6+4 c9+1 m[6+1 7+2]"}},
        {u"- a\n> # h", {"item(-) q0 l0 r0+4 c2+1 m[0+2]", "heading(1) q1 l0 r4+5 c8+1 m[4+2 6+2]"}},
        // A line quoted less deep but indented past the marker still continues it.
        {u"> - a\n  b", {"item(-) q1 l0 r0+9 c4+5 m[0+2 2+2]"}},
        {u"- a\n  ```\n  x", {"item(-) q0 l0 r0+4 c2+1 m[0+2]", "fence(-,open) q0 l0 r4+9 c10+3 m[4+5]"}},
    });
}

TEST(BlockRanges, Directives)
{
    expectBlocks({
        {u":: note a=1", {"directive(note) q0 l0 r0+11 c0+11 m[0+2]"}},
        {u"  ::  Name\n", {"directive(name) q0 l0 r0+11 c0+10 m[2+2]"}},
        {u"::: callout\nbody\n:::", {"directive(callout,body) q0 l0 r0+20 c12+5 m[0+3 17+3]"}},
        // A closing line may hold text before the colons; nothing inside the body is a block.
        {u"::: box\n# x\nend :::\nafter",
         {"directive(box,body) q0 l0 r0+20 c8+4 m[0+3 12+7]", "paragraph q0 l0 r20+5 c20+5 m[]"}},
        // Unclosed: the last line stands in for the closing line.
        {u"::: box\nabc", {"directive(box,body) q0 l0 r0+11 c8+0 m[0+3]"}},
        {u"::: box\nabc\n", {"directive(box,body) q0 l0 r0+12 c8+4 m[0+3]"}},
        {u":::: x", {"paragraph q0 l0 r0+6 c0+6 m[]"}},
        {u"::", {"paragraph q0 l0 r0+2 c0+2 m[]"}},
        {u":::", {"paragraph q0 l0 r0+3 c0+3 m[]"}},
    });
    MarkdownParseOptions noDirectives;
    noDirectives.directives = false;
    expectBlocks({{u":: note", {"paragraph q0 l0 r0+7 c0+7 m[]"}}}, noDirectives);
}

TEST(BlockRanges, DirectiveArgumentsAreParsedWithTheGeneralSyntax)
{
    const MarkdownDocument document = MarkdownDocument::parse(QStringLiteral(":: Font size=14pt bold"));
    ASSERT_EQ(document.blocks().size(), 1);
    const auto* directive = document.blocks()[0]->kind().as<MarkdownBlockKinds::Directive>();
    ASSERT_NE(directive, nullptr);
    EXPECT_EQ(directive->name, QStringLiteral("font"));
    EXPECT_FALSE(directive->hasBody);
    const DirectiveArguments expected = DirectiveArguments::parse(
        u" size=14pt bold", DirectiveSyntax::general(QStringLiteral("font"), DirectiveSyntax::Form::leaf));
    EXPECT_EQ(directive->arguments, expected);
    EXPECT_EQ(directive->arguments.positional.size(), 1);
    EXPECT_TRUE(directive->arguments.labeled.contains(QStringLiteral("size")));
}

TEST(BlockRanges, FrontMatterFootnotesAndHtml)
{
    expectBlocks({
        {u"---\ntitle: x\n---\nBody", {"frontMatter q0 l0 r0+17 c4+9 m[0+3 13+3]", "paragraph q0 l0 r17+4 c17+4 m[]"}},
        {u"---\na\n...", {"frontMatter q0 l0 r0+9 c4+2 m[0+3 6+3]"}},
        // The closing line is recognised whatever its quote depth.
        {u"---\na\n> ---", {"frontMatter q0 l0 r0+11 c4+2 m[0+3 6+2 8+3]"}},
        {u"[^Note]: text  \n  more\n next",
         {"footnote(Note) q0 l0 r0+23 c9+13 m[0+8]", "paragraph q0 l0 r23+5 c23+5 m[]"}},
        {u"  [^a]: x", {"footnote(a) q0 l0 r0+9 c8+1 m[2+5]"}},
        {u"[^a]:", {"footnote(a) q0 l0 r0+5 c5+0 m[0+5]"}},
        {u"[^\U0001F600]: x", {"footnote(\U0001F600) q0 l0 r0+8 c7+1 m[0+6]"}},
        {u"[^]: x", {"paragraph q0 l0 r0+6 c0+6 m[]"}},
        // A link definition makes no block.
        {u"[a]: /url\ntext", {"paragraph q0 l0 r10+4 c10+4 m[]"}},
        // HTML is paragraph text: an unclosed opener never takes the rest of the note.
        {u"<div>\nx</div>", {"paragraph q0 l0 r0+13 c0+13 m[]"}},
        {u"<details>\na\n\n# b", {"paragraph q0 l0 r0+12 c0+11 m[]", "heading(1) q0 l0 r13+3 c15+1 m[13+2]"}},
    });
}

TEST(BlockRanges, ParagraphsAndQuotes)
{
    expectBlocks({
        {u"a\r\nb\r\n", {"paragraph q0 l0 r0+6 c0+4 m[]"}},
        // A change of quote depth splits the paragraph.
        {u"> a\nb", {"paragraph q1 l0 r0+4 c2+1 m[0+2]", "paragraph q0 l0 r4+1 c4+1 m[]"}},
        {u"> a\n>> b\n> c",
         {"paragraph q1 l0 r0+4 c2+1 m[0+2]", "paragraph q2 l0 r4+5 c7+1 m[4+1 5+2]",
          "paragraph q1 l0 r9+3 c11+1 m[9+2]"}},
        // A blank quoted line ends a quoted paragraph; its marker belongs to no block.
        {u"> a\n> \n> b", {"paragraph q1 l0 r0+4 c2+1 m[0+2]", "paragraph q1 l0 r7+3 c9+1 m[7+2]"}},
        {u">>> deep", {"paragraph q3 l0 r0+8 c4+4 m[0+1 1+1 2+2]"}},
        // Lines that interrupt a paragraph.
        {u"text\n# h", {"paragraph q0 l0 r0+5 c0+4 m[]", "heading(1) q0 l0 r5+3 c7+1 m[5+2]"}},
        {u"text\n- item", {"paragraph q0 l0 r0+5 c0+4 m[]", "item(-) q0 l0 r5+6 c7+4 m[5+2]"}},
        {u"text\n[^a]: b", {"paragraph q0 l0 r0+5 c0+4 m[]", "footnote(a) q0 l0 r5+7 c11+1 m[5+5]"}},
        {u"text\n:: d", {"paragraph q0 l0 r0+5 c0+4 m[]", "directive(d) q0 l0 r5+4 c5+4 m[5+2]"}},
        // Lines that do not: a link definition, an HTML opener, a "\[" line.
        {u"text\n[a]: /u\n<div>\n\\[", {"paragraph q0 l0 r0+21 c0+21 m[]"}},
        {u"", {}},
        {u"\n \n\t\n", {}},
    });
}

} // namespace
