#include <Editor/Search/LiteralProbe.h>

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Unicode.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace Editor::WorkspaceSearch {

namespace {

// A rough rank of how often a byte appears in English notes, rarest high:
// the scan looks for the term's rarest byte, so it stops at few candidates.
int rarity(char c)
{
    static constexpr char common[] = " etaoinsrhldcumfpgwybvk\n.,-#*x`_j/()[]q\"'z:";
    const char* found = std::strchr(common, Platform::Ascii::toLower(c));
    return c != 0 && found ? int(found - common) : int(sizeof common);
}

// Whether the term stands at `position` (units of any width).
template <typename Unit>
bool termAt(const Unit* text, qsizetype position, const QByteArray& term, bool caseSensitive)
{
    for (qsizetype index = 0; index < term.size(); ++index) {
        const auto unit = text[position + index];
        if (unit >= 0x80)
            return false;
        const char c = char(unit);
        if ((caseSensitive ? c : Platform::Ascii::toLower(c)) != term[index])
            return false;
    }
    return true;
}

struct Scan {
    bool found = false;
    bool allASCII = true; // of what was scanned; meaningful when nothing was found
};

// Looks for the term through its anchor byte (both cases without case),
// noting on the way whether any unit lies beyond ASCII.
template <typename Unit>
Scan scan(const Unit* text, qsizetype length, const QByteArray& term, bool caseSensitive, qsizetype anchor)
{
    Scan result;
    if (length < term.size()) {
        for (qsizetype index = 0; index < length; ++index)
            result.allASCII = result.allASCII && text[index] < 0x80;
        return result;
    }
    const char first = term[anchor];
    const char second = caseSensitive ? first : Platform::Ascii::toUpper(first);
    const qsizetype last = length - term.size() + anchor; // the last place the anchor may stand
    qsizetype position = 0;
    Unit beyond = 0; // the OR of every unit scanned: its high bits tell non-ASCII
    const auto check = [&](qsizetype at) {
        return at >= anchor && at <= last && termAt(text, at - anchor, term, caseSensitive);
    };
#if defined(__SSE2__)
    constexpr qsizetype width = 16 / sizeof(Unit);
    __m128i seen = _mm_setzero_si128();
    const __m128i wantFirst = sizeof(Unit) == 1 ? _mm_set1_epi8(first) : _mm_set1_epi16(first);
    const __m128i wantSecond = sizeof(Unit) == 1 ? _mm_set1_epi8(second) : _mm_set1_epi16(second);
    for (; position + width <= length; position += width) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position));
        seen = _mm_or_si128(seen, chunk);
        const __m128i hits = sizeof(Unit) == 1
                                 ? _mm_or_si128(_mm_cmpeq_epi8(chunk, wantFirst), _mm_cmpeq_epi8(chunk, wantSecond))
                                 : _mm_or_si128(_mm_cmpeq_epi16(chunk, wantFirst), _mm_cmpeq_epi16(chunk, wantSecond));
        unsigned mask = unsigned(_mm_movemask_epi8(hits));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (check(position + qsizetype(bit / sizeof(Unit)))) {
                result.found = true;
                return result;
            }
            mask &= ~((sizeof(Unit) == 1 ? 1u : 3u) << bit); // a 16-bit unit sets two mask bits
        }
    }
    alignas(16) Unit lanes[width];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), seen);
    for (const Unit lane : lanes)
        beyond |= lane;
#endif
    for (; position < length; ++position) {
        beyond |= text[position];
        if ((text[position] == Unit(first) || text[position] == Unit(second)) && check(position)) {
            result.found = true;
            return result;
        }
    }
    result.allASCII = (beyond & ~Unit(0x7F)) == 0;
    return result;
}

} // namespace

LiteralProbe::LiteralProbe(QByteArray term, bool caseSensitive)
    : m_term(std::move(term)), m_caseSensitive(caseSensitive)
{
    m_anchor = 0;
    for (qsizetype index = 1; index < m_term.size(); ++index) {
        if (rarity(m_term[index]) > rarity(m_term[m_anchor]))
            m_anchor = index;
    }
}

std::optional<LiteralProbe> LiteralProbe::make(QStringView term, bool caseSensitive)
{
    if (term.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(term.size());
    for (const QChar c : term) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
        bytes += caseSensitive ? char(c.unicode()) : Platform::Ascii::toLower(char(c.unicode()));
    }
    return LiteralProbe(std::move(bytes), caseSensitive);
}

bool LiteralProbe::mayMatch(QByteArrayView bytes) const
{
    const Scan result = scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), m_term,
                             m_caseSensitive, m_anchor);
    return result.found || !result.allASCII;
}

bool LiteralProbe::mayMatch(QStringView text) const
{
    const Scan result = scan(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), m_term, m_caseSensitive,
                             m_anchor);
    if (result.found)
        return true;
    if (m_caseSensitive || result.allASCII)
        return false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (text[index].unicode() < 0x80)
            continue;
        const char32_t c = Platform::Unicode::codePointAt(text, index);
        if (Platform::Unicode::caselesslyMatchesASCII(c))
            return true;
        if (c > 0xFFFF)
            ++index;
    }
    return false;
}

} // namespace Editor::WorkspaceSearch
