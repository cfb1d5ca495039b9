#include <MarkdownEngine/Pasteboard/HTMLReader.h>
#include <MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h>

#include <QtCore/QMimeData>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {

struct Case {
    const char* name;
    const char16_t* html;
    const char16_t* markdown;
};

class HTMLToMarkdown : public ::testing::TestWithParam<Case> {};

TEST_P(HTMLToMarkdown, Converts)
{
    const Case& c = GetParam();
    EXPECT_EQ(HTMLToMarkdownConverter::markdown(QString::fromUtf16(c.html)), QString::fromUtf16(c.markdown))
        << c.name;
}

const Case cases[] = {
    {"empty", u"", u""},
    {"inline nodes at block level become blocks", u"<span>word </span><b>bold</b>", u"word\n\n**bold**"},
    {"paragraphs", u"<p>one<p>two", u"one\n\ntwo"},
    {"entities", u"<p>a &amp; b &lt;c&gt; &copy; &#65;&#x41; &#xD800; &copy no&timesb;</p>",
     u"a & b \\<c> \u00A9 AA &\\#xD800; &copy no\u22A0"},
    {"escaped entity is decoded once", u"<p>&amp;lt;</p>", u"&lt;"},
    {"markdown characters are escaped", u"<p>a*b_c`d[e]#f\\g</p>", u"a\\*b\\_c\\`d\\[e\\]\\#f\\\\g"},
    {"heading keeps plain raw text", u"<h2> A <em>big</em> deal </h2>", u"## A big deal"},
    {"bold drops edge spaces", u"<p>x<b> y </b>z</p>", u"x**y**z"},
    {"bold of blanks stays blanks", u"<p>x<b>&nbsp;</b>z</p>", u"x\u00A0z"},
    {"emphasis, strike, code", u"<p><i>it</i> <s>gone</s> <code>a*b</code></p>", u"*it* ~~gone~~ `a*b`"},
    {"link with title", u"<a href=\"https://x.org\" title=\"T\">site</a>", u"[site](https://x.org \"T\")"},
    {"link equal to its address", u"<a href=\"https://x.org\">https://x.org</a>", u"https://x.org"},
    {"footnote anchor loses its link", u"<a href=\"#fn1\">1</a>", u"1"},
    {"image", u"<img src=\"a.png\" alt=\"A\">", u"![A](a.png)"},
    {"image without source", u"<p>x</p><img alt=\"A\"><p>y</p>", u"x\n\ny"},
    {"auto-closing items", u"<ul><li>one<li>two</ul>", u"- one\n- two"},
    {"item with text and bold", u"<ul><li>text <b>bold</b></li></ul>", u"- text\n  **bold**"},
    {"ordered list with start", u"<ol start=\"3\"><li>a</li><li>b</li></ol>", u"3. a\n4. b"},
    {"task items", u"<ol><li><input type=\"checkbox\" checked>done</li><li><input type=\"checkbox\">todo</li><li>next</li></ol>",
     u"- [x] done\n- [ ] todo\n1. next"},
    {"nested lists", u"<ul><li>a<ul><li>b<ul><li>c</li></ul></li></ul></li></ul>", u"- a\n  - b\n  - c"},
    {"code block with language", u"<pre><code class=\"x lang-js\">\n    if (a)\n</code></pre>", u"```js\n  if (a)\n```"},
    {"table padded to widest row",
     u"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>x|y</td><td>3</td></tr></table>",
     u"| A | B |  |\n| --- | --- | --- |\n| 1 | x\\|y | 3 |"},
    {"block quote", u"<blockquote><p>one</p><p>two</p></blockquote>", u"> one\n>\n> two"},
    {"empty block quote", u"<blockquote></blockquote>", u">"},
    {"head, comments and scripts vanish", u"<head><title>t</title></head><!-- c --><script>x<y</script>", u""},
    {"unterminated comment drops the rest", u"<p>a</p><!-- never", u"a"},
    {"upper-case tags", u"<P>one</P><B>two</B>", u"one\n\n**two**"},
    {"stray end tag is ignored", u"<p>a</i>b</p>", u"ab"},
    {"rule", u"<p>a</p><hr><p>b</p>", u"a\n\n---\n\nb"},
    {"sub and sup", u"<p>H<sub>2</sub>O x<sup>2</sup></p>", u"H<sub>2</sub>O x<sup>2</sup>"},
    {"line feed and spaces in a paragraph", u"<p>a\n  b</p>", u"a  b"},
    {"tidying folds space runs and keeps them at the end of fence lines only",
     u"<pre>```   \n  a    b   \n \t \n\n  </pre>", u"```\n```  \n  a  b\n \t\n```"},
    {"upper-case end tag closes its element", u"<UL><LI>a</LI><LI>b</LI></UL><P>c</P>", u"- a\n- b\n\nc"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HTMLToMarkdown, ::testing::ValuesIn(cases));

TEST(HTMLReader, FoldsWhitespaceAndNestsAsTheTagsSay)
{
    const auto root = HTMLReader::parse(QStringLiteral("<div>  <p>x<p>y</p></div><b><b>z</b></b>"));
    ASSERT_EQ(root->children.size(), 2u);
    const HTMLNode& div = *root->children[0];
    ASSERT_EQ(div.children.size(), 2u); // leading blank dropped, two sibling paragraphs
    EXPECT_EQ(div.children[0]->name, QStringLiteral("p"));
    EXPECT_EQ(div.children[1]->name, QStringLiteral("p"));
    const HTMLNode& bold = *root->children[1];
    ASSERT_EQ(bold.children.size(), 1u);
    EXPECT_EQ(bold.children[0]->name, QStringLiteral("b")); // bold nests in bold

    const auto attributes = HTMLReader::parse(QStringLiteral("<a HREF='X' title=\"a &amp; b\" n = v>t</a>"));
    const HTMLNode& a = *attributes->children[0];
    EXPECT_EQ(*a.attribute(QStringLiteral("href")), QStringLiteral("X"));
    EXPECT_EQ(*a.attribute(QStringLiteral("title")), QStringLiteral("a & b"));
    EXPECT_EQ(*a.attribute(QStringLiteral("n")), QString());
}

// Hostile depth: the reader bounds nesting, so neither it nor the renderers
// recurse without limit; the text survives, flattened into the deepest element.
TEST(HTMLReader, DeepNestingIsBoundedAndKeepsTheText)
{
    for (const QString& tag : {QStringLiteral("div"), QStringLiteral("blockquote"), QStringLiteral("span"),
                              QStringLiteral("b")}) {
        const int depth = 100000;
        QString html;
        html.reserve(depth * 14);
        for (int i = 0; i < depth; ++i)
            html += QLatin1Char('<') + tag + QLatin1Char('>');
        html += QStringLiteral("deep");
        for (int i = 0; i < depth; ++i)
            html += QStringLiteral("</") + tag + QLatin1Char('>');
        const auto root = HTMLReader::parse(html);
        int levels = 0;
        const HTMLNode* node = root.get();
        while (!node->children.empty() && !node->children.front()->isText()) {
            node = node->children.front().get();
            ++levels;
        }
        EXPECT_EQ(levels, HTMLReader::maximumDepth) << tag.toStdString();
        EXPECT_TRUE(HTMLToMarkdownConverter::markdown(html).contains(QStringLiteral("deep"))) << tag.toStdString();
    }
}

TEST(HTMLToMarkdownPasteboard, ReadsHTMLDataAndGivesNothingForEmptyResults)
{
    QMimeData data;
    EXPECT_FALSE(HTMLToMarkdownConverter::markdown(&data));
    data.setData(QStringLiteral("text/html"), QByteArray("<p>caf\xc3\xa9</p>"));
    EXPECT_EQ(HTMLToMarkdownConverter::markdown(&data), QStringLiteral("caf\u00E9"));
    data.setData(QStringLiteral("text/html"), QByteArray("<p>caf\xe9</p>")); // not UTF-8: Latin-1
    EXPECT_EQ(HTMLToMarkdownConverter::markdown(&data), QStringLiteral("caf\u00E9"));
    const QString utf16 = QStringLiteral("\uFEFF<p>x</p>");
    data.setData(QStringLiteral("text/html"), QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2));
    EXPECT_EQ(HTMLToMarkdownConverter::markdown(&data), QStringLiteral("x"));
    data.setData(QStringLiteral("text/html"), QByteArray("<head></head><!-- x -->"));
    EXPECT_FALSE(HTMLToMarkdownConverter::markdown(&data));
}

} // namespace
