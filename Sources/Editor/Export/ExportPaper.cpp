/*
 * Picks a paper size from the locale's territory and takes the margin off twice per dimension,
 * never leaving a side below one point.
 */
#include "Editor/Export/ExportPaper.h"

#include <algorithm>

namespace Editor::ExportPaper {

QSizeF size(const QLocale& locale)
{
    const QLocale::Territory territory = locale.territory();
    return territory == QLocale::UnitedStates || territory == QLocale::Canada ? letter : a4;
}

QSizeF contentSize(QSizeF paper, double margin)
{
    return {std::max(paper.width() - 2 * margin, 1.0), std::max(paper.height() - 2 * margin, 1.0)};
}

} // namespace Editor::ExportPaper
