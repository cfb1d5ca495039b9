#pragma once

#include <QtCore/QLocale>
#include <QtCore/QString>

#include <cmath>

namespace MarkdownEngine::KeyText {

// A floating-point value as cache keys and fingerprints write it: shortest
// form, always with a fraction ("12" becomes "12.0").
inline QString decimalWithFraction(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// Widths come from the layout; a width that is not a sane number keys as 0
// rather than overflowing the conversion.
inline qint64 roundedWidth(double width)
{
    return std::isfinite(width) && std::abs(width) < 1e15 ? qint64(std::round(width)) : 0;
}

} // namespace MarkdownEngine::KeyText
