#include "MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h"

#include <algorithm>

namespace MarkdownEngine {

using Platform::TextAttributes;
using Platform::TextRange;
using Platform::TextAttribute::font;
namespace TextAttribute = Platform::TextAttribute;

RowOwningAttachment::~RowOwningAttachment() = default;

bool attachmentOwnsItsRow(const Platform::TextAttachment& attachment)
{
    const auto* owning = dynamic_cast<const RowOwningAttachment*>(&attachment);
    return owning && owning->ownsItsRow();
}

namespace {
Platform::TextAttachmentPointer attachmentIn(const TextAttributes& attributes)
{
    return attributes.get<Platform::TextAttachmentPointer>(TextAttribute::kelvoAttachment).value_or(nullptr);
}

// A hidden fragment with a font of its own is drawn small, not collapsed.
bool collapses(const MarkdownEditorFragment& fragment)
{
    return fragment.isHidden && fragment.range.length >= 1 && !fragment.attributes.contains(TextAttribute::font);
}
} // namespace

MarkdownTextViewLayoutManager::MarkdownTextViewLayoutManager()
    : m_config(MarkdownEditorConfiguration::default_())
{
    setDelegate(this);
    setDefaultFont(bodyFont());
}

qsizetype MarkdownTextViewLayoutManager::textLength() const
{
    return textStorage() ? textStorage()->length() : 0;
}

TextRange MarkdownTextViewLayoutManager::clipToText(TextRange range) const
{
    const qsizetype length = textLength();
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype stop = std::clamp<qsizetype>(range.end(), start, length);
    return TextRange::fromBounds(start, stop);
}

void MarkdownTextViewLayoutManager::setConfig(MarkdownEditorConfiguration config)
{
    // Colours are read as decorations are drawn: a change of colours alone
    // keeps every line where it is.
    const bool keepsLayout = m_config.hasSameStyleButColours(config);
    m_config = std::move(config);
    if (textLength() >= 1) {
        invalidateDisplay(TextRange{0, textLength()});
        if (!keepsLayout)
            invalidateLayout(TextRange{0, textLength()});
    }
}

void MarkdownTextViewLayoutManager::DecorationIndex::reset(MarkdownEditorFragmentStore store)
{
    m_store = std::move(store);
    m_byRole.clear();
    m_built.fill(false);
}

MarkdownTextViewLayoutManager::DecorationIndex::Hash::const_iterator
MarkdownTextViewLayoutManager::DecorationIndex::constFind(Role role) const
{
    const auto slot = std::size_t(role);
    if (role != Role::body && role != Role::paragraph && slot < m_built.size() && !m_built[slot]) {
        m_built[slot] = true;
        std::vector<Fragment> found;
        m_store.forEachFragment([&](const Fragment& fragment, qsizetype shift) {
            if (fragment.role == role) {
                found.push_back(fragment);
                found.back().range.location += shift;
            }
        });
        if (!found.empty())
            m_byRole.insert(role, std::move(found));
    }
    return m_byRole.constFind(role);
}

std::vector<MarkdownTextViewLayoutManager::Fragment>
MarkdownTextViewLayoutManager::DecorationIndex::value(Role role) const
{
    const auto found = constFind(role);
    return found == constEnd() ? std::vector<Fragment>{} : *found;
}

const MarkdownTextViewLayoutManager::DecorationIndex::Hash& MarkdownTextViewLayoutManager::DecorationIndex::all() const
{
    for (int role = 0; role < MarkdownEditorFragmentRoles::count; ++role)
        constFind(Role(role));
    return m_byRole;
}

void MarkdownTextViewLayoutManager::install(const MarkdownEditorFragmentStore& store)
{
    m_fragments = store;
    std::vector<AttachmentEntry> attachments;
    std::vector<TextRange> collapsed;
    collapsed.reserve(sortedCollapsedRanges().size() + 16);
    // Each run's collapsed ranges and pictures are derived once and kept
    // while the stores after it share the run: a keystroke's store shares
    // all but the runs around the edit, so only those are walked again. The
    // table is kept and swept rather than made anew, which on a long note
    // cost thousands of allocations a keystroke.
    const std::uint64_t installing = ++m_installCount;
    store.forEachRun([&](const std::shared_ptr<const std::vector<Fragment>>& list, std::uint32_t begin,
                         std::uint32_t end, qsizetype shift) {
        const Fragment* first = list->data() + begin;
        auto [slot, isNew] = m_derivedByRun.try_emplace(first);
        RunDerived& derived = slot->second;
        if (isNew || derived.end != end || derived.list.lock() != list) {
            derived = RunDerived{};
            derived.list = list;
            derived.end = end;
            for (std::uint32_t index = begin; index < end; ++index) {
                const Fragment& fragment = (*list)[index];
                if (fragment.isHidden && !fragment.attributes.contains(TextAttribute::font))
                    derived.collapsed.push_back(fragment.range);
                // Looked for before it is copied out: few fragments carry a picture.
                if (fragment.attributes.isEmpty() || !fragment.attributes.contains(TextAttribute::kelvoAttachment))
                    continue;
                if (Platform::TextAttachmentPointer attachment = attachmentIn(fragment.attributes))
                    derived.attachments.push_back({fragment.range, attachment});
            }
        }
        derived.installed = installing;
        for (TextRange range : derived.collapsed)
            collapsed.push_back(range.shifted(shift));
        for (const AttachmentEntry& entry : derived.attachments) {
            const TextRange range = entry.range.shifted(shift);
            auto same = std::find_if(attachments.begin(), attachments.end(),
                                     [&](const AttachmentEntry& other) { return other.range == range; });
            if (same != attachments.end())
                same->attachment = entry.attachment;
            else
                attachments.push_back({range, entry.attachment});
        }
    });
    std::erase_if(m_derivedByRun, [&](const auto& entry) { return entry.second.installed != installing; });
    std::stable_sort(attachments.begin(), attachments.end(), [](const AttachmentEntry& a, const AttachmentEntry& b) {
        return a.range.location < b.range.location;
    });
    invalidateChangedAttachments(attachments);
    m_attachmentEntries = std::move(attachments);
    m_decorationsByRole.reset(store);

    setAttachmentRuns(attachmentRuns());
    setCollapsedRanges(std::move(collapsed));
}

// A picture that changed in place (an image became ready) keeps its run but
// needs its line measured again.
void MarkdownTextViewLayoutManager::invalidateChangedAttachments(const std::vector<AttachmentEntry>& attachments)
{
    for (const AttachmentEntry& entry : attachments) {
        const auto old = std::lower_bound(
            m_attachmentEntries.begin(), m_attachmentEntries.end(), entry.range.location,
            [](const AttachmentEntry& other, qsizetype location) { return other.range.location < location; });
        for (auto it = old; it != m_attachmentEntries.end() && it->range.location == entry.range.location; ++it)
            if (it->range == entry.range && it->attachment != entry.attachment)
                invalidateLayout(clipToText(entry.range));
    }
}

void MarkdownTextViewLayoutManager::installRestyled(const MarkdownEditorFragmentStore& store,
                                                    const QList<TextRange>& restyledRanges)
{
    m_fragments = store;
    std::vector<AttachmentEntry> attachments = m_attachmentEntries;
    // The same walk finds the hidden fragments for collapseRestyled, which
    // would otherwise walk every restyled range again.
    std::vector<HiddenWalk> walked(std::size_t(restyledRanges.size()));
    for (qsizetype index = 0; index < restyledRanges.size(); ++index) {
        const TextRange window = clipToText(restyledRanges[index]);
        if (window.isEmpty())
            continue;
        // A picture reaching out of the window is met by it in both lists.
        std::erase_if(attachments, [&](const AttachmentEntry& entry) { return entry.range.intersects(window); });
        std::vector<AttachmentEntry> inside;
        HiddenWalk& walk = walked[std::size_t(index)];
        walk.window = window;
        walk.grown = window;
        store.forEachFragment(window, [&](const Fragment& fragment, qsizetype shift) {
            if (collapses(fragment)) {
                walk.hidden.push_back(fragment.range.shifted(shift));
                walk.grown = walk.grown.united(walk.hidden.back());
            }
            if (fragment.attributes.isEmpty() || !fragment.attributes.contains(TextAttribute::kelvoAttachment))
                return;
            Platform::TextAttachmentPointer attachment = attachmentIn(fragment.attributes);
            if (!attachment)
                return;
            const TextRange range = fragment.range.shifted(shift);
            auto same = std::find_if(inside.begin(), inside.end(),
                                     [&](const AttachmentEntry& other) { return other.range == range; });
            if (same != inside.end())
                same->attachment = attachment;
            else
                inside.push_back({range, attachment});
        });
        const auto byLocation
            = [](const AttachmentEntry& a, const AttachmentEntry& b) { return a.range.location < b.range.location; };
        std::stable_sort(inside.begin(), inside.end(), byLocation);
        const auto at = std::upper_bound(
            attachments.begin(), attachments.end(), window.location,
            [](qsizetype location, const AttachmentEntry& entry) { return location < entry.range.location; });
        attachments.insert(at, inside.begin(), inside.end());
        if (!std::is_sorted(attachments.begin(), attachments.end(), byLocation))
            std::stable_sort(attachments.begin(), attachments.end(), byLocation);
    }
    invalidateChangedAttachments(attachments);
    m_attachmentEntries = std::move(attachments);
    m_decorationsByRole.reset(store);

    setAttachmentRuns(attachmentRuns());
    collapseRestyled(restyledRanges, std::move(walked));
}

// The hidden ranges outside the restyled ranges moved along with the edits
// and are the store's already; inside them they are derived again, in a
// window grown until no collapsed range, old or new, crosses its ends.
void MarkdownTextViewLayoutManager::collapseRestyled(const QList<TextRange>& restyledRanges,
                                                     std::vector<HiddenWalk> walked)
{
    for (qsizetype index = 0; index < restyledRanges.size(); ++index) {
        TextRange window = clipToText(restyledRanges[index]);
        std::vector<TextRange> hidden;
        HiddenWalk* walk = std::size_t(index) < walked.size() ? &walked[std::size_t(index)] : nullptr;
        for (;;) {
            window = collapsedRangesAround(window);
            hidden.clear();
            TextRange grown = window;
            if (walk && !walk->window.isEmpty() && walk->window == window) {
                hidden = std::move(walk->hidden);
                grown = walk->grown;
                walk = nullptr;
            } else {
                m_fragments.forEachFragment(window, [&](const Fragment& fragment, qsizetype shift) {
                    if (!collapses(fragment))
                        return;
                    hidden.push_back(fragment.range.shifted(shift));
                    grown = grown.united(hidden.back());
                });
            }
            if (grown == window)
                break;
            window = grown;
        }
        replaceCollapsedRanges(window, std::move(hidden));
    }
}

// The collapsed runs and attachments follow the fragments' own rule: those
// ending at or before the edit stay, those it overlaps go (hidden and
// attachment fragments are dropped, not stretched), the rest shift. So the
// lists derived from the store before are moved instead of derived again
// from every fragment of the note on each keystroke.
void MarkdownTextViewLayoutManager::installMovedByEdit(const MarkdownEditorFragmentStore& store, TextRange replaced,
                                                       qsizetype delta)
{
    m_fragments = store;
    std::vector<AttachmentEntry> attachments;
    attachments.reserve(m_attachmentEntries.size());
    for (const AttachmentEntry& entry : m_attachmentEntries) {
        if (entry.range.end() <= replaced.location)
            attachments.push_back(entry);
        else if (entry.range.location >= replaced.end())
            attachments.push_back({entry.range.shifted(delta), entry.attachment});
    }
    m_attachmentEntries = std::move(attachments);
    m_decorationsByRole.reset(store);

    setRunsMovedByEdit(replaced, delta, attachmentRuns());
}

std::vector<Platform::AttachmentRun> MarkdownTextViewLayoutManager::attachmentRuns() const
{
    std::vector<Platform::AttachmentRun> runs;
    runs.reserve(m_attachmentEntries.size());
    for (const AttachmentEntry& entry : m_attachmentEntries)
        runs.push_back({entry.range, entry.attachment->isBlock()});
    return runs;
}

// Decorations are drawn from the fragments, not laid out: a repaint is enough.
void MarkdownTextViewLayoutManager::invalidateDecorations()
{
    if (textLength() < 1)
        return;
    invalidateDisplay(TextRange{0, textLength()});
}

// The layout and display up to layoutEnd only: the characters after it keep
// their glyphs and decorations and merely move in the text, and the text
// view repaints what moves on screen when the edited lines change height.
void MarkdownTextViewLayoutManager::invalidateGlyphsForChangedFragments(qsizetype start, qsizetype layoutEnd)
{
    const qsizetype from = std::clamp<qsizetype>(start, 0, textLength());
    const qsizetype to = std::clamp<qsizetype>(layoutEnd, from, textLength());
    if (to > from)
        invalidateLayout(TextRange::fromBounds(from, to));
    invalidateDisplay(TextRange::fromBounds(from, to));
}

// The layout follows the pass without a full invalidation: the storage lays
// out again the runs whose attributes were rewritten, and installing the
// store does so where collapsed markers or attachments changed.
void MarkdownTextViewLayoutManager::update(const MarkdownEditorFragmentStore& store, const MarkdownEditorTheme&)
{
    install(store);
    invalidateDecorations();
}

void MarkdownTextViewLayoutManager::updateRestyled(const MarkdownEditorFragmentStore& store,
                                                   const QList<TextRange>& restyledRanges,
                                                   const QList<TextRange>& redrawnRanges)
{
    installRestyled(store, restyledRanges);
    for (TextRange range : redrawnRanges)
        invalidateDisplay(clipToText(range));
}

void MarkdownTextViewLayoutManager::updateSelection(const MarkdownEditorFragmentStore& store,
                                                    const std::vector<TextRange>& affectedRanges)
{
    install(store);
    if (!textStorage())
        return;
    for (TextRange range : affectedRanges) {
        const TextRange clipped = clipToText(range);
        if (clipped.length < 1)
            continue;
        invalidateDisplay(clipped);
        invalidateLayout(clipped);
    }
}

void MarkdownTextViewLayoutManager::prepareForTextReplacement(TextRange range, qsizetype insertedLength)
{
    if (!textStorage())
        return;
    const qsizetype length = std::max<qsizetype>(textLength(), 0);
    const qsizetype start = std::min(std::max<qsizetype>(range.location, 0), length);
    const qsizetype removed = std::min(std::max<qsizetype>(range.length, 0), length - start);
    qsizetype inserted = insertedLength;
    if (inserted < 0) {
        if (removed < 1)
            return;
        inserted = 0;
    } else if (removed < 1 && inserted == 0) {
        return;
    }
    const qsizetype delta = inserted - removed;
    const qsizetype removalEnd = start + removed;
    qsizetype earliest = start;
    qsizetype latest = removalEnd; // the end of the overlapped fragments, before the edit

    // Only the runs of fragments around the edit are copied; the rest of the
    // store is shared and moved by an offset.
    const auto follow = [&](const Fragment& fragment) -> std::optional<Fragment> {
        if (fragment.end() <= start)
            return fragment;
        if (fragment.range.location < removalEnd) {
            // Only what the view draws from the fragments themselves changes
            // with them; the rest shows through the storage's attributes.
            if (fragment.isDrawn()) {
                earliest = std::min(earliest, fragment.range.location);
                latest = std::max(latest, fragment.end());
            }
            if (fragment.isHidden || attachmentIn(fragment.attributes))
                return std::nullopt;
            Fragment stretched = fragment;
            const qsizetype newStart = std::min(fragment.range.location, start);
            const qsizetype newEnd = fragment.end() > removalEnd ? fragment.end() + delta : start + inserted;
            stretched.range = TextRange{newStart, std::max<qsizetype>(newEnd - newStart, 0)};
            if (stretched.range.length > 0)
                return stretched;
            return std::nullopt;
        }
        Fragment moved = fragment;
        moved.range = fragment.range.shifted(delta);
        return moved;
    };
    const MarkdownEditorFragmentStore followed
        = m_fragments.replacing({TextRange::fromBounds(start, removalEnd)}, removalEnd, delta, follow);
    // The overlapped fragments' characters (still before the edit) are laid
    // out again; the edit itself does so for the paragraphs it touches.
    invalidateGlyphsForChangedFragments(earliest, latest);
    installMovedByEdit(followed, TextRange::fromBounds(start, removalEnd), delta);
    if (m_fragmentsAdjusted)
        m_fragmentsAdjusted(m_fragments);
}

std::optional<MarkdownTextViewLayoutManager::AttachmentEntry>
MarkdownTextViewLayoutManager::attachmentRun(qsizetype characterIndex) const
{
    for (const AttachmentEntry& entry : m_attachmentEntries)
        if (entry.range.contains(characterIndex))
            return entry;
    return std::nullopt;
}

Platform::TextAttachmentPointer MarkdownTextViewLayoutManager::attachment(qsizetype characterIndex) const
{
    const auto entry = attachmentRun(characterIndex);
    return entry ? entry->attachment : nullptr;
}

MarkdownTextViewLayoutManager::GlyphKind MarkdownTextViewLayoutManager::glyphKind(qsizetype characterIndex) const
{
    if (const auto entry = attachmentRun(characterIndex))
        return characterIndex == entry->range.location ? GlyphKind::control : GlyphKind::null;
    return isCollapsed(characterIndex) ? GlyphKind::null : GlyphKind::normal;
}

QFont MarkdownTextViewLayoutManager::attachmentFont(TextRange range) const
{
    if (textStorage() && range.end() <= textLength() && range.location < textLength())
        if (auto found = textStorage()->attributedText().attributeAs<QFont>(TextAttribute::font, range.location))
            return *found;
    return bodyFont();
}

QRectF MarkdownTextViewLayoutManager::attachmentBounds(const Platform::LayoutManager&, qsizetype characterIndex,
                                                       qreal proposedLineWidth)
{
    const auto entry = attachmentRun(characterIndex);
    if (!entry)
        return {};
    const QSizeF size = entry->attachment->size();
    if (entry->attachment->isBlock()) {
        const QFont font = attachmentFont(entry->range);
        return QRectF(0, -0.35 * size.height(), std::max<qreal>(proposedLineWidth - 2, 1),
                      size.height() + font.pointSizeF() * 0.5);
    }
    return QRectF(QPointF(0, -entry->attachment->baselineOffset()), size);
}

bool MarkdownTextViewLayoutManager::isFormula(const TextAttributes& attributes)
{
    const Platform::TextAttachmentPointer attachment = attachmentIn(attributes);
    if (!attachment)
        return false;
    if (attachmentOwnsItsRow(*attachment) || !attachment->isBlock())
        return true;
    return attributes.get<QString>(TextAttribute::kelvoRole) == QStringLiteral("latex");
}

bool MarkdownTextViewLayoutManager::adjustLineFragment(const Platform::LayoutManager&, TextRange characters,
                                                       QRectF& rect, QRectF& usedRect, qreal& baseline)
{
    if (!textStorage() || characters.length < 1)
        return false;
    const Platform::AttributedText& text = textStorage()->attributedText();
    if (characters.location < textLength()) {
        const auto style
            = text.attributeAs<Platform::TextParagraphStyle>(TextAttribute::paragraphStyle, characters.location);
        if (style && style->maximumLineHeight() > 0 && style->maximumLineHeight() < 4.0)
            return false;
    }
    // The source lines of a display formula after the line its picture
    // stands on show nothing: they take no room at all, or each left a line
    // of blank under the picture (the paragraph's own line height).
    if (const auto covering = attachmentRun(characters.location);
        covering && covering->attachment && covering->attachment->isBlock() && !attachmentOwnsItsRow(*covering->attachment)
        && characters.location > covering->range.location) {
        const QString& string = textStorage()->string();
        qsizetype contentEnd = std::min(characters.end(), qsizetype(string.size()));
        while (contentEnd > characters.location && (string[contentEnd - 1] == u'\n' || string[contentEnd - 1] == u'\r'))
            --contentEnd;
        if (contentEnd <= covering->range.end()) {
            rect.setHeight(0);
            usedRect.setHeight(0);
            baseline = 0;
            return true;
        }
    }
    qreal ascent = 0, descent = 0, minimum = 0;
    bool formula = false, skip = false;
    text.forEachRun(characters, [&](TextRange, const TextAttributes& attributes) {
        if (const Platform::TextAttachmentPointer attachment = attachmentIn(attributes);
            attachment && isFormula(attributes)) {
            formula = true;
            if (attachment->isBlock()) {
                const auto covering = attachmentRun(characters.location);
                if (attachmentOwnsItsRow(*attachment) && covering && characters.location != covering->range.location)
                    return;
                minimum = std::max(minimum, attachment->lineHeight());
            } else {
                const qreal offset = attachment->baselineOffset();
                ascent = std::max(ascent, attachment->size().height() - offset);
                descent = std::max(descent, offset);
            }
            return;
        }
        if (auto offset = attributes.get<double>(TextAttribute::baselineOffset); offset && *offset != 0) {
            skip = true;
            return;
        }
        if (attributes.flag(TextAttribute::kelvoHidden))
            return;
        if (auto runFont = attributes.get<QFont>(TextAttribute::font)) {
            if (runFont->pointSizeF() <= 1.0 && runFont->pointSizeF() > 0)
                return;
            if (runFont->pixelSize() > 0 && runFont->pixelSize() <= 1)
                return;
            if (runFont->family().contains(QStringLiteral("Color Emoji"))
                || runFont->family() == QStringLiteral("AppleColorEmoji")) {
                skip = true;
                return;
            }
            const StableMetrics metrics = stableLineMetrics(*runFont);
            ascent = std::max(ascent, metrics.height - metrics.descent);
            descent = std::max(descent, metrics.descent);
        }
    });
    if (skip)
        return false;
    const qreal need = ascent + descent;
    if (need <= 0 && minimum <= 0)
        return false;
    const qreal target = std::max({usedRect.height(), need, minimum});
    if (formula) {
        rect.setHeight(target);
        usedRect.setHeight(target);
    } else {
        rect.setHeight(rect.height() + target - usedRect.height());
        usedRect.setHeight(target);
    }
    baseline = ascent + (target - need) * 0.5 + (usedRect.top() - rect.top());
    return true;
}

} // namespace MarkdownEngine
