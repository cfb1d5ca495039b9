#include <Highlighter/DialectLoops.h>

#include <Highlighter/CodeScanner.h>

namespace Highlighter {

using namespace Ascii;

namespace {

constexpr qsizetype entityLimit = 12; // "&" through ";" within twelve units

// A run of identifier units: a keyword, a builtin (coloured as a type), a
// function when a parenthesis follows, a constant or a type by its case, or
// left plain.
void scanIdentifier(CodeScanner& scanner)
{
    const char16_t* units = scanner.units();
    const qsizetype length = scanner.length();
    const qsizetype start = scanner.index;
    qsizetype end = start;
    while (end < length && isIdentifier(units[end]))
        ++end;
    scanner.index = end;

    const QStringView word(units + start, end - start);
    QStringView key = word;
    // Identifier units are ASCII, so lower-casing them is exact. No member
    // of any list is this long, so a longer word needs no key.
    char16_t lowered[64];
    const bool caseSensitive = scanner.language().caseSensitive();
    if (!caseSensitive && word.size() <= qsizetype(std::size(lowered))) {
        for (qsizetype i = 0; i < word.size(); ++i) {
            const char16_t c = units[start + i];
            lowered[i] = Platform::Ascii::toLower(c);
        }
        key = QStringView(lowered, word.size());
    }

    const bool searchable = caseSensitive || word.size() <= qsizetype(std::size(lowered));
    if (searchable && scanner.keywords().contains(key)) {
        scanner.addToken(start, end, SyntaxTokenKind::keyword);
        return;
    }
    if (searchable && scanner.builtins().contains(key)) {
        scanner.addToken(start, end, SyntaxTokenKind::type);
        return;
    }
    qsizetype after = end;
    while (after < length && (units[after] == u' ' || units[after] == u'\t'))
        ++after;
    if (after < length && units[after] == u'(') {
        scanner.addToken(start, end, SyntaxTokenKind::function);
        return;
    }
    if (isConstantLike(word)) {
        scanner.addToken(start, end, SyntaxTokenKind::constant);
        return;
    }
    if (isUpper(units[start]))
        scanner.addToken(start, end, SyntaxTokenKind::type);
}

// Shared by the code and css dialects.
void scanCode(CodeScanner& scanner)
{
    const char16_t* units = scanner.units();
    const qsizetype length = scanner.length();
    while (scanner.index < length) {
        const char16_t c = units[scanner.index];
        if (!scanner.mayStartToken(c)) {
            ++scanner.index;
            continue;
        }
        if (scanner.mayOpenLineComment(c) && scanner.scanLineComment())
            continue;
        if (scanner.mayOpenBlockComment(c) && scanner.scanBlockComment())
            continue;
        if (c == u'"' || c == u'\'' || c == u'`') {
            scanner.scanString();
        } else if (isDigit(c) || (c == u'.' && scanner.index + 1 < length && isDigit(units[scanner.index + 1]))) {
            scanner.scanNumber();
        } else if (scanner.mayBeAttributePrefix(c) && scanner.isAttributeStart()) {
            // Of a doubled prefix ("@@name") only the second prefix and the
            // name are coloured: the first is passed over here.
            scanner.scanAttribute();
        } else if (isNameStart(c)) {
            scanIdentifier(scanner);
        } else {
            ++scanner.index;
        }
    }
}

void scanHtml(CodeScanner& scanner)
{
    const char16_t* units = scanner.units();
    const qsizetype length = scanner.length();
    while (scanner.index < length) {
        const char16_t c = units[scanner.index];
        if (c != u'&' && c != u'<' && !scanner.mayOpenBlockComment(c)) {
            ++scanner.index;
            continue;
        }
        if (scanner.scanBlockComment())
            continue;
        if (c == u'&') {
            // The units between are not examined: "& x;" counts too.
            if (const auto semicolon = scanner.find(u";", scanner.index, entityLimit)) {
                scanner.addToken(scanner.index, *semicolon + 1, SyntaxTokenKind::constant);
                scanner.index = *semicolon + 1;
            } else {
                ++scanner.index;
            }
        } else if (c == u'<') {
            scanner.scanTag();
        } else {
            ++scanner.index;
        }
    }
}

void scanDiff(CodeScanner& scanner)
{
    const char16_t* units = scanner.units();
    const qsizetype length = scanner.length();
    qsizetype start = 0;
    // A text ending in a line feed ends with an empty line, which colours nothing.
    while (start <= length) {
        qsizetype end = start;
        while (end < length && units[end] != u'\n')
            ++end;
        scanner.classifyDiffLine(start, end);
        start = end + 1;
    }
}

} // namespace

std::vector<SyntaxToken> scanTokens(const QString& text, const SyntaxLanguage& language)
{
    CodeScanner scanner(text, language);
    scanner.tokens.reserve(std::size_t(text.size() / 8));
    switch (language.dialect()) {
    case SyntaxLanguage::Dialect::code:
    case SyntaxLanguage::Dialect::css:
        scanCode(scanner);
        break;
    case SyntaxLanguage::Dialect::html:
        scanHtml(scanner);
        break;
    case SyntaxLanguage::Dialect::diff:
        scanDiff(scanner);
        break;
    case SyntaxLanguage::Dialect::latex:
        scanner.scanLatex();
        break;
    }
    return std::move(scanner.tokens);
}

} // namespace Highlighter
