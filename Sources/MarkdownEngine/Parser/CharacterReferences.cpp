// Character references ("&amp;", "&#35;") in note text and in pasted HTML:
// one reader for both, over the generated table of names.

#include "HTMLEntities.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/Hex.h>

#include <algorithm>

namespace MarkdownEngine {

namespace {

// ASCII only, so a letter such as "é" before the ";" ends the search for a name.
bool isNameUnit(char16_t c)
{
    return Platform::Ascii::isLetter(c) || Platform::Ascii::isDigit(c);
}

// The longest name is measured once, on the first call. Table names include both the "&" and the
// ";", so the result bounds the whole reference.
qsizetype longestEntityName()
{
    static const qsizetype longest = [] {
        qsizetype found = 0;
        for (const HTMLEntity& entity : htmlEntities())
            found = std::max(found, entity.name.size());
        return found;
    }();
    return longest;
}

// The caller has already matched "&#" at `at`. The result is the number of units used, ";"
// included, or 0 with `decoded` untouched. For "&#x41;" the digits give 4 * 16 + 1 = 65, so
// `decoded` becomes "A" and the result is 6.
qsizetype numericReferenceAt(QStringView text, qsizetype at, QString& decoded)
{
    qsizetype index = at + 2;
    const bool hex = index < text.size() && (text[index] == u'x' || text[index] == u'X');
    if (hex)
        ++index;
    const qsizetype digitsStart = index;
    // The cap keeps `value` far inside 32 bits: at most 0xFFFFFF or 9999999. One digit more is
    // found where the ";" must stand, and the reference is refused.
    const qsizetype maximumDigits = hex ? 6 : 7;
    char32_t value = 0;
    while (index < text.size() && index - digitsStart < maximumDigits) {
        const int digit = hex ? Platform::hexDigitValue(text[index].unicode())
                              : (text[index] >= u'0' && text[index] <= u'9' ? text[index].unicode() - u'0' : -1);
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + char32_t(digit);
        ++index;
    }
    if (index == digitsStart || index >= text.size() || text[index] != u';')
        return 0;
    // A well-formed reference to something that is no character still counts as read, but yields
    // the replacement character.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = 0xFFFD;
    decoded = QString::fromUcs4(&value, 1);
    return index + 1 - at;
}

} // namespace

qsizetype characterReferenceAt(QStringView text, qsizetype at, QString& decoded)
{
    if (at < 0 || at + 2 >= text.size() || text[at] != u'&')
        return 0;
    if (text[at + 1] == u'#')
        return numericReferenceAt(text, at, decoded);
    // Every name is "&", ASCII letters and digits, and ";", so the only name
    // that can start here runs to the first ";": one binary search.
    const qsizetype limit = std::min(text.size(), at + longestEntityName());
    for (qsizetype index = at + 1; index < limit; ++index) {
        const char16_t c = text[index].unicode();
        if (c == u';') {
            const QStringView candidate = text.sliced(at, index + 1 - at);
            const auto table = htmlEntities();
            // The binary search relies on the table being sorted by this same case-sensitive
            // comparison.
            const auto found = std::lower_bound(
                table.begin(), table.end(), candidate,
                [](const HTMLEntity& entity, QStringView name) { return entity.name.compare(name) < 0; });
            if (found == table.end() || found->name != candidate)
                return 0;
            decoded = found->text.toString();
            return candidate.size();
        }
        if (!isNameUnit(c))
            return 0;
    }
    return 0;
}

QString decodedCharacterReferences(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString result;
    result.reserve(text.size());
    // Everything before `copied` is already in the result. A "&" that starts no reference stays in
    // the pending run and is copied with it later.
    qsizetype copied = 0;
    QString decoded;
    for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        const qsizetype length = characterReferenceAt(text, amp, decoded);
        if (length == 0)
            continue;
        result += text.sliced(copied, amp - copied);
        result += decoded;
        copied = amp + length;
        // The loop's step adds 1, so the search resumes just after the reference. Decoded text is
        // not read again: "&amp;lt;" gives "&lt;".
        amp = copied - 1;
    }
    result += text.sliced(copied);
    return result;
}

} // namespace MarkdownEngine
