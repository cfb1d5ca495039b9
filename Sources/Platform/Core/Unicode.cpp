/*
 * Answers questions about Unicode text by handing UTF-16 to ICU, and to QCollator for the
 * localized order. Case mappings pass through `mapped`, which sizes the output buffer, and normal
 * forms through `normalized`; when ICU fails, both give the text back unchanged, so callers see no
 * error. Most class tests AND a mask with the single bit from `categoryMask`, and the comparisons
 * reduce their result to -1, 0 or 1. What persists between calls is a lookup table built once and
 * a collator for each thread.
 */
#include "Unicode.h"

#include <QtCore/QCollator>
#include <QtCore/QLocale>

#include <unicode/normalizer2.h>
#include <unicode/uniset.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <vector>

namespace Platform::Unicode {

namespace {

// A null QString has no buffer; ICU reads a null pointer as an error and
// answers "equal" to everything, so it gets an empty one.
const UChar* units(QStringView text)
{
    static const UChar empty[1] = {0};
    return text.utf16() ? reinterpret_cast<const UChar*>(text.utf16()) : empty;
}

// One bit for the general category, so a class is tested with a union of masks: "A" is Lu, which
// U_GC_L_MASK contains. Lone surrogates (Cs) and unassigned characters (Cn) fall in none of the
// unions used below.
uint32_t categoryMask(char32_t c)
{
    return U_GET_GC_MASK(static_cast<UChar32>(c));
}

// Runs one of ICU's preflighting string functions into a QString: a first
// try with room for the usual case, then one with the exact size.
template <typename Function> QString mapped(QStringView text, Function function)
{
    if (text.isEmpty())
        return QString();
    // An eighth more plus 4 units: a text of 100 units gets 116. A hundred "ß" upper-cased need
    // 200, so that call overflows and takes the second try.
    QString result(text.size() + text.size() / 8 + 4, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = function(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(length);
        // ICU returns at once when handed a failed status, so it must be cleared before the retry.
        // `length` already holds the full size needed.
        status = U_ZERO_ERROR;
        length = function(reinterpret_cast<UChar*>(result.data()), int32_t(result.size()), status);
    }
    // An exactly filled buffer leaves a "not terminated" warning, which U_FAILURE does not count
    // as an error.
    if (U_FAILURE(status))
        return text.toString();
    result.resize(length);
    return result;
}

QString normalized(QStringView text, const icu::Normalizer2* normalizer)
{
    UErrorCode status = U_ZERO_ERROR;
    // The ICU getters give null when they fail, which is why `nfc` and `nfd` need not look at
    // their own status.
    if (!normalizer)
        return text.toString();
    const icu::UnicodeString source(false, units(text), int32_t(text.size())); // read-only alias, no copy
    // Length of the leading part that is certainly normalized. If it spans the whole text, the
    // normalizing pass is skipped; a shorter one proves nothing yet, since "maybe" characters end
    // it too.
    const int32_t prefix = normalizer->spanQuickCheckYes(source, status);
    if (U_SUCCESS(status) && prefix == source.length())
        return text.toString();
    icu::UnicodeString result;
    normalizer->normalize(source, result, status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

} // namespace

char32_t codePointAt(QStringView text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return 0;
    const char16_t unit = text.utf16()[index];
    // For U+1F600 (D83D DE00), index 0 gives the whole character, while index 1 lands on the low
    // half and gives DE00 by itself.
    if (QChar::isHighSurrogate(unit) && index + 1 < text.size()) {
        const char16_t low = text.utf16()[index + 1];
        if (QChar::isLowSurrogate(low))
            return QChar::surrogateToUcs4(unit, low);
    }
    return unit;
}

char32_t codePointBefore(QStringView text, qsizetype index)
{
    if (index <= 0 || index > text.size())
        return 0;
    const char16_t unit = text.utf16()[index - 1];
    // The mirror of `codePointAt`: after D83D DE00, index 2 gives U+1F600, while index 1 sees just
    // the high half. `index >= 2` keeps the look back inside the text.
    if (QChar::isLowSurrogate(unit) && index >= 2) {
        const char16_t high = text.utf16()[index - 2];
        if (QChar::isHighSurrogate(high))
            return QChar::surrogateToUcs4(high, unit);
    }
    return unit;
}

qsizetype codePointCount(QStringView text)
{
    qsizetype count = 0;
    // Steps by the width of what was read, so a pair advances 2 and a lone surrogate 1: "a"
    // followed by U+1F600 is 3 units and counts 2.
    for (qsizetype i = 0; i < text.size(); i += utf16Length(codePointAt(text, i)))
        ++count;
    return count;
}

bool isWhitespace(char32_t c)
{
    // The tab is named by itself because its category is Cc, not Zs. U+00A0, the no-break space,
    // is Zs and so counts.
    return c == u'\t' || (categoryMask(c) & U_GC_ZS_MASK) != 0;
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c)
{
    // The Z mask brings in U+2028 and U+2029 (Zl and Zp); the controls have category Cc and must
    // be listed.
    return c == u'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85 || (categoryMask(c) & U_GC_Z_MASK) != 0;
}

bool hasWhiteSpaceProperty(char32_t c)
{
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool isLetter(char32_t c)
{
    // Marks are included so that a decomposed "é", an "e" and then U+0301, is letters throughout.
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isDecimalDigit(char32_t c)
{
    return (categoryMask(c) & U_GC_ND_MASK) != 0;
}

bool isNumber(char32_t c)
{
    return (categoryMask(c) & U_GC_N_MASK) != 0;
}

bool isAlphanumeric(char32_t c)
{
    return (categoryMask(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// "$" and "+" are symbols by category (Sc and Sm), so they fail here and pass `isSymbol`.
bool isPunctuation(char32_t c)
{
    return (categoryMask(c) & U_GC_P_MASK) != 0;
}

bool isSymbol(char32_t c)
{
    return (categoryMask(c) & U_GC_S_MASK) != 0;
}

// Cf takes in invisible format characters such as U+200D and the soft hyphen U+00AD; Cc takes in
// the tab and line feed.
bool isControl(char32_t c)
{
    return (categoryMask(c) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
}

QString lowercased(QStringView text)
{
    // Link labels and names are nearly always ASCII, whose full lower-casing
    // is A-Z alone: done in place of ICU's call, which costs several times
    // the string's allocation.
    const char16_t* source = text.utf16();
    qsizetype ascii = 0;
    while (ascii < text.size() && source[ascii] < 0x80)
        ++ascii;
    if (ascii == text.size() && !text.isEmpty()) {
        QString result(text.size(), Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(result.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = (source[i] >= u'A' && source[i] <= u'Z') ? char16_t(source[i] + 32) : source[i];
        return result;
    }
    // Lower-casing depends on context, so ICU needs the whole text: a capital sigma ending a word
    // becomes "ς", elsewhere "σ".
    return mapped(text, [&](UChar* out, int32_t capacity, UErrorCode& status) {
        return u_strToLower(out, capacity, units(text), int32_t(text.size()), "", &status);
    });
}

QString uppercased(QStringView text)
{
    return mapped(text, [&](UChar* out, int32_t capacity, UErrorCode& status) {
        return u_strToUpper(out, capacity, units(text), int32_t(text.size()), "", &status);
    });
}

QString caseFolded(QStringView text)
{
    return mapped(text, [&](UChar* out, int32_t capacity, UErrorCode& status) {
        return u_strFoldCase(out, capacity, units(text), int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    });
}

// Looks the character up in a table computed from ICU's own data on the first call; C++ runs a
// static local's initializer once even when threads race for it.
bool caselesslyMatchesASCII(char32_t c)
{
    struct Table {
        std::bitset<0x10000> basic;
        // Stays sorted because the set's ranges are walked in ascending order; the binary search
        // below depends on it.
        std::vector<char32_t> supplementary; // sorted
        bool failed = false;                 // then every character might
    };
    static const Table table = [] {
        Table made;
        const auto holdsASCII = [](const UChar* units, int32_t length) {
            return std::any_of(units, units + length, [](UChar unit) { return unit < 0x80; });
        };
        // Only characters that change under case mapping or folding can
        // become ASCII.
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString pattern(u"[[:Changes_When_Casemapped:][:Changes_When_Casefolded:]]");
        icu::UnicodeSet changing(pattern, status);
        for (int32_t range = 0; U_SUCCESS(status) && range < changing.getRangeCount(); ++range) {
            const UChar32 last = changing.getRangeEnd(range);
            // ASCII is clipped off the first range, as the function answers for it without the
            // table.
            for (UChar32 candidate = std::max<UChar32>(changing.getRangeStart(range), 0x80); candidate <= last;
                 ++candidate) {
                UChar source[2];
                int32_t sourceLength = 0;
                U16_APPEND_UNSAFE(source, sourceLength, candidate);
                UChar folded[32];
                UErrorCode foldStatus = U_ZERO_ERROR;
                const int32_t foldedLength
                    = u_strFoldCase(folded, 32, source, sourceLength, U_FOLD_CASE_DEFAULT, &foldStatus);
                // The single-character mappings are needed beside the folding: U+0131 folds to
                // itself, yet its upper case is "I". U+212A is found by its folding, "k".
                const bool matches = (U_SUCCESS(foldStatus) && holdsASCII(folded, foldedLength))
                                     || u_toupper(candidate) < 0x80 || u_tolower(candidate) < 0x80
                                     || u_totitle(candidate) < 0x80;
                if (!matches)
                    continue;
                if (candidate < 0x10000)
                    made.basic.set(candidate);
                else
                    made.supplementary.push_back(char32_t(candidate));
            }
        }
        made.failed = U_FAILURE(status);
        return made;
    }();
    if (c < 0x80)
        return false;
    // Without ICU's set the answer must be "maybe", or a caller's quick scan would rule out
    // matches that exist.
    if (table.failed)
        return true;
    if (c < 0x10000)
        return table.basic.test(c);
    return std::binary_search(table.supplementary.begin(), table.supplementary.end(), c);
}

QString nfc(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    return normalized(text, icu::Normalizer2::getNFCInstance(status));
}

QString nfd(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    return normalized(text, icu::Normalizer2::getNFDInstance(status));
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    return a == b || nfc(a) == nfc(b);
}

int compareByCodePoint(QStringView a, QStringView b)
{
    const int32_t order = u_strCompare(units(a), int32_t(a.size()), units(b), int32_t(b.size()), true);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Both sides are normalized on each call unless they are identical, so sorting a long list this
// way repeats that work.
int compareCanonically(QStringView a, QStringView b)
{
    if (a == b)
        return 0;
    return compareByCodePoint(nfc(a), nfc(b));
}

// Folds case but does not normalize: a precomposed "é" and "e" plus U+0301 differ here. Should ICU
// fail, case counts again.
int compareCaseInsensitive(QStringView a, QStringView b)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = u_strCaseCompare(units(a), int32_t(a.size()), units(b), int32_t(b.size()),
                                           U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER, &status);
    if (U_FAILURE(status))
        return compareByCodePoint(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int localizedStandardCompare(QStringView a, QStringView b)
{
    // A collator per thread (QCollator must not be shared between threads),
    // rebuilt when the default locale changes.
    struct Cached {
        QString localeName;
        std::unique_ptr<QCollator> collator;
    };
    thread_local Cached cached;
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // The name stands for the locale, so the collator is rebuilt on a thread's first call and
    // after a change of default locale.
    if (!cached.collator || cached.localeName != locale.name()) {
        cached.localeName = locale.name();
        cached.collator = std::make_unique<QCollator>(locale);
        cached.collator->setNumericMode(true);
        cached.collator->setCaseSensitivity(Qt::CaseInsensitive);
    }
    // Zero does not mean identical texts: "a" and "A" tie, so a caller wanting a fixed order needs
    // a tie-breaker.
    const int order = cached.collator->compare(a, b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace Platform::Unicode
