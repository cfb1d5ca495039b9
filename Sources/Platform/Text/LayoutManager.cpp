/*
 * Lays a text storage out as a vertical stack of paragraphs, and measures a paragraph when
 * something first asks for its geometry. Lists of paragraph lengths and heights, read through
 * prefix sums, lead from a character position or a y coordinate to a paragraph; an unmeasured one
 * counts with an estimated height. Storage edits update these lists and drop the layouts they
 * touch, and a later query makes them again in layoutParagraph, which also corrects the height.
 * Drawing finds the paragraphs under the clip, then paints backgrounds, glyphs and wave marks, in
 * that order.
 */
#include "Platform/Text/LayoutManager.h"

#include "Platform/Core/Strings.h"
#include "Platform/Text/ParagraphLayout.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <limits>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>

namespace Platform {

LayoutManagerDelegate::~LayoutManagerDelegate() = default;

// The rectangles already include the drawing origin, as draw() translates them before the call, so
// an override paints them where they are.
void LayoutManagerDelegate::fillBackgroundRects(LayoutManager&, QPainter* painter, const std::vector<QRectF>& rects,
                                                TextRange, const QColor& color)
{
    for (const QRectF& rect : rects)
        painter->fillRect(rect, color);
}

// An override can paint around the text and call drawGlyphRange itself, for the whole range or for
// parts of it: a part that cuts a line is clipped there.
void LayoutManagerDelegate::drawGlyphs(LayoutManager& manager, QPainter* painter, TextRange characters, QPointF origin)
{
    manager.drawGlyphRange(painter, characters, origin);
}

namespace {
// One shared delegate with the default behaviour, so draw() calls through a reference whether or
// not a delegate was set.
LayoutManagerDelegate& plainDelegate()
{
    static LayoutManagerDelegate delegate;
    return delegate;
}

// Gives the form the collapsed list relies on: sorted, disjoint and with a gap between neighbours.
// The binary searches elsewhere need the order, and the comparisons of old and new lists need one
// spelling for the same set of characters. For example {5,3}, {8,2}, {20,1} become {5,5}, {20,1}.
std::vector<TextRange> merged(std::vector<TextRange> ranges)
{
    std::erase_if(ranges, [](TextRange range) { return range.length <= 0 || range.location < 0; });
    const auto byLocation = [](TextRange a, TextRange b) { return a.location < b.location; };
    // Callers mostly hand ranges already in order.
    if (!std::is_sorted(ranges.begin(), ranges.end(), byLocation))
        std::sort(ranges.begin(), ranges.end(), byLocation);
    // Joined in place: a long note hands tens of thousands on each keystroke.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        // Ranges that only touch are joined too, hence <= and not <. The write position never
        // passes the read position, so no range is overwritten before it has been read.
        if (kept > 0 && ranges[index].location <= ranges[kept - 1].end())
            ranges[kept - 1] = ranges[kept - 1].united(ranges[index]);
        else
            ranges[kept++] = ranges[index];
    }
    ranges.resize(kept);
    return ranges;
}
} // namespace

// The estimates come from the default font, so paragraphs have plausible heights even if
// setDefaultFont is never called.
LayoutManager::LayoutManager()
{
    const QFontMetricsF metrics(m_defaultFont);
    m_estimateCharacterWidth = metrics.averageCharWidth();
    m_estimateLineHeight = metrics.lineSpacing();
}

// The observer callback captures this, so it has to be gone from the storage before the manager
// is.
LayoutManager::~LayoutManager()
{
    if (m_storage)
        m_storage->removeObserver(m_observerID);
}

// Built on the first call and shared by every manager, since it depends on no member.
const QFont& LayoutManager::collapsedFont()
{
    // DejaVu Sans has U+2060 (most CJK, emoji and monospaced fonts lack it, and
    // a fallback would make the line taller).
    static const QFont font = [] {
        QFont made(QStringLiteral("DejaVu Sans"));
        made.setPixelSize(1);
        made.setHintingPreference(QFont::PreferNoHinting);
        made.setKerning(false);
        return made;
    }();
    return font;
}

void LayoutManager::setTextStorage(TextStorage* storage)
{
    // The observer ID belongs to the old storage, so it is used before the pointer and the ID are
    // overwritten. A null storage is allowed and leaves the manager with no paragraphs.
    if (m_storage)
        m_storage->removeObserver(m_observerID);
    m_storage = storage;
    if (m_storage)
        m_observerID = m_storage->addObserver([this](const TextStorageEdit& edit) { storageEdited(edit); });
    rebuildParagraphs();
}

// Drops every layout but keeps the heights: until a paragraph is laid out at the new width, its
// height at the old one serves as the estimate. Setting the same width again costs nothing.
void LayoutManager::setContainerWidth(qreal width)
{
    if (width == m_containerWidth)
        return;
    m_containerWidth = width;
    invalidateLayout(TextRange{0, m_storage ? m_storage->length() : 0});
}

void LayoutManager::setLineFragmentPadding(qreal padding)
{
    m_lineFragmentPadding = padding;
    invalidateLayout(TextRange{0, m_storage ? m_storage->length() : 0});
}

// The paragraphs are rebuilt, not just invalidated, because the estimated heights depend on this
// font's metrics. Heights measured so far are replaced by new estimates.
void LayoutManager::setDefaultFont(const QFont& font)
{
    m_defaultFont = font;
    const QFontMetricsF metrics(font);
    m_estimateCharacterWidth = metrics.averageCharWidth();
    m_estimateLineHeight = metrics.lineSpacing();
    rebuildParagraphs();
}

void LayoutManager::setTypingAttributes(const TextAttributes& attributes)
{
    m_typingAttributes = attributes;
}

void LayoutManager::setCollapsedRanges(std::vector<TextRange> ranges)
{
    std::vector<TextRange> next = merged(std::move(ranges));
    // Lay out again only where the collapsed characters changed. Both lists
    // are sorted and disjoint, so one walk over them finds the differences.
    const auto before = [](TextRange a, TextRange b) {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    };
    std::vector<TextRange> changed;
    const std::vector<TextRange> current = m_collapsed.toVector();
    // A range that changed its length appears here twice, in its old and its new form, so both
    // extents are laid out again. With {3,2}, {10,4} before and {3,2}, {10,6} after, the result is
    // {10,4}, {10,6}, and the paragraph of {3,2} keeps its layout unless it shares one with the
    // others.
    std::set_symmetric_difference(current.begin(), current.end(), next.begin(), next.end(), std::back_inserter(changed),
                                  before);
    // The new list is in place before any range is invalidated, as invalidating calls the display
    // callback, and a layout made from then on must see the new ranges.
    m_collapsed = MovingRanges(std::move(next));
    for (TextRange range : changed)
        invalidateLayout(range);
}

// Carries the collapsed ranges across an edit without invalidating anything; storageEdited drops
// the edited paragraphs' layouts. The replaced range is in the old text's positions. Replacing
// {10,3} with nothing (delta -3) keeps {2,3}, removes {11,1} and turns {20,2} into {17,2}. An
// insertion strictly inside a collapsed range removes that range, while one at its end leaves it
// alone and one at its start moves it.
void LayoutManager::setRunsMovedByEdit(TextRange replaced, qsizetype delta, std::vector<AttachmentRun> runs)
{
    // The list is sorted and disjoint: the ranges that stay are a prefix, the
    // ones the edit overlaps follow, then the ones that move, their move
    // kept pending (a long note has tens of thousands).
    const std::size_t kept
        = m_collapsed.partitionPoint([&](TextRange range) { return range.end() <= replaced.location; });
    const std::size_t overlapped
        = m_collapsed.partitionPoint(kept, [&](TextRange range) { return range.location < replaced.end(); });
    // The shift comes before the removal, because the index counts the overlapped ranges that the
    // removal takes out.
    m_collapsed.shift(overlapped, delta);
    if (overlapped > kept)
        m_collapsed.replace(kept, overlapped, {});
    // A removal can bring the ranges on either side together.
    const std::size_t moved = kept;
    // The list must not hold touching ranges. With {2,3} and {8,4}, deleting {5,3} moves the
    // second to {5,4}, which starts where the first ends, so they become {2,7}.
    if (moved > 0 && moved < m_collapsed.size() && m_collapsed[moved - 1].end() >= m_collapsed[moved].location) {
        const TextRange joined = m_collapsed[moved - 1].united(m_collapsed[moved]);
        m_collapsed.replace(moved - 1, moved + 1, std::span(&joined, 1));
    }
    std::erase_if(runs, [](const AttachmentRun& run) { return run.range.length <= 0; });
    const auto byLocation
        = [](const AttachmentRun& a, const AttachmentRun& b) { return a.range.location < b.range.location; };
    if (!std::is_sorted(runs.begin(), runs.end(), byLocation))
        std::stable_sort(runs.begin(), runs.end(), byLocation);
    // The attachment runs are stored as given, without a shift by delta, so they must already be
    // in the new text's positions. Unlike setAttachmentRuns, this compares nothing and drops no
    // layouts.
    m_attachments = std::move(runs);
}

// Widens the range until it cuts through no collapsed range, taking in those that only touch it.
// With {4,3} collapsed, {7,2} becomes {4,5}: the collapsed range ends at 7, where the given one
// starts.
TextRange LayoutManager::collapsedRangesAround(TextRange range) const
{
    // Ends are sorted too: the ranges are disjoint.
    const std::size_t first
        = m_collapsed.partitionPoint([&](TextRange collapsed) { return collapsed.end() < range.location; });
    const std::size_t last
        = m_collapsed.partitionPoint(first, [&](TextRange collapsed) { return collapsed.location <= range.end(); });
    if (first == last)
        return range;
    return TextRange::fromBounds(std::min(range.location, m_collapsed[first].location),
                                 std::max(range.end(), m_collapsed[last - 1].end()));
}

// Sets the collapsed ranges within a window and leaves the rest of the list alone. A collapsed
// range reaching across the window's edge is cut there and its outer part is kept: with {5,10}
// collapsed, clearing the window {8,4} leaves {5,3} and {12,3}.
void LayoutManager::replaceCollapsedRanges(TextRange window, std::vector<TextRange> ranges)
{
    std::vector<TextRange> next = merged(std::move(ranges));
    // New ranges that stick out of the window widen it, so the search below finds every old range
    // they could overlap. Otherwise the list could end up with overlapping entries.
    if (!next.empty())
        window = TextRange::fromBounds(std::min(window.location, next.front().location),
                                       std::max(window.end(), next.back().end()));
    // Ranges that merely touch the window are included as well, since a new range at its edge may
    // have to be joined with them.
    const std::size_t first
        = m_collapsed.partitionPoint([&](TextRange collapsed) { return collapsed.end() < window.location; });
    const std::size_t last
        = m_collapsed.partitionPoint(first, [&](TextRange collapsed) { return collapsed.location <= window.end(); });
    // What a range meeting the window has outside it stays collapsed.
    if (first != last && m_collapsed[first].location < window.location)
        next.insert(next.begin(), TextRange::fromBounds(m_collapsed[first].location, window.location));
    if (first != last && m_collapsed[last - 1].end() > window.end())
        next.push_back(TextRange::fromBounds(window.end(), m_collapsed[last - 1].end()));
    // The outer parts kept above touch new ranges that begin or end at the window's edge, so the
    // list is merged once more. With {5,10} collapsed, setting {8,4} for the window {8,4} gives
    // {5,3}, {8,4}, {12,3}, which merge back into {5,10}: nothing changed, and no layout is lost.
    next = merged(std::move(next));
    std::vector<TextRange> inWindow;
    inWindow.reserve(last - first);
    for (std::size_t index = first; index < last; ++index)
        inWindow.push_back(m_collapsed[index]);

    const auto before = [](TextRange a, TextRange b) {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    };
    std::vector<TextRange> changed;
    std::set_symmetric_difference(inWindow.begin(), inWindow.end(), next.begin(), next.end(),
                                  std::back_inserter(changed), before);
    if (changed.empty())
        return;
    m_collapsed.replace(first, last, next);
    for (TextRange range : changed)
        invalidateLayout(range);
}

std::optional<TextRange> LayoutManager::collapsedRangeContaining(qsizetype position) const
{
    // The ranges are disjoint, so the last one starting at or before the position is the only one
    // that can contain it.
    const std::size_t after = m_collapsed.partitionPoint([&](TextRange range) { return range.location <= position; });
    if (after == 0 || !m_collapsed[after - 1].contains(position))
        return std::nullopt;
    return m_collapsed[after - 1];
}

std::optional<TextRange> LayoutManager::collapsedRangeStartingAt(qsizetype position) const
{
    const std::size_t at = m_collapsed.partitionPoint([&](TextRange range) { return range.location < position; });
    if (at == m_collapsed.size() || m_collapsed[at].location != position)
        return std::nullopt;
    return m_collapsed[at];
}

std::optional<TextRange> LayoutManager::collapsedRangeEndingAt(qsizetype position) const
{
    // The search goes by range ends, which are in order because the ranges are sorted and
    // disjoint.
    const std::size_t at = m_collapsed.partitionPoint([&](TextRange range) { return range.end() < position; });
    if (at == m_collapsed.size() || m_collapsed[at].end() != position)
        return std::nullopt;
    return m_collapsed[at];
}

bool LayoutManager::isCollapsed(qsizetype position) const
{
    return collapsedRangeContaining(position).has_value();
}

namespace {

// Each run of `from` that `in` lacks, both sorted by location: one walk over
// both, as every restyle sets the whole list (hundreds of pictures in a long
// note) and a search per run made that quadratic.
template <typename Visit>
void forEachRunMissing(const std::vector<AttachmentRun>& from, const std::vector<AttachmentRun>& in, Visit visit)
{
    // This iterator moves forward only, which is valid because the runs in the outer loop are
    // sorted by location too.
    auto candidate = in.begin();
    for (const AttachmentRun& run : from) {
        while (candidate != in.end() && candidate->range.location < run.range.location)
            ++candidate;
        // Several runs may share a location, so those at this location are scanned with a second
        // iterator. The first one stays put for the next run, which may start at the same place.
        auto same = candidate;
        while (same != in.end() && same->range.location == run.range.location && !(*same == run))
            ++same;
        if (same == in.end() || same->range.location != run.range.location)
            visit(run);
    }
}

} // namespace

// Lays out again only where a run was added, removed or altered. An altered run is missing from
// the other list in both directions, so its old and its new range are both invalidated.
void LayoutManager::setAttachmentRuns(std::vector<AttachmentRun> runs)
{
    std::erase_if(runs, [](const AttachmentRun& run) { return run.range.length <= 0; });
    std::sort(runs.begin(), runs.end(),
              [](const AttachmentRun& a, const AttachmentRun& b) { return a.range.location < b.range.location; });
    const auto invalidate = [this](const AttachmentRun& run) { invalidateLayout(run.range); };
    forEachRunMissing(m_attachments, runs, invalidate);
    forEachRunMissing(runs, m_attachments, invalidate);
    // Replaced last, since both walks above still compare against the old list.
    m_attachments = std::move(runs);
}

namespace {

// Where a piece of an overlong line ends: after the last space in its second
// half, or at the limit (never between the halves of a surrogate pair).
qsizetype pieceEnd(const char16_t* units, qsizetype from, qsizetype limit)
{
    const qsizetype hardEnd = from + limit;
    // With a limit of 100 from position 0, this looks at units 99 down to 51; a space at 80 ends
    // the piece at 81, so the space stays with the piece before it. Stopping at the middle keeps
    // pieces from becoming very short.
    for (qsizetype index = hardEnd - 1; index > from + limit / 2; --index)
        if (units[index] == u' ' || units[index] == u'\t')
            return index + 1;
    // Reading the unit at hardEnd needs a line longer than the limit, which the caller's loop
    // condition ensures.
    if (QChar::isLowSurrogate(units[hardEnd]) && QChar::isHighSurrogate(units[hardEnd - 1]))
        return hardEnd - 1;
    return hardEnd;
}

} // namespace

// Returns the lengths of the paragraphs that make up the text from start to end; they add up to
// exactly that stretch. A terminator belongs to the paragraph it ends. The start has to be a
// paragraph start, as the first length is counted from there.
std::vector<qsizetype> LayoutManager::splitParagraphs(qsizetype start, qsizetype end) const
{
    std::vector<qsizetype> lengths;
    const QString& text = m_storage->string();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype lineStart = start;
    // A line far longer than a screen is laid out in pieces, so a keystroke
    // lays out one piece again instead of the whole line.
    auto pushLine = [&](qsizetype lineEnd, qsizetype contentEnd) {
        // The terminator is left out of the comparison: a line of exactly maximumPieceLength
        // characters plus its terminator stays one paragraph and does not leave a piece holding
        // nothing but the terminator.
        while (contentEnd - lineStart > maximumPieceLength) {
            const qsizetype cut = pieceEnd(units, lineStart, maximumPieceLength);
            lengths.push_back(cut - lineStart);
            lineStart = cut;
        }
        lengths.push_back(lineEnd - lineStart);
        lineStart = lineEnd;
    };
    for (qsizetype index = start; index < end; ++index) {
        const char16_t unit = units[index];
        if (!isLineTerminator(unit))
            continue;
        const qsizetype contentEnd = index;
        // A CR followed by an LF is one terminator. In "ab\r\ncd" the CR at 2 takes the LF at 3
        // with it, which gives the lengths 4 and 2; counted separately, the LF would make an empty
        // line of its own.
        if (unit == u'\r' && index + 1 < text.size() && units[index + 1] == u'\n')
            ++index;
        pushLine(index + 1, contentEnd);
    }
    // A last line without a terminator is still a paragraph. After a final terminator nothing is
    // added: the empty line there is the extra line fragment, not a paragraph.
    if (lineStart < end)
        pushLine(end, end);
    return lengths;
}

qreal LayoutManager::estimatedHeight(qsizetype length) const
{
    const qreal lineWidth = std::max<qreal>(m_containerWidth - 2 * m_lineFragmentPadding, 1);
    const qreal lines = std::max<qreal>(1, std::ceil(length * m_estimateCharacterWidth / lineWidth));
    return lines * m_estimateLineHeight;
}

// Starts over from the storage's text: live layouts go, and every paragraph gets an estimated
// height and counts as unmeasured. The lengths, heights and measured flags share one index, so
// they are replaced together.
void LayoutManager::rebuildParagraphs()
{
    m_live.clear();
    std::vector<qsizetype> lengths;
    if (m_storage)
        lengths = splitParagraphs(0, m_storage->length());
    std::vector<qreal> heights;
    heights.reserve(lengths.size());
    for (qsizetype length : lengths)
        heights.push_back(estimatedHeight(length));
    m_measured.assign(lengths.size(), false);
    m_lengths.assign(lengths);
    m_heights.assign(heights);
    if (m_displayInvalidated)
        m_displayInvalidated(TextRange{0, m_storage ? m_storage->length() : 0});
}

// Handles an edit at the lowest cost its kind allows. Changed backgrounds move no glyph and need
// just a repaint; changed attributes drop the layouts of the paragraphs concerned; changed
// characters also split the surrounding paragraphs again.
void LayoutManager::storageEdited(const TextStorageEdit& edit)
{
    if (edit.backgroundsOnly) {
        invalidateDisplay(edit.editedRange);
        return;
    }
    if (!edit.charactersChanged) {
        invalidateLayout(edit.editedRange);
        return;
    }
    // A removed mark's wave may reach back past the edited line (a phrase
    // marked for grammar): it is repainted from its start.
    qsizetype repaintFrom = edit.editedRange.location;
    for (WaveMarks* marks : {&m_misspelled, &m_grammar})
        if (const std::optional<qsizetype> removed = moveMarksWithEdit(*marks, edit))
            repaintFrom = std::min(repaintFrom, std::max<qsizetype>(*removed, 0));
    const TextRange edited = TextRange::fromBounds(repaintFrom, edit.editedRange.end());
    const qsizetype count = paragraphCount();
    if (count == 0) {
        rebuildParagraphs();
        return;
    }
    // The edited range is given in the new text, while the length list still describes the old
    // one, so the old end is worked out first. Replacing 3 characters at 10 with 5 reports {10,5}
    // and a delta of 2: the old text is affected from 10 to 13.
    const qsizetype delta = edit.changeInLength;
    const qsizetype oldStart = edit.editedRange.location;
    const qsizetype oldEnd = edit.editedRange.end() - delta;
    const qsizetype oldLength = m_lengths.total();
    // The paragraph before may join the edit (a CR meeting an LF, a removed terminator).
    const qsizetype first = paragraphIndex(std::max<qsizetype>(oldStart - 1, 0));
    qsizetype last = oldEnd >= oldLength ? count - 1 : qsizetype(m_lengths.find(oldEnd));
    last = std::clamp<qsizetype>(last, first, count - 1);
    // Everything before the region is unchanged, so its start is the same in both texts. Its end
    // is looked up in the old lengths and moved by delta to give the position in the new text.
    const qsizetype regionStart = m_lengths.prefix(std::size_t(first));
    const qsizetype regionEnd = m_lengths.prefix(std::size_t(last + 1)) + delta;
    std::vector<qsizetype> lengths = splitParagraphs(regionStart, regionEnd);

    // The usual case while typing: the number of paragraphs stays the same, so the lengths are set
    // in place and no other paragraph is renumbered. The old heights stand until the paragraphs
    // are laid out again.
    if (qsizetype(lengths.size()) == last - first + 1) {
        for (qsizetype index = first; index <= last; ++index)
            m_lengths.set(std::size_t(index), lengths[std::size_t(index - first)]);
        dropLayouts(first, last);
        // The edited characters: the view repaints from the line before
        // theirs to their paragraph's end, and what lies below when the
        // paragraph changes height.
        if (m_displayInvalidated)
            m_displayInvalidated(edited);
        return;
    } else {
        // The number of paragraphs changed, so the lists are put together anew. Paragraphs outside
        // the region keep their heights, measured or not, and those inside start from an estimate.
        std::vector<qsizetype> allLengths;
        std::vector<qreal> allHeights;
        allLengths.reserve(count + lengths.size());
        allHeights.reserve(count + lengths.size());
        for (qsizetype index = 0; index < first; ++index) {
            allLengths.push_back(m_lengths.value(std::size_t(index)));
            allHeights.push_back(m_heights.value(std::size_t(index)));
        }
        for (qsizetype length : lengths) {
            allLengths.push_back(length);
            allHeights.push_back(estimatedHeight(length));
        }
        for (qsizetype index = last + 1; index < count; ++index) {
            allLengths.push_back(m_lengths.value(std::size_t(index)));
            allHeights.push_back(m_heights.value(std::size_t(index)));
        }
        // This uses the old paragraph numbers, so it has to run before the live layouts are
        // renumbered and the flags below are resized.
        dropLayouts(first, last);
        // When paragraphs 4 and 5 become three, one is added and the live layout of paragraph 9
        // now belongs to 10. All layouts behind the region move by the same amount, so the live
        // list stays sorted, as findLive requires.
        const qsizetype added = qsizetype(lengths.size()) - (last - first + 1);
        for (LiveLayout& live : m_live)
            if (live.paragraph > last)
                live.paragraph += added;
        m_measured.erase(m_measured.begin() + first, m_measured.begin() + last + 1);
        m_measured.insert(m_measured.begin() + first, lengths.size(), false);
        m_lengths.assign(allLengths);
        m_heights.assign(allHeights);
    }
    // Paragraphs below the region may have moved up or down, so the repaint runs to the end of the
    // text.
    if (m_displayInvalidated)
        m_displayInvalidated(TextRange::fromBounds(std::min(regionStart, repaintFrom), m_storage->length()));
}

namespace {

// The live layout of the paragraph in the list sorted by paragraph, or null.
template <typename Lives> auto findLive(Lives& lives, qsizetype index) -> decltype(&*lives.begin())
{
    const auto found = std::lower_bound(lives.begin(), lives.end(), index,
                                        [](const auto& live, qsizetype value) { return live.paragraph < value; });
    return found != lives.end() && found->paragraph == index ? &*found : nullptr;
}

} // namespace

// Forgets the layouts of the paragraphs first to last, both included, and marks them unmeasured.
// Their heights are left in place, so the document does not change height until they are laid out
// again. Both numbers must be valid paragraph indexes, because the flags are written without a
// check.
void LayoutManager::dropLayouts(qsizetype first, qsizetype last)
{
    const auto byParagraph = [](const LiveLayout& live, qsizetype value) { return live.paragraph < value; };
    const auto from = std::lower_bound(m_live.begin(), m_live.end(), first, byParagraph);
    const auto to = std::lower_bound(from, m_live.end(), last + 1, byParagraph);
    m_live.erase(from, to);
    std::fill(m_measured.begin() + first, m_measured.begin() + last + 1, false);
}

void LayoutManager::invalidateLayout(TextRange range)
{
    if (paragraphCount() == 0)
        return;
    const qsizetype total = m_lengths.total();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, total);
    const qsizetype stop = std::clamp<qsizetype>(range.end(), start, total);
    const qsizetype first = paragraphIndex(start);
    // The last character counts, not the position after it: with two paragraphs of 10, the range
    // {0,10} drops just the first. An empty range still drops the paragraph it lies in.
    const qsizetype last = paragraphIndex(std::max(stop - 1, start));
    dropLayouts(first, last);
    invalidateDisplay(TextRange::fromBounds(start, stop));
}

void LayoutManager::invalidateDisplay(TextRange range)
{
    if (m_displayInvalidated)
        m_displayInvalidated(range);
}

// A position at or past the end of the text gives the last paragraph. Without paragraphs the
// result is 0, which is no valid index, so callers check paragraphCount() first.
qsizetype LayoutManager::paragraphIndex(qsizetype position) const
{
    const qsizetype count = paragraphCount();
    if (count == 0)
        return 0;
    if (position <= 0)
        return 0;
    const std::size_t found = m_lengths.find(position);
    return std::min<qsizetype>(qsizetype(found), count - 1);
}

TextRange LayoutManager::paragraphRange(qsizetype index) const
{
    // An index outside the list gives an empty range at the end of the text.
    if (index < 0 || index >= paragraphCount())
        return TextRange{m_lengths.total(), 0};
    return TextRange{m_lengths.prefix(std::size_t(index)), m_lengths.value(std::size_t(index))};
}

qreal LayoutManager::paragraphTop(qsizetype index) const
{
    // One past the last index is allowed and gives the bottom of the last paragraph.
    return m_heights.prefix(std::size_t(std::clamp<qsizetype>(index, 0, paragraphCount())));
}

qreal LayoutManager::paragraphHeight(qsizetype index) const
{
    return index >= 0 && index < paragraphCount() ? m_heights.value(std::size_t(index)) : 0;
}

bool LayoutManager::isParagraphMeasured(qsizetype index) const
{
    return index >= 0 && index < paragraphCount() && m_measured[std::size_t(index)];
}

bool LayoutManager::hasLiveLayout(qsizetype index) const
{
    return index >= 0 && index < paragraphCount() && findLive(m_live, index) != nullptr;
}

bool LayoutManager::isCellRow(qsizetype index)
{
    // The answer comes from the layout, so asking may lay the paragraph out and change its height.
    return index >= 0 && index < paragraphCount() && layoutParagraph(index).isCellRow();
}

// Gives the paragraph's layout, making it if it is not live, and replaces the estimated height
// with the measured one. The reference survives further calls, because the list holds pointers to
// the layouts. It ends when the layout is dropped by an invalidation or by trimCache, so callers
// run ensureLayout before they take one. The index must be valid.
ParagraphLayout& LayoutManager::layoutParagraph(qsizetype index)
{
    if (LiveLayout* live = findLive(m_live, index)) {
        live->lastUse = ++m_useClock;
        return *live->layout;
    }
    // Made before it is placed: the delegate may ask about other paragraphs meanwhile.
    auto layout = std::make_unique<ParagraphLayout>(*this, paragraphRange(index));
    ParagraphLayout& made = *layout;
    m_measured[std::size_t(index)] = true;
    // A new height moves every paragraph below, so tops read earlier for those are out of date
    // after this call.
    if (m_heights.value(std::size_t(index)) != made.height())
        m_heights.set(std::size_t(index), made.height());
    const auto at = std::lower_bound(m_live.begin(), m_live.end(), index,
                                     [](const LiveLayout& live, qsizetype value) { return live.paragraph < value; });
    m_live.insert(at, LiveLayout{index, std::move(layout), ++m_useClock});
    return made;
}

// Cuts the live layouts down to half the limit once they exceed it, so the next few layouts do not
// cause another trim at once. Heights and measured flags stay, as they do not depend on the layout
// being alive.
void LayoutManager::trimCache()
{
    if (qsizetype(m_live.size()) <= m_cacheLimit)
        return;
    // Keep the most recently used half of the limit.
    std::vector<quint64> uses;
    uses.reserve(m_live.size());
    for (const LiveLayout& live : m_live)
        uses.push_back(live.lastUse);
    const std::size_t keep = std::size_t(std::max<qsizetype>(m_cacheLimit / 2, 1));
    // Finds the oldest use worth keeping without a full sort. With a limit of 100 and 101 layouts
    // last used at 1 to 101, 50 are kept, the threshold is 52, and those used at 52 to 101 remain.
    // The clock goes up on every use, so no two layouts share a value.
    std::nth_element(uses.begin(), uses.end() - keep, uses.end());
    const quint64 threshold = *(uses.end() - keep);
    std::erase_if(m_live, [&](const LiveLayout& live) { return live.lastUse < threshold; });
}

qsizetype LayoutManager::paragraphAtY(qreal y) const
{
    if (paragraphCount() == 0)
        return 0;
    if (y <= 0)
        return 0;
    // A y below the last paragraph gives the last paragraph, so callers that care about the space
    // below compare with the total height themselves.
    return std::min<qsizetype>(qsizetype(m_heights.find(y)), paragraphCount() - 1);
}

void LayoutManager::ensureLayout(QRectF rect)
{
    if (paragraphCount() == 0)
        return;
    qsizetype index = paragraphAtY(rect.top());
    // Heights change as paragraphs are measured: walk until the bottom is reached.
    while (index < paragraphCount()) {
        layoutParagraph(index);
        // Top and height are read after the paragraph was laid out. When estimates were too large,
        // the measured paragraphs end sooner and the loop goes on to more of them.
        if (paragraphTop(index) + paragraphHeight(index) >= rect.bottom())
            break;
        ++index;
    }
    // Trimming waits until the walk is over. A rectangle with more paragraphs than the cache holds
    // loses some layouts again, but their measured heights remain.
    trimCache();
}

void LayoutManager::ensureLayout(TextRange range)
{
    if (paragraphCount() == 0)
        return;
    const qsizetype first = paragraphIndex(range.location);
    const qsizetype last = paragraphIndex(std::max(range.end() - 1, range.location));
    for (qsizetype index = first; index <= last; ++index)
        layoutParagraph(index);
    trimCache();
}

void LayoutManager::ensureLayoutOfAll()
{
    for (qsizetype index = 0; index < paragraphCount(); ++index) {
        layoutParagraph(index);
        // Trimming after each paragraph keeps the number of live layouts bounded, while every
        // height ends up measured.
        trimCache();
    }
}

TextAttributes LayoutManager::extraLineAttributes() const
{
    return m_typingAttributes;
}

// Tells whether the caret can stand on a line that belongs to no paragraph: in an empty text, or
// after a terminator at the end.
bool LayoutManager::hasExtraLineFragment() const
{
    if (!m_storage || m_storage->length() == 0)
        return true;
    return isLineTerminator(m_storage->string().back().unicode());
}

// The line sits directly below the last paragraph and takes its height from the typing font, as
// there is no character to take one from. It is not part of the height list, so documentHeight()
// adds it and usedRect() leaves it out.
QRectF LayoutManager::extraLineFragmentRect()
{
    if (!hasExtraLineFragment())
        return {};
    const QFont font = m_typingAttributes.get<QFont>(TextAttribute::font).value_or(m_defaultFont);
    const qreal top = m_heights.total();
    return QRectF(0, top, m_containerWidth, defaultLineHeight(font));
}

qreal LayoutManager::documentHeight() const
{
    qreal height = m_heights.total();
    if (hasExtraLineFragment()) {
        const QFont font = m_typingAttributes.get<QFont>(TextAttribute::font).value_or(m_defaultFont);
        height += defaultLineHeight(font);
    }
    return height;
}

QRectF LayoutManager::usedRect() const
{
    return QRectF(0, 0, m_containerWidth, m_heights.total());
}

qreal LayoutManager::defaultLineHeight(const QFont& font) const
{
    return QFontMetricsF(font).lineSpacing();
}

qreal LayoutManager::defaultBaselineOffset(const QFont& font) const
{
    return QFontMetricsF(font).ascent();
}

// Finds the line within its paragraph's layout and moves a copy of it into the container's
// coordinates and the storage's positions; the layout itself counts from its paragraph's top and
// first character.
LineFragment LayoutManager::lineFragment(qsizetype position)
{
    if (paragraphCount() == 0)
        return LineFragment{
            // Without paragraphs the extra line stands in, with an empty range and a used
            // rectangle of no width at the padding.
            extraLineFragmentRect(), QRectF(m_lineFragmentPadding, 0, 0, extraLineFragmentRect().height()), 0, {}};
    const qsizetype index = paragraphIndex(position);
    const TextRange paragraph = paragraphRange(index);
    const ParagraphLayout& layout = layoutParagraph(index);
    LineFragment fragment = layout.lines()[layout.lineIndex(position - paragraph.location)];
    const qreal top = paragraphTop(index);
    fragment.rect.translate(0, top);
    fragment.usedRect.translate(0, top);
    fragment.characters = fragment.characters.shifted(paragraph.location);
    return fragment;
}

// The x is measured in the container, but the y is the baseline's distance from the top of its own
// line. Add the top of lineFragment() to get a position in the container.
QPointF LayoutManager::locationInLine(qsizetype position)
{
    if (paragraphCount() == 0)
        return QPointF(m_lineFragmentPadding, 0);
    const qsizetype index = paragraphIndex(position);
    const TextRange paragraph = paragraphRange(index);
    const ParagraphLayout& layout = layoutParagraph(index);
    const qsizetype relative = position - paragraph.location;
    const std::size_t line = layout.lineIndex(relative);
    return QPointF(layout.cursorX(line, relative), layout.lines()[line].baseline);
}

// Lists the lines that meet the range, in the container's coordinates. An empty range stands for a
// caret and gives at most one line.
std::vector<LineFragment> LayoutManager::lineFragments(TextRange range)
{
    std::vector<LineFragment> result;
    if (paragraphCount() == 0)
        return result;
    const qsizetype first = paragraphIndex(range.location);
    const qsizetype last = paragraphIndex(std::max(range.end() - 1, range.location));
    for (qsizetype index = first; index <= last; ++index) {
        const TextRange paragraph = paragraphRange(index);
        const ParagraphLayout& layout = layoutParagraph(index);
        const qreal top = paragraphTop(index);
        // The loop works on a copy of each line, so moving it leaves the cached layout untouched.
        for (LineFragment fragment : layout.lines()) {
            fragment.characters = fragment.characters.shifted(paragraph.location);
            const bool meets = range.isEmpty() ? fragment.characters.contains(range.location)
                                                     || (range.location == fragment.characters.end() && index == last)
                                               : fragment.characters.intersects(range);
            if (!meets)
                continue;
            fragment.rect.translate(0, top);
            fragment.usedRect.translate(0, top);
            result.push_back(fragment);
            if (range.isEmpty())
                return result;
        }
    }
    return result;
}

std::vector<QRectF> LayoutManager::rangeRects(TextRange range)
{
    // An area that is unbounded downwards limits nothing, so every line of the range is looked at.
    return rangeRects(range, QRectF(0, 0, 0, std::numeric_limits<qreal>::infinity()));
}

// Gives one rectangle for each line the range meets, as high as the line. Only the area's top and
// bottom count, and they choose whole paragraphs: lines of those paragraphs that lie outside the
// area are still returned.
std::vector<QRectF> LayoutManager::rangeRects(TextRange range, QRectF area)
{
    std::vector<QRectF> rects;
    if (paragraphCount() == 0)
        return rects;
    const qsizetype first = std::max(paragraphIndex(range.location), paragraphAtY(area.top()));
    const qsizetype last
        = std::min(paragraphIndex(std::max(range.end() - 1, range.location)), paragraphAtY(area.bottom()));
    for (qsizetype index = first; index <= last; ++index) {
        const TextRange paragraph = paragraphRange(index);
        const ParagraphLayout& layout = layoutParagraph(index);
        const qreal top = paragraphTop(index);
        for (std::size_t line = 0; line < layout.lines().size(); ++line) {
            const LineFragment& fragment = layout.lines()[line];
            const TextRange characters = fragment.characters.shifted(paragraph.location);
            const bool meets = range.isEmpty() ? characters.contains(range.location) : characters.intersects(range);
            if (!meets)
                continue;
            const qsizetype from = std::max(range.location, characters.location) - paragraph.location;
            const qsizetype to = std::min(range.end(), characters.end()) - paragraph.location;
            const qreal x0 = layout.cursorX(line, from);
            const qreal x1 = layout.cursorX(line, to);
            // In right-to-left text the end of a stretch lies left of its start, so the two are
            // put in order. For an empty range both are equal, and the result is a rectangle of no
            // width at the caret.
            rects.emplace_back(std::min(x0, x1), top + fragment.rect.y(), std::abs(x1 - x0), fragment.rect.height());
        }
    }
    return rects;
}

// Gives a null rectangle if the range meets no line. The first rectangle is taken as it is, so the
// empty initial box does not take part in the union.
QRectF LayoutManager::boundingRect(TextRange range)
{
    QRectF box;
    bool first = true;
    for (const QRectF& rect : rangeRects(range)) {
        box = first ? rect : box.united(rect);
        first = false;
    }
    return box;
}

// Maps a point to the caret position nearest to it, between two characters; characterIndex() gives
// the character under the point instead.
qsizetype LayoutManager::insertionIndex(QPointF point)
{
    if (paragraphCount() == 0)
        return 0;
    // Laid out before the lookup, because measuring can change which paragraph lies at this y. It
    // may also trim the cache, so it comes before the layout reference is taken.
    ensureLayout(QRectF(point.x(), point.y(), 1, 1));
    if (point.y() >= m_heights.total())
        return m_storage->length() - (hasExtraLineFragment() ? 0 : 0);
    const qsizetype index = paragraphAtY(point.y());
    const TextRange paragraph = paragraphRange(index);
    const ParagraphLayout& layout = layoutParagraph(index);
    const qreal y = point.y() - paragraphTop(index);
    const std::size_t line = layout.lineIndexAt(QPointF(point.x(), y));
    const int cursor = layout.textLayout().lineAt(int(line)).xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    // The cursor is capped at the layout's contentLength, however far to the right of the text the
    // point lies.
    return paragraph.location + std::min<qsizetype>(cursor, layout.contentLength());
}

// Maps a point to the character it lies on, and a point outside the text to one near it. An empty
// text gives 0 although no character is there.
qsizetype LayoutManager::characterIndex(QPointF point)
{
    if (paragraphCount() == 0)
        return 0;
    const qreal total = m_heights.total();
    // Pulls the point into the text's height. The last valid y lies just above the bottom: with a
    // total of 100, a point at 250 is taken as 99.99.
    const QPointF clamped(point.x(), std::clamp<qreal>(point.y(), 0, std::max<qreal>(total - 0.01, 0)));
    ensureLayout(QRectF(clamped.x(), clamped.y(), 1, 1));
    const qsizetype index = paragraphAtY(clamped.y());
    const TextRange paragraph = paragraphRange(index);
    const ParagraphLayout& layout = layoutParagraph(index);
    const qreal y = clamped.y() - paragraphTop(index);
    const std::size_t line = layout.lineIndexAt(QPointF(clamped.x(), y));
    const int cursor = layout.textLayout().lineAt(int(line)).xToCursor(clamped.x(), QTextLine::CursorOnCharacter);
    const TextRange lineCharacters = layout.lines()[line].characters;
    // Keeps the result on the line that was hit. To the right of a line the cursor may be the
    // line's end, which is already the next line's first character, so it is brought back by one.
    const qsizetype relative = std::clamp<qsizetype>(cursor, lineCharacters.location,
                                                     std::max(lineCharacters.end() - 1, lineCharacters.location));
    return std::min(paragraph.location + relative, m_storage->length() - 1);
}

// Gives the characters of the paragraphs the rectangle meets, in whole paragraphs and not in
// lines.
TextRange LayoutManager::characterRangeForRect(QRectF rect)
{
    if (paragraphCount() == 0)
        return {};
    ensureLayout(rect);
    const qsizetype first = paragraphAtY(rect.top());
    qsizetype last = first;
    // A paragraph whose top lies exactly on the rectangle's bottom does not meet it. Looking up
    // the bottom with paragraphAtY could include that paragraph.
    while (last + 1 < paragraphCount() && paragraphTop(last + 1) < rect.bottom())
        ++last;
    return TextRange::fromBounds(paragraphRange(first).location, paragraphRange(last).end());
}

// The clip is in the container's coordinates, without the origin; the origin is added when
// something is painted. With no characters to draw nothing runs, not even underText.
void LayoutManager::draw(QPainter* painter, QRectF clip, QPointF origin, const std::function<void()>& underText)
{
    if (!m_storage)
        return;
    LayoutManagerDelegate& delegate = m_delegate ? *m_delegate : plainDelegate();
    const TextRange characters = characterRangeForRect(clip);
    if (characters.isEmpty())
        return;
    delegate.drawBackground(*this, painter, characters, origin);
    m_storage->attributedText().forEachValue(TextAttribute::backgroundColor, characters,
                                             [&](TextRange run, const AttributeValue* value) {
                                                 // A value of another type than QColor is treated
                                                 // like no background.
                                                 const QColor* color = value ? std::get_if<QColor>(value) : nullptr;
                                                 if (!color)
                                                     return;
                                                 std::vector<QRectF> rects = rangeRects(run);
                                                 for (QRectF& rect : rects)
                                                     rect.translate(origin);
                                                 delegate.fillBackgroundRects(*this, painter, rects, run, *color);
                                             });
    // Whatever this paints covers the backgrounds and lies beneath the glyphs.
    if (underText)
        underText();
    // Unclipped, the neighbours' lines would be drawn twice where they show.
    const TextRange inked = painter->hasClipping() ? withInkReachingInto(characters, clip) : characters;
    painter->save();
    painter->setPen(m_defaultTextColor);
    delegate.drawGlyphs(*this, painter, inked, origin);
    painter->restore();
    drawMarks(m_misspelled, painter, inked, origin);
    drawMarks(m_grammar, painter, inked, origin);
}

// --- Misspelling and grammar marks ---

std::optional<qsizetype> LayoutManager::moveMarksWithEdit(WaveMarks& marks, const TextStorageEdit& edit)
{
    std::vector<TextRange>& ranges = marks.ranges;
    if (ranges.empty())
        return std::nullopt;
    // Removes the marks that the edit meets or touches and moves the later ones. With marks {2,3},
    // {10,4}, {20,5}, typing one character at 14 keeps the first, removes the second, because it
    // ends where the character goes in, and moves the third to 21. The result is 10, and the
    // caller repaints from there to wipe out the removed wave.
    const qsizetype delta = edit.changeInLength;
    const qsizetype oldStart = edit.editedRange.location;
    const qsizetype oldEnd = edit.editedRange.end() - delta;
    // Sorted and disjoint: the marks before the edit are a prefix, those
    // meeting or touching it follow, then the ones that move.
    const auto kept = std::partition_point(ranges.begin(), ranges.end(),
                                           [&](TextRange range) { return range.end() < oldStart; });
    const auto met = std::partition_point(kept, ranges.end(),
                                          [&](TextRange range) { return range.location <= oldEnd; });
    for (auto range = met; range != ranges.end(); ++range)
        range->location += delta;
    // The start is read before the erase, which invalidates the iterator.
    const std::optional<qsizetype> removedFrom = kept != met ? std::optional(kept->location) : std::nullopt;
    ranges.erase(kept, met);
    return removedFrom;
}

void LayoutManager::replaceMisspelledRanges(TextRange window, std::vector<TextRange> ranges)
{
    replaceMarks(m_misspelled, window, std::move(ranges));
}

void LayoutManager::replaceGrammarRanges(TextRange window, std::vector<TextRange> ranges)
{
    replaceMarks(m_grammar, window, std::move(ranges));
}

// Replaces the marks that meet the window. The new ranges go in as they are, so they have to be
// sorted, disjoint and clear of the marks that stay, or the binary searches over the list break.
void LayoutManager::replaceMarks(WaveMarks& marks, TextRange window, std::vector<TextRange> ranges)
{
    std::vector<TextRange>& kept = marks.ranges;
    // Marks that only touch the window stay, unlike in moveMarksWithEdit, where touching is enough
    // to remove them.
    const auto first = std::partition_point(kept.begin(), kept.end(),
                                            [&](TextRange range) { return range.end() <= window.location; });
    const auto last = std::partition_point(first, kept.end(),
                                           [&](TextRange range) { return range.location < window.end(); });
    if (std::equal(first, last, ranges.begin(), ranges.end()))
        return;
    // Covers the old marks as well as the new ones, so waves that disappear are painted over too.
    // Marks do not affect the layout, so a repaint is enough.
    std::optional<TextRange> changed;
    for (auto range = first; range != last; ++range)
        changed = changed ? changed->united(*range) : *range;
    for (const TextRange& range : ranges)
        changed = changed ? changed->united(range) : range;
    const auto at = kept.erase(first, last);
    kept.insert(at, ranges.begin(), ranges.end());
    if (changed)
        invalidateDisplay(*changed);
}

void LayoutManager::setMisspellingColor(const QColor& color)
{
    setMarkColor(m_misspelled, color);
}

void LayoutManager::setGrammarColor(const QColor& color)
{
    setMarkColor(m_grammar, color);
}

void LayoutManager::setMarkColor(WaveMarks& marks, const QColor& color)
{
    if (color == marks.color)
        return;
    marks.color = color;
    // The marks are sorted, so the first and the last together span all of them. The picture of
    // the wave is made again in drawMarks, which compares the colours.
    if (!marks.ranges.empty())
        invalidateDisplay(marks.ranges.front().united(marks.ranges.back()));
}

// A wave under each line's stretch of a marked word, a little below the
// baseline, over the glyphs already drawn: one small picture of a wave's
// period, drawn once per colour and pixel ratio and tiled (stroking a curve
// on every paint costs far more than a keystroke's whole repaint).
void LayoutManager::drawMarks(WaveMarks& marks, QPainter* painter, TextRange characters, QPointF origin)
{
    constexpr qreal below = 1.5;     // from the baseline down to the wave's top
    constexpr qreal amplitude = 1.5; // up and down from its middle
    constexpr qreal period = 6;
    constexpr qreal thickness = 1.25;
    // Finds the first mark ending behind the start of the range. Without a mark in the range the
    // method returns before it makes a picture.
    auto mark = std::partition_point(marks.ranges.begin(), marks.ranges.end(),
                                     [&](TextRange range) { return range.end() <= characters.location; });
    if (mark == marks.ranges.end() || mark->location >= characters.end())
        return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    // The wave needs 2 * 1.5 + 1.25 for its swing and its stroke, and one more for antialiasing:
    // 5.25, rounded up to 6. At a pixel ratio of 2 the picture is 12 by 12 device pixels.
    const qreal height = std::ceil(2 * amplitude + thickness + 1);
    if (!marks.tile || marks.tileColor != marks.color
        || marks.tile->devicePixelRatio() != ratio) {
        marks.tile.emplace(QSize(int(std::ceil(period * ratio)), int(std::ceil(height * ratio))));
        marks.tile->setDevicePixelRatio(ratio);
        marks.tile->fill(Qt::transparent);
        QPainter tile(&*marks.tile);
        tile.setRenderHint(QPainter::Antialiasing);
        tile.setPen(QPen(marks.color, thickness, Qt::SolidLine, Qt::FlatCap));
        const qreal middle = height / 2;
        QPainterPath wave(QPointF(0, middle));
        // A quadratic curve reaches half as far as its control point, so the control points lie at
        // twice the amplitude. The wave starts and ends at the middle height, which lets the tiles
        // join without a step.
        wave.quadTo(period / 4, middle - 2 * amplitude, period / 2, middle);
        wave.quadTo(3 * period / 4, middle + 2 * amplitude, period, middle);
        tile.drawPath(wave);
        marks.tileColor = marks.color;
    }
    const std::optional<QRectF> painted
        = painter->hasClipping() ? std::optional(painter->clipBoundingRect()) : std::nullopt;
    for (; mark != marks.ranges.end() && mark->location < characters.end(); ++mark) {
        const qsizetype last = paragraphIndex(mark->end() - 1);
        // A mark can span several paragraphs and lines, so it is cut into one band for each line
        // it crosses.
        for (qsizetype index = paragraphIndex(mark->location); index <= last; ++index) {
            const TextRange paragraph = paragraphRange(index);
            const qsizetype start = std::max(mark->location, paragraph.location) - paragraph.location;
            const qsizetype stop = std::min(mark->end(), paragraph.end()) - paragraph.location;
            const ParagraphLayout& layout = layoutParagraph(index);
            const QPointF top = origin + QPointF(0, paragraphTop(index));
            for (std::size_t line = layout.lineIndex(start); line < layout.lines().size(); ++line) {
                const LineFragment& fragment = layout.lines()[line];
                if (fragment.characters.location >= stop)
                    break;
                const qsizetype from = std::max(start, fragment.characters.location);
                const qsizetype to = std::min(stop, fragment.characters.end());
                if (to <= from)
                    continue;
                // The band's edges are rounded to whole logical pixels, so the tiles start on one.
                const qreal x0 = std::round(top.x() + layout.cursorX(line, from));
                const qreal x1 = std::round(top.x() + layout.cursorX(line, to));
                const QRectF band(std::min(x0, x1), std::round(top.y() + fragment.rect.top() + fragment.baseline + below),
                                  std::abs(x1 - x0), height);
                if (!painted || painted->intersects(band))
                    painter->drawTiledPixmap(band, *marks.tile);
            }
        }
    }
}

// Draws the glyphs of the range with their decorations. The delegate's drawGlyphs ends up here by
// default.
void LayoutManager::drawGlyphRange(QPainter* painter, TextRange characters, QPointF origin)
{
    if (paragraphCount() == 0 || characters.isEmpty())
        return;
    const qsizetype first = paragraphIndex(characters.location);
    const qsizetype last = paragraphIndex(characters.end() - 1);
    // A repaint of one line asks for its whole paragraph: lines outside the
    // painted area are skipped, not drawn to be clipped glyph by glyph.
    const std::optional<QRectF> painted
        = painter->hasClipping() ? std::optional(painter->clipBoundingRect()) : std::nullopt;
    const bool wholePixels = isWholePixelDevice(painter);
    for (qsizetype index = first; index <= last; ++index) {
        const TextRange paragraph = paragraphRange(index);
        const ParagraphLayout& layout = layoutParagraph(index);
        const QPointF position = origin + QPointF(0, paragraphTop(index));
        for (std::size_t line = 0; line < layout.lines().size(); ++line) {
            const LineFragment& fragment = layout.lines()[line];
            const TextRange lineCharacters = fragment.characters.shifted(paragraph.location);
            if (!lineCharacters.intersects(characters))
                continue;
            if (painted && !inkMeets(layout, line, position, *painted, wholePixels))
                continue;
            const QTextLine textLine = layout.textLayout().lineAt(int(line));
            if (characters.contains(lineCharacters)) {
                // A line that lies wholly in the range is drawn without an extra clip, so glyphs
                // reaching past its box are not cut off.
                textLine.draw(painter, position);
                layout.drawDecorations(painter, line, position);
                continue;
            }
            // Part of a line: clip to the characters' horizontal extent.
            const qreal x0
                = layout.cursorX(line, std::max(characters.location, lineCharacters.location) - paragraph.location);
            const qreal x1
                = layout.cursorX(line, std::min(characters.end(), lineCharacters.end()) - paragraph.location);
            painter->save();
            // Intersected with the clip already set, so a partial line cannot paint outside the
            // area the caller allowed.
            painter->setClipRect(QRectF(position.x() + std::min(x0, x1), position.y() + fragment.rect.y(),
                                        std::abs(x1 - x0), fragment.rect.height()),
                                 Qt::IntersectClip);
            textLine.draw(painter, position);
            layout.drawDecorations(painter, line, position);
            painter->restore();
        }
    }
}

// Gives the box around ink that sticks out above or below its line, near the area, so that a
// repaint can take it in. Nothing is laid out here: paragraphs without a live layout are passed
// over, and no height changes.
std::optional<QRectF> LayoutManager::inkBeyondLaidOutLines(TextRange range, QRectF area)
{
    if (paragraphCount() == 0)
        return std::nullopt;
    std::optional<QRectF> beyond;
    const auto add = [&](const QRectF& rect) {
        if (rect.height() > 0)
            beyond = beyond ? beyond->united(rect) : rect;
    };
    // The paragraphs meeting both the range and the area, and one each side.
    const qsizetype first = std::max(paragraphIndex(range.location), paragraphAtY(area.top()) - 1);
    const qsizetype last = std::min(paragraphIndex(std::max(range.end() - 1, range.location)),
                                    paragraphAtY(area.bottom()) + 1);
    for (qsizetype index = first; index <= last; ++index) {
        const qreal top = paragraphTop(index);
        if (top > area.bottom() + paragraphHeight(index) || top + 2 * paragraphHeight(index) < area.top()
            || !hasLiveLayout(index))
            continue;
        const TextRange paragraph = paragraphRange(index);
        const ParagraphLayout& layout = layoutParagraph(index);
        for (std::size_t line = 0; line < layout.lines().size(); ++line) {
            const TextRange characters = layout.lines()[line].characters.shifted(paragraph.location);
            if (characters.location > range.end() || characters.end() < range.location)
                continue;
            const QRectF box = layout.lines()[line].rect.translated(0, top);
            if (box.bottom() + box.height() < area.top() || box.top() - box.height() > area.bottom())
                continue;
            // The repainted band is rounded out to whole pixels: a glyph less
            // than a pixel past its line stays in it. Beyond, a pixel's margin
            // stands for rasterising's rounding.
            const QRectF ink = layout.inkRect(line).translated(0, top);
            if (ink.isNull())
                continue;
            // The strip runs from a pixel above the ink down to the line's top: with the line at
            // 100 and ink from 96, it starts at 95 and is 5 high. The strip below the line is
            // built the same way.
            if (ink.top() < box.top() - 1)
                add(QRectF(ink.left() - 1, ink.top() - 1, ink.width() + 2, box.top() - ink.top() + 1));
            if (ink.bottom() > box.bottom() + 1)
                add(QRectF(ink.left() - 1, box.bottom(), ink.width() + 2, ink.bottom() - box.bottom() + 1));
        }
    }
    return beyond;
}

// Whether the painter maps the container's pixels one to one onto the
// device's (a whole-pixel translation, no scaling).
bool LayoutManager::isWholePixelDevice(QPainter* painter)
{
    // The transform types are ordered, so this accepts no transform or a translation and refuses
    // scaling and rotation. An offset of 10.5 fails the test, one of 10 passes.
    const QTransform transform = painter->deviceTransform();
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx())
           && transform.dy() == std::round(transform.dy());
}

// A line whose box lies within the area's height (and meets it) is drawn;
// one that meets it only in part, or lies beside it, only where its ink
// does (its glyphs may reach past its box, or stop short of the sliver of
// it that a repaint rounded out to whole pixels takes in). A line's ink is
// worked out only here. Ink reaching further than a line's own height past
// its box is not looked for. On whole-pixel devices glyphs are set on the
// baseline rounded to a pixel, which fixes the rows they touch; otherwise
// a pixel's margin stands for the rounding.
bool LayoutManager::inkMeets(const ParagraphLayout& layout, std::size_t line, QPointF position, const QRectF& area,
                             bool wholePixels)
{
    const LineFragment& fragment = layout.lines()[line];
    const QRectF box = fragment.rect.translated(position);
    // Most lines of a large repaint end here, before the costlier ink rectangle is asked for.
    if (box.top() >= area.top() && box.bottom() <= area.bottom() && box.left() < area.right()
        && box.right() > area.left())
        return true;
    if (box.bottom() + box.height() < area.top() || box.top() - box.height() > area.bottom())
        return false;
    const QRectF glyphs = layout.inkRect(line).translated(position);
    if (glyphs.isNull())
        return false;
    QRectF ink = glyphs.adjusted(-1, -1, 1, 1);
    if (wholePixels) {
        constexpr qreal slack = 1e-3; // what the sums below lose
        const qreal baseline = box.top() + fragment.baseline;
        // A baseline at 112.4 is drawn at 112, so the glyphs move by -0.4: ink from 100.6 to 115.3
        // becomes 100.2 to 114.9 and touches the rows from 100 to 115. The slack keeps a sum that
        // misses a whole number by a rounding error from claiming one more row.
        const qreal shift = std::round(baseline) - baseline;
        ink.setTop(std::floor(glyphs.top() + shift + slack));
        ink.setBottom(std::ceil(glyphs.bottom() + shift - slack));
    }
    return ink.intersects(area);
}

// The paragraphs just before and after the ones meeting clip whose glyphs
// or waves may reach into it (their lines within their own height of it),
// added to characters.
TextRange LayoutManager::withInkReachingInto(TextRange characters, QRectF clip)
{
    // Tells whether something of the paragraph may show inside the clip. An index before the first
    // or after the last paragraph is answered with no, so the calls below need no check of their
    // own.
    const auto reaches = [&](qsizetype index) {
        // One never measured has not been drawn either, and measuring it now
        // would move what is being drawn.
        if (index < 0 || index >= paragraphCount() || !isParagraphMeasured(index))
            return false;
        const QPointF position(0, paragraphTop(index));
        // Too far away: the clip lies more than the paragraph's own height above its top or below
        // its bottom.
        if (position.y() - paragraphHeight(index) > clip.bottom()
            || position.y() + 2 * paragraphHeight(index) < clip.top())
            return false;
        // A wave under a word reaches below its line; drawMarks keeps to the waves that show.
        const TextRange paragraph = paragraphRange(index);
        for (const WaveMarks* marks : {&m_misspelled, &m_grammar}) {
            const auto mark = std::partition_point(marks->ranges.begin(), marks->ranges.end(),
                                                   [&](TextRange range) { return range.end() <= paragraph.location; });
            if (mark != marks->ranges.end() && mark->location < paragraph.end())
                return true;
        }
        const ParagraphLayout& layout = layoutParagraph(index);
        // The position leaves out the origin because the clip does too. The device's pixel grid is
        // not known here, so the test uses the one-pixel margin.
        for (std::size_t line = 0; line < layout.lines().size(); ++line)
            if (inkMeets(layout, line, position, clip, false))
                return true;
        return false;
    };
    const qsizetype first = paragraphIndex(characters.location);
    const qsizetype last = paragraphIndex(std::max(characters.end() - 1, characters.location));
    TextRange result = characters;
    // The whole neighbouring paragraph is added even if a single line reaches in; drawGlyphRange
    // then skips the lines whose ink does not meet the painted area.
    if (reaches(first - 1))
        result = TextRange::fromBounds(paragraphRange(first - 1).location, result.end());
    if (reaches(last + 1))
        result = TextRange::fromBounds(result.location, paragraphRange(last + 1).end());
    return result;
}

} // namespace Platform
