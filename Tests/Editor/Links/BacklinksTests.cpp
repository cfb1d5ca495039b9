/*
 * Checks which links and plain mentions of a note are found in other notes, and which are left
 * out. Most backlink tests write real files into a temporary folder and hand the scan a list of
 * them, because symbolic links, encodings and canonical paths only show on a disk. Most mention
 * tests instead pass their text as an override for a path, keyed by its canonical form. Results
 * come back per note with their hits, which the tests flatten to lines or to counts.
 */
#include "Editor/Links/LinksTestSupport.h"

#include <Editor/Links/Backlinks.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Editor;
using LinksTest::slice;

namespace {

// Every test gets a fresh fixture, and with it an empty folder and an empty list. The scan is
// given the list, not the folder, so a file on disk is scanned only after it has been appended to
// files.
class Backlinks : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes below an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    QString path(const QString& relative) const { return folder.path() + u'/' + relative; }
    // Writes the text as UTF-8 and lists the note. The return value is a copy, so it stays valid
    // while later calls grow the list.
    WorkspaceFile add(const QString& relative, const QString& text)
    {
        LinksTest::writeFile(path(relative), text.toUtf8());
        files.append(LinksTest::note(folder.path(), relative));
        return files.last();
    }
    // "A.md: [[Plan]] …" per hit, with the hit's number and what it covers.
    QStringList describe(const QList<WorkspaceSearch::FileResult>& results)
    {
        QStringList lines;
        for (const auto& result : results) {
            // Reads the text through the shared cache and dereferences it unchecked, so the file
            // must be readable. Override texts are not seen here; the tests that use overrides
            // look at the previews or counts instead.
            const QString text = *NoteTextCache::shared().text(result.file.url);
            for (const auto& hit : result.hits)
                lines.append(u"%1 #%2 line %3: %4"_qs.arg(result.file.relativePath)
                                 .arg(hit.id)
                                 .arg(hit.line)
                                 .arg(slice(text, *hit.documentRange)));
        }
        return lines;
    }

    QTemporaryDir folder;
    QList<WorkspaceFile> files;
};

TEST_F(Backlinks, LinksOfEveryCountingKindButNoSelfLinksOrEmbeds)
{
    const WorkspaceFile plan = add(u"Plan.md"_qs, u"[[Plan]] links itself"_qs);
    add(u"B.md"_qs, u"intro\n[text](Plan.md) and [web](https://x.org/Plan.md)"_qs);
    add(u"A.md"_qs, u"[[Plan]] and [[plan#Goals|the goals]]\n"_qs);
    // Embeds of the note and a link to another name: C.md must not appear in the results at all.
    add(u"C.md"_qs, u"![[Plan]] ![img](Plan.md) [[Other]]"_qs);
    add(u"Sub/D.md"_qs, u"[up](../Plan.md)\n```\n[[Plan]]\n```\n"_qs);
    add(u"E.txt"_qs, u"[[Plan]]"_qs);
    // The same link as in E.txt, but a PDF is not scanned for links.
    add(u"F.pdf"_qs, u"[[Plan]]"_qs);

    // B.md is listed before A.md and still comes second, so the results are sorted by path. Hit
    // numbers run on from one note to the next, in that same order.
    const QStringList expected = {
        u"A.md #0 line 1: [[Plan]]"_qs,
        u"A.md #1 line 1: [[plan#Goals|the goals]]"_qs,
        u"B.md #2 line 2: [text](Plan.md)"_qs,
        u"E.txt #3 line 1: [[Plan]]"_qs,
        u"Sub/D.md #4 line 1: [up](../Plan.md)"_qs,
    };
    EXPECT_EQ(describe(WikiLinks::backlinks(plan, files)), expected);
    // A name works like the note itself: its letter case does not matter and the label after the
    // bar is cut off.
    EXPECT_EQ(describe(WikiLinks::backlinks(u"plan|label"_qs, files)), expected);
    const auto results = WikiLinks::backlinks(plan, files);
    EXPECT_EQ(results[0].hits[0].preview, u"[[Plan]] and [[plan#Goals|the goals]]"_qs);
    EXPECT_TRUE(results[0].nameMatches.isEmpty());
}

// Notes without link syntax are only parsed when they could name the target:
// these reach it through a listed link to it, a Kelvin sign, and a link with
// no name at all in its text.
TEST_F(Backlinks, LinksThatDoNotSpellTheTargetsName)
{
    const WorkspaceFile kit = add(u"Kit.md"_qs, u""_qs);
    ASSERT_EQ(::symlink(path(u"Kit.md"_qs).toUtf8(), path(u"Alias.md"_qs).toUtf8()), 0);
    files.append(LinksTest::note(folder.path(), u"Alias.md"_qs));
    // This link is not added to the list, so C.md can only reach Kit.md by following its
    // destination on the disk.
    ASSERT_EQ(::symlink(path(u"Kit.md"_qs).toUtf8(), path(u"bare"_qs).toUtf8()), 0);
    add(u"A.md"_qs, u"see [[alias]]"_qs);
    add(u"B.md"_qs, u"see [[\u212Ait]]"_qs);
    add(u"C.md"_qs, u"see [x](bare)"_qs);
    add(u"D.md"_qs, u"no links to it [[Other]]"_qs);
    EXPECT_EQ(describe(WikiLinks::backlinks(kit, files)),
              (QStringList{u"A.md #0 line 1: [[alias]]"_qs, u"B.md #1 line 1: [[\u212Ait]]"_qs,
                           u"C.md #2 line 1: [x](bare)"_qs}));
}

// Notes are parsed only where a quick look finds the target's names or a
// Markdown destination that reaches it: every form of link that counts must
// pass that look. One note per row.
TEST_F(Backlinks, EveryFormOfLinkPassesTheQuickLook)
{
    const WorkspaceFile kite = add(u"Notes/Kite Plan.md"_qs, u"# Kite Plan\n"_qs);
    // A second way to the folder, so Linked/Kite Plan.md and Notes/Kite Plan.md are one file.
    ASSERT_EQ(::symlink(path(u"Notes"_qs).toUtf8(), path(u"Linked"_qs).toUtf8()), 0);
    // The space is already encoded because the path goes straight into the file URLs of the rows
    // below.
    const QString absolute = path(u"Notes/Kite%20Plan.md"_qs);
    struct Case {
        QString text;
        int hits;
    };
    // Letter case is where the two kinds part: [[notes/kite plan.md]] counts, while the Markdown
    // destination notes/kite%20plan.md does not. Encoded letters are decoded first, so
    // %4Bite%20%50lan reads as Kite Plan.
    const QList<Case> cases = {
        // Wiki links: label, heading, block, file name, relative path, the
        // letter cases and slugs the resolver accepts.
        {u"[[Kite Plan]]"_qs, 1},
        {u"[[kite plan|the plan]] [[KITE PLAN#Goals]] [[Kite Plan#^b1|x]]"_qs, 3},
        {u"[[Kite Plan.md]] [[notes/kite plan.md]] [[Notes/Kite Plan]] [[notes/kite plan#Goals]]"_qs, 4},
        {u"[[kite-plan]] [[Kite_Plan|x]]"_qs, 2},
        {u"[[\u212Aite Plan]]"_qs, 1},
        {u"[[Kite  Plan]] [[Kite]] [[Notes/Kite]]"_qs, 0},
        // Markdown links: percent-encoding, "<…>", titles, relative paths,
        // a linked folder, definitions (also in a quote) and file URLs.
        {u"[a](Notes/Kite%20Plan.md)"_qs, 1},
        {u"[a](<Notes/Kite Plan.md> \"t\")"_qs, 1},
        {u"[b]( Notes/%4Bite%20%50lan.md 'u')"_qs, 1},
        {u"[a](./Other/../Notes/Kite%20Plan.md#goals)"_qs, 1},
        {u"[b](Linked/Kite%20Plan.md)"_qs, 1},
        {u"[a][r] and [r][]\n\n[r]: Notes/Kite%20Plan.md \"t\"\n"_qs, 2},
        {u"[b]\n\n[B]: <Notes/Kite Plan.md>\n"_qs, 1},
        {u"> see [a][r]\n>\n> [r]: Notes/Kite%20Plan.md\r\n"_qs, 1},
        {u"<file://"_qs + absolute + u">"_qs, 1},
        {u"<FILE://"_qs + absolute + u">"_qs, 1},
        {u"[a](FILE://"_qs + absolute + u")"_qs, 1},
        {u"[a](notes/kite%20plan.md) [b](Notes/Kite Plan.mdx) [c](https://x.org/Notes/Kite%20Plan.md)"_qs, 0},
        // Escapes: a link whose text holds one still counts; an escaped
        // opener makes no link.
        {u"[Kite \\] Plan](Notes/Kite%20Plan.md)"_qs, 1},
        {u"[[Kite Plan|a \\| b]]"_qs, 1},
        {u"\\[[Kite Plan]] `[[Kite Plan]]`"_qs, 0},
    };
    // The row number is padded to two digits, as in Row 07.md. The rows lie next to the Notes
    // folder, which is what makes destinations such as Notes/Kite%20Plan.md resolve.
    for (qsizetype row = 0; row < cases.size(); ++row)
        add(u"Row %1.md"_qs.arg(row, 2, 10, QChar(u'0')), cases[row].text);
    // Notes without hits are missing from the results, and value() then gives 0, which is what the
    // rows expecting no link compare with.
    QHash<QString, int> found;
    for (const auto& result : WikiLinks::backlinks(kite, files))
        found[result.file.relativePath] = int(result.hits.size());
    for (qsizetype row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(cases[row].text.toStdString());
        EXPECT_EQ(found.value(u"Row %1.md"_qs.arg(row, 2, 10, QChar(u'0'))), cases[row].hits);
    }
}

// A note not in the text cache is first looked at in its raw bytes: a note
// whose bytes do not read as its text (UTF-16, Latin-1, a character that
// folds into ASCII letters) must still be found, and the scan keeps none of
// the texts it reads. One note per row.
TEST_F(Backlinks, NotesLookedAtBeforeDecoding)
{
    const WorkspaceFile kite = add(u"Kite Plan.md"_qs, u"# Kite Plan\n"_qs);
    const WorkspaceFile cafe = add(u"Café.md"_qs, u""_qs);
    // Writes a byte order mark and then two bytes for each UTF-16 unit: K (U+004B) becomes 4B 00
    // in little endian and 00 4B in big endian. A plain search for ASCII bytes finds no name in
    // either.
    const auto utf16 = [](const QString& text, bool littleEndian) {
        QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
        }
        return bytes;
    };
    struct Case {
        QByteArray bytes;
        int links;    // to Kite Plan
        int mentions; // of Kite Plan
        int cafes;    // mentions of Café
    };
    // A lone E9 or C9 byte is not valid UTF-8, so those rows are read as Latin-1, where they are é
    // and É. A name inside a link adds to the links but not to the mentions, and "kite, plan" is
    // no mention because of the comma.
    const QList<Case> cases = {
        {"see [[kite-plan]] and KITE PLAN", 1, 1, 0},
        {"\xEF\xBB\xBF[[Kite Plan]] caf\xC3\xA9", 1, 0, 1},
        {utf16(u"[[Kite Plan|x]] kite plan Café"_qs, true), 1, 1, 1},
        {utf16(u"KITE PLAN [x](Kite%20Plan.md)"_qs, false), 1, 1, 0},
        {"caf\xE9 [[Kite Plan]] kite plan", 1, 1, 1},
        {"CAF\xC9 [a](Kite%20Plan.md)", 1, 0, 1},
        {"\xE2\x84\xAAite plan, [[\xE2\x84\xAAite Plan]]", 1, 1, 0},
        {"\xC3\xA9t\xC3\xA9: [[Kite]] kite, plan", 0, 0, 0},
        {"nothing to see", 0, 0, 0},
    };
    for (qsizetype row = 0; row < cases.size(); ++row) {
        const QString name = u"Row %1.md"_qs.arg(row);
        // The bytes are written directly, since add() would encode them as UTF-8 and undo what the
        // rows test.
        LinksTest::writeFile(path(name), cases[row].bytes);
        files.append(LinksTest::note(folder.path(), name));
    }
    // Takes only the number of hits. Unlike describe(), it does not fetch texts through the cache
    // whose size is compared below.
    const auto countsIn = [](const QList<WorkspaceSearch::FileResult>& results) {
        QHash<QString, int> counts;
        for (const auto& result : results)
            counts[result.file.relativePath] = int(result.hits.size());
        return counts;
    };
    const qsizetype cachedBefore = NoteTextCache::shared().count();
    const auto links = countsIn(WikiLinks::backlinks(kite, files));
    // Compared before the mention scans run, so the check speaks for the backlink scan alone.
    EXPECT_EQ(NoteTextCache::shared().count(), cachedBefore);
    const auto mentions = countsIn(WikiLinks::unlinkedMentions(kite, files, {}, false));
    const auto cafes = countsIn(WikiLinks::unlinkedMentions(cafe, files, {}, false));
    for (qsizetype row = 0; row < cases.size(); ++row) {
        SCOPED_TRACE(row);
        const QString name = u"Row %1.md"_qs.arg(row);
        EXPECT_EQ(links.value(name), cases[row].links);
        EXPECT_EQ(mentions.value(name), cases[row].mentions);
        EXPECT_EQ(cafes.value(name), cases[row].cafes);
    }
}

// Names beyond ASCII: links in another normalisation or letter case, and a
// name with no ASCII letter at all.
TEST_F(Backlinks, NamesBeyondAscii)
{
    const WorkspaceFile cafe = add(u"Café Plan.md"_qs, u""_qs);
    const WorkspaceFile tokyo = add(u"東京.md"_qs, u""_qs);
    // An e followed by the combining accent U+0301 equals the single character é, but a plain e
    // does not, so the third link is no hit.
    add(u"A.md"_qs, u"[[Cafe\u0301 plan]] [[CAFÉ PLAN|x]] [[Cafe Plan]]"_qs);
    // A link must carry the whole name, so 東京都 is a different note here, although it counts as a
    // mention of 東京 in plain text.
    add(u"B.md"_qs, u"[[東京#駅]] [[東京都]]"_qs);
    EXPECT_EQ(describe(WikiLinks::backlinks(cafe, files)),
              (QStringList{u"A.md #0 line 1: [[Cafe\u0301 plan]]"_qs, u"A.md #1 line 1: [[CAFÉ PLAN|x]]"_qs}));
    EXPECT_EQ(describe(WikiLinks::backlinks(tokyo, files)), QStringList{u"B.md #0 line 1: [[東京#駅]]"_qs});
}

TEST_F(Backlinks, ANameThatReachesNoNote)
{
    // No Ghost.md exists. Wiki links still match by name, but the Markdown link has no file to
    // reach and is not counted.
    add(u"A.md"_qs, u"[[ghost]] [[Ghost#x]] [g](Ghost.md) [[Ghostly]]"_qs);
    EXPECT_EQ(describe(WikiLinks::backlinks(u"GHOST"_qs, files)),
              (QStringList{u"A.md #0 line 1: [[ghost]]"_qs, u"A.md #1 line 1: [[Ghost#x]]"_qs}));
    // A name of spaces only matches nothing rather than everything.
    EXPECT_TRUE(WikiLinks::backlinks(u"  "_qs, files).isEmpty());
}

TEST_F(Backlinks, CapsPerNote)
{
    const WorkspaceFile plan = add(u"Plan.md"_qs, u""_qs);
    add(u"Links.md"_qs, u"[[Plan]] "_qs.repeated(250));
    add(u"Mentions.md"_qs, u"Plan "_qs.repeated(150));
    const auto links = WikiLinks::backlinks(plan, files);
    ASSERT_EQ(links.size(), 1);
    // Of 250 links 200 are kept, and as numbering starts at 0 the last one is 199.
    EXPECT_EQ(links[0].hits.size(), 200);
    EXPECT_EQ(links[0].hits.last().id, 199);
    const auto mentions = WikiLinks::unlinkedMentions(plan, files, {}, false);
    ASSERT_EQ(mentions.size(), 1);
    // Links.md is missing here although it spells the name 250 times, because every one of them is
    // inside a link.
    EXPECT_EQ(mentions[0].file.relativePath, u"Mentions.md"_qs);
    EXPECT_EQ(mentions[0].hits.size(), 100);
}

TEST_F(Backlinks, OverridesOnlyByCanonicalPath)
{
    const WorkspaceFile plan = add(u"Plan.md"_qs, u""_qs);
    const WorkspaceFile open = add(u"Real/Open.md"_qs, u"nothing on disk"_qs);
    ASSERT_EQ(::symlink(path(u"Real"_qs).toUtf8(), path(u"Linked"_qs).toUtf8()), 0);
    // Symbolic links in the path are resolved, which gives the one key that overrides are looked
    // up by.
    const QString canonical = MarkdownFile(open.url).canonicalPath();

    // The key leads to the same file but through the Linked folder, so it is ignored and the text
    // on disk, which has no link, is scanned.
    EXPECT_TRUE(WikiLinks::backlinks(plan, files, {{path(u"Linked/Open.md"_qs), u"[[Plan]]"_qs}}).isEmpty());
    const auto found = WikiLinks::backlinks(plan, files, {{canonical, u"typed [[Plan]]"_qs}});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].hits[0].preview, u"typed [[Plan]]"_qs);
    EXPECT_EQ(WikiLinks::unlinkedMentions(plan, files, {{canonical, u"the Plan"_qs}}, false).size(), 1);

    // Listed only through a link of another name, the note still takes the
    // text open under its canonical path.
    ASSERT_EQ(::symlink(path(u"Real/Open.md"_qs).toUtf8(), path(u"Shortcut.md"_qs).toUtf8()), 0);
    // With the direct entry gone, Shortcut.md is the only listed way to the file. The result then
    // carries that listed path, not the canonical one.
    files.removeIf([&](const WorkspaceFile& file) { return file.url == open.url; });
    files.append(LinksTest::note(folder.path(), u"Shortcut.md"_qs));
    const auto throughLink = WikiLinks::backlinks(plan, files, {{canonical, u"typed [[Plan]]"_qs}});
    ASSERT_EQ(throughLink.size(), 1);
    EXPECT_EQ(throughLink[0].file.relativePath, u"Shortcut.md"_qs);
}

// The notes are looked at in the order listed, and a cancelled scan gives
// those it looked at before.
TEST_F(Backlinks, CancelledScanReturnsWhatItHas)
{
    const WorkspaceFile plan = add(u"Plan.md"_qs, u""_qs);
    add(u"A.md"_qs, u"[[Plan]]"_qs);
    add(u"B.md"_qs, u"[[Plan]]"_qs);
    int asked = 0;
    // The third time the scan asks, the answer is to stop: Plan.md and A.md have been looked at by
    // then, B.md has not.
    const auto results = WikiLinks::backlinks(plan, files, {}, [&] { return ++asked > 2; });
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].file.relativePath, u"A.md"_qs);
}

// Mentions are scanned on virtual notes: the texts come from overrides.
int mentionCount(const QString& title, const QString& text, bool excludingTitle = false)
{
    const WorkspaceFile target = LinksTest::note(u"/nowhere"_qs, title + u".md"_qs);
    const WorkspaceFile other = LinksTest::note(u"/nowhere"_qs, u"Other.md"_qs);
    // The key goes through canonicalPath() as in a real scan, because an override under any other
    // spelling of the path has no effect.
    const auto results = WikiLinks::unlinkedMentions(target, {target, other},
                                                     {{MarkdownFile(other.url).canonicalPath(), text}}, excludingTitle);
    // Only Other.md is given a text, so the first result is the one that matters; no result means
    // no mention.
    return results.isEmpty() ? 0 : int(results[0].hits.size());
}

struct MentionCase {
    QString title;
    QString text;
    int count;
};

TEST(UnlinkedMentions, Boundaries)
{
    // A title of ASCII letters needs a neighbour on both sides that is no letter, digit or
    // underscore: go-to counts, go_to and éGo do not. Titles with é or 東京 also count inside longer
    // words. Signs are taken literally, so .* matches only itself, and the one-letter title G
    // finds nothing.
    const QList<MentionCase> cases = {
        {u"Go"_qs, u"go"_qs, 1},          {u"Go"_qs, u"GO and Go"_qs, 2}, {u"Go"_qs, u"going"_qs, 0},
        {u"Go"_qs, u"go_to"_qs, 0},       {u"Go"_qs, u"ergo"_qs, 0},      {u"Go"_qs, u"go2"_qs, 0},
        {u"Go"_qs, u"go-to"_qs, 1},       {u"Go"_qs, u"(go)"_qs, 1},      {u"Go"_qs, u"éGo"_qs, 0},
        {u"Café"_qs, u"Cafés"_qs, 1},     {u"Café"_qs, u"xcaféx"_qs, 1},  {u"東京"_qs, u"東京都"_qs, 1},
        {u"Pro+"_qs, u"Pro+ yes"_qs, 1},  {u"Pro+"_qs, u"Prooo"_qs, 0},   {u"a\\E.*"_qs, u"a\\E.* only"_qs, 1},
        {u"a\\E.*"_qs, u"a\\Exyz"_qs, 0}, {u"G"_qs, u"G G G"_qs, 0},
    };
    for (const MentionCase& c : cases) {
        SCOPED_TRACE((c.title + u" in "_qs + c.text).toStdString());
        EXPECT_EQ(mentionCount(c.title, c.text), c.count);
    }
}

TEST(UnlinkedMentions, OnlyProseCounts)
{
    // The last row is the counterpart to the others: heading, list item, quote, table head and
    // emphasised table cell are prose, which makes 5.
    const QList<MentionCase> cases = {
        {u"Plan"_qs, u"`Plan`"_qs, 0},
        {u"Plan"_qs, u"[Plan](x.md) [x](Plan.md)"_qs, 0},
        {u"Plan"_qs, u"[[Plan]] [[Other|Plan]]"_qs, 0},
        {u"Plan"_qs, u"![Plan](p.png)"_qs, 0},
        {u"Plan"_qs, u"<span title=\"Plan\">x</span>"_qs, 0},
        {u"Plan"_qs, u"```\nPlan\n```\n"_qs, 0},
        {u"Plan"_qs, u"---\ntitle: Plan\n---\ntext\n"_qs, 0},
        {u"Plan"_qs, u"$$\nPlan\n$$\n"_qs, 0},
        {u"Plan"_qs, u"[ref]: Plan.md \"Plan\"\n> [q]: Plan\n"_qs, 0},
        {u"Plan"_qs, u"see https://x.org/Plan now"_qs, 0},
        {u"Plan"_qs, u"# Plan\n- Plan\n> Plan\n| Plan |\n|---|\n| *Plan* |\n"_qs, 5},
    };
    for (const MentionCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(mentionCount(c.title, c.text), c.count);
    }
    // Leaving out the title drops the heading line, so two of the three mentions remain.
    EXPECT_EQ(mentionCount(u"Plan"_qs, u"# Plan\nPlan\r\nPlan"_qs, true), 2);
}

TEST(UnlinkedMentions, MaskKeepsLengthAndLineBreaks)
{
    // Lengths are in UTF-16 units, and the emoji takes two: the code span of 1 + 2 + 4 + 1 units
    // becomes eight spaces. Equal length and untouched line breaks let a range found in the masked
    // text be used on the original as it is.
    const QString text = u"a `😀code` b\r\n[[x]] 😀\nc"_qs;
    const QString masked = WikiLinks::maskedForMentions(text, false);
    ASSERT_EQ(masked.size(), text.size());
    EXPECT_EQ(masked, u"a          b\r\n      😀\nc"_qs);
    EXPECT_EQ(WikiLinks::maskedForMentions(u"title\nbody"_qs, true), u"     \nbody"_qs);
}

TEST(UnlinkedMentions, IsUnlinkedMention)
{
    const QString text = u"Plan here [[Plan]] and `Plan`"_qs;
    struct Case {
        Platform::TextRange range;
        bool expected;
    };
    // The name stands at 0 in prose, at 12 inside the wiki link and at 24 inside the code span.
    // Empty ranges, negative starts and ranges past the end at 29, such as 27 + 9, are refused
    // instead of being read.
    const QList<Case> cases = {
        {{0, 4}, true}, {{12, 4}, false}, {{24, 4}, false}, {{0, 0}, false}, {{-1, 2}, false}, {{27, 9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.location);
        EXPECT_EQ(WikiLinks::isUnlinkedMention(c.range, text, false), c.expected);
    }
    // The text is a single line, so leaving out the title line leaves no prose for the same range
    // to lie in.
    EXPECT_FALSE(WikiLinks::isUnlinkedMention({0, 4}, text, true));
}

} // namespace
