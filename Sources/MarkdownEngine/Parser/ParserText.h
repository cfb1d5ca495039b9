#pragma once

// Hot-loop helpers of the parser over raw UTF-16: no allocation, no locale.

#include <QtCore/QChar>
#include <QtCore/QStringView>

namespace MarkdownEngine::ParserText {

// The trim set of the block parser: the tab and the Unicode space separators
// (Zs). Line feeds and carriage returns are not in it.
constexpr bool isTrimSpace(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || c == u'\t';
    return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F
        || c == 0x3000;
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

inline bool startsWith(QStringView text, QStringView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()) == prefix;
}

inline bool endsWith(QStringView text, QStringView suffix)
{
    return text.size() >= suffix.size() && text.last(suffix.size()) == suffix;
}

inline bool contains(QStringView text, char16_t c)
{
    for (QChar unit : text)
        if (unit.unicode() == c)
            return true;
    return false;
}

} // namespace MarkdownEngine::ParserText
