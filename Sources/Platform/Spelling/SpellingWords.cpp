#include "Platform/Spelling/SpellingWords.h"

#include "Platform/Core/Unicode.h"

namespace Platform::SpellingWords {

using namespace Unicode;

namespace {

bool isApostrophe(char32_t c)
{
    return c == u'\'' || c == u'\u2019';
}

// The character classes with ASCII answered at once: a paragraph is read
// again after every keystroke, and prose is mostly ASCII.
bool isLetterCharacter(char32_t c)
{
    if (c < 0x80)
        return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
    return isLetter(c);
}

// Scripts written without spaces between words: a run of their letters is a
// phrase or a sentence, never one word a dictionary could judge.
bool isUnspacedScript(char32_t c)
{
    return (c >= 0x0E00 && c <= 0x0EFF)      // Thai, Lao
           || (c >= 0x1000 && c <= 0x109F)   // Myanmar
           || (c >= 0x1780 && c <= 0x17FF)   // Khmer
           || (c >= 0x2E80 && c <= 0x2FDF)   // CJK radicals
           || (c >= 0x3005 && c <= 0x3007)   // ideographic iteration and number marks
           || (c >= 0x3021 && c <= 0x303B)   // Hangzhou numerals, iteration marks
           || (c >= 0x3040 && c <= 0x31FF)   // Hiragana, Katakana, Bopomofo and their extensions
           || (c >= 0x3400 && c <= 0x4DBF)   // CJK extension A
           || (c >= 0x4E00 && c <= 0x9FFF)   // CJK unified ideographs
           || (c >= 0xF900 && c <= 0xFAFF)   // CJK compatibility ideographs
           || (c >= 0xFF66 && c <= 0xFF9F)   // halfwidth Katakana
           || (c >= 0x20000 && c <= 0x323AF); // CJK extensions B onwards
}

bool isNumberCharacter(char32_t c)
{
    if (c < 0x80)
        return c >= u'0' && c <= u'9';
    return isNumber(c);
}

bool isBlank(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return isWhitespaceOrNewline(c);
}

// Whether a piece between blanks names an address, a path or a file.
bool isAddressLike(QStringView piece)
{
    if (piece.contains(u"://") || piece.contains(u'@') || piece.contains(u'\\') || piece.startsWith(u'/')
        || piece.startsWith(u"~/") || piece.startsWith(u"./") || piece.startsWith(u"../")
        || piece.startsWith(u"www.", Qt::CaseInsensitive) || piece.count(u'/') >= 2)
        return true;
    for (qsizetype dot = piece.indexOf(u'.'); dot > 0 && dot + 1 < piece.size(); dot = piece.indexOf(u'.', dot + 1))
        if (isAlphanumeric(codePointBefore(piece, dot)) && isAlphanumeric(codePointAt(piece, dot + 1)))
            return true;
    return false;
}

// The words of one piece between blanks.
void appendWords(QStringView piece, qsizetype base, std::vector<TextRange>& into)
{
    qsizetype index = 0;
    while (index < piece.size()) {
        char32_t c = codePointAt(piece, index);
        if (!isLetterCharacter(c) && !isNumberCharacter(c) && c != u'_') {
            index += utf16Length(c);
            continue;
        }
        const qsizetype start = index;
        bool checkable = true;
        while (index < piece.size()) {
            c = codePointAt(piece, index);
            if (isLetterCharacter(c)) {
                if (c >= 0x0E00 && isUnspacedScript(c))
                    checkable = false;
                index += utf16Length(c);
            } else if (isNumberCharacter(c) || c == u'_') {
                checkable = false;
                index += utf16Length(c);
            } else if (isApostrophe(c) && isLetterCharacter(codePointBefore(piece, index))
                       && isLetterCharacter(codePointAt(piece, index + 1))) {
                index += 1;
            } else {
                break;
            }
        }
        if (checkable)
            into.push_back(TextRange::fromBounds(base + start, base + index));
    }
}

} // namespace

std::vector<TextRange> words(QStringView text, qsizetype base)
{
    std::vector<TextRange> result;
    qsizetype index = 0;
    while (index < text.size()) {
        const char32_t c = codePointAt(text, index);
        if (isBlank(c)) {
            index += utf16Length(c);
            continue;
        }
        const qsizetype start = index;
        while (index < text.size()) {
            const char32_t inside = codePointAt(text, index);
            if (isBlank(inside))
                break;
            index += utf16Length(inside);
        }
        const QStringView piece = text.sliced(start, index - start);
        if (!isAddressLike(piece))
            appendWords(piece, base + start, result);
    }
    return result;
}

} // namespace Platform::SpellingWords
