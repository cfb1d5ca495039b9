#include "MarkdownBlock.h"

#include "BlockIDRun.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace MarkdownEngine {

namespace {
// Notes are parsed on background threads as well as the main thread, so the
// counter advances with one atomic fetch-and-add.
std::atomic<qint64> nextID{0};

// The ids a BlockIDRun takes at once: a keystroke's re-parse makes a few blocks
// and leaves the rest unused, which costs nothing but numbers.
constexpr qint64 idRunLength = 256;

constinit thread_local BlockIDRun* currentIDRun = nullptr;

// Settling is rare (a moved block read for its spans) and short, so one lock
// serves every block; it makes two threads reading one moved block safe.
std::recursive_mutex settling;
} // namespace

MarkdownBlock::MarkdownBlock(MarkdownBlockKind kind, TextRange range, std::optional<TextRange> contentRange,
                             TextRangeList markerRanges, QList<MarkdownBlockPointer> children, qsizetype quoteDepth,
                             qsizetype listDepth)
    : m_kind(std::move(kind))
    , m_children(boxedChildren(std::move(children)))
    , m_markerRanges(std::move(markerRanges))
    , m_range(range)
    , m_contentRange(contentRange.value_or(range))
    , m_id(BlockIDRun::next())
    , m_quoteDepth(qint32(quoteDepth))
    , m_listDepth(qint32(listDepth))
{
}

MarkdownBlock::MarkdownBlock(const MarkdownBlock& other)
    : m_kind(other.kind())
    , m_inlines(other.inlines())
    , m_children(boxedChildren(other.children()))
    , m_markerRanges(other.markerRanges())
    , m_range(other.range())
    , m_contentRange(other.contentRange())
    , m_id(other.m_id)
    , m_quoteDepth(other.m_quoteDepth)
    , m_listDepth(other.m_listDepth)
{
}

BlockIDRun::BlockIDRun()
    : m_previous(std::exchange(currentIDRun, this))
{
}

BlockIDRun::~BlockIDRun()
{
    currentIDRun = m_previous;
}

qint64 BlockIDRun::next()
{
    BlockIDRun* run = currentIDRun;
    if (!run)
        return nextID.fetch_add(1, std::memory_order_relaxed) + 1;
    if (run->m_next == run->m_end) {
        run->m_next = nextID.fetch_add(idRunLength, std::memory_order_relaxed) + 1;
        run->m_end = run->m_next + idRunLength;
    }
    return run->m_next++;
}

const QList<MarkdownBlockPointer>& MarkdownBlock::noChildren()
{
    static const QList<MarkdownBlockPointer> none;
    return none;
}

std::unique_ptr<QList<MarkdownBlockPointer>> MarkdownBlock::boxedChildren(QList<MarkdownBlockPointer> children)
{
    if (children.isEmpty())
        return nullptr;
    return std::make_unique<QList<MarkdownBlockPointer>>(std::move(children));
}

void MarkdownBlock::follow(const std::shared_ptr<MarkdownBlockOrigin>& origin)
{
    if (origin == m_origin)
        return;
    // Whatever the old origin still owed the block stays owed by the new one.
    const qsizetype from = originOffset();
    const qsizetype to = origin ? origin->offset.load(std::memory_order_relaxed) : 0;
    m_rangeBase += to - from;
    m_settledAt.store(m_settledAt.load(std::memory_order_relaxed) + to - from, std::memory_order_relaxed);
    m_origin = origin;
}

void MarkdownBlock::settleSlowly() const
{
    const std::lock_guard lock(settling);
    const qsizetype target = originOffset();
    const qsizetype settled = m_settledAt.load(std::memory_order_relaxed);
    if (settled == target)
        return;
    // Positions are data of the value, not of its identity: moving them is
    // not a change a reader of the block can tell from the origin's move.
    const_cast<MarkdownBlock*>(this)->shiftPayload(target - settled);
    m_settledAt.store(target, std::memory_order_release);
}

std::optional<int> MarkdownBlock::headingLevel() const
{
    if (const auto* heading = m_kind.as<MarkdownBlockKinds::Heading>())
        return heading->level;
    return std::nullopt;
}

std::optional<QString> MarkdownBlock::language() const
{
    if (const auto* fence = m_kind.as<MarkdownBlockKinds::Fence>())
        return fence->language;
    return std::nullopt;
}

void MarkdownBlock::shift(qsizetype delta)
{
    if (delta == 0)
        return;
    settle();
    m_range.location += delta;
    m_contentRange.location += delta;
    shiftPayload(delta);
}

void MarkdownBlock::shiftPayload(qsizetype delta)
{
    m_markerRanges.shift(delta);
    for (MarkdownInline& span : m_inlines)
        span.shift(delta);
    // Not children(): it settles, and this runs while settling.
    if (m_children)
        for (const MarkdownBlockPointer& child : *m_children)
            child->shift(delta);
    if (auto* boxed = std::get_if<BoxedPayload<MarkdownBlockKinds::ListItem>>(&m_kind)) {
        MarkdownListMarker& marker = boxed->edit().marker;
        marker.markerRange.location += delta;
        marker.contentStart += delta;
    } else if (auto* table = std::get_if<BoxedPayload<MarkdownBlockKinds::Table>>(&m_kind)) {
        MarkdownTable& grid = table->edit().table;
        grid.range.location += delta;
        grid.separatorRange.location += delta;
        for (MarkdownTableCell& cell : grid.rows.cells())
            cell.range.location += delta;
        for (TextRange& row : grid.rowRanges)
            row.location += delta;
    }
}

void MarkdownBlock::forEach(const std::function<void(const MarkdownBlock&)>& visit) const
{
    visit(*this);
    for (const MarkdownBlockPointer& child : children())
        child->forEach(visit);
}

} // namespace MarkdownEngine
