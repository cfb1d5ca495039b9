// Inline markup of exported notes as other Markdown readers write it: each
// row a one-paragraph note and the exact markup of its body.
#include <Editor/Export/HTMLExport.h>

#include <gtest/gtest.h>

using namespace Editor;

namespace {

QString paragraphMarkup(const QString& note)
{
    const ExportLook look = ExportLook::current(MarkdownEngine::MarkdownEditorTheme::light(),
                                                MarkdownEngine::MarkdownEditorConfiguration::default_(), false, false);
    const QString page = KelvoHTMLExporter::html(note, u"T"_qs, look);
    const qsizetype start = page.indexOf(u"<body>\n"_qs);
    const qsizetype end = page.lastIndexOf(u"</body>"_qs);
    if (start < 0 || end < start)
        return u"(no body)"_qs;
    return page.sliced(start + 7, end - start - 7);
}

} // namespace

TEST(HTMLExporter, InlineMarkupAsOtherReadersWriteIt)
{
    const struct {
        const char* name;
        QString note;
        QString markup;
    } cases[] = {
        {"a long backtick run on one line", u"Run ```npm install``` first\n"_qs,
         u"<p>Run <code>npm install</code> first</p>\n"_qs},
        {"code span padding and line feeds", u"`` `a` `` and `b\nc`\n"_qs,
         u"<p><code>`a`</code> and <code>b c</code></p>\n"_qs},
        {"an e-mail autolink", u"John Smith <john@example.org> wrote\n"_qs,
         u"<p>John Smith <a href=\"mailto:john@example.org\">john@example.org</a> wrote</p>\n"_qs},
        {"autolinks of any scheme", u"go <localhost:5001/foo> or <MAILTO:FOO@BAR.BAZ>\n"_qs,
         u"<p>go <a href=\"localhost:5001/foo\">localhost:5001/foo</a> or "
         "<a href=\"MAILTO:FOO@BAR.BAZ\">MAILTO:FOO@BAR.BAZ</a></p>\n"_qs},
        {"neither a tag nor an autolink", u"a <foo.bar> b\n"_qs, u"<p>a &lt;foo.bar&gt; b</p>\n"_qs},
        {"escapes in a destination", u"[Foo](https://en.wikipedia.org/wiki/Foo_\\(bar\\))\n"_qs,
         u"<p><a href=\"https://en.wikipedia.org/wiki/Foo_(bar)\">Foo</a></p>\n"_qs},
        {"character references in text, destinations and titles",
         u"&euro;5 &amp; more &copy; &#35; &#0; &bogus; [a](/f&ouml;o \"t&quot;\")\n"_qs,
         u"<p>\u20AC5 &amp; more \u00A9 # \uFFFD &amp;bogus; <a href=\"/f%C3%B6o\" title=\"t&quot;\">a</a></p>\n"_qs},
        {"an escaped reference stays as written", u"\\&copy;\n"_qs, u"<p>&amp;copy;</p>\n"_qs},
        {"only ASCII punctuation escapes", u"\\\u00ABx\\*\n"_qs, u"<p>\\\u00ABx*</p>\n"_qs},
        {"an image's title", u"![a](i.png \"T\")\n"_qs, u"<p><img src=\"i.png\" alt=\"a\" title=\"T\"></p>\n"_qs},
        {"no link inside a link", u"[a [b](c) d](e)\n"_qs, u"<p>[a <a href=\"c\">b</a> d](e)</p>\n"_qs},
        {"bare addresses", u"Visit www.x.org/a, https://y.org. or mail a@b.org.\n"_qs,
         u"<p>Visit <a href=\"http://www.x.org/a\">www.x.org/a</a>, <a href=\"https://y.org\">https://y.org</a>. "
         "or mail <a href=\"mailto:a@b.org\">a@b.org</a>.</p>\n"_qs},
        // A wiki link leads to the exported page of the note it names, or a
        // heading of this page; never to an anchor nothing carries.
        {"wiki links", u"[[My Note|see this]], [[Other#Part 2]], [[sub/N.md]] and [[#Top]]\n"_qs,
         u"<p><a href=\"My%20Note.html\" class=\"wikilink\">see this</a>, "
         "<a href=\"Other.html#part-2\" class=\"wikilink\">Other#Part 2</a>, "
         "<a href=\"sub/N.html\" class=\"wikilink\">sub/N.md</a> and "
         "<a href=\"#top\" class=\"wikilink\">#Top</a></p>\n"_qs},
        {"a wiki link that names nothing is text", u"[[#!]]\n"_qs, u"<p>#!</p>\n"_qs},
        // A definition's title reaches its reference links wherever they stand.
        {"a reference link's title", u"[a][r]\n\n[r]: https://example.org \"T\"\n"_qs,
         u"<p><a href=\"https://example.org\" title=\"T\">a</a></p>\n"_qs},
        {"a reference link's title in an item", u"- [a][r]\n\n[r]: https://example.org \"T\"\n"_qs,
         u"<ul>\n<li><a href=\"https://example.org\" title=\"T\">a</a></li>\n</ul>\n"_qs},
        {"a reference link's title in a cell", u"| x |\n| - |\n| [a][r] |\n\n[r]: https://example.org \"T\"\n"_qs,
         u"<table>\n<tr><th>x</th></tr>\n<tr class=\"separator\"><td></td></tr>\n"
         "<tr><td><a href=\"https://example.org\" title=\"T\">a</a></td></tr>\n</table>\n"_qs},
    };
    for (const auto& row : cases)
        EXPECT_EQ(paragraphMarkup(row.note).toStdString(), row.markup.toStdString()) << row.name;
}
