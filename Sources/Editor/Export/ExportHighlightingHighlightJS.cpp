/*
 * Builds code highlighting for an export from a named theme's stylesheet and the shared engine, or
 * gives none when either is missing. The stylesheet is fetched once here, the markup anew for each
 * call.
 */
#include "Editor/Export/HTMLExport.h"

#include "Editor/Rendering/HighlightJSEngine.h"
#include "Editor/Themes/SyntaxThemes.h"

#include <Platform/Core/MainQueue.h>

namespace Editor {

std::optional<ExportHighlighting> ExportHighlighting::highlightJS(const QString& themeName)
{
    const std::optional<QString> css = SyntaxThemes::css(themeName);
    if (!css)
        return std::nullopt;
    if (!HighlightJSEngine::shared().isAvailable())
        return std::nullopt;
    ExportHighlighting highlighting;
    highlighting.stylesheet = *css;
    // The engine's context belongs to the main thread.
    highlighting.markup = [](const QString& code, const std::optional<QString>& language) -> std::optional<QString> {
        // Called from another thread, it gives no markup instead of touching the engine.
        if (!Platform::MainQueue::isMainThread())
            return std::nullopt;
        return HighlightJSEngine::shared().html(code, language);
    };
    return highlighting;
}

} // namespace Editor
