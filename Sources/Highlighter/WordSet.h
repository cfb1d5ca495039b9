#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <cstdint>
#include <vector>

namespace Highlighter {

// A fixed set of words looked up by a view of UTF-16 units, without making a
// string per lookup (the scanner asks once per identifier). Open addressing
// over a power-of-two table, kept at most half full.
class WordSet {
public:
    WordSet() = default;
    explicit WordSet(const QStringList& words);

    bool contains(QStringView word) const;
    qsizetype size() const { return qsizetype(m_words.size()); }
    bool isEmpty() const { return m_words.empty(); }
    const std::vector<QString>& words() const { return m_words; }

private:
    static std::uint32_t hash(QStringView word);

    std::vector<QString> m_words;
    std::vector<std::int32_t> m_slots; // index into m_words, -1 when empty
    std::uint32_t m_mask = 0;
    qsizetype m_shortest = 0;
    qsizetype m_longest = -1;
};

} // namespace Highlighter
