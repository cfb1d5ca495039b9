#pragma once

#include <Platform/Core/TextRange.h>
#include <Platform/Text/AttributedText.h>

#include <QtCore/QList>
#include <QtCore/QStringView>

namespace Platform {
class TextStorage;
}

// How much of the text storage a full restyle pass rewrites. Pure functions
// over texts and styled runs; UTF-16 units throughout.
//
// Rewriting only around the edit and the caret's lines is not enough: typing
// "```" turns every later line into code, and a front matter's closing "---"
// changes the lines above and below it. So besides the dirty span, every
// range whose new styled attributes differ from the previous pass's is
// rewritten too, compared across the one edit that turns the previous text
// into the new one.
namespace MarkdownEngine::RestyleRanges {

// The part of text that differs from lastText, widened by one unit on each
// side: empty at 0 for equal texts, the whole text when lastText is empty.
Platform::TextRange changedTextRange(QStringView text, QStringView lastText);
// The same, told where the texts may differ: every character before `edited`
// (positions of text) is lastText's at the same position, every one after it
// lastText's at the same distance from the end, so a keystroke in a long note
// compares a few characters, not the note. A range that cannot hold the
// change in length is not trusted.
Platform::TextRange changedTextRange(QStringView text, QStringView lastText, Platform::TextRange edited);
// The same, lastText told by its length and the characters it held in place
// of `edited` (lastInside); `edited` must hold the change in length.
Platform::TextRange changedTextRange(QStringView text, qsizetype lastLength, QStringView lastInside,
                                     Platform::TextRange edited);

// The smallest span covering the previous and new active lines and the
// changed range (ranges at 0 of length 0 are left out), widened to whole
// lines with their terminators; the empty range at 0 when nothing is left.
Platform::TextRange dirtyRange(QStringView text, const QList<Platform::TextRange>& lastActiveLines,
                               const QList<Platform::TextRange>& activeLines, Platform::TextRange changed);

// The ranges of next whose attributes differ from previous at the matching
// position: the common prefix and suffix of the two texts are compared run by
// run, and the characters between them (the edit) always count as changed.
// Sorted, disjoint, touching ranges joined. O(runs) of both texts.
QList<Platform::TextRange> styleChanges(const Platform::AttributedText& previous, const Platform::AttributedText& next);

// What the pass rewrites: the dirty range and the style changes, or the whole
// text when forced or when they would cover half the text or more.
QList<Platform::TextRange> rangesToRewrite(const Platform::AttributedText& previous,
                                           const Platform::AttributedText& next, Platform::TextRange dirty,
                                           bool forceAllAttributes);

// Replaces the storage's attributes over each range by exactly the styled
// runs there. The storage must hold the styled text's characters; call inside
// an editing batch.
void copyAttributes(const Platform::AttributedText& styled, const QList<Platform::TextRange>& ranges,
                    Platform::TextStorage& storage);

} // namespace MarkdownEngine::RestyleRanges
