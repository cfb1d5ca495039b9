#include "TeXTestSupport.h"

#include <KelvoMath/LaTeXTypesetter.h>

#include <gtest/gtest.h>

using namespace KelvoMath;
using KelvoMathTest::FakeFontMetrics;
using KelvoMathTest::groups;

namespace {

// Font size 10: an atom is 5 wide, 7 high and 2 deep at text size.
class LayoutTest : public testing::Test {
protected:
    TeXBox layout(const QString& formula, TeXStyle style = TeXStyle::text)
    {
        TeXLayoutEngine engine(metrics, 10, std::nullopt, Qt::red);
        return engine.layout(*TeXParser::parse(formula, style), style);
    }
    // The first child of a formula's top row.
    TeXBox first(const QString& formula, TeXStyle style = TeXStyle::text)
    {
        return *groups(layout(formula, style)).at(0).box;
    }
    static std::vector<qreal> xs(const TeXBox& box)
    {
        std::vector<qreal> result;
        for (const auto& placed : groups(box))
            result.push_back(placed.dx);
        return result;
    }
    static const TeXItem::Scaled& scaledIn(const TeXBox& box)
    {
        return std::get<TeXItem::Scaled>(box.items.at(0).value);
    }

    FakeFontMetrics metrics;
};

void expectXs(const std::vector<qreal>& actual, std::vector<qreal> expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "child " << i;
}

constexpr qreal mu = 10.0 / 18.0; // at font size 10

} // namespace

TEST_F(LayoutTest, SpacesAtomsByClass)
{
    expectXs(xs(layout(u"a+b"_qs)), {0, 5 + 4 * mu, 10 + 8 * mu});
    expectXs(xs(layout(u"+b"_qs)), {0, 5});      // a leading plus is a sign
    expectXs(xs(layout(u"(+b"_qs)), {0, 5, 10}); // so is one after an opening
    expectXs(xs(layout(u"a--b"_qs)), {0, 5 + 4 * mu, 10 + 8 * mu, 15 + 8 * mu});
    expectXs(xs(layout(u"a=b"_qs)), {0, 5 + 5 * mu, 10 + 10 * mu});
    expectXs(xs(layout(u"a,b"_qs)), {0, 5, 10 + 3 * mu});
    expectXs(xs(layout(u"a\\!b"_qs)), {0, 5, 5}); // negative space takes no room
    expectXs(xs(layout(u"a\\quad b"_qs)), {0, 5, 15});
    // In script style the gaps (and atoms) are 0.7 times as wide.
    expectXs(xs(first(u"\\scriptstyle{a+b}"_qs)), {0, 0.7 * (5 + 4 * mu), 0.7 * (10 + 8 * mu)});
    EXPECT_NEAR(layout(u"a+b"_qs).width, 15 + 8 * mu, 1e-9);
}

TEST_F(LayoutTest, FractionGapsAndRule)
{
    // Display style: parts in text style, gap 0.16 × size, rule 0.06 × size on the baseline.
    const TeXBox fraction = first(u"\\frac{1}{2}"_qs, TeXStyle::display);
    const auto& rule = std::get<TeXItem::Rule>(fraction.items.at(0).value).rect;
    EXPECT_EQ(rule, QRectF(0, 0, 6.2, 0.6));
    const auto parts = groups(fraction);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NEAR(parts[0].dx, 0.6, 1e-9);
    EXPECT_NEAR(parts[0].dy, 0.6 + 1.6 + 2, 1e-9);
    EXPECT_NEAR(parts[1].dy, -(1.6 + 7), 1e-9);
    EXPECT_NEAR(parts[0].box->width, 5, 1e-9);
    EXPECT_NEAR(fraction.height, 7 + 2 + 1.6 + 0.6, 1e-9);
    EXPECT_NEAR(fraction.depth, 7 + 2 + 1.6, 1e-9);

    // Text style: parts at script size, gap 0.12 × size.
    const TeXBox inText = first(u"\\frac{1}{2}"_qs);
    EXPECT_NEAR(groups(inText)[0].box->width, 3.5, 1e-9);
    EXPECT_NEAR(groups(inText)[1].dy, -(1.2 + 4.9), 1e-9);

    // In a superscript: parts at script size, rule 0.06 × 0.7 × size thick.
    const TeXBox scripts = first(u"x^{\\frac{1}{2}}"_qs);
    const TeXBox nested = *groups(*groups(scripts).at(1).box).at(0).box;
    EXPECT_NEAR(std::get<TeXItem::Rule>(nested.items.at(0).value).rect.height(), 0.06 * 7, 1e-9);
    EXPECT_NEAR(groups(nested)[0].box->width, 3.5, 1e-9);
    EXPECT_NEAR(groups(nested)[1].dy, -(0.12 * 7 + 4.9), 1e-9);
}

TEST_F(LayoutTest, ScriptsAtTheSide)
{
    const TeXBox box = first(u"x^2_i"_qs);
    const auto parts = groups(box);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_NEAR(parts[1].dx, 5.3, 1e-9); // both scripts start at the same place
    EXPECT_NEAR(parts[2].dx, 5.3, 1e-9);
    EXPECT_NEAR(parts[1].dy, 4.2, 1e-9); // max(7 − 3.5, 0.42 × 10)
    EXPECT_NEAR(parts[2].dy, -(0.6 * 4.9 + 2), 1e-9);
    EXPECT_NEAR(box.width, 5.3 + 3.5, 1e-9);
    EXPECT_NEAR(box.height, 4.2 + 4.9, 1e-9);
    EXPECT_NEAR(parts[1].box->height, 4.9, 1e-9); // script size 7
    // Scripts of scripts are at script-script size.
    const TeXBox nested = *groups(first(u"x^{y^z}"_qs))[1].box; // the row {y^z}
    const TeXBox yz = *groups(nested)[0].box;
    EXPECT_NEAR(groups(yz)[1].box->width, 2.5, 1e-9);
}

TEST_F(LayoutTest, LimitsAboveAndBelowInDisplayStyleOnly)
{
    const TeXBox display = first(u"\\sum_{i=1}^n"_qs, TeXStyle::display);
    const auto parts = groups(display);
    ASSERT_EQ(parts.size(), 3u);
    const qreal operatorWidth = 0.5 * 14.5;              // drawn at 1.45 times the size
    const qreal lowerWidth = 3 * 3.5 + 2 * 5 * 0.7 * mu; // relation gaps at script size
    EXPECT_NEAR(display.width, lowerWidth, 1e-9);
    EXPECT_NEAR(parts[0].dx, (lowerWidth - operatorWidth) / 2, 1e-9);
    EXPECT_NEAR(parts[1].dx, (lowerWidth - 3.5) / 2, 1e-9); // n centred above
    EXPECT_NEAR(parts[1].dy, 0.7 * 14.5 + 1.8 + 1.4, 1e-9);
    EXPECT_NEAR(parts[2].dx, 0, 1e-9); // i=1 centred below
    EXPECT_NEAR(parts[2].dy, -(0.2 * 14.5 + 1.8 + 4.9), 1e-9);
    EXPECT_TRUE(metrics.requestedFonts.contains(u"symbol@14.5"_qs));

    const auto side = groups(first(u"\\sum_{i=1}^n"_qs));
    EXPECT_NEAR(side[1].dx, 5.3, 1e-9); // text style: both at the right
    EXPECT_NEAR(side[2].dx, 5.3, 1e-9);
}

TEST_F(LayoutTest, NamedOperatorsTakeTheFormulasSize)
{
    // "det" is a word at the formula's size in every style, upright; only a
    // symbol operator grows in display style.
    for (const TeXStyle style : {TeXStyle::text, TeXStyle::display}) {
        metrics.requestedFonts.clear();
        EXPECT_NEAR(first(u"\\det A"_qs, style).width, 15, 1e-9);
        EXPECT_TRUE(metrics.requestedFonts.contains(u"roman@10"_qs));
        EXPECT_FALSE(metrics.requestedFonts.contains(u"symbol@14.5"_qs));
    }
    const auto limits = groups(first(u"\\lim_{n}"_qs, TeXStyle::display));
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_NEAR(limits[0].box->width, 15, 1e-9);
    EXPECT_NEAR(first(u"\\sum"_qs, TeXStyle::display).width, 0.5 * 14.5, 1e-9);
}

TEST_F(LayoutTest, DelimitersStretchButNeverShrink)
{
    // The parenthesis ink is 9 high (0.9 × size); an empty body asks for only 2.
    const TeXBox empty = first(u"\\left(\\right)"_qs);
    const auto open = groups(empty).at(0);
    EXPECT_DOUBLE_EQ(scaledIn(*open.box).scaleY, 1);
    EXPECT_DOUBLE_EQ(scaledIn(*open.box).scaleX, 1);

    // x asks for 7 + 2 + 0.2 × 10 = 11.
    const TeXBox around = first(u"\\left( x \\right)"_qs);
    const auto pieces = groups(around);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_NEAR(scaledIn(*pieces[0].box).scaleY, 11.0 / 9.0, 1e-9);
    EXPECT_NEAR(pieces[1].dx, 5 * 11.0 / 9.0 + 0.5, 1e-9); // padding 0.05 × size
    // Middles line up: the body's middle is (7 − 2) / 2.
    const qreal middle = pieces[0].dy + (pieces[0].box->height - pieces[0].box->depth) / 2;
    EXPECT_NEAR(middle, 2.5, 1e-9);

    // A tall body: at most 1.25 times as wide.
    const TeXBox tall = first(u"\\left( \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right)"_qs, TeXStyle::display);
    const auto& scaled = scaledIn(*groups(tall).at(0).box);
    EXPECT_GT(scaled.scaleY, 2);
    EXPECT_DOUBLE_EQ(scaled.scaleX, 1.25);
}

TEST_F(LayoutTest, RadicalScalesTheSurdToItsBody)
{
    const TeXBox root = first(u"\\sqrt{x}"_qs);
    const qreal scale = (7 + 2 + 1 + 0.5) / 9.0; // body + clearance + rule over the surd's ink
    const auto& surd = *groups(root).at(0).box;
    EXPECT_NEAR(scaledIn(surd).scaleX, scale, 1e-9);
    EXPECT_NEAR(scaledIn(surd).scaleY, scale, 1e-9);
    const qreal bodyX = 0.92 * 5 * scale;
    EXPECT_NEAR(groups(root).at(1).dx, bodyX, 1e-9);
    const auto& rule = std::get<TeXItem::Rule>(root.items.at(2).value).rect;
    EXPECT_NEAR(rule.x(), bodyX, 1e-9);
    EXPECT_NEAR(rule.y(), 8, 1e-9);
    EXPECT_NEAR(rule.width(), 5.4, 1e-9);
    EXPECT_NEAR(rule.height(), 0.5, 1e-9);
    EXPECT_NEAR(root.width, bodyX + 5 + 0.6, 1e-9);
    EXPECT_NEAR(root.height, std::max(9 * scale, 8.5), 1e-9);

    // A tiny body still gets at least half a surd; the index is set at script-script size.
    const TeXBox indexed = first(u"\\sqrt[3]{}"_qs);
    EXPECT_NEAR(scaledIn(*groups(indexed).at(0).box).scaleY, 0.5, 1e-9);
    EXPECT_NEAR(groups(indexed).at(2).box->width, 2.5, 1e-9);
}

TEST_F(LayoutTest, AccentsWidenToTheirBaseAndCentre)
{
    // The accent is set at 0.6 × size: its ink is 3 wide and 5.4 high.
    const TeXBox hat = first(u"\\hat{x}"_qs);
    const auto parts = groups(hat);
    EXPECT_NEAR(scaledIn(*parts[1].box).scaleX, 5.0 / 3.0, 1e-9);
    EXPECT_NEAR(parts[1].dx, 0, 1e-9);
    EXPECT_NEAR(parts[1].dy, 7 + 0.8, 1e-9);
    EXPECT_NEAR(hat.height, 7 + 0.8 + 5.4, 1e-9);

    const TeXBox wide = first(u"\\hat{xyz}"_qs);
    EXPECT_NEAR(scaledIn(*groups(wide)[1].box).scaleX, 2.2, 1e-9); // at most 2.2 times
    EXPECT_NEAR(groups(wide)[1].dx, (15 - 6.6) / 2, 1e-9);

    metrics.overrides.insert(u"i"_qs, {0.2, 0, 0, 0.2, 0.7});
    const TeXBox narrow = first(u"\\hat{i}"_qs);
    EXPECT_DOUBLE_EQ(scaledIn(*groups(narrow)[1].box).scaleX, 1); // keeps its own width
    EXPECT_NEAR(narrow.width, 3, 1e-9);
    EXPECT_NEAR(groups(narrow)[1].dx, (2 - 3) / 2.0, 1e-9);
}

TEST_F(LayoutTest, PhantomTakesRoomAndDrawsNothing)
{
    const TeXBox box = layout(u"\\phantom{x}+1"_qs);
    const auto parts = groups(box);
    EXPECT_TRUE(parts[0].box->items.empty());
    EXPECT_NEAR(parts[0].box->width, 5, 1e-9);
    EXPECT_NEAR(parts[0].box->height, 7, 1e-9);
    expectXs(xs(box), {0, 5 + 4 * mu, 10 + 8 * mu}); // the plus stays binary
}

TEST_F(LayoutTest, BarsAndMissingCommands)
{
    const TeXBox over = first(u"\\overline{x}"_qs);
    EXPECT_EQ(std::get<TeXItem::Rule>(over.items.at(1).value).rect, QRectF(0, 8, 5, 0.5));
    EXPECT_NEAR(over.height, 8.5, 1e-9);
    const TeXBox under = first(u"\\underline{x}"_qs);
    EXPECT_EQ(std::get<TeXItem::Rule>(under.items.at(1).value).rect, QRectF(0, -3.5, 5, 0.5));
    EXPECT_NEAR(under.depth, 3.5, 1e-9);

    const TeXBox missing = first(u"\\foo"_qs);
    const auto& glyph = std::get<TeXItem::Glyph>(missing.items.at(0).value);
    EXPECT_EQ(glyph.text, u"\\foo"_qs);
    EXPECT_EQ(glyph.font.family, u"Fake-monospace"_qs);
    EXPECT_DOUBLE_EQ(glyph.font.size, 8.5);
    EXPECT_EQ(glyph.color, QColor(Qt::red));
}

TEST_F(LayoutTest, CasesAlignAlternatingColumnsWithAnOpeningBraceOnly)
{
    // Cells: [x] 5 wide, [y>0] and [y≤0] 15 + 10 mu, [−x] 10 (the leading minus is a sign).
    const TeXBox cases = first(u"\\begin{cases}x&y>0\\\\-x&y\\le0\\end{cases}"_qs);
    const auto pieces = groups(cases);
    ASSERT_EQ(pieces.size(), 2u);                                // the brace and the body
    EXPECT_NEAR(pieces[1].dx, pieces[0].box->width + 1.8, 1e-9); // padding 0.18 × size
    const auto cells = groups(*pieces[1].box);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_NEAR(cells[0].dx, 5, 1e-9); // right-aligned in a column 10 wide
    EXPECT_NEAR(cells[2].dx, 0, 1e-9);
    EXPECT_NEAR(cells[1].dx, 10 + 8, 1e-9); // left-aligned after a gap of 0.8 × size
    EXPECT_NEAR(cells[3].dx, 10 + 8, 1e-9);
    EXPECT_NEAR(cells[2].dy, -(2 + 3.5 + 7), 1e-9);
}

TEST_F(LayoutTest, AlignedLinesUpRelationsWithoutDelimiters)
{
    const TeXBox aligned = first(u"\\begin{aligned}ab&=b\\\\c&=d\\end{aligned}"_qs);
    const auto cells = groups(aligned);
    ASSERT_EQ(cells.size(), 4u); // the body itself, unwrapped
    EXPECT_NEAR(cells[0].dx, 0, 1e-9);
    EXPECT_NEAR(cells[2].dx, 5, 1e-9); // right-aligned left parts
    EXPECT_NEAR(cells[1].dx, 10 + 8, 1e-9);
    EXPECT_NEAR(cells[3].dx, 10 + 8, 1e-9);
    EXPECT_NEAR(aligned.width, 18 + 10 + 5 * mu, 1e-9);
}

TEST_F(LayoutTest, MatrixGridAndAnEmptyLastRow)
{
    const TeXBox matrix = first(u"\\begin{pmatrix}1&2\\\\3&4\\end{pmatrix}"_qs);
    const auto pieces = groups(matrix);
    ASSERT_EQ(pieces.size(), 3u);
    const auto cells = groups(*pieces[1].box);
    EXPECT_NEAR(cells[1].dx - cells[0].dx, 5 + 10, 1e-9); // column gap of one size
    EXPECT_NEAR(cells[2].dy, -(2 + 3.5 + 7), 1e-9);       // row gap 0.35 × size
    const qreal target = 7 + (2 + 3.5 + 7 + 2) + 2;
    EXPECT_NEAR(scaledIn(*pieces[0].box).scaleY, target / 9.0, 1e-9);

    // A row break before the end adds a row of height and depth 0 that still adds a gap.
    const TeXBox trailing = first(u"\\begin{matrix}a\\\\\\end{matrix}"_qs);
    EXPECT_NEAR(trailing.height, 7, 1e-9);
    EXPECT_NEAR(trailing.depth, 2 + 3.5, 1e-9);

    // A short row leaves its missing cells empty.
    const TeXBox ragged = first(u"\\begin{matrix}a&b&c\\\\d\\end{matrix}"_qs);
    EXPECT_EQ(groups(ragged).size(), 4u);
    EXPECT_NEAR(ragged.width, 3 * 5 + 2 * 10, 1e-9);

    // smallmatrix: script-style cells, rows 0.15 × size apart.
    const TeXBox small = first(u"\\begin{smallmatrix}a\\\\b\\end{smallmatrix}"_qs);
    EXPECT_NEAR(groups(small)[0].box->width, 3.5, 1e-9);
    EXPECT_NEAR(groups(small)[1].dy, -(1.4 + 1.5 + 4.9), 1e-9);

    // Inside a superscript the gaps use the script size but the cells stay in text style.
    const TeXBox raised = first(u"x^{\\begin{matrix}a&b\\end{matrix}}"_qs);
    const TeXBox inner = *groups(*groups(raised)[1].box)[0].box;
    EXPECT_NEAR(groups(inner)[1].dx, 5 + 7, 1e-9);
}

TEST_F(LayoutTest, BinomialIsAStackWithoutRule)
{
    const TeXBox binomial = first(u"\\binom{n}{k}"_qs, TeXStyle::display);
    const TeXBox stack = *groups(binomial).at(1).box;
    EXPECT_EQ(stack.items.size(), 2u); // no rule
    const qreal total = 9 + 1.2 + 9;
    EXPECT_NEAR(stack.height, 2.5 + total / 2, 1e-9);
    EXPECT_NEAR(stack.depth, total - stack.height, 1e-9);
}

namespace {

// What a box draws, flattened: "glyph role x,y" per glyph and "rule x,y w×h"
// per rule, at absolute positions (y up), in drawing order.
void flatten(const TeXBox& box, QPointF at, QPointF scale, QStringList& into)
{
    const auto number = [](qreal value) { return QString::number(value, 'g', 4); };
    for (const TeXItem& item : box.items) {
        if (const auto* glyph = std::get_if<TeXItem::Glyph>(&item.value)) {
            into << QStringLiteral("%1 %2 %3,%4")
                        .arg(glyph->text, glyph->font.family.mid(5), number(at.x()), number(at.y()));
        } else if (const auto* rule = std::get_if<TeXItem::Rule>(&item.value)) {
            into << QStringLiteral("rule %1,%2 %3×%4")
                        .arg(number(at.x() + rule->rect.x() * scale.x()), number(at.y() + rule->rect.y() * scale.y()),
                             number(rule->rect.width() * scale.x()), number(rule->rect.height() * scale.y()));
        } else if (const auto* group = std::get_if<TeXItem::Group>(&item.value)) {
            flatten(*group->box, at + QPointF(group->dx * scale.x(), group->dy * scale.y()), scale, into);
        } else if (const auto* scaled = std::get_if<TeXItem::Scaled>(&item.value)) {
            flatten(*scaled->box, at, QPointF(scale.x() * scaled->scaleX, scale.y() * scaled->scaleY), into);
        }
    }
}

QString drawn(const TeXBox& box)
{
    QStringList items;
    flatten(box, {}, {1, 1}, items);
    return items.join(QStringLiteral(" | "));
}

} // namespace

// Formulas as notes write them, by the boxes drawn at font size 10: spaces
// inside a formula do not end a script (TeX ignores them), digits are upright,
// a tie is a space, and an environment the typesetter does not know is laid
// out as a plain matrix but marked as an error.
TEST_F(LayoutTest, FormulasAsNotesWriteThem)
{
    const struct {
        const char16_t* formula;
        const char16_t* sameAs; // laid out exactly like this one
        const char16_t* drawn;  // empty: not checked
        bool isError;
    } rows[] = {
        {u"b ^ 2", u"b^2", u"b italic 0,0 | 2 roman 5.3,4.2", false},
        {u"x _ i", u"x_i", u"x italic 0,0 | i italic 5.3,-4.94", false},
        {u"x ^ {2} _ i", u"x^2_i", u"", false},
        {u"x = \\frac{-b \\pm \\sqrt{b ^ 2 - 4ac}}{2a}", u"x=\\frac{-b\\pm\\sqrt{b^2-4ac}}{2a}", u"", false},
        {u"12x", u"12x", u"1 roman 0,0 | 2 roman 5,0 | x italic 10,0", false},
        {u"a~b", u"a\\ b", u"a italic 0,0 | b italic 7.5,0", false},
        {u"\\begin{foo}a\\end{foo}", u"\\begin{matrix}a\\end{matrix}", u"", true},
        {u"\\begin{matrix}a\\end{matrix}", u"\\begin{matrix}a\\end{matrix}", u"", false},
    };
    for (const auto& row : rows) {
        const QString formula = QString::fromUtf16(row.formula);
        const QString laidOut = drawn(layout(formula));
        EXPECT_EQ(laidOut, drawn(layout(QString::fromUtf16(row.sameAs)))) << formula.toStdString();
        if (*row.drawn) {
            EXPECT_EQ(laidOut, QString::fromUtf16(row.drawn)) << formula.toStdString();
        }
        const auto rendered = LaTeXTypesetter{10}.render(formula, false, metrics);
        ASSERT_TRUE(rendered) << formula.toStdString();
        EXPECT_EQ(rendered->isError, row.isError) << formula.toStdString();
    }
}
