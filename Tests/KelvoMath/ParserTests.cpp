/*
 * Checks the path from formula text to tokens to a node tree, and the symbol data, without laying
 * out a formula. Most cases sit in one table whose rows are parsed in a given style, written out
 * as text by dump and compared with an expected string. Because that comparison is exact, a change
 * to dump's notation touches the whole expected column. The remaining tests look at the raw token
 * list, the search for unknown commands, and the lookup tables for symbols and for spacing between
 * atom classes.
 */
#include "TeXTestSupport.h"

#include <KelvoMath/TeXSymbolTable.h>

#include <gtest/gtest.h>

using namespace KelvoMath;
using KelvoMathTest::dump;

namespace {

// Square brackets in the expected text enclose a row, and suffixes such as :rm or :bin follow the
// glyph they qualify. A superscript is written before a subscript whatever the source order, so
// x_i^2 gives scripts(x^2:rm_i).
struct ParseCase {
    // UTF-16 text, so a character outside the basic plane counts as two units: the emoji row
    // expects two U+FFFD atoms.
    const char16_t* formula;
    // Decides where scripts of a large operator go: \sum_i gives scripts(...) when the parse
    // starts in text style and limits(...) in display style. A \displaystyle inside the formula
    // does not change that choice.
    TeXStyle style;
    // Malformed input has an expected tree too: x^2^3 keeps just the last superscript, and an
    // unclosed group ends with the formula.
    const char16_t* expected;
};

// One row per behaviour of the lexer, the parser core and the commands.
const ParseCase parseCases[] = {
    // Groups and unmatched braces
    {u"a}b", TeXStyle::text, u"[a]"},
    {u"{a", TeXStyle::text, u"[[a]]"},
    {u"{a}", TeXStyle::text, u"[[a]]"},
    // Scripts
    {u"x^", TeXStyle::text, u"[scripts(x^[])]"},
    {u"^2", TeXStyle::text, u"[2:rm]"},
    {u"x ^2", TeXStyle::text, u"[scripts(x^2:rm)]"},
    {u"b ^ 2 + x _ i", TeXStyle::text, u"[scripts(b^2:rm) +:bin scripts(x_i)]"},
    {u"x^2 y", TeXStyle::text, u"[scripts(x^2:rm) y]"},
    {u"x^2^3", TeXStyle::text, u"[scripts(x^3:rm)]"},
    {u"x^{2^3}", TeXStyle::text, u"[scripts(x^[scripts(2:rm^3:rm)])]"},
    {u"x_i^2", TeXStyle::text, u"[scripts(x^2:rm_i)]"},
    // Limits follow the starting style of the parse
    {u"\\sum\\limits_i", TeXStyle::text, u"[limits(op(∑,L)_i)]"},
    {u"\\sum_i", TeXStyle::text, u"[scripts(op(∑,L)_i)]"},
    {u"\\sum_i", TeXStyle::display, u"[limits(op(∑,L)_i)]"},
    {u"\\int_0^1", TeXStyle::display, u"[scripts(op(∫)^1:rm_0:rm)]"},
    {u"\\int\\limits_0", TeXStyle::display, u"[limits(op(∫)_0:rm)]"},
    {u"\\lim_{x\\to0}", TeXStyle::display, u"[limits(op(lim,L)_[x →:sym:rel 0:rm])]"},
    {u"\\displaystyle\\sum_i", TeXStyle::text, u"[display(scripts(op(∑,L)_i))]"},
    // The lexer
    {u"\\alpha b", TeXStyle::text, u"[α b]"},
    {u"\\alpha  b", TeXStyle::text, u"[α b]"},
    {u"x\\", TeXStyle::text, u"[x]"},
    {u"😀", TeXStyle::text, u"[\uFFFD \uFFFD]"},
    {u"50%", TeXStyle::text, u"[5:rm 0:rm %]"},
    {u"a~b", TeXStyle::text, u"[a space(0.25) b]"},
    {u"a-b*c'", TeXStyle::text, u"[a −:bin b ∗:bin c ′]"},
    // Environments
    {u"\\begin{matrix}a&b\\\\c\\end{matrix}", TeXStyle::text, u"[matrix:plain{[a] & [b] \\\\ [c]}]"},
    {u"\\begin{pmatrix}a\\\\\\end{pmatrix}", TeXStyle::text, u"[matrix:parenthesized{[a] \\\\ []}]"},
    {u"\\begin{array}{cc}1&2\\end{array}", TeXStyle::text, u"[matrix:aligned{[1:rm] & [2:rm]}]"},
    {u"\\begin{cases}x", TeXStyle::text, u"[matrix:cases{[x]}]"},
    {u"\\end{x} y", TeXStyle::text, u"[y]"},
    // Fractions, binomials and roots
    {u"\\frac{a}{b}", TeXStyle::text, u"[frac([a],[b])]"},
    {u"\\frac a", TeXStyle::text, u"[frac(a,[])]"},
    {u"\\frac12", TeXStyle::text, u"[frac(1:rm,2:rm)]"},
    {u"\\dfrac{a}{b}", TeXStyle::text, u"[dfrac([a],[b])]"},
    {u"\\binom{n}{k}", TeXStyle::text, u"[delim((|stack([n],[k])|))]"},
    {u"\\sqrt[3]{x}", TeXStyle::text, u"[root([3:rm],[x])]"},
    {u"\\sqrt x", TeXStyle::text, u"[sqrt(x)]"},
    // Delimiters
    {u"\\left( x \\right.", TeXStyle::text, u"[delim((|[x]|)]"},
    {u"\\left\\{ x \\right\\}", TeXStyle::text, u"[delim({|[x]|})]"},
    {u"\\left\\langle x \\right\\rangle", TeXStyle::text, u"[delim(⟨|[x]|⟩)]"},
    {u"\\left( x", TeXStyle::text, u"[delim((|[x]|)]"},
    {u"\\left\\foo x\\right)", TeXStyle::text, u"[delim(|[x]|))]"},
    {u"\\left[ x \\right]", TeXStyle::text, u"[delim([|[x]|])]"},
    {u"\\bigl( x \\bigr)", TeXStyle::text, u"[(:rm:open x ):rm:close]"},
    {u"\\Big\\| x", TeXStyle::text, u"[‖:rm:close x]"},
    // Bare brackets are drawn as themselves
    {u"[0,1]", TeXStyle::text, u"[[:open 0:rm ,:punct 1:rm ]:close]"},
    // Text and fonts
    {u"\\text{a  b}", TeXStyle::text, u"['a  b':rm]"},
    {u"\\text x", TeXStyle::text, u"['':rm x]"},
    {u"\\mathbb{R}", TeXStyle::text, u"[[R:bb]]"},
    {u"\\mathbf{\\sqrt{x}}", TeXStyle::text, u"[[sqrt([x])]]"},
    {u"\\mathrm{d}x^2", TeXStyle::text, u"[[d:rm] scripts(x^2:rm)]"},
    {u"\\operatorname{tr}", TeXStyle::text, u"[[t:rm r:rm]]"},
    // Decorations
    {u"\\hat{x}\\vec v", TeXStyle::text, u"[hat([x]) vector(v)]"},
    {u"\\overline{ab}", TeXStyle::text, u"[over([a b])]"},
    {u"\\underbrace{x}", TeXStyle::text, u"[[under([x]) ⏟:sym]]"},
    {u"\\phantom{x}+1", TeXStyle::text, u"[phantom([x]) +:bin 1:rm]"},
    // Unknown commands, spacing, escapes
    {u"\\foo", TeXStyle::text, u"[missing(\\foo)]"},
    {u"\\Sum", TeXStyle::text, u"[missing(\\Sum)]"},
    {u"a\\,b\\;c\\!d", TeXStyle::text, u"[a space(0.1667) b space(0.2778) c space(-0.1667) d]"},
    {u"a\\quad b", TeXStyle::text, u"[a space(1) b]"},
    {u"\\not=", TeXStyle::text, u"[≠:rel]"},
    {u"a\\not\\in B", TeXStyle::text, u"[a ∉:rm:rel B]"},
    {u"\\not", TeXStyle::text, u"[[missing(\\not) []]]"},
    {u"\\{\\}\\%\\$", TeXStyle::text, u"[{:rm }:rm %:rm $:rm]"},
    {u"a \\bmod b", TeXStyle::text, u"[a mod:rm:op b]"},
};

} // namespace

TEST(TeXParser, ParsesEdgeCasesAsTheTableSays)
{
    // EXPECT lets the loop go on after a mismatch, so one run reports each failing row, named by
    // its formula.
    for (const auto& row : parseCases) {
        const QString formula = QString::fromUtf16(row.formula);
        EXPECT_EQ(dump(TeXParser::parse(formula, row.style)), QString::fromUtf16(row.expected))
            << formula.toStdString();
    }
}

// Offsets count UTF-16 units from the start of the formula, and a command starts at its backslash.
TEST(TeXParser, LexerRecordsOffsetsAndSwallowsOneSpaceAfterACommand)
{
    using Kind = TeXToken::Kind;
    // Thirteen units once the C++ escapes are resolved: \alpha takes 0 to 5, the spaces 6 and 7, x
    // is at 8, the command \, at 9 and 10, ^ at 11 and { at 12.
    const auto tokens = TeXLexer(u"\\alpha  x\\,^{").run();
    // ASSERT, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[0], (TeXToken{Kind::command, QStringLiteral("alpha"), {}, 0}));
    EXPECT_EQ(tokens[1], (TeXToken{Kind::whitespace, {}, {}, 7})); // the second space
    EXPECT_EQ(tokens[2].character, QLatin1Char('x'));
    // A command named by a punctuation mark is one token, its text again without the backslash.
    EXPECT_EQ(tokens[3], (TeXToken{Kind::command, QStringLiteral(","), {}, 9}));
    EXPECT_EQ(tokens[4].kind, Kind::supMark);
    EXPECT_EQ(tokens[5].start, 12);
}

// Each true case hides the unknown command in a different kind of child, so a node type whose
// children are not searched shows up here.
TEST(TeXParser, ContainsMissingLooksEverywhereIncludingPhantoms)
{
    // A phantom draws nothing, yet an error inside it still counts.
    EXPECT_TRUE(TeXParser::parse(u"\\phantom{\\foo}", TeXStyle::text)->containsMissing());
    // The command sits in a denominator inside the second cell of a matrix row.
    EXPECT_TRUE(
        TeXParser::parse(u"\\begin{matrix}a&\\frac{1}{\\nope}\\end{matrix}", TeXStyle::text)->containsMissing());
    // Here it is the index of a root, itself inside a superscript.
    EXPECT_TRUE(TeXParser::parse(u"x^{\\sqrt[\\bad]{2}}", TeXStyle::text)->containsMissing());
    EXPECT_FALSE(TeXParser::parse(u"\\frac{\\alpha}{\\beta}+\\sum_i x_i", TeXStyle::text)->containsMissing());
    // An environment name nobody knows counts as an error too; "matrix" is known.
    EXPECT_TRUE(TeXParser::parse(u"\\begin{foo}a\\end{foo}", TeXStyle::text)->containsMissing());
    EXPECT_FALSE(TeXParser::parse(u"\\begin{matrix}a\\end{matrix}", TeXStyle::text)->containsMissing());
}

TEST(TeXSymbolTable, HoldsTheNamedSymbols)
{
    const auto& symbols = TeXSymbolTable::symbols();
    // Entries are keyed by name, so a name listed twice counts once; adding or removing a name
    // changes this number.
    EXPECT_EQ(symbols.size(), 291);

    // The delimiter list wins for the three arrows it shares with the relation arrows.
    const TeXSymbol uparrow = symbols.value(QStringLiteral("uparrow"));
    EXPECT_EQ(uparrow.glyph, QStringLiteral("↑"));
    EXPECT_EQ(uparrow.atomClass, TeXAtomClass::opening);
    EXPECT_EQ(uparrow.role, TeXFontRole::roman);

    // The key is the command name without its backslash: \| draws the double bar, \vert the single
    // one.
    EXPECT_EQ(symbols.value(QStringLiteral("|")).glyph, QStringLiteral("‖"));
    EXPECT_EQ(symbols.value(QStringLiteral("|")).atomClass, TeXAtomClass::closing);
    EXPECT_EQ(symbols.value(QStringLiteral("vert")).glyph, QStringLiteral("|"));
    EXPECT_EQ(symbols.value(QStringLiteral("vert")).atomClass, TeXAtomClass::opening);
    EXPECT_EQ(symbols.value(QStringLiteral("rangle")).atomClass, TeXAtomClass::closing);

    for (const char* name : {"bmod", "pmod"}) {
        const TeXSymbol entry = symbols.value(QString::fromLatin1(name));
        EXPECT_EQ(entry.glyph, QStringLiteral("mod")) << name; // pmod adds no parentheses
        // The class and the flag are independent. The class sets the spacing, while the unset flag
        // keeps mod an ordinary glyph node, mod:rm:op in the parse table, where lim becomes
        // op(lim,L).
        EXPECT_EQ(entry.atomClass, TeXAtomClass::largeOperator) << name;
        EXPECT_FALSE(entry.isLargeOperator) << name;
    }
    EXPECT_TRUE(symbols.value(QStringLiteral("lim")).isLargeOperator);
    EXPECT_TRUE(symbols.value(QStringLiteral("lim")).takesLimits);
    EXPECT_EQ(symbols.value(QStringLiteral("limsup")).glyph, QStringLiteral("lim sup"));
    EXPECT_TRUE(symbols.value(QStringLiteral("int")).isLargeOperator);
    // Hence \int_0^1 keeps its scripts at the side even in display style, unless \limits follows.
    EXPECT_FALSE(symbols.value(QStringLiteral("int")).takesLimits);
    // Given by code point because a combining mark is hard to read on its own in source.
    EXPECT_EQ(symbols.value(QStringLiteral("vec")).glyph, QString(QChar(0x20D7)));
    EXPECT_EQ(symbols.value(QStringLiteral("alpha")).role, TeXFontRole::italic);
    EXPECT_EQ(symbols.value(QStringLiteral("Gamma")).role, TeXFontRole::roman);
    EXPECT_EQ(TeXSymbolTable::closingDelimiters().size(), 8);
}

// The order of the pair matters: in a,b the gap of 3 mu comes after the comma and none before it.
TEST(TeXSymbolTable, SpacingBetweenClasses)
{
    using C = TeXAtomClass;
    struct Pair {
        C left, right;
        int mu;
    };
    // Two binaries in a row give 0 here, yet layout puts 4 mu between the signs of a--b: it treats
    // the second as ordinary before asking for the gap.
    const Pair pairs[] = {
        {C::ordinary, C::binary, 4},       {C::binary, C::ordinary, 4},
        {C::ordinary, C::relation, 5},     {C::relation, C::opening, 5},
        {C::binary, C::binary, 0},         {C::punctuation, C::ordinary, 3},
        {C::punctuation, C::binary, 0},    {C::largeOperator, C::relation, 5},
        {C::largeOperator, C::opening, 0}, {C::inner, C::closing, 0},
        {C::inner, C::inner, 3},           {C::closing, C::largeOperator, 3},
    };
    for (const auto& pair : pairs)
        EXPECT_EQ(TeXSymbolTable::spacing(pair.left, pair.right), pair.mu)
            << static_cast<int>(pair.left) << "," << static_cast<int>(pair.right);
}
