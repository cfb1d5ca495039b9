#include "Editor/Model/TestSupport.h"

#include <Editor/Tags/TagCompletion.h>

#include <gtest/gtest.h>

using Editor::TagCompletion;

namespace {

struct CompletionCase {
    QStringList names;
    QString query;
    qsizetype limit;
    QStringList expected;
};

TEST(TagCompletion, RanksEqualThenPrefixThenLastSegmentThenContained)
{
    const QStringList mixed = {u"project/alpha"_qs, u"Proposal"_qs, u"work/process"_qs, u"improve"_qs, u"misc"_qs};
    const QList<CompletionCase> cases = {
        // 1, 1 (given order kept), 2, 3; "misc" left out.
        {mixed, u"pro"_qs, 8, {u"project/alpha"_qs, u"Proposal"_qs, u"work/process"_qs, u"improve"_qs}},
        {mixed, u"pro"_qs, 2, {u"project/alpha"_qs, u"Proposal"_qs}},
        {mixed, u"pro"_qs, 0, {}},
        {mixed, u""_qs, 3, {u"project/alpha"_qs, u"Proposal"_qs, u"work/process"_qs}},
        {mixed, u"zzz"_qs, 8, {}},
        // Equal beats a prefix whatever the given order; case is ignored.
        {{u"alphabet"_qs, u"alpha"_qs}, u"Alpha"_qs, 8, {u"alpha"_qs, u"alphabet"_qs}},
        // The last segment: 3, 2, 1.
        {{u"alpha/beta/gamma"_qs, u"alpha/beta"_qs, u"beta/gamma"_qs},
         u"beta"_qs,
         8,
         {u"beta/gamma"_qs, u"alpha/beta"_qs, u"alpha/beta/gamma"_qs}},
        // A space is part of the query.
        {{u"a b"_qs, u"ab"_qs}, u" "_qs, 8, {u"a b"_qs}},
        // Names made only of slashes fall back to the whole name.
        {{u"//"_qs, u"x"_qs}, u"/"_qs, 8, {u"//"_qs}},
        // Canonical equivalence, no accent folding.
        {{u"caf\u00E9"_qs, u"cafe"_qs}, u"cafe\u0301"_qs, 8, {u"caf\u00E9"_qs}},
        {{u"caf\u00E9"_qs}, u"cafe"_qs, 8, {}},
        {{u"STRASSE"_qs, u"straße"_qs}, u"STRAßE"_qs, 8, {u"straße"_qs}},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE((c.query + u" / "_qs + QString::number(c.limit)).toStdString());
        EXPECT_EQ(TagCompletion::rank(c.names, c.query, c.limit), c.expected);
    }
}

} // namespace
