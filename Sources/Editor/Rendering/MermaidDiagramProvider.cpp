/*
 * Answers the Markdown engine's request for a diagram from what DiagramRenderer already holds for
 * the same source, kind and appearance. A cached picture goes back with a display size from
 * fitted, a renderer failure becomes a picture drawn by errorBox, and otherwise a render is
 * scheduled and nothing is returned. The provider stores no results itself, so a later call has to
 * pass the same three values to find the picture.
 */
#include "Editor/Rendering/MermaidDiagramProvider.h"

#include "Editor/Rendering/DiagramRenderer.h"

#include <QtGui/QPainter>

#include <cmath>

namespace Editor {

MermaidDiagramProvider::MermaidDiagramProvider(double width, std::function<DiagramAppearance()> appearanceFunction)
    : appearance(std::move(appearanceFunction))
    , maximumWidth(width)
{
}

QSizeF MermaidDiagramProvider::fitted(QSizeF size, double width, double height)
{
    if (size.width() <= 0 || size.height() <= 0)
        return size;
    // The tighter side decides and 1.0 caps the scale: 1000 x 400 in 500 x 520 gives min(0.5, 1.3,
    // 1) = 0.5, so 500 x 200.
    const double scale = std::min({width / size.width(), height / size.height(), 1.0});
    if (scale >= 1)
        return size;
    return QSizeF(std::round(size.width() * scale), std::round(size.height() * scale));
}

std::optional<MarkdownEngine::EmbeddedImageInfo> MermaidDiagramProvider::render(const QString& source,
                                                                                const QString& kind)
{
    // Read once, so that the lookups and the scheduled render agree even if the appearance changes
    // later.
    const DiagramAppearance current = appearance ? appearance() : DiagramAppearance::light();
    if (const std::optional<QImage> picture = DiagramRenderer::cachedImage(source, kind, current))
        return MarkdownEngine::EmbeddedImageInfo{*picture, fitted(picture->deviceIndependentSize(), maximumWidth),
                                                 std::nullopt};
    if (DiagramRenderer::isRendererFailure(source, kind, current)) {
        const bool isDark = std::holds_alternative<DiagramAppearance::Dark>(current.value)
                            || (std::holds_alternative<DiagramPalette>(current.value)
                                && std::get<DiagramPalette>(current.value).isDark);
        const QString message = DiagramRenderer::cachedFailure(source, kind, current).value_or(QString());
        // At most 420 points wide; errorBox also has a floor, so a maximumWidth of 100 still
        // yields a box of 120.
        const QImage box = errorBox(message, isDark, std::min(maximumWidth, 420.0));
        return MarkdownEngine::EmbeddedImageInfo{box, box.deviceIndependentSize(), message};
    }
    DiagramRenderer::schedule(source, kind, current);
    return std::nullopt;
}

QImage MermaidDiagramProvider::errorBox(const QString& message, bool isDark, double width)
{
    const QString title = DiagramError::notDrawnMessage();
    const bool hasDetail = !message.isEmpty() && message != title;
    const QSize size(std::max(int(width), 120), hasDetail ? 60 : 40); // points
    // With the ratio set before the painter opens, drawing is in points: a 420 x 60 box holds 840
    // x 120 pixels.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = isDark ? QColor(0x3A, 0x22, 0x22) : QColor(0xFD, 0xF0, 0xF0);
    const QColor border = isDark ? QColor(0xE0, 0x6C, 0x6C) : QColor(0xC8, 0x3C, 0x3C);
    const QColor ink = isDark ? QColor(0xF2, 0xD0, 0xD0) : QColor(0x7A, 0x1E, 0x1E);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // The half-point inset keeps the one-point border, which is centred on its path, wholly inside
    // the image.
    painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 6, 6);
    QFont font = painter.font();
    font.setPointSizeF(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF inside(12, 10, size.width() - 24, 20);
    painter.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, int(inside.width())));
    if (hasDetail) {
        font.setBold(false);
        font.setPointSizeF(11);
        painter.setFont(font);
        const QRectF below(12, 32, size.width() - 24, 18);
        painter.drawText(below, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(message, Qt::ElideRight, int(below.width())));
    }
    return image;
}

} // namespace Editor
