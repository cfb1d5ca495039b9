#pragma once

#include "Editor/Themes/KelvoTheme.h"
#include "Editor/Themes/ThemeError.h"

#include <QtCore/QFileInfo>

#include <expected>
#include <vector>

namespace Editor {

// The built-in themes: the ".json" files of the resource folder "BuiltIn",
// read once per run in the house order, with a light and a dark fallback
// made in code when no file is found. A broken file stays listed as a user
// theme carrying its problem.
namespace ThemeCatalog {

// "kinari", "sumi", "minimal-light", … : the ids that come first.
const QStringList& houseOrder();

const std::vector<KelvoTheme>& builtIn(); // never empty
std::optional<KelvoTheme> theme(const QString& id);
// The first built-in of the appearance (light includes unset), else the first built-in.
const KelvoTheme& first(bool isDark);
const KelvoTheme& kelvoLight();
const KelvoTheme& kelvoDark();

// Reads one theme file as a user theme.
std::expected<KelvoTheme, ThemeError> make(const QString& id, const Platform::FileURL& url);
// The ".json" files of a folder (the extension in any case, hidden files
// too), in no particular order.
QFileInfoList themeFiles(const QString& folder);
// One of those files as a user theme named by its base name; one that cannot
// be read stays a theme carrying its problem.
KelvoTheme read(const QFileInfo& file);

// The loading behind builtIn(), open for tests with a folder of their own.
std::vector<KelvoTheme> load(const std::optional<QString>& folder);

} // namespace ThemeCatalog

} // namespace Editor
