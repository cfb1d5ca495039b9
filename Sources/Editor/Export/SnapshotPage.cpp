/*
 * Works out the size of a page picture, in points and in pixels, from a reading width and a
 * content height, with plain stateless functions.
 */
#include "Editor/Export/SnapshotPage.h"

#include <algorithm>
#include <cmath>

namespace Editor::SnapshotPage {

namespace {

bool usable(double value)
{
    return std::isfinite(value) && value > 0;
}

} // namespace

double column(std::optional<double> readingWidth)
{
    return readingWidth && usable(*readingWidth) && *readingWidth <= maxColumn ? *readingWidth : maxColumn;
}

double pageWidth(std::optional<double> readingWidth)
{
    // A width above 820 passes this test and is capped below, so 900 gives 868.
    if (!readingWidth || !usable(*readingWidth))
        return maxColumn + 2 * sidePadding;
    return std::min(*readingWidth, maxColumn) + 2 * sidePadding;
}

double pageHeight(double contentHeight)
{
    if (!usable(contentHeight))
        return minimumHeight;
    return std::clamp(std::ceil(contentHeight), minimumHeight, maximumHeight);
}

QSize pixelSize(double pageWidth, double contentHeight)
{
    const int width = int(std::ceil(scale * pageWidth));
    // Compared after rounding up: 119.2 takes the minimum, while 120.5 counts as 121 and gives 242
    // pixels.
    if (!usable(contentHeight) || std::ceil(contentHeight) <= minimumHeight)
        return {width, int(scale * minimumHeight)};
    return {width, int(scale * std::min(std::ceil(contentHeight), maximumHeight))};
}

} // namespace Editor::SnapshotPage
