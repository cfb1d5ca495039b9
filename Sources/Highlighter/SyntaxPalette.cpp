/*
 * Gives each token kind its colour and holds two ready palettes, one for light and one for dark
 * windows. A caller can pick a palette with forAppearance() and then ask color() for the colour of
 * a token's kind. Both palettes are function-local statics handed out by const reference, so all
 * callers share them and must copy one to alter it.
 */
#include <Highlighter/SyntaxPalette.h>

namespace Highlighter {

namespace {

QColor rgb(float red, float green, float blue)
{
    return QColor::fromRgbF(red, green, blue, 1.0f);
}

} // namespace

QColor SyntaxPalette::color(SyntaxTokenKind kind) const
{
    // With no default label, a compiler that warns about unhandled enum values can point out a new
    // kind that has no case here.
    switch (kind) {
    case SyntaxTokenKind::keyword:
        return keyword;
    case SyntaxTokenKind::type:
        return type;
    case SyntaxTokenKind::function:
        return function;
    case SyntaxTokenKind::string:
        return string;
    case SyntaxTokenKind::number:
        return number;
    case SyntaxTokenKind::comment:
        return comment;
    case SyntaxTokenKind::attribute:
        return attribute;
    case SyntaxTokenKind::constant:
        return constant;
    case SyntaxTokenKind::operatorSign:
        return operatorSign;
    case SyntaxTokenKind::tag:
        return tag;
    case SyntaxTokenKind::insertion:
        return insertion;
    case SyntaxTokenKind::deletion:
        return deletion;
    }
    // Reached only by a value outside the listed kinds, such as one cast from an integer.
    return plain;
}

const SyntaxPalette& SyntaxPalette::light()
{
    // The values fill the fields in the order the struct declares them. Since each field is a
    // QColor, swapping two fields there would swap their colours here without a compile error.
    static const SyntaxPalette palette{
        rgb(0.16f, 0.17f, 0.20f), // plain
        rgb(0.61f, 0.13f, 0.58f), // keyword
        rgb(0.15f, 0.36f, 0.62f), // type
        rgb(0.13f, 0.35f, 0.44f), // function
        rgb(0.72f, 0.20f, 0.18f), // string
        rgb(0.15f, 0.30f, 0.72f), // number
        rgb(0.42f, 0.47f, 0.53f), // comment
        rgb(0.60f, 0.35f, 0.00f), // attribute
        rgb(0.15f, 0.30f, 0.72f), // constant
        rgb(0.29f, 0.31f, 0.36f), // operatorSign
        rgb(0.34f, 0.24f, 0.62f), // tag
        rgb(0.10f, 0.45f, 0.20f), // insertion
        rgb(0.66f, 0.16f, 0.16f), // deletion
    };
    return palette;
}

const SyntaxPalette& SyntaxPalette::dark()
{
    static const SyntaxPalette palette{
        rgb(0.87f, 0.88f, 0.90f), // plain
        rgb(0.87f, 0.53f, 0.90f), // keyword
        rgb(0.52f, 0.75f, 0.98f), // type
        rgb(0.44f, 0.80f, 0.78f), // function
        rgb(0.96f, 0.62f, 0.56f), // string
        rgb(0.78f, 0.80f, 1.00f), // number
        rgb(0.51f, 0.56f, 0.62f), // comment
        rgb(0.94f, 0.78f, 0.45f), // attribute
        rgb(0.78f, 0.80f, 1.00f), // constant
        rgb(0.70f, 0.73f, 0.78f), // operatorSign
        rgb(0.72f, 0.66f, 0.98f), // tag
        rgb(0.51f, 0.86f, 0.60f), // insertion
        rgb(0.94f, 0.55f, 0.55f), // deletion
    };
    return palette;
}

const SyntaxPalette& SyntaxPalette::forAppearance(const std::optional<QPalette>& appearance)
{
    if (!appearance)
        return light();
    // Qt has no colour-scheme query here: judge by the window's lightness.
    const bool isDark = appearance->color(QPalette::Window).lightnessF() < 0.5;
    // A window lightness of 0.2 gives dark; exactly 0.5 already counts as light.
    return isDark ? dark() : light();
}

} // namespace Highlighter
