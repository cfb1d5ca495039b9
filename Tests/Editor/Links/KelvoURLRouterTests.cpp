#include "Editor/Links/LinksTestSupport.h"

#include <Editor/Links/KelvoURLRouter.h>

#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Editor;
using namespace Editor::KelvoURLCommands;

namespace {

// Both stages give this text: route() inside an Invalid command and resolve() as its error, so one
// constant serves both comparisons.
const QString leaves = u"The path is not allowed to leave the workspace."_qs;
const QString control = u"The path in the link holds a control character."_qs;

// Turns a command into text for failure messages. The last branch takes whatever the earlier ones
// did not, so a new alternative in the variant would print as graph until it gets a branch of its
// own.
QString describe(const KelvoURLCommand& command)
{
    // An absent value prints as a dash and a present one in quotes, so the two can be told apart
    // in a message even when the present text is empty.
    const auto optional = [](const std::optional<QString>& text) { return text ? u'"' + *text + u'"' : u"-"_qs; };
    return std::visit(
        [&](const auto& value) -> QString {
            using Case = std::decay_t<decltype(value)>;
            // The branches must be chosen at compile time, because each one reads members that the
            // other alternatives do not have. Case is decayed first, as value is a const reference
            // and would match none of the plain types.
            if constexpr (std::is_same_v<Case, Open>)
                return u"open("_qs + value.path + u", "_qs + optional(value.heading) + u')';
            else if constexpr (std::is_same_v<Case, OpenName>)
                return u"openName("_qs + value.name + u", "_qs + optional(value.heading) + u')';
            else if constexpr (std::is_same_v<Case, NewNote>)
                return u"new("_qs + optional(value.title) + u", "_qs + optional(value.folder) + u", "_qs
                       + optional(value.content) + u", "_qs + optional(value.template_) + u')';
            else if constexpr (std::is_same_v<Case, Search>)
                return u"search("_qs + value.query + u')';
            else if constexpr (std::is_same_v<Case, Tag>)
                return u"tag("_qs + value.name + u')';
            else if constexpr (std::is_same_v<Case, Unknown>)
                return u"unknown("_qs + value.action + u')';
            else if constexpr (std::is_same_v<Case, Invalid>)
                return u"invalid("_qs + value.reason + u')';
            else if constexpr (std::is_same_v<Case, Daily>)
                return u"daily"_qs;
            else
                return u"graph"_qs;
        },
        command);
}

struct RouteCase {
    QString link;
    KelvoURLCommand expected;
};

// Each row is compared as a whole command, so a wrong alternative, a wrong field and a wrong
// reason all fail. No workspace is involved: an absolute open path passes here and is judged later
// by resolve(), while an absolute folder is refused at once.
TEST(KelvoURLRouter, RoutesEachLinkToItsCommand)
{
    // Some rows show an order of work. In "a+b%2Bc" the plus becomes a space before the escapes
    // are decoded, giving "a b+c"; the other way round both pluses would be lost. In
    // "query=&query=x" the first value counts although it is empty, so the query is missing. A
    // blank path, as in "path=%20&name=Plan", counts as absent and the name is used. Only a whole
    // ".." component leaves the workspace: "a/../b.md" is refused, though it would end inside,
    // while "a/..b.md" is an ordinary name.
    const QList<RouteCase> cases = {
        {u"KELVO://Daily"_qs, Daily{}},
        {u"  \n kelvo://daily \t\n"_qs, Daily{}},
        {u"kelvo:daily"_qs, Invalid{u"Not a kelvo:// link."_qs}},
        {u"other://daily"_qs, Invalid{u"Not a kelvo:// link."_qs}},
        {u"kelvo://"_qs, Invalid{u"The link has no action."_qs}},
        {u"kelvo:///?query=x"_qs, Invalid{u"The link has no action."_qs}},
        {u"kelvo:///open/?path=a.md"_qs, Open{u"a.md"_qs, {}}},
        {u"kelvo://open/extra"_qs, Unknown{u"open/extra"_qs}},
        {u"kelvo://Open%20Sesame"_qs, Unknown{u"Open Sesame"_qs}},
        {u"kelvo://open?path=Projects//Plan.md&heading=Goals#top"_qs, Open{u"Projects/Plan.md"_qs, u"Goals"_qs}},
        {u"kelvo://open?path=/Users/me/n.md"_qs, Open{u"/Users/me/n.md"_qs, {}}},
        {u"kelvo://new?folder=/tmp"_qs, Invalid{leaves}},
        {u"kelvo://open?path=../x.md"_qs, Invalid{leaves}},
        {u"kelvo://open?path=a/../b.md"_qs, Invalid{leaves}},
        {u"kelvo://open?path=a/..b.md"_qs, Open{u"a/..b.md"_qs, {}}},
        {u"kelvo://open?path=./a/.../b.md"_qs, Open{u"./a/.../b.md"_qs, {}}},
        {u"kelvo://open?path=%20&name=Plan"_qs, OpenName{u"Plan"_qs, {}}},
        {u"kelvo://open?name=Plan&path=a.md"_qs, Open{u"a.md"_qs, {}}},
        {u"kelvo://open?heading=Goals"_qs, Invalid{u"The open link needs a path or a name."_qs}},
        {u"kelvo://search?query=a+b%2Bc"_qs, Search{u"a b+c"_qs}},
        {u"kelvo://search?query=&query=x"_qs, Invalid{u"The search link needs a query."_qs}},
        {u"kelvo://search?QUERY=x"_qs, Search{u"x"_qs}},
        {u"kelvo://search?&&=skipped&query"_qs, Invalid{u"The search link needs a query."_qs}},
        {u"kelvo://search?query=a=b"_qs, Search{u"a=b"_qs}},
        {u"kelvo://tag?name=C#sharp"_qs, Tag{u"C"_qs}},
        {u"kelvo://tag"_qs, Invalid{u"The tag link needs a name."_qs}},
        {u"kelvo://search?query=100%"_qs, Search{u"100%"_qs}},
        {u"kelvo://search?query=%FF+x"_qs, Search{u"%FF x"_qs}}, // escapes that are not UTF-8
        {u"kelvo://search?query=%C3%A9t%C3%A9"_qs, Search{u"été"_qs}},
        {u"kelvo://new?template=Templates//Daily.md&folder=Journal/"_qs,
         NewNote{{}, u"Journal"_qs, {}, u"Templates//Daily.md"_qs}},
        {u"kelvo://new?template=../t.md"_qs, Invalid{leaves}},
        {u"kelvo://new?content=%0Ahello%0A"_qs, NewNote{{}, {}, u"hello"_qs, {}}},
        {u"kelvo://new?title=%20A%20"_qs, NewNote{u"A"_qs, {}, {}, {}}},
        {u"kelvo://graph?x=1"_qs, Graph{}},
        {u"kelvo://daily?path=../x"_qs, Daily{}},
        // A control character is refused for what it is; with a ".." beside
        // it, the path still leaves.
        {u"kelvo://open?path=x/..%00"_qs, Invalid{leaves}},
        {u"kelvo://open?path=Alpha.md%00.txt"_qs, Invalid{control}},
        {u"kelvo://open?path=a%0Ab.md"_qs, Invalid{control}},
        {u"kelvo://open?path=a%7Fb.md"_qs, Invalid{control}},
        {u"kelvo://open?path=%2Fn%C2%85.md"_qs, Invalid{control}},
        {u"kelvo://new?folder=In%00box"_qs, Invalid{control}},
        {u"kelvo://new?folder=%2Ftmp%00"_qs, Invalid{leaves}},
        {u"kelvo://new?template=T%01.md"_qs, Invalid{control}},
        // Canonically equivalent texts are one command.
        {u"kelvo://tag?name=e%CC%81"_qs, Tag{u"\u00E9"_qs}},
    };
    for (const RouteCase& c : cases) {
        // The checks below share one source line for the whole table, so the trace is what tells
        // which link failed.
        SCOPED_TRACE(c.link.toStdString());
        const KelvoURLCommand routed = KelvoURLRouter::route(c.link);
        EXPECT_EQ(routed, c.expected) << describe(routed).toStdString();
    }
}

TEST(KelvoURLRouter, CommandsCompareEveryPayload)
{
    // An absent heading and a present one are different commands, whatever the present text is.
    EXPECT_NE(KelvoURLCommand(Open{u"a"_qs, {}}), KelvoURLCommand(Open{u"a"_qs, u""_qs}));
    // The same text in another alternative is another command: a path is not a name.
    EXPECT_NE(KelvoURLCommand(Open{u"a"_qs, {}}), KelvoURLCommand(OpenName{u"a"_qs, {}}));
    // The same text sits once in the template and once in the folder, so a comparison that skipped
    // either field or mixed them up would show here.
    EXPECT_NE(KelvoURLCommand(NewNote{{}, {}, {}, u"t"_qs}), KelvoURLCommand(NewNote{{}, u"t"_qs, {}, {}}));
    // Daily and Graph carry no payload, so equality rests on the alternative alone.
    EXPECT_EQ(KelvoURLCommand(Daily{}), KelvoURLCommand(Daily{}));
    EXPECT_NE(KelvoURLCommand(Daily{}), KelvoURLCommand(Graph{}));
}

TEST(KelvoURLRouter, RoutesAURLByItsEncodedText)
{
    // The escaped plus must reach the router still escaped. Were the URL decoded first, the bare
    // plus would then be read as a space and the query would become "a b".
    EXPECT_EQ(KelvoURLRouter::route(QUrl(u"kelvo://search?query=a%2Bb"_qs)), KelvoURLCommand(Search{u"a+b"_qs}));
    // Escaped slashes separate components just as plain ones do, so "a%2F..%2Fb" is seen as a, ..
    // and b.
    EXPECT_EQ(KelvoURLRouter::route(QUrl(u"kelvo://open?path=a%2F..%2Fb"_qs)), KelvoURLCommand(Invalid{leaves}));
}

// A workspace with a folder beside it that links inside the workspace lead
// to.
class WorkspaceWithLinksOut : public ::testing::Test {
protected:
    // The files come before the links and the real root comes last, because resolving a path needs
    // the folders to be there. QFile::link takes the target first and the name of the new link
    // second.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The workspace is a subfolder, so that the folder beside it lies in the same temporary
        // tree and is removed with it.
        root = folder.path() + u"/notes"_qs;
        outside = folder.path() + u"/outside"_qs;
        LinksTest::writeFile(root + u"/a.md"_qs, "a");
        LinksTest::writeFile(root + u"/in/b.md"_qs, "b");
        LinksTest::writeFile(outside + u"/secret.md"_qs, "secret");
        // Three ways out through links: a whole folder, a single file, and a file that does not
        // exist. The last one matters because its target cannot be opened to find out where it is,
        // yet creating it would write outside.
        ASSERT_TRUE(QFile::link(outside, root + u"/out"_qs));
        ASSERT_TRUE(QFile::link(outside + u"/secret.md"_qs, root + u"/secret.md"_qs));
        ASSERT_TRUE(QFile::link(outside + u"/missing.md"_qs, root + u"/dangling.md"_qs));
        // The counterpart of the links above: it leads to a folder of the same workspace and has
        // to be accepted.
        ASSERT_TRUE(QFile::link(root + u"/in"_qs, root + u"/inner"_qs));
        // The workspace opened through a link of its own.
        ASSERT_TRUE(QFile::link(root, folder.path() + u"/alias"_qs));
        // The temporary folder may itself be reached through a link, so both sides of the
        // comparison in staysInside() have to be resolved paths.
        realRoot = Platform::FileURL(root).resolvingSymlinks().path();
    }

    // Judges by the file system and not by the spelling of the path. The slash is added before the
    // prefix is compared, since without it a sibling such as "/notes2" would count as inside
    // "/notes".
    bool staysInside(const Platform::FileURL& url) const
    {
        const QString real = url.resolvingSymlinks().path();
        return real == realRoot || real.startsWith(realRoot + u'/');
    }

    QTemporaryDir folder;
    QString root;
    QString outside;
    QString realRoot;
};

// Each link has to fail at one of the two stages. "..%2Fout.md" already comes back from route() as
// Invalid, while "out/new.md" looks harmless as text and is stopped only by resolve(), which must
// follow the folder link even though new.md does not exist.
TEST_F(WorkspaceWithLinksOut, RefusesEveryWayOut)
{
    const QStringList refused = {
        u"kelvo://open?path=.."_qs,
        u"kelvo://open?path=%2E%2E"_qs,
        u"kelvo://open?path=%2e%2E%2Fout.md"_qs,
        u"kelvo://open?path=..%2Fout.md"_qs,
        u"kelvo://open?path=in/..%2F..%2Fx.md"_qs,
        u"kelvo://open?path=x/..%00"_qs,
        u"kelvo://open?path=%00"_qs,
        u"kelvo://open?path=////"_qs,
        u"kelvo://open?path="_qs + outside + u"/secret.md"_qs,
        u"kelvo://open?path=/etc/passwd"_qs,
        u"kelvo://open?path=/"_qs,
        u"kelvo://open?path=out/secret.md"_qs,
        u"kelvo://open?path=out/new.md"_qs,
        u"kelvo://open?path=secret.md"_qs,
        u"kelvo://open?path=dangling.md"_qs,
        u"kelvo://open?path="_qs + root + u"/out/secret.md"_qs,
        u"kelvo://new?folder=out"_qs,
        u"kelvo://new?folder=out/deeper"_qs,
        u"kelvo://new?template=out/secret.md"_qs,
    };
    for (const QString& link : refused) {
        SCOPED_TRACE(link.toStdString());
        const KelvoURLCommand command = KelvoURLRouter::route(link);
        QStringList paths;
        // The command holds a single alternative, so at most one of these two blocks adds paths.
        if (const auto* open = command.as<Open>())
            paths << open->path;
        if (const auto* note = command.as<NewNote>())
            paths << note->folder.value_or(QString()) << note->template_.value_or(QString());
        // A new link that sets only the folder leaves an empty string for the template, and the
        // reverse. Such fillers are dropped, as they stand for no path to check.
        paths.removeAll(QString());
        // With no path left the router itself must have refused the link, and with the same reason
        // resolve() gives.
        if (paths.isEmpty()) {
            EXPECT_EQ(command, KelvoURLCommand(Invalid{leaves})) << describe(command).toStdString();
            continue;
        }
        for (const QString& path : paths) {
            const auto resolved = KelvoURLRouter::resolve(path, Platform::FileURL(root));
            // The streamed text reads the resolved value, which works because gtest evaluates it
            // only when the check fails, that is when there is a value.
            EXPECT_FALSE(resolved.has_value()) << resolved->path().toStdString();
            // The error may be read only when there is no value; after a failed check above there
            // is one.
            if (!resolved) {
                EXPECT_EQ(resolved.error(), leaves);
            }
        }
    }
}

// The counterpart of the refusals, which a resolve() that refused everything would also pass. The
// expected paths are compared as text, so the spelling of the result is fixed too.
TEST_F(WorkspaceWithLinksOut, AcceptsPathsThatStayInside)
{
    const Platform::FileURL held(root);
    // Dot components are dropped: "./in/./b.md" gives "in/b.md" under the root. A link within the
    // workspace keeps its own name, so "inner/b.md" does not turn into "in/b.md". A note that does
    // not exist yet, such as "in/new.md", is accepted as well.
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {u"a.md"_qs, root + u"/a.md"_qs},
        {u"in/b.md"_qs, root + u"/in/b.md"_qs},
        {u"in/new.md"_qs, root + u"/in/new.md"_qs},
        {u"./in/./b.md"_qs, root + u"/in/b.md"_qs},
        {u"inner/b.md"_qs, root + u"/inner/b.md"_qs}, // a link that stays inside
        {root + u"/in/b.md"_qs, root + u"/in/b.md"_qs},
        {root, root},
        // The root spelled through another link is brought under the root as held.
        {folder.path() + u"/alias/in/b.md"_qs, root + u"/in/b.md"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto resolved = KelvoURLRouter::resolve(c.path, held);
        // Stops at the first refusal, since the next line reads the value.
        ASSERT_TRUE(resolved.has_value()) << resolved.error().toStdString();
        EXPECT_EQ(resolved->path(), c.expected);
    }
    // Opened through the alias, the same notes resolve under the alias.
    const auto throughAlias = KelvoURLRouter::resolve(u"in/b.md"_qs, Platform::FileURL(folder.path() + u"/alias"_qs));
    ASSERT_TRUE(throughAlias.has_value());
    EXPECT_EQ(throughAlias->path(), folder.path() + u"/alias/in/b.md"_qs);
    // Without a root there is nothing for a relative path to stand on, so it is refused and not
    // taken from the current directory.
    EXPECT_FALSE(KelvoURLRouter::resolve(u"a.md"_qs, Platform::FileURL()).has_value());
}

// Only an absolute open path naming a folder other than the workspace
// would switch it (and is asked about); the workspace itself, by any
// spelling, files, missing paths and every other command never do.
TEST_F(WorkspaceWithLinksOut, AFolderOtherThanTheWorkspaceIsTheOneSwitch)
{
    // The path is put in unescaped, so it must not hold characters with a meaning in a link, such
    // as & or #.
    const auto link = [](const QString& path) { return u"kelvo://open?path="_qs + path; };
    // The two expectations differ only for spellings of the workspace itself. For "/./" below the
    // root nothing is asked while that workspace is open; with none open the answer is the path
    // with its last slash gone and the dot kept.
    const struct {
        QString link;
        std::optional<QString> withRoot;    // the folder asked about, the workspace open
        std::optional<QString> withoutRoot; // and with none open
    } cases[] = {
        {link(outside), outside, outside},
        {link(root + u"/in"_qs), root + u"/in"_qs, root + u"/in"_qs},
        {link(root + u"/out"_qs), root + u"/out"_qs, root + u"/out"_qs}, // a link to a folder outside
        {link(root), std::nullopt, root},
        {link(root + u"/./"_qs), std::nullopt, root + u"/."_qs},
        {link(folder.path() + u"/alias"_qs), std::nullopt, folder.path() + u"/alias"_qs},
        {link(root + u"/a.md"_qs), std::nullopt, std::nullopt},
        {link(outside + u"/secret.md"_qs), std::nullopt, std::nullopt},
        {link(outside + u"/nothing"_qs), std::nullopt, std::nullopt},
        {link(u"in"_qs), std::nullopt, std::nullopt}, // relative: opened as a note, never a workspace
        {u"kelvo://new?folder=in"_qs, std::nullopt, std::nullopt},
        {u"kelvo://daily"_qs, std::nullopt, std::nullopt},
        {u"kelvo://search?query="_qs + outside, std::nullopt, std::nullopt},
    };
    // Reduces the answer to its path, so that it compares with the optional strings in the table.
    // The parameter hides the fixture's folder of the same name.
    const auto asked = [](const std::optional<Platform::FileURL>& folder) {
        return folder ? std::optional(folder->path()) : std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        const KelvoURLCommand command = KelvoURLRouter::route(c.link);
        EXPECT_EQ(asked(KelvoURLRouter::workspaceSwitch(command, Platform::FileURL(root))), c.withRoot);
        EXPECT_EQ(asked(KelvoURLRouter::workspaceSwitch(command, std::nullopt)), c.withoutRoot);
    }
}

// Random links built from the pieces that matter never crash the router,
// and every path the router and the checked resolution accept stays inside.
TEST_F(WorkspaceWithLinksOut, RandomLinksNeverLeaveTheWorkspace)
{
    const QStringList pieces = {
        u"kelvo://"_qs,  u"KELVO://"_qs,    u"kelvo:"_qs, u"open"_qs, u"new"_qs,   u"search"_qs,  u"tag"_qs,
        u"?"_qs,         u"&"_qs,           u"="_qs,      u"#"_qs,    u"path="_qs, u"folder="_qs, u"template="_qs,
        u"name="_qs,     u"query="_qs,      u".."_qs,     u"."_qs,    u"/"_qs,     u"//"_qs,      u"%2E"_qs,
        u"%2e"_qs,       u"%2F"_qs,         u"%2f"_qs,    u"%00"_qs,  u"%"_qs,     u"%C3"_qs,     u"%A9"_qs,
        u"%ZZ"_qs,       u"+"_qs,           u" "_qs,      u"\n"_qs,   u"out"_qs,   u"in"_qs,      u"inner"_qs,
        u"secret.md"_qs, u"dangling.md"_qs, u"a.md"_qs,   root,       outside,     u"é"_qs,       u"\U0001F600"_qs,
    };
    // The fixed seed gives the same choice of pieces on each run, so a failure can be repeated;
    // only the temporary paths among the pieces differ.
    QRandomGenerator random(20261213);
    qsizetype accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Three links in four start as an open link, because bounded(4) gives 0 to 3 and only 0
        // leaves the text empty. Pieces alone would seldom form a link that gets as far as a path.
        QString link = random.bounded(4) ? u"kelvo://open?path="_qs : QString();
        const int count = 1 + random.bounded(10);
        for (int i = 0; i < count; ++i)
            link += pieces[random.bounded(int(pieces.size()))];
        const KelvoURLCommand command = KelvoURLRouter::route(link);
        QStringList paths;
        if (const auto* open = command.as<Open>())
            paths << open->path;
        if (const auto* note = command.as<NewNote>())
            paths << note->folder.value_or(QString()) << note->template_.value_or(QString());
        for (const QString& path : std::as_const(paths)) {
            if (path.isEmpty())
                continue;
            const auto resolved = KelvoURLRouter::resolve(path, Platform::FileURL(root));
            // A refusal is a fine outcome for a random path; only what is accepted has to be
            // proved inside.
            if (!resolved)
                continue;
            ++accepted;
            // The check follows the links on disk and so does not share the router's own reading
            // of the text. The link is printed, as it is all that is needed to repeat the case.
            ASSERT_TRUE(staysInside(*resolved)) << link.toStdString() << " -> " << resolved->path().toStdString();
            // System calls end a path at a NUL, so a path holding one could name another file than
            // the one checked.
            ASSERT_FALSE(resolved->path().contains(QChar(0)));
        }
    }
    EXPECT_GT(accepted, 100); // the generator reaches the accepting paths too
}

} // namespace
