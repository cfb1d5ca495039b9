#pragma once

#include <QtGui/QColor>

#include <algorithm>
#include <cmath>

// WCAG's contrast ratio of two opaque colours (1 to 21), for tests that
// hold texts and lines to a legible contrast.
namespace KelvoTest {

inline double relativeLuminance(const QColor& colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace KelvoTest
