/*
 * Derives values from the style records for one heading level, rule character, font size or view
 * height. Both heading lookups answer an empty list themselves and leave the rest to a shared
 * clamped read.
 */
#include "MarkdownEditorStyles.h"

#include <algorithm>

namespace MarkdownEngine {

namespace {

// The list must not be empty: its upper bound would be -1, below the lower bound 0, which
// std::clamp does not allow. With six values, level 0 reads the first and level 9 the last.
double clampedElement(const QList<double>& values, int level)
{
    const qsizetype index = std::clamp<qsizetype>(qsizetype(level) - 1, 0, values.size() - 1);
    return values[index];
}

} // namespace

QString TableStyle::fingerprint() const
{
    return QString::asprintf("%.3f,%.3f,%.3f,%.3f,%.3f%s%s", cellHorizontalPadding, cellVerticalPadding, ruleAlpha,
                             headerRuleAlpha.value_or(-1), headerFillAlpha, showsOuterBorder ? "true" : "false",
                             showsColumnRules ? "true" : "false");
}

QList<double> HeadingStyle::defaultFontMultipliers()
{
    static const QList<double> values{1.9, 1.55, 1.3, 1.16, 1.06, 1.0};
    return values;
}

QList<double> HeadingStyle::defaultTopSpacingEm()
{
    static const QList<double> values{1.3, 1.15, 1.0, 0.9, 0.8, 0.7};
    return values;
}

double HeadingStyle::fontMultiplier(int level) const
{
    return fontMultipliers.isEmpty() ? 1.0 : clampedElement(fontMultipliers, level);
}

double HeadingStyle::topSpacingEmFor(int level) const
{
    return topSpacingEm.isEmpty() ? 0.0 : clampedElement(topSpacingEm, level);
}

std::optional<ThematicBreakStyle::Mark> ThematicBreakStyle::mark(QChar character) const
{
    if (character == u'-')
        return dashMark;
    if (character == u'*')
        return asteriskMark;
    if (character == u'_')
        return underscoreMark;
    return std::nullopt;
}

ParagraphStyle::Metrics ParagraphStyle::metrics(double pointSize) const
{
    // By default 20 points give a line height of 27 and a spacing of 11; without the factor the
    // height is 24.
    const double lineHeight = lineHeightFactor ? pointSize * *lineHeightFactor : pointSize + lineHeightExtraSpacing;
    return {lineHeight, pointSize * spacingFactor};
}

double OverscrollPolicy::bottomInset(double visibleHeight) const
{
    // With the defaults a height of 400 gives 140, 100 gives 56 and 1000 gives 260.
    return std::min(std::max(visibleHeight * percent, minPoints), maxPoints);
}

} // namespace MarkdownEngine
