// Notes exported to HTML: each row a note and the exact markup of its body.
#include "Support/Waiting.h"

#include <Editor/Export/HTMLExport.h>
#include <Editor/Themes/SyntaxThemes.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace Editor;
using MarkdownEngine::LatexRenderMode;

namespace {

// The paper flag stays off. Passing true for plain gives the look whose page shows the note's
// source instead of rendered blocks.
ExportLook defaultLook(bool plain = false)
{
    return ExportLook::current(MarkdownEngine::MarkdownEditorTheme::light(),
                               MarkdownEngine::MarkdownEditorConfiguration::default_(), plain, false);
}

// What stands between the body's opening line and its closing tag.
QString body(const QString& page)
{
    // The closing text is searched from the end, so a note that itself contains it does not cut
    // the body short. For an empty note the two markers touch and the result is an empty string,
    // which is why a missing marker gives a visible placeholder: otherwise a broken page would
    // pass for an empty one.
    const QString open = u"<body>\n"_qs;
    const qsizetype start = page.indexOf(open);
    const qsizetype end = page.lastIndexOf(u"</body>\n</html>"_qs);
    if (start < 0 || end < start)
        return u"(no body)"_qs;
    return page.sliced(start + open.size(), end - start - open.size());
}

// The same pixels on each call, so the data URI a test works out for itself equals the one the
// exporter writes for a picture from a hook.
QImage formulaPicture()
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

// One row: the note goes in whole, and the markup is everything expected between the body tags,
// final line feed included. The name serves only to tell which row failed.
struct NoteCase {
    const char* name;
    QString note;
    QString markup;
};

} // namespace

// No hooks are passed, so formulas, diagrams and code come out in their fallback form. The
// comparison is exact down to blanks: in the row on line breaks, "two" is followed by its own two
// trailing blanks and a third one written for the line feed.
TEST(HTMLExporter, NotesToMarkup)
{
    // Slugs drop punctuation but turn each blank into a hyphen without merging them: in "Tips &
    // Tricks!" the ampersand and exclamation mark go, the two blanks stay as two hyphens, giving
    // "tips--tricks". Text inside emphasis is left out, so "Hello *World*" gives "hello-". A task
    // needs a blank and text after its bracket, hence "[x]Done" and a bare "[ ]" remain ordinary
    // items. In raw HTML turned into text only the opening angle bracket is escaped, which is
    // enough to stop it being a tag, while Markdown text has both brackets escaped.
    const std::vector<NoteCase> cases{
        {"heading slug", u"# Hello World\n"_qs, u"<h1 id=\"hello-world\">Hello World</h1>\n"_qs},
        {"slug of the top-level text only", u"## Hello *World*\n"_qs,
         u"<h2 id=\"hello-\">Hello <em>World</em></h2>\n"_qs},
        {"equal headings share an id", u"# Notes\n\n### Notes\n"_qs,
         u"<h1 id=\"notes\">Notes</h1>\n<h3 id=\"notes\">Notes</h3>\n"_qs},
        {"punctuation leaves the slug", u"# Tips & Tricks!\n"_qs,
         u"<h1 id=\"tips--tricks\">Tips &amp; Tricks!</h1>\n"_qs},
        {"wiki link to the note's page", u"See [[My Note|see this]] and [[Other]].\n"_qs,
         u"<p>See <a href=\"My%20Note.html\" class=\"wikilink\">see this</a> and "
         "<a href=\"Other.html\" class=\"wikilink\">Other</a>.</p>\n"_qs},
        {"links with and without a title", u"[a](https://x.org \"T\") [b](<>)\n"_qs,
         u"<p><a href=\"https://x.org\" title=\"T\">a</a> <a href=\"\">b</a></p>\n"_qs},
        {"inline spans", u"**b** *i* ***bi*** ~~s~~ ==m== `c<d` [^1] a\\*b\n"_qs,
         u"<p><strong>b</strong> <em>i</em> <em><strong>bi</strong></em> <del>s</del> <mark>m</mark> "
         "<code>c&lt;d</code> <sup class=\"footnote-ref\">1</sup> a*b</p>\n"_qs},
        // The parser leaves line breaks inside text spans: each is written as a space.
        {"line breaks in a paragraph", u"one\ntwo  \nthree\n"_qs, u"<p>one two   three</p>\n"_qs},
        {"image", u"![a \"cat\"](images/cat.png)\n"_qs,
         u"<p><img src=\"images/cat.png\" alt=\"a &quot;cat&quot;\"></p>\n"_qs},
        {"tasks", u"- [ ] open\n- [X] Done\n- [x]Done\n- [ ]\n"_qs,
         u"<ul>\n<li class=\"task-item\"><input type=\"checkbox\" disabled> open</li>\n"
         "<li class=\"task-item\"><input type=\"checkbox\" disabled checked> Done</li>\n"
         "<li>[x]Done</li>\n<li>[ ]</li>\n</ul>\n"_qs},
        {"list start and values", u"3. a\n4. b\n5. *c*\n"_qs,
         u"<ol start=\"3\">\n<li value=\"3\">a</li>\n<li value=\"4\">b</li>\n<li value=\"5\"><em>c</em></li>\n</ol>\n"_qs},
        {"every item numbered 1", u"1. a\n1. b\n1. c\n"_qs,
         u"<ol start=\"1\">\n<li value=\"1\">a</li>\n<li value=\"1\">b</li>\n<li value=\"1\">c</li>\n</ol>\n"_qs},
        {"bullets of both kinds share a list, numbers start another", u"- a\n* b\n1. c\n"_qs,
         u"<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<ol start=\"1\">\n<li value=\"1\">c</li>\n</ol>\n"_qs},
        {"nesting after the continuation", u"- a\n  more\n  - b\n    - c\n- d\n"_qs,
         u"<ul>\n<li>a<p>more</p>\n<ul>\n<li>b<ul>\n<li>c</li>\n</ul>\n</li>\n</ul>\n</li>\n<li>d</li>\n</ul>\n"_qs},
        {"a list at quote depth 2", u"> > - a\n> > - b\n"_qs,
         u"<blockquote>\n<blockquote>\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n</blockquote>\n</blockquote>\n"_qs},
        {"a quoted paragraph keeps its quote", u"> quoted\n\nplain\n"_qs,
         u"<blockquote>\n<p>quoted</p>\n</blockquote>\n<p>plain</p>\n"_qs},
        {"quoted blocks share a quote, deeper ones nest", u"> one\n>\n> > two\n>\n> three\n\n> apart\n"_qs,
         u"<blockquote>\n<p>one</p>\n<blockquote>\n<p>two</p>\n</blockquote>\n<p>three</p>\n</blockquote>\n"
         "<blockquote>\n<p>apart</p>\n</blockquote>\n"_qs},
        // Quote markers are syntax at every depth: none reaches the page.
        {"a quote's continuation lines lose their markers", u"> line one\n> line two\n"_qs,
         u"<blockquote>\n<p>line one line two</p>\n</blockquote>\n"_qs},
        {"and so do deeper ones, code, maths and list items", u"> > b\n> > c\n>\n> ```\n> x\n> ```\n> - a\n>   b\n"_qs,
         u"<blockquote>\n<blockquote>\n<p>b c</p>\n</blockquote>\n<pre><code>x\n</code></pre>\n"
         "<ul>\n<li>a<p>b</p>\n</li>\n</ul>\n</blockquote>\n"_qs},
        {"a callout with its kind's title, icon and the quote's blocks",
         u"> [!NOTE]\n> Body *text*\n> more\n>\n> > deeper\n\nafter\n"_qs,
         u"<div class=\"callout callout-note\"><div class=\"callout-title\">"
         "<span class=\"callout-icon symbol-info-circle-fill\" aria-hidden=\"true\"></span>Note</div>\n"
         "<p>Body <em>text</em> more</p>\n<blockquote>\n<p>deeper</p>\n</blockquote>\n</div>\n<p>after</p>\n"_qs},
        {"a callout's own title, an alias, a nested callout",
         u"> [!warn] Mind **this**\n> > [!TIP]\n> > tip\n"_qs,
         u"<div class=\"callout callout-warning\"><div class=\"callout-title\">"
         "<span class=\"callout-icon symbol-exclamationmark-triangle-fill\" aria-hidden=\"true\"></span>"
         "Mind <strong>this</strong></div>\n<div class=\"callout callout-tip\"><div class=\"callout-title\">"
         "<span class=\"callout-icon symbol-lightbulb-fill\" aria-hidden=\"true\"></span>Tip</div>\n"
         "<p>tip</p>\n</div>\n</div>\n"_qs},
        {"a fold sign is no part of the title", u"> [!tip]- Folded *tip*\n> body\n\n> [!NOTE]+\n"_qs,
         u"<div class=\"callout callout-tip\"><div class=\"callout-title\">"
         "<span class=\"callout-icon symbol-lightbulb-fill\" aria-hidden=\"true\"></span>Folded <em>tip</em></div>\n"
         "<p>body</p>\n</div>\n<div class=\"callout callout-note\"><div class=\"callout-title\">"
         "<span class=\"callout-icon symbol-info-circle-fill\" aria-hidden=\"true\"></span>Note</div>\n</div>\n"_qs},
        {"only a quote's first line opens a callout", u"> text\n> [!NOTE]\n\n> [!UNKNOWN]\n"_qs,
         u"<blockquote>\n<p>text [!NOTE]</p>\n</blockquote>\n<blockquote>\n<p>[!UNKNOWN]</p>\n</blockquote>\n"_qs},
        // Raw HTML lines are written as the note wrote them, never as a link or escaped.
        {"a lone tag naming an address", u"<img src=\"http://x/a.png\">\n"_qs, u"<img src=\"http://x/a.png\">\n"_qs},
        {"a block tag is not wrapped in a paragraph", u"para\n\n<p>hello</p>\n"_qs, u"<p>para</p>\n<p>hello</p>\n"_qs},
        // Tags that would run or take over the page are written as text.
        {"a script is text", u"<script>if (a > b) x();</script>\n"_qs,
         u"&lt;script>if (a > b) x();&lt;/script>\n"_qs},
        {"so are title, textarea, iframe in any case, inline too",
         u"<TITLE>t</title>\n\nsee <iframe src=\"x\"> and <textarea/>\n"_qs,
         u"&lt;TITLE>t&lt;/title>\n<p>see &lt;iframe src=\"x\"> and &lt;textarea/></p>\n"_qs},
        {"a refresh, a stylesheet and a base address are text, inline too",
         u"<meta http-equiv=refresh content=\"0;url=http://x/\">\n\n<LINK rel=stylesheet href=\"http://x/s.css\">\n\n"
         "see <base href=\"http://x/\"> and <meta/>\n"_qs,
         u"&lt;meta http-equiv=refresh content=\"0;url=http://x/\">\n&lt;LINK rel=stylesheet href=\"http://x/s.css\">\n"
         "<p>see &lt;base href=\"http://x/\"> and &lt;meta/></p>\n"_qs},
        {"a form and a remote image stay as written",
         u"<form action=\"http://x/\"><img src=\"http://x/a.png\"></form>\n"_qs,
         u"<form action=\"http://x/\"><img src=\"http://x/a.png\"></form>\n"_qs},
        {"a name that only begins like one stays a tag", u"<scripts>\n"_qs, u"<scripts>\n"_qs},
        {"so do links and metas by a longer name", u"<linked>\n<metadata>\n"_qs, u"<linked>\n<metadata>\n"_qs},
        {"text after a raw block's closing line is Markdown", u"<style>p{}</style>\n*foo*\n"_qs,
         u"&lt;style>p{}&lt;/style>\n<p><em>foo</em></p>\n"_qs},
        {"a block tag ends the paragraph above it", u"Foo\n<div>\nbar\n</div>\n"_qs,
         u"<p>Foo</p>\n<div>\nbar\n</div>\n"_qs},
        {"a fence's indentation leaves its code", u"  ```\n  a\n    b\n c\n  ```\n"_qs,
         u"<pre><code>a\n  b\nc\n</code></pre>\n"_qs},
        {"a pipe escaped in a cell's code is a pipe", u"| a |\n|---|\n| `x\\|y` |\n"_qs,
         u"<table>\n<tr><th>a</th></tr>\n<tr class=\"separator\"><td></td></tr>\n"
         "<tr><td><code>x|y</code></td></tr>\n</table>\n"_qs},
        {"Markdown between block tags", u"<div>\n\n*md*\n\n</div>\n"_qs,
         u"<div>\n<p><em>md</em></p>\n</div>\n"_qs},
        {"raw text up to its closing tag, blank lines and all", u"<pre>\n# no heading\n\n- nor item\n</pre>\n"_qs,
         u"<pre>\n# no heading\n\n- nor item\n</pre>\n"_qs},
        {"raw HTML in a quote loses the markers", u"> <style>\n> p {}\n>\n> </style>\n"_qs,
         u"<blockquote>\n&lt;style>\np {}\n\n&lt;/style>\n</blockquote>\n"_qs},
        {"a comment", u"<!-- a\n\nb -->\n"_qs, u"<!-- a\n\nb -->\n"_qs},
        {"a tag with text after it stays in its paragraph", u"<b>bold</b> and <a href=\"http://x\">a</a>\n"_qs,
         u"<p><b>bold</b> and <a href=\"http://x\">a</a></p>\n"_qs},
        {"not a tag", u"<3 and > x\n"_qs, u"<p>&lt;3 and &gt; x</p>\n"_qs},
        {"alignments and the separator row", u"| a | b | c |\n|:--|---|--:|\n| 1 | **2** | 3 |\n"_qs,
         u"<table>\n<tr><th style=\"text-align: left\">a</th><th>b</th><th style=\"text-align: right\">c</th></tr>\n"
         "<tr class=\"separator\"><td></td><td></td><td></td></tr>\n"
         "<tr><td style=\"text-align: left\">1</td><td><strong>2</strong></td>"
         "<td style=\"text-align: right\">3</td></tr>\n</table>\n"_qs},
        {"front matter writes nothing", u"---\ntitle: x\n---\nBody\n"_qs, u"<p>Body</p>\n"_qs},
        {"the mermaid fallback", u"```mermaid\ngraph TD; A-->B\n```\n"_qs,
         u"<pre><code class=\"language-mermaid\">graph TD; A--&gt;B\n</code></pre>\n"_qs},
        {"fence without a language", u"```\nx < y\n```\n"_qs, u"<pre><code>x &lt; y\n</code></pre>\n"_qs},
        {"a quote in the info string is escaped", u"```a\"><script>\nx\n```\n"_qs,
         u"<pre><code class=\"language-a&quot;&gt;&lt;script&gt;\">x\n</code></pre>\n"_qs},
        {"maths block without a renderer", u"$$\nx<2\n$$\n"_qs, u"<div class=\"math display\">x&lt;2\n</div>\n"_qs},
        {"one line between two $$ is inline maths", u"$$x^2$$\n"_qs, u"<p><span class=\"math\">x^2</span></p>\n"_qs},
        {"inline maths without a renderer", u"a $x<1$ b\n"_qs, u"<p>a <span class=\"math\">x&lt;1</span> b</p>\n"_qs},
        {"a callout", u"::: Note\nBody *text*\n:::\n"_qs,
         u"<div class=\"callout callout-note\"><div class=\"callout-title named\">note</div>\n<p>Body <em>text</em> </p>\n</div>\n"_qs},
        {"a quote in a callout name is escaped", u"::: a\"b\nx\n:::\n"_qs,
         u"<div class=\"callout callout-a&quot;b\"><div class=\"callout-title named\">a&quot;b</div>\n<p>x </p>\n</div>\n"_qs},
        {"thematic breaks", u"***\n\n___\n"_qs, u"<hr>\n<hr>\n"_qs},
        {"footnote definition", u"[^1]: The *note*.\n"_qs, u"<div class=\"footnote\"><sup class=\"footnote-label\">1</sup> The <em>note</em>.</div>\n"_qs},
        {"inline html stays as written", u"a <b class=\"x\">b</b>\n"_qs, u"<p>a <b class=\"x\">b</b></p>\n"_qs},
        {"the empty note", u""_qs, u""_qs},
    };
    // An expectation rather than an assertion, so one failing row does not hide those after it.
    // Both sides become std::string so that a mismatch prints as readable text.
    for (const NoteCase& row : cases)
        EXPECT_EQ(body(KelvoHTMLExporter::html(row.note, u"T"_qs, defaultLook())).toStdString(),
                  row.markup.toStdString())
            << row.name;
}

TEST(HTMLExporter, EmptyNoteSkeleton)
{
    const ExportLook look = defaultLook();
    const QString page = KelvoHTMLExporter::html(QString(), u"A & B"_qs, look);
    // The whole page is spelled out, so the order inside the head is fixed too: character set,
    // content policy, viewport, title, then the look's stylesheet followed by the diagram rules.
    // The title is escaped, while the stylesheet is inserted as it is. With an empty note the
    // closing body tag follows the opening line directly.
    const QString expected
        = u"<!doctype html>\n<html lang=\""_qs + KelvoHTMLExporter::pageLanguage()
          + u"\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'none'; form-action 'none'; "
            "base-uri 'none'; object-src 'none'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>A &amp; B</title>\n<style>\n"_qs
          + look.css()
          + u"\n.diagram { margin: 18px 0; text-align: center; }\n.diagram svg { max-width: 100%; height: auto; }"
            "\n</style>\n</head>\n<body>\n</body>\n</html>"_qs;
    EXPECT_EQ(page.toStdString(), expected.toStdString());
    // The expected text above takes its language from the same call, so an empty language would
    // match itself there; this check rules that out.
    EXPECT_FALSE(KelvoHTMLExporter::pageLanguage().isEmpty());
}

TEST(HTMLExporter, PageLanguageIsALanguageTag)
{
    // The C locale names no human language, so it falls back to English just as an empty list
    // does.
    EXPECT_EQ(KelvoHTMLExporter::pageLanguage({u"C"_qs}), u"en"_qs);
    EXPECT_EQ(KelvoHTMLExporter::pageLanguage({}), u"en"_qs);
    // Entries that name no language are passed over, and the first usable one wins, with its
    // underscore turned into the hyphen that language tags use: de_DE becomes de-DE.
    EXPECT_EQ(KelvoHTMLExporter::pageLanguage({u"POSIX"_qs, u"C.UTF-8"_qs, u""_qs, u"de_DE"_qs}), u"de-DE"_qs);
    // The order of the list decides: the first entry is taken as it stands, script part included,
    // although a plain "en" follows.
    EXPECT_EQ(KelvoHTMLExporter::pageLanguage({u"zh-Hans"_qs, u"en"_qs}), u"zh-Hans"_qs);
}

TEST(HTMLExporter, PlainLookShowsTheSource)
{
    // The heading mark survives and no heading element appears: in this look the Markdown is not
    // turned into blocks, only escaped and put into a single preformatted element.
    EXPECT_EQ(body(KelvoHTMLExporter::html(u"# Title & <x>"_qs, u"T"_qs, defaultLook(true))),
              u"<pre class=\"source\"># Title &amp; &lt;x&gt;</pre>\n"_qs);
}

TEST(HTMLExporter, MathsDiagramsAndHighlightingThroughTheHooks)
{
    // Every request to the maths hook is recorded in order, so the checks below can tell what
    // source was asked for, in which mode, and whether the hook was asked at all.
    QList<std::pair<QString, LatexRenderMode>> asked;
    const ExportMath math = [&](const QString& source, LatexRenderMode mode) -> std::optional<QImage> {
        asked.append({source, mode});
        // The source "none" stands for a formula the renderer cannot draw; the exporter then has
        // to fall back to its text.
        if (source == u"none")
            return std::nullopt;
        return formulaPicture();
    };
    const QString uri = KelvoHTMLExporter::pngDataURI(formulaPicture());
    ASSERT_TRUE(uri.startsWith(u"data:image/png;base64,"_qs));

    EXPECT_EQ(body(KelvoHTMLExporter::html(u"$$\nx^2\n$$\n"_qs, u"T"_qs, defaultLook(), math)),
              u"<div class=\"math display\"><img src=\""_qs + uri + u"\" alt=\"x^2\"></div>\n"_qs);
    // The hook gets the bare formula: both delimiter lines and the line feeds around it are gone,
    // and the same trimmed source serves as the picture's alternative text.
    EXPECT_EQ(asked.last(), std::make_pair(u"x^2"_qs, LatexRenderMode::display));
    // Only delimiters and blanks: no source, the function is not asked.
    const auto count = asked.size();
    EXPECT_EQ(body(KelvoHTMLExporter::html(u"$$\n  \n$$\n"_qs, u"T"_qs, defaultLook(), math)),
              u"<div class=\"math display\">  \n</div>\n"_qs);
    EXPECT_EQ(asked.size(), count);
    EXPECT_EQ(body(KelvoHTMLExporter::html(u"a $y$ $none$\n"_qs, u"T"_qs, defaultLook(), math)),
              u"<p>a <img class=\"math-image\" src=\""_qs + uri
                  + u"\" alt=\"y\"> <span class=\"math\">none</span></p>\n"_qs);
    // The paragraph holds two formulas and "none" was asked last, so the request for "y" is the
    // one before it.
    EXPECT_EQ(asked.at(asked.size() - 2), std::make_pair(u"y"_qs, LatexRenderMode::inline_));
    // Maths written as a block inside a paragraph is asked for in display mode.
    EXPECT_EQ(body(KelvoHTMLExporter::html(u"$$z$$\n"_qs, u"T"_qs, defaultLook(), math)),
              u"<p><img class=\"math-image\" src=\""_qs + uri + u"\" alt=\"z\"></p>\n"_qs);
    EXPECT_EQ(asked.last(), std::make_pair(u"z"_qs, LatexRenderMode::display));

    QList<std::pair<QString, QString>> diagrams;
    // A source that does not begin with "graph" gets a present but empty string, not a missing
    // value. The exporter must treat the two alike, or the page would hold an empty diagram
    // element.
    const ExportDiagram diagram = [&](const QString& source, const QString& kind) -> std::optional<QString> {
        diagrams.append({source, kind});
        return source.startsWith(u"graph"_qs) ? std::optional(u"<svg><g/></svg>"_qs) : std::optional(QString());
    };
    EXPECT_EQ(body(KelvoHTMLExporter::html(u"```mermaid\n\n  graph TD; A-->B\n\n```\n"_qs, u"T"_qs, defaultLook(), {},
                                           diagram)),
              u"<div class=\"diagram\"><svg><g/></svg></div>\n"_qs);
    // The blank lines and the indentation around the fence's content are trimmed before the hook
    // sees it, and the fence's language is passed along as the kind.
    EXPECT_EQ(diagrams.last(), std::make_pair(u"graph TD; A-->B"_qs, u"mermaid"_qs));
    // An empty picture falls back to code.
    EXPECT_EQ(body(KelvoHTMLExporter::html(u"```mmd\npie\n```\n"_qs, u"T"_qs, defaultLook(), {}, diagram)),
              u"<pre><code class=\"language-mmd\">pie\n</code></pre>\n"_qs);

    ExportHighlighting highlighting;
    highlighting.stylesheet = u".hljs-keyword { color: red; }"_qs;
    // For code beginning with "plain" the result is present but empty, which must lead to the
    // ordinary escaped fence. Otherwise the markup shows just the language it was given, with "-"
    // for none, so the page reveals what the hook received.
    highlighting.markup = [](const QString& code, const std::optional<QString>& language) -> std::optional<QString> {
        if (code.startsWith(u"plain"_qs))
            return QString();
        return u"<span class=\"hljs-keyword\">"_qs + language.value_or(u"-"_qs) + u"</span>"_qs;
    };
    const QString page = KelvoHTMLExporter::html(u"```js\nlet\n```\n\n```\nx\n```\n\n```js\nplain\n```\n"_qs, u"T"_qs,
                                                 defaultLook(), {}, {}, highlighting);
    // The hook's markup replaces the code entirely, so the line feed after "let" is gone too. The
    // hljs class appears only where the hook gave markup: the third fence has a language, but its
    // empty result leaves it with the language class and the escaped code.
    EXPECT_EQ(body(page), u"<pre><code class=\"hljs language-js\"><span class=\"hljs-keyword\">js</span></code></pre>\n"
                          "<pre><code class=\"hljs\"><span class=\"hljs-keyword\">-</span></code></pre>\n"
                          "<pre><code class=\"language-js\">plain\n</code></pre>\n"_qs);
    // The highlighter's rules come last in the style element, after the look's and the diagrams'
    // own.
    EXPECT_TRUE(page.contains(u"height: auto; }\n.hljs-keyword { color: red; }\n</style>"_qs));
}

// The page built off the main thread is the page `html` gives, byte for byte,
// in both looks: fences the highlighter colours, leaves plain or is not asked
// about (a drawn diagram), a diagram that fails, maths of both modes and one
// without a picture, the same hooks asked again, blocks inside lists and
// quotes. The hooks are asked on the main thread alone.
TEST(HTMLExporter, APageBuiltLaterIsThePageBuiltNow)
{
    // Shared by all three hooks and only ever set, never cleared, so a single call from another
    // thread in either round is still seen at the end of the test.
    bool offMain = false;
    const ExportMath math = [&](const QString& source, LatexRenderMode) -> std::optional<QImage> {
        offMain |= !Platform::MainQueue::isMainThread();
        if (source == u"none")
            return std::nullopt;
        QImage image = formulaPicture();
        // The hue follows from the length of the source, so formulas of different lengths get
        // different pictures and a mix-up between them changes the page. "x_1" gives 3 * 37 = 111,
        // "x_10" gives 4 * 37 = 148, and "z" gives 37.
        image.fill(QColor::fromHsv(int(source.size() * 37 % 360), 200, 200));
        return image;
    };
    const ExportDiagram diagram = [&](const QString& source, const QString&) -> std::optional<QString> {
        offMain |= !Platform::MainQueue::isMainThread();
        // The source is put into the picture, so a diagram set in the wrong place changes the
        // page. The "pie" fences get no picture and fall back to code.
        return source.startsWith(u"graph"_qs) ? std::optional(u"<svg>"_qs + source + u"</svg>"_qs) : std::nullopt;
    };
    ExportHighlighting highlighting;
    highlighting.stylesheet = u".hljs-keyword { color: red; }"_qs;
    highlighting.markup = [&](const QString& code, const std::optional<QString>& language) -> std::optional<QString> {
        offMain |= !Platform::MainQueue::isMainThread();
        if (code.startsWith(u"plain"_qs))
            return std::nullopt;
        // Language and code both go into the markup, so a result assigned to the wrong fence
        // cannot go unnoticed. The code is escaped here because the exporter inserts the hook's
        // markup as it is.
        return u"<b>"_qs + language.value_or(u"none"_qs) + u"|"_qs + code.toHtmlEscaped() + u"</b>"_qs;
    };
    // Each round numbers its formulas, fences and diagrams, as arg replaces every %1 in the text
    // at once. The formulas "none" and "z" are the same in all forty rounds, which makes the
    // exporter meet sources it has already asked about.
    QString note = u"# Survey\n\n"_qs;
    for (int i = 0; i < 40; ++i)
        note += u"Count %1 is $x_%1$ and $none$.\n\n```js\nlet n = %1;\n```\n\n```\nplain %1\n```\n\n"
                "```\nbare %1\n```\n\n```mermaid\ngraph TD; A%1-->B\n```\n\n```mermaid\npie %1\n```\n\n"
                "$$\ny_%1\n$$\n\n- item with\n\n  ```py\n  x = %1\n  ```\n\n> quoted `code` and $z$\n\n"_qs.arg(i);
    for (const bool plain : {false, true}) {
        // The page built at once is the reference; it uses the same hooks and look as the later
        // one, so the two may differ only in how they were built.
        const QString now = KelvoHTMLExporter::html(note, u"Survey"_qs, defaultLook(plain), math, diagram, highlighting);
        std::optional<QString> later;
        bool finishedOffMain = false;
        // The last two functions run in turn: the first gets the finished page away from the main
        // thread and may change it, the second receives what the first returned. No context object
        // is given here, and both capture locals of this loop by reference, so the round must not
        // end before the page has arrived.
        KelvoHTMLExporter::htmlLater(
            note, u"Survey"_qs, defaultLook(plain), math, diagram, highlighting, nullptr,
            [&](QString page) {
                finishedOffMain = !Platform::MainQueue::isMainThread();
                return page + u"<!-- finished -->"_qs;
            },
            [&](QString page) { later = std::move(page); });
        ASSERT_TRUE(KelvoTest::waitUntil([&] { return later.has_value(); }, 60000)) << plain;
        // The added comment at the end proves that the page handed over is the one returned by the
        // finishing step and that the step ran exactly once.
        EXPECT_EQ(*later, now + u"<!-- finished -->"_qs) << plain;
        EXPECT_TRUE(finishedOffMain) << plain;
    }
    EXPECT_FALSE(offMain);
}

// A page whose context has gone by the time it is ready is given to no one.
TEST(HTMLExporter, APageBuiltLaterForAContextThatWentIsDropped)
{
    // Held by a pointer so that the test can destroy it at a chosen moment, between the request
    // and the delivery.
    auto context = std::make_unique<QObject>();
    bool given = false;
    const ExportMath math = [](const QString&, LatexRenderMode) -> std::optional<QImage> { return formulaPicture(); };
    KelvoHTMLExporter::htmlLater(u"$$\nx\n$$\n"_qs, u"T"_qs, defaultLook(), math, {}, std::nullopt, context.get(), {},
                                 [&](QString) { given = true; });
    // This comes right after the request, before the test lets the main thread handle any events,
    // so a page delivered through the event loop finds its context already gone.
    context.reset();
    // Until the worker has nothing left and the main thread nothing posted.
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] {
            // Posted events are handled before each look at the worker, so work that waits for the
            // main thread can go on instead of keeping the pool busy until the limit.
            QCoreApplication::processEvents();
            return Platform::Background::waitForIdle(10);
        },
        60000));
    // The worker may have posted something just before it became idle. Without this last pass a
    // delivery still waiting in the queue would be missed and the check below would pass for the
    // wrong reason.
    QCoreApplication::processEvents();
    EXPECT_FALSE(given);
}

TEST(HTMLExporter, EscapingAndSlugs)
{
    // Single quotes stay as they are, so escaped text fits element content and attributes in
    // double quotes, but not attributes in single quotes.
    EXPECT_EQ(KelvoHTMLExporter::escapedString(u"a<b & \"c\" 'd'"_qs), u"a&lt;b &amp; &quot;c&quot; 'd'"_qs);
    // Existing entities are not recognised: the ampersand is escaped again, so the reader sees the
    // text exactly as the note wrote it.
    EXPECT_EQ(KelvoHTMLExporter::escapedString(u"&lt;"_qs), u"&amp;lt;"_qs);
    // Letters of any script, digits and combining marks stay, in lower case; a space becomes a
    // hyphen, and hyphens are kept. The rest is dropped, including the underscore, the tab and the
    // emoji. Nothing is trimmed or merged: " -x- " turns its outer spaces into hyphens next to the
    // two already there, giving "--x--". Text made of punctuation alone gives an empty slug.
    const std::vector<std::pair<QString, QString>> slugs{
        {u"Hello World"_qs, u"hello-world"_qs},
        {u"Tips & Tricks!"_qs, u"tips--tricks"_qs},
        {u"Ünïcode 2"_qs, u"ünïcode-2"_qs},
        {u"a_b"_qs, u"ab"_qs},
        {u"..."_qs, u""_qs},
        {u" -x- "_qs, u"--x--"_qs},
        {u"中文 标题"_qs, u"中文-标题"_qs},
        {u"tab\there"_qs, u"tabhere"_qs},
        {u"e\u0301 😀"_qs, u"e\u0301-"_qs},
    };
    for (const auto& [text, slug] : slugs)
        EXPECT_EQ(KelvoHTMLExporter::slug(text), slug) << text.toStdString();
}

TEST(HTMLExporter, TeXSource)
{
    const QString text = u"$$ \\(a\\) + \\[b\\] $$"_qs;
    // Delimiters are removed wherever they stand, not only at the ends: without the dollar signs
    // and the escaped brackets " a + b " is left, and trimming gives "a + b".
    EXPECT_EQ(LaTeXSource::extract(text, {0, text.size()}), u"a + b"_qs);
    // Nothing but delimiters and blanks gives no value rather than an empty string, which lets a
    // caller skip the renderer.
    EXPECT_EQ(LaTeXSource::extract(u"$$  $$"_qs, {0, 6}), std::nullopt);
    EXPECT_EQ(LaTeXSource::extract(u"$x$"_qs, {1, 9}), std::nullopt); // ends beyond the text
    EXPECT_EQ(LaTeXSource::extract(u"$x$"_qs, {Platform::TextRange::notFound, 0}), std::nullopt);
}

TEST(HTMLExporter, HighlightJSFactory)
{
    // An unknown or empty theme name gives no highlighting at all, instead of falling back to some
    // default theme.
    EXPECT_FALSE(ExportHighlighting::highlightJS(u"no-such-theme"_qs).has_value());
    EXPECT_FALSE(ExportHighlighting::highlightJS(QString()).has_value());

    const std::optional<ExportHighlighting> highlighting = ExportHighlighting::highlightJS(u"atom-one-dark"_qs);
    ASSERT_TRUE(highlighting.has_value());
    EXPECT_EQ(highlighting->stylesheet, Editor::SyntaxThemes::css(u"atom-one-dark"_qs));
    const std::optional<QString> markup = highlighting->markup(u"let x = 1"_qs, u"javascript"_qs);
    // An assertion, because the next line reads the value and must not do so when it is missing.
    ASSERT_TRUE(markup.has_value());
    EXPECT_TRUE(markup->contains(u"<span class=\"hljs-keyword\">let</span>"_qs)) << markup->toStdString();
    // The engine belongs to the main thread: elsewhere the markup is none and fences stay plain.
    std::optional<QString> elsewhere = u"unset"_qs;
    // The starting value "unset" differs from no value, so the check after it can only pass if the
    // call itself returned none. The thread is joined first, which makes reading the result from
    // here sound.
    std::thread([&] { elsewhere = highlighting->markup(u"let x = 1"_qs, u"javascript"_qs); }).join();
    EXPECT_EQ(elsewhere, std::nullopt);
    // The fence's code goes to the markup untrimmed, its line feed included.
    const QString page
        = KelvoHTMLExporter::html(u"```javascript\nlet x = 1\n```\n"_qs, u"T"_qs, defaultLook(), {}, {}, highlighting);
    // The expected code is made by asking the same highlighter again with the line feed included.
    // Should it give nothing, the question mark makes the comparison fail instead of reading a
    // missing value.
    EXPECT_EQ(body(page).toStdString(),
              (u"<pre><code class=\"hljs language-javascript\">"_qs
               + highlighting->markup(u"let x = 1\n"_qs, u"javascript"_qs).value_or(u"?"_qs) + u"</code></pre>\n"_qs)
                  .toStdString());
    EXPECT_TRUE(page.contains(u"\n"_qs + highlighting->stylesheet + u"\n</style>"_qs));
}

TEST(HTMLExporter, DeepNestingStaysBounded)
{
    // Ever deeper items: nesting stops at a fixed depth (later levels become
    // sibling lists there), so the stack stays shallow and no item is lost.
    QString note;
    // Each item is indented two blanks more than the one before, which makes it a child of that
    // item: item 3 stands at six blanks, below item 2 at four.
    const int levels = 400;
    for (int level = 0; level < levels; ++level)
        note += QString(level * 2, u' ') + u"- item "_qs + QString::number(level) + u'\n';
    const QString markup = body(KelvoHTMLExporter::html(note, u"T"_qs, defaultLook()));
    // The count shows that each item is written once even beyond the depth limit. The number of
    // lists is not fixed here, only that each opened one is closed, so the limit itself can change
    // without touching this test.
    EXPECT_EQ(markup.count(u"<li>"_qs), levels);
    EXPECT_EQ(markup.count(u"<ul>"_qs), markup.count(u"</ul>"_qs));
    // The deepest item is the likeliest to be lost; it has no children, so its element closes
    // right after its text.
    EXPECT_TRUE(markup.contains(u"<li>item 399</li>"_qs));

    // Quote depth has no bound in the parser: the quote is opened level by level.
    const QString deep = QString(3000, u'>') + u" deep\n"_qs;
    const QString quoted = body(KelvoHTMLExporter::html(deep, u"T"_qs, defaultLook()));
    // The markers stand side by side without blanks, and each one still counts as a level of its
    // own, so 3000 characters must give 3000 nested quotes, every one of them closed again.
    EXPECT_EQ(quoted.count(u"<blockquote>"_qs), 3000);
    EXPECT_EQ(quoted.count(u"</blockquote>"_qs), 3000);
}
