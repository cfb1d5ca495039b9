#include <Highlighter/LanguageTable.h>
#include <Highlighter/SyntaxHighlighter.h>
#include <Highlighter/SyntaxLanguageCatalog.h>

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace Highlighter;

namespace {

std::optional<QString> label(const char* text)
{
    return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

} // namespace

TEST(LanguageCatalog, ResolvesLabels)
{
    struct Case {
        const char* label; // null: no label at all
        const char* id;
    };
    const Case cases[] = {
        {"swift", "swift"},
        {"SwIfT", "swift"},
        {"  swift\t", "swift"},
        {"swift,linenos", "swift"},
        {"swift {.numberLines startFrom=3}", "swift"},
        {".swift", "swift"},
        {"..py..", "python"},
        {"JS", "javascript"},
        {"c++", "cpp"},
        {"cxx", "cpp"},
        {"h", "c"},
        {"objective-c", "objectivec"},
        {"mm", "objectivec"},
        {"tex", "latex"},
        {"dot", "graphviz"},
        {"conf", "nginx"},
        {"fs", "pascal"},
        {"d", "solidity"},
        {"awk", "perl"},
        {"vim", "vim"},
        {"asm", "asm"},
        {"v", "v"},
        {"r", "r"},
        // Everything below names nothing and falls back to plain text.
        {nullptr, "plaintext"},
        {"", "plaintext"},
        {" \t ", "plaintext"},
        {"plaintext", "plaintext"},
        {"gitignore", "plaintext"},
        {"klingon", "plaintext"},
        {"{.swift}", "plaintext"},
        {",swift", "plaintext"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SyntaxLanguageCatalog::language(label(c.label)).id(), QString::fromLatin1(c.id))
            << (c.label ? c.label : "(no label)");
    }
    EXPECT_EQ(SyntaxHighlighter::displayName(QStringLiteral("py")), QStringLiteral("Python"));
    EXPECT_EQ(SyntaxHighlighter::displayName(std::nullopt), QStringLiteral("Plain Text"));
}

TEST(LanguageCatalog, NamedTakesIdsOnly)
{
    ASSERT_TRUE(SyntaxLanguageCatalog::named(u"SWIFT"));
    EXPECT_EQ(SyntaxLanguageCatalog::named(u"SWIFT")->id(), QStringLiteral("swift"));
    EXPECT_FALSE(SyntaxLanguageCatalog::named(u"js"));
    EXPECT_FALSE(SyntaxLanguageCatalog::named(u"plaintext"));
    EXPECT_FALSE(SyntaxLanguageCatalog::named(u" swift"));
}

TEST(LanguageCatalog, TableAndAliases)
{
    const QStringList ids = SyntaxLanguageCatalog::identifiers();
    ASSERT_EQ(ids.size(), 65);
    EXPECT_EQ(ids.mid(0, 3), (QStringList{"swift", "python", "javascript"}));
    EXPECT_EQ(ids.mid(63), (QStringList{"tcl", "v"}));
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 65);

    // 91 unique aliases, each resolving to its own target (plain text for "gitignore").
    const auto& aliases = LanguageTable::aliases();
    EXPECT_EQ(aliases.size(), 91u);
    QSet<QString> seen;
    for (const auto& [alias, id] : aliases) {
        seen.insert(QString::fromLatin1(alias));
        EXPECT_EQ(SyntaxLanguageCatalog::language(QString::fromLatin1(alias)).id(), QString::fromLatin1(id)) << alias;
    }
    EXPECT_EQ(seen.size(), 91);

    const SyntaxLanguage& plain = SyntaxLanguageCatalog::plain();
    EXPECT_EQ(plain.displayName(), QStringLiteral("Plain Text"));
    EXPECT_TRUE(plain.keywords().isEmpty());
    EXPECT_EQ(plain.quotes(), QList<QChar>{u'"'});
    EXPECT_TRUE(plain.caseSensitive());
    EXPECT_FALSE(plain.keyValuePairs());
}

TEST(LanguageCatalog, WordCountsPerLanguage)
{
    struct Count {
        const char* id;
        qsizetype keywords;
        qsizetype builtins;
    };
    const Count counts[] = {
        {"swift", 82, 33},      {"python", 55, 0},     {"javascript", 76, 0}, {"typescript", 79, 0},
        {"json", 0, 3},         {"yaml", 0, 8},        {"toml", 0, 2},        {"html", 0, 0},
        {"css", 0, 0},          {"shell", 69, 0},      {"ruby", 39, 0},       {"go", 25, 35},
        {"rust", 38, 31},       {"java", 56, 0},       {"kotlin", 73, 0},     {"c", 40, 17},
        {"cpp", 87, 20},        {"objectivec", 45, 0}, {"sql", 70, 14},       {"php", 70, 0},
        {"dart", 65, 0},        {"lua", 23, 15},       {"perl", 37, 0},       {"r", 18, 0},
        {"haskell", 26, 19},    {"elixir", 34, 0},     {"erlang", 36, 0},     {"scala", 50, 0},
        {"dockerfile", 19, 0},  {"makefile", 19, 0},   {"ini", 0, 6},         {"diff", 0, 0},
        {"latex", 0, 0},        {"markdown", 0, 0},    {"mermaid", 36, 0},    {"graphviz", 21, 0},
        {"protobuf", 21, 15},   {"terraform", 16, 0},  {"nginx", 22, 0},      {"powershell", 32, 10},
        {"vim", 28, 0},         {"zig", 52, 18},       {"elm", 15, 17},       {"ocaml", 49, 0},
        {"clojure", 38, 0},     {"gdscript", 37, 15},  {"haml", 9, 0},        {"jinja", 26, 0},
        {"asm", 48, 35},        {"cobol", 29, 0},      {"fortran", 42, 0},    {"pascal", 51, 0},
        {"ada", 69, 0},         {"crystal", 58, 0},    {"nim", 70, 0},        {"julia", 35, 0},
        {"applescript", 30, 0}, {"arduino", 33, 18},   {"cmake", 28, 0},      {"nix", 16, 0},
        {"prisma", 13, 9},      {"scheme", 25, 0},     {"solidity", 56, 0},   {"tcl", 32, 0},
        {"v", 30, 19},
    };
    ASSERT_EQ(std::size(counts), SyntaxLanguageCatalog::all().size());
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        const SyntaxLanguage& language = SyntaxLanguageCatalog::all()[i];
        EXPECT_EQ(language.id(), QString::fromLatin1(counts[i].id));
        EXPECT_EQ(language.keywords().size(), counts[i].keywords) << counts[i].id;
        EXPECT_EQ(language.builtins().size(), counts[i].builtins) << counts[i].id;
        EXPECT_TRUE(language.escapes()) << counts[i].id;
        // The scanner looks words up through a 64-unit buffer.
        for (const QString& word : language.keywords() + language.builtins())
            EXPECT_LE(word.size(), 64) << counts[i].id;
    }
}

TEST(LanguageCatalog, RecordsCarryTheirSettings)
{
    const SyntaxLanguage& sql = SyntaxLanguageCatalog::sql();
    EXPECT_FALSE(sql.caseSensitive());
    EXPECT_EQ(sql.lineComments(), QStringList{"--"});
    EXPECT_EQ(sql.quotes(), (QList<QChar>{u'\'', u'"'}));

    const SyntaxLanguage& pascal = SyntaxLanguageCatalog::pascal();
    ASSERT_EQ(pascal.blockComments().size(), 2);
    EXPECT_EQ(pascal.blockComments()[1], (SyntaxLanguage::BlockComment{"(*", "*)"}));

    EXPECT_EQ(SyntaxLanguageCatalog::markdown().attributePrefixes(),
              (QList<QChar>{u'#', u'*', u'_', u'>', u'-', u'`'}));
    EXPECT_EQ(SyntaxLanguageCatalog::vim().lineComments(), QStringList{"\""});
    EXPECT_EQ(SyntaxLanguageCatalog::jinja().lineComments(), QStringList{"{#"});
    EXPECT_EQ(SyntaxLanguageCatalog::objectiveC().displayName(), QStringLiteral("Objective-C"));
    EXPECT_EQ(SyntaxLanguageCatalog::diff().dialect(), SyntaxLanguage::Dialect::diff);
    EXPECT_EQ(SyntaxLanguageCatalog::css().dialect(), SyntaxLanguage::Dialect::css);
    EXPECT_TRUE(SyntaxLanguageCatalog::json().keyValuePairs());

    // The case-blind languages are exactly these.
    QStringList caseBlind;
    for (const SyntaxLanguage& language : SyntaxLanguageCatalog::all()) {
        if (!language.caseSensitive())
            caseBlind.append(language.id());
    }
    EXPECT_EQ(caseBlind, (QStringList{"sql", "dockerfile", "powershell", "cobol", "fortran", "pascal", "ada",
                                      "applescript", "cmake"}));
}

TEST(LanguageCatalog, WordsFromText)
{
    EXPECT_EQ(SyntaxLanguageCatalog::words(u"  if else\n\tif  for\n"), (QStringList{"else", "for", "if"}));
    EXPECT_EQ(SyntaxLanguageCatalog::words(u"b a", {"c", "a"}), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(SyntaxLanguageCatalog::words(u" \n ").isEmpty());
}
