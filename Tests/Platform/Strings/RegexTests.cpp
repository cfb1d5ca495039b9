/*
 * Runs the Regex wrapper through compiling, searching, capturing, replacing and escaping, and pins
 * the exact results. Most tests loop over a table in which a row holds a pattern, a text and the
 * expected outcome, so a new case is usually one more row. Two helpers carry the common path: one
 * turns a pattern into a regex, the other turns a search into a list of ranges. Ranges are
 * {location, length} pairs counted in UTF-16 code units, so 😀 takes two. The last two tests cover
 * very long subjects and one regex used by several threads at once.
 */
#include <Platform/Core/Regex.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Platform::Regex;
using Platform::RegexMatch;
using Platform::TextRange;

namespace {

// A pattern that does not compile is recorded as a failure with its text, but the test goes on:
// the fallback (?!) is an empty negative lookahead, which can match nowhere. Callers thus get a
// usable regex and never dereference an empty result.
Regex compiled(QStringView pattern, Regex::Options options = {})
{
    auto regex = Regex::compile(pattern, options);
    EXPECT_TRUE(regex.has_value()) << pattern.toString().toStdString();
    return regex ? *regex : *Regex::compile(u"(?!)");
}

// Keeps just the whole-match range of each match, in the order the search yields them, so that a
// table row can be compared as a plain list.
QList<TextRange> matchRanges(QStringView pattern, QStringView text, Regex::Options options = {})
{
    QList<TextRange> ranges;
    for (const RegexMatch& match : compiled(pattern, options).matches(text))
        ranges.append(match.range());
    return ranges;
}

} // namespace

TEST(Regex, UnicodeAwareSemantics)
{
    struct Case {
        const char* why;
        const char16_t* pattern;
        Regex::Options options;
        const char16_t* text;
        QList<TextRange> matches;
    };
    // Locations count from the text start in UTF-16 units: in "😀x😀y" the y sits at 2 + 1 + 2 = 5.
    // Match length can differ from pattern length, as the six units of straße match the seven of
    // STRASSE. An empty list means that the pattern must not match at all.
    const Case cases[] = {
        {"a word boundary needs a non-letter after", u"\\bcaf\\b", {}, u"café", {}},
        {"combining marks are word characters", u"\\bcaf\\b", {}, u"cafe\u0301", {}},
        {"whole word caf", u"\\bcaf\\b", {}, u"caf é", {{0, 3}}},
        {"whole word in Japanese text between punctuation", u"\\b東京\\b", {}, u"今日は、東京。", {{4, 2}}},
        {"Unicode word boundaries split Japanese words",
         u"\\b東京\\b",
         Regex::useUnicodeWordBoundaries,
         u"私は東京に住む",
         {{2, 2}}},
        {"\\s takes ideographic and no-break spaces", u"\\s", {}, u"a\u3000b\u00A0c d", {{1, 1}, {3, 1}, {5, 1}}},
        {"full case folding of literal text",
         u"straße",
         Regex::caseInsensitive,
         u"Die STRASSE, die Strasse",
         {{4, 7}, {17, 7}}},
        {"folding with literal option",
         u"straße",
         Regex::caseInsensitive | Regex::ignoreMetacharacters,
         u"STRASSE",
         {{0, 7}}},
        {"no folding without the option", u"straße", {}, u"STRASSE", {}},
        {"(?m)^ after lone CR", u"(?m)^\\w", {}, u"a\rb\rc", {{0, 1}, {2, 1}, {4, 1}}},
        {"^ after CRLF, NEL, LS and PS",
         u"^\\w",
         Regex::anchorsMatchLines,
         u"a\r\nb\u0085c\u2028d\u2029e",
         {{0, 1}, {3, 1}, {5, 1}, {7, 1}, {9, 1}}},
        {"$ before CR", u"\\w$", Regex::anchorsMatchLines, u"a\rb", {{0, 1}, {2, 1}}},
        {"Unix line ends: CR is no line end",
         u"^\\w",
         Regex::anchorsMatchLines | Regex::useUnixLineSeparators,
         u"a\rb\nc",
         {{0, 1}, {4, 1}}},
        {"without the option ^ is the text start", u"^\\w", {}, u"a\nb", {{0, 1}}},
        {"dot stops at line ends", u"a.b", {}, u"a\nb a\u2028b axb", {{8, 3}}},
        {"dot matches all", u"a.b", Regex::dotMatchesLineSeparators, u"a\nb", {{0, 3}}},
        {"offsets past a surrogate pair", u"y", {}, u"😀x😀y", {{5, 1}}},
        {"a dot takes a whole code point", u".", {}, u"😀x", {{0, 2}, {2, 1}}},
        {"literal option", u"a.b", Regex::ignoreMetacharacters, u"axb a.b", {{4, 3}}},
        {"comments and blanks", u"a b # c", Regex::allowCommentsAndWhitespace, u"ab", {{0, 2}}},
        {"empty matches advance", u"x*", {}, u"ab", {{0, 0}, {1, 0}, {2, 0}}},
        {"lookbehind",
         u"(?<![\\p{L}\\p{N}_])art(?![\\p{L}\\p{N}_])",
         Regex::caseInsensitive,
         u"start an Art show",
         {{9, 3}}},
    };
    for (const Case& c : cases) {
        // All rows fail on the same source lines, so the trace is what tells them apart.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(matchRanges(c.pattern, c.text, c.options), c.matches);
        // Counting must agree with collecting, empty matches included: x* on "ab" gives 3.
        EXPECT_EQ(compiled(c.pattern, c.options).numberOfMatches(c.text), c.matches.size());
    }
}

TEST(Regex, CaptureGroupsAndRanges)
{
    // At b in "zb" the first alternative fails, so group 1 takes no part, group 2 takes the b at
    // 1, and x* matches nothing at 2, the end of the text.
    const Regex alternatives = compiled(u"(a)|(b)(x*)");
    const auto match = alternatives.firstMatch(u"zb");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range(), (TextRange{1, 1}));
    EXPECT_FALSE(match->participated(1));
    EXPECT_EQ(match->range(1), (TextRange{TextRange::notFound, 0}));
    // A null capture tells a group that took no part from one that matched the empty text.
    EXPECT_TRUE(match->captured(u"zb", 1).isNull());
    EXPECT_EQ(match->range(2), (TextRange{1, 1}));
    EXPECT_TRUE(match->participated(3)); // took part, matched nothing
    EXPECT_EQ(match->range(3), (TextRange{2, 0}));
    // A number beyond the three groups gives the same not-found range as a group that took no
    // part.
    EXPECT_EQ(match->range(9), (TextRange{TextRange::notFound, 0}));
    EXPECT_EQ(alternatives.numberOfCaptureGroups(), 3);

    // A range restricts the search, and ^ anchors at its start.
    const QStringView text = u"ab ab ab";
    const Regex anchored = compiled(u"^ab");
    EXPECT_EQ(anchored.numberOfMatches(text), 1);
    // The range covers units 3 to 7. The match found is still located from the start of the text,
    // not of the range.
    const auto inRange = anchored.firstMatch(text, {3, 5});
    ASSERT_TRUE(inRange);
    EXPECT_EQ(inRange->range(), (TextRange{3, 2}));
    // Units 1 to 4 hold "b ab", so only the ab at 3 fits whole.
    EXPECT_EQ(compiled(u"ab").numberOfMatches(text, {1, 4}), 1);
    EXPECT_EQ(compiled(u"ab").numberOfMatches(text, {100, 5}), 0); // clamped to the end
    EXPECT_FALSE(compiled(u"ab").hasMatch(u""));

    int visited = 0;
    // The callback's result says whether to go on. It returns false at the second match, so the
    // third one, at 6, must not be visited.
    compiled(u"ab").enumerateMatches(text, Regex::wholeText, [&](const RegexMatch& m) {
        EXPECT_EQ(m.range().location, visited * 3);
        return ++visited < 2;
    });
    EXPECT_EQ(visited, 2);
}

TEST(Regex, Replacement)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        const char16_t* replacementTemplate;
        const char16_t* result;
    };
    // $12 with a single group reads as group 1 followed by the character 2. A backslash makes the
    // next character literal, and a $ without a number or a name in braces stays as it is.
    const Case cases[] = {
        {u"(\\w+)@(\\w+)", u"mail ann@home now", u"$2 at $1", u"mail home at ann now"},
        {u"(\\w+)", u"ab", u"\\$1 costs \\\\$1", u"$1 costs \\ab"},
        {u"(a)", u"a", u"[$9]", u"[]"},     // no such group
        {u"(a)", u"a", u"[$12]", u"[a2]"},  // the longest group number that exists
        {u"(a)|(b)", u"b", u"[$1]", u"[]"}, // took no part
        {u"(?<word>\\w+)", u"hi", u"<${word}>", u"<hi>"},
        {u"x", u"a$b", u"$", u"a$b"}, // nothing matched: the text as it was
        {u"b", u"abc", u"$ and ${}", u"a$ and ${}c"},
        {u"\\s+", u"a \u3000 b\u00A0c", u" ", u"a b c"},
        {u"😀", u"x😀y😀", u"-", u"x-y-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(compiled(c.pattern).replacingMatches(c.text, c.replacementTemplate), QStringView(c.result));
    }
    // Only matches inside the range are replaced; the rest is kept.
    EXPECT_EQ(compiled(u"a").replacingMatches(u"aaaa", u"b", {1, 2}), QStringView(u"abba"));
    // An escaped template inserts its text literally.
    EXPECT_EQ(compiled(u"x").replacingMatches(u"x", Regex::escapedTemplate(u"$1\\n$")), QStringView(u"$1\\n$"));
}

TEST(Regex, EscapedPatternIsLiteralUnderEveryOption)
{
    // The blank, tab, newline and # matter under the comments option, which would drop them from a
    // pattern if they were not escaped. The \Q\E text would break an escape that merely wraps its
    // input in those two marks.
    const char16_t* texts[] = {
        u"\\*?+[](){}^$|./-#", u"a.b", u"C++", u"(1+1)=2", u"$5 \\o/", u"tab\there\nand line", u"\\Q\\E", u"ß?",
    };
    const Regex::Options optionSets[] = {
        {},
        Regex::caseInsensitive,
        Regex::allowCommentsAndWhitespace,
        Regex::anchorsMatchLines | Regex::dotMatchesLineSeparators,
    };
    for (const char16_t* literal : texts) {
        // The padding proves that the match starts at the literal, at 2, and covers exactly its
        // length.
        const QString text = QStringLiteral("xx") + QString::fromUtf16(literal) + QStringLiteral("yy");
        for (Regex::Options options : optionSets) {
            SCOPED_TRACE(QString::fromUtf16(literal).toStdString() + " options " + std::to_string(options.toInt()));
            const auto regex = Regex::compile(Regex::escapedPattern(literal), options);
            ASSERT_TRUE(regex);
            const auto match = regex->firstMatch(text);
            ASSERT_TRUE(match);
            EXPECT_EQ(match->range(), (TextRange{2, QStringView(literal).size()}));
        }
    }
    EXPECT_FALSE(compiled(Regex::escapedPattern(u"a.b")).hasMatch(u"axb"));
}

TEST(Regex, InvalidPatternsGiveAnError)
{
    struct Case {
        const char16_t* pattern;
        const char* reason;
    };
    // Reasons are compared word for word, so rewording one in the wrapper means changing it here
    // too.
    const Case cases[] = {
        {u"(", "unbalanced parentheses"},        {u"[ab", "missing closing bracket"},
        {u"[b-a]", "invalid character range"},   {u"*a", "syntax error"},
        {u"a{3,1}", "invalid repetition count"}, {u"\\p{Nonsense}", "invalid Unicode property"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        const auto regex = Regex::compile(c.pattern);
        // Stops the test if the pattern compiled, since there would be no error to read below.
        ASSERT_FALSE(regex);
        EXPECT_EQ(regex.error().reason.toStdString(), c.reason);
        EXPECT_TRUE(regex.error().localizedDescription().contains(QStringView(c.pattern)));
    }
    // With the literal option the same text is fine.
    EXPECT_TRUE(Regex::compile(u"(", Regex::ignoreMetacharacters));
}

TEST(Regex, LongLinesMatchCompletely)
{
    QString line(100'000, u'a');
    line[50'000] = u'b';
    const auto whole = compiled(u"^(?:a|b)*$").firstMatch(line);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->range(), (TextRange{0, line.size()}));

    // The lazy group has to grow one character at a time through all 100,000 before it reaches the
    // c, which makes the match 100,001 long.
    const auto lazy = compiled(u"(a|b)+?c").firstMatch(line + u'c');
    ASSERT_TRUE(lazy);
    EXPECT_EQ(lazy->range(), (TextRange{0, line.size() + 1}));

    EXPECT_EQ(compiled(u"b").numberOfMatches(line), 1);
    // The b at 50,000 splits the line: 50,000 a's before it give 50 matches and the 49,999 after
    // it give 49.
    EXPECT_EQ(compiled(u"a{1000}").numberOfMatches(line), 99);

    // Alternation inside a repetition pushes one backtracking frame per
    // character: a million of them overflow ICU's default 8 MB stack limit.
    const QString huge(1'000'000, u'a');
    const auto all = compiled(u"^(?:a|b)*$").firstMatch(huge);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->range(), (TextRange{0, huge.size()}));
}

TEST(Regex, OnePatternSharedAcrossThreads)
{
    const Regex word = compiled(u"\\b\\w+\\b", Regex::caseInsensitive);
    QString text;
    // Each pass adds three words, such as Wort0, 東京 and café, so 2000 passes make the 6000
    // expected below.
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("Wort%1 東京 café, ").arg(i);
    const qsizetype expected = word.numberOfMatches(text);
    EXPECT_EQ(expected, 6000);

    std::atomic<int> failures = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Every thread searches with its own copy and with the shared original, so both ways of
        // sharing are used at once. The other variables are captured by reference and must outlive
        // the threads.
        threads.emplace_back([&, copy = word] {
            for (int round = 0; round < 5; ++round) {
                if (copy.numberOfMatches(text) != expected || word.matches(text).size() != expected)
                    ++failures;
            }
        });
    }
    // Joining comes before the counter is read and before the captured locals go away; destroying
    // a joinable std::thread would end the process.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
}
