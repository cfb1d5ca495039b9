#include <Highlighter/SyntaxHighlighter.h>

#include <gtest/gtest.h>

using namespace Highlighter;
using Platform::TextRange;
using Platform::TextAttribute::font;
using Platform::TextAttribute::foregroundColor;

namespace {

SyntaxHighlighter highlighter(int tabWidth = 4)
{
    return SyntaxHighlighter(SyntaxPalette::light(), QFont(QStringLiteral("DejaVu Sans Mono"), 12), tabWidth);
}

QColor colorAt(const Platform::AttributedText& text, qsizetype position)
{
    return text.attributeAs<QColor>(foregroundColor, position).value_or(QColor());
}

} // namespace

TEST(SyntaxHighlighter, GivesNothingForPlainTextOrEmptyCode)
{
    const std::optional<QString> labels[] = {
        std::nullopt, QString(), QStringLiteral("plaintext"), QStringLiteral("gitignore"), QStringLiteral("klingon"),
    };
    for (const auto& label : labels)
        EXPECT_FALSE(highlighter().attributedCode(QStringLiteral("let x = 1"), label))
            << label.value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_FALSE(highlighter().attributedCode(QString(), QStringLiteral("swift")));
}

TEST(SyntaxHighlighter, ColoursEveryCharacterInOneFont)
{
    const SyntaxHighlighter h = highlighter();
    const QString code = QStringLiteral("func f() -> String { return \"s\" } // done\n");
    const auto result = h.attributedCode(code, QStringLiteral("Swift"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->string(), code);

    qsizetype covered = 0;
    result->forEachRun(result->fullRange(), [&](TextRange range, const Platform::TextAttributes& attributes) {
        EXPECT_EQ(range.location, covered);
        covered = range.end();
        EXPECT_EQ(attributes.get<QFont>(font), h.font);
        EXPECT_TRUE(attributes.get<QColor>(foregroundColor));
    });
    EXPECT_EQ(covered, code.size());

    const SyntaxPalette& palette = SyntaxPalette::light();
    EXPECT_EQ(colorAt(*result, code.indexOf(u"func")), palette.keyword);
    EXPECT_EQ(colorAt(*result, code.indexOf(u"f(")), palette.function);
    EXPECT_EQ(colorAt(*result, code.indexOf(u"String")), palette.type);
    EXPECT_EQ(colorAt(*result, code.indexOf(u"\"s\"") + 2), palette.string);
    EXPECT_EQ(colorAt(*result, code.indexOf(u"done")), palette.comment);
    EXPECT_EQ(colorAt(*result, code.indexOf(u"->")), palette.plain);
    EXPECT_EQ(colorAt(*result, code.size() - 1), palette.plain); // the closing line feed
}

TEST(SyntaxHighlighter, ExpandsTabsByCharacters)
{
    struct Case {
        int tabWidth;
        const char* code;
        const char* expanded;
    };
    const Case cases[] = {
        {4, "a\tb", "a   b"},
        {4, "\tb", "    b"},
        {4, "abcd\te", "abcd    e"},
        {4, "😀\tx", "😀   x"},                     // one emoji, two UTF-16 units, one column
        {4, "e\u0301\tx", "e\u0301   x"},         // a letter and its accent are one column
        {4, "x\n\ty\n\nz\t", "x\n    y\n\nz   "}, // lines apart; lines without tabs kept
        {2, "a\t\tb", "a   b"},
        {0, "a\tb", "a\tb"}, // no tab stops: tabs stay
        {-3, "a\tb", "a\tb"},
    };
    for (const Case& c : cases) {
        const auto result = highlighter(c.tabWidth).attributedCode(QString::fromUtf8(c.code), QStringLiteral("go"));
        ASSERT_TRUE(result) << c.code;
        EXPECT_EQ(result->string(), QString::fromUtf8(c.expanded)) << c.code;
        EXPECT_EQ(result->length(), QString::fromUtf8(c.expanded).size());
    }
}

TEST(SyntaxHighlighter, TokensFollowTheExpandedText)
{
    const auto result = highlighter().attributedCode(QStringLiteral("😀\tfunc"), QStringLiteral("swift"));
    ASSERT_TRUE(result);
    // "😀" is two units and one column, so "func" starts at unit 2 + 3 spaces.
    TextRange range;
    result->attributes(5, &range);
    EXPECT_EQ(range, (TextRange{5, 4}));
    EXPECT_EQ(colorAt(*result, 5), SyntaxPalette::light().keyword);
}

TEST(SyntaxPalette, ColoursAndAppearance)
{
    const SyntaxPalette& light = SyntaxPalette::light();
    const SyntaxPalette& dark = SyntaxPalette::dark();
    EXPECT_EQ(light.keyword, QColor::fromRgbF(0.61f, 0.13f, 0.58f));
    EXPECT_EQ(dark.deletion, QColor::fromRgbF(0.94f, 0.55f, 0.55f));
    EXPECT_EQ(light.number, light.constant);
    EXPECT_EQ(dark.number, dark.constant);
    EXPECT_EQ(light.color(SyntaxTokenKind::operatorSign), light.operatorSign);
    EXPECT_EQ(highlighter().color(SyntaxTokenKind::tag), light.tag);
    EXPECT_FALSE(light == dark);

    QPalette night;
    night.setColor(QPalette::Window, QColor(30, 30, 30));
    QPalette day;
    day.setColor(QPalette::Window, QColor(240, 240, 240));
    EXPECT_EQ(&SyntaxPalette::forAppearance(std::nullopt), &light);
    EXPECT_EQ(&SyntaxPalette::forAppearance(night), &dark);
    EXPECT_EQ(&SyntaxPalette::forAppearance(day), &light);
}
