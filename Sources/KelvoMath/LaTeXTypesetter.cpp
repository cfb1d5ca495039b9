/*
 * Turns LaTeX source into a drawable formula with its size and depth, and remembers the outcomes.
 * Rendering parses, lays out and measures in turn, and gives nothing as soon as one step has no
 * usable result. The cache keeps such failures too, in a map and a queue that hold the same keys
 * under one lock, and runs the typesetter outside that lock.
 */
#include <KelvoMath/LaTeXTypesetter.h>

#include <KelvoMath/TeXFontResolver.h>
#include <KelvoMath/TeXLayoutEngine.h>
#include <KelvoMath/TeXParser.h>

namespace KelvoMath {

std::optional<LaTeXTypesetter::Rendered> LaTeXTypesetter::render(const QString& latex, bool display) const
{
    TeXFontResolver resolver;
    return render(latex, display, resolver);
}

std::optional<LaTeXTypesetter::Rendered> LaTeXTypesetter::render(const QString& latex, bool display,
                                                                 TeXFontMetrics& metrics) const
{
    const QString trimmed = latex.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > longestSource)
        return std::nullopt;
    const TeXStyle style = display ? TeXStyle::display : TeXStyle::text;
    const TeXNodePtr node = TeXParser::parse(trimmed, style);
    if (const auto* row = node->as<TeXNode::Row>(); row && row->children.empty())
        return std::nullopt;
    TeXLayoutEngine engine(metrics, fontSize, textColor, errorColor);
    TeXBox box = engine.layout(*node, style);
    // Written as a negated test so that a measure that is not a number is refused too, as is a box
    // exactly 0.5 wide.
    if (!(box.width > 0.5 && box.height + box.depth > 0.5))
        return std::nullopt;
    // Read before the box is moved into the renderer.
    const qreal depth = box.depth;
    auto renderer = std::make_shared<const TeXRenderer>(std::move(box), textColor, padding);
    const QSizeF size = renderer->size();
    // Nothing could draw it, and its box (megabytes for a page of prose) is not kept.
    if (!(size.width() <= largestSide && size.height() <= largestSide))
        return std::nullopt;
    return Rendered{std::move(renderer), size, depth + padding, node->containsMissing()};
}

size_t LaTeXCache::KeyHash::operator()(const Key& key) const
{
    return qHashMulti(0, key.latex, key.display, key.fontSize, key.colorKey);
}

LaTeXCache::LaTeXCache(int limit)
    : m_limit(limit)
{
}

LaTeXCache::Key LaTeXCache::key(const QString& latex, bool display, const LaTeXTypesetter& typesetter)
{
    // The colour's name includes alpha, so the same formula at another opacity gets its own entry.
    return Key{latex, display, typesetter.fontSize, typesetter.textColor.name(QColor::HexArgb)};
}

std::optional<LaTeXTypesetter::Rendered> LaTeXCache::rendered(const QString& latex, bool display,
                                                              const LaTeXTypesetter& typesetter)
{
    Key stored = key(latex, display, typesetter);
    {
        std::lock_guard guard(m_lock);
        const auto found = m_storage.find(stored);
        if (found != m_storage.end()) {
            ++m_hits; // a hit does not move the key in the order
            return found->second;
        }
    }
    // Rendered without the lock, so other lookups need not wait, at the price that two threads may
    // both do the work for one key.
    auto rendering = typesetter.render(latex, display);
    std::lock_guard guard(m_lock);
    if (m_limit <= 0)
        return rendering;
    // Another thread may have stored the key meanwhile: it keeps its place.
    const auto [entry, isNew] = m_storage.try_emplace(stored, rendering);
    // Only the thread that stored the key queues it, so the queue holds each key once and the
    // lookup of its front below finds an entry.
    if (!isNew)
        return rendering;
    if (!rendering)
        ++m_failures;
    m_order.push_back(std::move(stored));
    // At most one entry leaves per stored outcome, always the earliest stored.
    if (qsizetype(m_order.size()) > m_limit) {
        const auto first = m_storage.find(m_order.front());
        if (!first->second)
            --m_failures;
        m_storage.erase(first);
        m_order.pop_front();
    }
    return rendering;
}

bool LaTeXCache::contains(const QString& latex, bool display, const LaTeXTypesetter& typesetter) const
{
    const Key stored = key(latex, display, typesetter);
    std::lock_guard guard(m_lock);
    return m_storage.contains(stored);
}

void LaTeXCache::clear()
{
    std::lock_guard guard(m_lock);
    m_storage.clear();
    m_order.clear();
    m_failures = 0;
}

int LaTeXCache::count() const
{
    std::lock_guard guard(m_lock);
    // Failures take up room in the map and count against the limit, but not here: three entries
    // with one failure give 2.
    return static_cast<int>(m_storage.size()) - m_failures;
}

int LaTeXCache::hitCount() const
{
    std::lock_guard guard(m_lock);
    return m_hits;
}

} // namespace KelvoMath
