#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace Editor {

struct KelvoTheme;

// The highlight.js CSS themes carried in "Highlighter/themes", and the choice
// of the one that colours code: the user's, else the theme file's, else one
// by appearance.
namespace SyntaxThemes {

// File names without ".css", sorted by code point; read once per run.
const QStringList& names();
// The CSS text of a theme, or none. Only a plain file name is looked up: a
// name with "/", "\", NUL or a leading "." (a path from an imported theme
// file) gives none.
std::optional<QString> css(const QString& name);
bool contains(const std::optional<QString>& name);
// "atom-one-dark" / "atom-one-light" when installed, else the first name, else "".
QString defaultName(bool isDark);
QString resolved(const KelvoTheme& theme, const std::optional<QString>& preferred);

// The listing behind names(), open for tests with a folder of their own.
QStringList namesInFolder(const QString& folder);

} // namespace SyntaxThemes

} // namespace Editor
