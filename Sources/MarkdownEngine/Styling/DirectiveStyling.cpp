/*
 * Styles a directive block in layers: muted text over the whole block, then what the registered
 * directive asks for over its content, then the markers. The directive is looked up by name in a
 * registry made from the configuration, and it supplies attributes and a font change separately. A
 * name that is not registered keeps just the muted text and the marker styling.
 */
#include "MarkdownEngine/Styling/StylingSupport.h"

namespace MarkdownEngine {

using Platform::TextAttributes;
using Role = MarkdownEditorFragmentRole;
using StylingSupport::fragment;
namespace Attribute = Platform::TextAttribute;

void MarkdownASTStyler::styleDirective(const MarkdownBlock& block, const DirectiveValues& values,
                                       const BlockContext& context, const TextAttributes& base,
                                       MarkdownEditorFragments& into)
{
    const MarkdownEditorConfiguration& config = context.config();
    TextAttributes muted = base;
    muted.set(Attribute::foregroundColor, config.theme.mutedText);
    into.push_back(fragment(block.range(), Role::directive, std::move(muted), 0));

    // Built from the configuration per block; a registry that cannot be built is the empty one.
    const DirectiveRegistry registry = config.directiveRegistry();
    if (const MarkdownDirectivePointer directive = registry.directive(values.name)) {
        const DirectiveSyntax syntax = directive->syntax();
        // A directive whose syntax parses no body is still styled when this use of it has one.
        if (syntax.parsesBody || values.hasBody) {
            const DirectiveContext directiveContext(config.theme, context.bodyFont, context.showsMarkers(block.range()),
                                                    syntax.marker.value_or(QChar(u':')));
            const DirectiveStyle style = directive->style(directiveContext, values.arguments);
            if (!style.attributes.isEmpty())
                into.push_back(fragment(block.contentRange(), Role::directiveBody, style.attributes, 8));
            const DirectiveFontTransform& transform = style.font;
            if (transform.size || transform.traits || transform.familyName || transform.custom) {
                // The transform may end at the body font again, for example when it sets the size
                // already in use; then no fragment is added.
                const QFont changed = transform.apply(context.bodyFont);
                if (changed != context.bodyFont)
                    into.push_back(fragment(block.contentRange(), Role::directiveBody,
                                            TextAttributes{{Attribute::font, changed}}, 9));
            }
        }
    }
    // Stands outside the lookup so that unknown directives get their markers styled too.
    StylingSupport::appendMarkers(block, context, Role::directiveMarker, config.theme.marker, into);
}

} // namespace MarkdownEngine
