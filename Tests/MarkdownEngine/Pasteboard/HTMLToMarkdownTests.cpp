/*
 * Checks the way from pasted HTML to Markdown, and often on through the editor's own Markdown
 * parser. Three tables of fixed rows share one parameterised test that compares the exact output.
 * The random tests build a page together with the text or styles it must read back as, so they
 * need no expected Markdown. Their generators start from constant seeds, so a failing round comes
 * up again on the next run. The remaining tests look at the tree of the HTML reader, at very deep
 * or long input, and at clipboard data in several encodings.
 */
#include "../Parser/InlineTestSupport.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Pasteboard/HTMLReader.h>
#include <MarkdownEngine/Pasteboard/HTMLToMarkdownConverter.h>

#include <QtCore/QMimeData>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace MarkdownEngine;

namespace {

// One row of a table. The name is printed when the row fails, since the test names made from the
// tables carry just an index. A row without its last value leaves it null, which skips parsing the
// output again.
struct Case {
    const char* name;
    const char16_t* html;
    const char16_t* markdown;
    // What the editor's own parser reads in the Markdown, when the row says:
    // blocks split by " | ", each its kind and its spans, text (escapes as
    // their characters) in quotes.
    const char16_t* readBack = nullptr;
};

// Walks the spans in order and recurses into children. Neighbouring text and escapes gather in one
// buffer, so "a", an escaped "*" and "b" come out as one quoted "a*b", and a row need not say
// where the parser split them.
QString spansRead(const MarkdownDocument& document, const MarkdownInlineList& spans)
{
    QStringList parts;
    QString text;
    // Must run before the part of any other span is added, or the text would land behind a span
    // that follows it. An empty buffer adds nothing, so two spans side by side leave no empty
    // quotes between them.
    const auto endText = [&] {
        if (!text.isEmpty())
            parts << QLatin1Char('"') + text + QLatin1Char('"');
        text.clear();
    };
    for (const MarkdownInline& span : spans) {
        if (span.kind.is<MarkdownInlineKinds::Text>()) {
            text += document.text().mid(span.contentRange.location, span.contentRange.length);
        } else if (const auto* escape = span.kind.as<MarkdownInlineKinds::Escape>()) {
            text += escape->character;
        } else {
            endText();
            QString part = InlineTest::kindName(span.kind);
            if (!span.children.isEmpty())
                part += QLatin1Char('{') + spansRead(document, span.children) + QLatin1Char('}');
            parts << part;
        }
    }
    // Writes the text after the last span, which no later span would flush.
    endText();
    return parts.join(QLatin1Char(' '));
}

// Turns Markdown into one line that a row can hold: "# T" gives heading(1): "T". A block without
// inlines of its own, such as a fence, shows its kind alone, so its content has to be checked
// through the exact Markdown instead.
QString blocksRead(const QString& markdown)
{
    const MarkdownDocument document = MarkdownDocument::parse(markdown);
    QStringList blocks;
    for (const MarkdownBlockPointer& block : document.blocks()) {
        QString read = ParserTest::kindName(block->kind());
        if (!block->inlines().isEmpty())
            read += QStringLiteral(": ") + spansRead(document, block->inlines());
        blocks << read;
    }
    return blocks.join(QStringLiteral(" | "));
}

// Holds no state; it ties the test body to its Case parameter, and the three tables below each
// instantiate it.
class HTMLToMarkdown : public ::testing::TestWithParam<Case> { };

TEST_P(HTMLToMarkdown, Converts)
{
    const Case& c = GetParam();
    // The length is not given, so the string is read up to its terminating zero. A row can
    // therefore ask for character zero only through a reference such as "&#0;".
    const QString markdown = HTMLToMarkdownConverter::markdown(QString::fromUtf16(c.html));
    // The whole output has to match, including the blank lines between blocks and the absence of a
    // line end after the last one. Both sides become std::string so that a mismatch is printed as
    // text.
    EXPECT_EQ(markdown.toStdString(), QString::fromUtf16(c.markdown).toStdString()) << c.name;
    // The output itself is parsed here, not the expected Markdown, so this check still tells
    // something when the comparison above has failed.
    if (c.readBack) {
        EXPECT_EQ(blocksRead(markdown).toStdString(), QString::fromUtf16(c.readBack).toStdString()) << c.name;
    }
}

// Some rows fix less obvious results. A task item is written with "-" even in an ordered list, and
// the plain item after two of them is numbered 1. A row of three cells widens a header of two, so
// the header gets a blank third cell and the rule a third "---". Four spaces of indentation in
// code become two, and code that holds three backticks is fenced with four.
const Case cases[] = {
    {"empty", u"", u""},
    {"inline nodes at block level are one paragraph", u"<span>word </span><b>bold</b>", u"word **bold**"},
    {"paragraphs", u"<p>one<p>two", u"one\n\ntwo"},
    // A reference to no character stands for U+FFFD, as browsers read it.
    {"entities", u"<p>a &amp; b &lt;c&gt; &copy; &#65;&#x41; &#xD800; &#0; &copy no&timesb;</p>",
     u"a & b \\<c> \u00A9 AA \uFFFD \uFFFD &copy no\u22A0"},
    {"escaped entity is decoded once", u"<p>&amp;lt;</p>", u"\\&lt;"},
    {"markdown characters are escaped", u"<p>a*b_c`d[e]#f\\g</p>", u"a\\*b\\_c\\`d[e\\]\\#f\\\\g"},
    {"heading keeps plain raw text", u"<h2> A <em>big</em> deal </h2>", u"## A big deal"},
    {"bold moves edge spaces outside", u"<p>x<b> y </b>z</p>", u"x **y** z"},
    {"bold of blanks stays blanks", u"<p>x<b>&nbsp;</b>z</p>", u"x\u00A0z"},
    {"emphasis, strike, code", u"<p><i>it</i> <s>gone</s> <code>a*b</code></p>", u"*it* ~~gone~~ `a*b`"},
    {"link with title", u"<a href=\"https://x.org\" title=\"T\">site</a>", u"[site](https://x.org \"T\")"},
    {"link equal to its address", u"<a href=\"https://x.org\">https://x.org</a>", u"https://x.org"},
    {"footnote anchor loses its link", u"<a href=\"#fn1\">1</a>", u"1"},
    {"image", u"<img src=\"a.png\" alt=\"A\">", u"![A](a.png)"},
    {"image without source", u"<p>x</p><img alt=\"A\"><p>y</p>", u"x\n\ny"},
    {"auto-closing items", u"<ul><li>one<li>two</ul>", u"- one\n- two"},
    {"item with text and bold", u"<ul><li>text <b>bold</b></li></ul>", u"- text **bold**"},
    {"ordered list with start", u"<ol start=\"3\"><li>a</li><li>b</li></ol>", u"3. a\n4. b"},
    {"task items",
     u"<ol><li><input type=\"checkbox\" checked>done</li><li><input type=\"checkbox\">todo</li><li>next</li></ol>",
     u"- [x] done\n- [ ] todo\n1. next"},
    {"code block with language", u"<pre><code class=\"x lang-js\">\n    if (a)\n</code></pre>",
     u"```js\n  if (a)\n```"},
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
     u"<pre>```   \n  a    b   \n \t \n\n  </pre>", u"````\n```  \n  a  b\n \t\n````"},
    {"upper-case end tag closes its element", u"<UL><LI>a</LI><LI>b</LI></UL><P>c</P>", u"- a\n- b\n\nc"},
};

// Each row becomes a test of its own, so a failing row does not stop the ones after it.
INSTANTIATE_TEST_SUITE_P(Cases, HTMLToMarkdown, ::testing::ValuesIn(cases));

// Pages of documentation copied from a browser or dropped in as files: each
// row once lost text or structure.
const Case pastedPageCases[] = {
    {"a document type declaration keeps the page's structure",
     u"<!DOCTYPE html>\n<html><head><title>T</title></head><body><h1>Title</h1><p>para one</p>"
     u"<ul><li>x</li></ul></body></html>",
     u"# Title\n\npara one\n\n- x"},
    {"an XML declaration, a processing instruction and CDATA are skipped",
     u"<?xml version=\"1.0\"?><h1>Title</h1><p>a<![CDATA[ x > y ]]> b</p><?php echo 1 ?><p>c</p>",
     u"# Title\n\na b\n\nc"},
    {"comments, also the shortest", u"<p>a<!-->b<!--->c<!-- x -- y -->d</p>", u"abcd"},
    {"a \"<\" that starts no tag is text", u"<p>a <3 b and x<y, 1 < 2</p>", u"a \\<3 b and x\\<y, 1 \\< 2"},
    {"a tag the input ends in is text", u"<p>a <b and more", u"a \\<b and more"},
    {"an unclosed item and paragraph close at the next item", u"<ul><li><p>one<li><p>two</ul><p>after</p>",
     u"- one\n- two\n\nafter"},
    {"a paragraph left open in an item closes with the item", u"<ul><li><p>one</li><li>two</li></ul><p>after",
     u"- one\n- two\n\nafter"},
    {"an end tag closes what was opened inside it", u"<div><b>bold</div><p>plain</p>", u"**bold**\n\nplain"},
    {"an end tag does not reach out of a table cell", u"<div><table><tr><td>a</div>b</td></tr></table>c</div>",
     u"| ab |\n| --- |\n\nc"},
    {"a block start closes an open paragraph",
     u"<p>intro<div><table><tr><th>A</th></tr><tr><td>1</td></tr></table></div>", u"intro\n\n| A |\n| --- |\n| 1 |"},
    {"cells and rows close their open siblings", u"<table><tr><th>A<th>B<tr><td>1<td>2</table><p>x",
     u"| A | B |\n| --- | --- |\n| 1 | 2 |\n\nx"},
    {"a heading closes an open heading", u"<h1>one<h2>two</h2>", u"# one\n\n## two"},
    {"heading text is escaped", u"<h1>FLAGS_&lt;CONFIG&gt;_INIT *</h1>", u"# FLAGS\\_\\<CONFIG>\\_INIT \\*"},
    {"\"</br>\" is a line break", u"<p>a</br>b</p>", u"a\nb"},
    {"every named reference is decoded",
     u"<p>caf&eacute; na&iuml;ve wait&hellip; &NotEqualTilde; &Afr; &bsol; &timesb; &shy;x</p>",
     u"caf\u00E9 na\u00EFve wait\u2026 \u2242\u0338 \U0001D504 \\\\ \u22A0 x"},
    {"a name without its semicolon or unknown stays as written", u"<p>&eacute &unknown; &amp</p>",
     u"&eacute \\&unknown; &amp"},
    {"any white space separates attributes, also around \"=\"", u"<a\nhref\t=\n\"https://x.org\"\ttitle = 'T'>site</a>",
     u"[site](https://x.org \"T\")"},
    {"a quoted value may hold \">\"", u"<a title=\"a>b\" href=\"u\">x</a>", u"[x](u \"a>b\")"},
    {"a table inside details",
     u"<details><summary>More</summary><table><tr><th>A</th></tr><tr><td>1</td></tr></table></details>",
     u"More\n\n| A |\n| --- |\n| 1 |"},
    {"a table inside center", u"<center><table><tr><th>A</th><th>B</th></tr></table></center>",
     u"| A | B |\n| --- | --- |"},
    {"inline content of an unknown element stays one line", u"<center>a <b>b</b> c</center>", u"a **b** c"},
    {"a definition list", u"<dl><dt>Term</dt><dd>Its <em>meaning</em>.</dd><dt>Other<dd><p>one</p><p>two</p></dl>",
     u"**Term**\n\nIts *meaning*.\n\n**Other**\n\none\n\ntwo"},
    {"a third-level list", u"<ul><li>a<ul><li>b<ul><li>c<ul><li>d</li></ul></li></ul></li></ul></li></ul>",
     u"- a\n  - b\n    - c\n      - d"},
    {"lines of an ordered item line up with its text",
     u"<ol start=\"9\"><li>a<ul><li>b</li></ul></li><li>c<ul><li>d</li></ul></li></ol>",
     u"9. a\n   - b\n10. c\n    - d"},
    {"code in a nested item keeps the item's indentation", u"<ul><li>a<ul><li>b<pre>x\n    y</pre></li></ul></li></ul>",
     u"- a\n  - b\n    ```\n    x\n      y\n    ```"},
    {"a pre whose lines are spans keeps its line breaks",
     u"<pre><span class=\"line\">def f():</span>\n<span class=\"line\">  return 1</span>\n</pre>",
     u"```\ndef f():\n  return 1\n```"},
    {"white space between highlighted spans is kept in code",
     u"<pre><span class=\"k\">if</span> <span class=\"n\">a</span>:\n<span class=\"w\">  </span><span>b</span></pre>",
     u"```\nif a:\n  b\n```"},
    {"a line break element in code", u"<pre><code>a<br>b<br/>c</code></pre>", u"```\na\nb\nc\n```"},
    {"a button in a code block's wrapper stays out of the code",
     u"<pre><button class=\"copy\">Copy</button><code class=\"language-sh\">ls -l</code></pre>", u"```sh\nls -l\n```"},
    {"paragraphs in a cell sit side by side", u"<table><tr><td><p>one</p><p>two</p></td><td>x</td></tr></table>",
     u"| one two | x |\n| --- | --- |"},
    {"a table laying out lists is written as its cells' blocks",
     u"<table><tr><td><ul><li>a</li><li>b</li></ul></td><td><ul><li>c</li></ul></td></tr></table>", u"- a\n- b\n\n- c"},
    {"a blank inline element separates words", u"<p><span>int</span><span> </span><a href=\"f\">f</a></p>", u"int f"},
    {"a destination with spaces is enclosed, parentheses and quotes are encoded",
     u"<p><a href=\"#generator:Borland Makefiles\">B</a> <a href=\"m.html#ccmake(1)\">C</a> <a href=\"a)<b>\">D</a> "
     u"<img src=\"my picture.png\" alt=\"P\"> <a href=\"/wiki/Schr&ouml;dinger's_cat\" title=\"a\nb\">E</a></p>",
     u"[B](<#generator:Borland Makefiles>) [C](m.html#ccmake%281%29) [D](a%29<b>) ![P](<my picture.png>) "
     u"[E](/wiki/Schr\u00F6dinger%27s_cat \"a b\")",
     u"paragraph: link(#generator:Borland Makefiles){\"B\"} \" \" link(m.html#ccmake%281%29){\"C\"} \" \" "
     u"link(a%29<b>){\"D\"} \" \" image(my picture.png|P|embed) \" \" link(/wiki/Schr\u00F6dinger%27s_cat|a b){\"E\"}"},
    {"a no-break space between elements is text", u"<p><b>x</b>\u00A0<i>y</i></p>", u"**x**\u00A0*y*"},
    {"carriage returns are line breaks", u"<p>a\r\nb\rc</p><pre>d\r\ne</pre>", u"a b c\n\n```\nd\ne\n```"},
    {"the list indentation mark in pasted text is not indentation", u"<p>a\uFDD0b</p>", u"a\uFFFDb"},
};

// The prefix has to differ from those of the other tables because they share one suite. In the
// rows above, nested lines are indented by the width of the item's marker: three spaces under "9.
// " but four under "10. ", so the indentation can change in the middle of a list.
INSTANTIATE_TEST_SUITE_P(PastedPages, HTMLToMarkdown, ::testing::ValuesIn(pastedPageCases));

// Real documentation pages once lost these, or came back different when the
// editor read the Markdown: its dialect reads "\\[…\\]" and "$…$" as maths,
// "==…==" as highlight and "~~…~~" as strikethrough.
const Case readBackCases[] = {
    {"a link inside a heading", u"<h3>T<a href=\"#t\">#</a></h3><h2><em>A</em> <a href=\"b\"><code>c</code></a></h2>",
     u"### T[\\#](#t)\n\n## A [c](b)"},
    {"literal brackets never read as maths, links or wiki links", u"<p>[x] and [[y]] and [^z] and [a](b) and ![c]</p>",
     u"[x\\] and [[y\\]\\] and [^z\\] and [a\\](b) and ![c\\]"},
    {"quotes and backslashes in a title are escaped",
     u"<a href=\"u\" title=\"say &quot;hi&quot; \\ now\">x</a> <img src=\"p.png\" alt=\"P\" title='a \"b\"'>",
     u"[x](u \"say \\\"hi\\\" \\\\ now\") ![P](p.png \"a \\\"b\\\"\")",
     u"paragraph: link(u|say \"hi\" \\ now){\"x\"} \" \" image(p.png|P|embed)"},
    {"paired brackets in a link label stay bare", u"<a href=\"u\">see [1] here</a>", u"[see [1] here](u)"},
    {"a label's leading bracket goes before the link", u"<a href=\"u\">[1] note</a>", u"[[1\\] note](u)"},
    {"unpaired brackets in a link label are escaped", u"<a href=\"u\">a] [b</a>", u"[a\\] \\[b](u)"},
    {"dollars that could open maths", u"<p>$x$ costs $5 or $ 6, $$y$$</p>", u"\\$x$ costs $5 or $ 6, \\$\\$y\\$\\$"},
    {"highlight and strike pairs", u"<p>==mark== a=b ~~gone~~ ~/x ===</p>",
     u"=\\=mark=\\= a=b \\~\\~gone\\~\\~ \\~/x =\\=\\="},
    {"a pair split across text nodes", u"<p>a=<!-- c -->=b ~<!-- c -->~c</p>", u"a=\\=b \\~\\~c"},
    {"text that reads as a character reference",
     u"<p>&amp;nbsp; &amp;copy; &amp;#169; &amp;#xA9; AT&amp;T &amp; x&amp;;</p>",
     u"\\&nbsp; \\&copy; \\&\\#169; \\&\\#xA9; AT&T & x&;"},
    {"text after a link in an item stays in the item", u"<ul><li><a href=\"a\">x</a> - note</li></ul>",
     u"- [x](a) - note"},
    {"lines that would start a block are escaped",
     u"<p>- a</p><p>1. b</p><p>2) c</p><p>&gt; d</p><p>+</p><p>---</p><p>=</p><p>::note</p><p>e<br>- f</p>"
     u"<p>[a]: b</p>",
     u"\\- a\n\n1\\. b\n\n2\\) c\n\n\\> d\n\n\\+\n\n\\---\n\n\\=\n\n\\::note\n\ne\n\\- f\n\n[a\\]\\: b"},
    {"text directly inside a list stands between its items", u"<ul>intro<li>a</li>between <i>here</i> <li>b</li></ul>",
     u"intro\n\n- a\n\nbetween *here*\n\n- b"},
    {"a list directly inside a list belongs to the item before it",
     u"<ol><li>a</li>\n<ul><li>b</li></ul><li>c</li></ol>", u"1. a\n   - b\n2. c"},
    {"code in a table cell keeps the table",
     u"<table><tr><th>A</th><th>B</th></tr><tr><td>x</td><td><div><pre>a | b\nc</pre></div></td></tr>"
     u"<tr><td>y</td><td><p>p</p><pre>d</pre></td></tr></table>",
     u"| A | B |\n| --- | --- |\n| x | `a \\| b c` |\n| y | p `d` |"},
    {"one row of code is a layout", u"<table><tr><td><pre>1\n2</pre></td><td><pre>x\ny</pre></td></tr></table>",
     u"```\n1\n2\n```\n\n```\nx\ny\n```"},
    {"a title without a head", u"<html><title>T</title><body><p>x</p></body></html><title>U</title>", u"x"},
    // A run of three backticks on one line is a code span, not a fence's language.
    {"code holding a backtick pair reads back as code", u"<p><code>a``b</code></p>", u"```a``b```", u"paragraph: code"},
    {"code holding backticks", u"<p><code>a`b</code> <code>`x</code> <code>``</code></p>",
     u"``a`b`` `` `x `` ``` `` ```"},
    {"inline content outside any block is one paragraph", u"Hello <strong>bold</strong> world<br>again",
     u"Hello **bold** world\nagain", u"paragraph: \"Hello \" bold{\"bold\"} \" world\nagain\""},
    {"emphasis ending inside emphasis takes the other character", u"<p><strong>bold <em>both</em></strong></p>",
     u"**bold _both_**", u"paragraph: bold{\"bold \" italic{\"both\"}}"},
    {"emphasis is not opened again inside itself",
     u"<dl><dt>Context: <strong>x</strong></dt></dl><p><i>a <em>b</em> <b><i>c</i></b></i> <s>x <del>y</del></s></p>",
     u"**Context: x**\n\n*a b __c__* ~~x y~~",
     u"paragraph: bold{\"Context: x\"} | paragraph: italic{\"a b \" bold{\"c\"}} \" \" strike{\"x y\"}"},
    {"neighbouring emphasis", u"<p><b><i>(x)</i></b> <b>a</b><i>b</i>. <i>c</i><i>d</i> (<b>e</b>)</p>",
     u"***(x)*** **a**_b_. *cd* (**e**)",
     u"paragraph: boldItalic{\"(x)\"} \" \" bold{\"a\"} italic{\"b\"} \". \" italic{\"cd\"} \" (\" bold{\"e\"} \")\""},
    {"emphasis that cannot read back inside a word is left out", u"<p>x<b>a</b><i>b</i>y <b>(c)</b>d</p>",
     u"x**a**by (c)d", u"paragraph: \"x\" bold{\"a\"} \"by (c)d\""},
    {"a strike between tildes", u"<p>a~<s>b</s>~c</p>", u"a\\~~~b~~\\~c", u"paragraph: \"a~\" strike{\"b\"} \"~c\""},
    {"code holding a fence gets a longer fence", u"<pre>a\n```\nb ````</pre><h1>T</h1>",
     u"`````\na\n```\nb ````\n`````\n\n# T", u"fence(-,closed) | heading(1): \"T\""},
    {"a rule first cannot open front matter", u"<hr><h1>T</h1><p>x</p><hr><p>y</p>", u"***\n\n# T\n\nx\n\n---\n\ny",
     u"break(*): \"***\" | heading(1): \"T\" | paragraph: \"x\" | break(-): \"---\" | paragraph: \"y\""},
    {"a label that reads as a footnote reference", u"<a href=\"u\">[^1]</a> <a href=\"u\">^2</a>",
     u"[[\\^1\\]](u) [\\^2](u)", u"paragraph: \"[\" link(u){\"^1]\"} \" \" link(u){\"^2\"}"},
    {"a label that reads as a wiki link", u"<a href=\"v\">[[y]]</a>", u"[[[y\\]\\]](v)",
     u"paragraph: \"[[\" link(v){\"y]]\"}"},
    {"a label that reads as an image", u"<a href=\"u\">![x](y)</a>", u"[![x]\\(y)](u)",
     u"paragraph: link(u){\"![x](y)\"}"},
    {"a label holding a wiki link is cut after its escaped brackets", u"<a href=\"v\"><b>see [[y]]</b> now</a>",
     u"[**see \\[\\[**](v)[**y\\]\\]** now](v)",
     u"paragraph: link(v){bold{\"see [[\"}} link(v){bold{\"y]]\"} \" now\"}"},
    {"a bang before a link", u"<p>Wow!<a href=\"u\">docs</a> !!<b><a href=\"v\">x</a></b></p>",
     u"Wow\\![docs](u) !\\!**[x](v)**", u"paragraph: \"Wow!\" link(u){\"docs\"} \" !!\" bold{link(v){\"x\"}}"},
    {"descriptions are escaped", u"<img alt=\"x]y\" src=\"a b.png\"> <img alt=\"$x$ ==y== [z](w) - 1\" src=\"s\">",
     u"![x\\]y](<a b.png>) ![\\$x$ =\\=y=\\= [z]\\(w) - 1](s)",
     u"paragraph: image(a b.png|x]y|embed) \" \" image(s|$x$ ==y== [z](w) - 1|embed)"},
    {"a parenthesis in a destination", u"<a href=\"http://u/a)b\">x</a>", u"[x](http://u/a%29b)",
     u"paragraph: link(http://u/a%29b){\"x\"}"},
    {"spaces at the edges of emphasis go outside its markers",
     u"<p><strong>Warning: </strong>Do not</p><p>Press<b> Enter </b>now</p>"
     u"<p>a<i> b</i>c<s>d </s>e<b> <i>f </i></b>g</p>",
     u"**Warning:** Do not\n\nPress **Enter** now\n\na *b*c~~d~~ e ***f*** g",
     u"paragraph: bold{\"Warning:\"} \" Do not\" | paragraph: \"Press \" bold{\"Enter\"} \" now\" | "
     u"paragraph: \"a \" italic{\"b\"} \"c\" strike{\"d\"} \" e \" boldItalic{\"f\"} \" g\""},
    {"spaces at the edges of code go outside the span", u"<p>Run<code> ls </code>now<code> </code>.</p>",
     u"Run `ls` now` `.", u"paragraph: \"Run \" code \" now\" code \".\""},
    {"links inside code keep their destination",
     u"<p><code><a href=\"u\">Type</a></code> and <code>std::<a href=\"v\" title=\"T\">vector</a>&lt;int&gt;</code>"
     u" <code><a href=\"#fn1\">1</a></code></p><h2><code><a href=\"w\">h</a></code></h2>",
     u"[`Type`](u) and `std::`[`vector`](v \"T\")`<int>` `1`\n\n## [h](w)",
     u"paragraph: link(u){code} \" and \" code link(v|T){code} code \" \" code | heading(2): link(w){\"h\"}"},
    {"a code span that would close a bracket of the text", u"<p>[[x]] and <code>a]]</code></p>", u"\\[\\[x]] and `a]]`",
     u"paragraph: \"[[x]] and \" code"},
};

// Backticks in the rows above follow one rule: the marker is a run longer than those inside. The
// code "a`b" gets two, "a``b" gets three, and a block holding four gets a fence of five. Code that
// starts or ends with a backtick also gets a space at both edges, or its own backtick would join
// the marker.
INSTANTIATE_TEST_SUITE_P(ReadBack, HTMLToMarkdown, ::testing::ValuesIn(readBackCases));

// Looks at the tree before any Markdown is made from it, so a failure here points at the reader
// and not at the converter.
TEST(HTMLReader, FoldsWhitespaceAndNestsAsTheTagsSay)
{
    // The root stands above the top-level elements, here the div and the outer b. It has to stay
    // alive to the end of the test because the references taken below point into its tree.
    const auto root = HTMLReader::parse(QStringLiteral("<div>  <p>x<p>y</p></div><b><b>z</b></b>"));
    // Asserts rather than expects: the indexing that follows would run past the end of the list if
    // the count were wrong.
    ASSERT_EQ(root->children.size(), 2u);
    const HTMLNode& div = *root->children[0];
    ASSERT_EQ(div.children.size(), 2u); // leading blank dropped, two sibling paragraphs
    EXPECT_EQ(div.children[0]->name, QStringLiteral("p"));
    EXPECT_EQ(div.children[1]->name, QStringLiteral("p"));
    const HTMLNode& bold = *root->children[1];
    ASSERT_EQ(bold.children.size(), 1u);
    EXPECT_EQ(bold.children[0]->name, QStringLiteral("b")); // bold nests in bold

    // One tag covers the ways to write an attribute: an upper-case name that is found in lower
    // case, both kinds of quotes, a bare value with spaces around "=", a name with no value, and
    // line breaks as separators. The values also show that references inside them are decoded.
    const auto attributes
        = HTMLReader::parse(QStringLiteral("<a HREF='X' title=\"a &amp; b\" n = v\nflag\ncheck=\"&eacute;\">t</a>"));
    const HTMLNode& a = *attributes->children[0];
    EXPECT_EQ(*a.attribute(QStringLiteral("href")), QStringLiteral("X"));
    EXPECT_EQ(*a.attribute(QStringLiteral("title")), QStringLiteral("a & b"));
    EXPECT_EQ(*a.attribute(QStringLiteral("n")), QStringLiteral("v"));
    // The attribute is there but has no text. QString() equals any empty string, so this does not
    // tell a null value from an empty one.
    EXPECT_EQ(*a.attribute(QStringLiteral("flag")), QString());
    EXPECT_EQ(*a.attribute(QStringLiteral("check")), QStringLiteral("\u00E9"));
}

// Hostile depth: the reader bounds nesting, so neither it nor the renderers
// recurse without limit; the text survives, flattened into the deepest element.
TEST(HTMLReader, DeepNestingIsBoundedAndKeepsTheText)
{
    // Two block elements and two inline ones, since a limit that held for only one of these kinds
    // would still leave deep recursion for the other.
    for (const QString& tag :
         {QStringLiteral("div"), QStringLiteral("blockquote"), QStringLiteral("span"), QStringLiteral("b")}) {
        const int depth = 100000;
        QString html;
        // A guess that spares most of the regrowth: "<span></span>" takes 13 units a level. The
        // string still grows by itself for blockquote, which takes 25.
        html.reserve(depth * 14);
        for (int i = 0; i < depth; ++i)
            html += QLatin1Char('<') + tag + QLatin1Char('>');
        html += QStringLiteral("deep");
        for (int i = 0; i < depth; ++i)
            html += QStringLiteral("</") + tag + QLatin1Char('>');
        const auto root = HTMLReader::parse(html);
        int levels = 0;
        const HTMLNode* node = root.get();
        // Follows first children down to the text. Nothing stands before a nested tag in this
        // page, so the first child is the next level. The root is not counted, as the counter goes
        // up only after a step down.
        while (!node->children.empty() && !node->children.front()->isText()) {
            node = node->children.front().get();
            ++levels;
        }
        // Asks for the exact limit and not just for a bound, so a reader that flattens the page
        // earlier than it has to fails as well.
        EXPECT_EQ(levels, HTMLReader::maximumDepth) << tag.toStdString();
        // Runs the whole conversion on the same page, which would exhaust the stack here if the
        // renderers went 100000 levels deep.
        EXPECT_TRUE(HTMLToMarkdownConverter::markdown(html).contains(QStringLiteral("deep"))) << tag.toStdString();
    }
}

// Random tag soup: unclosed, stray and misnested tags, attributes split by
// line breaks, stray "<", comments and declarations. Every word of text comes
// out (elements that hide text, lists and tables are left out of the soup:
// they drop text on purpose), and nothing is left of the indentation mark.
TEST(HTMLToMarkdown, RandomSoupKeepsEveryWord)
{
    std::mt19937 random(17);
    // Takes the generator's numbers directly instead of through a standard distribution, whose
    // results may differ between libraries. The same seed thus gives the same pages everywhere.
    const auto pick = [&](const QStringList& list) { return list[int(random() % list.size())]; };
    // Elements whose text has to come out wherever they stand, including dt, dd and li without a
    // list around them.
    const QStringList textTags
        = {"p",       "div",     "span",   "b",  "i",  "em", "a",   "blockquote", "h2",   "pre",    "code", "section",
           "details", "summary", "center", "dt", "dd", "li", "sub", "sup",        "font", "strong", "del",  "x-card"};
    const QStringList extraTags = {"ul", "ol", "dl", "table", "tr", "td", "th", "tbody", "select", "option"};
    const QStringList noise
        = {" <3 ", " < ",   " 1<2 ",           " &amp; ", "<!-- c -->", "<!DOCTYPE html>", "<?xml v=\"1\"?>",
           "<br>", "</br>", "<![CDATA[ q ]]>", "<hr/>",   " &bogus; "};
    for (int round = 0; round < 400; ++round) {
        // Even rounds use only the tags that keep their text, and their words are checked. Odd
        // rounds mix in lists, tables and options, and check just that the conversion finishes and
        // leaves no mark behind.
        const bool withExtras = round % 2 == 1;
        QString html;
        QStringList words;
        for (int piece = 0; piece < 80; ++piece) {
            const QString tag = withExtras && random() % 3 == 0 ? pick(extraTags) : pick(textTags);
            // Of six equal outcomes one opens a tag, one closes a tag, two add a word and two add
            // noise. Opening and closing tags are drawn independently, so many end tags match
            // nothing and many elements stay open to the end.
            switch (random() % 6) {
            case 0:
                // The tag is in upper case here and in lower case in the end tags, so they pair up
                // only if the reader ignores case. The three attributes use double quotes, single
                // quotes and none, with a line break between the first two.
                html += QStringLiteral("<%1 class=\"c%2\"\ntitle = '%3' href=%4>")
                            .arg(tag.toUpper())
                            .arg(random() % 10)
                            .arg(random() % 10)
                            .arg(random() % 10);
                break;
            case 1:
                html += QStringLiteral("</%1>").arg(tag);
                break;
            case 2:
            case 3: {
                QString word;
                // Four to seven letters from a to z. No escape or folding of spaces can change
                // such a word, so a plain search in the output is enough to find it. The count is
                // drawn once, in the loop's first part, and not again on each pass.
                for (int letter = 0, count = 4 + int(random() % 4); letter < count; ++letter)
                    word += QChar(u'a' + int(random() % 26));
                words.append(word);
                html += QLatin1Char(' ') + word;
                break;
            }
            default:
                html += pick(noise);
                break;
            }
        }
        const QString markdown = HTMLToMarkdownConverter::markdown(html);
        // The soup itself holds no U+FDD0, so one found in the output can only be the converter's
        // own mark that was not turned into spaces.
        EXPECT_FALSE(markdown.contains(QChar(0xFDD0))) << html.toStdString();
        if (withExtras)
            continue; // lists and tables drop text outside their items and cells
        // Looks for presence alone. Order is not checked, nor is a word that is written twice.
        for (const QString& word : words)
            ASSERT_TRUE(markdown.contains(word))
                << word.toStdString() << " lost from " << html.toStdString() << "\n=> " << markdown.toStdString();
    }
}

// What the editor's own parser reads in a line of Markdown: its text, with
// escapes as their characters, and "[" + kind + "]" for any other span.
QString readBack(const MarkdownEngine::MarkdownDocument& document, const MarkdownInlineList& spans)
{
    // A link comes out as "{link:", its children and "}", any other span as "{span N}" with the
    // index of its kind. The random pieces below hold no braces, so these marks cannot be confused
    // with pasted text, and an unwanted span always shows up as a difference.
    QString text;
    for (const MarkdownInline& span : spans) {
        if (span.kind.is<MarkdownInlineKinds::Text>()) {
            text += document.text().mid(span.contentRange.location, span.contentRange.length);
        } else if (const auto* escape = span.kind.as<MarkdownInlineKinds::Escape>()) {
            text += escape->character;
        } else if (span.kind.is<MarkdownInlineKinds::Link>()) {
            text += QStringLiteral("{link:") + readBack(document, span.children) + QLatin1Char('}');
        } else {
            text += QStringLiteral("{span %1}").arg(span.kind.index());
        }
    }
    return text;
}

// Random text of the characters that start syntax, pasted as a paragraph and
// as a link label, reads back in the editor's dialect as the same text: one
// paragraph with no maths, highlight, strike, code, emphasis, wiki link or
// HTML, and a label that keeps its link (brackets that start it may stand
// before it, and it may be cut into links to the same address).
TEST(HTMLToMarkdown, TextReadsBackInTheEditorsDialect)
{
    std::mt19937 random(41);
    // Longer pieces stand beside the single characters so that pairs and openers such as "[[" or
    // "](" come up often enough. Pieces such as "&nbsp;" are meant as literal text: their
    // ampersand is encoded below, so the page shows the six characters and not a space.
    const QStringList pieces
        = {"[",      "]", "[[", "]]", "[^", "](", "$",   "$$",  "=",   "==",  "~",    "~~", "&", "&nbsp;", "&copy;",
           "&#169;", "#", "*",  "_",  "`",  "\\", "\\[", "\\]", "\\(", "\\)", "<",    ">",  "(", ")",      "!",
           "|",      ":", "::", "-",  "+",  ".",  "1.",  "2)",  ";",   "x",   "word", " ",  " "};
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int piece = 0, count = 1 + int(random() % 12); piece < count; ++piece)
            text += pieces[int(random() % pieces.size())];
        // Trims the ends and folds runs of blanks before the page is built. The converter drops
        // blanks at a paragraph's edges itself, and without this step the expected text would
        // differ from the output for that reason alone.
        text = text.simplified();
        if (text.isEmpty())
            continue;
        QString html = text;
        // The ampersand has to go first. In the other order "<" would become "&lt;" and then
        // "&amp;lt;", and the page would show "&lt;" in place of "<".
        html.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
        const bool asLabel = round % 2 == 1;
        const QString markdown = HTMLToMarkdownConverter::markdown(
            asLabel ? QStringLiteral("<p><a href=\"u\">%1</a></p>").arg(html) : QStringLiteral("<p>%1</p>").arg(html));
        const auto document = MarkdownEngine::MarkdownDocument::parse(markdown);
        // Has to stop the test, since the first block is taken next. More than one block means
        // that some text was read as a block start or a blank line.
        ASSERT_EQ(document.blocks().size(), 1) << text.toStdString() << "\n=> " << markdown.toStdString();
        const MarkdownBlock& block = *document.blocks().front();
        EXPECT_TRUE(block.kind().is<MarkdownBlockKinds::Paragraph>())
            << text.toStdString() << "\n=> " << markdown.toStdString();
        QString read = readBack(document, block.inlines());
        QString expected = text;
        // A label equal to its address is written as bare text without a link, so for "u" the text
        // itself stays the expected result.
        if (asLabel && text != u"u") {
            // Joins a label that was cut into several links: "{link:a}{link:b}" becomes
            // "{link:ab}". The loss or change of a character at the cut still shows in the
            // comparison below.
            read.replace(QStringLiteral("}{link:"), QString());
            // Counts the characters read before the link. Without any link the search gives -1,
            // which becomes 0; the expected text then starts with "{link:" and the comparison
            // fails as it should.
            const qsizetype before = std::max<qsizetype>(0, read.indexOf(QStringLiteral("{link:")));
            // Moves the start of the link to where it was read. For the text "[1] x" read as
            // "[{link:1] x}", one character stands before the link, so the expected text becomes
            // "[{link:1] x}" too.
            expected = text.left(before) + QStringLiteral("{link:") + text.mid(before) + QLatin1Char('}');
            // Only opening brackets may be left outside the link; any other character in front of
            // it means the label lost a part.
            EXPECT_EQ(text.left(before), QString(before, QLatin1Char('['))) << "markdown: " << markdown.toStdString();
        }
        EXPECT_EQ(read.toStdString(), expected.toStdString()) << "markdown: " << markdown.toStdString();
    }
}

// Each character of a paragraph the editor reads, with the emphasis and
// strike around it (1 bold, 2 italic, 4 strike); "\uFFFD" for any other span.
void styledCharacters(const MarkdownDocument& document, const MarkdownInlineList& spans, int styles, QString& text,
                      std::vector<int>& characterStyles)
{
    // Text and styles grow together, one entry for each UTF-16 unit, so the same index reaches a
    // character and its styles. The callers rely on this when they compare the two lists.
    for (const MarkdownInline& span : spans) {
        QString own;
        if (span.kind.is<MarkdownInlineKinds::Text>())
            own = document.text().mid(span.contentRange.location, span.contentRange.length);
        else if (const auto* escape = span.kind.as<MarkdownInlineKinds::Escape>())
            own = escape->character;
        // An empty text span must be taken here as well. It would otherwise fall through to the
        // last branch and put a replacement character where the paragraph has nothing.
        if (!own.isEmpty() || span.kind.is<MarkdownInlineKinds::Text>()) {
            text += own;
            characterStyles.insert(characterStyles.end(), size_t(own.size()), styles);
        } else if (const auto* emphasis = span.kind.as<MarkdownInlineKinds::Emphasis>()) {
            // The third value, 3, is bold and italic together, so one span with both reads the
            // same as two nested spans.
            const int added = emphasis->emphasis == MarkdownEmphasis::bold     ? 1
                              : emphasis->emphasis == MarkdownEmphasis::italic ? 2
                                                                               : 3;
            // The styles go down by value, so those added for this span end with it and do not
            // reach the spans after it. Adding with "|" keeps bold inside bold a single style.
            styledCharacters(document, span.children, styles | added, text, characterStyles);
        } else if (span.kind.is<MarkdownInlineKinds::Strikethrough>()) {
            styledCharacters(document, span.children, styles | 4, text, characterStyles);
        } else {
            // No generated page holds this character, so a span such as code or a link makes the
            // comparison of the texts fail. The zero beside it keeps both lists at the same
            // length.
            text += QChar(QChar::ReplacementCharacter);
            characterStyles.push_back(0);
        }
    }
}

// Random nests of bold, italic and strike around words and punctuation
// read back in the editor's dialect as the same text, each character with
// the page's styles or, where the editor's rules cannot read emphasis
// (inside a word, or nested between punctuation: "**_(x)_ y**"), fewer. A
// page whose emphasis starts and ends with a letter beside a space reads
// back exactly.
TEST(HTMLToMarkdown, EmphasisReadsBackInTheEditorsDialect)
{
    std::mt19937 random(7);
    // Words with punctuation or syntax characters at their edges are the hard cases for emphasis.
    // None holds "<" or "&", so the same string can go into the page and into the expected text
    // without encoding.
    const QStringList words = {"a", "bc", "(d)", "e.", "*", "_", "x_y", "~", "'q'", "[r]", "$s$"};
    // The page as HTML, together with what it must read back as: its text and one style entry for
    // each unit of that text. The last field stays true only while the emphasis stands where the
    // styles must come back exactly; otherwise some may be missing.
    struct Page {
        QString html;
        QString text;
        std::vector<int> styles;
        bool aligned = true;
    };
    // A std::function because the lambda calls itself. Each call adds one to three children that
    // share the styles given, and moves html, text and styles on together.
    std::function<void(Page&, int, int)> appendContent = [&](Page& page, int styles, int depth) {
        for (int child = 0, count = 1 + int(random() % 3); child < count; ++child) {
            // A space can come between children but not before the first or after the last, so the
            // paragraph starts and ends with a word. In the other half of the cases two children
            // touch, which puts emphasis inside a word. The space takes the styles of the
            // surrounding element.
            if (child > 0 && random() % 2 == 0) {
                page.html += QLatin1Char(' ');
                page.text += QLatin1Char(' ');
                page.styles.push_back(styles);
            }
            // Depth 0, 1 and 2 may open an element, so at most three are nested, and the deepest
            // content is words alone. This also ends the recursion.
            if (depth < 3 && random() % 2 == 0) {
                // Gives 1, 2 or 4, one bit for each style. The same style may be drawn again
                // inside itself, which leaves the expected styles of its text unchanged.
                const int style = 1 << (random() % 3);
                const QString tag = style == 1 ? QStringLiteral("b") : style == 2 ? QStringLiteral("i") : QStringLiteral("s");
                // Where the element's text begins. The call below adds at least one word, so both
                // this index and the last one are valid when the edges are checked.
                const qsizetype start = page.text.size();
                page.html += QLatin1Char('<') + tag + QLatin1Char('>');
                appendContent(page, styles | style, depth + 1);
                page.html += QStringLiteral("</") + tag + QLatin1Char('>');
                // Edges beside a space or the paragraph's edge; the end is
                // checked once the next character is known.
                // A strike's "~~" is punctuation: emphasis starting or
                // ending with one is not aligned.
                const auto letterOfItsOwn = [&](qsizetype at) {
                    return page.text[at].isLetterOrNumber() && ((page.styles[size_t(at)] ^ styles) & 4) == 0;
                };
                // The start can be judged at once because the text before it is known. For a
                // strike only the space in front matters, not which character it begins or ends
                // with.
                page.aligned = page.aligned && (start == 0 || page.text[start - 1] == u' ')
                               && (style == 4 || (letterOfItsOwn(start) && letterOfItsOwn(page.text.size() - 1)));
                // A character from the private use area, which none of the words contain. It has
                // to be gone before the conversion, or it would show up as text in the paragraph.
                page.html += QChar(0xE000); // where this element ends, removed below
            } else {
                const QString word = words[int(random() % words.size())];
                page.html += word;
                page.text += word;
                page.styles.insert(page.styles.end(), size_t(word.size()), styles);
            }
        }
    };
    for (int round = 0; round < 3000; ++round) {
        Page page;
        appendContent(page, 0, 0);
        // An element's end is aligned when a space or the end follows it.
        for (qsizetype at = page.html.indexOf(QChar(0xE000)); at >= 0; at = page.html.indexOf(QChar(0xE000))) {
            // Behind the last mark there is nothing, which counts as a space. A following end tag
            // is accepted too, because the outer element has a mark of its own: for
            // "<i><b>a</b></i> x" the inner mark sees "</" and the outer one the space.
            const QChar next = at + 1 < page.html.size() ? page.html[at + 1] : QChar(u' ');
            page.aligned = page.aligned
                           && (next == u' ' || page.html.mid(at + 1, 2) == u"</" || next == QChar(0xE000));
            page.html.remove(at, 1);
        }
        // "~" at the end of a strike ends it early, whatever is escaped.
        page.aligned = page.aligned && !page.text.contains(QLatin1Char('~'));
        const QString markdown = HTMLToMarkdownConverter::markdown(QStringLiteral("<p>") + page.html + QStringLiteral("</p>"));
        const auto document = MarkdownEngine::MarkdownDocument::parse(markdown);
        ASSERT_EQ(document.blocks().size(), 1) << page.html.toStdString() << "\n=> " << markdown.toStdString();
        QString text;
        std::vector<int> styles;
        styledCharacters(document, document.blocks().front()->inlines(), 0, text, styles);
        // Stops the round when the texts differ. Equal texts have equal lengths, and each has one
        // style entry per unit, so the loop below can use one index for both lists.
        ASSERT_EQ(text.toStdString(), page.text.toStdString())
            << page.html.toStdString() << "\n=> " << markdown.toStdString();
        for (size_t index = 0; index < styles.size(); ++index) {
            // Leaves the styles that were read but are not on the page. Reading 3 where the page
            // has 1 leaves 2 and fails; reading 0 where the page has 3 leaves 0 and passes, as
            // lost emphasis is allowed here.
            ASSERT_EQ(styles[index] & ~page.styles[index], 0)
                << "character " << index << " of " << page.html.toStdString() << "\n=> " << markdown.toStdString();
            // The stricter check adds the other direction: no style may be missing either.
            if (page.aligned) {
                ASSERT_EQ(styles[index], page.styles[index])
                    << "character " << index << " of " << page.html.toStdString() << "\n=> " << markdown.toStdString();
            }
        }
    }
}

// Link labels made of brackets once took time growing with the square of
// their length (1 MB in 9 s). Their cost per byte is measured in
// HTMLToMarkdownBench (BM_HTMLToMarkdownBracketLabels); here a megabyte and a
// half of each shape converts whole, with the link and the code span after it.
TEST(HTMLToMarkdown, LongBracketLabelsConvertWhole)
{
    // Shapes that open brackets without closing them, close them without opening, or look like a
    // link, a wiki link and an image with code in it.
    const QString shapes[] = {QStringLiteral("["), QStringLiteral("]"), QStringLiteral("[x]("), QStringLiteral("[[a]] "),
                              QStringLiteral("![`]`")};
    for (const QString& shape : shapes) {
        // The count is divided by the length of the shape, so each page is about the same size. A
        // bracket stays open before the link and another closes inside code after it, so brackets
        // outside the label take part as well.
        const QString page = QStringLiteral("<p>[<a href=\"u\"><b>") + shape.repeated(1'600'000 / shape.size())
                             + QStringLiteral("</b></a> x <code>]</code></p>");
        const QString markdown = HTMLToMarkdownConverter::markdown(page);
        // The shape of six units repeats 266,666 times and gives 1,599,996, four short of the
        // bound; the link, the markers and the text after it bring the output above it.
        EXPECT_GT(markdown.size(), 1'600'000) << shape.toStdString();
        // The end of the output shows that the label was closed, the link kept its address and the
        // text behind it was still converted. Only the last 40 characters are printed on failure,
        // as the whole would be over a megabyte.
        EXPECT_TRUE(markdown.endsWith(QStringLiteral("](u) x `]`"))) << shape.toStdString() << ": " << markdown.right(40).toStdString();
    }
}

// Goes through the overload for clipboard data, which has to find the encoding of the bytes first.
// One object serves for the whole test, as setting the same type again replaces its data.
TEST(HTMLToMarkdownPasteboard, ReadsHTMLDataAndGivesNothingForEmptyResults)
{
    QMimeData data;
    EXPECT_FALSE(HTMLToMarkdownConverter::markdown(&data));
    data.setData(QStringLiteral("text/html"), QByteArray("<p>caf\xc3\xa9</p>"));
    EXPECT_EQ(HTMLToMarkdownConverter::markdown(&data), QStringLiteral("caf\u00E9"));
    // The byte E9 would open a sequence of three bytes in UTF-8, but "<" follows it, so the bytes
    // are not valid there. Read as Latin-1 the same byte is U+00E9, and the result equals that of
    // the step before.
    data.setData(QStringLiteral("text/html"), QByteArray("<p>caf\xe9</p>")); // not UTF-8: Latin-1
    EXPECT_EQ(HTMLToMarkdownConverter::markdown(&data), QStringLiteral("caf\u00E9"));
    // The byte order mark in front tells the encoding and must not reach the Markdown. The size is
    // passed in bytes, two for each unit, because the array would otherwise end at the first zero
    // byte, which an ASCII character already brings in UTF-16.
    const QString utf16 = QStringLiteral("\uFEFF<p>x</p>");
    data.setData(QStringLiteral("text/html"),
                 QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2));
    EXPECT_EQ(HTMLToMarkdownConverter::markdown(&data), QStringLiteral("x"));
    // HTML is present here but leaves no text. The result has to be nothing, as for data without
    // HTML, and not an empty string.
    data.setData(QStringLiteral("text/html"), QByteArray("<head></head><!-- x -->"));
    EXPECT_FALSE(HTMLToMarkdownConverter::markdown(&data));
}

} // namespace
