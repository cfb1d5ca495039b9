/*
 * Builds a hash table from a word list and tells whether a view is one of its words. The
 * constructor places indexes into m_words by hash and linear probing, and contains() walks the
 * same path, so the two must change together.
 */
#include <Highlighter/WordSet.h>

#include <QtCore/QSet>

namespace Highlighter {

WordSet::WordSet(const QStringList& words)
{
    QSet<QString> seen;
    for (const QString& word : words) {
        if (seen.contains(word))
            continue;
        seen.insert(word);
        m_words.push_back(word);
    }
    if (m_words.empty())
        return;

    std::uint32_t capacity = 8;
    // Five words need at least 10 slots, so the capacity goes from 8 to 16 and the mask is 15. The
    // free slots are what ends a probe.
    while (capacity < m_words.size() * 2)
        capacity *= 2;
    m_mask = capacity - 1;
    m_slots.assign(capacity, -1);
    m_shortest = m_words.front().size();
    m_longest = m_shortest;
    for (std::size_t i = 0; i < m_words.size(); ++i) {
        const QString& word = m_words[i];
        m_shortest = std::min(m_shortest, word.size());
        m_longest = std::max(m_longest, word.size());
        std::uint32_t slot = hash(word) & m_mask;
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = std::int32_t(i);
    }
}

bool WordSet::contains(QStringView word) const
{
    // An empty set has a longest of -1, so it returns here before reading m_slots, which has no
    // elements.
    if (word.size() < m_shortest || word.size() > m_longest)
        return false;
    std::uint32_t slot = hash(word) & m_mask;
    while (m_slots[slot] >= 0) {
        if (QStringView(m_words[std::size_t(m_slots[slot])]) == word)
            return true;
        slot = (slot + 1) & m_mask;
    }
    return false;
}

std::uint32_t WordSet::hash(QStringView word)
{
    std::uint32_t value = 2166136261u; // FNV-1a
    for (QChar c : word) {
        value ^= c.unicode();
        value *= 16777619u;
    }
    return value;
}

} // namespace Highlighter
