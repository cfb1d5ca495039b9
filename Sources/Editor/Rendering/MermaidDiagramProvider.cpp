#include "Editor/Rendering/MermaidDiagramProvider.h"

#include "Editor/Rendering/DiagramRenderer.h"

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
    const double scale = std::min({width / size.width(), height / size.height(), 1.0});
    if (scale >= 1)
        return size;
    return QSizeF(std::round(size.width() * scale), std::round(size.height() * scale));
}

std::optional<MarkdownEngine::EmbeddedImageInfo> MermaidDiagramProvider::render(const QString& source,
                                                                                const QString& kind)
{
    const DiagramAppearance current = appearance ? appearance() : DiagramAppearance::light();
    if (const std::optional<QImage> picture = DiagramRenderer::cachedImage(source, kind, current))
        return MarkdownEngine::EmbeddedImageInfo{*picture, fitted(picture->deviceIndependentSize(), maximumWidth),
                                                 std::nullopt};
    DiagramRenderer::schedule(source, kind, current);
    return std::nullopt;
}

} // namespace Editor
