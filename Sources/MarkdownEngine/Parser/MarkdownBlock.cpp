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

void MarkdownBlock::forEach(const std::function<void(const MarkdownBlock &)> &visit) const
{
    visit(*this);
    for (const MarkdownBlockPointer &child : m_children)
        child->forEach(visit);
}

} // namespace MarkdownEngine
