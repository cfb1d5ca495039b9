#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>

namespace Editor {

struct KelvoTheme;

// A folder's artwork colour: the name's stable hash picks one of six theme
// colours, softened a little toward the window background. The same name
// gives the same colour on every run and machine.
namespace FolderArtworkColor {

QColor color(const QString& folderName, const KelvoTheme& theme);

// The key the name picks, one of "callout.note", …, "callout.caution", "link".
QString key(const QString& folderName);

} // namespace FolderArtworkColor

} // namespace Editor
