#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

// Code points, character classes, case mapping, normalisation and the text
// comparisons Kelvo relies on. Everything here works on Unicode code points
// (a surrogate pair is one character), is locale-free unless its name says
// "localized", and is safe to call from any thread.
namespace Platform::Unicode {

// The code point starting at `index` (UTF-16 units). A lone surrogate is
// answered as itself; an index outside the text gives U+0000.
char32_t codePointAt(QStringView text, qsizetype index);

// The code point ending just before `index`, e.g. the character left of a
// caret; U+0000 at the start of the text.
char32_t codePointBefore(QStringView text, qsizetype index);

// UTF-16 units the code point takes: 2 above U+FFFF, else 1.
constexpr qsizetype utf16Length(char32_t c)
{
    return c > 0xFFFF ? 2 : 1;
}

// Number of code points (Unicode scalar values, lone surrogates counted one
// each).
qsizetype codePointCount(QStringView text);

// --- Character classes, by general category unless noted ---

// Zs and the tab: horizontal space only.
bool isWhitespace(char32_t c);
// U+000A-U+000D, U+0085, U+2028, U+2029.
bool isNewline(char32_t c);
// Z* (so U+2028/U+2029 too), the tab, U+000A-U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);
// The Unicode White_Space property (what splits a query into words).
bool hasWhiteSpaceProperty(char32_t c);
// L* and M*: letters together with their combining marks.
bool isLetter(char32_t c);
// Nd only: decimal digits of every script.
bool isDecimalDigit(char32_t c);
// N*: decimal digits, letter numbers (Ⅻ) and other numbers (½, ²).
bool isNumber(char32_t c);
// L*, M* and N*.
bool isAlphanumeric(char32_t c);
// P*.
bool isPunctuation(char32_t c);
// S*: maths, currency, modifier and other symbols (emoji included).
bool isSymbol(char32_t c);
// Cc and Cf.
bool isControl(char32_t c);

// --- Case mapping (full mappings, root locale: no Turkish dotless i) ---

QString lowercased(QStringView text);
QString uppercased(QStringView text); // "straße" becomes "STRASSE"
QString caseFolded(QStringView text); // for comparing without regard to case
// True for a character beyond ASCII that can equal ASCII text when case is
// ignored: its full case folding or a case mapping holds an ASCII character
// (U+212A KELVIN SIGN, U+017F, "ß", "ﬁ", U+0130, U+0131, ...). Lets a quick
// ASCII-only scan prove that a caseless match cannot exist. A table built
// once.
bool caselesslyMatchesASCII(char32_t c);

// --- Normalisation ---

QString nfc(QStringView text);
QString nfd(QStringView text);
// True when both texts have the same NFC form: a precomposed "é" equals "e"
// followed by U+0301.
bool canonicallyEqual(QStringView a, QStringView b);

// --- Comparisons: negative, zero or positive, like strcmp ---

// By code point. Differs from QString's UTF-16 order above U+FFFF: U+1F600
// sorts after U+FFFD here.
int compareByCodePoint(QStringView a, QStringView b);
// By code point of the NFC forms: the plain text order in which canonically
// equivalent texts are equal.
int compareCanonically(QStringView a, QStringView b);
// By code point of the full case folding ("STRASSE" equals "straße"); no
// locale.
int compareCaseInsensitive(QStringView a, QStringView b);
inline bool equalsCaseInsensitive(QStringView a, QStringView b)
{
    return compareCaseInsensitive(a, b) == 0;
}
// The file browser's order in the current locale: case ignored, runs of
// digits compared by value ("tag2" before "tag10"). Under the C locale the
// English collation is used, since C would compare plain code units.
int localizedStandardCompare(QStringView a, QStringView b);

} // namespace Platform::Unicode
