#pragma once

#include <QtCore/QLocale>
#include <QtCore/QSizeF>

// Paper sizes and the margin of paper output, in points.
namespace Editor::ExportPaper {

inline constexpr QSizeF a4{595.28, 841.89};
inline constexpr QSizeF letter{612, 792};
inline constexpr double margin = 40;

// US letter in the United States and Canada, A4 everywhere else (also for a
// locale without a territory).
QSizeF size(const QLocale& locale);
// The paper less the margin on every side, each side at least 1.
QSizeF contentSize(QSizeF paper, double margin);

} // namespace Editor::ExportPaper
