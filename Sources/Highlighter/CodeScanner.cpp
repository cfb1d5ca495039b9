/*
 * Finds the spans to colour in one text and records them as tokens, in increasing order of
 * position. The constructor turns the language's markers into lookup tables, so that a calling
 * loop can dismiss a unit by one array read before it tries a routine. The comment routines test
 * for themselves and leave index alone when they return false; the string, number and attribute
 * routines trust that the caller has looked at the current unit. Tag scanning reuses the string
 * and attribute routines, while the LaTeX routine runs through the whole text in one call. Diff
 * lines are the exception: their bounds come from the caller, not from index.
 */
#include <Highlighter/CodeScanner.h>

namespace Highlighter {

using namespace Ascii;

namespace {

bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'' || c == u'`';
}

} // namespace

// The units and the length are read from m_code, not from the argument, so m_code must stay
// declared before them and must not be modified afterwards, or m_units would dangle.
CodeScanner::CodeScanner(const QString& code, const SyntaxLanguage& language)
    : m_code(code)
    , m_units(reinterpret_cast<const char16_t*>(m_code.constData()))
    , m_length(m_code.size())
    , m_language(language)
{
    for (char16_t c = 0; c < 128; ++c)
        m_interesting[c] = isNameStart(c) || isDigit(c) || isQuote(c) || c == u'.';
    // The tables hold first units only, so they can rule a marker out but not confirm it: with
    // "//" as a marker a lone "/" passes the table and is then turned down by matches().
    for (const QString& marker : m_language.lineComments()) {
        if (!marker.isEmpty() && marker[0].unicode() < 128) {
            m_interesting[marker[0].unicode()] = true;
            m_lineOpeners[marker[0].unicode()] = true;
        }
    }
    for (const auto& pair : m_language.blockComments()) {
        if (!pair.open.isEmpty() && pair.open[0].unicode() < 128) {
            m_interesting[pair.open[0].unicode()] = true;
            m_blockOpeners[pair.open[0].unicode()] = true;
        }
    }
    for (QChar prefix : m_language.attributePrefixes()) {
        if (prefix.unicode() < 128) {
            m_interesting[prefix.unicode()] = true;
            m_prefixes[prefix.unicode()] = true;
        }
    }
}

std::optional<qsizetype> CodeScanner::find(QStringView needle, std::optional<qsizetype> from,
                                           std::optional<qsizetype> limit) const
{
    const qsizetype start = from.value_or(index);
    // The limit counts from start and covers the whole match. For ";" with a limit of 12 from
    // position 0, last is 11, so a semicolon at 12 is not found. A needle longer than the range
    // makes last smaller than start and the loop does not run.
    const qsizetype searchEnd = limit ? std::min(start + *limit, m_length) : m_length;
    const qsizetype last = searchEnd - needle.size();
    if (needle.isEmpty())
        return start <= searchEnd ? std::optional<qsizetype>(start) : std::nullopt;
    const char16_t first = needle[0].unicode();
    for (qsizetype position = std::max<qsizetype>(start, 0); position <= last; ++position) {
        if (m_units[position] == first && matches(needle, position))
            return position;
    }
    return std::nullopt;
}

bool CodeScanner::matches(QStringView text, qsizetype at) const
{
    // This bound lets callers ask about positions near the end of the text without checking the
    // length first.
    if (at < 0 || at + text.size() > m_length)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (m_units[at + i] != text[i].unicode())
            return false;
    }
    return true;
}

bool CodeScanner::scanLineComment()
{
    if (index >= m_length)
        return false;
    for (const QString& marker : m_language.lineComments()) {
        if (!matches(marker, index))
            continue;
        qsizetype end = index;
        // The line feed stays outside the token and index is left on it.
        while (end < m_length && m_units[end] != u'\n')
            ++end;
        addToken(index, end, SyntaxTokenKind::comment);
        index = end;
        return true;
    }
    return false;
}

bool CodeScanner::scanBlockComment()
{
    if (index >= m_length)
        return false;
    for (const auto& pair : m_language.blockComments()) {
        if (!matches(pair.open, index))
            continue;
        const std::optional<qsizetype> closer = find(pair.close, index + pair.open.size());
        // Without a closer the comment runs to the end; comments do not nest.
        const qsizetype end = closer ? *closer + pair.close.size() : m_length;
        addToken(index, end, SyntaxTokenKind::comment);
        index = end;
        return true;
    }
    return false;
}

// Must be called with index on a quote, which is read without a bounds check. Whatever unit stands
// there is the one that closes the string, so the other kinds of quote are plain content.
void CodeScanner::scanString()
{
    const qsizetype start = index;
    const char16_t quote = m_units[start];
    // An empty string is not mistaken for a triple quote: in "" followed by a space the third unit
    // differs, and the second quote closes the string at once.
    const bool triple = start + 2 < m_length && m_units[start + 1] == quote && m_units[start + 2] == quote;
    const bool spansLines = triple || quote == u'`';
    const bool escapes = m_language.escapes();
    qsizetype position = start + (triple ? 3 : 1);
    // Stays in force when no closer is found, so an open triple or backtick string colours the
    // rest of the text.
    qsizetype end = m_length;
    while (position < m_length) {
        const char16_t c = m_units[position];
        // Stepping over two units keeps an escaped quote from closing the string, and lets an
        // escaped line feed carry a single-line string on to the next line.
        if (c == u'\\' && escapes && position + 1 < m_length) {
            position += 2;
            continue;
        }
        if (c == quote) {
            if (!triple) {
                end = position + 1;
                break;
            }
            if (position + 2 < m_length && m_units[position + 1] == quote && m_units[position + 2] == quote) {
                end = position + 3;
                break;
            }
        } else if (c == u'\n' && !spansLines) {
            // A missing quote spoils the colours of its own line only; the line feed is left for
            // the caller.
            end = position;
            break;
        }
        ++position;
    }
    // An escape may step over the last unit; the string still ends at the text's end.
    end = std::min(end, m_length);

    SyntaxTokenKind kind = SyntaxTokenKind::string;
    // A string before a colon is a key: in {"a" : "b"} the first is an attribute and the second a
    // string. Only spaces and tabs may stand between, not a line break.
    if (m_language.keyValuePairs()) {
        qsizetype after = end;
        while (after < m_length && (m_units[after] == u' ' || m_units[after] == u'\t'))
            ++after;
        if (after < m_length && m_units[after] == u':')
            kind = SyntaxTokenKind::attribute;
    }
    addToken(start, end, kind);
    index = end;
}

// The caller must have seen a digit, or a full stop with a digit after it. On another unit index
// might not move, and the calling loop would not end.
void CodeScanner::scanNumber()
{
    const qsizetype start = index;
    qsizetype position = start;
    auto skipWhile = [&](auto predicate) {
        while (position < m_length && predicate(m_units[position]))
            ++position;
    };
    auto isDigitOrUnderscore = [](char16_t c) { return isDigit(c) || c == u'_'; };

    auto isRadixMark
        = [](char16_t c) { return c == u'x' || c == u'X' || c == u'b' || c == u'B' || c == u'o' || c == u'O'; };
    const bool prefixed = m_units[position] == u'0' && position + 1 < m_length && isRadixMark(m_units[position + 1]);
    if (prefixed) {
        // Binary and octal take hexadecimal units too.
        position += 2;
        skipWhile(isHex);
    } else {
        skipWhile(isDigitOrUnderscore);
        // The full stop is taken only before a digit, so "1..5" gives "1" and then ".5", and a
        // method call on a number keeps its full stop out of the token.
        if (position + 1 < m_length && m_units[position] == u'.' && isDigit(m_units[position + 1])) {
            ++position;
            skipWhile(isDigitOrUnderscore);
        }
        if (position < m_length && (m_units[position] == u'e' || m_units[position] == u'E')) {
            qsizetype exponent = position + 1;
            if (exponent < m_length && (m_units[exponent] == u'+' || m_units[exponent] == u'-'))
                ++exponent;
            // Position moves past the e only once a digit is certain. In "2e-x" it stays on the e,
            // which the suffix step then takes, leaving "-x" outside the number.
            if (exponent < m_length && isDigit(m_units[exponent])) {
                position = exponent;
                skipWhile(isDigit);
            }
        }
    }
    // Unit and type suffixes (px, f, u) and a bare e belong to the number.
    skipWhile(isIdentifier);
    if (position > start)
        addToken(start, position, SyntaxTokenKind::number);
    index = position;
}

bool CodeScanner::isAttributeStart() const
{
    if (index + 1 >= m_length)
        return false;
    const char16_t c = m_units[index];
    const char16_t next = m_units[index + 1];
    for (QChar prefix : m_language.attributePrefixes()) {
        if (prefix.unicode() == c)
            return isNameStart(next) || next == c;
    }
    return false;
}

void CodeScanner::scanAttribute()
{
    const qsizetype start = index;
    // The first unit is passed without a test, so index moves even when no name follows and
    // nothing is coloured. The loops that call this rely on that to advance.
    ++index;
    if (index < m_length && isNameStart(m_units[index])) {
        while (index < m_length && isIdentifier(m_units[index]))
            ++index;
        addToken(start, index, SyntaxTokenKind::attribute);
    }
}

// Must be called with index on the less-than sign. For <a href="x"> it colours a as a tag, href as
// an attribute and "x" as a string; in </a> the name becomes an attribute and the slash stays
// plain.
void CodeScanner::scanTag()
{
    ++index;
    if (index >= m_length)
        return;
    const qsizetype afterLessThan = index;
    SyntaxTokenKind kind = SyntaxTokenKind::tag;
    const char16_t mark = m_units[index];
    if (mark == u'!' || mark == u'/' || mark == u'?') {
        kind = SyntaxTokenKind::attribute;
        ++index;
    }
    const qsizetype nameStart = index;
    while (index < m_length && isTagName(m_units[index]))
        ++index;
    if (index == nameStart) {
        // A less-than sign in text, such as "a < b".
        index = afterLessThan;
        return;
    }
    addToken(nameStart, index, kind);

    while (index < m_length) {
        const char16_t c = m_units[index];
        // Taking the quoted value whole keeps a ">" inside it from ending the tag.
        if (isQuote(c)) {
            scanString();
        } else if (c == u'>') {
            ++index;
            return;
        } else if (isNameStart(c)) {
            // The name's first letter stands where a prefix would.
            scanAttribute();
        } else {
            ++index;
        }
    }
}

// The end excludes the line feed. The first unit decides, so the file lines "---" and "+++" take
// the colours of deletions and insertions, and a context line, which begins with a space, gets no
// token.
void CodeScanner::classifyDiffLine(qsizetype start, qsizetype end)
{
    if (end <= start)
        return;
    std::optional<SyntaxTokenKind> kind;
    switch (m_units[start]) {
    case u'@':
        kind = SyntaxTokenKind::attribute;
        break;
    case u'-':
        kind = SyntaxTokenKind::deletion;
        break;
    case u'+':
        kind = SyntaxTokenKind::insertion;
        break;
    default:
        if (matches(u"diff ", start) || matches(u"index ", start))
            kind = SyntaxTokenKind::keyword;
        break;
    }
    if (kind)
        addToken(start, end, *kind);
    index = end;
}

void CodeScanner::scanLatex()
{
    while (index < m_length) {
        const qsizetype start = index;
        const char16_t c = m_units[index];
        if (c == u'$') {
            // To the next dollar sign on the line; "$$" is a span of its own.
            qsizetype end = start + 1;
            // Stopping at the line feed confines an unclosed dollar sign to its line. End is at
            // least start + 1, so the loop always advances.
            while (end < m_length && m_units[end] != u'$' && m_units[end] != u'\n')
                ++end;
            if (end < m_length && m_units[end] == u'$')
                ++end;
            addToken(start, end, SyntaxTokenKind::string);
            index = end;
        } else if (c == u'\\') {
            ++index;
            if (index < m_length && isNameStart(m_units[index])) {
                while (index < m_length && isIdentifier(m_units[index]))
                    ++index;
                addToken(start, index, SyntaxTokenKind::keyword);
            }
        } else if (c == u'%') {
            while (index < m_length && m_units[index] != u'\n')
                ++index;
            addToken(start, index, SyntaxTokenKind::comment);
        } else {
            ++index;
        }
    }
}

bool isConstantLike(QStringView word)
{
    qsizetype characters = 0;
    bool hasLetter = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char32_t c = word[i].unicode();
        // A surrogate pair is joined so that it counts as one character and its case can be looked
        // up; a single capital outside the basic plane is therefore still too short.
        if (QChar::isHighSurrogate(c) && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(word[i], word[i + 1]);
            ++i;
        }
        ++characters;
        if (c < 128) {
            if (isLetter(char16_t(c))) {
                if (!isUpper(char16_t(c)))
                    return false;
                hasLetter = true;
            }
        } else if (QChar::isLetter(c)) {
            // Letters of scripts without case are not upper-case either, so a word containing one
            // is refused.
            if (!QChar::isUpper(c))
                return false;
            hasLetter = true;
        }
    }
    // "A" fails on length and "_1" for want of a letter, while "A1" passes.
    return characters >= 2 && hasLetter;
}

} // namespace Highlighter
