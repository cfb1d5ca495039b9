#pragma once

#include <Platform/Text/TextAttributes.h>

#include <QtGui/QColor>
#include <QtGui/QFont>

#include <bit>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

namespace MarkdownEngine {

// Attribute sets and fonts made once per styling pass and shared by every
// fragment that asks for the same one. Sharing one list is what lets the
// fragment store merge each distinct pair of lists once and compare pieces by
// identity, so this pays off when the attributes are laid as well as when
// they are built. A set derived from another is keyed by that set's identity
// and holds it, so the identity cannot be reused while the cache lives.
// Main thread; lives as long as the pass's context.
class StylingCache {
public:
    // What a cached value is for (one of the caller's own kinds) and up to two
    // numbers that tell its variants apart.
    struct Key {
        int kind = 0;
        quint64 first = 0;
        quint64 second = 0;
        quint64 third = 0;
        const void* from = nullptr;
        friend bool operator==(const Key&, const Key&) = default;
    };

    template <typename Make> const Platform::TextAttributes& attributes(const Key& key, Make&& make)
    {
        const auto [found, inserted] = m_attributes.try_emplace(key);
        if (inserted)
            found->second.made = make();
        return found->second.made;
    }

    // A set made from another; make takes no arguments and reads from itself.
    template <typename Make>
    const Platform::TextAttributes& derived(const Platform::TextAttributes& from, Key key, Make&& make)
    {
        key.from = from.identity();
        const auto [found, inserted] = m_attributes.try_emplace(key);
        if (inserted) {
            found->second.from = from;
            found->second.made = make();
        }
        return found->second.made;
    }

    template <typename Make> const QFont& font(const Key& key, Make&& make)
    {
        const auto [found, inserted] = m_fonts.try_emplace(key);
        if (inserted)
            found->second = make();
        return found->second;
    }

    // A colour as two key numbers, or nothing for colours whose value a
    // 16-bit channel does not hold exactly (those are not shared).
    static std::optional<std::pair<quint64, quint64>> colorKey(const QColor& color)
    {
        if (color.spec() != QColor::Rgb && color.spec() != QColor::Invalid)
            return std::nullopt;
        return std::pair{quint64(color.rgba64()), quint64(color.spec())};
    }
    static quint64 sizeKey(qreal size) { return std::bit_cast<quint64>(double(size)); }

    // Only a foreground colour: shown markers in their colour.
    Platform::TextAttributes foreground(const QColor& color)
    {
        const auto made = [&] { return Platform::TextAttributes{{Platform::TextAttribute::foregroundColor, color}}; };
        const auto key = colorKey(color);
        if (!key)
            return made();
        return attributes(Key{foregroundKind, key->first, key->second}, made);
    }

    // Kinds below this are the callers' own.
    static constexpr int foregroundKind = 1'000'000;

private:
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept
        {
            std::size_t hash = std::size_t(key.kind) * 0x9E3779B97F4A7C15ull;
            hash ^= key.first + 0x632BE59BD9B4E019ull + (hash << 6) + (hash >> 2);
            hash ^= key.second + 0x85EBCA77C2B2AE63ull + (hash << 6) + (hash >> 2);
            hash ^= key.third + 0xC2B2AE3D27D4EB4Full + (hash << 6) + (hash >> 2);
            hash ^= std::uintptr_t(key.from) + (hash << 6) + (hash >> 2);
            return hash;
        }
    };
    struct Entry {
        Platform::TextAttributes from;
        Platform::TextAttributes made;
    };
    std::unordered_map<Key, Entry, KeyHash> m_attributes;
    std::unordered_map<Key, QFont, KeyHash> m_fonts;
};

} // namespace MarkdownEngine
