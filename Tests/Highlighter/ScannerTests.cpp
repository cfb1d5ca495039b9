#include <Highlighter/CodeScanner.h>
#include <Highlighter/DialectLoops.h>
#include <Highlighter/SyntaxLanguageCatalog.h>

#include <gtest/gtest.h>

#include <random>

using namespace Highlighter;

namespace {

const char* kindName(SyntaxTokenKind kind)
{
    switch (kind) {
    case SyntaxTokenKind::keyword:
        return "keyword";
    case SyntaxTokenKind::type:
        return "type";
    case SyntaxTokenKind::function:
        return "function";
    case SyntaxTokenKind::string:
        return "string";
    case SyntaxTokenKind::number:
        return "number";
    case SyntaxTokenKind::comment:
        return "comment";
    case SyntaxTokenKind::attribute:
        return "attribute";
    case SyntaxTokenKind::constant:
        return "constant";
    case SyntaxTokenKind::operatorSign:
        return "operatorSign";
    case SyntaxTokenKind::tag:
        return "tag";
    case SyntaxTokenKind::insertion:
        return "insertion";
    case SyntaxTokenKind::deletion:
        return "deletion";
    }
    return "?";
}

// The tokens as "kind(text)" separated by spaces; line feeds inside shown as "\n".
std::string dump(const char* language, const QString& code)
{
    const SyntaxLanguage& resolved = SyntaxLanguageCatalog::language(QString::fromLatin1(language));
    std::string result;
    for (const SyntaxToken& token : scanTokens(code, resolved)) {
        if (!result.empty())
            result += ' ';
        QString text = code.mid(token.range.location, token.range.length);
        text.replace(u'\n', QStringLiteral("\\n"));
        result += kindName(token.kind);
        result += '(' + text.toStdString() + ')';
    }
    return result;
}

struct Case {
    const char* language;
    const char* code;
    const char* tokens;
};

void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(dump(c.language, QString::fromUtf8(c.code)), c.tokens) << c.language << ": " << c.code;
}

} // namespace

TEST(CodeScanner, Numbers)
{
    check({
        {"swift", "0x1F 0b101 0o17", "number(0x1F) number(0b101) number(0o17)"},
        {"swift", "1_000 3.14 1e10 1.5e-3", "number(1_000) number(3.14) number(1e10) number(1.5e-3)"},
        {"css", "margin: .5em 10px", "number(.5em) number(10px)"},
        {"swift", "0xFFg 2f", "number(0xFFg) number(2f)"},
        {"swift", "1e+x", "number(1e)"}, // no digit after the sign: the e is a suffix
        {"swift", "1.x", "number(1)"},   // a full stop before a non-digit ends it
        {"swift", "1.2.3", "number(1.2) number(.3)"},
        {"swift", "x1 a.5", "number(.5)"}, // digits inside a name are the name's
    });
}

TEST(CodeScanner, Strings)
{
    check({
        {"swift", R"("a\"b" x)", R"(string("a\"b"))"},
        {"swift", "\"open\nlet", "string(\"open) keyword(let)"}, // ends before the line feed
        {"swift", R"("/* not a comment */")", R"(string("/* not a comment */"))"},
        {"swift", "\"ab\\", "string(\"ab\\)"}, // a final backslash is an ordinary unit
        {"python", "\"\"\"a\n\"b\"\n\"\"\" x", "string(\"\"\"a\\n\"b\"\\n\"\"\")"},
        {"python", "'''open\nstill", "string('''open\\nstill)"},
        {"javascript", "`a\nb` + `c", "string(`a\\nb`) string(`c)"},
        {"rust", "'a x", "string('a x)"}, // an apostrophe opens a string before it can be a prefix
        {"markdown", "`code` *em*", "string(`code`) attribute(*em)"},
        {"swift", "\"\" x", "string(\"\")"},
    });
}

TEST(CodeScanner, KeysInKeyValueLanguages)
{
    check({
        {"json", R"({"name": "x", "n" : 1, "on":[true, null]})",
         R"(attribute("name") string("x") attribute("n") number(1) attribute("on") type(true) type(null))"},
        {"json", R"(["a", "b"])", R"(string("a") string("b"))"},
        {"json", "\"end\"", "string(\"end\")"},
        {"yaml", "'k':\tv # note", "attribute('k') comment(# note)"},
        {"swift", R"("a": 1)", R"(string("a") number(1))"}, // keys only where the language has them
    });
}

TEST(CodeScanner, Comments)
{
    check({
        {"swift", "// hi\nlet", "comment(// hi) keyword(let)"},
        {"swift", "/* a\n b */x", "comment(/* a\\n b */)"},
        {"swift", "/* open", "comment(/* open)"},
        {"swift", "/* /* */ */", "comment(/* /* */)"}, // no nesting
        {"python", "x # c", "comment(# c)"},
        {"sql", "select -- c\nfrom", "keyword(select) comment(-- c) keyword(from)"},
        {"php", "# a\n// b", "comment(# a) comment(// b)"},
        {"lua", "--[[ x ]] y\nz", "comment(--[[ x ]] y)"}, // the line marker is tried first
        {"jinja", "{# a\nb #}", "comment({# a)"},
        {"vim", "\" note\nlet x", "comment(\" note) keyword(let)"},
        {"pascal", "{ c } (* d *) BEGIN", "comment({ c }) comment((* d *)) keyword(BEGIN)"},
        {"haskell", "{- a -} -- b", "comment({- a -}) comment(-- b)"},
    });
}

TEST(CodeScanner, MarkupTagsAndEntities)
{
    check({
        {"html", R"(<div class="a" data-id='1'>&amp; x &copy</div>)",
         R"(tag(div) attribute(class) string("a") attribute(data) attribute(id) string('1') constant(&amp;) attribute(div))"},
        {"html", "a < b", ""},
        {"html", "<", ""},
        {"html", "<a x=1 bc>", "tag(a) attribute(bc)"}, // a one-letter attribute name stays plain
        {"html", "<!-- <b> -->x", "comment(<!-- <b> -->)"},
        {"html", "<!DOCTYPE html>", "attribute(DOCTYPE) attribute(html)"},
        {"html", R"(<?xml version="1"?>)", R"(attribute(xml) attribute(version) string("1"))"},
        {"html", R"(<p>"text" 12</p>)", "tag(p) attribute(p)"},
        {"html", "& b; &abcdefghij; &abcdefghijk;", "constant(& b;) constant(&abcdefghij;)"},
        {"xml", "<a:bc-de>", "tag(a) attribute(bc) attribute(de)"},
    });
}

TEST(CodeScanner, DiffLines)
{
    check({
        {"diff", "diff --git a b\nindex 1..2\n--- a/x\n+++ b/x\n@@ -1 +1 @@\n context\n-old\n+new\ndifferent\n",
         "keyword(diff --git a b) keyword(index 1..2) deletion(--- a/x) insertion(+++ b/x) "
         "attribute(@@ -1 +1 @@) deletion(-old) insertion(+new)"},
        {"diff", "\n\n+", "insertion(+)"},
    });
}

TEST(CodeScanner, TeX)
{
    check({
        {"latex", R"(\frac{a}{b} $x^2$ % note)", R"(keyword(\frac) string($x^2$) comment(% note))"},
        {"latex", R"($$ \alpha $$)", R"(string($$) keyword(\alpha) string($$))"},
        {"latex", R"($$\alpha$$)", R"(string($$) keyword(\alpha$$))"}, // a dollar sign joins the command
        {"latex", "$open\nnext", "string($open)"},
        {"latex", R"(\%x \\ \1)", "comment(%x \\\\ \\1)"}, // a backslash does not protect a percent sign
        {"tex", R"(a \\b)", R"(keyword(\b))"},
    });
}

TEST(CodeScanner, IdentifiersAndAttributes)
{
    check({
        {"swift", "func f (x: String) -> Int { let MAX_2 = A; Foo; bar }",
         "keyword(func) function(f) type(String) type(Int) keyword(let) constant(MAX_2) type(A) type(Foo)"},
        {"swift", "String(x) print\t(y) HTTP2 _A __ x9", "type(String) function(print) constant(HTTP2) constant(_A)"},
        {"swift", "@objc @@name #if $0 @ x", "attribute(@objc) attribute(@name) attribute(#if) number(0)"},
        {"shell", "ls -la $HOME", "keyword(ls) attribute(-la) attribute($HOME)"},
        {"python", "print(len(self))", "keyword(print) keyword(len) keyword(self)"},
        {"go", "len(s) string", "type(len) type(string)"},
        {"sql", "SELECT a FROM t wHeRe x In (1)", "keyword(SELECT) keyword(FROM) keyword(wHeRe) keyword(In) number(1)"},
        {"sql", "VARCHAR(10) varchar Jsonb", "type(VARCHAR) number(10) type(varchar) type(Jsonb)"},
        {"cmake", "ADD_LIBRARY(x)", "keyword(ADD_LIBRARY)"},
        {"javascript", "x.y = 1", "number(1)"},
        {"objc", "@interface Foo", "attribute(@interface) type(Foo)"},
        {"crystal", "x.is_a?(Y)", "type(Y)"}, // members with a question mark never match
    });
}

TEST(CodeScanner, RoutinesAtTheirEdges)
{
    const QString text = QStringLiteral("ab;cd");
    CodeScanner scanner(text, SyntaxLanguageCatalog::html());
    EXPECT_EQ(scanner.find(u";"), 2);
    EXPECT_EQ(scanner.find(u";", 0, 3), 2);
    EXPECT_EQ(scanner.find(u";", 0, 2), std::nullopt); // must end within the limit
    EXPECT_EQ(scanner.find(u"cdx"), std::nullopt);
    EXPECT_EQ(scanner.find(u"", 4), 4);
    EXPECT_TRUE(scanner.matches(u"cd", 3));
    EXPECT_FALSE(scanner.matches(u"cde", 3));
    EXPECT_TRUE(scanner.matches(u"", 5));

    scanner.index = 4;
    scanner.classifyDiffLine(4, 4);
    EXPECT_EQ(scanner.index, 4);
    EXPECT_TRUE(scanner.tokens.empty());
}

TEST(CodeScanner, ConstantLikeWords)
{
    struct Row {
        const char* word;
        bool constant;
    };
    const Row rows[] = {
        {"MAX", true}, {"HTTP2", true}, {"A_B", true},  {"_A", true},  {"ÉTÉ", true},  {"A", false},
        {"__", false}, {"12", false},   {"Foo", false}, {"aB", false}, {"ÉtÉ", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(isConstantLike(QString::fromUtf8(row.word)), row.constant) << row.word;
}

// Whatever the text, every language's tokens lie inside it, in order, without
// overlaps or empty tokens.
TEST(CodeScanner, TokensStayOrderedAndInsideRandomText)
{
    const QString alphabet = QStringLiteral("ab_Z9.$@#%&;:<>!/?*-+={}()[]\"'`\\ \t\n\u00e9\U0001F600");
    std::mt19937 random(12345);
    std::vector<const SyntaxLanguage*> languages{&SyntaxLanguageCatalog::plain()};
    for (const SyntaxLanguage& language : SyntaxLanguageCatalog::all())
        languages.push_back(&language);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = int(random() % 200);
        for (int i = 0; i < length; ++i)
            text.append(alphabet[qsizetype(random() % alphabet.size())]);
        for (const SyntaxLanguage* language : languages) {
            qsizetype covered = 0;
            for (const SyntaxToken& token : scanTokens(text, *language)) {
                ASSERT_GE(token.range.location, covered) << language->id().toStdString();
                ASSERT_GT(token.range.length, 0) << language->id().toStdString();
                ASSERT_LE(token.range.end(), text.size()) << language->id().toStdString();
                covered = token.range.end();
            }
        }
    }
}

// Inputs that would make a careless scanner quadratic: unclosed comments,
// strings and tags, entities without semicolons, long runs of prefixes.
TEST(CodeScanner, PathologicalInputsScanOnce)
{
    const qsizetype size = 200'000;
    const struct {
        const char* language;
        QString text;
        std::size_t tokens;
    } cases[] = {
        {"html", QString(size, u'&'), 0},
        {"html", QString(size, u'<'), 0},
        {"html", QStringLiteral("<a ").repeated(size / 3), 1},
        {"swift", QStringLiteral("/*") + QString(size, u'*'), 1},
        {"swift", QString(size, u'@'), 0},
        {"swift", QStringLiteral("f") + QString(size, u' ') + QStringLiteral("("), 1}, // a call far away
        {"python", QStringLiteral("\"\"\"") + QString(size, u'a'), 1},
        {"javascript", QStringLiteral("`") + QStringLiteral("a\n").repeated(size / 2), 1},
        {"latex", QString(size, u'\\'), 0},
    };
    for (const auto& c : cases) {
        const auto tokens = scanTokens(c.text, SyntaxLanguageCatalog::language(QString::fromLatin1(c.language)));
        EXPECT_EQ(tokens.size(), c.tokens) << c.language;
    }
}
