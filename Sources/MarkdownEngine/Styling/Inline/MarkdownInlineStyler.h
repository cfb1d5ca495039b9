#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Core/MarkdownEditorAttachmentFactory.h>
#include <MarkdownEngine/Core/MarkdownEditorFragment.h>
#include <MarkdownEngine/Extensions/MarkdownExtensionRegistry.h>
#include <MarkdownEngine/Parser/MarkdownInline.h>
#include <MarkdownEngine/Styling/StylingCache.h>

#include <Platform/Core/TextRange.h>
#include <Platform/Text/TextAttributes.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QFont>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace MarkdownEngine {

// Turns the inline spans of one block into fragments: emphasis, code, links,
// wiki links, images, formulas, footnote references, raw HTML, extension
// spans, struck-through and highlighted text, and the markers around them,
// shown or hidden by where the caret is. It never reads the note's text:
// every range comes from the spans, and every decision is a fragment that
// the fragment store applies later in priority order. Keeps no state; main
// thread only (the attachment factory is touched through the environment).
class MarkdownInlineStyler {
public:
    // What one styling pass shares with the inline styler; made once per pass.
    struct Environment {
        MarkdownEditorConfiguration config;
        MarkdownExtensionRegistry registry;
        // The font and attributes of the block's plain text (the driver gives
        // the body font, and font plus body text colour).
        QFont baseFont;
        Platform::TextAttributes baseAttributes;
        // Whether the markers inside a range are shown (true) or hidden.
        std::function<bool(Platform::TextRange)> showsMarkers;
        // Whether a formula inside a range shows its source rather than its picture.
        std::function<bool(Platform::TextRange)> revealsFormula;
        // May be null: then no pictures are made, embeds show dimmed and
        // formulas show as source.
        std::shared_ptr<MarkdownEditorAttachmentFactory> attachments;
        qreal maximumEmbedWidth = 720;
        // Inline code fonts made in this pass, by point size: finding the
        // family anew for every code span costs more than styling it.
        mutable QHash<qreal, QFont> codeFonts;
        // Attribute sets and fonts shared by the spans of this pass. They are
        // made from the fields above: an environment whose configuration or
        // base font is changed afterwards needs a fresh cache.
        mutable StylingCache cache;
        // Set per block by `fragments`: whether anything but pictures (and
        // line breaks) stands on the block's lines. A picture among words
        // sits in the line; one alone is a block.
        mutable bool picturesShareTheirLines = false;
    };

    using Fragments = std::vector<MarkdownEditorFragment>;

    // A first stretch of a block whose own text looks otherwise than the
    // rest: a table's header row, bold above regular body rows. The
    // top-level spans starting before `end` build on it.
    struct Lead {
        qsizetype end = 0;
        const Platform::TextAttributes* attributes = nullptr;
        const QFont* font = nullptr;
    };

    // Every inline span visited in order with the base attributes and font,
    // then the coloured-text spans of the list paired and painted.
    Fragments fragments(const MarkdownInlineList& inlines, const Environment& environment) const;
    // The same over a block whose own text has another font or colour than
    // the environment's base (a heading, a footnote definition): the spans
    // build on it, so emphasis in a heading is the heading's font made italic.
    Fragments fragments(const MarkdownInlineList& inlines, const Environment& environment,
                        const Platform::TextAttributes& baseAttributes, const QFont& baseFont,
                        const Lead* lead = nullptr) const;
    // Of the same, those of the top-level spans meeting `window` (ends
    // included) and the coloured-text spans of the whole list: every
    // fragment of the whole list that meets the window is among them.
    Fragments fragments(const MarkdownInlineList& inlines, Platform::TextRange window, const Environment& environment,
                        const Platform::TextAttributes& baseAttributes, const QFont& baseFont,
                        const Lead* lead = nullptr) const;

    // Whether raw HTML opens or closes a coloured span (paired, they colour
    // the text between them).
    static bool isTextColorTag(const QString& html);

private:
    static void visit(const MarkdownInline& span, const Platform::TextAttributes& attributes, const QFont& font,
                      const Environment& environment, Fragments& into);
    static void visitLink(const MarkdownInline& span, const std::optional<QString>& destination,
                          const std::optional<QString>& title, const Platform::TextAttributes& attributes,
                          const QFont& font, const Environment& environment, Fragments& into);
    static void visitLatex(const MarkdownInline& span, const QString& source, bool isBlock, const QFont& font,
                           const Environment& environment, Fragments& into);
    // Pairs the opening and closing colour span tags among the raw HTML of
    // one block's spans: paired tags become markers, their content is painted.
    static void applyTextColors(const MarkdownInlineList& inlines, const Environment& environment,
                                Fragments& fragments);
};

} // namespace MarkdownEngine
