#include "Platform/Text/TextAttributesPool.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QUrl>

#include <algorithm>
#include <variant>

namespace Platform {

namespace {

// Equal values hash alike: a paragraph style by the fields that tell styles
// apart in practice, the rest left to equality.
struct ValueHasher {
    std::size_t seed;
    std::size_t operator()(bool value) const { return qHash(value, seed); }
    std::size_t operator()(qint64 value) const { return qHash(value, seed); }
    std::size_t operator()(double value) const { return qHash(value, seed); }
    std::size_t operator()(const QString& value) const { return qHash(value, seed); }
    std::size_t operator()(const QColor& value) const { return qHash(quint64(value.rgba64()), seed); }
    std::size_t operator()(const QFont& value) const { return qHash(value, seed); }
    std::size_t operator()(const TextParagraphStyle& value) const
    {
        return qHashMulti(seed, int(value.alignment()), value.firstLineHeadIndent(), value.headIndent(),
                          value.paragraphSpacing(), value.paragraphSpacingBefore(), value.minimumLineHeight());
    }
    std::size_t operator()(const QUrl& value) const { return qHash(value, seed); }
    std::size_t operator()(const TextAttachmentPointer& value) const { return qHash(value.get(), seed); }
};

} // namespace

std::size_t TextAttributesPool::ValueHash::operator()(const TextAttributes& attributes) const noexcept
{
    std::size_t seed = std::size_t(attributes.size());
    for (const auto& [key, value] : attributes)
        seed = std::visit(ValueHasher{qHashMulti(seed, key.id(), value.index())}, value);
    return seed;
}

const TextAttributes& TextAttributesPool::intern(const TextAttributes& attributes)
{
    // Room for the limit at once: growing hashes every set again (the set
    // keeps no hashes), and hashing their fonts is most of what interning costs.
    if (m_sets.empty())
        m_sets.reserve(m_limit);
    return *m_sets.insert(attributes).first;
}

void TextAttributesPool::trim(const AttributedText& inUse)
{
    if (m_sets.size() <= m_limit)
        return;
    m_sets.clear();
    TextAttributesPoolPass kept(*this);
    inUse.forEachRun(inUse.fullRange(), [&](TextRange, const TextAttributes& attributes) { kept.intern(attributes); });
    m_limit = std::max(m_smallestLimit, 2 * m_sets.size());
}

const TextAttributes& TextAttributesPoolPass::intern(const TextAttributes& attributes)
{
    if (attributes.isEmpty())
        return attributes;
    const auto [found, inserted] = m_known.try_emplace(attributes.identity(), nullptr);
    if (inserted)
        found->second = &m_pool.intern(attributes);
    return *found->second;
}

} // namespace Platform
