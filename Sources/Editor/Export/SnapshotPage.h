#pragma once

#include <QtCore/QSize>

#include <optional>

// The geometry of a page picture (PNG export), in points; two pixels a point.
namespace Editor::SnapshotPage {

inline constexpr double maxColumn = 820;
inline constexpr double sidePadding = 24;
inline constexpr double scale = 2;
inline constexpr double minimumHeight = 120;
inline constexpr double maximumHeight = 30000;

// The reading width when usable (finite, above 0) and at most 820, else 820.
double column(std::optional<double> readingWidth);
// The column plus a side padding on each side: 868 without a usable width.
double pageWidth(std::optional<double> readingWidth);
// The content height rounded up, kept between 120 and 30000; 120 when not usable.
double pageHeight(double contentHeight);
// Twice the page width rounded up, by twice the page height.
QSize pixelSize(double pageWidth, double contentHeight);

} // namespace Editor::SnapshotPage
