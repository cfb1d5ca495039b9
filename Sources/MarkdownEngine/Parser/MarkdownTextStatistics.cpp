/*
 * Counts words, characters and CJK characters in one left-to-right pass over part of a text, and
 * turns the counts into reading minutes. The classifiers sort each scalar as CJK, word character,
 * joiner or mark. A single flag, whether the scan stands inside a word, carries over from scalar
 * to scalar, so a word is counted at its first character and the rest only keep the flag set.
 */
#include "MarkdownTextStatistics.h"

#include <Platform/Core/Unicode.h>

#include <QtCore/QChar>

#include <cmath>

namespace MarkdownEngine {

namespace {

// The ranges also take in CJK punctuation and fullwidth forms, so the caller must rule out marks
// itself.
bool isCJK(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x318F) || (c >= 0x31F0 && c <= 0x4DBF)
           || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7AF)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

// White space and line breaks, punctuation and symbols.
bool isMark(char32_t c)
{
    return Platform::Unicode::isWhitespaceOrNewline(c) || Platform::Unicode::isPunctuation(c)
           || Platform::Unicode::isSymbol(c);
}

bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return !isCJK(c) && Platform::Unicode::isAlphanumeric(c);
}

bool isJoiner(char32_t c)
{
    return c == u'\'' || c == 0x2019 || c == u'-';
}

} // namespace

MarkdownTextStatistics MarkdownTextStatistics::measure(QStringView text, Platform::TextRange range, bool isSelection)
{
    MarkdownTextStatistics result;
    result.isSelection = isSelection;
    // The flag is set before this exit, so an empty selection still reports itself as one.
    const std::optional<Platform::TextRange> clamped = range.intersection({0, text.size()});
    if (!clamped || clamped->isEmpty() || range.length < 0)
        return result;

    const QStringView part = text.sliced(clamped->location, clamped->length);
    bool inWord = false;
    qsizetype i = 0;
    const qsizetype length = part.size();
    // One pass over the scalars; a lone surrogate counts as one.
    const auto scalarAt = [&](qsizetype index, qsizetype& width) -> char32_t {
        // The pair is sought within the part only: a range that ends between two surrogates counts
        // the half as one character.
        const char16_t unit = part[index].unicode();
        if (QChar::isHighSurrogate(unit) && index + 1 < length && QChar::isLowSurrogate(part[index + 1].unicode())) {
            width = 2;
            return QChar::surrogateToUcs4(unit, part[index + 1].unicode());
        }
        width = 1;
        return unit;
    };
    while (i < length) {
        // ASCII, nearly every unit of most notes, is never CJK: a letter or
        // digit, a joiner or a mark.
        if (const char16_t unit = part[i].unicode(); unit < 0x80) {
            ++result.characters;
            if (isWordCharacter(unit)) {
                result.words += !inWord;
                inWord = true;
            } else if (isJoiner(unit)) {
                qsizetype nextWidth = 1;
                // A joiner keeps a word open only between two word characters: "don't" is one
                // word, "a--b" two, since the first hyphen is followed by another.
                inWord = inWord && i + 1 < length && isWordCharacter(scalarAt(i + 1, nextWidth));
            } else {
                inWord = false;
            }
            ++i;
            continue;
        }
        qsizetype width = 1;
        const char32_t c = scalarAt(i, width);
        ++result.characters;
        // A mark such as U+3002 lies in the CJK ranges but fails this test, and then ends the word
        // in the last branch.
        if (isCJK(c) && !isMark(c)) {
            ++result.cjkCharacters;
            inWord = false;
        } else if (isWordCharacter(c)) {
            if (!inWord)
                ++result.words;
            inWord = true;
        } else if (isJoiner(c)) {
            qsizetype nextWidth = 1;
            inWord = inWord && i + width < length && isWordCharacter(scalarAt(i + width, nextWidth));
        } else {
            inWord = false;
        }
        i += width;
    }
    return result;
}

qsizetype MarkdownTextStatistics::readingMinutes(qsizetype words, qsizetype cjkCharacters)
{
    // 250 words and 100 CJK characters give 1.25 + 0.25 = 1.5, hence 2 minutes.
    const double minutes = double(words) / 200.0 + double(cjkCharacters) / 400.0;
    if (minutes <= 0)
        return 0;
    return std::max<qsizetype>(1, qsizetype(std::ceil(minutes)));
}

} // namespace MarkdownEngine
