#pragma once

#include <QtCore/QString>

namespace MarkdownEngine {

// The key of a fence's coloured code in the coordinator's cache. The block's
// key names a place, not a text: a fence overtyped with as many characters
// keeps it, so the cache also keys on the code itself.
inline QString codeCacheKey(const QString& blockKey, const QString& code)
{
    return blockKey + QChar(0x0002) + code;
}

} // namespace MarkdownEngine
