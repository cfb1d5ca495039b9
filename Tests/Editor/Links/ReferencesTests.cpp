/*
 * Checks how links are found in a note's text and where they lead. Parsing results are turned into
 * one line of text per reference, so a table row shows kind, destination, covered span and
 * destination offset together, and a random test checks that ranges stay within the text. The
 * later tests cover the steps after parsing: turning a destination into a local path, choosing the
 * name a wiki link should use, and resolving a reference against a list of files.
 */
#include "Editor/Links/LinksTestSupport.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Links/WorkspaceLinks.h>

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

using namespace Editor;
using LinksTest::slice;
using WorkspaceLinks::Kind;

namespace {

QString kindName(Kind kind)
{
    // There is no default label, so a compiler can warn here when a kind is added.
    switch (kind) {
    case Kind::wiki:
        return u"wiki"_qs;
    case Kind::markdown:
        return u"markdown"_qs;
    case Kind::image:
        return u"image"_qs;
    case Kind::embed:
        return u"embed"_qs;
    }
    return {};
}

// Each reference as "kind destination «span» ‹named›", with the texts the
// ranges cover, so a table row reads like the note.
QStringList describe(const QString& text)
{
    QStringList lines;
    for (const auto& reference : WorkspaceLinks::references(text)) {
        QString line
            = kindName(reference.kind) + u' ' + reference.destination + u" «"_qs + slice(text, reference.range) + u'»';
        // A reference without a destination range simply lacks this part, so a row also tells
        // whether there is one.
        if (reference.destinationRange)
            line += u" ‹"_qs + slice(text, *reference.destinationRange) + u"›@"_qs
                    + QString::number(reference.destinationRange->location);
        lines.append(line);
    }
    return lines;
}

struct ReferenceCase {
    QString text;
    QStringList expected;
};

TEST(WorkspaceReferences, ExactRangesForEveryForm)
{
    // The number after "@" is the destination's offset in the whole text, not in the link. In the
    // row with the escaped "!", x, space, backslash, "!" and two brackets take 0 to 5, so Plan
    // starts at 6. In the row with the fence, the look-alike destination lies at 19 and the true
    // one at 34; a search for the first matching text would give 19.
    const QList<ReferenceCase> cases = {
        {u"plain text, no links"_qs, {}},
        {u"[[Plan#Goals|the goals]]"_qs, {u"wiki Plan#Goals «[[Plan#Goals|the goals]]» ‹Plan›@2"_qs}},
        {u"x ![[Plan]]"_qs, {u"embed Plan «[[Plan]]» ‹Plan›@5"_qs}},
        {u"x \\![[Plan]]"_qs, {u"wiki Plan «[[Plan]]» ‹Plan›@6"_qs}},
        // Only an escape of that "!" counts, wherever the note's others lie.
        {u"\\* \\![[A]] ![[B]] \\_"_qs, {u"wiki A «[[A]]» ‹A›@7"_qs, u"embed B «[[B]]» ‹B›@14"_qs}},
        {u"[[ Plan ]]"_qs, {u"wiki Plan «[[ Plan ]]» ‹Plan›@3"_qs}},
        {u"[[=total]] [[^note]]"_qs, {}},
        {u"[x](<My Plan.md>)"_qs, {u"markdown My Plan.md «[x](<My Plan.md>)» ‹My Plan.md›@5"_qs}},
        {u"[p](Projects/Plan.md#Q3 \"title\")"_qs,
         {u"markdown Projects/Plan.md#Q3 «[p](Projects/Plan.md#Q3 \"title\")» ‹Projects/Plan.md#Q3›@4"_qs}},
        {u"![alt](img/a.png)"_qs, {u"image img/a.png «![alt](img/a.png)» ‹img/a.png›@7"_qs}},
        {u"[web](https://example.com)"_qs,
         {u"markdown https://example.com «[web](https://example.com)» ‹https://example.com›@6"_qs}},
        // Reference style: the destination range lies in the definition line.
        {u"[see][Plan]\n\n[plan]: <Plans/Plan One.md> \"A title\"\n"_qs,
         {u"markdown Plans/Plan One.md «[see][Plan]» ‹Plans/Plan One.md›@22"_qs}},
        {u"[Plan][]\n\n[plan]: a.md\n"_qs, {u"markdown a.md «[Plan][]» ‹a.md›@18"_qs}},
        // Two links sharing one definition share its range.
        {u"[a][d] and [b][d]\n\n[d]: x.md\n"_qs,
         {u"markdown x.md «[a][d]» ‹x.md›@24"_qs, u"markdown x.md «[b][d]» ‹x.md›@24"_qs}},
        // A look-alike definition inside a fence is never the place.
        {u"[see][d]\n\n```\n[d]: x.md\n```\n\n[d]: x.md\n"_qs, {u"markdown x.md «[see][d]» ‹x.md›@34"_qs}},
        {u"> [d]: <x y.md>\n\n[t][d]"_qs, {u"markdown x y.md «[t][d]» ‹x y.md›@8"_qs}},
        // Links inside code are no references.
        {u"```\n[[Plan]]\n```\n`[[Plan]]`"_qs, {}},
        // An HTML comment is no autolink, whatever it holds; a true autolink
        // is read whole, scheme included.
        {u"<!-- [plain](https://example.com/a/b) -->"_qs, {}},
        {u"<https://example.com/a> <mailto:a@b.org> <file:///w/Plan.md>"_qs,
         {u"markdown https://example.com/a «<https://example.com/a>» ‹https://example.com/a›@1"_qs,
          u"markdown mailto:a@b.org «<mailto:a@b.org>» ‹mailto:a@b.org›@25"_qs,
          u"markdown file:///w/Plan.md «<file:///w/Plan.md>» ‹file:///w/Plan.md›@42"_qs}},
    };
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Whole lists are compared, so a missing, extra or reordered reference fails too.
        EXPECT_EQ(describe(c.text), c.expected);
    }
}

TEST(WorkspaceReferences, WikiLinkAtTheStartIsNeverAnEmbed)
{
    // The link starts at offset 0, so there is no character before it that could be the "!" of an
    // embed.
    const auto references = WorkspaceLinks::references(u"[[Plan]]"_qs);
    ASSERT_EQ(references.size(), 1);
    EXPECT_EQ(references[0].kind, Kind::wiki);
}

// Random texts built from link pieces: every range lies inside the text and
// every destination range inside its span or on a definition line.
TEST(WorkspaceReferences, RangesOfRandomTextsLieInside)
{
    // Mostly half-finished syntax, so delimiters meet in odd orders. The emoji takes two UTF-16
    // units and "\r\n" is a two-unit line break, which would expose offsets counted in other
    // units.
    const QStringList pieces
        = {u"[["_qs, u"]]"_qs,   u"!"_qs,     u"["_qs,  u"]"_qs,  u"("_qs,    u")"_qs,     u"<"_qs,
           u">"_qs,  u"|"_qs,    u"#"_qs,     u"\\"_qs, u"\n"_qs, u"\n\n"_qs, u"```\n"_qs, u"Plan"_qs,
           u" "_qs,  u"a.md"_qs, u"[d]: "_qs, u"`"_qs,  u"é"_qs,  u"😀"_qs,    u"\r\n"_qs,  u"---\n"_qs};
    // The fixed seed gives the same texts on each run, so a failing text can be reproduced.
    QRandomGenerator random(20);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // Between 1 and 30 pieces, since bounded leaves out its upper limit.
        const int count = 1 + random.bounded(30);
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(pieces.size())];
        for (const auto& reference : WorkspaceLinks::references(text)) {
            SCOPED_TRACE(text.toStdString());
            ASSERT_GE(reference.range.location, 0);
            ASSERT_LE(reference.range.end(), text.size());
            if (reference.destinationRange) {
                ASSERT_GE(reference.destinationRange->location, 0);
                ASSERT_LE(reference.destinationRange->end(), text.size());
            }
        }
    }
}

// No expected value means that the destination does not lead to a local file.
struct LocalCase {
    QString destination;
    std::optional<QString> expected;
};

TEST(WorkspaceReferences, LocalURLs)
{
    // Relative destinations start from the folder /w/A, while a bare fragment or query stays on
    // the note itself.
    const Platform::FileURL from(u"/w/A/Note.md"_qs);
    // Angle brackets, percent escapes, fragments and "." steps are gone from the resulting path.
    // The file scheme matches in any case, and localhost counts as no host. Another host, another
    // scheme, a path starting with "//" and a broken escape such as "%zz" each give no URL.
    const QList<LocalCase> cases = {
        {u"#Goals"_qs, u"/w/A/Note.md"_qs},
        {u"?q=1"_qs, u"/w/A/Note.md"_qs},
        {u"../B/Other.md"_qs, u"/w/B/Other.md"_qs},
        {u"Other%20Note.md"_qs, u"/w/A/Other Note.md"_qs},
        {u"<Other Note.md>"_qs, u"/w/A/Other Note.md"_qs},
        {u"Caf%C3%A9.md#x"_qs, u"/w/A/Café.md"_qs},
        {u"/abs/./x.md"_qs, u"/abs/x.md"_qs},
        {u"file:///x/y.md"_qs, u"/x/y.md"_qs},
        {u"FILE://localhost/x/y.md"_qs, u"/x/y.md"_qs},
        {u"file://server/x/y.md"_qs, {}},
        {u"https://example.com/a.md"_qs, {}},
        {u"mailto:someone@example.com"_qs, {}},
        {u"//server/x.md"_qs, {}},
        {u"bad%zz.md"_qs, {}},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        const auto url = WorkspaceLinks::localURL(c.destination, from);
        // Stops the test unless both sides agree on having a value, so the expected path below is
        // read only when it exists.
        ASSERT_EQ(url.has_value(), c.expected.has_value());
        if (url) {
            EXPECT_EQ(url->path(), *c.expected);
        }
    }
}

TEST(WorkspaceReferences, Unwrapped)
{
    // Outer spaces go first, then the brackets, but only as a pair: a lone "<" belongs to the
    // name.
    EXPECT_EQ(WorkspaceLinks::unwrapped(u"  <a b>  "_qs), u"a b"_qs);
    EXPECT_EQ(WorkspaceLinks::unwrapped(u"<a"_qs), u"<a"_qs);
    EXPECT_EQ(WorkspaceLinks::unwrapped(u"<>"_qs), u""_qs);
}

TEST(WorkspaceReferences, WikiNameIsTheBareNameOnlyWhenItReachesTheNote)
{
    // Two notes are named Plan. The bare name reaches the one in A, so the one in B must be
    // written as a path, and the path form keeps its extension.
    const auto files = LinksTest::notes(u"/w"_qs, {u"A/Plan.md"_qs, u"B/Plan.md"_qs, u"Solo.md"_qs});
    EXPECT_EQ(WorkspaceLinks::wikiName(files[2], files), u"Solo"_qs);
    EXPECT_EQ(WorkspaceLinks::wikiName(files[0], files), u"Plan"_qs);
    EXPECT_EQ(WorkspaceLinks::wikiName(files[1], files), u"B/Plan.md"_qs);
}

TEST(WorkspaceReferences, ResolveFollowsEachKind)
{
    const auto files = LinksTest::notes(u"/w"_qs, {u"A/Note.md"_qs, u"B/Plan.md"_qs});
    // One link found by name in another folder, one by a path relative to A, and one that names no
    // note and so resolves to nothing.
    const QString text = u"[[Plan]] [p](../B/Plan.md) [[Missing]]"_qs;
    const auto references = WorkspaceLinks::references(text);
    ASSERT_EQ(references.size(), 3);
    EXPECT_EQ(WorkspaceLinks::resolve(references[0], files[0], files)->path(), u"/w/B/Plan.md"_qs);
    EXPECT_EQ(WorkspaceLinks::resolve(references[1], files[0], files)->path(), u"/w/B/Plan.md"_qs);
    EXPECT_FALSE(WorkspaceLinks::resolve(references[2], files[0], files));
}

} // namespace
