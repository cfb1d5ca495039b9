/*
 * Finds the blocks around a selection, has the tokenizer parse inlines for those alone, and
 * flattens nested blocks and spans into one list.
 */
#include "ParsedSelection.h"

#include <MarkdownEngine/Parser/BlockTokenizer.h>

#include <algorithm>

namespace MarkdownEngine::EditingText {

ParsedSelection parsedAround(const QString& text, TextRange selection)
{
    BlockTokenizer tokenizer(text, MarkdownParseOptions());
    ParsedSelection parsed;
    // Testing the start on its own lets a bare caret, a selection of length zero, match the block
    // it stands in.
    for (const MarkdownBlockPointer& block : tokenizer.parseBlocks())
        if (block->range().contains(selection.location) || block->range().intersects(selection))
            parsed.blocks.append(block);
    tokenizer.attachInlines(parsed.blocks);

    for (const MarkdownBlockPointer& block : std::as_const(parsed.blocks))
        block->forEach([&parsed](const MarkdownBlock& visited) {
            for (const MarkdownInline& span : visited.inlines())
                span.forEach([&parsed](const MarkdownInline& inner) { parsed.spans.append(inner); });
        });
    // Spans that start at the same place keep the order in which the walk met them.
    std::stable_sort(parsed.spans.begin(), parsed.spans.end(), [](const MarkdownInline& a, const MarkdownInline& b) {
        return a.range.location < b.range.location;
    });
    return parsed;
}

} // namespace MarkdownEngine::EditingText
