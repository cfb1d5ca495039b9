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
    if (trimmed.isEmpty())
        return std::nullopt;
    const TeXStyle style = display ? TeXStyle::display : TeXStyle::text;
    const TeXNodePtr node = TeXParser::parse(trimmed, style);
    if (const auto* row = node->as<TeXNode::Row>(); row && row->children.empty())
        return std::nullopt;
    TeXLayoutEngine engine(metrics, fontSize, textColor, errorColor);
    TeXBox box = engine.layout(*node, style);
    if (!(box.width > 0.5 && box.height + box.depth > 0.5))
        return std::nullopt;
    const qreal depth = box.depth;
    auto renderer = std::make_shared<const TeXRenderer>(std::move(box), textColor, padding);
    const QSizeF size = renderer->size();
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

std::optional<LaTeXTypesetter::Rendered> LaTeXCache::rendered(const QString& latex, bool display,
                                                              const LaTeXTypesetter& typesetter)
{
    Key key{latex, display, typesetter.fontSize, typesetter.textColor.name(QColor::HexArgb)};
    {
        std::lock_guard guard(m_lock);
        const auto found = m_storage.find(key);
        if (found != m_storage.end()) {
            ++m_hits; // a hit does not move the key in the order
            return found->second;
        }
    }
    auto rendering = typesetter.render(latex, display);
    if (!rendering)
        return std::nullopt; // not stored: rendered again next time
    std::lock_guard guard(m_lock);
    m_storage.insert_or_assign(key, *rendering);
    const qsizetype stored = static_cast<qsizetype>(m_order.size());
    m_order.push_back(std::move(key));
    // At most one entry leaves per stored rendering, always the earliest stored.
    if (m_limit <= stored) {
        m_storage.erase(m_order.front());
        m_order.pop_front();
    }
    return rendering;
}

void LaTeXCache::clear()
{
    std::lock_guard guard(m_lock);
    m_storage.clear();
    m_order.clear();
}

int LaTeXCache::count() const
{
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_storage.size());
}

int LaTeXCache::hitCount() const
{
    std::lock_guard guard(m_lock);
    return m_hits;
}

} // namespace KelvoMath
