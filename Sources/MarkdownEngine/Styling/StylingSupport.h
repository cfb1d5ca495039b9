/*
 * Builds the styling fragments that the block stylers push into their list. One helper fills in a
 * fragment, the marker helpers choose for each range between colouring and hiding it, and the
 * picture helper lays two fragments over one range. No state is kept here: the colour sets come
 * from the pass's cache and the decision to show markers from the block context.
 */
#pragma once

#include "MarkdownEngine/Styling/MarkdownASTStyler.h"

#include <MarkdownEngine/MarkdownFont.h>

namespace MarkdownEngine::StylingSupport {

inline MarkdownEditorFragment fragment(Platform::TextRange range, MarkdownEditorFragmentRole role,
                                       Platform::TextAttributes attributes, int priority, bool hidden = false)
{
    MarkdownEditorFragment result;
    result.range = range;
    result.role = role;
    result.attributes = std::move(attributes);
    result.isHidden = hidden;
    result.priority = priority;
    return result;
}

// Each marker range of at least one character: shown in the colour at
// priority 30 when its markers show, else the standard hidden fragment.
template <typename Ranges>
void appendMarkers(const Ranges& ranges, const MarkdownASTStyler::BlockContext& context,
                   MarkdownEditorFragmentRole role, const QColor& color, MarkdownEditorFragments& into)
{
    for (const Platform::TextRange& range : ranges) {
        // An empty range has no character to colour or hide.
        if (range.length < 1)
            continue;
        // Asked for each range, so one marker of a block can show while another stays hidden.
        if (context.showsMarkers(range))
            into.push_back(fragment(range, role, context.cache.foreground(color), 30));
        else
            into.push_back(context.hidden(range, role));
    }
}

// For callers that hold a block; a quoted line without one passes its ranges straight to the
// template above.
inline void appendMarkers(const MarkdownBlock& block, const MarkdownASTStyler::BlockContext& context,
                          MarkdownEditorFragmentRole role, const QColor& color, MarkdownEditorFragments& into)
{
    appendMarkers(block.markerRanges(), context, role, color, into);
}

// A block shown as a picture: the picture over the block's range, and the
// source under it collapsed and transparent.
inline void appendBlockPicture(Platform::TextRange range, MarkdownEditorFragmentRole pictureRole,
                               const QString& pictureRoleName, MarkdownEditorFragmentRole sourceRole,
                               const MarkdownEditorAttachmentPointer& picture,
                               const MarkdownASTStyler::BlockContext& context, MarkdownEditorFragments& into)
{
    namespace Attribute = Platform::TextAttribute;
    into.push_back(
        fragment(range, pictureRole,
                 Platform::TextAttributes{{Attribute::kelvoRole, pictureRoleName},
                                          {Attribute::kelvoAttachment, Platform::TextAttachmentPointer(picture)}},
                 60));
    // Priority 61 beats the picture's 60 and the shown markers' 30, so no marker colour comes
    // through. Only font and colour are set here, which leaves the picture's role and attachment
    // in place.
    into.push_back(fragment(range, sourceRole,
                            Platform::TextAttributes{{Attribute::font, MarkdownFont::withSize(0.1, context.bodyFont)},
                                                     {Attribute::foregroundColor, QColor(Qt::transparent)}},
                            61, true));
}

} // namespace MarkdownEngine::StylingSupport
