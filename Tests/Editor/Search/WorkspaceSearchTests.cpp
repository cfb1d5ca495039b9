/*
 * Runs the workspace search end to end on real notes in a temporary folder. Names and texts are
 * tested against the query, text matches become hits grouped by line and by file, and folders are
 * ranked apart. The tests pin the order of files, the limit and its truncation flag, the preview
 * window, invalid expressions, the flat result form and cancellation. One test compares the lines
 * found with those of ripgrep when that is installed. Calls through the fixture's search helper
 * fill in defaults and never cancel.
 */
#include <Editor/Search/WorkspaceSearch.h>

#include "Editor/Links/LinksTestSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <set>

using namespace Editor;
using Platform::TextRange;

namespace {

// A real workspace in a temporary folder; notes are written as given.
class SearchTest : public ::testing::Test {
protected:
    WorkspaceFile write(const QString& relativePath, const QString& text)
    {
        LinksTest::writeFile(root() + u'/' + relativePath, text.toUtf8());
        return LinksTest::note(root(), relativePath);
    }
    QString root() const { return folder.path(); }
    WorkspaceFolder workspaceFolder(const QString& relativePath)
    {
        return WorkspaceFolder(Platform::FileURL(root() + u'/' + relativePath), relativePath, 0);
    }
    WorkspaceSearch::Result search(const QString& query, const QList<WorkspaceFile>& files, int limit = 400,
                                   WorkspaceSearchOptions options = {}, const QList<WorkspaceFolder>& folders = {},
                                   const WorkspaceSearch::TextOverrides& contents = {})
    {
        return WorkspaceSearch::search(query, files, folders, contents, options, limit, [] { return false; });
    }
    static QStringList paths(const WorkspaceSearch::Result& result)
    {
        QStringList list;
        for (const auto& file : result.files)
            list << file.file.relativePath;
        return list;
    }
    static QStringList previews(const WorkspaceSearch::FileResult& file)
    {
        QStringList list;
        for (const auto& hit : file.hits)
            list << hit.preview;
        return list;
    }

    // GoogleTest makes a new fixture for each test, so each has its own folder, removed when the
    // fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(SearchTest, NameMatchesComeFirstAndNameHitsStandInForTextHits)
{
    // picture.png is left out of the result although its bytes contain the term. The digits in
    // file9 and file10 are compared by value, which puts 9 first.
    const QList<WorkspaceFile> files = {
        write(u"notes/beta.md"_qs, u"alpha in text\nnothing\n  more Alpha\n"_qs),
        write(u"gamma.md"_qs, u"ALPHA"_qs),
        write(u"Alpha.md"_qs, u"nothing here"_qs),
        write(u"picture.png"_qs, u"alpha"_qs),
        write(u"file10.md"_qs, u"alpha"_qs),
        write(u"file9.md"_qs, u"alpha"_qs),
    };
    const auto result = search(u"  alpha \n"_qs, files);
    EXPECT_EQ(paths(result),
              (QStringList{u"Alpha.md"_qs, u"file9.md"_qs, u"file10.md"_qs, u"gamma.md"_qs, u"notes/beta.md"_qs}));
    EXPECT_EQ(result.hitCount, 6);
    EXPECT_FALSE(result.isTruncated);
    EXPECT_FALSE(result.error);

    const auto& named = result.files[0];
    ASSERT_EQ(named.hits.size(), 1);
    // No line of the text matches, so the name itself becomes the hit, without its extension and
    // without a document range.
    EXPECT_EQ(named.hits[0], (WorkspaceSearch::Hit{0, u"Alpha"_qs, {0, 5}, -1, {{0, 5}}, std::nullopt}));
    EXPECT_EQ(named.nameMatches, QList<TextRange>{TextRange(0, 5)});

    const auto& beta = result.files[4];
    EXPECT_EQ(previews(beta), (QStringList{u"alpha in text"_qs, u"more Alpha"_qs}));
    EXPECT_EQ(beta.hits[1].line, 3);
    EXPECT_EQ(beta.hits[1].id, 29);
    EXPECT_EQ(beta.hits[1].documentRange, TextRange(29, 5));
    EXPECT_EQ(beta.hits[1].match, TextRange(5, 5));

    // Contents only: the name takes no part.
    WorkspaceSearchOptions contents;
    contents.scope = WorkspaceSearchScope::contents;
    EXPECT_FALSE(paths(search(u"alpha"_qs, files, 400, contents)).contains(u"Alpha.md"_qs));
    // Names only: texts are not read, so a note gone from disk is still found by name.
    WorkspaceSearchOptions names;
    names.scope = WorkspaceSearchScope::names;
    const QList<WorkspaceFile> withMissing = files + QList<WorkspaceFile>{LinksTest::note(root(), u"alpha gone.md"_qs)};
    EXPECT_EQ(paths(search(u"alpha"_qs, withMissing, 400, names)), (QStringList{u"alpha gone.md"_qs, u"Alpha.md"_qs}));
}

TEST_F(SearchTest, TermsMayMatchNameAndTextApart)
{
    const QList<WorkspaceFile> files = {write(u"Plan.md"_qs, u"a budget line"_qs), write(u"Other.md"_qs, u"budget"_qs)};
    // Each term has to occur in the name or in the text. Plan.md has plan in its name and budget
    // in its text; Other.md has only budget and is left out.
    const auto result = search(u"plan budget"_qs, files);
    ASSERT_EQ(paths(result), QStringList{u"Plan.md"_qs});
    EXPECT_EQ(previews(result.files[0]), QStringList{u"a budget line"_qs});
    EXPECT_EQ(result.files[0].hits[0].matches, QList<TextRange>{TextRange(2, 6)});
    EXPECT_EQ(result.files[0].nameMatches, QList<TextRange>{TextRange(0, 4)});

    // Unsaved text of an open note is searched in place of the file.
    const WorkspaceSearch::TextOverrides open{{files[1].file().canonicalPath(), u"plan and budget"_qs}};
    // Overrides are keyed by canonical path. With this text Other.md holds both terms but still
    // follows Plan.md, whose name matches.
    EXPECT_EQ(paths(search(u"plan budget"_qs, files, 400, {}, {}, open)), (QStringList{u"Plan.md"_qs, u"Other.md"_qs}));
}

TEST_F(SearchTest, LimitsAndTruncation)
{
    const WorkspaceFile five = write(u"five.md"_qs, u"x\nx\nx\nx\nx\n"_qs);
    const WorkspaceFile another = write(u"six.md"_qs, u"x"_qs);
    struct Case {
        int limit;
        QList<WorkspaceFile> files;
        int hits;
        bool truncated;
    };
    // The flag is set only when a further hit exists beyond the limit: five hits under a limit of
    // 5 are complete, while one more in another note makes the result a cut one. A limit of 0
    // gives no hits and does not count as a cut.
    const QList<Case> cases = {
        {3, {five}, 3, true},          {5, {five}, 5, false},
        {5, {five, another}, 5, true}, {6, {five, another}, 6, false},
        {0, {five}, 0, false},         {std::numeric_limits<int>::max(), {five, another}, 6, false}, // no limit at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        const auto result = search(u"x"_qs, c.files, c.limit);
        EXPECT_EQ(result.hitCount, c.hits);
        EXPECT_EQ(result.isTruncated, c.truncated);
        qsizetype held = 0;
        for (const auto& file : result.files)
            held += file.hits.size();
        EXPECT_EQ(held, c.hits);
    }
    // A cut keeps the notes whose names match.
    const QList<WorkspaceFile> files = {write(u"a.md"_qs, u"term"_qs), write(u"zz term.md"_qs, u"term"_qs)};
    // By path a.md would come first, and it holds the term too.
    EXPECT_EQ(paths(search(u"term"_qs, files, 1)), QStringList{u"zz term.md"_qs});

    EXPECT_TRUE(search(u"   "_qs, {five}).isEmpty());
    WorkspaceSearchOptions regex;
    regex.regularExpression = true;
    // The unclosed group does not compile. The failure comes back in the result's error with the
    // typed text in it, and isEmpty is still true, so a caller has to look at error to tell this
    // from a search without matches.
    const auto failed = search(u"(x"_qs, {five}, 400, regex);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(failed.hitCount, 0);
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(failed.error->contains(u"(x"_qs));
}

TEST_F(SearchTest, Previews)
{
    const QString a100 = QString(100, u'a');
    struct Case {
        const char* what;
        QString line;
        QString query;
        QString preview;
        QList<TextRange> matches;
    };
    // The window starts 45 units before the first match, or at the start of the line, and is up to
    // 140 units long; an ellipsis marks each side that is cut. A match at 100 gives 55 to 195: 45
    // + 6 + 89 units, with the match at 46 after the ellipsis. With an emoji at 54 and 55, a start
    // at 55 would split it, so it moves back to 54 and the match lands at 1 + 2 + 44 = 47.
    const QList<Case> cases = {
        {"a match at column 100 of 300 units",
         a100 + u"needle"_qs + QString(194, u'b'),
         u"needle"_qs,
         u"…"_qs + QString(45, u'a') + u"needle"_qs + QString(89, u'b') + u"…"_qs,
         {{46, 6}}},
        {"a match at column 30 of 100 units",
         QString(30, u'a') + u"needle"_qs + QString(64, u'b'),
         u"needle"_qs,
         QString(30, u'a') + u"needle"_qs + QString(64, u'b'),
         {{30, 6}}},
        {"a tab before the line", u"\t\tsee the needle"_qs, u"needle"_qs, u"see the needle"_qs, {{8, 6}}},
        {"a window start inside a surrogate pair widens to the emoji",
         QString(54, u'x') + u"😀"_qs + QString(44, u'y') + u"needle"_qs,
         u"needle"_qs,
         u"…😀"_qs + QString(44, u'y') + u"needle"_qs,
         {{47, 6}}},
        {"a window start before a combining mark widens to the letter",
         QString(54, u'x') + u"e\u0301"_qs + QString(44, u'y') + u"needle"_qs,
         u"needle"_qs,
         u"…e\u0301"_qs + QString(44, u'y') + u"needle"_qs,
         {{47, 6}}},
        {"three matches, one hit", u"ab ab ab"_qs, u"ab"_qs, u"ab ab ab"_qs, {{0, 2}, {3, 2}, {6, 2}}},
        {"overlapping terms merge", u"xabcdx"_qs, u"abc bcd"_qs, u"xabcdx"_qs, {{1, 4}}},
        {"a match inside a grapheme is left out", u"e\u0301 e"_qs, u"\u0301"_qs, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = search(c.query, {write(u"note.md"_qs, u"first\n"_qs + c.line + u"\nlast\n"_qs)});
        if (c.matches.isEmpty()) {
            EXPECT_TRUE(result.isEmpty());
            continue;
        }
        ASSERT_EQ(result.files.size(), 1);
        ASSERT_EQ(result.files[0].hits.size(), 1);
        const auto& hit = result.files[0].hits[0];
        EXPECT_EQ(hit.line, 2);
        EXPECT_EQ(hit.preview, c.preview);
        EXPECT_EQ(hit.matches, c.matches);
        EXPECT_EQ(hit.match, c.matches.first());
    }

    // Every line end of the platform counts; no hit on a last empty line.
    const auto lines = search(u"x"_qs, {write(u"lines.md"_qs, u"a\r\nb\u2028x\rx\n"_qs)});
    ASSERT_EQ(lines.files.size(), 1);
    EXPECT_EQ(lines.files[0].hits.size(), 2);
    EXPECT_EQ(lines.files[0].hits[0].line, 3);
    EXPECT_EQ(lines.files[0].hits[1].line, 4);
}

TEST_F(SearchTest, FoldersRankByHowTheNameMatches)
{
    QList<WorkspaceFolder> folders
        = {workspaceFolder(u"my pro"_qs), workspaceFolder(u"projects"_qs), workspaceFolder(u"deep/pro"_qs),
           workspaceFolder(u"pro"_qs), workspaceFolder(u"other"_qs)};
    // Exact names come first, then names that start with the query, then the one that has it
    // further inside. Only the last part of the path is the name, so deep/pro is exact.
    auto result = search(u"pro"_qs, {}, 400, {}, folders);
    QStringList order;
    for (const auto& found : result.folders)
        order << found.folder.relativePath;
    EXPECT_EQ(order, (QStringList{u"pro"_qs, u"deep/pro"_qs, u"projects"_qs, u"my pro"_qs}));
    EXPECT_EQ(result.folders[3].nameMatches, QList<TextRange>{TextRange(3, 3)});
    EXPECT_EQ(result.hitCount, 0);

    for (int index = 0; index < 61; ++index)
        folders.append(workspaceFolder(u"pro "_qs + QString::number(index)));
    // There are now 65 matching folders. The hit limit of 1 does not apply to them; folderLimit
    // does, and reaching it leaves isTruncated unset, just as folders add nothing to hitCount.
    result = search(u"pro"_qs, {}, 1, {}, folders);
    EXPECT_EQ(result.folders.size(), WorkspaceSearch::folderLimit);
    EXPECT_FALSE(result.isTruncated);

    WorkspaceSearchOptions contents;
    contents.scope = WorkspaceSearchScope::contents;
    EXPECT_TRUE(search(u"pro"_qs, {}, 400, contents, folders).folders.isEmpty());
}

TEST_F(SearchTest, HitBuildersAndTheFlatForm)
{
    const auto expression = *Platform::Regex::compile(u"o");
    // The last two arguments are the most hits to return and the first id. Here each match is its
    // own hit, so "ooo" has three and is cut to 2, whereas search gathers the matches of a line
    // into one hit.
    const auto hits = WorkspaceSearch::hits(expression, u"one\n two"_qs, 10, 7);
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].id, 7);
    EXPECT_EQ(hits[1].id, 8);
    EXPECT_EQ(hits[1].preview, u"two"_qs);
    EXPECT_EQ(hits[1].match, TextRange(2, 1));
    EXPECT_EQ(WorkspaceSearch::hits(expression, u"ooo"_qs, 2, 0).size(), 2);
    EXPECT_TRUE(WorkspaceSearch::hits(expression, u""_qs, 2, 0).isEmpty());

    const WorkspaceFile note = write(u"sub/Flat.md"_qs, QString(120, u'.') + u"\nflat\n"_qs);
    const WorkspaceFile named = write(u"flat name.md"_qs, u"none"_qs);
    const auto flat = WorkspaceSearch::search(u"flat"_qs, {note.file(), named.file()}, {}, 10);
    ASSERT_EQ(flat.size(), 2);
    // Both names match; the file name is the relative path, so "Flat.md" comes after "flat name.md".
    EXPECT_EQ(flat[0].lineNumber, 0);
    EXPECT_EQ(flat[0].line, u"flat name"_qs);
    EXPECT_EQ(flat[0].documentOffset, 0);
    EXPECT_EQ(flat[1].lineNumber, 2);
    EXPECT_EQ(flat[1].documentOffset, 121);
    EXPECT_EQ(flat[1].id(), note.file().canonicalPath() + u"#121"_qs);
    WorkspaceSearchOptions regex;
    regex.regularExpression = true;
    // This form returns a plain list, so a query that does not compile looks the same as one that
    // finds nothing.
    EXPECT_TRUE(WorkspaceSearch::search(u"("_qs, {note.file()}, regex, 10).isEmpty());
}

// For ASCII literal terms over LF-only notes, the (note, line) pairs found
// without a limit equal those ripgrep finds with -n -i -F.
TEST_F(SearchTest, LinesFoundEqualRipgrepsForLiteralTerms)
{
    const QString rg = QStandardPaths::findExecutable(u"rg"_qs);
    if (rg.isEmpty())
        GTEST_SKIP() << "ripgrep is not installed";
    // Several words hold characters that have a meaning in regular expressions. About a third are
    // joined to the next without a space, so terms such as d$5 can occur across two words.
    const QStringList words = {u"alpha"_qs,     u"Beta"_qs, u"GAMMA"_qs,  u"a.b"_qs, u"x+y"_qs, u"(c)"_qs,
                               u"tab\there"_qs, u"kelp"_qs, u"stress"_qs, u"[x]"_qs, u"$5"_qs,  u"word"_qs};
    QRandomGenerator random(21);
    QList<WorkspaceFile> files;
    for (int note = 0; note < 40; ++note) {
        QString text;
        const int lines = int(random.bounded(1, 30));
        for (int line = 0; line < lines; ++line) {
            const int count = int(random.bounded(0, 8));
            for (int word = 0; word < count; ++word)
                text += words[random.bounded(words.size())] + (random.bounded(3) == 0 ? QString() : u" "_qs);
            text += u'\n';
        }
        if (random.bounded(2) == 0)
            text.chop(1);
        files.append(
            write(u"dir"_qs + QString::number(note % 4) + u"/note "_qs + QString::number(note) + u".md"_qs, text));
    }
    WorkspaceSearchOptions options;
    // Name hits belong to no line of the text, so ripgrep has no counterpart for them. Without
    // exactPhrase, "a beta" would be split into two terms.
    options.scope = WorkspaceSearchScope::contents;
    options.exactPhrase = true;
    const QStringList terms
        = {u"alpha"_qs, u"beta"_qs, u"Gamma"_qs, u"a.b"_qs, u"x+y"_qs,    u"(c)"_qs, u"lph"_qs,   u"tab\th"_qs,
           u"kelp"_qs,  u"ss"_qs,   u"[x]"_qs,   u"$5"_qs,  u"a beta"_qs, u"d$5"_qs, u"absent"_qs};
    for (const QString& term : terms) {
        SCOPED_TRACE(term.toStdString());
        std::set<std::pair<QString, int>> ours;
        for (const auto& file : search(term, files, 1 << 30, options).files) {
            for (const auto& hit : file.hits)
                ours.insert({file.file.relativePath, hit.line});
        }
        QProcess process;
        process.setWorkingDirectory(root());
        process.start(
            rg, {u"-n"_qs, u"-i"_qs, u"-F"_qs, u"--no-heading"_qs, u"--with-filename"_qs, u"-e"_qs, term, u"."_qs});
        ASSERT_TRUE(process.waitForFinished(30000));
        // A set, since ripgrep searches files in parallel and prints them in no fixed order.
        std::set<std::pair<QString, int>> theirs;
        for (const QString& line :
             QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            // A line of output looks like ./dir1/note 5.md:3:text. The paths written above contain
            // no colon, so the first two parts are path and line number; mid(2) removes the
            // leading "./".
            const QStringList parts = line.split(u':');
            ASSERT_GE(parts.size(), 3);
            theirs.insert({parts[0].mid(2), parts[1].toInt()});
        }
        EXPECT_EQ(ours, theirs);
        // Two empty sets would also be equal, so each term but absent has to be found.
        if (term != u"absent") {
            EXPECT_FALSE(ours.empty());
        }
    }
}

// A typed expression that backtracks without end on one long line stops
// when the search is cancelled, and gives the empty result.
TEST_F(SearchTest, CancellingStopsARunawayExpression)
{
    // The nested + allows exponentially many ways to split the run of a, and the ! after it makes
    // them all fail at $. a.md can match quickly, but the final comparison wants that finding
    // dropped too.
    const QList<WorkspaceFile> files
        = {write(u"a.md"_qs, u"aa\n"_qs), write(u"long.md"_qs, QString(100000, u'a') + u"!\n"_qs)};
    WorkspaceSearchOptions regex;
    regex.regularExpression = true;
    std::atomic<bool> cancelled = false;
    // std::launch::async is needed because a deferred task would not start under wait_for. The
    // task uses the locals above by reference; they outlive it because the future, declared after
    // them, is destroyed first and its destructor waits for the task to end.
    auto running = std::async(std::launch::async, [&] {
        return WorkspaceSearch::search(u"(a+)+$"_qs, files, {}, {}, regex, 400, [&] { return cancelled.load(); });
    });
    // Still running after a while: only cancellation can end it.
    ASSERT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    cancelled = true;
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto result = running.get();
    EXPECT_EQ(result, WorkspaceSearch::Result());
}

} // namespace
