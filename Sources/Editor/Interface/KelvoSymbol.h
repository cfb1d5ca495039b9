/*
 * Names the interface's icons and leads from a name to its SVG file or QIcon. The constants are
 * plain strings, and all() collects them with some further names that have no constant here. That
 * list is also the gate: iconFile() gives nothing for a name outside it, and icon() then gives a
 * null icon. A new constant therefore works only once it is added to all() and an SVG of the same
 * name is shipped.
 */
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QIcon>

#include <optional>

// One symbol name per action or object the interface shows with an icon, so
// every view draws the same icon for the same thing. The names stay as data;
// each maps to an SVG icon shipped in the resource bundle ("Symbols/").
namespace Editor::KelvoSymbol {

// The dots belong to the file name: this one is looked up as "Symbols/doc.text.svg".
inline const QString document = QStringLiteral("doc.text");
inline const QString newDocument = QStringLiteral("square.and.pencil");
inline const QString folder = QStringLiteral("folder");
// The filled form of the folder symbol, a separate file and not a variant made when drawing.
inline const QString openFolder = QStringLiteral("folder.fill");
inline const QString newFolder = QStringLiteral("folder.badge.plus");
inline const QString cloud = QStringLiteral("icloud");
inline const QString localStorage = QStringLiteral("internaldrive");
inline const QString settings = QStringLiteral("gearshape");
inline const QString rename = QStringLiteral("pencil");
// The trailing underscore is there because delete is a C++ keyword; export_ and template_ have it
// for the same reason.
inline const QString delete_ = QStringLiteral("trash");
inline const QString share = QStringLiteral("square.and.arrow.up");
// The arrow points down here and up in share; the two names differ only in their last word.
inline const QString export_ = QStringLiteral("square.and.arrow.down");
inline const QString search = QStringLiteral("magnifyingglass");
inline const QString home = QStringLiteral("house");
inline const QString quickOpen = QStringLiteral("doc.text.magnifyingglass");
// The same symbol as undo, so the two look alike; a new value here leaves undo as it is.
inline const QString backlinks = QStringLiteral("arrow.uturn.backward");
inline const QString more = QStringLiteral("ellipsis");
inline const QString insert = QStringLiteral("plus");
inline const QString textColor = QStringLiteral("paintpalette");
// Not the slash menu's "textformat.size.larger", which all() lists as a name of its own.
inline const QString heading = QStringLiteral("textformat.size");
inline const QString bold = QStringLiteral("bold");
inline const QString italic = QStringLiteral("italic");
inline const QString strikethrough = QStringLiteral("strikethrough");
inline const QString highlight = QStringLiteral("highlighter");
inline const QString link = QStringLiteral("link");
inline const QString wikiLink = QStringLiteral("text.badge.plus");
inline const QString bulletList = QStringLiteral("list.bullet");
inline const QString orderedList = QStringLiteral("list.number");
inline const QString taskList = QStringLiteral("checklist");
inline const QString quote = QStringLiteral("text.quote");
// One symbol with one file, although the name reads like three.
inline const QString code = QStringLiteral("chevron.left.forwardslash.chevron.right");
inline const QString image = QStringLiteral("photo");
inline const QString divider = QStringLiteral("minus");
inline const QString table = QStringLiteral("tablecells");
inline const QString alignTable = QStringLiteral("text.alignleft");
inline const QString clearFormatting = QStringLiteral("eraser");
inline const QString warning = QStringLiteral("exclamationmark.triangle");
inline const QString done = QStringLiteral("checkmark");
inline const QString chevronDown = QStringLiteral("chevron.down");
// Points down, while chevronRight points right; neither is made by rotating the other.
inline const QString chevronRight = QStringLiteral("chevron.right");
inline const QString indent = QStringLiteral("increase.indent");
inline const QString outdent = QStringLiteral("decrease.indent");
inline const QString undo = QStringLiteral("arrow.uturn.backward");
inline const QString redo = QStringLiteral("arrow.uturn.forward");
inline const QString dismissKeyboard = QStringLiteral("keyboard.chevron.compact.down");
// The value is the symbol's name, not a text to show.
inline const QString tag = QStringLiteral("number");
inline const QString calendar = QStringLiteral("calendar");
inline const QString outline = QStringLiteral("sidebar.right");
inline const QString template_ = QStringLiteral("doc.on.doc");
// Shares its value with chevronRight and nextDay, so replacing the SVG file changes all three,
// while editing this string changes only this one.
inline const QString expand = QStringLiteral("chevron.right");
inline const QString today = QStringLiteral("calendar.badge.clock");
inline const QString previousDay = QStringLiteral("chevron.left");
inline const QString nextDay = QStringLiteral("chevron.right");
inline const QString print = QStringLiteral("printer");
inline const QString graph = QStringLiteral("point.3.connected.trianglepath.dotted");
// Forms a pair with writingModeOn, the filled eye; a new symbol for one calls for a matching one
// for the other.
inline const QString writingMode = QStringLiteral("eye");
inline const QString writingModeOn = QStringLiteral("eye.fill");
// The sidebar's own.
inline const QString emptyDocument = QStringLiteral("doc");
inline const QString revealActive = QStringLiteral("scope");
inline const QString collapseAll = QStringLiteral("rectangle.compress.vertical");
// The filled circle; the find bar's plain "xmark" is a different entry of all().
inline const QString clearField = QStringLiteral("xmark.circle.fill");
// The graph screen's name adds ".circle" to this one and needs its own file.
inline const QString searchOptions = QStringLiteral("line.3.horizontal.decrease");
// A single symbol holding both chevrons.
inline const QString popUpChevrons = QStringLiteral("chevron.up.chevron.down");
inline const QString cloudCurrent = QStringLiteral("checkmark.icloud");
// Easily confused with cloudDownloading: this one is the cloud with an arrow, that one an arrow in
// a circle.
inline const QString cloudOnly = QStringLiteral("icloud.and.arrow.down");
inline const QString cloudDownloading = QStringLiteral("arrow.down.circle");
inline const QString cloudUploading = QStringLiteral("icloud.and.arrow.up");
inline const QString cloudConflict = QStringLiteral("exclamationmark.icloud");

// Every member's symbol, in declaration order (shared symbols repeat).
const QStringList& all();

// The shipped SVG file of a symbol name, none for a name without one.
std::optional<QString> iconFile(const QString& symbol);
// The icon of a symbol name; a null icon for a name without one.
QIcon icon(const QString& symbol);

} // namespace Editor::KelvoSymbol
