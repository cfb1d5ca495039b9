/*
 * Styles a block formula either as a typeset picture or as its own source. The picture is tried
 * when there is an attachment factory and the selection does not reveal the formula; if one comes
 * back, it stands for the whole block and the method ends. In the other cases the source is shown
 * in a monospaced font at body size, with the same ink colour the picture is asked for.
 */
#include "MarkdownEngine/Styling/StylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <Platform/Core/Strings.h>

namespace MarkdownEngine {

using Platform::TextAttributes;
using Platform::TextRange;
using Role = MarkdownEditorFragmentRole;
using StylingSupport::fragment;
namespace Attribute = Platform::TextAttribute;

void MarkdownASTStyler::styleBlockLatex(const MarkdownBlock& block, const BlockContext& context,
                                        const TextAttributes& base, MarkdownEditorFragments& into)
{
    const MarkdownEditorTheme& theme = context.config().theme;
    const QColor ink = theme.latexInk();
    // A revealed formula shows its source whether it typesets or not: typing
    // inside a long one typesets nothing.
    MarkdownEditorAttachmentPointer image;
    if (context.attachments && !context.revealsFormula(block.range())) {
        // Clamped first, because slicing beyond the end of the text is not allowed.
        const TextRange content = clampedToLength(block.contentRange(), context.text.size());
        const QStringView source = Platform::trimmedWhitespaceAndNewlines(
            QStringView(context.text).sliced(content.location, content.length));
        image = context.attachments->blockLatex(source.toString(), context.bodyFont.pointSizeF(), ink);
    }
    if (image) {
        StylingSupport::appendBlockPicture(block.range(), Role::latex, QStringLiteral("latex"), Role::latex, image,
                                           context, into);
        return;
    }
    TextAttributes source = base;
    source.set(Attribute::font, MarkdownFont::monospaced(context.bodyFont.pointSizeF()));
    source.set(Attribute::foregroundColor, ink);
    into.push_back(fragment(block.range(), Role::latex, std::move(source), 0));
}

} // namespace MarkdownEngine
