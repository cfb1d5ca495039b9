#include <MarkdownEngine/Parser/MarkdownTagScanner.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;
using namespace Qt::StringLiterals;

namespace {

// "name@location+length" for each body tag.
std::string bodyTags(const QString& text)
{
    QStringList parts;
    for (const MarkdownTag& tag : MarkdownTagScanner::bodyTags(text, MarkdownParseOptions()))
        parts << u"%1@%2+%3"_s.arg(tag.name).arg(tag.range.location).arg(tag.range.length);
    return parts.join(u' ').toStdString();
}

std::string frontMatterNames(const QString& text)
{
    QStringList parts;
    for (const MarkdownTag& tag : MarkdownTagScanner::frontMatterTags(text))
        parts << tag.name;
    return parts.join(u' ').toStdString();
}

} // namespace

TEST(TagScanner, BodyTagTable)
{
    const std::vector<std::pair<const char16_t*, const char*>> cases = {
        {u"#tag", "tag@0+4"},
        {u"#tag.", "tag@0+4"},
        {u"(#tag)", "tag@1+4"},
        {u"#tag-", "tag@0+4"},
        {u"#tag/", "tag@0+4"},
        {u"# Heading", ""},
        {u"##tag", ""},
        {u"&#38;", ""},
        {u"a#b", ""},
        {u"#-", ""},
        {u"#a//b", ""},
        {u"#/a", ""},
        {u"#a/b/c", "a/b/c@0+6"},
        {u"#\u00E9t\u00E9 #\u6F22\u5B57", "\u00E9t\u00E9@0+4 \u6F22\u5B57@5+3"},
        {u"#\U0001F600", ""},
        // Colour codes: 3, 4, 6 or 8 hexadecimal digits are not tags.
        {u"#123", ""},
        {u"#123x", "123x@0+5"},
        {u"#123a #123abc #fff #c0ffee #80ff00aa", ""},
        {u"#add #cafe #facade", ""},
        {u"#12345 #fffff #c0ffee1", "fffff@7+6 c0ffee1@14+8"},
        {u"#beef1 #Abc", "beef1@0+6"},
        // Exclusions: fenced code, maths and HTML blocks and code spans.
        {u"```\n#code\n```\n#after", "after@14+6"},
        {u"$$\n#maths\n$$\n#after", "after@13+6"},
        {u"`#span` #out", "out@8+4"},
        // Code spans nested in emphasis and in a link's text.
        {u"*a `#x` b* [`#y`](u) #z", "z@21+2"},
        {u"[#inlink](x) $#m$ <b #h>", "inlink@1+7 m@14+2 h@21+2"},
        {u"---\ntitle: #front\n---\n", "front@11+6"},
        // A link's or an image's parenthesised address is no prose; its
        // text is. A wiki link's target is a note or a heading, its display
        // text after "|" prose.
        {u"[License](#license) #real", "real@20+5"},
        {u"[see #tag](#anchor)", "tag@5+4"},
        {u"[a](<#x> \"#title\")", ""},
        {u"![logo](#pic) ![#alt](u)", "alt@16+4"},
        {u"[![p](#img)](#out)", ""},
        {u"[a](#x)#y", "y@7+2"},
        {u"[[#Heading]] [[Note#Part]] [[ #t | see #shown]]", "shown@39+6"},
        {u"[x](#a", "a@4+2"},
        {u"See [api].\n\n[api]: #api\n#after", "after@24+6"},
        // An inline HTML tag is markup; the text between two is prose.
        {u"<a href=\"#html2\">h</a> <b>#bold</b>", "bold@26+5"},
    };
    for (const auto& [text, expected] : cases) {
        const QString input = QString::fromUtf16(text);
        EXPECT_EQ(bodyTags(input), expected) << input.toStdString();
    }
}

// Exclusions come in any order and may overlap; one that starts inside a
// tag cuts it there, and an excluded "#" opens none.
TEST(TagScanner, ExclusionsInAnyOrderCutTags)
{
    const QString text = u"#one #two #three #four"_s;
    const QList<Platform::TextRange> excluded{{17, 5}, {8, 1}, {7, 2}, {10, 1}, {30, 4}};
    QStringList parts;
    for (const MarkdownTag& tag : MarkdownTagScanner::bodyTags(QStringView(text), excluded))
        parts << u"%1@%2+%3"_s.arg(tag.name).arg(tag.range.location).arg(tag.range.length);
    EXPECT_EQ(parts.join(u' '), u"one@0+4 t@5+2"_s);
}

TEST(TagScanner, DerivedValues)
{
    const MarkdownTag tag{u"a/b/c"_s, {0, 6}, MarkdownTag::Source::body};
    EXPECT_EQ(tag.components(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(tag.parentName(), u"a/b"_s);
    EXPECT_EQ(tag.depth(), 2);
    const MarkdownTag plain{u"x"_s, {0, 2}, MarkdownTag::Source::body};
    EXPECT_FALSE(plain.parentName());
    EXPECT_EQ(plain.depth(), 0);
    EXPECT_EQ((MarkdownTag{u"a//b/"_s, {}, MarkdownTag::Source::frontMatter}.components()),
              (QStringList{u"a"_s, u"b"_s}));

    EXPECT_TRUE(MarkdownTagScanner::isTagCharacter(u'\u00E9'));
    EXPECT_FALSE(MarkdownTagScanner::isTagCharacter(char16_t(0xD83D)));
    EXPECT_FALSE(MarkdownTagScanner::isTagCharacter(u'.'));
    EXPECT_TRUE(MarkdownTagScanner::isTagCharacter(u"e\u0301"));
    EXPECT_TRUE(MarkdownTagScanner::canOpenTag(0, u"#a"));
    EXPECT_FALSE(MarkdownTagScanner::canOpenTag(1, u"a#b"));
    EXPECT_TRUE(MarkdownTagScanner::canOpenTag(1, u" #b"));
}

TEST(TagScanner, FrontMatterTable)
{
    const std::vector<std::pair<const char16_t*, const char*>> cases = {
        {u"---\ntags: [a, b]\n---\n", "a b"},
        {u"---\ntags: one, two\n---\n", "one two"},
        {u"---\ntags: [\"a b\", c]\n---\n", "c"},
        {u"---\nTags: [a]\n---\n", ""},
        {u"---\ntags: [#a, b/]\n---\n", "a b"},
        {u"---\ntags: [123, a//b]\n---\n", "123 a//b"},
        {u"---\ntags:\n- one\n\n- \"two\"\ntitle: x\n---\n", "one two"},
        {u"---\ntags: []\n  - x\nother: 1\ntags: y\n---\n", "x y"},
        // The closing fence ends the list; it is no item "--".
        {u"---\ntags:\n- a\n---\n", "a"},
        {u"---\ntags:\n- a\n---", "a"},
        {u"---\ntags: ['a, b', c]\n---\n", "c"},
        {u"---\ntags: [a, 'b]\n---\n", "a"},
        // Carriage returns stay out of names and ranges; a line holding only
        // one is blank.
        {u"---\r\ntags: [a, b]\r\n---\r\n", "a b"},
        {u"---\r\ntags:\r\n  - one\r\n\r\n  - two\r\n---\r\n", "one two"},
    };
    for (const auto& [text, expected] : cases) {
        const QString input = QString::fromUtf16(text);
        EXPECT_EQ(frontMatterNames(input), expected) << input.toStdString();
    }

    const QString crlf = u"---\r\ntags:\r\n  - one\r\n---\r\n"_s;
    const QList<MarkdownTag> tags = MarkdownTagScanner::frontMatterTags(crlf);
    ASSERT_EQ(tags.size(), 1);
    EXPECT_EQ(tags[0].range, (Platform::TextRange{16, 3}));
    EXPECT_EQ(tags[0].source, MarkdownTag::Source::frontMatter);

    MarkdownParseOptions noFrontMatter;
    noFrontMatter.frontMatter = false;
    EXPECT_TRUE(MarkdownTagScanner::frontMatterTags(u"---\ntags: [a]\n---\n"_s, noFrontMatter).isEmpty());
}

TEST(TagScanner, NamesAreDistinctBodyFirst)
{
    const QString text = u"---\ntags: [x, y]\n---\n#x and #x, #z #Z"_s;
    EXPECT_EQ(MarkdownTagScanner::names(text), (QStringList{u"x"_s, u"z"_s, u"Z"_s, u"y"_s}));
    EXPECT_EQ(MarkdownTagScanner::tags(text).size(), 6);
}

// A note's own parse serves the scan of its text as a parse of the scan's
// own would; a parse read with other options does not serve.
TEST(TagScanner, AParseAtHandGivesTheSameNames)
{
    const std::vector<const char16_t*> notes = {
        u"---\ntags: [x, y]\n---\n#x and #x, #z #Z",
        u"```\n#code\n```\n#after `#span` #out",
        u"$$\n#maths\n$$\n*a `#x` b* [`#y`](u) #z",
        u"<div>\n#html\n</div>\n\n#after",
        u"> - `#quoted` #listed\n\n|a|b|\n|-|-|\n|`#c`|#d|",
        u"[License](#license) [[#Heading|#shown]] ![p](#pic) [#text](u)",
    };
    for (const char16_t* note : notes) {
        const QString text = QString::fromUtf16(note);
        const std::optional<MarkdownTagScanner::Parsed> parsed
            = MarkdownTagScanner::parsed(MarkdownDocument::parse(text));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(MarkdownTagScanner::names(text, *parsed), MarkdownTagScanner::names(text))
            << QString::fromUtf16(note).toStdString();
    }
    MarkdownParseOptions noFrontMatter;
    noFrontMatter.frontMatter = false;
    EXPECT_FALSE(MarkdownTagScanner::parsed(MarkdownDocument::parse(u"#a"_s, noFrontMatter)).has_value());
    // The directive names are for later stages: a parse carrying them serves.
    MarkdownParseOptions directives;
    directives.directiveNames = {u"note"_s};
    EXPECT_TRUE(MarkdownTagScanner::parsed(MarkdownDocument::parse(u"#a"_s, directives)).has_value());
}

// An open note's parse holds the keys typed since it was read apart from the
// rest of the text: read in those stretches, the text gives the tags and the
// places the text written out whole gives. Keys land on every position of
// notes whose tags, spans and blocks reach over the lines around them.
TEST(TagScanner, AParseWithKeysApartGivesTheTagsOfTheWholeText)
{
    const std::vector<const char16_t*> notes = {
        u"---\ntags: [x, y]\n---\n#x and #x, #z #Z\n",
        u"a #b\n```\n#code\n```\n#after `#span` #out\nlast #one",
        u"[[#Heading|#shown]] #tag/child- [l](#addr) #c\r\n#d&#e #f",
    };
    const std::vector<const char16_t*> keys = {u"#", u"t", u" ", u"\n", u"`", u"|"};
    int cases = 0;
    int keysApart = 0;
    for (const char16_t* note : notes) {
        const QString text = QString::fromUtf16(note);
        for (qsizetype at = 0; at <= text.size(); ++at) {
            for (const char16_t* key : keys) {
                QString typed = text;
                typed.insert(at, QString::fromUtf16(key));
                MarkdownDocument document = MarkdownDocument::parse(text);
                document = MarkdownDocument::parse(typed, MarkdownParseOptions(), std::move(document),
                                                   Platform::TextRange{at, 1});
                const std::optional<MarkdownTagScanner::Parsed> parsed = MarkdownTagScanner::parsed(document);
                ASSERT_TRUE(parsed.has_value());
                const Platform::EditedText::Stretches stretches = document.editedText().stretches();
                // A key in the front matter, or one that pairs across
                // blocks, has the note parsed and held whole again.
                const bool apart = !stretches.typed.isEmpty();
                keysApart += apart;
                const std::string where = QString(typed).insert(at + 1, u'|').toStdString();
                const MarkdownDocument whole = MarkdownDocument::parse(typed);
                const QList<Platform::TextRange> exclusions = MarkdownTagScanner::exclusionRanges(whole);
                EXPECT_EQ(parsed->exclusions, exclusions) << where;
                EXPECT_EQ(MarkdownTagScanner::bodyTags(stretches, parsed->exclusions),
                          MarkdownTagScanner::bodyTags(QStringView(typed), exclusions))
                    << where;
                EXPECT_EQ(MarkdownTagScanner::names(stretches, *parsed), MarkdownTagScanner::names(typed)) << where;
                // Nothing of it wrote the keys out.
                EXPECT_EQ(!document.editedText().stretches().typed.isEmpty(), apart) << where;
                ++cases;
            }
        }
    }
    EXPECT_GT(keysApart, cases * 3 / 4);
}
