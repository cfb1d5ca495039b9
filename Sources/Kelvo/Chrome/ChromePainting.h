#pragma once

#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

class QPainter;

namespace Kelvo::ChromePainting {

// The quiet background of a list row or small button: nothing at rest, the
// control colour at 0.7 under the pointer, and when selected the selection
// fill with a 3 × 18 marker bar 1 point in from the leading edge. A
// selected row never shows the hover fill.
struct QuietRowLook {
    bool isSelected = false;
    bool isHovered = false;
    bool increasedContrast = false;
    // Hover and selection fade in over the feedback animation: 0…1.
    double hoverProgress = 1;
};
void paintQuietRow(QPainter& painter, const QRectF& rect, const QuietRowLook& look, const Editor::KelvoTheme* theme,
                   const QColor& accent);

// A floating card: rounded fill, hairline border, soft shadow below.
void paintFloatingSurface(QPainter& painter, const QRectF& rect, const Editor::KelvoTheme& theme, double radius,
                          bool elevated, bool increasedContrast);

// A menu row's selection highlight: inset 5 points on each side.
void paintMenuSelection(QPainter& painter, const QRectF& rowRect, const Editor::KelvoTheme& theme,
                        bool increasedContrast);

// The background of the sidebar and the side column: the theme's sidebar
// colour as a translucent tint over the window colour, solid under
// increased contrast or reduced transparency.
void paintNavigationSurface(QPainter& painter, const QRectF& rect, const Editor::KelvoTheme* theme);

// A menu row's icon cell: the symbol at 12 points in the accent colour, in a
// 28 × 28 cell on a rounded rectangle of radius 7 tinted with the accent
// (0.08, 0.14 in a dark theme).
void paintMenuIcon(QPainter& painter, const QPointF& topLeft, const QString& symbol, const Editor::KelvoTheme& theme);

// A symbol icon drawn in one colour (the shipped SVGs are single-ink).
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& colour,
                 double rotationDegrees = 0);

// The icon cell of a menu row: the symbol at 12 points, medium weight, in
// the accent colour on a rounded square of radius 7 tinted with it.
void paintMenuIcon(QPainter& painter, const QRectF& cell, const QString& symbol, const Editor::KelvoTheme& theme);

// The same symbol as a pixmap of `size` points at the screen's pixel ratio.
QPixmap symbolPixmap(const QString& symbol, int size, const QColor& ink);

// The same symbol as an icon (a null icon for a name without one), drawn
// only when a view asks for a size: a new ink makes a new icon without
// reading the SVG, so the launch and every theme change draw nothing until a
// paint needs it. Disabled and other modes come from the style, as for any
// icon of one pixmap.
QIcon symbolIcon(const QString& symbol, const QColor& ink);

} // namespace Kelvo::ChromePainting
