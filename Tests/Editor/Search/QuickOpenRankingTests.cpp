#include "Editor/Model/TestSupport.h"

#include <Editor/Search/QuickOpenRanking.h>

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
    std::optional<qint64> score;
    QList<qint64> hits;
};

TEST(QuickOpenRanking, ScoresTheWorkedCases)
{
    const QString longName = u'q' + QString(250, u'x') + u'b';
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
    const QList<WorkspaceFile> files = {note(u"b/Plan.md"_qs), note(u"Planning.md"_qs), note(u"a/Plan.md"_qs),
                                        note(u"Note 10.md"_qs), note(u"Note 2.md"_qs), note(u"zzz.md"_qs)};
    const QString longName = u'p' + QString(250, u'x') + u"lan.md"_qs;
    const QList<WorkspaceFile> withLong = files + QList<WorkspaceFile>{note(longName)};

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
