/*
 * Turns a laid-out box into pixels, on a caller's painter or in a new image. image() takes its
 * dimensions from size() and hands over to paint(), which moves the origin to the baseline and
 * calls draw(); draw() walks the items and calls itself for nested boxes. Positions are relative
 * to the enclosing box, so the painter's transform carries them down the tree and has to be saved
 * and restored around each nested box.
 */
#include <KelvoMath/TeXRenderer.h>
#include <KelvoMath/TeXFontResolver.h>

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <cmath>

namespace KelvoMath {

namespace {

// Shaped exactly as it was measured: same reference font, same options.
void drawGlyph(const TeXItem::Glyph& glyph, QPainter& painter, const QColor& color)
{
    QTextLayout layout(glyph.text, glyph.font.referenceFont());
    const QTextLine line = singleShapedLine(layout);
    if (!line.isValid())
        return;
    painter.save();
    // The scale comes before the draw call because the ascent is in reference-font units: with an
    // ascent of 80 and a scale of 0.1 the line starts 8 units above the baseline.
    painter.scale(glyph.font.scale(), glyph.font.scale());
    // A colour set on the glyph itself wins over the one passed down.
    painter.setPen(glyph.color.value_or(color));
    line.draw(&painter, QPointF(0, -line.ascent())); // baseline through the origin
    painter.restore();
}

} // namespace

TeXRenderer::TeXRenderer(TeXBox box, QColor color, qreal padding)
    : m_box(std::move(box))
    , m_color(std::move(color))
    , m_padding(padding)
{
}

QSizeF TeXRenderer::size() const
{
    // Height counts above the baseline and depth below it. A box 30 wide, 10 high and 4 deep with
    // padding 2 gives 34 by 18.
    return {m_box.width + 2 * m_padding, m_box.height + m_box.depth + 2 * m_padding};
}

// Box coordinates grow upward; the painter's grow downward, so every y is negated.
void TeXRenderer::draw(const TeXBox& box, QPainter& painter, const QColor& color)
{
    for (const TeXItem& item : box.items) {
        if (const auto* glyph = std::get_if<TeXItem::Glyph>(&item.value)) {
            drawGlyph(*glyph, painter, color);
        } else if (const auto* rule = std::get_if<TeXItem::Rule>(&item.value)) {
            // The rectangle's y is its lower edge: y = 3 with height 1 is filled from -4 to -3 on
            // the painter.
            const QRectF& r = rule->rect;
            painter.fillRect(QRectF(r.x(), -(r.y() + r.height()), r.width(), r.height()), color);
        } else if (const auto* group = std::get_if<TeXItem::Group>(&item.value)) {
            painter.save();
            painter.translate(group->dx, -group->dy);
            draw(*group->box, painter, color);
            painter.restore();
        } else if (const auto* scaled = std::get_if<TeXItem::Scaled>(&item.value)) {
            painter.save();
            painter.scale(scaled->scaleX, scaled->scaleY);
            draw(*scaled->box, painter, color);
            painter.restore();
        }
    }
}

bool TeXRenderer::paint(QPainter* painter, QPointF topLeft) const
{
    if (!painter || !painter->isActive())
        return false;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // The baseline lies padding + depth above the bottom edge.
    painter->translate(topLeft.x() + m_padding, topLeft.y() + m_padding + m_box.height);
    draw(m_box, *painter, m_color);
    painter->restore();
    return true;
}

QImage TeXRenderer::image(qreal devicePixelRatio) const
{
    // Written as a negation so that NaN, for which every comparison is false, also falls back to
    // 1.
    if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio))
        devicePixelRatio = 1.0;
    const QSizeF logical = size();
    // Rounded up so that a partly covered pixel is kept: 33.2 at ratio 2 is 66.4, which gives 67.
    const double width = std::ceil(logical.width() * devicePixelRatio);
    const double height = std::ceil(logical.height() * devicePixelRatio);
    // The raster painter cannot address more than 32767 pixels on a side.
    constexpr double largestSide = 32767;
    // Also rejects NaN and empty pictures, and keeps the casts below within the range of int.
    if (!(width >= 1 && width <= largestSide && height >= 1 && height <= largestSide))
        return {};
    QImage image(QSize(static_cast<int>(width), static_cast<int>(height)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image; // too large to allocate
    // Has to be set before the painter is opened, so that paint() can work in logical units.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter);
    return image;
}

} // namespace KelvoMath
