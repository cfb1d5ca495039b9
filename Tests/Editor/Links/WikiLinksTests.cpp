/*
 * Checks how the text of a wiki link is split into name and heading, turned into a slug, looked up
 * among notes and collected from a longer text. Lookup builds on the other two steps: a link is
 * first parsed, then compared by name or relative path, and by slug only when that finds nothing.
 * The larger tests are tables whose rows carry the expected result, and an empty expected value
 * means that nothing may be found.
 */
#include "Editor/Links/LinksTestSupport.h"

#include <Editor/Links/WikiLinks.h>

#include <gtest/gtest.h>

using namespace Editor;
using LinksTest::notes;

namespace {

// A case without a name expects no target at all, so its heading is not compared.
struct TargetCase {
    QString inside;
    std::optional<QString> name;
    std::optional<QString> heading;
};

// The label is cut off before the heading is looked for: "Plan|A#B" has no heading because its "#"
// belongs to the label. Only the first "#" separates, so "Plan#A#B" keeps "A#B" whole.
TEST(WikiLinkTarget, ParsesNameAndHeadingAndDropsTheLabel)
{
    const QList<TargetCase> cases = {
        {u""_qs, {}, {}},
        {u"  \n "_qs, {}, {}},
        {u"|label"_qs, {}, {}},
        {u"#Goals"_qs, {}, {}},
        {u"  Plan  "_qs, u"Plan"_qs, {}},
        {u"Plan#"_qs, u"Plan"_qs, {}},
        {u"Plan # Goals "_qs, u"Plan"_qs, u"Goals"_qs},
        {u"Plan#A#B"_qs, u"Plan"_qs, u"A#B"_qs},
        {u"Plan|A#B"_qs, u"Plan"_qs, {}},
        {u"Plan#Goals|see goals"_qs, u"Plan"_qs, u"Goals"_qs},
        {u"Pl\nan"_qs, u"Pl\nan"_qs, {}}, // only the outer text loses line breaks
        {u"\tPlan\t#\tQ3\t"_qs, u"Plan"_qs, u"Q3"_qs},
        // A key-cap "#" (with U+FE0F U+20E3) is one character, not a separator.
        {u"Room #\uFE0F\u20E3 one"_qs, u"Room #\uFE0F\u20E3 one"_qs, {}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.inside.toStdString());
        const auto target = WikiLinks::target(c.inside);
        // Stops the test on a mismatch, since the lines below read both the target and the
        // expected name.
        ASSERT_EQ(target.has_value(), c.name.has_value());
        if (!target)
            continue;
        EXPECT_EQ(target->name, *c.name);
        // Compares the optionals themselves, so "Plan#" must give no heading rather than an empty
        // one.
        EXPECT_EQ(target->heading, c.heading);
    }
}

TEST(WikiLinkTarget, CaretInsideAnUnfinishedLink)
{
    const QString text = u"See [[Plan#Go"_qs;
    // The caret stands at the very end, after "Go", and no closing brackets follow it.
    const auto target = WikiLinks::target(text, text.size(), {});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name, u"Plan"_qs);
    EXPECT_EQ(target->heading, u"Go"_qs);
    // No "[[" comes before position 5, so the caret is in plain text.
    EXPECT_FALSE(WikiLinks::target(u"No link here"_qs, 5, {}));
}

TEST(WikiLinkSlug, LowerCasesAndHyphenatesOnly)
{
    EXPECT_EQ(WikiLinks::slug(u"Road map_One"_qs), u"road-map-one"_qs);
    // Each space becomes its own hyphen, with no trimming or merging: one in front, two between
    // the letters, one behind.
    EXPECT_EQ(WikiLinks::slug(u" A  B "_qs), u"-a--b-"_qs);
    EXPECT_EQ(WikiLinks::slug(u"Ünïcode!"_qs), u"ünïcode!"_qs);
}

// The order of the files matters, because it decides between relative paths that compare equal.
struct ResolveCase {
    QStringList files;
    QString link;
    std::optional<QString> expected; // relative path
};

// Ties are ordered with numbers read as numbers: "Notes 2" comes before "Notes 10", although "1"
// sorts before "2" as a character. Slugs stand in for names only, so "Projects/Road map" does not
// find "Projects/Road_map.md".
TEST(WikiLinkResolution, Table)
{
    const QString root = u"/w"_qs;
    // The accent is a separate combining character here, so comparing code units with the composed
    // spelling would fail.
    const QString decomposedCafe = u"Cafe\u0301"_qs;
    const QList<ResolveCase> cases = {
        {{u"Projects/Plan.md"_qs}, u"plan"_qs, u"Projects/Plan.md"_qs},
        {{u"Projects/Plan.md"_qs}, u"Plan.md"_qs, u"Projects/Plan.md"_qs},
        {{u"Projects/Plan.md"_qs}, u"projects/plan.MD"_qs, u"Projects/Plan.md"_qs},
        // By relative path without its extension, as by the other keys;
        // ties go to the first relative path.
        {{u"Projects/Plan.md"_qs}, u"projects/plan#Goals"_qs, u"Projects/Plan.md"_qs},
        {{u"Projects/Plan.txt"_qs, u"Projects/Plan.md"_qs}, u"Projects/Plan"_qs, u"Projects/Plan.md"_qs},
        {{u"Plan.md"_qs, u"B/Plan.md"_qs}, u"B/Plan"_qs, u"B/Plan.md"_qs},
        {{u"Projects/Plan.md"_qs, u"Projects.md"_qs}, u"Projects"_qs, u"Projects.md"_qs},
        {{u"Projects/Plan.md"_qs}, u"Projects/Pl"_qs, {}},
        {{u"Projects/Road_map.md"_qs}, u"Projects/Road map"_qs, {}},
        {{u"Projects/Plan.md"_qs}, u"Plan#Goals|the goals"_qs, u"Projects/Plan.md"_qs},
        {{u"B/Plan.md"_qs, u"A/Plan.md"_qs}, u"Plan"_qs, u"A/Plan.md"_qs},
        {{u"Notes 10/Plan.md"_qs, u"Notes 2/Plan.md"_qs}, u"Plan"_qs, u"Notes 2/Plan.md"_qs},
        // Relative paths that compare equal: the one listed first wins.
        {{u"a/Plan.md"_qs, u"A/Plan.md"_qs}, u"Plan"_qs, u"a/Plan.md"_qs},
        {{u"A/Plan.md"_qs, u"a/Plan.md"_qs}, u"Plan"_qs, u"A/Plan.md"_qs},
        // A name beats a slug; slugs only when no name matches.
        {{u"my-note.md"_qs, u"my note.md"_qs}, u"my note"_qs, u"my note.md"_qs},
        {{u"Road_map.md"_qs}, u"Road map"_qs, u"Road_map.md"_qs},
        {{u"Road-map.md"_qs}, u"road map"_qs, u"Road-map.md"_qs},
        {{u"Road map.md"_qs}, u"road--map"_qs, {}},
        // Canonical equivalence counts, accents do.
        {{decomposedCafe + u".md"_qs}, u"Café"_qs, decomposedCafe + u".md"_qs},
        {{u"Café.md"_qs}, decomposedCafe, u"Café.md"_qs},
        {{u"Cafe.md"_qs}, u"Café"_qs, {}},
        {{u"ÄRGER.md"_qs}, u"ärger"_qs, u"ÄRGER.md"_qs},
        {{u"Plan.md"_qs}, u"  "_qs, {}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE((c.files.join(u", ") + u" <- "_qs + c.link).toStdString());
        const auto found = WikiLinks::resolve(c.link, notes(root, c.files));
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->relativePath, *c.expected);
        }
        // The yes-or-no answer must agree with the full lookup on every row, also where nothing is
        // found.
        EXPECT_EQ(WikiLinks::exists(c.link, notes(root, c.files)), c.expected.has_value());
    }
}

TEST(WikiLinkResolution, CandidatesAreOrderedAndNotParsed)
{
    // B is listed before A, so the expected order can only come from sorting.
    const auto files = notes(u"/w"_qs, {u"B/Plan.md"_qs, u"A/Plan.md"_qs, u"C/Other.md"_qs});
    const auto found = WikiLinks::candidates(u"plan"_qs, files);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].relativePath, u"A/Plan.md"_qs);
    EXPECT_EQ(found[1].relativePath, u"B/Plan.md"_qs);
    // The text is taken as a plain name, "#Goals" included, where resolving would have split the
    // heading off.
    EXPECT_TRUE(WikiLinks::candidates(u"Plan#Goals"_qs, files).isEmpty());
    EXPECT_TRUE(WikiLinks::candidates(u"A/Plan.md"_qs, files).isEmpty()); // no relative paths
    EXPECT_EQ(WikiLinks::candidates(u"Plan.md"_qs, files).size(), 2);
}

TEST(WikiLinkNames, KeepCaseAndSkipEmbeds)
{
    // The heading of the second link is dropped, yet "Plan" and "plan" stay two entries because
    // case is kept.
    const auto names = WikiLinks::names(u"[[Plan]] and [[plan#x]] and ![[Picture]]"_qs);
    EXPECT_EQ(names, (QSet<QString>{u"Plan"_qs, u"plan"_qs}));
}

} // namespace
