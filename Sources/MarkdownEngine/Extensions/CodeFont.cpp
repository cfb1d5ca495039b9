/*
 * Sets the size on a font built by family name before applying the normal weight; the fallback
 * takes size and weight in one call.
 */
#include "CodeFont.h"

#include <MarkdownEngine/MarkdownFont.h>

namespace MarkdownEngine {

QFont regularCodeFont(qreal pointSize)
{
    const QString family = MarkdownFont::systemMonospaced();
    if (MarkdownFont::isInstalled(family)) {
        QFont named(family);
        named.setPointSizeF(pointSize);
        return MarkdownFont::applying(QFont::Normal, named);
    }
    return MarkdownFont::monospacedSystemFont(pointSize, QFont::Normal);
}

} // namespace MarkdownEngine
