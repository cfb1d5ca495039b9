#pragma once

#include <Highlighter/SyntaxLanguage.h>
#include <Highlighter/SyntaxToken.h>
#include <Platform/Core/Ascii.h>

#include <QtCore/QString>

#include <array>
#include <optional>
#include <vector>

namespace Highlighter {

// The scanning routines behind code colouring, over one text in UTF-16
// units. Each routine starts at `index`, appends at most a few tokens and
// moves `index` on; the dialect loops decide which routine to try where.
// Character tests are on single units and ASCII only.
class CodeScanner {
public:
    CodeScanner(const QString& code, const SyntaxLanguage& language);

    const SyntaxLanguage& language() const { return m_language; }
    const WordSet& keywords() const { return m_language.keywordLookup(); }
    const WordSet& builtins() const { return m_language.builtinLookup(); }
    qsizetype length() const { return m_length; }
    const char16_t* units() const { return m_units; }

    qsizetype index = 0;
    std::vector<SyntaxToken> tokens;

    bool scanLineComment();
    bool scanBlockComment();
    void scanString();
    void scanNumber();
    void scanTag();
    void scanAttribute();
    void scanLatex();
    bool isAttributeStart() const;
    void classifyDiffLine(qsizetype start, qsizetype end);

    // The first position of the needle from `from` (default: index) whose
    // match ends within `limit` units of `from` (default: anywhere).
    std::optional<qsizetype> find(QStringView needle, std::optional<qsizetype> from = std::nullopt,
                                  std::optional<qsizetype> limit = std::nullopt) const;
    // Whether the units at a position begin with the text; true for an empty text.
    bool matches(QStringView text, qsizetype at) const;

    // True for a unit that may begin something the code loop colours (a
    // comment marker, a quote, a digit, a full stop, an attribute prefix, a
    // letter or an underscore); every other unit is passed over at once.
    bool mayStartToken(char16_t unit) const { return unit < 128 && m_interesting[unit]; }

    bool mayOpenLineComment(char16_t unit) const { return unit < 128 && m_lineOpeners[unit]; }
    bool mayOpenBlockComment(char16_t unit) const { return unit < 128 && m_blockOpeners[unit]; }
    bool mayBeAttributePrefix(char16_t unit) const { return unit < 128 && m_prefixes[unit]; }

    void addToken(qsizetype start, qsizetype end, SyntaxTokenKind kind)
    {
        tokens.push_back(SyntaxToken{Platform::TextRange::fromBounds(start, end), kind});
    }

private:
    QString m_code; // keeps m_units alive
    const char16_t* m_units = nullptr;
    qsizetype m_length = 0;
    SyntaxLanguage m_language;
    std::array<bool, 128> m_interesting{};
    std::array<bool, 128> m_lineOpeners{};
    std::array<bool, 128> m_blockOpeners{};
    std::array<bool, 128> m_prefixes{};
};

// Two or more characters, at least one letter, and no letter that is not
// upper-case: a constant's name such as MAX_SIZE or HTTP2.
bool isConstantLike(QStringView word);

// The scanners' ASCII classes: the plain ones of Platform and the names of
// the code languages.
namespace Ascii {
using Platform::Ascii::isDigit;
using Platform::Ascii::isLetter;
using Platform::Ascii::isUpper;
// The characters of names and numbers in the languages coloured here.
constexpr bool isNameStart(char16_t c)
{
    return isLetter(c) || c == u'_';
}
constexpr bool isIdentifier(char16_t c)
{
    return isNameStart(c) || isDigit(c) || c == u'$';
}
constexpr bool isTagName(char16_t c)
{
    return isIdentifier(c) || c == u'-';
}
// A hexadecimal digit or a digit separator.
constexpr bool isHex(char16_t c)
{
    return Platform::Ascii::isHexDigit(c) || c == u'_';
}
} // namespace Ascii

} // namespace Highlighter
