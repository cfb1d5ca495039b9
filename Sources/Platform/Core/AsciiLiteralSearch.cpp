#include <Platform/Core/AsciiLiteralSearch.h>

#include <Platform/Core/Ascii.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace Platform::Ascii {

namespace {

// A rough rank of how often a byte appears in English notes, rarest high:
// the scan looks for the term's rarest byte, so it stops at few candidates.
int rarity(char c)
{
    static constexpr char common[] = " etaoinsrhldcumfpgwybvk\n.,-#*x`_j/()[]q\"'z:";
    const char* found = std::strchr(common, toLower(c));
    return c != 0 && found ? int(found - common) : int(sizeof common);
}

// Whether the term stands at `position` (units of any width).
template <typename Unit> bool termAt(const Unit* text, qsizetype position, const QByteArray& term, bool caseSensitive)
{
    for (qsizetype index = 0; index < term.size(); ++index) {
        const auto unit = text[position + index];
        if (unit >= 0x80)
            return false;
        const char c = char(unit);
        if ((caseSensitive ? c : toLower(c)) != term[index])
            return false;
    }
    return true;
}

// Looks for the term from `from` through its anchor byte (both cases without
// case), noting on the way whether any unit lies beyond ASCII.
template <typename Unit>
LiteralSearch::Hit scan(const Unit* text, qsizetype length, qsizetype from, const QByteArray& term, bool caseSensitive,
                        qsizetype anchor)
{
    LiteralSearch::Hit result;
    if (length - from < term.size()) {
        for (qsizetype index = from; index < length; ++index)
            result.scannedOnlyASCII = result.scannedOnlyASCII && text[index] < 0x80;
        return result;
    }
    const char first = term[anchor];
    const char second = caseSensitive ? first : toUpper(first);
    const qsizetype earliest = from + anchor;             // the first place the anchor may stand
    const qsizetype last = length - term.size() + anchor; // and the last
    qsizetype position = from;
    Unit beyond = 0; // the OR of every unit scanned: its high bits tell non-ASCII
    const auto check
        = [&](qsizetype at) { return at >= earliest && at <= last && termAt(text, at - anchor, term, caseSensitive); };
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
            const qsizetype at = position + qsizetype(bit / sizeof(Unit));
            if (check(at)) {
                result.position = at - anchor;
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
            result.position = position - anchor;
            return result;
        }
    }
    result.scannedOnlyASCII = (beyond & ~Unit(0x7F)) == 0;
    return result;
}

} // namespace

LiteralSearch::LiteralSearch(QByteArray term, bool caseSensitive)
    : m_term(std::move(term))
    , m_caseSensitive(caseSensitive)
{
    m_anchor = 0;
    for (qsizetype index = 1; index < m_term.size(); ++index) {
        if (rarity(m_term[index]) > rarity(m_term[m_anchor]))
            m_anchor = index;
    }
}

std::optional<LiteralSearch> LiteralSearch::make(QStringView term, bool caseSensitive)
{
    if (term.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(term.size());
    for (const QChar c : term) {
        if (!isASCII(c.unicode()))
            return std::nullopt;
        bytes += caseSensitive ? char(c.unicode()) : toLower(char(c.unicode()));
    }
    return LiteralSearch(std::move(bytes), caseSensitive);
}

LiteralSearch::Hit LiteralSearch::find(QByteArrayView bytes, qsizetype from) const
{
    return scan(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), std::max<qsizetype>(from, 0),
                m_term, m_caseSensitive, m_anchor);
}

LiteralSearch::Hit LiteralSearch::find(QStringView text, qsizetype from) const
{
    return scan(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), std::max<qsizetype>(from, 0), m_term,
                m_caseSensitive, m_anchor);
}

bool foldsIntoASCII(char16_t unit)
{
    switch (unit) {
    case 0x00DF: // ß
    case 0x0130: // İ
    case 0x0149: // ŉ
    case 0x017F: // ſ
    case 0x01F0: // ǰ
    case 0x1E96: // ẖ … ẚ
    case 0x1E97:
    case 0x1E98:
    case 0x1E99:
    case 0x1E9A:
    case 0x1E9E: // ẞ
    case 0x212A: // the Kelvin sign
        return true;
    default:
        return unit >= 0xFB00 && unit <= 0xFB06; // ﬀ … ﬆ
    }
}

bool holdsUnitFoldingIntoASCII(QStringView text)
{
    // Every such unit is at least U+00DF: most text is passed over by that
    // one comparison.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x00DF && foldsIntoASCII(c.unicode()); });
}

bool bytesMatchTextForASCIITerms(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype at = 0; at < size;) {
        // Eight ASCII bytes without NUL at a time: most of a note.
        constexpr quint64 ones = 0x0101010101010101, highs = 0x8080808080808080;
        quint64 word;
        if (at + 8 <= size && (std::memcpy(&word, data + at, 8), (word & highs) == 0)
            && ((word - ones) & ~word & highs) == 0) {
            at += 8;
            continue;
        }
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            if (lead == 0)
                return false;
            ++at;
            continue;
        }
        // A sequence as strict UTF-8 reads it: no overlong forms, no
        // surrogates, nothing beyond U+10FFFF.
        qsizetype length = 0;
        char32_t c = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > size)
            return false;
        for (qsizetype i = 1; i < length; ++i) {
            const unsigned char next = data[at + i];
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
            return false;
        if (c <= 0xFFFF && foldsIntoASCII(char16_t(c)))
            return false;
        at += length;
    }
    return true;
}

} // namespace Platform::Ascii
