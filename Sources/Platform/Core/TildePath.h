#pragma once

#include <QtCore/QString>

namespace Platform {

// A path with its leading tilde expanded: "~" alone or before a slash is the
// user's home folder, "~name" that user's home folder; a name no user has,
// and any other path, is left as written.
QString expandingTildeInPath(const QString& path);

} // namespace Platform
