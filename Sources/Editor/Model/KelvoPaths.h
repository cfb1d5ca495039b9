#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QString>

namespace Editor {

// The application's own folder outside the user's notes and the fixed names
// inside it. Nothing is cached: `support` reads the environment on every use,
// so any thread may call these.
namespace KelvoPaths {

Platform::FileURL support();
// Kelvo's caches: "Caches" in `support` when KELVO_SUPPORT_DIR is set (each
// run of the automation channel its own), else "Kelvo" in the user's cache
// folder ($XDG_CACHE_HOME, normally ~/.cache).
Platform::FileURL caches();
Platform::FileURL themes();
Platform::FileURL session();
// The words "Learn Spelling" kept, one a line.
Platform::FileURL personalWordList();
inline const QString assetsFolderName = QStringLiteral("assets");

// Creates `support` and `themes` when nothing exists at their paths. True
// when no creation failed; something already there (even a file) counts as
// success.
bool ensureDirectories();

} // namespace KelvoPaths

} // namespace Editor
