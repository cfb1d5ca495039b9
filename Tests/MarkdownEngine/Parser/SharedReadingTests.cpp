// Block structure read as other Markdown tools read it, where a note would
// otherwise lose text or change meaning: one row per fault once found.
#include "ParserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;

// A text and the full description of each block it gives: the kind, then "q" for quote depth, "r"
// for the whole range, "c" for the content and "m" for the markers. Ranges are written
// start+length and count UTF-16 units, so a change to a row's text shifts all the numbers after
// it.
struct BlockCase {
    const char* name;
    const char16_t* text;
    std::vector<std::string> blocks;
};

TEST(SharedReading, Blocks)
{
    // Two rows worked through: in "# foo #  " the opening mark takes 0+2, the text 2+3, and the
    // closing mark 5+4, which counts the space before "#" and the two after it. In the table
    // followed by "bar", three rows of nine units and a line feed make 0+30; "bar" then has the
    // range 30+4 with its line feed but the content 30+3, and the blank line at 34 puts the next
    // paragraph at 35.
    const std::vector<BlockCase> cases{
        // A run of backticks with a backtick after it is no fence: the line
        // stays text for the code span.
        {"backticks inside a line", u"```npm install``` first\nnext",
         {"paragraph q0 l0 r0+28 c0+28 m[]"}},
        {"a one-line run of backticks", u"Run ```npm install``` first", {"paragraph q0 l0 r0+27 c0+27 m[]"}},
        // A closing run of "#" needs a space before it; escaped it is text.
        {"C#", u"# Learning C#", {"heading(1) q0 l0 r0+13 c2+11 m[0+2]"}},
        {"escaped #", u"## C\\#", {"heading(2) q0 l0 r0+6 c3+3 m[0+3]"}},
        {"escaped run", u"### foo \\###", {"heading(3) q0 l0 r0+12 c4+8 m[0+4]"}},
        {"closing run after a space", u"# foo #  ", {"heading(1) q0 l0 r0+9 c2+3 m[0+2 5+4]"}},
        {"closing run after a tab", u"# foo\t#", {"heading(1) q0 l0 r0+7 c2+4 m[0+2 6+1]"}},
        // Only "1." and "1)" end a paragraph; other numbers are wrapped prose.
        {"a wrapped number", u"The year\n2024. was long", {"paragraph q0 l0 r0+23 c0+23 m[]"}},
        {"a wrapped count", u"It has\n14.  The number", {"paragraph q0 l0 r0+22 c0+22 m[]"}},
        {"one ends a paragraph", u"Steps:\n1) go", {"paragraph q0 l0 r0+7 c0+6 m[]", "item(1)) q0 l0 r7+5 c10+2 m[7+2]"}},
        {"other numbers start a list where a block starts", u"14. a", {"item(14.) q0 l0 r0+5 c4+1 m[0+3]"}},
        {"an item's indented paragraph ends at the next item", u"1. a\n\n   b\n2. c",
         {"item(1.) q0 l0 r0+5 c3+1 m[0+2]", "paragraph q0 l0 r6+5 c6+4 m[]", "item(2.) q0 l0 r11+4 c14+1 m[11+2]"}},
        {"ten digits are no marker", u"1234567890. a", {"paragraph q0 l0 r0+13 c0+13 m[]"}},
        {"nine digits are", u"123456789. a", {"item(123456789.) q0 l0 r0+12 c11+1 m[0+10]"}},
        // A fence in a quote ends with the quote.
        {"a quoted fence ends at the blank line", u"> ```\n> aaa\n\nbbb",
         {"fence(-,open) q1 l0 r0+12 c6+6 m[0+2 2+3 6+2]", "paragraph q0 l0 r13+3 c13+3 m[]"}},
        {"and at an unquoted line", u"> ```\n> aaa\nbbb",
         {"fence(-,open) q1 l0 r0+12 c6+6 m[0+2 2+3 6+2]", "paragraph q0 l0 r12+3 c12+3 m[]"}},
        {"an unquoted fence line opens its own fence", u"> ```\n> a\n```\nb\n```",
         {"fence(-,open) q1 l0 r0+10 c6+4 m[0+2 2+3 6+2]", "fence(-,closed) q0 l0 r10+9 c14+2 m[10+3 16+3]"}},
        // Tables: a header of another cell count is text; a line without
        // pipes and a block start end it.
        {"header and delimiter differ", u"| a | b | c |\n| --- | --- |\n| 1 | 2 | 3 |",
         {"paragraph q0 l0 r0+41 c0+41 m[]"}},
        {"a line without pipes is a paragraph", u"| a | b |\n|---|---|\n| 1 | 2 |\nbar\n\nbar",
         {"table(2x2) q0 l0 r0+30 c0+30 m[0+9 10+9 20+9]", "paragraph q0 l0 r30+4 c30+3 m[]",
          "paragraph q0 l0 r35+3 c35+3 m[]"}},
        {"a quote ends a table", u"| a |\n|---|\n> q",
         {"table(1x1) q0 l0 r0+12 c0+12 m[0+5 6+5]", "paragraph q1 l0 r12+3 c14+1 m[12+2]"}},
        {"a heading ends a table", u"a | b\n--|--\n# h",
         {"table(2x1) q0 l0 r0+12 c0+12 m[0+5 6+5]", "heading(1) q0 l0 r12+3 c14+1 m[12+2]"}},
        {"a mismatched header does not end a paragraph", u"text\n| a | b |\n| --- |",
         {"paragraph q0 l0 r0+22 c0+22 m[]"}},
        // Link definitions: several lines, the first of two holds.
        {"a definition over three lines", u"[foo]:\n/url\n'title'\n\n[foo]", {"paragraph q0 l0 r21+5 c21+5 m[]"}},
        {"text after a title is no definition", u"[foo]: /url \"title\" ok", {"paragraph q0 l0 r0+22 c0+22 m[]"}},
        {"a title on the next line with text after it stays text", u"[foo]: /url\n\"title\" ok",
         {"paragraph q0 l0 r12+10 c12+10 m[]"}},
        {"an empty label defines nothing", u"[]: /uri", {"paragraph q0 l0 r0+8 c0+8 m[]"}},
    };
    // Compares whole descriptions, so a range that is off by one fails the row even where the
    // kinds are right.
    for (const BlockCase& row : cases)
        EXPECT_EQ(parseAndDescribe(QString::fromUtf16(row.text)), row.blocks) << row.name;
}

TEST(SharedReading, LinkDefinitions)
{
    struct DefinitionCase {
        const char* name;
        const char16_t* text;
        // The key as the map holds it, not as typed: case-folded, with each run of white space
        // made one space.
        QString label;
        QString destination;
        // No value stands for a label without an entry in the title map, which is not the same as
        // an entry holding an empty title.
        std::optional<QString> title;
    };
    // A backslash goes only before punctuation: "\*" gives "*", while "\b" keeps both characters.
    // Full case folding turns one letter into two, so both forms of the sharp s become "ss". Line
    // feeds inside a title stay, but the ">" marks of quoted lines and the CR of a line end do
    // not. Where the second of two definitions alone has a title, the label still has none.
    const std::vector<DefinitionCase> cases{
        {"title in quotes", u"[Foo]: /url \"the title\"", u"foo"_qs, u"/url"_qs, u"the title"_qs},
        {"title in parentheses", u"[a]: <my url> (t)", u"a"_qs, u"my url"_qs, u"t"_qs},
        {"title over lines", u"[a]: /u '\ntitle\nline\n'", u"a"_qs, u"/u"_qs, u"\ntitle\nline\n"_qs},
        {"escapes", u"[a]: /url\\bar\\*baz \"foo\\\"bar\\baz\"", u"a"_qs, u"/url\\bar*baz"_qs,
         u"foo\"bar\\baz"_qs},
        {"label over lines, white space collapsed", u"[Foo\n  BAR]: /u", u"foo bar"_qs, u"/u"_qs, std::nullopt},
        {"label case-folded in full", u"[Stra\u00dfe \u1e9e]: /u", u"strasse ss"_qs, u"/u"_qs, std::nullopt},
        {"first of two holds", u"[a]: /first\n[A]: /second 'x'", u"a"_qs, u"/first"_qs, std::nullopt},
        {"in a quote", u"> [a]:\n> /q", u"a"_qs, u"/q"_qs, std::nullopt},
        {"title over quoted lines", u"> [a]: /q '\n> t\n> '", u"a"_qs, u"/q"_qs, u"\nt\n"_qs},
        {"lines ended by CR LF", u"[a]:\r\n/u\r\n'title'\r\n", u"a"_qs, u"/u"_qs, u"title"_qs},
        {"empty destination in brackets", u"[a]: <>", u"a"_qs, QString(), std::nullopt},
        {"character references", u"[a]: /f&ouml;&#246; \"&quot;t&amp;\"", u"a"_qs, u"/f\u00f6\u00f6"_qs,
         u"\"t&"_qs},
    };
    for (const DefinitionCase& row : cases) {
        const MarkdownDocument document = MarkdownDocument::parse(QString::fromUtf16(row.text));
        // A definition leaves no block behind. Any line the definition failed to take in would
        // show up here as a paragraph.
        EXPECT_TRUE(document.blocks().isEmpty()) << row.name;
        // The fallback text tells a missing label from one whose destination is empty: for "<>"
        // the map must hold an entry, and a plain value() would give an empty string in both
        // cases.
        EXPECT_EQ(document.linkDefinitions().value(row.label, u"(none)"_qs), row.destination) << row.name;
        // Looked up by iterator, and read only when found, so that a missing title can be compared
        // as no value.
        const auto title = document.linkTitles().constFind(row.label);
        EXPECT_EQ(title == document.linkTitles().cend() ? std::nullopt : std::optional<QString>(*title), row.title)
            << row.name;
    }
}

TEST(SharedReading, FenceInfoReadsAsADestination)
{
    // The info string goes through the same decoding as a link's destination: "&ouml;" becomes one
    // letter, "\+" loses its backslash and "&#x41;" becomes "A", which leaves "b" and "r" around
    // it as they were.
    const MarkdownDocument document = MarkdownDocument::parse(u"``` f&ouml;\\+b&#x41;r\nx\n```"_qs);
    // Ends the test here if the count is wrong, before the first block is read.
    ASSERT_EQ(document.blocks().size(), 1);
    EXPECT_EQ(document.blocks()[0]->kind().as<MarkdownBlockKinds::Fence>()->info, u"f\u00f6+bAr"_qs);
}

} // namespace
