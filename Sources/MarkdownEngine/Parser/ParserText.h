#pragma once

// Hot-loop helpers of the parser over raw UTF-16: no allocation, no locale.

#include <QtCore/QChar>
#include <QtCore/QStringView>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace MarkdownEngine::ParserText {

// The trim set of the block parser: the tab and the Unicode space separators
// (Zs). Line feeds and carriage returns are not in it.
constexpr bool isTrimSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || c == u'\t';
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

inline qsizetype leadingTrimCount(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && isTrimSpace(text[i].unicode()))
        ++i;
    return i;
}

inline QStringView trimmed(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimSpace(text[start].unicode()))
        ++start;
    while (end > start && isTrimSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

// A code unit that joins the character before it into one user-perceived
// character (combining marks, ZWJ, variation selectors).
inline bool extendsPrevious(char16_t c)
{
    if (c < 0x0300)
        return false;
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F))
        return true;
    return QChar::isMark(c);
}

// Length of the run of `character` starting at `from`, counted in
// user-perceived characters: a combining mark after the run makes its last
// unit a different character.
inline qsizetype runLength(QStringView text, qsizetype from, char16_t character)
{
    qsizetype i = from;
    while (i < text.size() && text[i].unicode() == character)
        ++i;
    if (i > from && i < text.size() && extendsPrevious(text[i].unicode()))
        --i;
    return i - from;
}

// The recognisers ask these of every block's first line with prefixes of a
// unit or two: compared in place rather than through the library's call.
inline bool startsWith(QStringView text, QStringView prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (text[i] != prefix[i])
            return false;
    return true;
}

inline bool endsWith(QStringView text, QStringView suffix)
{
    if (text.size() < suffix.size())
        return false;
    const qsizetype offset = text.size() - suffix.size();
    for (qsizetype i = 0; i < suffix.size(); ++i)
        if (text[offset + i] != suffix[i])
            return false;
    return true;
}

// The first `c` at or after `from`, or the text's length. Asked of every
// paragraph line (a "|" may make it a table header) and of every table
// cell, so it looks at eight units at a time.
inline qsizetype indexOf(QStringView text, qsizetype from, char16_t c)
{
    const char16_t* units = text.utf16();
    const qsizetype length = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; i + 8 <= length; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(block, wanted))); mask != 0)
            return i + qsizetype(std::countr_zero(mask) / 2);
    }
#endif
    for (; i < length; ++i)
        if (units[i] == c)
            return i;
    return length;
}

inline bool contains(QStringView text, char16_t c)
{
    return indexOf(text, 0, c) < text.size();
}

} // namespace MarkdownEngine::ParserText
