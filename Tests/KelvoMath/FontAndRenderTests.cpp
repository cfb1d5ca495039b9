/*
 * Checks the way from a font role to a finished picture, using the fonts installed on the machine.
 * The first tests ask the resolver for fonts and measures and see how these become the width,
 * height and depth of a box. The later ones typeset whole formulas, look into the resulting boxes,
 * and count or inspect pixels of the images drawn from them. Bounds on measures and ink are mostly
 * loose, so that they hold across font releases, while relations between box, padding and picture
 * size are exact.
 */
#include <KelvoMath/LaTeXTypesetter.h>
#include <KelvoMath/TeXFontFaces.h>
#include <KelvoMath/TeXFontResolver.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace KelvoMath;

namespace {

// Searches depth first in the order of the items, going into the boxes of groups and scaled items
// and passing over other kinds. The result points into the box, which must outlive it; null means
// there is no glyph at any depth.
const TeXItem::Glyph* firstGlyph(const TeXBox& box)
{
    for (const auto& item : box.items) {
        if (const auto* glyph = std::get_if<TeXItem::Glyph>(&item.value))
            return glyph;
        if (const auto* group = std::get_if<TeXItem::Group>(&item.value))
            if (const auto* found = firstGlyph(*group->box))
                return found;
        if (const auto* scaled = std::get_if<TeXItem::Scaled>(&item.value))
            if (const auto* found = firstGlyph(*scaled->box))
                return found;
    }
    return nullptr;
}

// Pixels with any ink in them.
int inkedPixels(const QImage& image)
{
    // Faint edge pixels count as much as solid ones. The background must be transparent: on an
    // opaque image the count would simply be width times height.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

TEST(TeXFonts, EachRoleHasItsDebianFace)
{
    TeXFontResolver resolver;
    struct Row {
        TeXFontRole role;
        const char* family;
        bool bold, italic;
    };
    // Several roles share a family and differ only in weight and slant: blackboard is expected as
    // bold serif, fraktur as bold italic serif.
    const Row rows[] = {
        {TeXFontRole::italic, "Liberation Serif", false, true},
        {TeXFontRole::roman, "Liberation Serif", false, false},
        {TeXFontRole::bold, "Liberation Serif", true, false},
        {TeXFontRole::blackboard, "Liberation Serif", true, false},
        {TeXFontRole::fraktur, "Liberation Serif", true, true},
        {TeXFontRole::sansSerif, "Liberation Sans", false, false},
        {TeXFontRole::monospace, "DejaVu Sans Mono", false, false},
        {TeXFontRole::symbol, "Liberation Serif", false, false},
    };
    for (const auto& row : rows) {
        // A plain letter that these faces all have, so the role's own face answers and not a
        // fallback.
        const TeXFont font = resolver.font(row.role, 15, QStringLiteral("x"));
        EXPECT_EQ(font.family, QString::fromLatin1(row.family)) << rawValue(row.role).toStdString();
        EXPECT_EQ(font.bold, row.bold) << rawValue(row.role).toStdString();
        EXPECT_EQ(font.italic, row.italic) << rawValue(row.role).toStdString();
        EXPECT_EQ(font.size, 15);
    }
    // The design face is a name kept apart from the family that is used: monospace resolves to
    // DejaVu Sans Mono above, yet names Menlo here.
    EXPECT_EQ(TeXFontFaces::face(TeXFontRole::monospace).designFace, QStringLiteral("Menlo-Regular"));
}

TEST(TeXFonts, CharactersTheFaceLacksComeFromTheMathsFallback)
{
    TeXFontResolver resolver;
    const TeXFont bigOplus = resolver.font(TeXFontRole::symbol, 15, QStringLiteral("⨁"));
    // Only the start of the name is compared, so any family beginning with STIX passes.
    EXPECT_TRUE(bigOplus.family.startsWith(QStringLiteral("STIX"))) << bigOplus.family.toStdString();
    // Not merging means that one font covers the whole text.
    EXPECT_FALSE(bigOplus.merging);
    // Measured in the fallback: it has ink.
    const TeXTextMeasure measure = resolver.measure(QStringLiteral("⨁"), bigOplus);
    EXPECT_GT(measure.advance, 5);
    EXPECT_GT(measure.ink.height(), 5);
    // The face itself serves what it has.
    EXPECT_EQ(resolver.font(TeXFontRole::symbol, 15, QStringLiteral("+")).family, QStringLiteral("Liberation Serif"));
}

TEST(TeXFonts, ItalicInkPastTheAdvanceWidensTheBox)
{
    TeXFontResolver resolver;
    const TeXFont italic = resolver.font(TeXFontRole::italic, 40, QStringLiteral("f"));
    const TeXTextMeasure measure = resolver.measure(QStringLiteral("f"), italic);
    // Without this overhang the width check below would prove nothing, as advance and ink would
    // not be told apart.
    ASSERT_GT(measure.ink.maxX, measure.advance);
    const TeXBox box = TeXMetrics::box(QStringLiteral("f"), italic, std::nullopt, resolver);
    EXPECT_DOUBLE_EQ(box.width, measure.ink.maxX);
    EXPECT_GT(box.depth, 0); // the italic f descends

    // Metrics scale linearly with the size (hinting is off).
    const TeXFont twice = resolver.font(TeXFontRole::italic, 80, QStringLiteral("f"));
    // Size 80 against 40 must give twice the advance; rounding to whole pixels would break this at
    // so small a tolerance.
    EXPECT_NEAR(resolver.measure(QStringLiteral("f"), twice).advance, 2 * measure.advance, 1e-6);

    // x sits on the baseline: no depth to speak of, height about the x-height.
    const TeXBox x = TeXMetrics::box(QStringLiteral("x"), italic, std::nullopt, resolver);
    // At size 40 these bounds ask for a height between 0.25 and 0.625 of the size, and leave room
    // for the slight dip of a letter below the baseline.
    EXPECT_LT(x.depth, 0.5);
    EXPECT_GT(x.height, 10);
    EXPECT_LT(x.height, 25);
}

TEST(TeXFonts, TextOfSpacesHasAWidthAndNoHeight)
{
    LaTeXTypesetter typesetter;
    TeXFontResolver resolver;
    const TeXFont roman = resolver.font(TeXFontRole::roman, 15, QStringLiteral(" "));
    const TeXBox space = TeXMetrics::box(QStringLiteral(" "), roman, std::nullopt, resolver);
    // A space has no ink, so its width has to come from the advance.
    EXPECT_GT(space.width, 2);
    EXPECT_EQ(space.height, 0);
    EXPECT_EQ(space.depth, 0);
    // On its own it is no picture (nothing above 0.5 points high).
    EXPECT_FALSE(typesetter.render(QStringLiteral("\\text{ }"), false).has_value());
}

TEST(LaTeXTypesetter, RendersWithBaselinePaddingAndErrors)
{
    // Size, ink colour, error colour and padding, in this order; the sums below rely on the
    // padding of 1.5.
    LaTeXTypesetter typesetter{20, Qt::black, Qt::red, 1.5};
    // Empty text, blanks alone and an empty group give no value at all, rather than an empty
    // picture.
    EXPECT_FALSE(typesetter.render(QString(), false));
    EXPECT_FALSE(typesetter.render(QStringLiteral("  \n "), false));
    EXPECT_FALSE(typesetter.render(QStringLiteral("{}"), false));

    const auto rendered = typesetter.render(QStringLiteral("x_i"), false);
    ASSERT_TRUE(rendered);
    const TeXBox& box = rendered->renderer->box();
    // The padding lies on all four sides, so the baseline is the depth plus one padding above the
    // bottom edge, and each dimension grows by 2 × 1.5 = 3. A box 20 wide, 14 high and 4 deep
    // gives an offset of 5.5 and a picture of 23 × 21.
    EXPECT_DOUBLE_EQ(rendered->baselineOffset, box.depth + 1.5);
    EXPECT_EQ(rendered->size, QSizeF(box.width + 3, box.height + box.depth + 3));
    EXPECT_FALSE(rendered->isError);
    const TeXItem::Glyph* x = firstGlyph(box);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->font.family, QStringLiteral("Liberation Serif"));
    EXPECT_TRUE(x->font.italic);

    // Spaces around a formula do not change its picture.
    const auto spaced = typesetter.render(QStringLiteral("  x_i \n"), false);
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->size, rendered->size);

    // An unknown command still yields a picture, showing its source text in the monospace face and
    // the error colour. A caller therefore learns of the error from isError, not from a missing
    // value.
    const auto unknown = typesetter.render(QStringLiteral("\\foo"), false);
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isError);
    const TeXItem::Glyph* text = firstGlyph(unknown->renderer->box());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, QStringLiteral("\\foo"));
    EXPECT_EQ(text->font.family, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(text->color, QColor(Qt::red));

    // The error colour shows in the picture; the formula's ink is black.
    const QImage image = unknown->image(1);
    bool sawRed = false;
    for (int row = 0; row < image.height() && !sawRed; ++row)
        for (int column = 0; column < image.width() && !sawRed; ++column) {
            const QColor pixel = image.pixelColor(column, row);
            // Only nearly solid pixels are judged: a half-covered edge has an alpha of about 128
            // and is passed over. One clear red pixel is enough, and it ends both loops.
            sawRed = pixel.alpha() > 200 && pixel.red() > 200 && pixel.green() < 60;
        }
    EXPECT_TRUE(sawRed);
}

TEST(LaTeXTypesetter, PaintsOnlyIntoAnActivePainter)
{
    // The typesetter is a temporary and gone after this line, so the result must carry all that
    // painting needs.
    const auto rendered = LaTeXTypesetter{}.render(QStringLiteral("a^2+b^2=c^2"), false);
    ASSERT_TRUE(rendered);
    EXPECT_FALSE(rendered->paint(nullptr));
    // A painter that was never begun on a device; paint must report false for it, just as for
    // null.
    QPainter inactive;
    EXPECT_FALSE(rendered->paint(&inactive));

    const QImage single = rendered->image(1);
    const QImage doubled = rendered->image(2);
    EXPECT_EQ(doubled.devicePixelRatio(), 2);
    // Images have whole pixels, so doubling is not exact: if 50.3 is rounded up, scale 1 gives 51
    // and scale 2 gives 101, not 102.
    EXPECT_NEAR(doubled.width(), 2 * single.width(), 2);
    // Twice the scale covers roughly four times the area, less for thin strokes and edges. More
    // than double shows that the drawing itself grew and not only the canvas around it.
    EXPECT_GT(inkedPixels(doubled), 2 * inkedPixels(single));

    // Painted into another device at an offset, the picture lands there.
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which the ink count would take for drawing.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    EXPECT_TRUE(rendered->paint(&painter, QPointF(100, 50)));
    // Painting has to be finished before the canvas is read.
    painter.end();
    // The left half stays empty and the ink lies right of and below (100, 50), so the offset
    // places the picture's top left corner.
    EXPECT_EQ(inkedPixels(canvas.copy(0, 0, 100, 100)), 0);
    EXPECT_GT(inkedPixels(canvas.copy(100, 50, 100, 50)), 50);
}

// Writes a few formulas as PNG files for a person to look at. KELVO_MATH_PNG_DIR names the
// folder to keep them in; otherwise they go to a temporary folder.
TEST(LaTeXTypesetter, RendersFormulasToPng)
{
    QTemporaryDir temporary;
    const QString folder = qEnvironmentVariableIsSet("KELVO_MATH_PNG_DIR") ? qEnvironmentVariable("KELVO_MATH_PNG_DIR")
                                                                           : temporary.path();
    // Saving an image does not create folders, so a named folder that does not exist yet is made
    // here.
    QDir().mkpath(folder);
    // The name becomes the file's name. The last formula ends in an unknown command on purpose of
    // showing an error in the midst of good output; it too must give a picture.
    const struct {
        const char* name;
        const char16_t* latex;
        bool display;
    } formulas[] = {
        {"quadratic", u"x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}", true},
        {"sum", u"\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}", true},
        {"integral", u"\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}", true},
        {"matrix", u"A = \\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}, \\det A = ad - bc", true},
        {"cases", u"|x| = \\begin{cases} x & x \\ge 0 \\\\ -x & x < 0 \\end{cases}", true},
        {"aligned", u"\\begin{aligned} (a+b)^2 &= a^2 + 2ab + b^2 \\\\ &\\ge 4ab \\end{aligned}", true},
        {"inline", u"\\alpha + \\beta \\to \\hat{\\gamma}, \\quad \\vec{v} \\in \\mathbb{R}^3, \\bigoplus_k V_k",
         false},
        {"limit", u"\\lim_{n \\to \\infty} \\left(1 + \\frac{1}{n}\\right)^n = e \\foo", true},
    };
    LaTeXTypesetter typesetter{24, Qt::black, Qt::red, 4};
    for (const auto& formula : formulas) {
        const auto rendered = typesetter.render(QString::fromUtf16(formula.latex), formula.display);
        ASSERT_TRUE(rendered) << formula.name;
        QImage image = rendered->image(2);
        ASSERT_FALSE(image.isNull()) << formula.name;
        EXPECT_GT(inkedPixels(image), 200) << formula.name;
        // Opaque white behind the ink, for viewing.
        QImage flat(image.size(), QImage::Format_RGB32);
        // Both images need the same ratio. With 1 here and 2 in the source, the formula would be
        // drawn at half its pixel size and fill only the top left quarter.
        flat.setDevicePixelRatio(image.devicePixelRatio());
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        // The painter must let go of the image before it is saved.
        painter.end();
        EXPECT_TRUE(flat.save(folder + QLatin1Char('/') + QString::fromLatin1(formula.name) + QStringLiteral(".png")))
            << formula.name;
    }
}
