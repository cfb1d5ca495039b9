// The graph's visibility and sources, and the backlinks side: what the list
// is asked to scan, and unlinked mentions turned into links.

#include "Kelvo/Operations/OperationsFixture.h"
#include "Support/Waiting.h"

#include <Kelvo/Operations/BacklinksScanning.h>

using namespace KelvoOperationsTest;

namespace {

using GraphVisibilityTest = OperationsTest;

// Checks how the app state feeds the graph and the backlinks list, and how linkMention() turns a
// plain mention into a link. The graph tests follow sources from graphSources() into the model and
// watch when it builds, which depends on the graph being visible. The mention tests put a
// RecordingScanner in place of real scanning, so a refresh shows up as a stored request.
// linkMention() checks the recorded place against the note's text, edits the note, then asks for a
// new scan of the target. Builds finish later than the calls that start them, so those tests
// advance time and then wait.
struct RecordingScanner : Kelvo::BacklinksScanning {
    // One call to update(). The files are kept as a count, while the target and the texts are kept
    // whole because tests look inside them.
    struct Request {
        Editor::WorkspaceFile target;
        int files = 0;
        Editor::WikiLinks::TextOverrides texts;
    };
    QList<Request> requests;
    // Stores the request and returns no results, so the tests check what was asked for and not
    // what a scan finds.
    void update(const Editor::WorkspaceFile& target, const QList<Editor::WorkspaceFile>& files,
                const Editor::WikiLinks::TextOverrides& texts) override
    {
        requests.append({target, int(files.size()), texts});
    }
};

class MentionTest : public OperationsTest {
protected:
    // Two notes are named Alpha, one at the top and one in Sub, so a link by bare name is
    // ambiguous and the tests can see which one it reaches. The scanner is set last, which keeps
    // requests made while opening the folder out of its list.
    void SetUp() override
    {
        OperationsTest::SetUp();
        makeFolders({"Notes/Sub"});
        writeNote("Notes/Alpha.md", "# Alpha\n");
        writeNote("Notes/Sub/Alpha.md", "# Alpha elsewhere\n");
        writeNote("Notes/Other.md", "# Other\nI met alpha today, and Alpha again.\n");
        state->openWorkspace(url("Notes"));
        state->setBacklinksScanner(scanner);
    }
    // Takes a path relative to Notes, the open root, and builds the matching absolute URL from it,
    // so the two halves of the file can't disagree.
    Editor::WorkspaceFile file(const QString& relative) const
    {
        return Editor::WorkspaceFile(url("Notes/" + relative), relative);
    }
    // Builds a hit the way a list made from this text would hold it. The search respects letter
    // case and counts occurrences from zero: in the text of Other.md "alpha" gives position 14 and
    // "Alpha" gives 31, both of length 5. The word must occur often enough, since a failed search
    // leaves -1 as the position.
    Editor::WorkspaceSearch::Hit hitAt(const QString& text, const QString& word, int occurrence = 0) const
    {
        qsizetype at = -1;
        for (int found = 0; found <= occurrence; ++found)
            at = text.indexOf(word, at + 1);
        Editor::WorkspaceSearch::Hit hit;
        hit.documentRange = Platform::TextRange{at, word.size()};
        return hit;
    }
    std::shared_ptr<RecordingScanner> scanner = std::make_shared<RecordingScanner>();
    // Must stay equal to what SetUp() writes to Other.md, because positions found in this string
    // are applied to that file.
    const QString other = "# Other\nI met alpha today, and Alpha again.\n";
};

} // namespace

TEST_F(GraphVisibilityTest, SettersTouchTheModelOnlyOnAChange)
{
    // The graph starts hidden, so both calls ask for what is already so. Sources appearing after
    // them would mean that work was done for no change.
    state->setGraphVisible(false);
    state->hideGraph();
    EXPECT_FALSE(state->graph().hasSources()); // nothing refreshed
    EXPECT_FALSE(state->graph().showsGraph());

    state->toggleGraph();
    EXPECT_TRUE(state->graphVisible());
    EXPECT_TRUE(state->graph().showsGraph());
    EXPECT_TRUE(state->graph().hasSources());
    state->hideGraph();
    EXPECT_FALSE(state->graphVisible());
    EXPECT_FALSE(state->graph().showsGraph());

    // A write through the property system takes the same road: the model
    // follows, and the change is announced once.
    int announced = 0;
    QObject::connect(state.get(), &Kelvo::AppState::graphVisibleChanged, [&] { ++announced; });
    ASSERT_TRUE(state->setProperty("graphVisible", true));
    EXPECT_TRUE(state->graphVisible());
    EXPECT_TRUE(state->graph().showsGraph());
    // Writing the value it already has still succeeds as a property write but must not send the
    // signal again, hence the count of one.
    ASSERT_TRUE(state->setProperty("graphVisible", true));
    EXPECT_EQ(announced, 1);
}

TEST_F(GraphVisibilityTest, SourcesAndCentre)
{
    // No folder, no note: an empty root name, still handed over.
    EXPECT_EQ(state->graphSources().rootName, QString());
    EXPECT_EQ(state->graphCentreID(), std::nullopt);
    state->refreshGraph();
    EXPECT_TRUE(state->graph().hasSources());

    makeFolders({"Notes/Sub", "Loose"});
    writeNote("Notes/Sub/Deep.md", "Deep\n");
    writeNote("Loose/Away.md", "Away\n");
    state->openWorkspace(url("Notes"));
    auto* note = state->open(url("Notes/Sub/Deep.md"), true);
    note->setText("Deep, unsaved [[Link]]\n");
    const auto sources = state->graphSources();
    EXPECT_EQ(sources.rootName, QString("Notes"));
    // Away.md is on disk too but lies in Loose, outside the root, so it is not counted.
    EXPECT_EQ(sources.files.size(), 1);
    // The text as typed is handed over under the note's full path, so links not saved yet can
    // enter the graph. The centre, by contrast, is named by its path relative to the root.
    EXPECT_EQ(sources.openDocuments.value(path("Notes/Sub/Deep.md")), QString("Deep, unsaved [[Link]]\n"));
    EXPECT_EQ(state->graphCentreID(), QString("Sub/Deep.md"));

    // A note outside the open folder has no node.
    state->open(url("Loose/Away.md"), true);
    // Opening the loose note leaves Notes as the root, so there is no relative path to name the
    // centre with.
    EXPECT_EQ(state->graphCentreID(), std::nullopt);
    // Activating a note brings the editor back.
    state->setGraphVisible(true);
    state->open(url("Notes/Sub/Deep.md"), true);
    state->activate(state->activeDocument());
    EXPECT_FALSE(state->graphVisible());
}

// Opening a note of a big folder must not build and lay out the whole
// folder's graph while no graph is on screen; showing it builds it at once.
TEST_F(GraphVisibilityTest, OnlyAGraphOnScreenIsBuilt)
{
    makeFolders({"Notes"});
    writeNote("Notes/A.md", "A links [[B]]\n");
    writeNote("Notes/B.md", "B\n");
    state->openWorkspace(url("Notes"));
    auto* note = state->open(url("Notes/A.md"), true);
    note->setText("A links [[B]], typed\n");
    state->refreshGraph();
    // Gives a delayed build time to start, and the posted events are then delivered by hand.
    // Without this, finding no build could simply mean that it was still waiting.
    advance(5);
    QCoreApplication::sendPostedEvents();
    // refreshGraph() hands the sources over even while the graph is hidden; what it holds back is
    // the build.
    EXPECT_TRUE(state->graph().hasSources());
    EXPECT_FALSE(state->graph().isBuilding());
    EXPECT_TRUE(state->graph().data().isEmpty());

    state->setGraphVisible(true);
    advance(Editor::GraphLayoutModel::defaultDebounce);
    // Moving time past the debounce starts the build, but its result arrives later, so the test
    // has to wait for the nodes of A and B.
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return state->graph().data().nodes.size() == 2; }));
}

// A keystroke with no graph on screen gathers no sources (every tag's notes,
// every open note's text) and drops a graph built before; a graph shown
// later is built from the text as typed.
TEST_F(GraphVisibilityTest, AnEditWithNoGraphOnScreenGathersNothing)
{
    makeFolders({"Notes"});
    writeNote("Notes/A.md", "A links [[B]]\n");
    writeNote("Notes/B.md", "B\n");
    writeNote("Notes/C.md", "C\n");
    state->openWorkspace(url("Notes"));
    auto* note = state->open(url("Notes/A.md"), true);
    state->setGraphVisible(true);
    advance(Editor::GraphLayoutModel::defaultDebounce);
    // Three nodes though A links to B alone: a note without links still gets a node.
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return state->graph().data().nodes.size() == 3; }));
    state->setGraphVisible(false);
    ASSERT_FALSE(state->graph().showsGraph());

    note->setText("A links [[B]] and [[C]]\n");
    // Differs from refreshGraph(), which keeps sources for a hidden graph. After an edit the
    // hidden graph lets go of its sources and its data, so stale nodes can't be shown later.
    state->refreshGraphAfterEdit();
    EXPECT_FALSE(state->graph().hasSources());
    EXPECT_TRUE(state->graph().data().isEmpty());

    state->setGraphVisible(true);
    advance(Editor::GraphLayoutModel::defaultDebounce);
    // Two edges, A to B and A to C, prove that the sources were gathered anew from the edited
    // text; the earlier text would give one.
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return state->graph().data().edges.size() == 2; }));
    EXPECT_EQ(state->graph().data().nodes.size(), 3);

    // On screen, an edit is followed as before.
    note->setText("A links [[B]]\n");
    state->refreshGraphAfterEdit();
    advance(Editor::GraphLayoutModel::defaultDebounce);
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return state->graph().data().edges.size() == 1; }));
}

TEST_F(MentionTest, RefreshScansWithEveryOpenNotesText)
{
    auto* note = state->open(url("Notes/Other.md"), true);
    note->setText(other + "typed\n");
    state->refreshBacklinks(url("Notes/Alpha.md"));
    ASSERT_EQ(scanner->requests.size(), 1);
    EXPECT_EQ(scanner->requests[0].target.relativePath, QString("Alpha.md"));
    // The three notes of the folder: both Alphas and Other, the target itself included.
    EXPECT_EQ(scanner->requests[0].files, 3);
    // Texts are keyed by canonical path, so the lookup builds its key through MarkdownFile instead
    // of using the plain path.
    EXPECT_EQ(scanner->requests[0].texts.value(Editor::MarkdownFile(url("Notes/Other.md")).canonicalPath()),
              other + "typed\n");
}

// The note is not open, so the link is written straight to its file. Each row covers one way to
// choose the link's form while the words on the page still read as before.
TEST_F(MentionTest, ClosedNoteGetsALinkKeepingTheWordsAsWritten)
{
    struct Case {
        const char* what;
        QString word;
        int occurrence;
        QString target;
        QString expected;
    };
    // A bare name is enough when it reaches the target and equals the words. Otherwise a label
    // keeps the words, and the path replaces the name if the name reaches another note: [[Alpha]]
    // leads to the top Alpha.md, so Sub/Alpha.md needs its path. A # would start a heading part in
    // a wiki link, so that name becomes a Markdown link with the space as %20 and the # as %23.
    const QList<Case> cases = {
        {"other letter case: labelled", "alpha", 0, "Alpha.md",
         "# Other\nI met [[Alpha|alpha]] today, and Alpha again.\n"},
        {"same text: bare link", "Alpha", 0, "Alpha.md", "# Other\nI met alpha today, and [[Alpha]] again.\n"},
        {"a name reaching another note: by path, labelled", "Alpha", 0, "Sub/Alpha.md",
         "# Other\nI met alpha today, and [[Sub/Alpha.md|Alpha]] again.\n"},
        {"balanced brackets: a wiki link", "Alpha", 0, "Sub/Alpha [x].md",
         "# Other\nI met alpha today, and [[Alpha [x]|Alpha]] again.\n"},
        {"a name no wiki link can carry: a Markdown link", "Alpha", 0, "Sub/Alpha #1.md",
         "# Other\nI met alpha today, and [Alpha](Sub/Alpha%20%231.md) again.\n"},
    };
    writeNote("Notes/Sub/Alpha [x].md", "# Alpha [x]\n");
    writeNote("Notes/Sub/Alpha #1.md", "# Alpha #1\n");
    for (const Case& row : cases) {
        // Puts the plain text back, since the row before has turned a mention into a link and so
        // moved the positions after it.
        writeNote("Notes/Other.md", other.toUtf8());
        state->linkMention(file("Other.md"), hitAt(other, row.word, row.occurrence), "Alpha", file(row.target));
        EXPECT_EQ(read("Notes/Other.md"), row.expected) << row.what;
        // The message quotes the name passed in, not the words found, so the first row also
        // reports “Alpha” although the note says "alpha".
        EXPECT_EQ(state->statusLine().message(), QString("Linked “Alpha” in Other.")) << row.what;
        ASSERT_FALSE(scanner->requests.isEmpty());
        // Requests pile up over the rows, so the last one belongs to this row. It scans for the
        // target, whose list has just lost a mention.
        EXPECT_EQ(scanner->requests.last().target.url, url("Notes/" + row.target)) << row.what;
    }
}

TEST_F(MentionTest, AStaleListIsRefusedAndRefreshed)
{
    // Linked meanwhile: the text at the recorded place is no plain mention.
    const QString linked = "# Other\nI met [[alpha]] today, and Alpha again.\n";
    writeNote("Notes/Other.md", linked.toUtf8());
    // The hit was made from the old text, where units 14 to 19 hold "alpha". In the file they now
    // hold "[[alp", so the comparison fails and nothing is written.
    state->linkMention(file("Other.md"), hitAt(other, "alpha"), "Alpha", file("Alpha.md"));
    EXPECT_EQ(read("Notes/Other.md"), linked);
    EXPECT_EQ(state->statusLine().message(),
              QString("That note has changed since the list was made. The list has been refreshed."));
    EXPECT_EQ(scanner->requests.size(), 1);

    // Nothing to do without a range or a name.
    state->statusLine().setMessage(std::nullopt);
    // An empty hit has no range to replace and an empty name gives nothing to link. Both calls end
    // early, with no message and no new scan.
    state->linkMention(file("Other.md"), {}, "Alpha", file("Alpha.md"));
    state->linkMention(file("Other.md"), hitAt(other, "Alpha"), "", file("Alpha.md"));
    EXPECT_EQ(state->statusLine().message(), std::nullopt);
    EXPECT_EQ(scanner->requests.size(), 1);
}

TEST_F(MentionTest, OpenNoteIsEditedInPlaceSavedAndItsCaretKept)
{
    struct Case {
        const char* what;
        qsizetype caret;
        qsizetype expected; // "[[Alpha|" and "]]" add 10 units before it
    };
    // The mention runs from 14 to 19, so the rows use carets 22, 19 and 2, and just the first
    // moves, to 32.
    const qsizetype mentionEnd = other.indexOf("alpha") + 5;
    const QList<Case> cases = {
        {"after the mention: moves", mentionEnd + 3, mentionEnd + 13},
        {"right at its end: stays", mentionEnd, mentionEnd},
        {"before it: stays", 2, 2},
    };
    for (const Case& row : cases) {
        writeNote("Notes/Other.md", other.toUtf8());
        auto* note = state->open(url("Notes/Other.md"), true);
        ASSERT_NE(note, nullptr);
        note->setCaret(row.caret);
        state->linkMention(file("Other.md"), hitAt(other, "alpha"), "Alpha", file("Alpha.md"));
        EXPECT_EQ(note->text(), "# Other\nI met [[Alpha|alpha]] today, and Alpha again.\n") << row.what;
        // The edit is saved as part of linking. The note must not be left dirty, and its file must
        // equal its text.
        EXPECT_FALSE(note->isDirty()) << row.what;
        EXPECT_EQ(read("Notes/Other.md"), note->text()) << row.what;
        EXPECT_EQ(note->caret(), row.expected) << row.what;
        // Leaves the note before the next row rewrites its file, which under an open note would
        // look like a change made by another program.
        state->goHome();
    }
}

TEST_F(MentionTest, OpenNoteChangedOnDiskRaisesAConflictInstead)
{
    auto* note = state->open(url("Notes/Other.md"), true);
    ASSERT_NE(note, nullptr);
    KelvoStateTest::writeElsewhere(path("Notes/Other.md"), "# Other\nrewritten elsewhere\n");
    // The open text still matches the hit, so the list isn't stale by that measure. It is the
    // differing file on disk that stops the edit.
    state->linkMention(file("Other.md"), hitAt(other, "alpha"), "Alpha", file("Alpha.md"));
    ASSERT_TRUE(state->pendingConflict().conflict());
    EXPECT_EQ(state->pendingConflict().conflict()->otherText, QString("# Other\nrewritten elsewhere\n"));
    // Neither side is overwritten: the open note keeps its text, the file keeps the other
    // program's, and the conflict carries the latter for the user to choose.
    EXPECT_EQ(note->text(), other);
    EXPECT_EQ(read("Notes/Other.md"), QString("# Other\nrewritten elsewhere\n"));
    EXPECT_EQ(state->statusLine().message(),
              QString("That note has changed since the list was made. The list has been refreshed."));
}
