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
                                              MarkdownEditorFragments& into)
{
#if KELVO_HAS_INLINE_STYLER
    if (blocks.empty())
        return;
    const MarkdownInlineStyler::Environment environment{context.request.config,  context.registry,
                                                        context.bodyFont,        baseAttributes,
                                                        context.showsMarkers,    context.revealsFormula,
                                                        context.attachments,     context.request.maximumEmbedWidth};
    const MarkdownInlineStyler styler;
    for (const MarkdownBlock* block : blocks) {
        auto made = styler.fragments(block->inlines(), environment);
        into.insert(into.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    }
#else
    Q_UNUSED(blocks);
    Q_UNUSED(context);
    Q_UNUSED(baseAttributes);
    Q_UNUSED(into);
#endif
}

} // namespace MarkdownEngine
