#pragma once

#include <QtCore/QString>

// Stored paths of the session record after an item moved.
namespace Kelvo::SessionPaths {

// Whether `path` is `folder` or lies below it (whole components only).
bool liesUnder(const QString& path, const QString& folder);

// `stored`, standardized, under the source's standardized path or else under
// `resolvedOldPath`, gets the destination's standardized path in place of
// that prefix; a path under neither is given back exactly as stored.
QString moved(const QString& stored, const QString& sourcePath, const QString& resolvedOldPath,
              const QString& destinationPath);

} // namespace Kelvo::SessionPaths
