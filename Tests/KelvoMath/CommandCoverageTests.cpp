// Every command and environment the typesetter knows, each in a formula that
// uses it, typeset with the real fonts: none may come out as an error, lay
// out to nothing, or need a character no maths font has (it would draw as a
// box).
#include <KelvoMath/LaTeXTypesetter.h>
#include <KelvoMath/TeXFontResolver.h>
#include <KelvoMath/TeXParser.h>
#include <KelvoMath/TeXSymbolTable.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace KelvoMath;

namespace {

// The real fonts, noting every text no single font covers.
class CoverageMetrics final : public TeXFontMetrics {
public:
    QStringList uncovered;

    TeXFont font(TeXFontRole role, qreal size, const QString& text) override
    {
        TeXFont chosen = m_resolver.font(role, size, text);
        if (chosen.merging)
            uncovered << text;
        return chosen;
    }
    TeXTextMeasure measure(const QString& text, const TeXFont& font) override { return m_resolver.measure(text, font); }

private:
    TeXFontResolver m_resolver;
};

// What is wrong with the formula as typeset, or the empty text.
std::string fault(const QString& formula, bool display = false)
{
    CoverageMetrics metrics;
    LaTeXTypesetter typesetter;
    const auto rendered = typesetter.render(formula, display, metrics);
    if (!rendered)
        return "nothing drawn";
    if (rendered->isError)
        return "drawn as an error";
    if (!metrics.uncovered.isEmpty())
        return "no font has " + metrics.uncovered.join(u' ').toStdString();
    return {};
}

// The commands with arguments or effects of their own, one formula each.
const char16_t* const commandFormulas[] = {
    // Structure
    u"\\frac{a}{b}",
    u"\\dfrac{a}{b}",
    u"\\tfrac{a}{b}",
    u"\\binom{n}{k}",
    u"\\dbinom{n}{k}",
    u"\\tbinom{n}{k}",
    u"\\sqrt{x}",
    u"\\sqrt[3]{x}",
    u"\\left( x \\right)",
    u"\\left. x \\right|",
    u"\\sum\\limits_i x",
    u"\\int\\nolimits_0^1 x",
    u"a \\not= b",
    u"a \\not\\in B",
    u"x \\not< y",
    u"A \\not\\subset B",
    u"\\mathstrut x",
    u"\\relax x",
    u"a \\allowbreak b",
    u"\\end{matrix} x",
    // Decoration
    u"\\text{a b}",
    u"\\textrm{a}",
    u"\\textnormal{a}",
    u"\\mbox{a}",
    u"\\textup{a}",
    u"\\operatorname{tr} A",
    u"\\mathrm{d}x",
    u"\\mathbf{v}",
    u"\\boldsymbol{\\alpha}",
    u"\\bm{x}",
    u"\\mathit{x}",
    u"\\mathbb{R}",
    u"\\mathcal{L}",
    u"\\mathfrak{g}",
    u"\\mathsf{x}",
    u"\\mathtt{x}",
    u"\\mathnormal{x}",
    u"\\overline{ab}",
    u"\\underline{ab}",
    u"\\overbrace{ab}",
    u"\\underbrace{ab}",
    u"\\hat{x}",
    u"\\widehat{xy}",
    u"\\check{x}",
    u"\\tilde{x}",
    u"\\widetilde{xy}",
    u"\\acute{x}",
    u"\\grave{x}",
    u"\\dot{x}",
    u"\\ddot{x}",
    u"\\breve{x}",
    u"\\bar{x}",
    u"\\vec{v}",
    u"\\phantom{x}y",
    u"\\hphantom{x}y",
    u"\\vphantom{x}y",
    u"\\displaystyle{\\sum x}",
    u"\\textstyle{x}",
    u"\\scriptstyle{x}",
    u"\\scriptscriptstyle{x}",
    // Spacing and escaped characters
    u"a\\quad b",
    u"a\\qquad b",
    u"a\\enspace b",
    u"a\\enskip b",
    u"a\\thinspace b",
    u"a\\,b",
    u"a\\medspace b",
    u"a\\:b",
    u"a\\>b",
    u"a\\thickspace b",
    u"a\\;b",
    u"a\\!b",
    u"a\\ b",
    u"\\{",
    u"\\}",
    u"\\%",
    u"\\&",
    u"\\_",
    u"\\#",
    u"\\$",
    u"\\big( x",
    u"\\Big( x",
    u"\\bigg( x",
    u"\\Bigg( x",
    u"\\bigl( x",
    u"\\Bigl( x",
    u"\\biggl( x",
    u"\\Biggl( x",
    u"x \\bigr)",
    u"x \\Bigr)",
    u"x \\biggr)",
    u"x \\Biggr)",
};

const char16_t* const environments[] = {
    u"matrix", u"pmatrix", u"matrix*", u"bmatrix", u"Bmatrix",  u"vmatrix", u"Vmatrix", u"cases",       u"aligned",
    u"align",  u"align*",  u"split",   u"array",   u"gathered", u"gather",  u"gather*", u"smallmatrix",
};

} // namespace

TEST(TeXCommandCoverage, EveryCommandTypesets)
{
    for (const char16_t* formula : commandFormulas) {
        const QString text = QString::fromUtf16(formula);
        for (const bool display : {false, true})
            EXPECT_EQ(fault(text, display), "") << text.toStdString() << (display ? " (display)" : "");
    }
}

TEST(TeXCommandCoverage, EveryNamedSymbolTypesets)
{
    QStringList names = TeXSymbolTable::symbols().keys();
    std::sort(names.begin(), names.end());
    for (const QString& name : names) {
        // After "a" and before "b", so that a relation or operator has both
        // sides; a delimiter name stands on its own too.
        const QString formula = QStringLiteral("a \\") + name + QStringLiteral(" b");
        EXPECT_EQ(fault(formula), "") << formula.toStdString();
    }
}

TEST(TeXCommandCoverage, EveryEnvironmentTypesets)
{
    for (const char16_t* environment : environments) {
        const QString name = QString::fromUtf16(environment);
        const QString columns = name == u"array" ? QStringLiteral("{cc}") : QString();
        const QString formula = QStringLiteral("\\begin{%1}%2a & b \\\\ c & d\\end{%1}").arg(name, columns);
        EXPECT_EQ(fault(formula, true), "") << formula.toStdString();
    }
}

TEST(TeXCommandCoverage, NotNegatesTheRelationAfterIt)
{
    // The precomposed negation where Unicode has one, an overstruck glyph
    // otherwise; what cannot be struck through is an error, never dropped.
    struct Row {
        const char16_t* formula;
        const char16_t* glyph; // the negated atom's text, or none for an error
    };
    const Row rows[] = {
        {u"a \\not\\in B", u"\u2209"},
        {u"a \\not= b", u"\u2260"},
        {u"x \\not< y", u"\u226E"},
        {u"A \\not\\subset B", u"\u2284"},
        {u"a \\not{\\equiv} b", u"\u2262"},
        {u"a \\not\\mapsto b", u"\u21A6\u0338"},
        {u"a \\not", nullptr},
        {u"a \\not{bc}", nullptr},
    };
    for (const Row& row : rows) {
        const QString formula = QString::fromUtf16(row.formula);
        const TeXNodePtr parsed = TeXParser::parse(formula, TeXStyle::text);
        EXPECT_EQ(parsed->containsMissing(), row.glyph == nullptr) << formula.toStdString();
        if (!row.glyph)
            continue;
        const auto& children = parsed->as<TeXNode::Row>()->children;
        ASSERT_EQ(children.size(), 3u) << formula.toStdString();
        const auto* negated = children[1]->as<TeXNode::Atom>();
        ASSERT_TRUE(negated) << formula.toStdString();
        EXPECT_EQ(negated->glyph, QString::fromUtf16(row.glyph)) << formula.toStdString();
        EXPECT_EQ(negated->atomClass, TeXAtomClass::relation) << formula.toStdString();
        EXPECT_EQ(fault(formula), "") << formula.toStdString();
    }
}
