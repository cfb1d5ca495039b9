// Web addresses and e-mail addresses written bare in the text ("https://…",
// "www.…", "someone@example.org") are links, as most Markdown readers make
// them. The scan meets them at their ":", "." or "@" and looks back for
// their start, never before the end of the atom found last.

#include <Platform/Core/Ascii.h>
#include "InlineParser.h"

#include "InlineScanning.h"

namespace MarkdownEngine::InlineScanning {

namespace {

char16_t lowered(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether the units at `at` spell `word` (lower case), whatever their case.
bool spells(const char16_t* text, qsizetype at, QStringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i)
        if (lowered(text[at + i]) != word[i].unicode())
            return false;
    return true;
}

// Where a bare address may start: at the start of the text or a line, after
// white space, or after "*", "_", "~" or "(".
bool mayStartAfter(const char16_t* text, qsizetype start)
{
    if (start == 0)
        return true;
    const char16_t before = text[start - 1];
    return isWhitespaceUnit(before) || before == u'*' || before == u'_' || before == u'~' || before == u'(';
}

bool isDomainUnit(char16_t c)
{
    return Platform::Ascii::isAlphanumeric(c) || c == u'-' || c == u'_'
           || (c >= 0x80 && !isWhitespaceUnit(c) && !isPunctuationUnit(c));
}

// The end of the domain starting at `from`: labels of letters, digits, "-"
// and "_" joined by "."; the last two labels hold no "_". None when it is not
// one, or when it needs a "." (`needsPeriod`) and has none.
std::optional<qsizetype> domainEnd(const char16_t* text, qsizetype from, qsizetype end, bool needsPeriod)
{
    qsizetype i = from;
    qsizetype periods = 0;
    bool underscoreInLast = false;
    bool underscoreInPrevious = false;
    while (i < end) {
        const char16_t c = text[i];
        if (c == u'.' && i + 1 < end && isDomainUnit(text[i + 1]) && i > from && text[i - 1] != u'.') {
            ++periods;
            underscoreInPrevious = underscoreInLast;
            underscoreInLast = false;
        } else if (isDomainUnit(c)) {
            underscoreInLast = underscoreInLast || c == u'_';
        } else {
            break;
        }
        ++i;
    }
    // Underscores at its very end are punctuation after it ("www.a.b_"
    // closing emphasis), not part of its last label.
    while (i > from && text[i - 1] == u'_')
        --i;
    underscoreInLast = false;
    for (qsizetype x = i; x > from && text[x - 1] != u'.'; --x)
        underscoreInLast = underscoreInLast || text[x - 1] == u'_';
    if (i == from || underscoreInLast || underscoreInPrevious || (needsPeriod && periods == 0))
        return std::nullopt;
    return i;
}

// The end of an address whose domain ends at `domainStop`: on to white space,
// "<", or the "[" or backtick of a construct written after it, less the
// punctuation that ends a sentence, a ")" the address
// does not open, and a character reference written at its end.
qsizetype addressEnd(const char16_t* text, qsizetype domainStop, qsizetype end)
{
    qsizetype stop = domainStop;
    while (stop < end && !isWhitespaceUnit(text[stop]) && text[stop] != u'<' && text[stop] != u'['
           && text[stop] != u'`')
        ++stop;
    // Trailing units are dropped one at a time, each look back at most the
    // address: the parentheses are counted once and kept up to date.
    qsizetype opening = 0;
    qsizetype closing = 0;
    for (qsizetype i = domainStop; i < stop; ++i) {
        opening += text[i] == u'(';
        closing += text[i] == u')';
    }
    while (stop > domainStop) {
        const char16_t c = text[stop - 1];
        if (c == u'?' || c == u'!' || c == u'.' || c == u',' || c == u':' || c == u'*' || c == u'_' || c == u'~') {
            --stop;
        } else if (c == u')' && closing > opening) {
            --closing;
            --stop;
        } else if (c == u';') {
            qsizetype amp = stop - 2;
            while (amp >= domainStop && Platform::Ascii::isAlphanumeric(text[amp]))
                --amp;
            if (amp < domainStop || amp == stop - 2 || text[amp] != u'&')
                break;
            stop = amp;
        } else {
            break;
        }
    }
    return stop;
}

MarkdownInline bareLink(qsizetype start, qsizetype stop, QString destination)
{
    MarkdownInline span;
    span.kind = MarkdownInlineKinds::Link{std::move(destination), std::nullopt};
    span.range = TextRange::fromBounds(start, stop);
    span.contentRange = span.range;
    span.children = {textSpan(span.range)};
    return span;
}

} // namespace

std::optional<MarkdownInline> Scan::bareAddress(qsizetype at)
{
    // A link's text holds no link (the written one wins).
    if (shared.linkTextDepth > 0 || context.insideLinkText)
        return std::nullopt;
    const qsizetype earliest = std::max(start, earliestBareAddress);
    const char16_t c = text[at];
    if (c == u':') {
        if (at + 2 >= end || text[at + 1] != u'/' || text[at + 2] != u'/')
            return std::nullopt;
        qsizetype schemeStart = -1;
        for (QStringView scheme : {QStringView(u"https"), QStringView(u"http"), QStringView(u"ftp")})
            if (at - scheme.size() >= earliest && spells(text, at - scheme.size(), scheme)) {
                schemeStart = at - scheme.size();
                break;
            }
        if (schemeStart < 0 || !mayStartAfter(text, schemeStart))
            return std::nullopt;
        const std::optional<qsizetype> domain = domainEnd(text, at + 3, end, false);
        if (!domain)
            return std::nullopt;
        const qsizetype stop = addressEnd(text, *domain, end);
        return bareLink(schemeStart, stop, QString::fromUtf16(text + schemeStart, stop - schemeStart));
    }
    if (c == u'.') {
        const qsizetype wwwStart = at - 3;
        if (wwwStart < earliest || !spells(text, wwwStart, u"www") || !mayStartAfter(text, wwwStart))
            return std::nullopt;
        const std::optional<qsizetype> domain = domainEnd(text, wwwStart, end, true);
        if (!domain || *domain <= at + 1)
            return std::nullopt;
        const qsizetype stop = addressEnd(text, *domain, end);
        return bareLink(wwwStart, stop, QString::fromUtf16(text + wwwStart, stop - wwwStart).prepend(u"http://"));
    }
    // "@": a local part of letters, digits, ".", "+", "-" and "_" before it,
    // and a domain with a "." after it, ending in a letter or digit.
    qsizetype localStart = at;
    while (localStart > earliest) {
        const char16_t u = text[localStart - 1];
        if (!Platform::Ascii::isAlphanumeric(u) && u != u'.' && u != u'+' && u != u'-' && u != u'_')
            break;
        --localStart;
    }
    if (localStart == at)
        return std::nullopt;
    qsizetype stop = at + 1;
    qsizetype periods = 0;
    while (stop < end) {
        const char16_t u = text[stop];
        if (u == u'.' && stop + 1 < end && Platform::Ascii::isAlphanumeric(text[stop + 1]))
            ++periods;
        else if (!Platform::Ascii::isAlphanumeric(u) && u != u'-' && u != u'_')
            break;
        ++stop;
    }
    if (periods == 0 || !Platform::Ascii::isAlphanumeric(text[stop - 1]))
        return std::nullopt;
    return bareLink(localStart, stop, QString::fromUtf16(text + localStart, stop - localStart).prepend(u"mailto:"));
}

} // namespace MarkdownEngine::InlineScanning
