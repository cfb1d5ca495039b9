// Inline text read as other Markdown readers read it: code spans, autolinks
// and raw HTML, link destinations with escapes and character references, a
// link inside a link's text, reference titles and bare addresses.
#include "InlineTestSupport.h"

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace Qt::StringLiterals;
using InlineTest::spans;

namespace {

const QHash<QString, QString> xDefinition{{QStringLiteral("x"), QStringLiteral("/x")}};

struct ReadingCase {
    const char16_t* text;
    const char* expected;
    QHash<QString, QString> definitions = {};
};

void expectRows(const std::vector<ReadingCase>& cases)
{
    for (const ReadingCase& row : cases) {
        const QString text = QString::fromUtf16(row.text);
        EXPECT_EQ(spans(text, {}, row.definitions), row.expected) << text.toStdString();
    }
}

} // namespace

TEST(InlineReading, CodeSpans)
{
    expectRows({
        // A long backtick run on one line is a code span, not a fence.
        {u"Run ```npm install``` first", "text[0+4] code[4+17] text[21+6]"},
        {u"```a``b```", "code[0+10]"},
        // Only a run of the same length closes.
        {u"``a```", "text[0+6]"},
        {u"`a``b`", "code[0+6]"},
    });
    const QHash<QString, QString> none;
    // One space each side is padding; spaces alone are content.
    EXPECT_EQ(spans(u"`` `a` ``"_s, {}, none, true), "code[0+9] c3+3 m[0+2 7+2]");
    EXPECT_EQ(spans(u"` a`"_s, {}, none, true), "code[0+4] c1+2 m[0+1 3+1]");
    EXPECT_EQ(spans(u"`  `"_s, {}, none, true), "code[0+4] c1+2 m[0+1 3+1]");
    EXPECT_EQ(spans(u"`\na\n`"_s, {}, none, true), "code[0+5] c2+1 m[0+1 4+1]");
    // Over lines, the first line still names a language.
    EXPECT_EQ(spans(u"```js\nx```"_s, {}, none, true), "code(js)[0+10] c5+2 m[0+3 7+3]");
}

TEST(InlineReading, EscapesAreASCIIPunctuationOnly)
{
    expectRows({
        {u"\\\u00ABx", "text[0+3]"},
        {u"\\\\", "escape(\\)[0+2]"},
        {u"\\~", "escape(~)[0+2]"},
    });
}

TEST(InlineReading, AutolinksAndRawHTML)
{
    expectRows({
        {u"John <john@example.org> wrote",
         "text[0+5] link(mailto:john@example.org)[5+18]{text[6+16]} text[23+6]"},
        {u"<MAILTO:FOO@BAR.BAZ>", "link(MAILTO:FOO@BAR.BAZ)[0+20]{text[1+18]}"},
        {u"<localhost:5001/foo>", "link(localhost:5001/foo)[0+20]{text[1+18]}"},
        {u"<mailto:someone>", "link(mailto:someone)[0+16]{text[1+14]}"},
        // Neither a tag nor an autolink: text.
        {u"<foo.bar.baz>", "text[0+13]"},
        {u"< a>", "text[0+4]"},
        {u"<33>", "text[0+4]"},
        {u"<a.b c>", "text[0+7]"},
        {u"<http://a b>", "text[0+12]"},
        {u"<m:abc>", "text[0+7]"},
        // Tags as HTML writes them.
        {u"<a b c>", "html(a b c)[0+7]"},
        // Attributes are checked: a value's quote must close, a name must
        // be one, and white space must part them.
        {u"<div class=\">", "text[0+13]"},
        {u"<a h*#ref=\"hi\">", "text[0+15]"},
        {u"<a href='bar'title=title>", "text[0+25]"},
        {u"<a\n  b=\"c\">", "html(a\n  b=\"c\")[0+11]"},
        {u"<a href='x' >", "html(a href='x' )[0+13]"},
        {u"<br/>", "html(br/)[0+5]"},
        {u"</em >", "html(/em )[0+6]"},
        {u"<!-- c -->", "html(!-- c --)[0+10]"},
        {u"<?php x ?>", "html(?php x ?)[0+10]"},
        {u"<!DOCTYPE html>", "html(!DOCTYPE html)[0+15]"},
    });
}

TEST(InlineReading, LinkDestinationsAndTitles)
{
    expectRows({
        {u"[Foo](https://en.wikipedia.org/wiki/Foo_\\(bar\\))",
         "link(https://en.wikipedia.org/wiki/Foo_(bar))[0+48]{text[1+3]}"},
        {u"[a](/u \"ti\\\"tle\")", "link(/u|ti\"tle)[0+17]{text[1+1]}"},
        {u"[a](<b c> (t))", "link(b c|t)[0+14]{text[1+1]}"},
        {u"[a](<b\\>c>)", "link(b>c)[0+11]{text[1+1]}"},
        {u"[a](/f&ouml;&#x4F; 'T&amp;')", "link(/f\u00F6O|T&)[0+28]{text[1+1]}"},
        {u"[a](url(x))", "link(url(x))[0+11]{text[1+1]}"},
        {u"[a](x/it's)", "link(x/it's)[0+11]{text[1+1]}"},
        // Not an escape, so kept as written.
        {u"[a](\\\u00AB)", "link(\\\u00AB)[0+7]{text[1+1]}"},
        // Text in no usual form is no link: as text it reads as written.
        {u"[a](b c)", "text[0+8]"},
        {u"[a](<b)c>)", "link(b)c)[0+10]{text[1+1]}"},
        {u"[a](\n  /u\n  \"t\"  )", "link(/u|t)[0+18]{text[1+1]}"},
    });
}

TEST(InlineReading, NoLinkInsideALinksText)
{
    expectRows({
        {u"[a [b](c) d](e)", "text[0+3] link(c)[3+6]{text[4+1]} text[9+6]"},
        {u"[a [x] b](e)", "text[0+3] link(/x)[3+3]{text[4+1]} text[6+6]", xDefinition},
        {u"[a [x] b][x]", "text[0+3] link(/x)[3+3]{text[4+1]} text[6+3] link(/x)[9+3]{text[10+1]}", xDefinition},
        // An image is no link: a badge inside a link stays.
        {u"[![i](s)](u)", "link(u)[0+12]{image(s|i|embed)[1+7]}"},
        {u"[a [b] c](d)", "link(d)[0+12]{text[1+7]}"},
        {u"[a \\[b](c) d](e)", "link(c)[0+10]{text[1+2] escape([)[3+2] text[5+1]} text[10+6]"},
    });
}

TEST(InlineReading, ReferenceLinksAndImagesTakeTheDefinitionsTitle)
{
    const QString text = u"[x] [y][x] ![i][x] [a](b)"_s;
    InlineParser::Context context = InlineTest::context(text, {}, xDefinition);
    context.linkTitles.insert(u"x"_s, u"T"_s);
    const MarkdownInlineList parsed = InlineParser::parse({0, text.size()}, context);
    EXPECT_EQ(InlineTest::describe(parsed).toStdString(),
              "link(/x|T)[0+3]{text[1+1]} text[3+1] link(/x|T)[4+6]{text[5+1]} text[10+1] "
              "image(/x|i|embed)[11+7] text[18+1] link(b)[19+6]{text[20+1]}");
    const auto* image = parsed.at(4).kind.as<MarkdownInlineKinds::Image>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->title, u"T"_s);
    // Labels match as definitions store them: any case, white space collapsed.
    EXPECT_EQ(spans(u"[ Foo  BAR ]"_s, {}, {{u"foo bar"_s, u"/f"_s}}), "link(/f)[0+12]{text[1+10]}");
    EXPECT_EQ(spans(u"![a](i.png \"P\")"_s), "image(i.png|a|embed)[0+15]");
    EXPECT_EQ(InlineTest::parseWhole(u"![a](i.png \"P\")"_s).front().kind.as<MarkdownInlineKinds::Image>()->title,
              u"P"_s);
}

TEST(InlineReading, BareAddresses)
{
    expectRows({
        {u"see https://x.org/a.", "text[0+4] link(https://x.org/a)[4+15]{text[4+15]} text[19+1]"},
        {u"www.commonmark.org/help", "link(http://www.commonmark.org/help)[0+23]{text[0+23]}"},
        {u"mail a@b.org.", "text[0+5] link(mailto:a@b.org)[5+7]{text[5+7]} text[12+1]"},
        {u"foo_bar@baz.com", "link(mailto:foo_bar@baz.com)[0+15]{text[0+15]}"},
        {u"(www.x.com)", "text[0+1] link(http://www.x.com)[1+9]{text[1+9]} text[10+1]"},
        {u"https://a.b/(x)", "link(https://a.b/(x))[0+15]{text[0+15]}"},
        {u"http://a.b/c_d_", "link(http://a.b/c_d)[0+14]{text[0+14]} text[14+1]"},
        {u"www.x.com&amp;", "link(http://www.x.com)[0+9]{text[0+9]} text[9+5]"},
        {u"*www.x.com*", "italic[0+11]{link(http://www.x.com)[1+9]{text[1+9]}}"},
        {u"http://localhost:8080/a", "link(http://localhost:8080/a)[0+23]{text[0+23]}"},
        // Not addresses: inside a word, a bad domain, no domain, a sentence's end.
        {u"xhttp://a.b", "text[0+11]"},
        {u"www.a_b.com", "text[0+11]"},
        {u"a@b", "text[0+3]"},
        {u"@b.org", "text[0+6]"},
        {u"www. x", "text[0+6]"},
        {u"a.b:c", "text[0+5]"},
        // A written link wins, and its text holds no second link.
        {u"[www.x.com](y)", "link(y)[0+14]{text[1+9]}"},
        {u"<https://x.org>", "link(https://x.org)[0+15]{text[1+13]}"},
        {u"`www.x.com`", "code[0+11]"},
    });
}

// Deeply nested brackets each holding a link: every "[" is judged once, so
// this stays fast (a quadratic walk would take minutes).
TEST(InlineReading, NestedLinkTextsStayLinear)
{
    const qsizetype depth = 20000;
    const QString text = u"["_s.repeated(depth) + u"a"_s + u"](b)"_s.repeated(depth);
    const MarkdownInlineList parsed = InlineTest::parseWhole(text);
    ASSERT_FALSE(parsed.isEmpty());
    qsizetype links = 0;
    for (const MarkdownInline& span : parsed)
        links += span.kind.is<MarkdownInlineKinds::Link>();
    EXPECT_EQ(links, 1);
}
