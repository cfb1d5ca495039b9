/*
 * Rewrites a remembered path when the item it points to, or a folder above it, has moved, by
 * swapping the matching prefix.
 */
#include "Kelvo/Operations/SessionPaths.h"

#include <Platform/Core/FileURL.h>

namespace Kelvo::SessionPaths {

bool liesUnder(const QString& path, const QString& folder)
{
    // With folder "/a/b", "/a/b/c" matches at the slash and "/a/bc" does not.
    return path == folder || (path.startsWith(folder) && path.size() > folder.size() && path[folder.size()] == u'/');
}

QString moved(const QString& stored, const QString& sourcePath, const QString& resolvedOldPath,
              const QString& destinationPath)
{
    const QString path = Platform::FileURL(stored).standardized().path();
    for (const QString& prefix : {sourcePath, resolvedOldPath})
        if (!prefix.isEmpty() && liesUnder(path, prefix))
            return destinationPath + path.mid(prefix.size());
    return stored;
}

} // namespace Kelvo::SessionPaths
