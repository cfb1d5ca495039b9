/*
 * Works out the zoom and offset that fit a graph's extent into a view, and separately a table of
 * muted colours keyed by folder name.
 */
#include "Kelvo/GraphModels/GraphCamera.h"

#include <Editor/Themes/FolderArtworkColor.h>
#include <Editor/Themes/KelvoTheme.h>
#include <Editor/Themes/ThemeColor.h>
#include <Platform/Appearance/SystemColors.h>

#include <algorithm>

namespace Kelvo {

GraphCamera GraphCamera::fitted(const Editor::GraphExtent& extent, QSizeF size, const Editor::GraphStyle& style)
{
    if (size.width() <= 1 || size.height() <= 1)
        return identity();
    const double spanX = extent.maximum.x - extent.minimum.x;
    const double spanY = extent.maximum.y - extent.minimum.y;
    // Only an extent flat in both directions is refused; a row of points with no height is still
    // fitted, its zero span raised to 1 below.
    if (!(spanX > 0) && !(spanY > 0))
        return identity();
    const double paddedX = std::max(spanX, 1.0) + 2 * style.fitPadding;
    const double paddedY = std::max(spanY, 1.0) + 2 * style.fitPadding;
    // The tighter side decides: a view of 800 by 600 over a padded 400 by 200 gives min(2, 3) = 2,
    // then held within the style's limits.
    double zoom = std::min(size.width() / paddedX, size.height() / paddedY);
    if (zoom <= style.minimumZoom)
        zoom = style.minimumZoom;
    else if (zoom > style.maximumZoom)
        zoom = style.maximumZoom;
    const Editor::GraphPoint middle = (extent.minimum + extent.maximum) * 0.5;
    // The offset cancels the scaled middle: zoom 2 and middle (10, 5) give (-20, -10).
    return {QSizeF(-zoom * middle.x, -zoom * middle.y), zoom};
}

QHash<QString, QColor> GraphColours::of(const QStringList& folders, const QString& rootName,
                                        const Editor::KelvoTheme& theme)
{
    QHash<QString, QColor> table;
    const QColor muted = theme.color(QStringLiteral("mutedText"))
                             .value_or(Platform::systemColor(Platform::SystemColor::secondaryLabel));
    for (const QString& folder : folders) {
        // "a/b" is keyed as "b", so folders sharing a last part share one entry.
        const QString key = folder.isEmpty() ? rootName : folder.section(QLatin1Char('/'), -1, -1);
        if (table.contains(key))
            continue;
        const QColor base = Editor::FolderArtworkColor::color(key, theme);
        table.insert(key, Editor::ThemeColor::blended(base, 0.42, muted).value_or(base));
    }
    return table;
}

} // namespace Kelvo
