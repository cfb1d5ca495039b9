#pragma once

#include "Editor/Export/HTMLExport.h"

// Pieces the exporter's block and inline halves share; not for other callers.
namespace Editor::HTMLMarkupParts {

// The text of a range; empty for a range that is not found or ends beyond the text.
QString rawText(const QString& text, Platform::TextRange range);
// The text of a range as the editor shows it: the block's syntax markers
// (`hidden`, sorted) cut out, so that a quoted block's continuation lines
// lose their ">".
QString shownText(const QString& text, Platform::TextRange range, const MarkdownEngine::TextRangeList& hidden);
// Inline markup against a bare text (a list item's first line has no
// document of its own); `hidden` as for `shownText`.
QString inlineMarkup(const MarkdownEngine::MarkdownInlineList& spans, const QString& text, const ExportMath& math,
                     const MarkdownEngine::TextRangeList& hidden = {});

// Where a raw HTML block that opens with `line` ends, as Markdown reads such
// blocks: at the first line holding the returned text (case-insensitive), or
// at a blank line when the text is empty. None when the line opens none.
std::optional<QString> rawHTMLBlockEnd(QStringView line);

} // namespace Editor::HTMLMarkupParts
