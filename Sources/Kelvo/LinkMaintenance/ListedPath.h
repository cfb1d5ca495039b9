#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>

namespace Kelvo {

// A file's URL in the form the workspace lists its notes: under the root as
// the root was given. A note opened through another path to the same place
// (the folder reached through a symbolic link, or the link resolved) would
// otherwise match none of the links that reach it. Only the parent folder is
// resolved, so a note that is itself a link stays that link. A URL that lies
// outside the root either way comes back standardized.
inline Platform::FileURL listedForm(const Platform::FileURL& url, const Platform::FileURL& root)
{
    const auto isUnder = [](const QString& path, const QString& folder) {
        return path == folder || path.startsWith(folder == u"/" ? folder : folder + u'/');
    };
    const Platform::FileURL standardized = url.standardized();
    const QString rootPath = root.standardized().path();
    if (isUnder(standardized.path(), rootPath))
        return standardized;
    const QString resolvedRoot = root.standardized().resolvingSymlinks().path();
    const QString parent = standardized.deletingLastPathComponent().resolvingSymlinks().standardized().path();
    if (!isUnder(parent, resolvedRoot))
        return standardized;
    return Platform::FileURL(rootPath + parent.sliced(resolvedRoot.size())).appending(standardized.lastPathComponent());
}

} // namespace Kelvo
