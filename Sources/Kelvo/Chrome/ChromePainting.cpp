/*
 * Paints the rows, cards, menu parts and symbols of the chrome into the caller's painter, with
 * colours mostly resolved by ChromeColors. Each function works from back to front and restores the
 * painter state it changes. Every symbol goes through paintSymbol, which tints an icon and keeps
 * the result in one cache shared by the whole process. symbolIcon offers the same drawing as a
 * QIcon, whose engine adds a cache of its own. The shared cache has no lock, so symbols must be
 * painted on one thread.
 */
#include "Kelvo/Chrome/ChromePainting.h"

#include "Kelvo/Chrome/ChromeColors.h"

#include <Editor/Interface/KelvoSymbol.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtCore/QHash>
#include <QtGui/QGuiApplication>
#include <QtGui/QIconEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

namespace Kelvo::ChromePainting {

namespace {

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// Selection wins over hover, so a selected row shows no hover fill. A row that is neither is left
// untouched, and the background has to come from the caller.
void paintQuietRow(QPainter& painter, const QRectF& rect, const QuietRowLook& look, const Editor::KelvoTheme* theme,
                   const QColor& accent)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (look.isSelected) {
        painter.setBrush(ChromeColors::selectionFill(theme, accent, look.increasedContrast));
        painter.drawPath(rounded(rect, 6));
        // A bar 3 wide and 18 high, centred vertically: in a row from 0 to 32 it runs from 7 to
        // 25. In a row lower than 18 it would stick out.
        const QRectF marker(rect.left() + 1, rect.center().y() - 9, 3, 18);
        painter.setBrush(ChromeColors::selectionMarker(theme, accent));
        painter.drawPath(rounded(marker, 1));
    } else if (look.isHovered && look.hoverProgress > 0) {
        // The progress fades the fill in: 0.5 gives 0.35 of the control colour's alpha. At 1 it
        // equals Element::rowHover, so the factor 0.7 has to change in both places.
        painter.setBrush(ChromeColors::withAlpha(ChromeColors::control(theme), 0.7 * look.hoverProgress));
        painter.drawPath(rounded(rect, 6));
    }
    painter.restore();
}

void paintNavigationSurface(QPainter& painter, const QRectF& rect, const Editor::KelvoTheme* theme)
{
    // No blur behind the window: the tint lies over the system window colour.
    const ChromeColors::Conditions conditions = ChromeColors::current();
    // The material goes down first because the surface colour may be translucent and is meant to
    // tint it; in the other order the material would lie over the tint.
    painter.fillRect(rect, ChromeColors::color(ChromeColors::Element::navigationMaterial, theme, conditions));
    painter.fillRect(rect, ChromeColors::color(ChromeColors::Element::navigationSurface, theme, conditions));
}

// The shadow is painted outside the rectangle, so the caller has to leave room for it: an elevated
// card reaches 6 beyond each side, 3 above and 9 below.
void paintFloatingSurface(QPainter& painter, const QRectF& rect, const Editor::KelvoTheme& theme, double radius,
                          bool elevated, bool increasedContrast)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A cheap shadow: a few widening rings below the card.
    const double blur = elevated ? 12 : 4;
    const double opacity = elevated ? 0.1 : 0.035;
    // The rings overlap, so the shadow is darkest next to the card, where all three add up. Each
    // has a third of the opacity, cut to a whole alpha: 8 of 255 when elevated, 2 when not.
    for (int ring = 3; ring >= 1; --ring) {
        const double grow = blur * ring / 3.0;
        painter.setBrush(QColor(0, 0, 0, int(255 * opacity / 3)));
        painter.drawPath(rounded(rect.adjusted(-grow / 2, 3 - grow / 2, grow / 2, 3 + grow / 2), radius + grow / 2));
    }
    // Transparency can stay false, since neither surface element reads it.
    const ChromeColors::Conditions conditions{increasedContrast, false};
    painter.setBrush(ChromeColors::color(ChromeColors::Element::surfaceFill, &theme, conditions));
    painter.drawPath(rounded(rect, radius));
    const double width = increasedContrast ? 1 : 0.5;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ChromeColors::color(ChromeColors::Element::surfaceBorder, &theme, conditions), width));
    // A stroke is centred on its path; moving the path in by half the width keeps the border
    // inside the card.
    painter.drawPath(rounded(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius));
    painter.restore();
}

void paintMenuSelection(QPainter& painter, const QRectF& rowRect, const Editor::KelvoTheme& theme,
                        bool increasedContrast)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rowRect.adjusted(5, 0, -5, 0);
    painter.setPen(Qt::NoPen);
    const ChromeColors::Conditions conditions{increasedContrast, false};
    painter.setBrush(ChromeColors::color(ChromeColors::Element::menuSelection, &theme, conditions));
    painter.drawPath(rounded(shape, 6));
    // At normal contrast the border colour is fully transparent, so the stroke is skipped
    // altogether.
    if (increasedContrast) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ChromeColors::color(ChromeColors::Element::menuSelectionBorder, &theme, conditions), 1));
        painter.drawPath(rounded(shape.adjusted(0.5, 0.5, -0.5, -0.5), 6));
    }
    painter.restore();
}

// The tile is always 28 by 28 with a 12 by 12 symbol in its centre: at (10, 10) the symbol covers
// 18 to 30 both ways. The tile's strength follows the theme's appearance, unlike in the overload
// that takes a cell.
void paintMenuIcon(QPainter& painter, const QPointF& topLeft, const QString& symbol, const Editor::KelvoTheme& theme)
{
    const QColor accent = ChromeColors::accent(&theme);
    const QRectF cell(topLeft, QSizeF(28, 28));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChromeColors::color(ChromeColors::Element::menuIconTile, &theme));
    painter.drawPath(rounded(cell, 7));
    painter.restore();
    paintSymbol(painter, QRectF(cell.center() - QPointF(6, 6), QSizeF(12, 12)), symbol, accent);
}

// Gets the tinted pixmap from the cache, or makes it, and draws it at the top-left corner of the
// rectangle. The size is rounded to whole units first, so a fractional rectangle is not filled
// exactly.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& colour,
                 double rotationDegrees)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize size = rect.size().toSize();
    // Tinted pixmaps are cached per symbol, size and colour: painting a list
    // asks for the same few again and again. The icon is read only on a miss
    // (reading it parses its SVG file); an unknown symbol is cached empty.
    static QHash<QString, QPixmap> cache;
    // The ratio belongs in the key because the same logical size needs more pixels on a denser
    // screen. The colour goes in with its alpha: a 12 by 12 symbol in opaque black at ratio 2 ends
    // in "|12x12|ff000000|2". Rotation is left out, as it is applied only when drawing.
    const QString key = symbol + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
                        + QString::number(size.height()) + QLatin1Char('|') + QString::number(colour.rgba(), 16)
                        + QLatin1Char('|') + QString::number(ratio);
    auto found = cache.find(key);
    if (found == cache.end()) {
        const QIcon icon = Editor::KelvoSymbol::icon(symbol);
        QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(size, ratio);
        if (!pixmap.isNull()) {
            QPainter tint(&pixmap);
            // SourceIn keeps the icon's shape through its alpha and replaces its colours with the
            // ink, so the icon's own colours don't matter.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pixmap.rect(), colour);
        }
        // The whole cache is dropped once it holds more than 512 entries, which bounds it without
        // tracking use. This must come before the insert, since clearing afterwards would leave
        // the iterator dangling.
        if (cache.size() > 512)
            cache.clear();
        found = cache.insert(key, pixmap);
    }
    if (found->isNull())
        return;
    painter.save();
    if (rotationDegrees != 0) {
        // Moving the origin to the centre and back makes the symbol turn in place instead of
        // around the painter's origin.
        painter.translate(rect.center());
        painter.rotate(rotationDegrees);
        painter.translate(-rect.center());
    }
    painter.drawPixmap(rect.topLeft(), *found);
    painter.restore();
}

// Here the tile fills whatever cell is given, at 0.14 for light and dark themes alike, while the
// symbol stays 14 by 14 in its centre.
void paintMenuIcon(QPainter& painter, const QRectF& cell, const QString& symbol, const Editor::KelvoTheme& theme)
{
    const QColor accent = ChromeColors::accent(&theme);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChromeColors::withAlpha(accent, 0.14));
    painter.drawPath(rounded(cell, 7));
    painter.restore();
    paintSymbol(painter, QRectF(cell.center().x() - 7, cell.center().y() - 7, 14, 14), symbol, accent);
}

QPixmap symbolPixmap(const QString& symbol, int size, const QColor& ink)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1;
    // The size is in logical units: 16 at ratio 2 makes a pixmap of 32 by 32 pixels. The ratio is
    // set before the painter opens, so that paintSymbol reads it from the device and picks the
    // sharp version.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content. After this fill an unknown symbol gives a transparent
    // pixmap, not a null one.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintSymbol(painter, QRectF(0, 0, size, size), symbol, ink);
    return pixmap;
}

namespace {

// Draws through paintSymbol (which caches the tinted symbol per size and
// ink) and keeps the pixmaps it handed out, per size, mode and ratio.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor ink)
        : m_symbol(std::move(symbol))
        , m_ink(ink)
    {
    }

    // The copy starts with an empty pixmap cache and fills it as it is used.
    QIconEngine* clone() const override { return new SymbolIconEngine(m_symbol, m_ink); }
    QString key() const override { return QStringLiteral("KelvoSymbol"); }
    // Symbols are square, so the shorter side decides: a request for 24 by 16 gives 16 by 16.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return {side, side};
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(32, 32)}; }
    QString iconName() override { return m_symbol; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = scaledPixmap(rect.size(), mode, state, ratio);
        // The pixmap's size counts device pixels, so it is divided by its ratio before centring: a
        // 16 by 16 symbol in a 24 by 16 rectangle starts 4 from the left.
        const QSize logical = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
        painter->drawPixmap(
            QRect(rect.topLeft() + QPoint((rect.width() - logical.width()) / 2, (rect.height() - logical.height()) / 2),
                  logical),
            pixmap);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize side = actualSize(size, mode, state);
        if (side.isEmpty())
            return {};
        // The on/off state is not in the key because it changes nothing in the drawing. Symbol and
        // ink are fixed per engine, so they need no place either.
        const QString cacheKey = QString::number(side.width()) + QLatin1Char('|') + QString::number(int(mode))
                                 + QLatin1Char('|') + QString::number(scale);
        if (const auto found = m_pixmaps.constFind(cacheKey); found != m_pixmaps.cend())
            return *found;
        QPixmap pixmap(side * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the style reads the pixmap below.
            QPainter painter(&pixmap);
            paintSymbol(painter, QRectF(QPointF(0, 0), QSizeF(side)), m_symbol, m_ink);
        }
        // Disabled, active and selected looks are derived by the style from the normal drawing;
        // without a style the normal one is used.
        if (mode != QIcon::Normal) {
            if (QStyle* style = QApplication::style()) {
                QStyleOption option;
                option.palette = QApplication::palette();
                pixmap = style->generatedIconPixmap(mode, pixmap, &option);
            }
        }
        m_pixmaps.insert(cacheKey, pixmap);
        return pixmap;
    }

private:
    QString m_symbol;
    QColor m_ink;
    QHash<QString, QPixmap> m_pixmaps;
};

} // namespace

// An unknown symbol gives a null icon, which callers can test for. Otherwise the QIcon owns the
// engine. The ink is fixed at creation, so a theme change needs a new icon.
QIcon symbolIcon(const QString& symbol, const QColor& ink)
{
    if (!Editor::KelvoSymbol::iconFile(symbol))
        return {};
    return QIcon(new SymbolIconEngine(symbol, ink));
}

} // namespace Kelvo::ChromePainting
