/*
 * Applies a directive's font changes to a starting font and supplies the plain default syntax.
 * apply() goes through family, size and traits in that order, each step working on the font the
 * last one left, unless a custom function replaces them all.
 */
#include "MarkdownDirective.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <cmath>

namespace MarkdownEngine {

bool DirectiveFontTransform::isUsablePointSize(double points)
{
    // Both bounds are allowed, so 1 and 1000 pass.
    return std::isfinite(points) && points >= minimumPointSize && points <= maximumPointSize;
}

QFont DirectiveFontTransform::apply(const QFont& font) const
{
    if (custom)
        return custom(font);

    QFont current = font;
    if (familyName && MarkdownFont::isInstalled(*familyName)) {
        // The new font takes only the point size from the old one; its weight and slant are not
        // carried over.
        QFont family(*familyName);
        family.setPointSizeF(font.pointSizeF());
        current = family;
    }

    if (size) {
        double points = 0;
        if (const auto* absolute = std::get_if<Absolute>(&*size))
            points = absolute->points;
        else
            points = std::get<Scale>(*size).factor * font.pointSizeF();
        if (isUsablePointSize(points))
            current = MarkdownFont::withSize(points, current);
    }

    if (traits) {
        const int mask = *traits;
        int added = 0;
        if (mask & DirectiveFontTraits::bold)
            added |= MarkdownFont::bold;
        if (mask & DirectiveFontTraits::italic)
            added |= MarkdownFont::italic;
        if (added)
            current = MarkdownFont::applyingTraits(added, current);
        // Bold wins when the mask holds both bold and unbold.
        if ((mask & DirectiveFontTraits::unbold) && !(mask & DirectiveFontTraits::bold))
            current = MarkdownFont::removingTraits(MarkdownFont::bold, current);
    }
    return current;
}

DirectiveSyntax MarkdownDirective::defaultSyntax(const QString& identifier)
{
    return DirectiveSyntax{identifier, DirectiveSyntax::Form::inline_, QChar(u':'), {}, false};
}

} // namespace MarkdownEngine
