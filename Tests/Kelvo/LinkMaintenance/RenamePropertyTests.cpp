// Any note of a generated folder renamed by any road (the rename sheet, its
// first line, a move in the sidebar): once the passes are done, every note
// holds its old bytes except link destinations that pointed at what moved.
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceFixture.h"

#include <Editor/Links/UriReference.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/NoteTitle.h>

#include <QtCore/QRandomGenerator>

#include <map>

using namespace KelvoLinkTest;
using Editor::WorkspaceFile;
namespace WorkspaceLinks = Editor::WorkspaceLinks;

namespace {

// The empty string stands for the workspace root. The nested "A/B" makes relative links that climb
// with "..", and the space in "C d" forces a link destination to be percent-encoded or put in
// angle brackets.
const QStringList folders = {QString(), QStringLiteral("A"), QStringLiteral("A/B"), QStringLiteral("C d")};
// Four folders and seven names can give the same name in several folders, and "Plan" beside "plan"
// differs in case alone, so a wiki link by name can have more than one candidate. The dot in
// "Highlight.js" can be mistaken for the start of a file extension.
const QStringList names
    = {QStringLiteral("Plan"), QStringLiteral("Café"),  QStringLiteral("x y"),         QStringLiteral("Note (1)"),
       QStringLiteral("plan"), QStringLiteral("Index"), QStringLiteral("Highlight.js")};
// The last four hold what a wiki link reads as its own syntax: a first
// line gives a file name without them, and a name given by hand turns the
// wiki links that reach the note into Markdown links where no wiki link
// carries it ("[x]", balanced, is carried).
const QStringList newNames = {QStringLiteral("Highlight.js Lib"),
                              QStringLiteral("Our Plan (final)"),
                              QStringLiteral("Zürich notes"),
                              QStringLiteral("Renamed"),
                              QStringLiteral("C#"),
                              QStringLiteral("A|B"),
                              QStringLiteral("[x]"),
                              QStringLiteral("^y")};

// Text that holds no reference, or references to nothing in the folder.
const QStringList noise = {
    QStringLiteral("<!-- [plain](https://example.com/a/b) -->"),
    QStringLiteral("<https://example.com/Plan.md> <mailto:a@b.org>"),
    QStringLiteral("`[[Plan]]` and [web](https://example.com/x) [[Missing note]]"),
    QStringLiteral("é ✓ $x$ plain words"),
    QStringLiteral("\n```\n[l](Plan.md) [[Plan]]\n```\n"),
};

// Drops the leading folders both paths share, climbs out of what is left of fromFolder, then walks
// down to the target. From "A/B" to "A/Plan.md" one folder is shared, so the result is
// "../Plan.md".
QString relative(const QString& fromFolder, const QString& toPath)
{
    // Splitting an empty string gives one empty part, which would add a ".." to each link written
    // from the root.
    const QStringList a = fromFolder.isEmpty() ? QStringList() : fromFolder.split(u'/');
    const QStringList b = toPath.split(u'/');
    qsizetype common = 0;
    // The bound b.size() - 1 keeps the file name out of the comparison, so at least that part is
    // left to write.
    while (common < a.size() && common < b.size() - 1 && a[common] == b[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < a.size(); ++i)
        parts.append(QStringLiteral(".."));
    for (qsizetype i = common; i < b.size(); ++i)
        parts.append(b[i]);
    return parts.join(u'/');
}

// Writes a link to the target in one of ten forms, picked with equal odds. The wiki forms name the
// target by name, file name or path from the root; the Markdown forms use a path relative to
// fromFolder or an absolute one. The last form also appends to definitions, which the caller must
// put into the same note.
QString linkTo(QRandomGenerator& random, const WorkspaceFile& target, const QString& fromFolder, QString& definitions)
{
    const QString rel = relative(fromFolder, target.relativePath);
    switch (random.bounded(10)) {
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
        return u"[l]("_qs + WorkspaceLinks::percentEncodedPath(rel) + u")"_qs;
    case 6:
        // Angle brackets let the destination hold spaces as they are, so this form is not
        // percent-encoded.
        return u"[l](<"_qs + rel + u">)"_qs;
    case 7:
        return u"[l](./"_qs + WorkspaceLinks::percentEncodedPath(rel) + u"#frag)"_qs;
    case 8:
        return u"[l]("_qs + WorkspaceLinks::percentEncodedPath(target.url.path()) + u"?v=1)"_qs;
    default: {
        // The length of the definitions so far serves as a number that grows with each one, so
        // labels do not repeat within a note. The first is d0; after "[d0]: <Plan.md>" with its
        // two line breaks, 17 characters, the next is d17.
        const QString label = u"d"_qs + QString::number(definitions.size());
        definitions += u"\n["_qs + label + u"]: <"_qs + rel + u">\n"_qs;
        return u"[l]["_qs + label + u"]"_qs;
    }
    }
}

bool isWiki(const WorkspaceLinks::Reference& reference)
{
    return reference.kind == WorkspaceLinks::Kind::wiki || reference.kind == WorkspaceLinks::Kind::embed;
}

// The part of a reference that may change: its destination, or from its
// first "[" on (an embed's "!" with it) when a wiki link became a Markdown
// link.
std::optional<Platform::TextRange> changeable(const QString& text, const WorkspaceLinks::Reference& reference,
                                              bool converted)
{
    // This is empty for a reference without a destination, and skeleton() then leaves that
    // reference's text in place to be compared.
    if (!converted)
        return reference.destinationRange;
    // The search gives the same start whether or not the range takes in the "!". For "![[Plan]]"
    // at offset 4 the bracket is at 5, and the step back gives 4. A converted reference is no
    // longer an embed in the new text, so a "!" left before it there would show up as a difference
    // between the skeletons.
    qsizetype open = text.indexOf(u'[', reference.range.location);
    if (reference.kind == WorkspaceLinks::Kind::embed && open > 0 && text[open - 1] == u'!')
        --open;
    return Platform::TextRange::fromBounds(open, reference.range.end());
}

// The text outside the changeable ranges, one U+0001 in place of each.
QString skeleton(const QString& text, const QList<WorkspaceLinks::Reference>& references, const QList<bool>& converted)
{
    QList<Platform::TextRange> ranges;
    // A range reported by several references is taken once. A repeat would add a second mark and
    // give mid() a negative length below.
    for (qsizetype i = 0; i < references.size(); ++i)
        if (const auto range = changeable(text, references[i], converted[i]); range && !ranges.contains(*range))
            ranges.append(*range);
    // The copy loop moves forward through the text, so it needs the ranges in ascending order.
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.location < b.location; });
    QString result;
    qsizetype at = 0;
    for (const auto& range : ranges) {
        result += text.mid(at, range.location - at) + QChar(1);
        at = range.end();
    }
    return result + text.mid(at);
}

// A reference without a destination gives a null string, which compares equal to an empty one.
QString destinationText(const QString& text, const WorkspaceLinks::Reference& reference)
{
    return reference.destinationRange
               ? text.mid(reference.destinationRange->location, reference.destinationRange->length)
               : QString();
}

// Supplies the steps of one round: generate() invents the notes as text in memory, records() turns
// their paths into the entries that resolve() searches, and rename() carries out the change and
// reports where the note should now lie.
class RenamePropertyTest : public LinkMaintenanceTest {
protected:
    // The test casts a random number from 0 to 3 to this type, so a new road needs a larger bound
    // there as well as a case in rename().
    enum class Road { renameSheet, renameSheetWhileOpen, firstLine, sidebarMove };

    // Every note's text by its path relative to the workspace root.
    std::map<QString, QString> generate(QRandomGenerator& random)
    {
        QStringList paths;
        const int count = 6 + random.bounded(6);
        // Draws until there are 6 to 11 different paths. There are 28 combinations of folder and
        // name, so repeated draws cannot keep the loop from ending.
        while (paths.size() < count) {
            const QString folder = folders[random.bounded(folders.size())];
            const QString path
                = (folder.isEmpty() ? QString() : folder + u'/') + names[random.bounded(names.size())] + u".md"_qs;
            if (!paths.contains(path))
                paths.append(path);
        }
        // The entries are made from the paths alone, before the test has written any of these
        // notes, because a link must be able to name a note that comes later.
        const QList<WorkspaceFile> files = records(paths);
        std::map<QString, QString> texts;
        for (const WorkspaceFile& file : files) {
            QString text = u"# "_qs + file.name + u"\n\n"_qs;
            QString definitions;
            const int lines = 2 + random.bounded(6);
            for (int line = 0; line < lines; ++line) {
                // Each line puts a link on both sides of a piece of noise, and the target may be
                // the note itself. About a third of the lines end in CRLF, so one note can mix
                // line endings, and a pass that evened them out would fail the skeleton
                // comparison.
                text += linkTo(random, files[random.bounded(files.size())], file.folder, definitions) + u' '
                        + noise[random.bounded(noise.size())] + u' '
                        + linkTo(random, files[random.bounded(files.size())], file.folder, definitions)
                        + (random.bounded(3) == 0 ? u"\r\n"_qs : u"\n"_qs);
            }
            // Definitions go after the body, which keeps them out of the lines that use them.
            texts[file.relativePath] = text + definitions;
        }
        return texts;
    }

    // Keeps the order of the paths, so an index into the path list also fits the result. The URLs
    // are standardized, and the test standardizes noteURL(from) too before it compares it with a
    // resolved target.
    QList<WorkspaceFile> records(const QStringList& paths) const
    {
        QList<WorkspaceFile> files;
        for (const QString& path : paths)
            files.append(WorkspaceFile::make(noteURL(path).standardized(), root()));
        return files;
    }

    // Renames `from` by the road; gives its new relative path.
    QString rename(Road road, const QString& from, const QString& newName, const QString& oldText)
    {
        const QString folder = from.contains(u'/') ? from.left(from.lastIndexOf(u'/')) : QString();
        // A first line names the file with what a file name made from it holds.
        const QString fileName = road == Road::firstLine ? *Editor::NoteTitle::fileName(newName, u"md"_qs) : newName;
        // The name made from the first line comes without its extension, so all roads add it here.
        // Each entry of newNames must yield a file name, since the optional above is dereferenced
        // unchecked.
        const QString to = (folder.isEmpty() ? QString() : folder + u'/') + fileName + u".md"_qs;
        switch (road) {
        case Road::renameSheetWhileOpen:
            // With the note open first, the same rename has to deal with a live document as well
            // as the file.
            EXPECT_TRUE(state->open(noteURL(from), true));
            [[fallthrough]];
        case Road::renameSheet:
            EXPECT_TRUE(state->rename(noteURL(from), newName));
            return to;
        case Road::firstLine: {
            Kelvo::OpenDocument* document = state->open(noteURL(from), true);
            EXPECT_TRUE(document);
            if (!document)
                return from;
            // Replaces the heading and keeps everything from the first line break on. generate()
            // ends each heading with that break.
            document->setText(u"# "_qs + newName + oldText.mid(oldText.indexOf(u'\n')));
            // No rename is asked for on this road: saving the changed first line is what has to
            // move the file.
            EXPECT_TRUE(state->save(document, false));
            return to;
        }
        case Road::sidebarMove: {
            const QString into = u"E/F"_qs; // a folder of its own: no name there is taken
            // The folder is made directly on disk, so the workspace is rescanned before it is
            // asked to move a note there.
            QDir().mkpath(notePath(into));
            state->workspace().rescan();
            EXPECT_TRUE(state->move(noteURL(from), noteURL(into)));
            state->linkMaintenance().finishMovesInFlight();
            // A move keeps the file name and ignores newName: "A/Plan.md" becomes "E/F/Plan.md".
            return into + u'/' + from.section(u'/', -1);
        }
        }
        return from;
    }
};

// Each of the 32 rounds builds a new folder, changes one note by a random road, runs the passes,
// then compares every note with its old text in two ways: what lies outside the links, and what
// each link reaches.
TEST_F(RenamePropertyTest, ARenameChangesOnlyTheDestinationsThatPointAtWhatMoved)
{
    // The fixed seed repeats the same numbers on each run. All rounds share the generator, so one
    // more or one fewer draw anywhere changes every round after it.
    QRandomGenerator random(41);
    int checked = 0;
    for (int round = 0; round < 32; ++round) {
        make(false);
        // Clears the workspace folder so that it holds the generated notes and nothing else.
        QDir(notePath({})).removeRecursively();
        const std::map<QString, QString> before = generate(random);
        QStringList paths;
        for (const auto& [path, text] : before) {
            put(path, text.toUtf8());
            paths.append(path);
        }
        openWorkspace();

        const QString from = paths[random.bounded(paths.size())];
        const Road road = Road(random.bounded(4));
        const QString newName = newNames[random.bounded(newNames.size())];
        SCOPED_TRACE(("round " + QString::number(round) + ": " + from + " by road " + QString::number(int(road))
                      + " as " + newName)
                         .toStdString());
        const QString to = rename(road, from, newName, before.at(from));
        ASSERT_TRUE(exists(to));
        // Stops as soon as nothing is pending. Work still left after four passes fails the
        // assertion below.
        for (int pass = 0; pass < 4 && !state->linkMaintenance().pendingLinkRelocations().isEmpty(); ++pass)
            runPass();
        ASSERT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
        ASSERT_TRUE(state->documentsController().closeAll());

        const auto relocation = WorkspaceLinks::Relocation::make(noteURL(from), noteURL(to));
        const QList<WorkspaceFile> oldFiles = records(paths);
        QStringList newPaths = paths;
        // Replaced in place, so index n means the same note in paths, newPaths, oldFiles and
        // newFiles.
        newPaths[paths.indexOf(from)] = to;
        const QList<WorkspaceFile> newFiles = records(newPaths);
        // The three renaming roads also leave the new name as the note's heading; a move to
        // another folder keeps both name and heading.
        const bool headingFollows = road != Road::sidebarMove;
        const bool changedFolder = road == Road::sidebarMove;

        for (qsizetype n = 0; n < paths.size(); ++n) {
            const bool isMoved = paths[n] == from;
            QString old = before.at(paths[n]);
            // Puts the expected heading into the old text, so that the comparison below is left
            // with differences in links.
            if (isMoved && headingFollows)
                old = u"# "_qs + newName + old.mid(old.indexOf(u'\n'));
            const QString now = text(newPaths[n]);
            SCOPED_TRACE(("note " + paths[n] + "\n" + old + "\nnow\n" + now).toStdString());
            const auto oldReferences = WorkspaceLinks::references(old);
            const auto newReferences = WorkspaceLinks::references(now);
            // The loops below pair references by index, which holds only while both texts have
            // equally many.
            ASSERT_EQ(oldReferences.size(), newReferences.size());
            QList<bool> converted;
            for (qsizetype i = 0; i < oldReferences.size(); ++i) {
                converted.append(isWiki(oldReferences[i]) && !isWiki(newReferences[i]));
                // Only a name no wiki link can carry turns a wiki link into a Markdown link.
                if (converted.last()) {
                    EXPECT_FALSE(WorkspaceLinks::isWikiLinkable(newFiles[paths.indexOf(from)].name));
                    EXPECT_EQ(newReferences[i].kind, WorkspaceLinks::Kind::markdown);
                }
            }
            EXPECT_EQ(skeleton(old, oldReferences, converted), skeleton(now, newReferences, converted))
                << "a byte outside a destination";
            for (qsizetype i = 0; i < oldReferences.size(); ++i) {
                // Works out what the old link reached in the old folder. toNote is true when that
                // was a generated note, which leaves out web addresses and missing notes.
                const auto target = WorkspaceLinks::resolve(oldReferences[i], oldFiles[n], oldFiles);
                const bool toNote = target
                                    && std::any_of(oldFiles.begin(), oldFiles.end(),
                                                   [&](const WorkspaceFile& f) { return f.url == *target; });
                const auto expected = target ? std::optional(relocation.applying(*target)) : std::nullopt;
                // Asks where the old link would lead if it were left as it was. A new name can
                // change which note a name finds, even for a link to a note that stayed put.
                const auto unchangedReaches = WorkspaceLinks::resolve(oldReferences[i], newFiles[n], newFiles);
                // A link may change for three reasons: it pointed at the moved note, it stands in
                // a note that changed folder, or left alone it would miss its target. Being
                // affected permits a new destination but does not demand one.
                const bool affected = (target && *target == noteURL(from).standardized()) || (isMoved && changedFolder)
                                      || (toNote && unchangedReaches != expected);
                if (!affected) {
                    EXPECT_EQ(destinationText(old, oldReferences[i]), destinationText(now, newReferences[i]));
                }
                if (toNote) {
                    // Whatever its text is now, the link has to reach the same note as before, at
                    // its new place if that note moved.
                    EXPECT_EQ(WorkspaceLinks::resolve(newReferences[i], newFiles[n], newFiles), expected)
                        << qPrintable(destinationText(now, newReferences[i]));
                    ++checked;
                }
            }
        }
    }
    // Guards against a run that checks next to nothing. The smallest run has 32 rounds of 6 notes
    // with 2 lines of 2 links, 768 links, and many of them must resolve to a note.
    EXPECT_GT(checked, 300);
}

} // namespace

namespace {

// Changes the heading and saves, twice, and expects the file name and both kinds of link in twelve
// notes to follow there and back.
TEST_F(RenamePropertyTest, AFirstLineRenameByAnotherPathAndItsUndoTakeEveryLinkAlong)
{
    // One link goes by name and one by path, so the pass has to rewrite both forms within one
    // line.
    const QByteArray linking = "See [[Highlight.js]] and [lib](Highlight.js.md).\n";
    put(QStringLiteral("Highlight.js.md"), "# Highlight.js\n\nA library.\n");
    for (int index = 0; index < 12; ++index)
        put(QStringLiteral("Note %1.md").arg(index), linking);
    // The folder opened through a symbolic link, the note by its real path,
    // as a launch with both paths does.
    ASSERT_TRUE(QFile::link(notePath({}), path(QStringLiteral("Link"))));
    state->openWorkspace(url(QStringLiteral("Link")));
    Kelvo::OpenDocument* document = state->open(noteURL(QStringLiteral("Highlight.js.md")), true);
    ASSERT_TRUE(document);
    const QString typed = QStringLiteral("# Highlight.js Lib\n\nA library.\n");

    document->setText(typed);
    ASSERT_TRUE(state->save(document, false));
    runPass();
    EXPECT_TRUE(exists(QStringLiteral("Highlight.js Lib.md")));
    EXPECT_FALSE(exists(QStringLiteral("Highlight.js.md")));
    // The wiki link takes the new name with its space as it is, while the Markdown destination
    // needs the space as %20.
    for (int index = 0; index < 12; ++index)
        EXPECT_EQ(text(QStringLiteral("Note %1.md").arg(index)),
                  QStringLiteral("See [[Highlight.js Lib]] and [lib](Highlight.js%20Lib.md).\n"));
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());

    // Undo: the first line comes back, and the name and the links follow it.
    document->setText(QStringLiteral("# Highlight.js\n\nA library.\n"));
    // The document opened before the first rename is used again, so it must have followed its file
    // to the new name.
    ASSERT_TRUE(state->save(document, false));
    runPass();
    EXPECT_TRUE(exists(QStringLiteral("Highlight.js.md")));
    EXPECT_FALSE(exists(QStringLiteral("Highlight.js Lib.md")));
    // Compares raw bytes: after the undo the notes must be exactly what was first written, with no
    // trace of the encoded space.
    for (int index = 0; index < 12; ++index)
        EXPECT_EQ(bytes(QStringLiteral("Note %1.md").arg(index)), linking);
    EXPECT_TRUE(state->linkMaintenance().pendingLinkRelocations().isEmpty());
    EXPECT_EQ(state->statusLine().pendingReferenceFiles(), 0);
}

} // namespace
