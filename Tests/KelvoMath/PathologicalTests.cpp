#include <KelvoMath/LaTeXTypesetter.h>
#include <KelvoMath/TeXFontResolver.h>
#include <KelvoMath/TeXParser.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using namespace KelvoMath;

namespace {

QString repeated(const QString& piece, int times)
{
    return piece.repeated(times);
}

// The machine's metrics, counting what layout asks of them.
struct CountingMetrics final : TeXFontMetrics {
    TeXFont font(TeXFontRole role, qreal size, const QString& text) override
    {
        ++asked;
        return fonts.font(role, size, text);
    }
    TeXTextMeasure measure(const QString& text, const TeXFont& font) override
    {
        ++asked;
        return fonts.measure(text, font);
    }
    TeXFontResolver fonts;
    int asked = 0;
};

} // namespace

// Formulas come from notes: none of these may crash or overflow the stack. Anything nested
// beyond the parser's bound turns into one error mark, which is how the writer learns of it.
TEST(Pathological, DeepOrUnbalancedInputStaysBounded)
{
    const struct {
        const char* name;
        QString latex;
        bool tooDeep;
    } inputs[] = {
        {"open braces", repeated(QStringLiteral("{"), 10000), true},
        {"close braces", repeated(QStringLiteral("}"), 10000), false},
        {"nested braces",
         repeated(QStringLiteral("{"), 10000) + QStringLiteral("x") + repeated(QStringLiteral("}"), 10000), true},
        {"fractions", repeated(QStringLiteral("\\frac{1}{"), 5000) + QStringLiteral("x"), true},
        {"fractions without braces", repeated(QStringLiteral("\\frac1"), 5000), true},
        {"roots", repeated(QStringLiteral("\\sqrt{"), 5000), true},
        {"root indices", repeated(QStringLiteral("\\sqrt["), 5000), true},
        {"superscripts", repeated(QStringLiteral("x^{"), 5000), true},
        {"bare scripts", repeated(QStringLiteral("x^"), 5000), false},
        {"left delimiters", repeated(QStringLiteral("\\left("), 5000), true},
        {"braced delimiters", QStringLiteral("\\left") + repeated(QStringLiteral("{"), 10000) + QStringLiteral("(x"),
         false},
        {"environments", repeated(QStringLiteral("\\begin{pmatrix}"), 3000), true},
        {"styles", repeated(QStringLiteral("\\displaystyle"), 5000) + QStringLiteral("x"), true},
        {"accents", repeated(QStringLiteral("\\hat"), 5000) + QStringLiteral("x"), true},
        {"brackets", repeated(QStringLiteral("["), 10000), false},
        {"row breaks", repeated(QStringLiteral("\\\\&"), 10000), false},
        {"backslashes", repeated(QStringLiteral("\\"), 10001), false},
    };
    const LaTeXTypesetter typesetter;
    for (const auto& input : inputs) {
        const TeXNodePtr node = TeXParser::parse(input.latex, TeXStyle::display);
        EXPECT_EQ(node->containsMissing(), input.tooDeep) << input.name;
        const auto rendered = typesetter.render(input.latex, true); // lays out and measures
        if (rendered) {
            EXPECT_EQ(rendered->isError, input.tooDeep) << input.name;
            rendered->image(1); // draws, or gives a null image when too large
        }
    }
}

TEST(Pathological, NestingUpToTheBoundIsKept)
{
    const int depth = TeXParser::maximumDepth / 2; // a fraction takes two levels: command and group
    const QString formula = repeated(QStringLiteral("\\frac{1}{"), depth - 1) + QStringLiteral("x")
                            + repeated(QStringLiteral("}"), depth - 1);
    const auto rendered = LaTeXTypesetter{}.render(formula, true);
    ASSERT_TRUE(rendered);
    EXPECT_FALSE(rendered->isError);
    EXPECT_FALSE(rendered->image(1).isNull());
}

TEST(Pathological, RandomTokenSoupNeverFails)
{
    const QStringList pieces = {
        QStringLiteral("{"),
        QStringLiteral("}"),
        QStringLiteral("["),
        QStringLiteral("]"),
        QStringLiteral("^"),
        QStringLiteral("_"),
        QStringLiteral("&"),
        QStringLiteral("\\\\"),
        QStringLiteral(" "),
        QStringLiteral("x"),
        QStringLiteral("\\frac"),
        QStringLiteral("\\sqrt"),
        QStringLiteral("\\left"),
        QStringLiteral("\\right"),
        QStringLiteral("\\begin{cases}"),
        QStringLiteral("\\end{cases}"),
        QStringLiteral("\\begin"),
        QStringLiteral("\\end"),
        QStringLiteral("\\text{"),
        QStringLiteral("\\hat"),
        QStringLiteral("\\sum"),
        QStringLiteral("\\limits"),
        QStringLiteral("\\big"),
        QStringLiteral("\\!"),
        QStringLiteral("\\foo"),
        QStringLiteral("("),
        QStringLiteral("|"),
        QStringLiteral("\\"),
        QString(QChar(0xD83D)),
        QStringLiteral("\\overbrace"),
        QStringLiteral("\\phantom"),
        QStringLiteral("\\binom"),
        QStringLiteral("\\mathbb"),
        QStringLiteral("\\displaystyle"),
        QStringLiteral("."),
    };
    QRandomGenerator random(20261212);
    const LaTeXTypesetter typesetter{12, Qt::black, Qt::red, 1};
    for (int run = 0; run < 300; ++run) {
        QString formula;
        const int length = random.bounded(1, 120);
        for (int i = 0; i < length; ++i)
            formula += pieces[random.bounded(pieces.size())];
        const auto rendered = typesetter.render(formula, run % 2 == 0);
        if (rendered) {
            EXPECT_GT(rendered->size.width(), 0.5) << formula.toStdString();
            EXPECT_GE(rendered->baselineOffset, 1) << formula.toStdString();
        }
    }
}

// Too wide for any image: nothing to show (its box is not kept). Wide enough
// for an image only at the plain density: a null image at a denser one.
TEST(Pathological, AFormulaTooWideForAnImageGivesNothingOrANullImage)
{
    EXPECT_FALSE(LaTeXTypesetter{}.render(repeated(QStringLiteral("a+"), 20000) + QStringLiteral("a"), false));
    const auto rendered = LaTeXTypesetter{}.render(repeated(QStringLiteral("a+"), 1200) + QStringLiteral("a"), false);
    ASSERT_TRUE(rendered);
    ASSERT_GT(rendered->size.width(), 32767 / 2);
    ASSERT_LE(rendered->size.width(), LaTeXTypesetter::largestSide);
    EXPECT_TRUE(rendered->image(2).isNull()); // the raster painter cannot address it
    EXPECT_FALSE(rendered->image(1).isNull());
}

// A page of prose between maths delimiters is not laid out at all: its box
// could not be drawn, and laying it out cost hundreds of megabytes. A formula
// at the bound is still typeset.
TEST(Pathological, TextLongerThanTheLongestFormulaIsNotLaidOut)
{
    const QString prose = repeated(QStringLiteral("word "), LaTeXTypesetter::longestSource / 5 + 1);
    CountingMetrics metrics;
    EXPECT_FALSE(LaTeXTypesetter{}.render(prose, true, metrics));
    EXPECT_EQ(metrics.asked, 0);

    const QString atTheBound = QStringLiteral("a") + repeated(QStringLiteral(" "), LaTeXTypesetter::longestSource - 2)
                               + QStringLiteral("b");
    EXPECT_TRUE(LaTeXTypesetter{}.render(atTheBound, false, metrics));
    EXPECT_GT(metrics.asked, 0);
}
