// The side column's model: its update of the outline and the backlinks, and
// the reveal of a heading in the editor's text.

#include "Kelvo/SideColumn/SideColumnFixture.h"

#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/SideColumnModels/EditorSide.h>

#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>
#include <Platform/Core/BackgroundPool.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

namespace {

using namespace KelvoStateTest;
using KelvoSideColumnTest::SideColumnTest;
using MarkdownEngine::MarkdownOutline;
using MarkdownEngine::OutlineEntry;
using Platform::TextRange;

// The backlinks are filled by a scan of their own before certain rows, so that side.update() has
// findings to keep or to drop. Only a change of note may drop them; a new outline for the same
// note must not.
TEST_F(SideColumnTest, UpdateEmptiesTheBacklinksOnlyForAnotherNote)
{
    writeFile(path("Plan.md"), "# Plan\n");
    writeFile(path("Daily.md"), "[[Plan]]\n");
    state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
    Kelvo::EditorSide side;
    // Daily.md links to Plan.md once, so each call leaves exactly one hit. It waits for the
    // publication too, which keeps late findings from arriving after the update under test.
    const auto scan = [&] {
        side.backlinks().update(
            Editor::WorkspaceFile(url("Plan.md"), "Plan.md"),
            {Editor::WorkspaceFile(url("Plan.md"), "Plan.md"), Editor::WorkspaceFile(url("Daily.md"), "Daily.md")});
        Platform::Background::waitForIdle(10000);
        QCoreApplication::sendPostedEvents();
    };
    QSignalSpy outlines(&side, &Kelvo::EditorSide::outlineChanged);
    const QList<OutlineEntry> first = MarkdownOutline::entries("# Plan\n");
    const QList<OutlineEntry> second = MarkdownOutline::entries("# Plan\n## More\n");

    // The rows build on each other, since one side lives through them all: the note a row leaves
    // behind decides whether the next row counts as another note. Reordering them changes the
    // expected hits.
    struct Case {
        const char* what;
        std::optional<QString> note;
        QList<OutlineEntry> outline;
        bool scanBefore;
        int hitsAfter;
    } const cases[] = {
        {"a note", "Plan.md", first, true, 0},
        {"the same note, a new outline", "Plan.md", second, true, 1},
        {"the same outline again", "Plan.md", second, false, 1},
        {"no note", std::nullopt, {}, false, 0},
        {"a note after none", "Plan.md", first, false, 0},
        {"another note", "Daily.md", first, true, 0},
    };
    // Goes up by one per row, so a skipped signal and a doubled one both fail, even in the row
    // whose outline is unchanged.
    int published = 0;
    for (const Case& c : cases) {
        if (c.scanBefore)
            scan();
        side.update(c.note ? std::optional(url(*c.note)) : std::nullopt, c.outline);
        EXPECT_EQ(side.backlinks().hitCount(), c.hitsAfter) << c.what;
        EXPECT_EQ(side.outline(), c.outline) << c.what;
        EXPECT_EQ(outlines.size(), ++published) << c.what << ": the outline is published every time";
    }
}

// The range a heading click selects, read from the editor's text: the
// heading from its first "#" to the end of its line.
TEST_F(SideColumnTest, RevealSelectsTheWholeHeadingInTheEditorsText)
{
    // Ranges are a location and a length in UTF-16 units. In the emoji row "intro\n" takes 6
    // units, and "# ", the two units of the emoji and " Smile" make 10, hence {6, 10}. With CRLF,
    // "# One\r\n" takes 7 units, so the second heading starts at 7.
    struct Case {
        const char* what;
        QByteArray text;
        int entry;
        TextRange range;
    } const cases[] = {
        {"first line", "## Hello\nbody\n", 0, {0, 8}},
        {"indented", "text\n   ## Indented\nmore\n", 0, {8, 11}},
        {"CRLF line ends", "# One\r\n## Two\r\nbody\r\n", 1, {7, 6}},
        {"the last line without a break", "a\n### Last", 0, {2, 8}},
        {"an emoji in the title", "intro\n# \xF0\x9F\x98\x80 Smile\nafter\n", 0, {6, 10}},
        {"after a fenced heading-like line", "```\n# not\n```\n## Real\n", 0, {14, 7}},
    };
    for (const Case& c : cases) {
        Kelvo::OpenDocument* note = openNote("Note.md", c.text);
        area->refresh();
        settle();
        ASSERT_NE(coordinator(), nullptr) << c.what;
        const QList<OutlineEntry> entries = state->side().outline();
        ASSERT_GT(entries.size(), c.entry) << c.what;
        // Puts the caret at the start first, so the range checked below can only come from
        // reveal().
        coordinator()->select({0, 0});
        state->side().reveal(entries[c.entry], note);
        EXPECT_EQ(coordinator()->selectedRange(), c.range) << c.what;
        // Trimming must change nothing: the selection takes neither the indentation before the
        // heading nor the line break after it.
        EXPECT_EQ(coordinator()->text().mid(c.range.location, c.range.length).trimmed(),
                  coordinator()->text().mid(c.range.location, c.range.length))
            << c.what << ": no line break taken";
        state->close(note);
        settle();
    }
}

// Typing moves the headings below the caret; the column takes their new
// places once typing pauses, and a click before that still finds them.
TEST_F(SideColumnTest, HeadingsMovedByTypingReachTheColumnAtAPauseAndAClickBeforeFindsThem)
{
    // Two headings share the title "Two", so the title alone cannot tell which of them was
    // clicked.
    Kelvo::OpenDocument* note = openNote("Note.md", "# One\nbody\n## Two\nend\n## Two\n");
    area->show();
    area->refresh();
    settle();
    ASSERT_NE(coordinator(), nullptr);
    const QList<OutlineEntry> before = state->side().outline();
    ASSERT_EQ(before.size(), 3);
    // "# One\n" is 6 units and "body" 4, so the caret sits at the end of "body". The four typed
    // letters push both later headings on by 4.
    coordinator()->select({10, 0});
    QTest::keyClicks(&area->host()->view().textView(), "more");
    // Runs what is pending without moving the test's clock on by the settle delay, so the clicks
    // below fall before the pause.
    settle();

    const QString text = coordinator()->text();
    ASSERT_EQ(text, "# One\nbodymore\n## Two\nend\n## Two\n");
    for (int entry : {1, 2}) {
        state->side().reveal(state->side().outline()[entry], note);
        const TextRange selected = coordinator()->selectedRange();
        // The expected range is worked out anew from the text as it is after typing, so a place
        // remembered from before would be 4 units short.
        EXPECT_EQ(selected, MarkdownOutline::range(MarkdownOutline::entries(text)[entry], text)) << entry;
    }

    // Moves the clock by exactly the delay after which typing counts as paused. From then on the
    // column and the note itself must both hold the new outline.
    advance(Kelvo::AppState::textSettleDelay);
    EXPECT_EQ(state->side().outline(), MarkdownOutline::entries(text));
    EXPECT_EQ(note->outline(), MarkdownOutline::entries(text));
}

TEST_F(SideColumnTest, RevealInAnotherNoteOpensItAndSelectsThere)
{
    writeFile(path("Other.md"), "# Other\n\n## Target heading\ntext\n");
    // This note has a heading with the same title as the one revealed later, so a reveal that
    // wrongly searched the note on screen would find a match and move the selection.
    Kelvo::OpenDocument* shown = openNote("Shown.md", "# Shown\n## Target heading\n");
    area->refresh();
    settle();
    ASSERT_NE(coordinator(), nullptr);
    // The column still describes the other note (its outline came last).
    const QString otherText = QStringLiteral("# Other\n\n## Target heading\ntext\n");
    const QList<OutlineEntry> otherOutline = MarkdownOutline::entries(otherText);
    state->side().update(url("Other.md"), otherOutline);
    coordinator()->select({0, 0});

    // The column's file and the note passed in differ, so reveal() has to open Other.md first. The
    // selection can follow only once that note is in the editor, which is why it is checked after
    // settle().
    state->side().reveal(otherOutline[1], shown);
    // Nothing is selected in the note shown now.
    EXPECT_EQ(coordinator()->selectedRange(), (TextRange{0, 0}));
    settle();
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Other.md"));
    ASSERT_NE(coordinator(), nullptr);
    EXPECT_EQ(coordinator()->text(), otherText);
    // "# Other\n" takes 8 units and the empty line one more, so the heading starts at 9; "##
    // Target heading" is 17 long.
    EXPECT_EQ(coordinator()->selectedRange(), (TextRange{9, 17}));
    EXPECT_FALSE(state->reveals().hasPending());
}

TEST_F(SideColumnTest, RevealWithoutItsClosuresChangesNothing)
{
    Kelvo::EditorSide side;
    const QList<OutlineEntry> entries = MarkdownOutline::entries("# A\n");
    side.update(url("A.md"), entries);
    side.reveal(entries[0], nullptr); // another note, nothing to open it with
    bool opened = false;
    // Stands in for opening a note and fails to deliver one. reveal() must cope with the null
    // result, and it passes no line, as the place is found from the heading.
    side.openLinked = [&](const Platform::FileURL&, std::optional<int> line) -> Kelvo::OpenDocument* {
        opened = true;
        EXPECT_FALSE(line);
        return nullptr;
    };
    side.reveal(entries[0], nullptr);
    EXPECT_TRUE(opened);
    // With no file in the column and no note passed in, both sides agree, so there is nothing to
    // open and openLinked must stay uncalled.
    side.update(std::nullopt, {});
    opened = false;
    side.reveal(entries[0], nullptr); // the same (no) note, and no editor
    EXPECT_FALSE(opened);
}

} // namespace
