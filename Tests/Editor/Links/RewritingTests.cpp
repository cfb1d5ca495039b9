/*
 * Checks how a note's links are rewritten when a note or folder moves, first with worked examples,
 * then with random workspaces. The usual path is to list the files as they were before the move,
 * pass that list with the note's text and the old and new URLs to rewriting, then compare the text
 * or parse it again and resolve its links against the list after the move. Rewrites can also be
 * chained through preceding, which the caret test uses to carry an offset across two renames. The
 * random generators have fixed seeds, so a failing round can be repeated.
 */
#include "Editor/Links/LinksTestSupport.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <MarkdownEngine/Parser/MarkdownTagScanner.h>

#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace Editor;
using LinksTest::note;
using LinksTest::notes;
using WorkspaceLinks::Kind;

namespace {

const QString root = u"/w"_qs;

Platform::FileURL at(const QString& relative)
{
    return Platform::FileURL(root + u'/' + relative);
}

// One move and its effect on one note. The note is named by its place before the move, even when
// it is the item that moves.
struct GoldenCase {
    QString scene;     // which move
    QStringList files; // the workspace before
    QString from, to;  // the moved item, relative to the root
    QString noteAt;    // the note whose text is rewritten
    QString text, expected;
};

TEST(ReferenceRewriting, WorkedExamples)
{
    const QStringList plan = {u"Projects/Plan.md"_qs, u"Index.md"_qs};
    // Holds a second Goals.md, so after the rename the bare name Goals will not do and the link
    // must give the path.
    const QStringList planAndGoals = {u"Projects/Plan.md"_qs, u"Index.md"_qs, u"Other/Goals.md"_qs};
    // Sub.md moves along with Plan.md, so its relative link to Plan.md stays right without an
    // edit.
    const QStringList folder = {u"Projects/Plan.md"_qs, u"Projects/Sub.md"_qs, u"Index.md"_qs};
    const QStringList notes3 = {u"A/Note.md"_qs, u"B/X.md"_qs};
    const QStringList final_ = {u"Plan.md"_qs, u"Index.md"_qs};
    const QString p = u"Projects/Plan.md"_qs, g = u"Projects/Goals.md"_qs;
    // A wiki link that reaches the moved note gets the shortest name that still reaches it, so
    // [[Projects/Plan.md]] becomes [[Goals]], or the path when the name is taken. The exact file
    // name [[Plan.md]] keeps its extension, while [[plan.md]], written in another case, becomes
    // plain [[Goals]]. Markdown paths are matched with case, so projects/Plan.md is left alone. In
    // a plain destination the parentheses of a new name are escaped, because a bare ")" could end
    // the link.
    const QList<GoldenCase> cases = {
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[[Plan]]"_qs, u"[[Goals]]"_qs},
        {u"rename, name taken"_qs, planAndGoals, p, g, u"Index.md"_qs, u"[[Plan]]"_qs, u"[[Projects/Goals.md]]"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[[Plan#Q3|the plan]]"_qs, u"[[Goals#Q3|the plan]]"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[[Plan.md]]"_qs, u"[[Goals.md]]"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[[plan.md]]"_qs, u"[[Goals]]"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[[Projects/Plan.md]]"_qs, u"[[Goals]]"_qs},
        {u"rename, name taken"_qs, planAndGoals, p, g, u"Index.md"_qs, u"[[Projects/Plan.md]]"_qs,
         u"[[Projects/Goals.md]]"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"![[Plan]]"_qs, u"![[Goals]]"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[p](Projects/Plan.md#Q3)"_qs, u"[p](Projects/Goals.md#Q3)"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[p](projects/Plan.md)"_qs, u"[p](projects/Plan.md)"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[w](https://x.org/Plan.md) [m](mailto:a@b) [[Nope]]"_qs,
         u"[w](https://x.org/Plan.md) [m](mailto:a@b) [[Nope]]"_qs},
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[a][d] [b][d]\n\n[d]: Projects/Plan.md\n"_qs,
         u"[a][d] [b][d]\n\n[d]: Projects/Goals.md\n"_qs},
        {u"folder"_qs, folder, u"Projects"_qs, u"Archive/Projects"_qs, u"Index.md"_qs, u"[p](Projects/Plan.md)"_qs,
         u"[p](Archive/Projects/Plan.md)"_qs},
        {u"folder"_qs, folder, u"Projects"_qs, u"Archive/Projects"_qs, u"Index.md"_qs, u"[[Projects/Plan.md]]"_qs,
         u"[[Archive/Projects/Plan.md]]"_qs},
        {u"folder"_qs, folder, u"Projects"_qs, u"Archive/Projects"_qs, u"Index.md"_qs, u"[[Plan]] [f](Projects)"_qs,
         u"[[Plan]] [f](Archive/Projects)"_qs},
        {u"folder"_qs, folder, u"Projects"_qs, u"Archive/Projects"_qs, u"Projects/Sub.md"_qs, u"[s](Plan.md)"_qs,
         u"[s](Plan.md)"_qs},
        {u"folder with a sibling prefix"_qs,
         {u"Plan/a.md"_qs, u"Plans/b.md"_qs, u"Index.md"_qs},
         u"Plan"_qs,
         u"Goal"_qs,
         u"Index.md"_qs,
         u"[a](Plan/a.md) [b](Plans/b.md)"_qs,
         u"[a](Goal/a.md) [b](Plans/b.md)"_qs},
        {u"note moves"_qs, notes3, u"A/Note.md"_qs, u"C/D/Note.md"_qs, u"A/Note.md"_qs,
         u"[x](../B/X.md) [y](/w/B/X.md) [[X]]"_qs, u"[x](../../B/X.md) [y](/w/B/X.md) [[X]]"_qs},
        {u"awkward name"_qs, final_, u"Plan.md"_qs, u"Our Plan (final).md"_qs, u"Index.md"_qs, u"[x](Plan.md)"_qs,
         u"[x](Our%20Plan%20%28final%29.md)"_qs},
        {u"awkward name"_qs, final_, u"Plan.md"_qs, u"Our Plan (final).md"_qs, u"Index.md"_qs, u"[x](<Plan.md>)"_qs,
         u"[x](<Our%20Plan%20%28final%29.md>)"_qs},
        {u"awkward name"_qs, final_, u"Plan.md"_qs, u"Our Plan (final).md"_qs, u"Index.md"_qs,
         u"[x](/w/Plan.md?v=1) [y](file:///w/Plan.md)"_qs,
         u"[x](/w/Our%20Plan%20%28final%29.md?v=1) [y](file:///w/Our%20Plan%20(final).md)"_qs},
        // The moved note's own bytes change only where a link must: what it
        // still reaches as written, and its comments, stay as they are.
        {u"note renamed in its folder"_qs, final_, u"Plan.md"_qs, u"Goals.md"_qs, u"Plan.md"_qs,
         u"<!-- [plain](https://example.com/a/b) --> [i](<Index.md>) [c](Café.md) [d](./Index.md) [me](Plan.md)"_qs,
         u"<!-- [plain](https://example.com/a/b) --> [i](<Index.md>) [c](Café.md) [d](./Index.md) [me](Goals.md)"_qs},
        {u"note renamed in its folder"_qs, final_, u"Plan.md"_qs, u"Goals.md"_qs, u"Plan.md"_qs,
         u"<mailto:a@b.org> <file:///w/Index.md> <file:///w/Plan.md>"_qs,
         u"<mailto:a@b.org> <file:///w/Index.md> <file:///w/Goals.md>"_qs},
        {u"note moves"_qs, notes3, u"A/Note.md"_qs, u"C/Note.md"_qs, u"A/Note.md"_qs,
         u"<!-- [plain](https://example.com/a/b) --> <mailto:a@b.org> [x](./../B/X.md)"_qs,
         u"<!-- [plain](https://example.com/a/b) --> <mailto:a@b.org> [x](./../B/X.md)"_qs},
        {u"note moves"_qs, notes3, u"A/Note.md"_qs, u"C/D/Note.md"_qs, u"A/Note.md"_qs,
         u"<!-- [plain](https://example.com/a/b) --> [x](<../B/X.md>)"_qs,
         u"<!-- [plain](https://example.com/a/b) --> [x](<../../B/X.md>)"_qs},
        // A link by path without extension follows the note like one with it.
        {u"rename"_qs, plan, p, g, u"Index.md"_qs, u"[[Projects/Plan]] [[projects/plan#Q3|x]]"_qs,
         u"[[Goals]] [[Goals#Q3|x]]"_qs},
        {u"folder"_qs, folder, u"Projects"_qs, u"Archive/Projects"_qs, u"Index.md"_qs, u"[[Projects/Plan]]"_qs,
         u"[[Archive/Projects/Plan.md]]"_qs},
        // A name no wiki link can carry: the link becomes a Markdown link
        // that still reaches the note.
        {u"named A|B"_qs, plan, p, u"Projects/A|B.md"_qs, u"Projects/Plan.md"_qs, u"[[Plan.md]] [me](Plan.md)"_qs,
         u"[A|B.md](A%7CB.md) [me](A%7CB.md)"_qs},
        {u"named [x"_qs, plan, p, u"Projects/[x.md"_qs, u"Index.md"_qs, u"[[Plan|a \\ b]] [[Projects/Plan.md]]"_qs,
         u"[a \\\\ b](Projects/%5Bx.md) [\\[x](Projects/%5Bx.md)"_qs},
        {u"named ^y"_qs, plan, p, u"Projects/^y.md"_qs, u"Index.md"_qs, u"[[Plan#Two words]]"_qs,
         u"[\\^y#Two words](Projects/%5Ey.md#Two%20words)"_qs},
        // A heading after a name ending in "]" would be read as a tag.
        {u"named Goal [x]"_qs, final_, u"Plan.md"_qs, u"Goal [x].md"_qs, u"Index.md"_qs,
         u"[[Plan]] and [[Plan#Sec]]"_qs, u"[[Goal [x]]] and [Goal \\[x\\]](Goal%20%5Bx%5D.md#Sec)"_qs},
        // Balanced brackets are carried whole, also by path.
        {u"folder of [x]"_qs, folder, u"Projects"_qs, u"A [x] (1)"_qs, u"Index.md"_qs, u"[[Projects/Plan.md]]"_qs,
         u"[[A [x] (1)/Plan.md]]"_qs},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE((c.scene + u": "_qs + c.text).toStdString());
        const auto files = notes(root, c.files);
        // Both the note and the file list describe the workspace before the move; rewriting works
        // out the new places itself. For the note moved from A to C/D, ../B/X.md must become
        // ../../B/X.md, because the same file is now seen from one folder deeper.
        const auto rewrite = WorkspaceLinks::rewriting(c.text, note(root, c.noteAt), files, at(c.from), at(c.to),
                                                       Platform::FileURL(root));
        EXPECT_EQ(rewrite.text, c.expected);
        // No rewritten link may leave a "#" where the tag scanner would take it for a tag.
        EXPECT_EQ(MarkdownEngine::MarkdownTagScanner::names(rewrite.text), QStringList());
        // A single rewrite has no history; the chain is filled in by the caller, as in
        // CaretsThroughChainedRewrites.
        EXPECT_TRUE(rewrite.preceding.isEmpty());
        // When nothing needs to change there must be no edits at all, not edits that put back the
        // same text.
        if (c.text == c.expected) {
            EXPECT_TRUE(rewrite.edits.isEmpty());
        }
    }
}

// Renamed by hand to names that hold link syntax, from a plain name and
// again from a name with brackets: every form keeps its kind, heading and
// label where a wiki link can carry the name; where none can, it becomes a
// Markdown link showing the new name (an embed a link, never a picture).
TEST(ReferenceRewriting, RenamedToNamesHoldingLinkSyntax)
{
    // One form per line, with {} for the name: plain, heading, alias, heading with alias, embed,
    // and a Markdown link. Results are compared line by line, so the order here is the order of
    // each expected list.
    const QString forms = u"[[{}]]\n[[{}#H]]\n[[{}|a]]\n[[{}#H|a]]\n![[{}]]\n[t]({}.md)"_qs;
    // Fills the forms with a name. The Markdown line gets the percent-encoded spelling, the wiki
    // lines the name as it is. It builds the starting text, and also the expected lines for names
    // that a wiki link can carry in every form.
    const auto linesFor = [&](const QString& name, const QString& encoded) {
        QStringList lines = forms.split(u'\n');
        for (QString& line : lines)
            line.replace(u"{}"_qs, line.startsWith(u"[t]"_qs) ? encoded : name);
        return lines;
    };
    struct Case {
        QString name;
        QStringList expected; // one line per form
    };
    // Names fall into three groups: carried in every form, carried except before a heading, and
    // not carried at all. Where a Markdown link takes over, its label is the alias if there is
    // one, otherwise the name with its heading, and brackets in it are escaped. For "C# Tips" the
    // heading form becomes [C# Tips#H](C%23%20Tips.md#H): the "#" of the name is encoded, the one
    // that starts the heading is not.
    const QList<Case> cases = {
        // A heading's "#" after the closing ")" or "]" would read as a tag.
        {u"Q&A [draft] (v2)"_qs,
         {u"[[Q&A [draft] (v2)]]"_qs, u"[Q&A \\[draft\\] (v2)](Q&A%20%5Bdraft%5D%20%28v2%29.md#H)"_qs,
          u"[[Q&A [draft] (v2)|a]]"_qs, u"[a](Q&A%20%5Bdraft%5D%20%28v2%29.md#H)"_qs, u"![[Q&A [draft] (v2)]]"_qs,
          u"[t](Q&A%20%5Bdraft%5D%20%28v2%29.md)"_qs}},
        {u"Goal [x]"_qs,
         {u"[[Goal [x]]]"_qs, u"[Goal \\[x\\]](Goal%20%5Bx%5D.md#H)"_qs, u"[[Goal [x]|a]]"_qs,
          u"[a](Goal%20%5Bx%5D.md#H)"_qs, u"![[Goal [x]]]"_qs, u"[t](Goal%20%5Bx%5D.md)"_qs}},
        {u"[x] Goal"_qs, linesFor(u"[x] Goal"_qs, u"%5Bx%5D%20Goal"_qs)},
        {u"a]]b]"_qs,
         {u"[a\\]\\]b\\]](a%5D%5Db%5D.md)"_qs, u"[a\\]\\]b\\]](a%5D%5Db%5D.md#H)"_qs,
          u"[a](a%5D%5Db%5D.md)"_qs, u"[a](a%5D%5Db%5D.md#H)"_qs, u"[a\\]\\]b\\]](a%5D%5Db%5D.md)"_qs,
          u"[t](a%5D%5Db%5D.md)"_qs}},
        {u"Plain Name"_qs, linesFor(u"Plain Name"_qs, u"Plain%20Name"_qs)},
        {u"C# Tips"_qs,
         {u"[C# Tips](C%23%20Tips.md)"_qs, u"[C# Tips#H](C%23%20Tips.md#H)"_qs, u"[a](C%23%20Tips.md)"_qs,
          u"[a](C%23%20Tips.md#H)"_qs, u"[C# Tips](C%23%20Tips.md)"_qs, u"[t](C%23%20Tips.md)"_qs}},
        {u"a|b"_qs,
         {u"[a|b](a%7Cb.md)"_qs, u"[a|b#H](a%7Cb.md#H)"_qs, u"[a](a%7Cb.md)"_qs, u"[a](a%7Cb.md#H)"_qs,
          u"[a|b](a%7Cb.md)"_qs, u"[t](a%7Cb.md)"_qs}},
        {u"x]]y"_qs,
         {u"[x\\]\\]y](x%5D%5Dy.md)"_qs, u"[x\\]\\]y#H](x%5D%5Dy.md#H)"_qs, u"[a](x%5D%5Dy.md)"_qs,
          u"[a](x%5D%5Dy.md#H)"_qs, u"[x\\]\\]y](x%5D%5Dy.md)"_qs, u"[t](x%5D%5Dy.md)"_qs}},
        {u"^y"_qs,
         {u"[\\^y](%5Ey.md)"_qs, u"[\\^y#H](%5Ey.md#H)"_qs, u"[a](%5Ey.md)"_qs, u"[a](%5Ey.md#H)"_qs,
          u"[\\^y](%5Ey.md)"_qs, u"[t](%5Ey.md)"_qs}},
    };
    struct Start {
        QString name, encoded;
    };
    // The second name holds brackets but ends in "v2", so its heading forms do not run into the
    // tag rule for names ending in a bracket.
    const QList<Start> starts = {{u"Target"_qs, u"Target"_qs},
                                 {u"Q&A [draft] v2"_qs, u"Q&A%20%5Bdraft%5D%20v2"_qs}};
    for (const Start& start : starts) {
        // Both files share a folder, so the Markdown form needs just the file name, with no folder
        // steps.
        const auto files = notes(root, {u"Hand/"_qs + start.name + u".md"_qs, u"Hand/LinkerA.md"_qs});
        const QString text = linesFor(start.name, start.encoded).join(u'\n');
        for (const Case& c : cases) {
            // Renaming a note to its own name is no move and would leave nothing to check.
            if (c.name == start.name)
                continue;
            SCOPED_TRACE((start.name + u" -> "_qs + c.name).toStdString());
            const Platform::FileURL renamed = at(u"Hand/"_qs + c.name + u".md"_qs);
            const auto rewrite = WorkspaceLinks::rewriting(text, files[1], files, files[0].url, renamed,
                                                           Platform::FileURL(root));
            EXPECT_EQ(rewrite.text.split(u'\n'), c.expected);
            // The workspace after the rename, in the same order as before, so index 1 is still the
            // note that holds the links.
            const auto moved = QList<WorkspaceFile>{WorkspaceFile::make(renamed, Platform::FileURL(root)), files[1]};
            EXPECT_EQ(MarkdownEngine::MarkdownTagScanner::names(rewrite.text), QStringList());
            const auto before = WorkspaceLinks::references(text);
            const auto after = WorkspaceLinks::references(rewrite.text);
            // The loop pairs links by index, so it must not run when a link was lost or a new one
            // appeared.
            ASSERT_EQ(after.size(), before.size());
            for (qsizetype i = 0; i < after.size(); ++i) {
                SCOPED_TRACE(after[i].destination.toStdString());
                // Comparing with the optional result also fails when the link resolves to nothing.
                EXPECT_EQ(WorkspaceLinks::resolve(after[i], moved[1], moved), renamed);
                // An embed can stay one only if a wiki link can carry the new name; otherwise it
                // turns into an ordinary link.
                if (before[i].kind == Kind::embed && WorkspaceLinks::isWikiLinkable(c.name)) {
                    EXPECT_EQ(after[i].kind, Kind::embed);
                }
                // Checked for every link, because a "!" left in front of a new Markdown link would
                // make it an image.
                EXPECT_NE(after[i].kind, Kind::image);
            }
        }
    }
}

TEST(ReferenceRewriting, NamesAWikiLinkCarries)
{
    // A name is refused when part of it would be read as syntax: "#" starts a heading, "|" an
    // alias, and a leading "^" or "=" makes the brackets no link. Brackets are fine when balanced.
    // Padded names are refused because spaces at the ends are dropped on reading, so the name
    // would not come back whole. The answer is about the bare name alone: "Goal [x]" is carried,
    // yet with a heading it still becomes a Markdown link.
    const QList<std::pair<QString, bool>> cases = {
        {u"Plain Name"_qs, true},  {u"Q&A [draft] (v2)"_qs, true}, {u"[x]"_qs, true},
        {u"a [b] [c]"_qs, true},   {u"C# Tips"_qs, false},          {u"a|b"_qs, false},
        {u"x]]y"_qs, false},       {u"a]b"_qs, false},              {u"a [b"_qs, false},
        {u"^y"_qs, false},         {u"=f"_qs, false},               {u"a\nb"_qs, false},
        {u" padded"_qs, false},    {u""_qs, false},                {u"Ünïcode 名前 ǅ-2"_qs, true},
        {u"zq|pipe"_qs, false},    {u"tab\t"_qs, false},           {u"a - b"_qs, true},
    };
    for (const auto& [name, carried] : cases)
        EXPECT_EQ(WorkspaceLinks::isWikiLinkable(name), carried) << name.toStdString();
}

// Names of words (letters, digits, marks, inner spaces and hyphens) are
// taken as linkable without a parse: the parser must agree, for a link and
// for an embed.
TEST(ReferenceRewriting, NamesOfWordsReadBackWhole)
{
    // The accented e appears both as one character and as a letter with a combining mark, and
    // there are a letter and a digit from other scripts, so the rule is tried beyond ASCII.
    const QList<QString> pieces = {u"a"_qs, u"Z"_qs, u"7"_qs, u"\u00E9"_qs, u"e\u0301"_qs, u"\u540D"_qs,
                                   u"\u0663"_qs, u" "_qs, u"-"_qs, u"--"_qs};
    QRandomGenerator random(20261217);
    for (int round = 0; round < 400; ++round) {
        QString name;
        const int length = 1 + int(random.bounded(6));
        for (int i = 0; i < length; ++i)
            name += pieces[random.bounded(int(pieces.size()))];
        // Padding is refused by rule, so it is removed first; a name made of spaces alone ends up
        // empty and is skipped.
        name = name.trimmed();
        // The check runs one way: what isWikiLinkable accepts must parse back. Names it refuses
        // prove nothing here.
        if (name.isEmpty() || !WorkspaceLinks::isWikiLinkable(name))
            continue;
        for (const Kind kind : {Kind::wiki, Kind::embed}) {
            const QString written = (kind == Kind::embed ? u"![["_qs : u"[["_qs) + name + u"]]"_qs;
            const auto found = WorkspaceLinks::references(written);
            ASSERT_EQ(found.size(), 1) << written.toStdString();
            EXPECT_EQ(found[0].kind, kind) << written.toStdString();
            // The destination is split once more into name and heading, and the whole name must
            // come back with no heading cut from it.
            const auto target = WikiLinks::target(found[0].destination);
            ASSERT_TRUE(target.has_value()) << written.toStdString();
            EXPECT_EQ(target->name, name);
            EXPECT_FALSE(target->heading.has_value());
        }
    }
}

TEST(ReferenceRewriting, RelocationPrefixesAndApplying)
{
    // The old folder is given with a trailing slash, which must be gone from the stored path;
    // otherwise the folder itself would not match its own prefix.
    const auto relocation = WorkspaceLinks::Relocation::make(at(u"Projects/"_qs), at(u"Archive/Projects"_qs));
    EXPECT_EQ(relocation.old.path(), u"/w/Projects"_qs);
    EXPECT_EQ(relocation.prefixes.first(), u"/w/Projects"_qs);
    // The part below the old folder is kept and put under the new one, and the folder itself maps
    // to the new path. A match must end at a path separator and agree in case, so Projectsx and
    // projects both stay where they are.
    EXPECT_EQ(relocation.applying(at(u"Projects/a/b.md"_qs)).path(), u"/w/Archive/Projects/a/b.md"_qs);
    EXPECT_EQ(relocation.applying(at(u"Projects"_qs)).path(), u"/w/Archive/Projects"_qs);
    EXPECT_EQ(relocation.applying(at(u"Projectsx/b.md"_qs)).path(), u"/w/Projectsx/b.md"_qs);
    EXPECT_EQ(relocation.applying(at(u"projects/b.md"_qs)).path(), u"/w/projects/b.md"_qs);
    EXPECT_EQ(WorkspaceLinks::movedURL(at(u"Projects/x.md"_qs), at(u"Projects"_qs), at(u"P"_qs)).path(),
              u"/w/P/x.md"_qs);
}

TEST(ReferenceRewriting, OverlappingAndOutsideEditsAreNeverApplied)
{
    // References handed in by a caller that do not fit this text.
    const QString text = u"[[Plan]] tail"_qs;
    const auto files = notes(root, {u"Plan.md"_qs, u"Index.md"_qs});
    // The text is 13 units long with the name at 2 to 6. The second range, 1 to 5, overlaps the
    // first, and the third starts inside the text but would end at 51.
    QList<WorkspaceLinks::Reference> references = {
        {Kind::wiki, u"Plan"_qs, {0, 8}, Platform::TextRange{2, 4}},
        {Kind::wiki, u"Plan"_qs, {0, 8}, Platform::TextRange{1, 4}},   // overlaps the first
        {Kind::wiki, u"Plan"_qs, {0, 8}, Platform::TextRange{11, 40}}, // reaches past the end
    };
    const auto rewrite = WorkspaceLinks::rewriting(text, files[1], files, at(u"Plan.md"_qs), at(u"Goals.md"_qs),
                                                   Platform::FileURL(root), std::nullopt, references);
    // Ranges that do not fit are dropped one by one; the good edit is still made, so one bad
    // reference does not spoil the rewrite.
    ASSERT_EQ(rewrite.edits.size(), 1);
    EXPECT_EQ(rewrite.edits[0].range, (Platform::TextRange{2, 4}));
    EXPECT_EQ(rewrite.text, u"[[Goals]] tail"_qs);
}

TEST(ReferenceRewriting, CaretsThroughChainedRewrites)
{
    const auto files = notes(root, {u"Plan.md"_qs, u"Index.md"_qs});
    const QString text = u"ab [[Plan]] cd"_qs; // "Plan" at 5..9
    const auto first = WorkspaceLinks::rewriting(text, files[1], files, at(u"Plan.md"_qs), at(u"Goals.md"_qs),
                                                 Platform::FileURL(root));
    ASSERT_EQ(first.text, u"ab [[Goals]] cd"_qs);
    const auto moved = notes(root, {u"Goals.md"_qs, u"Index.md"_qs});
    // The second rewrite starts from the text and the file list that the first one left behind, as
    // two renames in a row would.
    auto second = WorkspaceLinks::rewriting(first.text, moved[1], moved, at(u"Goals.md"_qs),
                                            at(u"Big Goals Ahead.md"_qs), Platform::FileURL(root));
    ASSERT_EQ(second.text, u"ab [[Big Goals Ahead]] cd"_qs);
    // Linking the first rewrite makes carets of the second start from the original text. Without
    // it, 12 would be taken as an offset in the text after the first rename and give 22 instead of
    // 23.
    second.preceding = {first};

    struct Caret {
        qsizetype before, afterFirst, afterBoth;
    };
    // The name starts at 5 and grows from 4 to 5 and then to 15 units. Offset 12 lies after it, so
    // it becomes 13 and then 23. Offset 9 is the old end, 4 units into the name, and keeps that
    // distance both times. The text is 14 units long, so 99 counts as 14.
    const QList<Caret> carets = {
        {0, 0, 0},    // before every edit
        {5, 5, 5},    // at the start of the name
        {7, 7, 7},    // inside: keeps its distance
        {9, 9, 9},    // at the end of "Plan": 4 into "Goals", 4 into the next name
        {12, 13, 23}, // after: shifted by both changes in length
        {14, 15, 25}, // the end
        {99, 15, 25}, // beyond the end: clamped
    };
    for (const Caret& c : carets) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(first.caret(c.before), c.afterFirst);
        EXPECT_EQ(second.caret(c.before), c.afterBoth);
    }
    // A longer name shortened: a caret at its old end is cut to the new one.
    const auto back = WorkspaceLinks::rewriting(second.text, note(root, u"Index.md"_qs),
                                                notes(root, {u"Big Goals Ahead.md"_qs, u"Index.md"_qs}),
                                                at(u"Big Goals Ahead.md"_qs), at(u"G.md"_qs), Platform::FileURL(root));
    ASSERT_EQ(back.text, u"ab [[G]] cd"_qs);
    // The old name covers 5 to 20, so the caret is 15 units into it; the new name has one unit,
    // which leaves 5 + 1 = 6.
    EXPECT_EQ(back.caret(20), 6);
}

// --- Random workspaces and moves ---

struct Scene {
    // Paths relative to the root. The moved item is either one of the files or a folder that holds
    // some of them.
    QStringList files;
    QString from, to; // relative to the root
};

QString encodedPath(const QString& path)
{
    // The slash is exempt, so folders stay separate parts. "A/Note (1).md" becomes
    // "A/Note%20%281%29.md", which needs no angle brackets in a Markdown link.
    return QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

// Path from a folder to a file: one ".." for each folder to leave, then the rest of the target.
// From A/B to A/Plan.md the shared part is A, so the result is ../Plan.md.
QString relative(const QString& fromFolder, const QString& toPath)
{
    // Splitting an empty string gives one empty part, which would count as a folder to leave and
    // add a wrong "..", so the root becomes an empty list.
    QStringList a = fromFolder.isEmpty() ? QStringList() : fromFolder.split(u'/');
    const QStringList b = toPath.split(u'/');
    qsizetype common = 0;
    // The last part of the target is never counted as shared, so the file name always remains in
    // the result.
    while (common < a.size() && common < b.size() - 1 && a[common] == b[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < a.size(); ++i)
        parts.append(u".."_qs);
    for (qsizetype i = common; i < b.size(); ++i)
        parts.append(b[i]);
    return parts.join(u'/');
}

// One link to `target` from a note in `fromFolder`, in a form picked at random.
QString linkTo(QRandomGenerator& random, const WorkspaceFile& target, const QString& fromFolder, int& definition,
               QString& definitions)
{
    const QString rel = relative(fromFolder, target.relativePath);
    // Draws 0 to 10, so the default branch stands for 10, the image form. The forms mix names,
    // paths, relative, absolute and reference-style links, since each is rewritten by different
    // rules.
    switch (random.bounded(11)) {
    case 0:
        return u"[["_qs + target.name + u"]]"_qs;
    case 1:
        return u"[["_qs + target.name + u"#Part|alias]]"_qs;
    case 2:
        return u"![["_qs + target.name + u"]]"_qs;
    case 3:
        return u"[["_qs + target.url.lastPathComponent() + u"]]"_qs;
    case 4:
        return u"[["_qs + target.relativePath + u"]]"_qs;
    case 5:
        return u"[l]("_qs + encodedPath(rel) + u")"_qs;
    case 6:
        // Left unencoded: inside angle brackets the spaces and parentheses of the random names are
        // allowed.
        return u"[l](<"_qs + rel + u">)"_qs;
    case 7:
        return u"[l]("_qs + encodedPath(target.url.path()) + u"#frag)"_qs;
    case 8:
        return u"[l]("_qs + target.url.toQUrl().toString(QUrl::FullyEncoded) + u")"_qs;
    case 9: {
        // The counter belongs to the caller and rises with each use, so labels are unique within a
        // note: d1, d2 and so on.
        const QString label = u"d"_qs + QString::number(++definition);
        // Definitions are collected for the end of the note. The leading line break leaves a blank
        // line before each one, because a definition cannot interrupt a paragraph.
        definitions += u"\n["_qs + label + u"]: <"_qs + rel + u">\n"_qs;
        return u"[l]["_qs + label + u"]"_qs;
    }
    default:
        return u"![i]("_qs + encodedPath(rel) + u")"_qs;
    }
}

Scene randomScene(QRandomGenerator& random)
{
    // Chosen to be awkward: nested folders, spaces, accents, parentheses, a folder name that
    // begins like another, and Plan beside plan, which differ only in case.
    const QStringList folders = {u""_qs, u"A"_qs, u"A/B"_qs, u"C d"_qs, u"É"_qs, u"A/B (2)"_qs};
    const QStringList names = {u"Plan"_qs, u"Note (1)"_qs, u"Café"_qs, u"x y"_qs, u"Z"_qs, u"plan"_qs};
    Scene scene;
    const int count = 3 + random.bounded(6);
    // Duplicates are drawn again. Six folders and six names give 36 paths and at most 8 are
    // needed, so the loop finds enough.
    while (scene.files.size() < count) {
        const QString folder = folders[random.bounded(folders.size())];
        const QString path
            = (folder.isEmpty() ? QString() : folder + u'/') + names[random.bounded(names.size())] + u".md"_qs;
        if (!scene.files.contains(path))
            scene.files.append(path);
    }
    // Move a note or a folder that holds notes, to a place nothing occupies.
    for (;;) {
        if (random.bounded(2) == 0) {
            scene.from = scene.files[random.bounded(scene.files.size())];
        } else {
            // Index 0 is the root, which cannot be moved, so the draw starts at 1.
            const QString folder = folders[1 + random.bounded(folders.size() - 1)];
            // The slash matters: without it, A/B would seem to hold the notes of "A/B (2)". A
            // folder without notes is drawn again.
            if (std::none_of(scene.files.begin(), scene.files.end(),
                             [&](const QString& f) { return f.startsWith(folder + u'/'); }))
                continue;
            scene.from = folder;
        }
        const bool isNote = scene.from.endsWith(u".md"_qs);
        const QString folder = folders[random.bounded(folders.size())];
        // A moved note gets a new name as well, so links by name need rewriting too, not just
        // links by path.
        const QString name = isNote ? names[random.bounded(names.size())] + u" moved.md"_qs
                                    : u"Folder "_qs + QString::number(random.bounded(3));
        scene.to = (folder.isEmpty() ? QString() : folder + u'/') + name;
        // A folder cannot move into itself; such a draw starts over, source included.
        if (scene.to == scene.from || scene.to.startsWith(scene.from + u'/'))
            continue;
        // A place is taken when a file has that path or lies below it, so a move never merges two
        // folders.
        const bool taken = std::any_of(scene.files.begin(), scene.files.end(), [&](const QString& f) {
            return f == scene.to || f.startsWith(scene.to + u'/');
        });
        if (!taken)
            return scene;
    }
}

TEST(ReferenceRewriting, RandomWorkspacesKeepEveryLinkReachingItsFile)
{
    QRandomGenerator random(6104);
    int checkedLinks = 0;
    for (int round = 0; round < 400; ++round) {
        const Scene scene = randomScene(random);
        const auto files = notes(root, scene.files);
        const auto relocation = WorkspaceLinks::Relocation::make(at(scene.from), at(scene.to));
        QList<WorkspaceFile> moved;
        // Built in the same order as the files, so index n is the same note before and after the
        // move.
        for (const WorkspaceFile& file : files)
            moved.append(WorkspaceFile::make(relocation.applying(file.url), Platform::FileURL(root)));

        for (qsizetype n = 0; n < files.size(); ++n) {
            const WorkspaceFile& source = files[n];
            int definition = 0;
            QString definitions;
            QString text = u"# Title\n\n"_qs;
            const int links = 1 + random.bounded(6);
            for (int i = 0; i < links; ++i) {
                // Each line also carries a web link ending in Plan.md and a link to a note that
                // does not exist; both must come through unchanged.
                text += u"Line "_qs + QString::number(i) + u' '
                        + linkTo(random, files[random.bounded(files.size())], source.folder, definition, definitions)
                        + u" [web](https://example.com/Plan.md) [[Missing note]]\n"_qs;
            }
            text += definitions;

            SCOPED_TRACE((scene.from + u" -> "_qs + scene.to + u" in "_qs + source.relativePath + u"\n"_qs + text)
                             .toStdString());
            const auto rewrite
                = WorkspaceLinks::rewriting(text, source, files, at(scene.from), at(scene.to), Platform::FileURL(root));
            const auto before = WorkspaceLinks::references(text);
            const auto after = WorkspaceLinks::references(rewrite.text);
            ASSERT_EQ(before.size(), after.size());
            // Only destination ranges change.
            for (const auto& edit : rewrite.edits) {
                // Each edit must cover exactly one of the destination ranges found before, so
                // labels, headings of the note and plain text cannot have been touched.
                EXPECT_TRUE(std::any_of(before.begin(), before.end(),
                                        [&](const auto& r) { return r.destinationRange == edit.range; }));
            }
            // The note that holds the links may be the moved one, so its new links are resolved
            // from its new place.
            const WorkspaceFile& sourceAfter = moved[n];
            for (qsizetype i = 0; i < before.size(); ++i) {
                // None of the names drawn here forces a wiki link to become a Markdown link, so
                // each link must keep its kind.
                ASSERT_EQ(before[i].kind, after[i].kind);
                // What the link reached before the move is the measure, not the file it was made
                // for: with a Plan in two folders, [[Plan]] may reach the other one.
                const auto reached = WorkspaceLinks::resolve(before[i], source, files);
                const bool isNote = reached && std::any_of(files.begin(), files.end(), [&](const WorkspaceFile& f) {
                                        return f.url == *reached;
                                    });
                // A link that reached no listed note has no file to follow; for the two fixed
                // links the destination must be unchanged.
                if (!isNote) {
                    if (before[i].destination.startsWith(u"https:"_qs) || before[i].destination == u"Missing note"_qs) {
                        EXPECT_EQ(before[i].destination, after[i].destination);
                    }
                    continue;
                }
                const auto reachedAfter = WorkspaceLinks::resolve(after[i], sourceAfter, moved);
                ASSERT_TRUE(reachedAfter) << after[i].destination.toStdString();
                // Applying the relocation leaves files outside the move as they are, so one
                // comparison covers both moved and unmoved targets.
                EXPECT_EQ(reachedAfter->path(), relocation.applying(*reached).path())
                    << before[i].destination.toStdString() << " became " << after[i].destination.toStdString();
                ++checkedLinks;
            }
        }
    }
    // Guards against passing with nothing checked, for instance if parsing stopped finding links
    // and the inner loop ran empty.
    EXPECT_GT(checkedLinks, 2000);
}

} // namespace
