/*
 * Parses short texts that more than one block recogniser could claim and compares the resulting
 * block kinds, in document order, with the expected ones. Further tests switch single options off
 * to see which reading takes over, and pin the default options. The last test looks past the
 * blocks at the footnote and link maps that a parse collects. Each test parses its own texts, so
 * no state passes between them.
 */
#include "ParserTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ParserTest;

struct OrderCase {
    const char16_t* text;
    // One entry per block, however many lines it takes. A link definition gives no entry: "[a]:
    // /b" above "text" leaves only the paragraph.
    std::vector<std::string> kinds;
};

TEST(RecogniserOrder, FirstRecogniserWins)
{
    // A row often turns on the line above: "---" underlines "Title" but is a break below "- a",
    // since an item's text takes no underline. "a | b" over "---" is a heading, not a table, as
    // two header cells meet one delimiter cell. An opening "---" that nothing closes falls back to
    // a break.
    const OrderCase cases[] = {
        // Setext heading, thematic break and list item.
        {u"Title\n---", {"heading(2,setext)"}},
        {u"Title\n- - -", {"paragraph", "break(-)"}},
        {u"- a\n---", {"item(-)", "break(-)"}},
        {u"- a\n===", {"item(-)", "paragraph"}},
        {u"* * *", {"break(*)"}},
        {u"- - -", {"break(-)"}},
        {u"***\n---", {"break(*)", "break(-)"}},
        // Front matter only on the very first line.
        {u"---\na\n---", {"frontMatter"}},
        {u"---\n---", {"frontMatter"}},
        {u"\n---\na\n---", {"break(-)", "heading(2,setext)"}},
        {u" ---\na\n---", {"break(-)", "heading(2,setext)"}},
        {u"---\na", {"break(-)", "paragraph"}},
        // Heading against table.
        {u"# a | b\n|---|---|", {"heading(1)", "paragraph"}},
        {u"a | b\n---", {"heading(2,setext)"}},
        {u"a | b\n---|---", {"table(2x1)"}},
        {u"text\n| a | b |\n|---|---|\n| 1 | 2 |", {"paragraph", "table(2x2)"}},
        // Fences and directives come first; a fence's lines are never looked at again.
        {u"```\n# x\n- y\n```", {"fence(-,closed)"}},
        {u":: x\n```", {"directive(x)", "fence(-,open)"}},
        {u"[^a]: # b", {"footnote(a)"}},
        {u"$$\n# x\n$$", {"latex"}},
        {u"1. a\n2) b\n\n- c", {"item(1.)", "item(2))", "item(-)"}},
        // A block's mark after indentation, Unicode spaces included: each
        // recogniser still sees the lines that start with its mark.
        {u"\u3000```\nx\n```", {"fence(-,closed)"}},
        {u"\u00A0- a", {"paragraph"}},
        {u"\t- a", {"item(-)"}},
        {u"  \\[\nx\n\\]", {"latex"}},
        {u"\u2003[a]: /b\ntext", {"paragraph"}},
        {u"\u2003:: x", {"directive(x)"}},
        {u"  7. a", {"item(7.)"}},
    };
    for (const OrderCase& row : cases)
        EXPECT_EQ(kinds(QString::fromUtf16(row.text)), row.kinds) << QString::fromUtf16(row.text).toStdString();
}

TEST(RecogniserOrder, OptionsSwitchRecognisersOff)
{
    MarkdownParseOptions options;
    options.frontMatter = false;
    // The second "---" has no paragraph above it to underline, so it is a break like the first.
    EXPECT_EQ(kinds(QStringLiteral("---\n---"), options), (std::vector<std::string>{"break(-)", "break(-)"}));

    // Start from the defaults again, so that only one option is off at a time.
    options = MarkdownParseOptions();
    options.tables = false;
    // The pipe keeps "---|---" from being a heading's underline, so both lines form one paragraph.
    EXPECT_EQ(kinds(QStringLiteral("a | b\n---|---"), options), std::vector<std::string>{"paragraph"});
    EXPECT_EQ(kinds(QStringLiteral("text\n| a |\n|---|"), options), std::vector<std::string>{"paragraph"});

    options = MarkdownParseOptions();
    options.footnotes = false;
    // The link recogniser refuses "[^" too.
    EXPECT_EQ(kinds(QStringLiteral("[^a]: b"), options), std::vector<std::string>{"paragraph"});
    EXPECT_EQ(MarkdownDocument::parse(QStringLiteral("[^a]: b"), options).linkDefinitions().size(), 0);
}

TEST(RecogniserOrder, DefaultOptions)
{
    const MarkdownParseOptions options = MarkdownParseOptions::default_();
    EXPECT_TRUE(options.wikiLinks && options.footnotes && options.frontMatter && options.tables && options.latex
                && options.highlight && options.strikethrough && options.directives && options.callouts
                && options.taskCheckboxes);
    EXPECT_FALSE(options.smartQuotes);
    EXPECT_EQ(options.maxTableColumns, 32);
    EXPECT_TRUE(options.directiveNames.isEmpty());
    EXPECT_EQ(options, MarkdownParseOptions());
    MarkdownParseOptions named;
    named.directiveNames.insert(QStringLiteral("font"));
    // Options that differ only in their directive names must not compare equal.
    EXPECT_NE(named, options);
}

TEST(Definitions, FootnoteAndLinkMaps)
{
    const MarkdownDocument document = MarkdownDocument::parse(
        QStringLiteral("See [x].\n\n[^Note]: first  \n  second\n\n[Foo]: <dest> \"title\"\n[foo]: /second\n[]: /empty\n"
                       "[^note]: replaced"));
    // "Note" and "note" are one key, and the later footnote replaces the earlier one, the opposite
    // of the rule for links.
    EXPECT_EQ(document.footnoteDefinitions().value(QStringLiteral("note")), QStringLiteral("replaced"));
    EXPECT_EQ(document.footnoteDefinitions().size(), 1);
    // The first of two definitions holds; a label needs some text.
    EXPECT_EQ(document.linkDefinitions().value(QStringLiteral("foo")), QStringLiteral("dest"));
    // The second "[foo]" has no title and must not clear the title of the first.
    EXPECT_EQ(document.linkTitles().value(QStringLiteral("foo")), QStringLiteral("title"));
    EXPECT_FALSE(document.linkDefinitions().contains(QString()));

    const MarkdownDocument multiLine
        = MarkdownDocument::parse(QStringLiteral("[^Note]: first  \n  second\n\tthird\n x"));
    // Two spaces or a tab continue the footnote and are dropped from its text, while the single
    // space before "x" ends it. The two spaces after "first" stay.
    EXPECT_EQ(multiLine.footnoteDefinitions().value(QStringLiteral("note")), QStringLiteral("first  \nsecond\nthird"));
    const auto* footnote = multiLine.blocks()[0]->kind().as<MarkdownBlockKinds::FootnoteDefinition>();
    ASSERT_NE(footnote, nullptr);
    // The block keeps the label as typed; only the map's key is in lower case.
    EXPECT_EQ(footnote->label, QStringLiteral("Note"));

    const MarkdownDocument titled = MarkdownDocument::parse(QStringLiteral("[a]: <u v> \"t\""));
    EXPECT_EQ(titled.linkDefinitions().value(QStringLiteral("a")), QStringLiteral("u v"));
    EXPECT_EQ(titled.linkTitles().value(QStringLiteral("a")), QStringLiteral("t"));
    // Below a paragraph line a definition is paragraph text and defines nothing.
    EXPECT_TRUE(MarkdownDocument::parse(QStringLiteral("text\n[a]: /u")).linkDefinitions().isEmpty());
}

} // namespace
