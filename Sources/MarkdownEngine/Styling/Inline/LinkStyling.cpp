/*
 * Styles one link: its text, the inlines nested in it and its markers. A destination that is not
 * blank makes the link complete, which decides its colour and underline. The resulting attributes,
 * with the address added, become the base for the children. Each marker range is then shown, shown
 * as a destination, or made transparent, depending on the environment and on where it lies
 * relative to the text.
 */
#include "MarkdownEngine/Styling/Inline/MarkdownInlineStyler.h"

#include "MarkdownEngine/Styling/Inline/InlineStylingSupport.h"

#include <MarkdownEngine/Core/MarkdownWebLinks.h>
#include <MarkdownEngine/MarkdownFont.h>

namespace MarkdownEngine {

using namespace InlineStyling;
using Platform::TextAttributes;
using Platform::TextRange;
namespace Attribute = Platform::TextAttribute;
using Role = MarkdownEditorFragmentRole;

void MarkdownInlineStyler::visitLink(const MarkdownInline& span, const std::optional<QString>& destination,
                                     const std::optional<QString>& title, const TextAttributes& attributes,
                                     const QFont& font, const Environment& environment, Fragments& into)
{
    Q_UNUSED(title); // a title never changes how a link looks
    const MarkdownEditorTheme& theme = environment.config.theme;
    const LinkStyle& style = environment.config.link;

    // A missing destination stays unset and a blank one becomes empty; both count as incomplete.
    const std::optional<QString> trimmed
        = destination ? std::optional<QString>(trimmedBlanks(*destination)) : std::nullopt;
    const bool isComplete = trimmed && !trimmed->isEmpty();

    // The colours and underline depend only on the attributes below and on
    // whether the link is complete: made once per pass for each pair.
    TextAttributes linked
        = environment.cache.derived(attributes, StylingCache::Key{linkKind, quint64(isComplete)}, [&] {
              TextAttributes made = attributes;
              if (isComplete) {
                  made.set(Attribute::foregroundColor, withAlpha(theme.link, style.activeLinkAlpha));
                  made.set(Attribute::underlineColor, withAlpha(theme.link, style.underlineAlpha));
                  made.set(Attribute::underlineStyle, Platform::TextLineStyle::single);
              } else {
                  made.set(Attribute::foregroundColor, withAlpha(theme.incompleteLink, style.incompleteLinkAlpha));
              }
              return made;
          });
    // The address is set on this link's own copy, after the cache. Inside the cached set, links
    // that merely look alike would share the first one's address. A destination that gives no URL
    // still keeps the complete link's colours.
    if (std::optional<QUrl> url = MarkdownWebLinks::url(trimmed))
        linked.set(Attribute::kelvoLink, std::move(*url));

    // A link with empty text gets no text fragment, but its markers are still handled below.
    if (span.contentRange.length >= 1)
        into.push_back(fragment(span.contentRange, Role::link, linked, 0));

    // Emphasis or code inside the text keeps the link's colour, underline and address.
    for (const MarkdownInline& child : span.children)
        visit(child, linked, font, environment, into);

    const qsizetype contentStart = span.contentRange.location;
    const qsizetype contentEnd = span.contentRange.end();
    for (const TextRange& range : span.markerRanges) {
        // Without a showsMarkers callback, markers count as hidden.
        const bool shown = environment.showsMarkers && environment.showsMarkers(range);
        // Position and length tell the destination from a plain marker. In "[ab](cd)" at 0 the
        // text ends at 3, so a range {3, 5} is the destination and {0, 1} is not.
        if (shown && range.length >= 2 && range.location >= contentEnd) {
            // The destination part: dimmed, monospaced and a little smaller behind the text.
            into.push_back(fragment(
                range, Role::linkDestination,
                environment.cache.attributes(
                    StylingCache::Key{linkDestinationKind, StylingCache::sizeKey(font.pointSizeF())},
                    [&] {
                        return TextAttributes{{Attribute::foregroundColor, theme.disabledText},
                                              {Attribute::font, MarkdownFont::monospaced(font.pointSizeF() * 0.9)}};
                    }),
                0));
        } else if (shown) {
            into.push_back(fragment(range, Role::linkMarker, environment.cache.foreground(theme.marker), 0));
        } else if (range.location < contentStart || range.location >= contentEnd) {
            // Only ranges that start outside the text are made transparent; one that starts within
            // it is left alone, so hiding markers cannot blank out the link's text.
            into.push_back(
                fragment(range, Role::linkMarker, environment.cache.foreground(QColor(Qt::transparent)), 31, true));
        }
    }
}

} // namespace MarkdownEngine
