/*
 * Compiles patterns with ICU and runs searches over a caller's UTF-16 text. compile() turns ICU's
 * errors into a RegexError or fills one Compiled block, which the returned Regex keeps behind a
 * shared pointer. The search calls then build a short-lived MatchRun on that block and pull
 * matches from it with next() until it answers false. Replacement works on top of this, copying
 * the text between matches and expanding the template for each of them. ICU reads the text in
 * place, so its buffer has to stay alive and unchanged until the call returns.
 */
#include "Regex.h"

#include <QtCore/QDebug>

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <algorithm>

namespace Platform {

// Filled once in compile() and then held through a pointer to const, so copies of a Regex can
// share it without a lock.
struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    QString source;
    Options options;
    int groupCount = 0;
};

namespace {

// The backtracking stack is heap memory; ICU's default of 8 MB is too small
// for a long line under patterns such as "(a|b)*" (about a million units).
// 256 MB bounds what a pathological pattern can take; note ICU 72 overflows
// internally at 1 GiB and then fails every long match.
constexpr int32_t matchStackLimit = 256 << 20;

// An empty QStringView may carry a null pointer, so ICU gets the address of a static zero unit
// instead. The result is borrowed from the view and has no terminator to rely on; the length has
// to travel with it.
const UChar* units(QStringView text)
{
    static const char16_t empty[1] = {0};
    return text.isEmpty() ? reinterpret_cast<const UChar*>(empty) : reinterpret_cast<const UChar*>(text.utf16());
}

// The Option bits have values of their own, so they are translated one by one. An option added to
// the enum has no effect until it gets a line here.
uint32_t icuFlags(Regex::Options options)
{
    uint32_t flags = 0;
    if (options & Regex::caseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::allowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & Regex::ignoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & Regex::dotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & Regex::anchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & Regex::useUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & Regex::useUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

// The phrases land in the middle of the sentence built by localizedDescription(), hence no capital
// and no full stop. The default also serves failures that are not about syntax, such as lack of
// memory.
QString reasonFor(UErrorCode code)
{
    switch (code) {
    case U_REGEX_MISMATCHED_PAREN:
        return QStringLiteral("unbalanced parentheses");
    case U_REGEX_MISSING_CLOSE_BRACKET:
        return QStringLiteral("missing closing bracket");
    case U_REGEX_BAD_ESCAPE_SEQUENCE:
        return QStringLiteral("unknown escape sequence");
    case U_REGEX_PROPERTY_SYNTAX:
        return QStringLiteral("invalid Unicode property");
    case U_REGEX_BAD_INTERVAL:
    case U_REGEX_MAX_LT_MIN:
        return QStringLiteral("invalid repetition count");
    case U_REGEX_INVALID_RANGE:
        return QStringLiteral("invalid character range");
    case U_REGEX_INVALID_BACK_REF:
        return QStringLiteral("reference to a group that does not exist");
    case U_REGEX_LOOK_BEHIND_LIMIT:
        return QStringLiteral("lookbehind without a bounded length");
    case U_REGEX_INVALID_CAPTURE_GROUP_NAME:
        return QStringLiteral("invalid group name");
    case U_REGEX_NUMBER_TOO_BIG:
        return QStringLiteral("number too large");
    case U_REGEX_INVALID_FLAG:
        return QStringLiteral("invalid flag");
    case U_REGEX_RULE_SYNTAX:
        return QStringLiteral("syntax error");
    default:
        return QStringLiteral("invalid pattern");
    }
}

// One search over one text: a matcher of its own over the caller's buffer.
class MatchRun {
public:
    // ICU calls do nothing once the status they are given holds a failure, so the steps share
    // m_status and next() reports whatever went wrong here.
    MatchRun(const icu::RegexPattern& pattern, int groupCount, QStringView text, TextRange range,
             const Regex::StopTest* shouldStop = nullptr)
        : m_groupCount(groupCount)
    {
        // The length is cut to what is left after the start, which also keeps the sum from
        // overflowing for wholeText: in a text of 10 units, {4, 100} becomes 4 to 10.
        const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
        const qsizetype stop = start + std::clamp<qsizetype>(range.length, 0, text.size() - start);
        utext_openUChars(&m_text, units(text), text.size(), &m_status);
        m_matcher.reset(pattern.matcher(m_status));
        if (U_FAILURE(m_status))
            return;
        m_matcher->reset(&m_text);
        m_matcher->setStackLimit(matchStackLimit, m_status);
        // Resetting a matcher makes its region the whole input again, so the region is set after
        // the reset.
        m_matcher->region(start, stop, start, m_status);
        // An empty std::function would throw when called, so it installs no callback. ICU keeps
        // only the pointer, so the test has to outlive this run.
        if (shouldStop && *shouldStop)
            m_matcher->setMatchCallback(&MatchRun::keepGoing, shouldStop, m_status);
    }
    // Members are destroyed only after this body has run, so the matcher must be released by hand
    // before the text is closed.
    ~MatchRun()
    {
        m_matcher.reset(); // holds a shallow clone of m_text
        utext_close(&m_text);
    }
    MatchRun(const MatchRun&) = delete;
    MatchRun& operator=(const MatchRun&) = delete;

    // Each call goes on from the end of the previous match, and ICU steps forward after an empty
    // one, so loops end: "a*" over "ba" gives 0 to 0, 1 to 2 and 2 to 2. A failure stays in
    // m_status and makes later calls answer false; a stop asked for by the caller gives no
    // warning.
    bool next(RegexMatch& match)
    {
        if (U_FAILURE(m_status) || !m_matcher->find(m_status)) {
            if (U_FAILURE(m_status) && m_status != U_REGEX_STOPPED_BY_CALLER && !m_warned) {
                m_warned = true;
                qWarning("Regex: search stopped early: %s", u_errorName(m_status));
            }
            return false;
        }
        match.ranges.resize(m_groupCount + 1);
        for (int group = 0; group <= m_groupCount; ++group) {
            const int64_t start = m_matcher->start64(group, m_status);
            const int64_t end = m_matcher->end64(group, m_status);
            // ICU answers -1 for a group that took no part, which differs from a group that
            // matched an empty string at a real position.
            match.ranges[group] = start < 0 ? TextRange{TextRange::notFound, 0} : TextRange::fromBounds(start, end);
        }
        return U_SUCCESS(m_status);
    }

private:
    // ICU goes on while the callback answers true, the reverse of a StopTest, hence the negation.
    static UBool U_CALLCONV keepGoing(const void* context, int32_t /*steps*/)
    {
        return !(*static_cast<const Regex::StopTest*>(context))();
    }

    int m_groupCount;
    UErrorCode m_status = U_ZERO_ERROR;
    // utext_openUChars fills an existing UText, which must carry this initial value first.
    UText m_text = UTEXT_INITIALIZER;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
    bool m_warned = false;
};

} // namespace

QString RegexError::localizedDescription() const
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the user's pattern is
    // left as it is.
    QString description = QStringLiteral("The regular expression “%1” is not valid: %2").arg(pattern, reason);
    // Offsets count from 0 and the sentence from 1: offset 4 reads "at character 5".
    if (offset >= 0)
        description += QStringLiteral(" (at character %1)").arg(offset + 1);
    return description + u'.';
}

std::expected<Regex, RegexError> Regex::compile(QStringView pattern, Options options)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // Zero would name the first character, so -1 stands for an unknown place until ICU sets one.
    parseError.offset = -1;
    // The false says that no zero unit follows the text: a view may end in the middle of a longer
    // string.
    const icu::UnicodeString source(false, units(pattern), int32_t(pattern.size())); // read-only alias
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled)
        return std::unexpected(RegexError{pattern.toString(), parseError.offset, reasonFor(status)});
    auto result = std::make_shared<Compiled>();
    const std::unique_ptr<icu::RegexMatcher> probe(
        compiled->matcher(status)); // the pattern has no group count of its own
    if (U_FAILURE(status) || !probe)
        return std::unexpected(RegexError{pattern.toString(), -1, reasonFor(status)});
    result->groupCount = probe->groupCount();
    // Moving the unique_ptr leaves the pattern at its address, so the probe, which refers to it,
    // stays valid until it is destroyed.
    result->pattern = std::move(compiled);
    result->source = pattern.toString();
    result->options = options;
    return Regex(std::move(result));
}

QString Regex::pattern() const
{
    return m_compiled->source;
}

Regex::Options Regex::options() const
{
    return m_compiled->options;
}

int Regex::numberOfCaptureGroups() const
{
    return m_compiled->groupCount;
}

std::optional<RegexMatch> Regex::firstMatch(QStringView text, TextRange range) const
{
    MatchRun run(*m_compiled->pattern, m_compiled->groupCount, text, range);
    RegexMatch match;
    if (!run.next(match))
        return std::nullopt;
    return match;
}

// An empty result can mean a miss, a stop or a failed search; only the caller's own test tells a
// stop apart.
std::optional<RegexMatch> Regex::firstMatch(QStringView text, TextRange range, const StopTest& shouldStop) const
{
    MatchRun run(*m_compiled->pattern, m_compiled->groupCount, text, range, &shouldStop);
    RegexMatch match;
    if (!run.next(match))
        return std::nullopt;
    return match;
}

// A search that fails part way still returns the matches found before the failure.
QList<RegexMatch> Regex::matches(QStringView text, TextRange range) const
{
    MatchRun run(*m_compiled->pattern, m_compiled->groupCount, text, range);
    QList<RegexMatch> found;
    for (RegexMatch match; run.next(match);)
        found.append(match); // shared until the next match detaches it
    return found;
}

qsizetype Regex::numberOfMatches(QStringView text, TextRange range) const
{
    MatchRun run(*m_compiled->pattern, m_compiled->groupCount, text, range);
    qsizetype count = 0;
    for (RegexMatch match; run.next(match);)
        ++count;
    return count;
}

void Regex::enumerateMatches(QStringView text, TextRange range,
                             const std::function<bool(const RegexMatch&)>& visit) const
{
    MatchRun run(*m_compiled->pattern, m_compiled->groupCount, text, range);
    for (RegexMatch match; run.next(match);) {
        if (!visit(match))
            break;
    }
}

void Regex::enumerateMatches(QStringView text, TextRange range, const std::function<bool(const RegexMatch&)>& visit,
                             const StopTest& shouldStop) const
{
    MatchRun run(*m_compiled->pattern, m_compiled->groupCount, text, range, &shouldStop);
    for (RegexMatch match; run.next(match);) {
        if (!visit(match))
            break;
    }
}

QString Regex::replacingMatches(QStringView text, QStringView replacementTemplate, TextRange range) const
{
    MatchRun run(*m_compiled->pattern, m_compiled->groupCount, text, range);
    QString result;
    qsizetype copied = 0;
    for (RegexMatch match; run.next(match);) {
        const TextRange whole = match.range();
        // Matches come in order and do not overlap, so this length is never negative. With "\d+"
        // and "<$0>", "a1b22" grows as "a", "<1>", "b", "<22>".
        result += text.sliced(copied, whole.location - copied);
        result += replacement(match, text, replacementTemplate);
        copied = whole.end();
    }
    if (copied == 0)
        return text.toString();
    result += text.sliced(copied);
    return result;
}

QString Regex::replacement(const RegexMatch& match, QStringView text, QStringView replacementTemplate) const
{
    QString result;
    result.reserve(replacementTemplate.size());
    const qsizetype length = replacementTemplate.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = replacementTemplate[i];
        // A backslash at the very end has nothing to escape and falls through as a literal.
        if (c == u'\\' && i + 1 < length) {
            result += replacementTemplate[++i];
            continue;
        }
        // isDigit() also accepts digits of other scripts, for which subtracting '0' would give a
        // wrong number; the bound keeps ASCII only.
        if (c == u'$' && i + 1 < length && replacementTemplate[i + 1].isDigit()
            && replacementTemplate[i + 1].unicode() < 0x80) {
            // The longest run of digits that still names an existing group.
            int group = replacementTemplate[i + 1].unicode() - u'0';
            qsizetype next = i + 2;
            while (next < length && replacementTemplate[next].unicode() >= u'0'
                   && replacementTemplate[next].unicode() <= u'9') {
                // With 3 groups, "$12" stops at group 1 and leaves "2" as text; with 12 groups it
                // names group 12. Checking before taking the longer number also keeps it from
                // overflowing.
                const int longer = group * 10 + (replacementTemplate[next].unicode() - u'0');
                if (longer > m_compiled->groupCount)
                    break;
                group = longer;
                ++next;
            }
            result += match.captured(text, group);
            // The loop's own increment then lands on the first unit after the digits.
            i = next - 1;
            continue;
        }
        if (c == u'$' && i + 1 < length && replacementTemplate[i + 1] == u'{') {
            const qsizetype close = replacementTemplate.indexOf(u'}', i + 2);
            // Rejects both a missing brace (-1) and an empty name. For "${year}" at 0, close is 6
            // and the name is the 4 units from 2.
            if (close > i + 2) {
                UErrorCode status = U_ZERO_ERROR;
                const QStringView name = replacementTemplate.sliced(i + 2, close - i - 2);
                const icu::UnicodeString icuName(false, units(name), int32_t(name.size()));
                const int32_t group = m_compiled->pattern->groupNumberFromName(icuName, status);
                // An unknown name falls through, so its "$" is copied and the rest follows as
                // plain text.
                if (U_SUCCESS(status)) {
                    result += match.captured(text, group);
                    i = close;
                    continue;
                }
            }
        }
        result += c;
    }
    return result;
}

QString Regex::escapedPattern(QStringView text)
{
    // ICU reads a backslash before any character other than a letter or a
    // digit as that character itself, so escaping extra characters is safe;
    // blanks and "#" are escaped so the result stays literal when comments
    // are allowed.
    static constexpr QStringView metacharacters = u"\\*?+[](){}^$|./-# \t\n\r\f";
    QString escaped;
    escaped.reserve(text.size() + text.size() / 4);
    for (QChar c : text) {
        // Surrogates are not in the list, so no backslash can split a pair.
        if (metacharacters.contains(c))
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// Digits and braces mean something to replacement() only after a "$", so these two characters are
// enough: "$1" becomes "\$1", which expands back to "$1".
QString Regex::escapedTemplate(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u'$')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

} // namespace Platform
