#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QFlags>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace Platform {

// One match: ranges[0] is the whole match, ranges[i] capture group i. A
// group that took no part has location TextRange::notFound and length 0; a
// group that matched nothing has length 0 at a real location.
struct RegexMatch {
    QList<TextRange> ranges;

    TextRange range(int group = 0) const
    {
        return group >= 0 && group < ranges.size() ? ranges[group] : TextRange{TextRange::notFound, 0};
    }
    bool participated(int group) const { return !range(group).isNotFound(); }
    // The text of a group; a null view when the group took no part.
    QStringView captured(QStringView text, int group = 0) const
    {
        const TextRange r = range(group);
        return r.isNotFound() ? QStringView() : text.sliced(r.location, r.length);
    }
};

struct RegexError {
    QString pattern;
    qsizetype offset = -1; // UTF-16 offset of the fault in the pattern, -1 when unknown
    QString reason;        // short English phrase, e.g. "unbalanced parentheses"

    // One sentence for the user, naming the pattern and the fault.
    QString localizedDescription() const;
};

// A compiled regular expression in ICU's pattern syntax, matched over a
// QString's own UTF-16 buffer (no copy), answering UTF-16 offsets.
//
// Semantics worth knowing: \b and \w follow Unicode letters, marks and
// digits (\bcaf\b does not match inside "café"); \s includes U+00A0 and
// U+3000; case-insensitive matching folds full case for literal text
// ("straße" finds "STRASSE"); with anchorsMatchLines, ^ and $ match at CR,
// LF, CRLF, U+0085, U+2028 and U+2029 line ends.
//
// A Regex is an immutable value: copies share the compiled pattern, and
// every member is const and safe to call from many threads at once (each
// call makes its own matcher). A shared pattern is therefore simply a
// function-local static, made once even under concurrent first use:
//     static const auto pattern = Regex::compile(u"^[ \t]*tags:", Regex::anchorsMatchLines);
//     if (pattern) pattern->firstMatch(text);
//
// Matching never stops on time; its backtracking stack lives on the heap
// and may grow to 256 MB, enough for any note (a 1,000,000-unit line under
// "(a|b)*" needs more than ICU's default 8 MB). Beyond that the search ends
// early with a warning on standard error rather than crash. A caller that
// must be able to give up (a background search the user has moved past)
// hands a stop test to the calls that take one.
class Regex {
public:
    enum Option : unsigned {
        caseInsensitive = 1u << 0,
        allowCommentsAndWhitespace = 1u << 1, // blanks ignored, "#" starts a comment
        ignoreMetacharacters = 1u << 2,       // the whole pattern is literal text
        dotMatchesLineSeparators = 1u << 3,
        anchorsMatchLines = 1u << 4,        // same as (?m)
        useUnixLineSeparators = 1u << 5,    // only LF ends a line for ., ^ and $
        useUnicodeWordBoundaries = 1u << 6, // \b by the Unicode word-break rules
    };
    Q_DECLARE_FLAGS(Options, Option)

    // The whole text: ranges are clamped into the text they are used on.
    static constexpr TextRange wholeText{0, std::numeric_limits<qsizetype>::max() / 2};

    // Gives the compiled expression, or why the pattern is not valid. Never
    // throws.
    static std::expected<Regex, RegexError> compile(QStringView pattern, Options options = {});

    QString pattern() const;
    Options options() const;
    int numberOfCaptureGroups() const;

    // Matches are searched inside `range` only; ^ and $ (and \b) see its
    // ends as the ends of the text.
    std::optional<RegexMatch> firstMatch(QStringView text, TextRange range = wholeText) const;
    bool hasMatch(QStringView text, TextRange range = wholeText) const { return firstMatch(text, range).has_value(); }
    QList<RegexMatch> matches(QStringView text, TextRange range = wholeText) const;
    qsizetype numberOfMatches(QStringView text, TextRange range = wholeText) const;

    // Calls `visit` with each match in order until it returns false. The
    // match object is reused between calls: copy it to keep it.
    void enumerateMatches(QStringView text, TextRange range, const std::function<bool(const RegexMatch&)>& visit) const;

    // Asked from inside the matcher every few thousand steps (ICU's match
    // callback), so that even one attempt that backtracks without end on a
    // long line can be given up. Answering true ends the search as though
    // nothing further matched; the caller asks its own test to tell that
    // apart from a real miss. Called on the matching thread.
    using StopTest = std::function<bool()>;
    std::optional<RegexMatch> firstMatch(QStringView text, TextRange range, const StopTest& shouldStop) const;
    void enumerateMatches(QStringView text, TextRange range, const std::function<bool(const RegexMatch&)>& visit,
                          const StopTest& shouldStop) const;

    // The text with every match inside `range` replaced by the template
    // expanded for it; text outside the matches is kept.
    QString replacingMatches(QStringView text, QStringView replacementTemplate, TextRange range = wholeText) const;

    // The template expanded for one match: "$0" ... "$n" (as many digits as
    // name an existing group; a group that does not exist or took no part
    // gives nothing), "${name}" a named group, "\x" the character x itself;
    // any other "$" is literal.
    QString replacement(const RegexMatch& match, QStringView text, QStringView replacementTemplate) const;

    // The pattern matching exactly `text`: every metacharacter gets a
    // backslash. Stays literal under every option.
    static QString escapedPattern(QStringView text);
    // The template giving exactly `text`: "\" and "$" get a backslash.
    static QString escapedTemplate(QStringView text);

private:
    struct Compiled;
    explicit Regex(std::shared_ptr<const Compiled> compiled)
        : m_compiled(std::move(compiled))
    {
    }
    std::shared_ptr<const Compiled> m_compiled;
};

} // namespace Platform

Q_DECLARE_OPERATORS_FOR_FLAGS(Platform::Regex::Options)
