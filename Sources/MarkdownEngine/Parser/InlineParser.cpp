#include "InlineParser.h"

namespace MarkdownEngine {

// Blocks carry no inline spans until the inline parser (atoms, emphasis
// matching, merging) replaces this body; everything that reads spans
// (MarkdownDocument::inlines, token, plainText, wikiLinks) already goes
// through it.
QList<MarkdownInline> InlineParser::parse(Platform::TextRange range, const Context &context)
{
    Q_UNUSED(range);
    Q_UNUSED(context);
    return {};
}

} // namespace MarkdownEngine
