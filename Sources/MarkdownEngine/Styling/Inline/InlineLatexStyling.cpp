#include "MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h"

#include "MarkdownEngine/Styling/Inline/InlineStylingSupport.h"

#include <MarkdownEngine/MarkdownFont.h>

#include <algorithm>

namespace MarkdownEngine {

using namespace InlineStyling;
using Platform::TextAttributes;
namespace Attribute = Platform::TextAttribute;
using Role = MarkdownEditorFragmentRole;

void MarkdownInlineStyler::visitLatex(const MarkdownInline& span, const QString& source, bool isBlock,
                                      const QFont& font, const Environment& environment, Fragments& into)
{
    const QColor ink = environment.config.theme.latexInk();
    const qreal size = font.pointSizeF();

    MarkdownEditorAttachmentPointer attachment;
    if (environment.attachments)
        attachment = isBlock ? environment.attachments->blockLatex(source, size, ink)
                             : environment.attachments->inlineLatex(source, size, ink);

    const TextAttributes sourceAttributes{{Attribute::font, MarkdownFont::monospaced(size)},
                                          {Attribute::foregroundColor, ink}};
    if (!attachment) {
        // Unrendered source sits with the plain text, so a colour span around it recolours it.
        into.push_back(fragment(span.range, Role::latex, sourceAttributes, 0));
        return;
    }
    if (environment.revealsFormula && environment.revealsFormula(span.range)) {
        into.push_back(fragment(span.range, Role::latex, sourceAttributes, 20));
        return;
    }

    TextAttributes drawn{{Attribute::kelvoAttachment, Platform::TextAttachmentPointer(attachment)}};
    // The kern makes the room the picture is drawn in; display maths takes a line of its own.
    if (!attachment->isBlock())
        drawn.set(Attribute::kern, double(attachment->size().width()));
    // A tall picture raises the line: the source's font grows to 0.6 of its height.
    drawn.set(Attribute::font, MarkdownFont::withSize(std::max(size, 0.6 * attachment->size().height()), font));
    into.push_back(fragment(span.range, Role::latex, drawn, 20));
}

} // namespace MarkdownEngine
