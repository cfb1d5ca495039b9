#pragma once

#include "Platform/Text/AttributedText.h"
#include "Platform/Text/TextAttributes.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

namespace Platform {

// Equal attribute sets made by separate passes shared as one list. A styling
// pass merges its own lists, so without it every restyled block of a note
// keeps copies of the same few sets in its runs (thousands of them in a long
// note). Not thread-safe; meant to live as long as the text it styles.
class TextAttributesPool {
public:
    explicit TextAttributesPool(std::size_t limit = 4096)
        : m_limit(limit)
        , m_smallestLimit(limit)
    {
    }

    // The pool's set equal to this one, added when it has none. Valid until
    // trim() lets the sets go.
    const TextAttributes& intern(const TextAttributes& attributes);
    // Once more sets than the limit are held, keeps only those the text's
    // runs use, so that sets no run uses any more (a link typed and gone) do
    // not pile up; the limit then grows with what is kept. Call between
    // passes, never while a reference intern() gave is in use.
    void trim(const AttributedText& inUse);
    std::size_t size() const { return m_sets.size(); }

private:
    struct ValueHash {
        std::size_t operator()(const TextAttributes& attributes) const noexcept;
    };
    std::unordered_set<TextAttributes, ValueHash> m_sets;
    std::size_t m_limit;
    std::size_t m_smallestLimit;
};

// Interning by a list's identity first: a pass meets the same few lists again
// and again, and hashing a set's values (fonts, paragraph styles) costs more
// than a pointer lookup. Meant to live for one pass, while every list it was
// given lives.
class TextAttributesPoolPass {
public:
    explicit TextAttributesPoolPass(TextAttributesPool& pool)
        : m_pool(pool)
    {
    }
    const TextAttributes& intern(const TextAttributes& attributes);

private:
    TextAttributesPool& m_pool;
    std::unordered_map<const void*, const TextAttributes*> m_known;
};

} // namespace Platform
