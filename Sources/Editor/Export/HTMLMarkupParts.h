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
// `interruptsParagraph` tells whether such a line also ends a paragraph
// above it (every kind but a line of one other tag).
std::optional<QString> rawHTMLBlockEnd(QStringView line, bool* interruptsParagraph = nullptr);

// Raw HTML of a note as the page may hold it: the "<" of every tag that
// would take over the page or run as a program (title, textarea, style, xmp,
// iframe, noembed, noframes, script, plaintext, opening or closing) written
// as "&lt;", so the tag shows as text. A note is someone else's input.
QString filteredRawHTML(QStringView html);

} // namespace Editor::HTMLMarkupParts
