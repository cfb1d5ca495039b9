#include "MarkdownBlock.h"

#include <atomic>

namespace MarkdownEngine {

namespace {
// Notes are parsed on background threads as well as the main thread, so the
// counter advances with one atomic fetch-and-add.
std::atomic<qint64> nextID{0};
} // namespace

MarkdownBlock::MarkdownBlock(MarkdownBlockKind kind, TextRange range, std::optional<TextRange> contentRange,
                             TextRangeList markerRanges, QList<MarkdownBlockPointer> children,
                             qsizetype quoteDepth, qsizetype listDepth)
    : m_id(nextID.fetch_add(1, std::memory_order_relaxed) + 1)
    , m_kind(std::move(kind))
    , m_range(range)
    , m_contentRange(contentRange.value_or(range))
    , m_markerRanges(std::move(markerRanges))
    , m_children(std::move(children))
    , m_quoteDepth(quoteDepth)
    , m_listDepth(listDepth)
{
}

std::optional<int> MarkdownBlock::headingLevel() const
{
    if (const auto *heading = m_kind.as<MarkdownBlockKinds::Heading>())
        return heading->level;
    return std::nullopt;
}

std::optional<QString> MarkdownBlock::language() const
{
    if (const auto *fence = m_kind.as<MarkdownBlockKinds::Fence>())
        return fence->language;
    return std::nullopt;
}

namespace {

void shiftRanges(TextRangeList &ranges, qsizetype delta)
{
    for (TextRange &range : ranges)
        range.location += delta;
}

void shiftSpans(QList<MarkdownInline> &spans, qsizetype delta)
{
    for (MarkdownInline &span : spans) {
        span.range.location += delta;
        span.contentRange.location += delta;
        shiftRanges(span.markerRanges, delta);
        if (!span.children.isEmpty())
            shiftSpans(span.children, delta);
    }
}

} // namespace

void MarkdownBlock::shift(qsizetype delta)
{
    if (delta == 0)
        return;
    m_range.location += delta;
    m_contentRange.location += delta;
    shiftRanges(m_markerRanges, delta);
    shiftSpans(m_inlines, delta);
    for (const MarkdownBlockPointer &child : m_children)
        child->shift(delta);
    if (auto *item = std::get_if<MarkdownBlockKinds::ListItem>(&m_kind)) {
        item->marker.markerRange.location += delta;
        item->marker.contentStart += delta;
    } else if (auto *table = std::get_if<MarkdownBlockKinds::Table>(&m_kind)) {
        MarkdownTable &grid = table->table;
        grid.range.location += delta;
        grid.separatorRange.location += delta;
        for (QList<MarkdownTableCell> &row : grid.rows)
            for (MarkdownTableCell &cell : row)
                cell.range.location += delta;
        for (TextRange &row : grid.rowRanges)
            row.location += delta;
    }
}

void MarkdownBlock::forEach(const std::function<void(const MarkdownBlock &)> &visit) const
{
    visit(*this);
    for (const MarkdownBlockPointer &child : m_children)
        child->forEach(visit);
}

} // namespace MarkdownEngine
