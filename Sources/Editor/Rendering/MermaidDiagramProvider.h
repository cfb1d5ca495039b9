#pragma once

#include "Editor/Rendering/DiagramPalette.h"

#include <MarkdownEngine/Core/MarkdownEditorServices.h>

#include <functional>

namespace Editor {

// The editor's diagram service: a cached picture fitted to the width and a
// height of 520 points, or a scheduled render and nothing yet (the editor
// redraws when the attachment-ready announcement comes). A diagram the
// renderer failed on (not the diagram's own error) gets an error box in its
// place. Never waits.
class MermaidDiagramProvider final : public MarkdownEngine::DiagramImageRenderer {
public:
    static constexpr double maximumHeight = 520;

    MermaidDiagramProvider(double maximumWidth, std::function<DiagramAppearance()> appearance);

    std::optional<MarkdownEngine::EmbeddedImageInfo> render(const QString& source, const QString& kind) override;

    // Scaled down, never up, to fit; rounded half away from zero.
    static QSizeF fitted(QSizeF size, double maximumWidth,
                         double maximumHeight = MermaidDiagramProvider::maximumHeight);
    // "The diagram could not be drawn." in a framed box, with the failure's
    // own message below when it says more; two pixels per point.
    static QImage errorBox(const QString& message, bool isDark, double width);

    std::function<DiagramAppearance()> appearance;
    double maximumWidth;
};

} // namespace Editor
