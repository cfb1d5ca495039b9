#pragma once

#include "Editor/Export/HTMLExport.h"

// Pieces the exporter's block and inline halves share; not for other callers.
namespace Editor::HTMLMarkupParts {

// The text of a range; empty for a range that is not found or ends beyond the text.
QString rawText(const QString& text, Platform::TextRange range);
// Inline markup against a bare text (a list item's first line has no document of its own).
QString inlineMarkup(const MarkdownEngine::MarkdownInlineList& spans, const QString& text, const ExportMath& math);

} // namespace Editor::HTMLMarkupParts
