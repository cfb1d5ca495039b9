#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QString>

#include <limits>

namespace Kelvo {

// A text range as the automation's replies and dump write it: "{5, 0}",
// location and length in UTF-16 units. A range that names nothing (no marked
// text) shows the largest integer as its location, as the design's platform
// writes its not-found location, so that one script reads the same reply on
// either.
inline QString rangeDescription(Platform::TextRange range)
{
    const qint64 location = range.isNotFound() ? std::numeric_limits<qint64>::max() : qint64(range.location);
    return QStringLiteral("{%1, %2}").arg(location).arg(qint64(range.length));
}

} // namespace Kelvo
