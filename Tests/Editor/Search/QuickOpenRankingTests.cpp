/*
 * Pins the scores, matched positions and order that quick open gives to file names. One table
 * fixes single scores by hand, a second test fixes the order of a small list, and a randomised
 * test compares the prepared index and the direct calls with a plain reference ranking in the
 * Oracle namespace. A name is scored by the first of four tiers that fits: whole name, prefix,
 * substring, then scattered characters in order. Counting is by grapheme cluster, so hits index
 * user-perceived characters and not UTF-16 units.
 */
#include "Editor/Model/TestSupport.h"

#include <Editor/Search/QuickOpenRanking.h>
#include <Platform/Core/Strings.h>
#include <Platform/Core/Unicode.h>

#include <numeric>
#include <random>

#include <gtest/gtest.h>

using namespace Editor;

namespace {

WorkspaceFile note(const QString& relativePath)
{
    return WorkspaceFile::make(Platform::FileURL(u"/ws/"_qs + relativePath), Platform::FileURL(u"/ws"_qs));
}

struct ScoreCase {
    QString name;
    QString query;
    // No value means the name must not match at all; hits is then not compared.
    std::optional<qint64> score;
    QList<qint64> hits;
};

TEST(QuickOpenRanking, ScoresTheWorkedCases)
{
    // 252 characters: the q at 0 and the b at 251 match, so the score is 200 - 252 + 20 = -32. A
    // negative score is still a match.
    const QString longName = u'q' + QString(250, u'x') + u'b';
    // With n characters in the name: 1000 - n for the whole name, 800 - n for a prefix, 600 -
    // start - n for a substring. Scattered hits start from 200 - n, gain 6 for each neighbouring
    // pair and 20 when the first hit begins a word. "abc" in "x_ab_c" hits 2, 3 and 5: 200 - 6 + 6
    // + 20 = 220.
    const QList<ScoreCase> cases = {
        {u"README"_qs, u"readme"_qs, 994, {0, 1, 2, 3, 4, 5}},
        {u"Plan"_qs, u"plan"_qs, 996, {0, 1, 2, 3}},
        {u"Planning"_qs, u"plan"_qs, 792, {0, 1, 2, 3}},
        {u"my-notes"_qs, u"no"_qs, 589, {3, 4}},
        {u"Alpha Beta"_qs, u"ab"_qs, 210, {0, 6}},
        {u"ba-cb"_qs, u"ab"_qs, 195, {1, 4}},
        {u"x_ab_c"_qs, u"abc"_qs, 220, {2, 3, 5}},
        {u"My Notes"_qs, u"my notes"_qs, 992, {0, 1, 2, 3, 4, 5, 6, 7}},
        {longName, u"qb"_qs, 200 - 252 + 20, {0, 251}},
        // Not trimmed here: the space is part of the query.
        {u"Plan"_qs, u" plan"_qs, std::nullopt, {}},
        {u"a plan"_qs, u" plan"_qs, 600 - 1 - 6, {1, 2, 3, 4, 5}},
        {u"Plan"_qs, u""_qs, std::nullopt, {}},
        {u""_qs, u"a"_qs, std::nullopt, {}},
        {u"abc"_qs, u"abcd"_qs, std::nullopt, {}},
        {u"abc"_qs, u"ca"_qs, std::nullopt, {}},
        // Positions count user-perceived characters; equivalence is canonical.
        {u"\U0001F600 e\u0301t\u00E9"_qs, u"\u00E9t"_qs, 600 - 2 - 5, {2, 3}},
        {u"\U0001F468\u200D\U0001F469\u200D\U0001F467 family"_qs, u"fy"_qs, 200 - 8 + 20, {2, 7}},
        {u"caf\u00E9"_qs, u"cafe"_qs, std::nullopt, {}}, // no accent folding
        // Word starts: space, hyphen, underscore and full stop only.
        {u"aXb.cd"_qs, u"cd"_qs, 600 - 4 - 6, {4, 5}},
        {u"q.cxd"_qs, u"cd"_qs, 200 - 5 + 20, {2, 4}},
        {u"qXcxd"_qs, u"cd"_qs, 200 - 5, {2, 4}},
        {u"q/cxd"_qs, u"cd"_qs, 200 - 5, {2, 4}},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE((c.name + u" ~ "_qs + c.query).toStdString());
        const auto scored = QuickOpenRanking::score(c.name, c.query);
        ASSERT_EQ(scored.has_value(), c.score.has_value());
        if (!scored)
            continue;
        EXPECT_EQ(scored->score, *c.score);
        EXPECT_EQ(scored->hits, c.hits);
    }
}

QStringList paths(const QList<QuickOpenRanking::Match>& matches)
{
    QStringList result;
    for (const auto& match : matches)
        result << match.id();
    return result;
}

TEST(QuickOpenRanking, OrdersByScoreThenRelativePath)
{
    const QList<WorkspaceFile> files = {note(u"b/Plan.md"_qs),  note(u"Planning.md"_qs), note(u"a/Plan.md"_qs),
                                        note(u"Note 10.md"_qs), note(u"Note 2.md"_qs),   note(u"zzz.md"_qs)};
    // The hits on l, a and n are adjacent, which earns 12, and p at the word start earns 20; with
    // at least 254 characters the score cannot exceed 200 - 254 + 32 = -22.
    const QString longName = u'p' + QString(250, u'x') + u"lan.md"_qs;
    const QList<WorkspaceFile> withLong = files + QList<WorkspaceFile>{note(longName)};

    // rank trims the query, unlike score. The two Plan.md names tie, so their paths decide, and
    // both beat Planning.md, which is only a prefix match.
    EXPECT_EQ(paths(QuickOpenRanking::rank(files, u" plan\n"_qs, 40)),
              (QStringList{u"a/Plan.md"_qs, u"b/Plan.md"_qs, u"Planning.md"_qs}));
    EXPECT_EQ(paths(QuickOpenRanking::rank(files, u"plan"_qs, 1)), QStringList{u"a/Plan.md"_qs});
    EXPECT_EQ(QuickOpenRanking::rank(files, u"plan"_qs, 0).size(), 0);

    // Matched only as a run far inside a long name: negative, still listed last.
    const auto ranked = QuickOpenRanking::rank(withLong, u"plan"_qs, 40);
    ASSERT_EQ(ranked.size(), 4);
    EXPECT_EQ(ranked.last().file.relativePath, longName);
    EXPECT_LT(ranked.last().score, 0);

    // An empty query: by relative path with numbers by value, score 0, no hits.
    const auto all = QuickOpenRanking::rank(files, u"   "_qs, 4);
    EXPECT_EQ(paths(all), (QStringList{u"a/Plan.md"_qs, u"b/Plan.md"_qs, u"Note 2.md"_qs, u"Note 10.md"_qs}));
    for (const auto& match : all) {
        EXPECT_EQ(match.score, 0);
        EXPECT_TRUE(match.nameHits.isEmpty());
    }
}

} // namespace

namespace {

// The ranking as first written, kept as the oracle: every name cut into
// characters (NFC clusters, each lowered on its own), compared one by one,
// then a stable sort by score and relative path.
namespace Oracle {

// Gives one entry per grapheme cluster, lowered or not, so an index into the lowered list is valid
// in the original one. U+0130 lowers to two characters but stays a single entry. Normalising to
// NFC makes canonically equal spellings compare equal.
QuickOpenRanking::Characters characters(const QString& text, bool lowerEach)
{
    QuickOpenRanking::Characters result;
    for (const Platform::TextRange& cluster : Platform::graphemeClusters(text)) {
        const QStringView piece = QStringView(text).sliced(cluster.location, cluster.length);
        result.append(Platform::Unicode::nfc(lowerEach ? QStringView(Platform::Unicode::lowercased(piece)) : piece));
    }
    return result;
}

std::optional<QuickOpenRanking::Score> score(const QString& name, const QString& query)
{
    const auto original = characters(name, false);
    const auto lowered = characters(name, true);
    const auto wanted = characters(Platform::Unicode::lowercased(query), false);
    const qint64 n = lowered.size();
    const qint64 q = wanted.size();
    if (q == 0 || n == 0)
        return std::nullopt;
    QList<qint64> run(q);
    if (lowered == wanted) {
        QList<qint64> all(n);
        std::iota(all.begin(), all.end(), 0);
        return QuickOpenRanking::Score{1000 - n, all};
    }
    std::iota(run.begin(), run.end(), 0);
    // q < n keeps std::equal from reading past the end of lowered; equal lengths were settled by
    // the test above.
    if (q < n && std::equal(wanted.cbegin(), wanted.cend(), lowered.cbegin()))
        return QuickOpenRanking::Score{800 - n, run};
    // The search helpers are QuickOpenRanking's own, so a change in them moves this side of the
    // comparison too; the numbers written out in ScoresTheWorkedCases hold them in place.
    if (const auto start = QuickOpenRanking::substringStart(lowered, wanted)) {
        std::iota(run.begin(), run.end(), *start);
        return QuickOpenRanking::Score{600 - *start - n, run};
    }
    if (const auto hits = QuickOpenRanking::subsequenceHits(lowered, wanted)) {
        qint64 value = 200 - n;
        for (qsizetype i = 1; i < hits->size(); ++i)
            if ((*hits)[i] == (*hits)[i - 1] + 1)
                value += 6;
        if (QuickOpenRanking::isWordStart(original, hits->first()))
            value += 20;
        return QuickOpenRanking::Score{value, *hits};
    }
    return std::nullopt;
}

QList<QuickOpenRanking::Match> rank(const QList<WorkspaceFile>& files, const QString& query, qsizetype limit)
{
    const QString trimmed = Platform::trimmedWhitespaceAndNewlines(query).toString();
    QList<QuickOpenRanking::Match> matches;
    for (const WorkspaceFile& file : files) {
        if (trimmed.isEmpty())
            matches.append({file, 0, {}});
        else if (auto scored = score(file.name, trimmed))
            matches.append({file, scored->score, scored->hits});
    }
    // A stable sort leaves files whose paths compare equal in input order. With a blank query the
    // scores are all 0 and the path alone decides.
    std::stable_sort(matches.begin(), matches.end(), [&](const auto& a, const auto& b) {
        if (!trimmed.isEmpty() && a.score != b.score)
            return a.score > b.score;
        return Platform::Unicode::localizedStandardCompare(a.file.relativePath, b.file.relativePath) < 0;
    });
    // Only ever shortens: a resize to a larger limit would append empty matches.
    if (matches.size() > limit)
        matches.resize(limit);
    return matches;
}

} // namespace Oracle

// Names and queries drawn from pieces that test every shortcut: plain
// letters in both cases, separators, an accent precomposed and combining,
// U+212A (lowers to "k"), U+0130 (lowers to two characters), "ß", CR LF and
// a lone CR, an emoji sequence and a CJK character.
TEST(QuickOpenRanking, PreparedIndexRanksAsTheFullComparisonDoes)
{
    const QStringList pieces
        = {u"a"_qs,      u"A"_qs, u"b"_qs,      u"k"_qs,       u"K"_qs,  u" "_qs,
           u"-"_qs,      u"."_qs, u"\u00E9"_qs, u"e\u0301"_qs, u"e"_qs,  u"\u212A"_qs,
           u"\u0130"_qs, u"i"_qs, u"\u00DF"_qs, u"\r\n"_qs,    u"\r"_qs, u"\U0001F468\u200D\U0001F469"_qs,
           u"\u4E2D"_qs, u"2"_qs, u"10"_qs};
    // std::mt19937 gives the same sequence on every standard library for a given seed, so a
    // failing round can be repeated.
    std::mt19937 random(44);
    const auto text = [&](int most) {
        QString result;
        const int count = 1 + int(random() % most);
        for (int index = 0; index < count; ++index)
            result += pieces[random() % pieces.size()];
        return result;
    };
    for (int round = 0; round < 40; ++round) {
        QList<WorkspaceFile> files;
        for (int index = 0; index < 60; ++index) {
            const QString folder = random() % 3 == 0 ? u"f"_qs + QString::number(random() % 3) + u'/' : QString();
            // The index at the end of each name keeps the 60 paths of a round distinct, so
            // comparing paths identifies the files.
            files.append(note(folder + text(7) + u' ' + QString::number(index) + u".md"_qs));
        }
        const QuickOpenRanking::Index index(files);
        for (int query = 0; query < 25; ++query) {
            // The first query of each round is blank after trimming and takes the path-order
            // branch of rank; the score comparison below gets it untrimmed.
            const QString typed = query == 0 ? u"  "_qs : text(3);
            SCOPED_TRACE(typed.toStdString());
            for (const qsizetype limit : {qsizetype(5), qsizetype(40)}) {
                const auto expected = Oracle::rank(files, typed, limit);
                for (const auto& ranked : {index.rank(typed, limit), QuickOpenRanking::rank(files, typed, limit)}) {
                    // Equal path lists also mean equal lengths, which makes expected[at] valid in
                    // the loop below.
                    ASSERT_EQ(paths(ranked), paths(expected));
                    for (qsizetype at = 0; at < ranked.size(); ++at) {
                        EXPECT_EQ(ranked[at].score, expected[at].score);
                        EXPECT_EQ(ranked[at].nameHits, expected[at].nameHits);
                    }
                }
            }
            for (const WorkspaceFile& file : files.mid(0, 10)) {
                const auto expected = Oracle::score(file.name, typed);
                const auto scored = QuickOpenRanking::score(file.name, typed);
                ASSERT_EQ(scored.has_value(), expected.has_value()) << file.name.toStdString();
                if (scored) {
                    EXPECT_EQ(scored->score, expected->score);
                    EXPECT_EQ(scored->hits, expected->hits);
                }
            }
        }
    }
}

} // namespace
