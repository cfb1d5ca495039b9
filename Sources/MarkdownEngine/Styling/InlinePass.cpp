/*
 * Turns the inline spans of the given blocks into fragments and appends them to the caller's list.
 * For each block it settles the font and attributes its spans build on: body text by default, the
 * heading's font, the footnote's font and muted colour, or a bold lead for a table's first row.
 * The inline styler then makes the fragments from these and an environment built once per call.
 * Without the inline styler's header the method compiles to an empty body, so a pass keeps its
 * block fragments alone.
 */
#include "MarkdownEngine/Styling/MarkdownASTStyler.h"

// The inline styler lives beside the block stylers and arrives separately;
// until its header exists a pass styles blocks only.
#if __has_include(<MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h>)
#include <MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h>
#define KELVO_HAS_INLINE_STYLER 1
#else
#define KELVO_HAS_INLINE_STYLER 0
#endif

namespace MarkdownEngine {

void MarkdownASTStyler::appendInlineFragments(const std::vector<const MarkdownBlock*>& blocks,
                                              const BlockContext& context,
                                              const Platform::TextAttributes& baseAttributes,
                                              MarkdownEditorFragments& into, const MarkdownBlock* partialBlock,
                                              Platform::TextRange window)
{
#if KELVO_HAS_INLINE_STYLER
    if (blocks.empty())
        return;
    // These values are the same for each block, so they are gathered once; what differs per block
    // goes in as separate arguments below.
    const MarkdownInlineStyler::Environment environment{
        context.request.config, context.registry,       context.bodyFont,    baseAttributes,
        context.showsMarkers,   context.revealsFormula, context.attachments, context.request.maximumEmbedWidth};
    const MarkdownInlineStyler styler;
    // Kinds of the sets this pass shares through the context's cache.
    enum : int { headingTextKind = 500, footnoteTextKind, tableHeaderTextKind };
    for (const MarkdownBlock* block : blocks) {
        // The font and colour of the block's own text, on which its spans build.
        const Platform::TextAttributes* textAttributes = &baseAttributes;
        const QFont* textFont = &context.bodyFont;
        // Declared inside the loop, so no block sees another's lead, and outside the branch,
        // because lead points at it until the styler has run.
        MarkdownInlineStyler::Lead header;
        const MarkdownInlineStyler::Lead* lead = nullptr;
        if (const auto* table = block->kind().as<MarkdownBlockKinds::Table>()) {
            // The header row's spans build on its bold font, so emphasis
            // there is bold made italic.
            if (!table->table.rowRanges.isEmpty()) {
                header.end = table->table.rowRanges[0].end();
                // The font has to be set before the attributes, since the lambda that makes them
                // reads it through header.
                header.font = &context.tableHeaderFont();
                header.attributes = &context.cache.derived(baseAttributes, StylingCache::Key{tableHeaderTextKind}, [&] {
                    Platform::TextAttributes made = baseAttributes;
                    made.set(Platform::TextAttribute::font, *header.font);
                    return made;
                });
                lead = &header;
            }
        } else if (const auto* heading = block->kind().as<MarkdownBlockKinds::Heading>()) {
            // The font comes first here too, as the lambda below reads textFont. The level is part
            // of the key because each level can have its own font.
            textFont = &context.headingFont(heading->level);
            textAttributes = &context.cache.derived(
                baseAttributes, StylingCache::Key{headingTextKind, quint64(qint64(heading->level))}, [&] {
                    Platform::TextAttributes made = baseAttributes;
                    made.set(Platform::TextAttribute::font, *textFont);
                    return made;
                });
        } else if (block->kind().is<MarkdownBlockKinds::FootnoteDefinition>()) {
            textFont = &context.cache.font(StylingCache::Key{footnoteTextKind},
                                           [&] { return footnoteFont(context.bodyFont); });
            textAttributes = &context.cache.derived(baseAttributes, StylingCache::Key{footnoteTextKind}, [&] {
                Platform::TextAttributes made = baseAttributes;
                made.set(Platform::TextAttribute::font, *textFont);
                made.set(Platform::TextAttribute::foregroundColor, context.config().theme.mutedText);
                return made;
            });
        }
        context.watchingPictures(*block, [&] {
            // The block is matched by address. A partial block gets spans for the window, the
            // others for their whole text; with no partial block the pointer is null and the
            // window is not read.
            auto made = block == partialBlock
                            ? styler.fragments(block->inlines(), window, environment, *textAttributes, *textFont, lead)
                            : styler.fragments(block->inlines(), environment, *textAttributes, *textFont, lead);
            into.insert(into.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
        });
    }
#else
    Q_UNUSED(blocks);
    Q_UNUSED(context);
    Q_UNUSED(baseAttributes);
    Q_UNUSED(into);
    Q_UNUSED(partialBlock);
    Q_UNUSED(window);
#endif
}

} // namespace MarkdownEngine
