#include "Kelvo/EditorHost/FindEngine.h"

#include <Platform/Core/Ascii.h>
#include <Platform/Core/AsciiLiteralSearch.h>
#include <Platform/Core/Regex.h>

#include <algorithm>
#include <vector>

namespace Kelvo::FindEngine {

namespace Ascii = Platform::Ascii;
using Platform::Regex;
using Platform::TextRange;

namespace {

QList<TextRange> allMatches(QStringView text, const Regex& expression)
{
    QList<TextRange> found;
    expression.enumerateMatches(text, Regex::wholeText, [&found](const Platform::RegexMatch& match) {
        found.append(match.range());
        return true;
    });
    return found;
}

// Case folded in full, an ASCII query can only match ASCII text as ASCII
// letters fold, but a few other characters fold to ASCII too ("ß" to "ss",
// the Kelvin sign to "k", ligatures, "İ" to "i̇"). So plain text is compared
// unit by unit, and only the neighbourhoods of other characters go to the
// full folding search. A match holding such a character lies within twice
// the query's length of it (every character folds to one code point at least).
QList<TextRange> asciiQueryAnyCase(QStringView text, const Ascii::LiteralSearch& search, const Regex& literal)
{
    const qsizetype length = search.size();
    const qsizetype reach = 2 * length;

    // Every start where the query matches, overlapping ones included; the
    // greedy pass below keeps those a search from left to right would find.
    std::vector<TextRange> candidates;
    for (auto hit = search.find(text); hit.position >= 0; hit = search.find(text, hit.position + 1))
        candidates.push_back({hit.position, length});

    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    std::vector<TextRange> folded;
    qsizetype at = 0;
    while (at < size) {
        if (Ascii::isASCII(units[at])) {
            ++at;
            continue;
        }
        // One window for a run of nearby non-ASCII characters.
        const qsizetype start = std::max<qsizetype>(at - reach, 0);
        qsizetype end = std::min(at + reach + 1, size);
        for (qsizetype next = at + 1; next < end; ++next) {
            if (!Ascii::isASCII(units[next]))
                end = std::min(next + reach + 1, size);
        }
        for (qsizetype from = start; from < end;) {
            const auto match = literal.firstMatch(text, TextRange{from, end - from});
            if (!match)
                break;
            folded.push_back(match->range());
            from = match->range().location + 1;
        }
        at = end;
    }

    std::vector<TextRange> all;
    all.reserve(candidates.size() + folded.size());
    std::merge(candidates.begin(), candidates.end(), folded.begin(), folded.end(), std::back_inserter(all),
               [](TextRange a, TextRange b) { return a.location < b.location; });
    QList<TextRange> found;
    qsizetype free = 0;
    for (const TextRange range : all) {
        if (range.location < free)
            continue;
        found.append(range);
        free = range.end();
    }
    return found;
}

} // namespace

QList<TextRange> matches(QStringView text, QStringView query, bool caseSensitive, bool wholeWord)
{
    if (query.isEmpty())
        return {};
    const Regex::Options options = caseSensitive ? Regex::Options() : Regex::Options(Regex::caseInsensitive);
    if (wholeWord) {
        const QString pattern = QStringLiteral("\\b") + Regex::escapedPattern(query) + QStringLiteral("\\b");
        const auto expression = Regex::compile(pattern, options);
        return expression ? allMatches(text, *expression) : QList<TextRange>();
    }
    if (caseSensitive) {
        QList<TextRange> found;
        for (qsizetype at = text.indexOf(query); at >= 0; at = text.indexOf(query, at + query.size()))
            found.append({at, query.size()});
        return found;
    }
    // One compiled literal for the whole note: each match continues after the
    // previous one, as repeated searches of the rest of the text would.
    const auto literal = Regex::compile(query, options | Regex::ignoreMetacharacters);
    if (!literal)
        return {};
    if (const auto search = Ascii::LiteralSearch::make(query, false))
        return asciiQueryAnyCase(text, *search, *literal);
    return allMatches(text, *literal);
}

} // namespace Kelvo::FindEngine
