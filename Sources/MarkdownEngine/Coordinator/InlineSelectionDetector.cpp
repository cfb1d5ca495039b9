/*
 * Works out what the caret is completing by scanning near it, and keeps no state between calls.
 * The overloads taking a list wrap it as a position test and pass on to those taking a test, which
 * do the work. Image embeds and wiki links try the openers of the caret's line in turn until one
 * accepts the caret; tags and commands walk back from the caret instead. While a bracket is still
 * unclosed, the answer runs from the opener to the caret without a storage range, so a chosen
 * entry replaces the opener as well as the typed query.
 */
#include "MarkdownEngine/Coordinator/InlineSelectionDetector.h"

#include <MarkdownEngine/Parser/MarkdownTagScanner.h>

#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <QtCore/QChar>

namespace MarkdownEngine {

using Platform::TextRange;

namespace {

qsizetype clamped(qsizetype position, QStringView text)
{
    return std::clamp<qsizetype>(position, 0, text.size());
}

// The returned test holds a reference to the list, not a copy, so the list must outlive it; the
// callers here use it up within a single call.
InlineSelectionDetector::ExcludedTest inAny(const InlineSelectionDetector::Excluded& excluded)
{
    return [&excluded](qsizetype position) {
        for (const TextRange& range : excluded) {
            if (range.length > 0 && range.contains(position))
                return true;
        }
        return false;
    };
}

// The first occurrence of needle lying wholly in [from, end); -1 when none.
// Looks for its first unit with the vectorised search: a caret's line may be
// a whole note of megabytes.
qsizetype nextOccurrence(QStringView text, qsizetype from, qsizetype end, QStringView needle)
{
    // Cutting the text at end keeps the search from running past the line, and requires end to be
    // at most the text's length.
    const QStringView within = text.first(end);
    while (from + needle.size() <= end) {
        const qsizetype found = within.indexOf(needle.front(), from);
        if (found < 0 || found + needle.size() > end)
            return -1;
        if (within.sliced(found, needle.size()) == needle)
            return found;
        // Only one unit is skipped, since the needle may start right after a failed match: in
        // "]a]]" the lone bracket at 0 fails and the pair at 2 is found.
        from = found + 1;
    }
    return -1;
}

// Calls tryCandidate(p) for each non-overlapping opener on the caret's line,
// from the line's start up to the caret, until one answers. An opener is
// found from where the last one tried ended, as a unit-by-unit walk finds it.
template <typename Try>
std::optional<WikiLinkSelection> firstCandidate(QStringView text, qsizetype caret, TextRange line, QStringView opener,
                                                Try&& tryCandidate)
{
    // An opener may begin as late as the caret itself, so the search end lies one opener length
    // further: caret 3 with a two-unit opener gives 5, cut to the text's length.
    const qsizetype last = std::min(caret, line.end());
    const qsizetype end = std::min(text.size(), last + opener.size());
    qsizetype p = line.location;
    while ((p = nextOccurrence(text, p, end, opener)) >= 0) {
        if (auto answer = tryCandidate(p))
            return answer;
        // Stepping over the whole opener keeps openers from overlapping: "[[[[" is tried at 0 and
        // 2, never at 1.
        p += opener.size();
    }
    return std::nullopt;
}

// Tag-name units as the pop-up sees them: narrower than the scanner's own
// test (no surrogates; only letters, marks and numbers beyond ASCII).
bool isTagRunUnit(char16_t unit)
{
    // Half of a surrogate pair cannot be classified alone, so a character outside the basic plane
    // ends the run.
    if (QChar::isSurrogate(unit))
        return false;
    if (unit < 0x80) {
        return unit == u'-' || unit == u'/' || unit == u'_' || (unit >= u'a' && unit <= u'z')
               || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
    }
    return Platform::Unicode::isAlphanumeric(char32_t(unit));
}

} // namespace

TextRange InlineSelectionDetector::lineBounds(QStringView text, qsizetype position)
{
    return Platform::lineBounds(text, clamped(position, text), Platform::LineEnds::LineFeed).contentsRange();
}

// The range leaves out both parentheses and ends at the first ")", even one that belongs to the
// path. In "![a](b" the bracket is at 3, so the range starts at 5 and, with no ")", runs to the
// line's end at 6.
std::optional<TextRange> InlineSelectionDetector::destinationRange(QStringView text, qsizetype closeBracket,
                                                                   TextRange line)
{
    const qsizetype limit = std::min(text.size(), line.end());
    if (closeBracket + 1 >= limit || text[closeBracket + 1] != u'(')
        return std::nullopt;
    const qsizetype start = closeBracket + 2;
    if (const qsizetype close = text.first(limit).indexOf(u')', start); close >= 0)
        return TextRange::fromBounds(start, close);
    return TextRange{start, std::max<qsizetype>(limit - start, 0)};
}

std::optional<InlineSelectionState> InlineSelectionDetector::state(QStringView text, qsizetype caret,
                                                                   const Excluded& excluded)
{
    return state(text, caret, lineBounds(text, caret), inAny(excluded));
}

// The line must be the one holding the caret, as lineBounds gives it, because the bracket searches
// start and stop at its ends. The first detector to answer decides the kind, and the later ones
// are not run.
std::optional<InlineSelectionState> InlineSelectionDetector::state(QStringView text, qsizetype caret, TextRange line,
                                                                   const ExcludedTest& isExcluded)
{
    if (auto selection = imageEmbed(text, caret, line, isExcluded))
        return InlineSelectionState{InlineSelectionKind::imageEmbed, *selection};
    if (auto selection = wikiLink(text, caret, line, isExcluded))
        return InlineSelectionState{InlineSelectionKind::wikiLink, *selection};
    if (auto selection = tag(text, caret, isExcluded))
        return InlineSelectionState{InlineSelectionKind::tag, *selection};
    if (auto selection = slashCommand(text, caret, isExcluded))
        return InlineSelectionState{InlineSelectionKind::slashCommand, *selection};
    return std::nullopt;
}

std::optional<WikiLinkSelection> InlineSelectionDetector::imageEmbed(QStringView text, qsizetype caret,
                                                                     const Excluded& excluded)
{
    return imageEmbed(text, caret, lineBounds(text, caret), inAny(excluded));
}

std::optional<WikiLinkSelection> InlineSelectionDetector::imageEmbed(QStringView text, qsizetype caret, TextRange line,
                                                                     const ExcludedTest& isExcluded)
{
    if (text.size() < 2)
        return std::nullopt;
    caret = clamped(caret, text);
    // Closers are looked for only up to here, so a bracket on the next line never closes this
    // construct.
    const qsizetype limit = std::min(text.size(), line.end());
    return firstCandidate(text, caret, line, u"![", [&](qsizetype p) -> std::optional<WikiLinkSelection> {
        if (isExcluded(p))
            return std::nullopt;
        // "![[" embeds by name as a wiki link links: its query is the name,
        // without the bracket, and a closed embed is replaced with both its
        // "]]" (the pop-up writes the whole "![[…]]").
        if (p + 2 < limit && text[p + 2] == u'[' && caret >= p + 3) {
            const qsizetype nameStart = p + 3;
            const qsizetype close = nextOccurrence(text, nameStart, limit, u"]]");
            if (close < 0)
                return WikiLinkSelection{TextRange::fromBounds(p, caret), std::nullopt,
                                         text.sliced(nameStart, caret - nameStart).toString()};
            // Refusing here only gives up this opener: firstCandidate goes on to the next one on
            // the line.
            if (caret > close)
                return std::nullopt;
            const TextRange name = TextRange::fromBounds(nameStart, close);
            return WikiLinkSelection{name, TextRange::fromBounds(p, close + 2),
                                     text.sliced(name.location, name.length).toString()};
        }
        const qsizetype contentStart = p + 2;
        const qsizetype q = nextOccurrence(text, contentStart, limit, u"]");
        if (q < 0) {
            if (caret < contentStart)
                return std::nullopt;
            return WikiLinkSelection{TextRange::fromBounds(p, caret), std::nullopt,
                                     text.sliced(contentStart, caret - contentStart).toString()};
        }
        const std::optional<TextRange> destination = destinationRange(text, q, line);
        if (caret >= contentStart && caret <= q) {
            const TextRange alt = TextRange::fromBounds(contentStart, q);
            // Without a destination this stays empty, and replacementRange() then falls back to
            // the alt text alone, leaving the brackets in place.
            std::optional<TextRange> storage;
            if (destination)
                storage = TextRange::fromBounds(p, destination->end());
            return WikiLinkSelection{alt, storage, text.sliced(alt.location, alt.length).toString()};
        }
        // Both ends count as inside. In "![alt](u.png)" carets 7 to 12 are accepted, while 6,
        // between "]" and "(", belongs to neither part.
        if (!destination || caret < destination->location || caret > destination->end())
            return std::nullopt;
        return WikiLinkSelection{*destination, TextRange::fromBounds(p, destination->end()),
                                 text.sliced(destination->location, destination->length).toString()};
    });
}

std::optional<WikiLinkSelection> InlineSelectionDetector::wikiLink(QStringView text, qsizetype caret,
                                                                   const Excluded& excluded)
{
    return wikiLink(text, caret, lineBounds(text, caret), inAny(excluded));
}

// The first opener that accepts the caret wins. In "[[a]] [[b" with the caret at 9, the first link
// closes at 3 and refuses, then the opener at 6 answers with the range 6 to 9 and the query "b".
// In "[[a [[b" nothing closes, so the opener at 0 answers with the query "a [[b".
std::optional<WikiLinkSelection> InlineSelectionDetector::wikiLink(QStringView text, qsizetype caret, TextRange line,
                                                                   const ExcludedTest& isExcluded)
{
    if (text.isEmpty())
        return std::nullopt;
    caret = clamped(caret, text);
    const qsizetype limit = std::min(text.size(), line.end());
    return firstCandidate(text, caret, line, u"[[", [&](qsizetype p) -> std::optional<WikiLinkSelection> {
        // The "[[" inside "![[" is an embed's, so it is refused even when imageEmbed gave no
        // answer for it. The p > 0 check keeps the read inside the text.
        if (isExcluded(p) || (p > 0 && text[p - 1] == u'!'))
            return std::nullopt;
        const qsizetype contentStart = p + 2;
        const qsizetype q = nextOccurrence(text, contentStart, limit, u"]]");
        if (q >= 0) {
            if (caret < contentStart || caret > q)
                return std::nullopt;
            const TextRange name = TextRange::fromBounds(contentStart, q);
            return WikiLinkSelection{name, TextRange::fromBounds(p, q + 2),
                                     text.sliced(name.location, name.length).toString()};
        }
        if (caret < contentStart)
            return std::nullopt;
        return WikiLinkSelection{TextRange::fromBounds(p, caret), std::nullopt,
                                 text.sliced(contentStart, caret - contentStart).toString()};
    });
}

std::optional<WikiLinkSelection> InlineSelectionDetector::tag(QStringView text, qsizetype caret,
                                                              const Excluded& excluded)
{
    return tag(text, caret, inAny(excluded));
}

// Needs no line, because a line feed is not a tag unit and so stops the walk back. In "a #wo" with
// the caret at 5, the run starts at 3, the hash is at 2, and the answer is the range 2 to 5 with
// the query "wo". Text after the caret is neither read nor replaced.
std::optional<WikiLinkSelection> InlineSelectionDetector::tag(QStringView text, qsizetype caret,
                                                              const ExcludedTest& isExcluded)
{
    if (text.isEmpty())
        return std::nullopt;
    caret = clamped(caret, text);
    qsizetype runStart = caret;
    while (runStart > 0 && isTagRunUnit(text[runStart - 1].unicode()))
        --runStart;
    if (runStart == 0 || text[runStart - 1] != u'#')
        return std::nullopt;
    const qsizetype hash = runStart - 1;
    // A hash at the very start of the text has no unit before it to check. Otherwise "&#39" and
    // "##a" open nothing.
    if (hash >= 1) {
        const char16_t before = text[hash - 1].unicode();
        if (before == u'&' || before == u'#' || MarkdownTagScanner::isTagCharacter(before))
            return std::nullopt;
    }
    if (isExcluded(hash))
        return std::nullopt;
    const QStringView name = text.sliced(hash + 1, caret - hash - 1);
    // A bare "#" passes with an empty query, so the pop-up can open before a name is typed; the
    // name test applies from the first letter on.
    if (!name.isEmpty() && !MarkdownTagScanner::isBodyTagName(name))
        return std::nullopt;
    return WikiLinkSelection{TextRange::fromBounds(hash, caret), std::nullopt, name.toString()};
}

std::optional<WikiLinkSelection> InlineSelectionDetector::slashCommand(QStringView text, qsizetype caret,
                                                                       const Excluded& excluded)
{
    return slashCommand(text, caret, inAny(excluded));
}

// The word before the caret must start with "/", so "/ta" with the caret at 3 answers with the
// range 0 to 3 and the query "ta", while "a/b" is refused.
std::optional<WikiLinkSelection> InlineSelectionDetector::slashCommand(QStringView text, qsizetype caret,
                                                                       const ExcludedTest& isExcluded)
{
    if (text.isEmpty())
        return std::nullopt;
    caret = clamped(caret, text);
    qsizetype wordStart = caret;
    while (wordStart > 0) {
        const char16_t unit = text[wordStart - 1].unicode();
        if (unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r')
            break;
        --wordStart;
    }
    // An empty word is ruled out first: with the caret at the end of the text, wordStart would
    // equal the text's length and reading there would be out of range.
    if (wordStart >= caret || text[wordStart] != u'/' || isExcluded(wordStart))
        return std::nullopt;
    const QStringView query = text.sliced(wordStart + 1, caret - wordStart - 1);
    // A second slash makes the word look like a path: "/usr/bin" is refused once the caret is past
    // its second slash.
    if (query.contains(u'/'))
        return std::nullopt;
    return WikiLinkSelection{TextRange::fromBounds(wordStart, caret), std::nullopt, query.toString()};
}

} // namespace MarkdownEngine
