/*
 * Checks the inline parser by comparing its spans, written out as compact strings, with expected
 * ones. A span reads as kind(payload)[start+length]{children}, with offsets counted in UTF-16
 * units from the start of the text, so "highlight[0+5]{text[2+1]}" is five units whose only child
 * is one unit of text at 2. The table tests go through InlineTest::spans with a text, options and
 * link definitions; others call the recognisers, parse and nodes on an InlineTest::context to pin
 * down range ends and clipping. The closing tests run a whole document through
 * MarkdownDocument::parse and compare the tree form, which holds text instead of positions.
 */
#include "InlineTestSupport.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace Qt::StringLiterals;
using InlineTest::spans;

namespace {

// Takes a pointer to member, so one helper can switch off whichever option a row names while the
// others keep their defaults.
MarkdownParseOptions without(bool MarkdownParseOptions::*flag)
{
    MarkdownParseOptions options;
    options.*flag = false;
    return options;
}

// The key is lower case, yet rows such as "[X][]" must resolve through it: labels match without
// regard to case.
const QHash<QString, QString> definedX{{QStringLiteral("x"), QStringLiteral("/x")}};

// Rows are filled by position, so the member order matters: a row that needs definitions but
// default options writes {} in the options' place.
struct AtomCase {
    // UTF-16 keeps the literal in the parser's own units: a backslash and U+1F600 make 1 + 2 = 3
    // units, hence "text[0+3]". The text ends at its first null unit, so a row cannot contain one.
    const char16_t* text;
    const char* expected;
    MarkdownParseOptions options = {};
    QHash<QString, QString> definitions = {};
};

} // namespace

// One row per edge case of the atoms: code spans, maths, escapes, angle
// constructs, highlight and strikethrough, links, wiki links, footnotes and
// images.
TEST(InlineAtoms, EdgeCaseTable)
{
    const MarkdownParseOptions noLatex = without(&MarkdownParseOptions::latex);
    // Where delimiters are left over, the expected string shows which of them were paired. In
    // "$$$x$$$" the opener takes units 0 and 1, the third dollar becomes content, and the closer
    // is the first pair after it, at 4 and 5; that gives "latex($x|block)[0+6]" and leaves the
    // dollar at 6 as "text[6+1]". Text that forms no construct must still appear as a text span,
    // since the strings account for the whole input.
    const std::vector<AtomCase> cases = {
        // Escapes
        {u"\\*a\\*", "escape(*)[0+2] text[2+1] escape(*)[3+2]"},
        {u"\\a", "text[0+2]"},
        {u"a\\", "text[0+2]"},
        {u"\\\u00BFx", "text[0+3]"},
        {u"\\\U0001F600", "text[0+3]"},
        // Maths
        {u"\\(x\\)", "latex(x)[0+5]"},
        {u"\\[x\\]", "latex(x|block)[0+5]"},
        {u"\\(x\\)", "escape(()[0+2] text[2+1] escape())[3+2]", noLatex},
        {u"\\(\\)", "latex()[0+4]"},
        {u"$5 and $6", "text[0+9]"},
        {u"$ x$", "text[0+4]"},
        {u"$x$", "latex(x)[0+3]"},
        {u"$$x$$", "latex(x|block)[0+5]"},
        {u"$$$x$$$", "latex($x|block)[0+6] text[6+1]"},
        {u"$a\\$b", "latex(a\\)[0+4] text[4+1]"},
        {u"$$$$", "text[0+4]"},
        {u"$x$", "text[0+3]", noLatex},
        // Code spans
        {u"``a`", "text[0+4]"},
        {u"`a``", "text[0+4]"},
        {u"```js let x```", "code[0+14]"},
        {u"`` ` ``", "code[0+7]"},
        {u"`a [b` c](d)", "code[0+6] text[6+6]"},
        {u"`\\`", "code[0+3]"},
        // Angle constructs
        {u"<ab://y>", "link(ab://y)[0+8]{text[1+6]}"},
        {u"<x://y>", "text[0+7]"},
        {u"<mailto:someone>", "link(mailto:someone)[0+16]{text[1+14]}"},
        {u"<div>", "html(div)[0+5]"},
        {u"</div>", "html(/div)[0+6]"},
        {u"<3 and >", "text[0+8]"},
        // A tag may run over lines, as HTML allows; an address may not.
        {u"<a\nb>", "html(a\nb)[0+5]"},
        {u"<a:b\nc>", "text[0+7]"},
        {u"<<a>", "text[0+1] html(a)[1+3]"},
        // An address holds no white space: a tag naming one stays a tag.
        {u"<img src=\"http://x/a.png\">", "html(img src=\"http://x/a.png\")[0+26]"},
        {u"<a\thref=\"mailto:x\">", "html(a\thref=\"mailto:x\")[0+19]"},
        // Highlight and strikethrough
        {u"==a==", "highlight[0+5]{text[2+1]}"},
        {u"==a==", "text[0+5]", without(&MarkdownParseOptions::highlight)},
        {u"====", "text[0+4]"},
        {u"~~a ~~", "strike[0+6]{text[2+2]}"},
        // One tilde or two, a run of three nothing; an escaped tilde closes
        // nothing, and one tilde closes only after a word.
        {u"~a~", "strike[0+3]{text[1+1]}"},
        {u"~~~a~~~", "text[0+7]"},
        {u"~~a~~~~b~~", "strike[0+5]{text[2+1]} strike[5+5]{text[7+1]}"},
        {u"~5 to ~10", "text[0+9]"},
        {u"~a\\~", "text[0+2] escape(~)[2+2]"},
        {u"~~a~~", "text[0+5]", without(&MarkdownParseOptions::strikethrough)},
        {u"==`==`==", "highlight[0+5]{text[2+1]} text[5+3]"},
        // Links
        {u"[a](b", "text[0+5]"},
        {u"[a](x\ny)", "text[0+8]"},
        {u"[a]\n(b)", "text[0+7]"},
        {u"[x]\n(b)", "link(/x)[0+3]{text[1+1]} text[3+4]", {}, definedX},
        {u"[x][y]", "text[0+6]", {}, definedX},
        {u"[X][]", "link(/x)[0+5]{text[1+1]}", {}, definedX},
        {u"[a][x]", "link(/x)[0+6]{text[1+1]}", {}, definedX},
        {u"[a](url \"T\")", "link(url|T)[0+12]{text[1+1]}"},
        {u"[a](<u v> 'T')", "link(u v|T)[0+14]{text[1+1]}"},
        {u"[a](url(x))", "link(url(x))[0+11]{text[1+1]}"},
        {u"[a](x/it's)", "link(x/it's)[0+11]{text[1+1]}"},
        {u"[a]()", "link()[0+5]{text[1+1]}"},
        // Code spans, autolinks and raw HTML begun in a link's text bind
        // tighter than its brackets.
        {u"[a `b](c)`", "text[0+3] code[3+7]"},
        {u"[a `]` b](c)", "link(c)[0+12]{text[1+2] code[3+3] text[6+2]}"},
        {u"[a <b c=\"](d)\">", "text[0+3] html(b c=\"](d)\")[3+12]"},
        {u"[a <http://e/?q=](d)>", "text[0+3] link(http://e/?q=](d))[3+18]{text[4+16]}"},
        {u"[a `][x]`", "text[0+3] code[3+6]", {}, definedX},
        {u"[`a` <b>](c)", "link(c)[0+12]{code[1+3] text[4+1] html(b)[5+3]}"},
        {u"[a [b] c](d)", "link(d)[0+12]{text[1+7]}"},
        {u"[a\\]](d)", "link(d)[0+8]{text[1+1] escape(])[2+2]}"},
        {u"[a](b\\)c)", "link(b)c)[0+9]{text[1+1]}"},
        // Wiki links
        {u"[[a|b]]", "wiki(a|b)[0+7]{text[2+3]}"},
        {u"[[ a | b | c ]]", "wiki(a|b | c)[0+15]{text[2+11]}"},
        {u"[[a#h]]", "wiki(a#h|a#h)[0+7]{text[2+3]}"},
        {u"[[]]", "text[0+4]"},
        {u"[[ |x]]", "text[0+7]"},
        {u"[[a]", "text[0+4]"},
        {u"[[a[b\nc]]]", "text[0+10]"},
        {u"[[a]]", "text[0+5]", without(&MarkdownParseOptions::wikiLinks)},
        // Footnote references
        {u"[^]", "text[0+3]"},
        {u"[^1](x)", "fn(1)[0+4] text[4+3]"},
        {u"[^ a ]", "fn( a )[0+6]"},
        // Images
        {u"![alt](img.png)", "image(img.png|alt|embed)[0+15]"},
        {u"![alt]()", "image(|alt)[0+8]"},
        {u"![[pic.png]]", "text[0+1] wiki(pic.png|pic.png)[1+11]{text[3+7]}"},
        {u"![*a* `b`](i)", "image(i|a b|embed)[0+13]"},
        {u"![a ![b](u)](v)", "image(v|a b|embed)[0+15]"},
        {u"![x][]", "image(/x|x|embed)[0+6]", {}, definedX},
        {u"![^1]", "text[0+1] fn(1)[1+4]"},
    };
    for (const AtomCase& row : cases) {
        const QString text = QString::fromUtf16(row.text);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
        // source tells which row failed.
        EXPECT_EQ(spans(text, row.options, row.definitions), row.expected) << text.toStdString();
    }
}

// The searches for closers look at sixteen units at a time, narrowed to
// bytes: a letter whose low byte is the closer's (U+015D and "]", U+0129 and
// ")") must not be taken for it, and the closer after such a run is found.
TEST(InlineAtoms, ClosersAfterLookalikeLettersAreFound)
{
    // Each run is at least sixteen units long, so a whole block of lookalikes can come before the
    // real closer: with 20 hats after the "[" at 0, the true "]" is at 21. Shortening a run below
    // sixteen would weaken the test.
    const auto run = [](QString unit, int times) { return unit.repeated(times); };
    const QString hats = run(u"\u015D"_s, 20);              // low byte of "]"
    const QString tildes = run(u"\u0129"_s, 20);            // ")"
    const QString carons = run(u"\u0160"_s, 20);            // "`"
    // Three different lookalikes alternate here, 21 units in all, because a tag's scan may care
    // about more than one character. The row's length is 6 + 21 + 2 = 29.
    const QString angles = run(u"\u013E\u010A\u013C"_s, 7); // ">", line feed, "<"
    const QString dollars = run(u"\u0124"_s, 20);           // "$"
    const QString escapes = run(u"\u015C\u0129"_s, 10);     // "\", ")"
    const QString quotes = run(u"\u0122\u0127\u0128"_s, 6); // '"', "'", "("
    // Followed by "//b", the last of these would read as "://" if only low bytes were compared;
    // the row must still come out as a raw tag.
    const QString colons = run(u"\u013A"_s, 16);            // ":"
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {u"["_s + hats + u"]("_s + tildes + u")"_s, u"link("_s + tildes + u")[0+44]{text[1+20]}"_s},
        {u"`"_s + carons + u"`"_s, u"code[0+22]"_s},
        {u"<a x=\""_s + angles + u"\">"_s, u"html(a x=\""_s + angles + u"\")[0+29]"_s},
        {u"<a x=\""_s + colons + u"//b\">"_s, u"html(a x=\""_s + colons + u"//b\")[0+27]"_s},
        {u"$a"_s + dollars + u"$"_s, u"latex(a"_s + dollars + u")[0+23]"_s},
        {u"\\(x"_s + escapes + u"\\)"_s, u"latex(x"_s + escapes + u")[0+25]"_s},
        {u"[a](u"_s + quotes + u")"_s, u"link(u"_s + quotes + u")[0+24]{text[1+1]}"_s},
    };
    for (const auto& row : cases)
        EXPECT_EQ(spans(row.text), row.expected.toStdString()) << row.text.toStdString();
}

// The final true adds the content range after "c" and the marker ranges after "m". Options and
// definitions come before that flag, so they are spelled out even when empty.
TEST(InlineAtoms, ContentAndMarkerRanges)
{
    const QHash<QString, QString> none;
    // The padding spaces at 2 and 4 belong to the span but to neither its content nor its markers,
    // so those ranges need not add up to the whole span.
    EXPECT_EQ(spans(u"`` ` ``"_s, {}, none, true), "code[0+7] c3+1 m[0+2 5+2]");
    // The line feed decides what "js" is. Here it ends a language name and the content starts at
    // the line feed itself, 5+2; in the next row, without one, "js x" is all content, 3+4.
    EXPECT_EQ(spans(u"```js\nx```"_s, {}, none, true), "code(js)[0+10] c5+2 m[0+3 7+3]");
    EXPECT_EQ(spans(u"```js x```"_s, {}, none, true), "code[0+10] c3+4 m[0+3 7+3]");
    EXPECT_EQ(spans(u"$$x$$"_s, {}, none, true), "latex(x|block)[0+5] c2+1 m[0+2 3+2]");
    EXPECT_EQ(spans(u"\\*"_s, {}, none, true), "escape(*)[0+2] c1+1 m[0+1]");
    EXPECT_EQ(spans(u"[a](b)"_s, {}, none, true), "link(b)[0+6] c1+1 m[0+1 2+1 3+3]{text[1+1]}");
    EXPECT_EQ(spans(u"[X][]"_s, {}, definedX, true), "link(/x)[0+5] c1+1 m[0+1 2+1 3+2]{text[1+1]}");
    EXPECT_EQ(spans(u"[[a|b]]"_s, {}, none, true), "wiki(a|b)[0+7] c2+3 m[0+2 5+2]{text[2+3]}");
    EXPECT_EQ(spans(u"[^n]"_s, {}, none, true), "fn(n)[0+4] c2+1 m[0+2 3+1]");
    // Marker ranges may overlap: 0+2 covers "![" and 1+1 covers its bracket again. Code that walks
    // an image's markers must not assume they are disjoint.
    EXPECT_EQ(spans(u"![a](b)"_s, {}, none, true), "image(b|a|embed)[0+7] c2+1 m[0+2 1+1 3+1 4+3]");
    EXPECT_EQ(spans(u"==a=="_s, {}, none, true), "highlight[0+5] c2+1 m[0+2 3+2]{text[2+1]}");
}

TEST(InlineAtoms, SplitDestination)
{
    using D = InlineParser::Destination;
    EXPECT_EQ(InlineParser::splitDestination(u"  "), (D{QString(), std::nullopt}));
    EXPECT_EQ(InlineParser::splitDestination(u" u "), (D{u"u"_s, std::nullopt}));
    EXPECT_EQ(InlineParser::splitDestination(u"<u v>"), (D{u"u v"_s, std::nullopt}));
    EXPECT_EQ(InlineParser::splitDestination(u"<u> \"t\""), (D{u"u"_s, u"t"_s}));
    EXPECT_EQ(InlineParser::splitDestination(u"u 't x' "), (D{u"u"_s, u"t x"_s}));
    EXPECT_EQ(InlineParser::splitDestination(u"u \"a'b\""), (D{u"u"_s, u"a'b"_s}));
    // White space decides whether parentheses form a title. "u()" is all destination with no
    // title, while "u ()" has a title that is present but empty, which is not equal to
    // std::nullopt.
    EXPECT_EQ(InlineParser::splitDestination(u"u()"), (D{u"u()"_s, std::nullopt}));
    EXPECT_EQ(InlineParser::splitDestination(u"u ()"), (D{u"u"_s, QString()}));
}

// A recogniser's search never passes the end it is given.
TEST(InlineAtoms, RecognisersStopAtTheEnd)
{
    // Ends are exclusive. The code span fills units 0 to 2, so an end of 3 admits its closer and
    // an end of 2 hides it; the bracket and maths pairs below shift the end by one in the same
    // way.
    const InlineParser::Context context = InlineTest::context(u"`a` [b](c) $x$ ==y=="_s);
    EXPECT_TRUE(InlineParser::codeSpan(0, 3, context));
    EXPECT_FALSE(InlineParser::codeSpan(0, 2, context));
    EXPECT_TRUE(InlineParser::bracketConstruct(4, 10, context));
    EXPECT_FALSE(InlineParser::bracketConstruct(4, 9, context));
    // The result is the index of the closing parenthesis itself, not the position after it.
    EXPECT_EQ(InlineParser::matchingParen(7, 10, context), 9);
    EXPECT_FALSE(InlineParser::matchingParen(7, 9, context));
    EXPECT_TRUE(InlineParser::latex(11, 14, context));
    EXPECT_FALSE(InlineParser::latex(11, 13, context));
    // Unit 0 is a backtick, not a backslash, so there is no escape, even with an end far beyond
    // the 20 units of text.
    EXPECT_FALSE(InlineParser::escape(0, 100, context));
}

TEST(InlineParse, RangeIsClippedToTheText)
{
    // The text has five units. {5, 3} starts at its end and {-4, 3} stops at -1, so both clip to
    // nothing; {1, 100} clips to units 1 to 4, and its spans keep offsets from the start of the
    // text, not of the range.
    const InlineParser::Context context = InlineTest::context(u"ab*c*"_s);
    EXPECT_TRUE(InlineParser::parse({5, 3}, context).isEmpty());
    EXPECT_TRUE(InlineParser::parse({-4, 3}, context).isEmpty());
    EXPECT_EQ(InlineTest::describe(InlineParser::parse({1, 100}, context)).toStdString(),
              "text[1+1] italic[2+3]{text[3+1]}");
}

// The scan reads past a range's end a block of units at a time (a block is
// followed by more text), but the constructs there are not the range's.
TEST(InlineParse, ConstructsPastTheRangeEndAreLeftOut)
{
    const QString text = u"plain words then `code` *em* [l](d) ==h== $x$"_s;
    const InlineParser::Context context = InlineTest::context(text);
    for (qsizetype start : {0, 3, 6}) {
        // The opening backtick is at 17, so an end of 18 includes it without its closer. It must
        // then read as plain text, although the closer is there further on in the text.
        for (qsizetype end = start + 1; end <= 18; ++end) {
            // Names the range in a failure, since the same assertion runs for many of them.
            SCOPED_TRACE(testing::Message() << start << ".." << end);
            const QString expected = u"text[%1+%2]"_s.arg(start).arg(end - start);
            EXPECT_EQ(InlineTest::describe(InlineParser::parse({start, end - start}, context)), expected);
        }
    }
    // An end of 23 falls just after the closing backtick at 22, the first end at which the code
    // span counts.
    EXPECT_EQ(InlineTest::describe(InlineParser::parse({0, 23}, context)).toStdString(), "text[0+17] code[17+6]");
}

// The seam: every block kind that carries inlines gets them, table cells
// one after another, and the document's queries see them.
TEST(InlineParse, DocumentBlocksCarryInlines)
{
    const QString text
        = u"# *H*\n\n```\n*no*\n```\n\n| a | `b` |\n|---|---|\n| [[c]] | d |\n\ntext [^1] and [[W|w]]\n"_s;
    const MarkdownDocument document = MarkdownDocument::parse(text);
    // Blocks without spans add an empty string, so the fence keeps its place in the list and shows
    // that "*no*" is not read as emphasis.
    std::vector<std::string> perBlock;
    for (const MarkdownBlockPointer& block : document.blocks())
        perBlock.push_back(InlineTest::describe(block->inlines()).toStdString());
    EXPECT_EQ(perBlock, (std::vector<std::string>{
                            "italic[2+3]{text[3+1]}",
                            "",
                            "text[23+1] code[27+3] wiki(c|c)[45+5]{text[47+1]} text[53+1]",
                            "text[58+5] fn(1)[63+4] text[67+5] wiki(W|w)[72+7]{text[74+3]}",
                        }));
    ASSERT_EQ(document.wikiLinks().size(), 2);
    // The link's reported range is its content, "W|w" at 74+3, not the bracketed span at 72+7.
    // Index 1 is the paragraph's link because the one in the table cell comes first.
    EXPECT_EQ(document.wikiLinks()[1].range, (Platform::TextRange{74, 3}));
    EXPECT_EQ(document.footnoteReferences(), QList<QString>{u"1"_s});
    EXPECT_EQ(MarkdownDocument::plainText(u"**Bold** and [link](x)"_s), u"Bold and link"_s);
    // An escape reads as its character (an outline title, an image's alt text).
    EXPECT_EQ(MarkdownDocument::plainText(u"C\\# and \\$x$ [a\\]](u)"_s), u"C# and $x$ a]"_s);
}

TEST(InlineParse, TreeForm)
{
    namespace N = MarkdownInlineNodes;
    const QString text = u"**a *b* c** [l](d) `x` ![i](s)"_s;
    const std::vector<MarkdownInlineNode> nodes = InlineParser::nodes({0, text.size()}, InlineTest::context(text));
    // Emphasis and links nest their content as child nodes, and the single spaces between
    // constructs stay as text nodes of their own.
    const std::vector<MarkdownInlineNode> expected = {
        N::Emphasis{MarkdownEmphasis::bold,
                    {N::Text{u"a "_s}, N::Emphasis{MarkdownEmphasis::italic, {N::Text{u"b"_s}}}, N::Text{u" c"_s}}},
        N::Text{u" "_s},
        N::Link{u"d"_s, std::nullopt, {N::Text{u"l"_s}}},
        N::Text{u" "_s},
        N::Code{std::nullopt},
        N::Text{u" "_s},
        N::Image{u"s"_s, u"i"_s, true},
    };
    EXPECT_EQ(nodes, expected);
    // An empty range gives no nodes at all, rather than one empty text node.
    EXPECT_TRUE(InlineParser::nodes({0, 0}, InlineTest::context(text)).empty());
}
