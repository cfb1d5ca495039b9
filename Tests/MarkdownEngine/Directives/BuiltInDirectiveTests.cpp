/*
 * Takes the font and color directives from argument text to their two results, a DirectiveStyle
 * from style() and a span from html(). The text is first parsed into DirectiveArguments; style()
 * also needs a context, whose font size is the base for relative sizes. The font part of a style
 * is a DirectiveFontTransform that does nothing until apply() is given a font, so it is tested
 * separately with fonts of known size. directiveColor, which reads a colour from text, has its own
 * table of accepted and refused spellings.
 */
#include <MarkdownEngine/Directives/BuiltInDirectives.h>
#include <MarkdownEngine/MarkdownFont.h>

#include <QtGui/QFontInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace MarkdownEngine;
using Size = DirectiveFontTransform::Size;

namespace {

// Directive lines reach the directives through the block tokenizer's general syntax.
DirectiveArguments arguments(const QString& text)
{
    // This syntax declares no labels, so a labelled value gets its kind from its look: size=14
    // arrives as a number, where a declared length parameter would leave it as the string "14".
    // The color tests use it as well, since the name plays no part in their results.
    return DirectiveArguments::parse(text, DirectiveSyntax::general("font", DirectiveSyntax::Form::leaf));
}

QFont fontOfSize(double points)
{
    // Setting the size once more makes pointSizeF() return exactly the number asked for, which the
    // exact comparisons below rely on.
    QFont font = MarkdownFont::systemFont(points);
    font.setPointSizeF(points);
    return font;
}

// With 12 points here, 1.5em resolves to 18 and 120% to 14.4.
DirectiveContext contextWithFont(double points)
{
    return DirectiveContext(MarkdownEditorTheme::light(), fontOfSize(points), false, QChar(u':'));
}

} // namespace

TEST(FontDirective, SizesFromANote)
{
    struct Case {
        QString text;
        std::optional<Size> expected;
    };
    // The limits hold for the resolved size, not for the number in the text: 0.01em of 12 points
    // is 0.12, which is too small, and 1e9% is far too large. The upper limit itself, 1000pt, is
    // still taken. A refused size leaves the field empty instead of being cut to the nearest
    // limit.
    const Case cases[] = {
        {"size=1.5em", Size{DirectiveFontTransform::Absolute{18}}},
        {"size=14", Size{DirectiveFontTransform::Absolute{14}}},
        {"size=20pt", Size{DirectiveFontTransform::Absolute{20}}},
        {"size=big", std::nullopt},
        // Only finite sizes from 1 to 1000 points are taken, absolute or relative.
        {"size=inf", std::nullopt},
        {"size=nan", std::nullopt},
        {"size=1e9", std::nullopt},
        {"size=-4pt", std::nullopt},
        {"size=0.5pt", std::nullopt},
        {"size=1000pt", Size{DirectiveFontTransform::Absolute{1000}}},
        {"size=1e9%", std::nullopt},
        {"size=infem", std::nullopt},
        {"size=0.01em", std::nullopt},
    };
    const FontDirective directive;
    for (const Case& c : cases) {
        const DirectiveStyle style = directive.style(contextWithFont(12), arguments(c.text));
        EXPECT_EQ(style.font.size, c.expected) << c.text.toStdString();
    }
    // Kept out of the table because the table compares exactly, while 120% of 12 need not come out
    // as precisely 14.4 in floating point.
    const DirectiveStyle percent = directive.style(contextWithFont(12), arguments("size=120%"));
    ASSERT_TRUE(percent.font.size.has_value());
    EXPECT_NEAR(std::get<DirectiveFontTransform::Absolute>(*percent.font.size).points, 14.4, 1e-9);
}

TEST(FontDirective, TraitsFamilyAndMonospacing)
{
    const FontDirective directive;
    const auto style = [&](const QString& text) { return directive.style(contextWithFont(12), arguments(text)); };

    // Words match whatever their case, and semibold has no trait of its own: it becomes bold.
    EXPECT_EQ(style("weight=SemiBold style=Italic").font.traits,
              DirectiveFontTraits::bold | DirectiveFontTraits::italic);
    // No request and a request for unbold are different results: regular and normal leave the
    // traits absent, while light asks for unbold.
    EXPECT_EQ(style("weight=regular style=normal").font.traits, std::nullopt);
    EXPECT_EQ(style("weight=light").font.traits, DirectiveFontTraits::unbold);
    EXPECT_EQ(style("family=\"DejaVu Serif\"").font.familyName, "DejaVu Serif");
    EXPECT_TRUE(style("").font.familyName == std::nullopt);

    const DirectiveStyle monospaced = style("monospaced=1 size=20pt");
    ASSERT_TRUE(bool(monospaced.font.custom));
    // The font passed in has 13 points, unlike the 12 of the context and the 20 of the arguments,
    // so the result shows which of the three sizes survives.
    const QFont applied = monospaced.font.apply(fontOfSize(13));
    EXPECT_DOUBLE_EQ(applied.pointSizeF(), 13); // custom replaces the size
    // QFontInfo describes the font the system really matched, whereas QFont would only repeat what
    // was requested.
    EXPECT_TRUE(QFontInfo(applied).fixedPitch());
    EXPECT_TRUE(bool(style("monospaced=yes").font.custom));
    EXPECT_FALSE(bool(style("monospaced=0").font.custom));
}

TEST(FontDirective, Html)
{
    const FontDirective directive;
    EXPECT_EQ(directive.html(arguments("size=14pt weight=bold"), "x"),
              "<span style=\"font-size:14pt;font-weight:bold\">x</span>");
    // With nothing to style, the content comes back without a span.
    EXPECT_EQ(directive.html(DirectiveArguments::empty(), "x"), "x");
    // Properties do not follow the order of the arguments: family is written last in the text and
    // comes first in the span. The monospaced stack comes after it, and in CSS the later of two
    // font-family declarations wins.
    EXPECT_EQ(directive.html(arguments("style=ITALIC monospaced=true family=Serif"), "x"),
              "<span style=\"font-family:Serif;font-style:italic;font-family:ui-monospace,monospace\">x</span>");
    // A value never closes the attribute or opens markup.
    EXPECT_EQ(directive.html(arguments("family='a\"><script>&'"), "x"),
              "<span style=\"font-family:a&quot;&gt;&lt;script&gt;&amp;\">x</span>");
    // The single quote is escaped too, although double quotes delimit the attribute.
    EXPECT_EQ(directive.html(arguments("family=\"it's\""), "x"), "<span style=\"font-family:it&#39;s\">x</span>");
}

TEST(ColorDirective, StyleAndHtml)
{
    const ColorDirective directive;
    const DirectiveContext context = contextWithFont(12);

    // The name is looked up in the directive's own palette, so red is #e5484d and not pure red.
    const DirectiveStyle foreground = directive.style(context, arguments("value=red"));
    EXPECT_EQ(foreground.attributes.get<QColor>(Platform::TextAttribute::foregroundColor), QColor("#e5484d"));
    EXPECT_FALSE(foreground.attributes.contains(Platform::TextAttribute::backgroundColor));

    // The colour may also stand without a label, and background=1 moves it from the foreground key
    // to the background key.
    const DirectiveStyle background = directive.style(context, arguments("#0091ff background=1"));
    EXPECT_EQ(background.attributes.get<QColor>(Platform::TextAttribute::backgroundColor), QColor("#0091ff"));
    // An unknown colour sets no attribute at all, so the text keeps the look it had.
    EXPECT_TRUE(directive.style(context, arguments("value=nonsense")).attributes.isEmpty());
    EXPECT_FALSE(bool(directive.style(context, arguments("value=red")).font.size));

    // Unlike the font directive, this one wraps the content even without arguments, and inherit
    // keeps the surrounding colour.
    EXPECT_EQ(directive.html(DirectiveArguments::empty(), "x"), "<span style=\"color:inherit\">x</span>");
    // The span carries the value as written, not the palette colour that style() uses: red stays
    // red, and in the next check an unknown word passes through as well.
    EXPECT_EQ(directive.html(arguments("value=red background=yes"), "x"),
              "<span style=\"background-color:red\">x</span>");
    EXPECT_EQ(directive.html(arguments("value=nonsense"), "x"), "<span style=\"color:nonsense\">x</span>");
    EXPECT_EQ(directive.html(arguments("value='red\" onmouseover=\"x'"), "x"),
              "<span style=\"color:red&quot; onmouseover=&quot;x\">x</span>");
}

TEST(DirectiveColor, AcceptsAndRefuses)
{
    struct Case {
        std::optional<QString> spec;
        std::optional<QColor> expected;
    };
    // Outer white space and case do not matter, and the # before six hex digits is optional, but
    // three digits are refused. Inside rgb( ) an empty part is skipped, so rgb(1,,2,3) still has
    // its three components. Each must be a plain number from 0 to 255; fractions are allowed, so
    // 127.5 gives 0.5.
    const Case cases[] = {
        {"RED", QColor("#e5484d")},
        {" \t red\n", QColor("#e5484d")},
        {"#30A46C", QColor("#30a46c")},
        {"30a46c", QColor("#30a46c")},
        {"mint", QColor("#30a46c")},
        {"grey", QColor("#8b8d98")},
        {"rgb( 255 , 0 , 0 )", QColor::fromRgbF(1, 0, 0)},
        {"RGB(0,0,255)", QColor::fromRgbF(0, 0, 1)},
        {"rgb(1,,2,3)", QColor::fromRgbF(1 / 255.f, 2 / 255.f, 3 / 255.f)},
        {"rgb(127.5,0,0)", QColor::fromRgbF(0.5f, 0, 0)},
        {"rgb(256,0,0)", std::nullopt},
        {"rgb(-1,0,0)", std::nullopt},
        {"rgb(255,0)", std::nullopt},
        {"rgb(1,2,x)", std::nullopt},
        {"rgb(nan,0,0)", std::nullopt},
        {"rgb(50%,0,0)", std::nullopt},
        {"rgba(1,2,3,0.5)", std::nullopt},
        {"fff", std::nullopt},
        {"crimson", std::nullopt}, // a name of the text-colour table, not of this one
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto color = directiveColor(c.spec);
        EXPECT_EQ(color.has_value(), c.expected.has_value()) << c.spec.value_or("<none>").toStdString();
        if (color && c.expected) {
            // rgba64() has 16 bits for each channel, enough to tell 127.5 from 127 and 128, which
            // 8 bits could not.
            EXPECT_EQ(color->rgba64(), c.expected->rgba64()) << c.spec->toStdString();
        }
    }
}

TEST(DirectiveFontTransform, Apply)
{
    const QFont start = fontOfSize(12);

    // A transform with nothing set is the identity.
    EXPECT_EQ(DirectiveFontTransform::inherit().apply(start), start);

    DirectiveFontTransform scale;
    scale.size = DirectiveFontTransform::Scale{1.5};
    EXPECT_DOUBLE_EQ(scale.apply(start).pointSizeF(), 18);

    DirectiveFontTransform absolute;
    absolute.size = DirectiveFontTransform::Absolute{9};
    // Starts from 30 points to show that an absolute size does not depend on the font it is
    // applied to.
    EXPECT_DOUBLE_EQ(absolute.apply(fontOfSize(30)).pointSizeF(), 9);

    // Sizes that are not finite or outside 1 to 1000 points leave the size alone.
    for (Size size : {Size{DirectiveFontTransform::Absolute{std::numeric_limits<double>::infinity()}},
                      Size{DirectiveFontTransform::Absolute{std::nan("")}}, Size{DirectiveFontTransform::Absolute{-4}},
                      Size{DirectiveFontTransform::Absolute{1e9}}, Size{DirectiveFontTransform::Scale{1e9}},
                      Size{DirectiveFontTransform::Scale{-1}}, Size{DirectiveFontTransform::Scale{std::nan("")}}}) {
        DirectiveFontTransform transform;
        transform.size = size;
        // The size stays at the starting 12; it is not moved to the nearest limit, so 1e9 does not
        // become 1000 and -4 does not become 1.
        EXPECT_DOUBLE_EQ(transform.apply(start).pointSizeF(), 12);
    }

    DirectiveFontTransform custom;
    custom.size = DirectiveFontTransform::Absolute{20};
    // Ignores its input, so a result of 7 rather than 20 or 12 proves that the function's font is
    // the one returned.
    custom.custom = [](const QFont&) { return fontOfSize(7); };
    EXPECT_DOUBLE_EQ(custom.apply(start).pointSizeF(), 7);

    DirectiveFontTransform missingFamily;
    missingFamily.familyName = "No Such Family Anywhere";
    missingFamily.size = DirectiveFontTransform::Absolute{16};
    missingFamily.traits = DirectiveFontTraits::bold;
    // A family that is not installed is skipped by itself: the starting family stays, while the
    // size and the bold trait of the same transform still take effect.
    const QFont kept = missingFamily.apply(start);
    EXPECT_EQ(kept.family(), start.family());
    EXPECT_DOUBLE_EQ(kept.pointSizeF(), 16);
    EXPECT_TRUE(kept.bold());

    DirectiveFontTransform family;
    // Needs this font on the machine running the test; without it the starting family would be
    // kept, as in the case above.
    family.familyName = "DejaVu Serif";
    EXPECT_EQ(family.apply(start).family(), "DejaVu Serif");
}
