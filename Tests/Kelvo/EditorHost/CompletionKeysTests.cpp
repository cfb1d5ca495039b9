/*
 * Drives the completion pop-ups over a live editor area and checks who gets each key. Keys are
 * either typed into the text view or handed straight to CompletionKeys, where true means a pop-up
 * took the key and false leaves it to the editor. The pop-up models belong to the shared
 * application state, so whatever a test opens by typing, by update() or by show() is what the next
 * key meets. An editor area has to be built before anything is typed or the text is read.
 */
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/EditorHost/CompletionKeys.h>
#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/State/ViewWiring.h>
#include <Kelvo/CompletionModels/SlashMenuModel.h>
#include <Kelvo/CompletionModels/TagCompletionModel.h>
#include <Kelvo/FileListModels/TemplatePickerModel.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

namespace {

using namespace KelvoStateTest;
using Key = MarkdownEngine::InlinePreviewKey;

// The main window's editor area over a note, with keys typed into its editor.
class CompletionKeysTest : public AppStateTest {
protected:
    // Opens a note with the caret behind its last character, then builds the editor area over it.
    // The caret position is the byte count of the text, which equals the character count because
    // the texts passed here are ASCII.
    Kelvo::OpenDocument* show(const QByteArray& text, const QString& name = QStringLiteral("Note.md"))
    {
        Kelvo::OpenDocument* note = openNote(name, text);
        note->setCaret(text.size());
        area = std::make_unique<Kelvo::EditorArea>(Kelvo::editorAreaParts(*state));
        return note;
    }
    // Sends real key events to the text view, so the editor's own input handling runs, which key()
    // goes round.
    void type(const QString& keys) { QTest::keyClicks(&area->host()->view().textView(), keys); }
    // The routing among pop-ups as if every view were drawn.
    bool key(Key key) { return Kelvo::CompletionKeys::handle(Kelvo::completionParts(*state), key, {true, true, true}); }
    // Reads the view and not the note, so a test can compare the two.
    QString text() const { return area->host()->view().text(); }

    // Lets the area go while the state it was built over still exists.
    void TearDown() override { area.reset(); }

    // Null until show() has run; type() and text() use it unchecked.
    std::unique_ptr<Kelvo::EditorArea> area;
};

TEST_F(CompletionKeysTest, NoPopUpLeavesEveryKeyToTheEditor)
{
    show("text");
    for (const Key k : {Key::moveUp, Key::moveDown, Key::confirm, Key::confirmAndOpen, Key::cancel})
        EXPECT_FALSE(key(k)) << int(k);
}

TEST_F(CompletionKeysTest, KeysGoToTheFirstVisiblePopUpInPriorityOrder)
{
    show("");
    // Shown at once by hand: only the slash menu hears the keys.
    state->wikiCompletion().show();
    state->tagCompletion().show();
    state->slashMenu().show();
    // Each cancel closes one pop-up and leaves those of lower rank open: first the slash menu,
    // then the tags, then the links.
    EXPECT_TRUE(key(Key::cancel));
    EXPECT_FALSE(state->slashMenu().isVisible());
    EXPECT_TRUE(state->tagCompletion().isVisible());
    EXPECT_TRUE(key(Key::cancel));
    EXPECT_FALSE(state->tagCompletion().isVisible());
    EXPECT_TRUE(state->wikiCompletion().isVisible());
    // An arrow key is taken without closing the pop-up, so the next cancel still finds it. The
    // last cancel finds none open and is left to the editor.
    EXPECT_TRUE(key(Key::moveDown));
    EXPECT_TRUE(key(Key::cancel));
    EXPECT_FALSE(key(Key::cancel));
}

// An open model whose view is not on screen hears nothing, whatever its rank.
TEST_F(CompletionKeysTest, APopUpNotShownTakesNoKeys)
{
    show("");
    state->wikiCompletion().show();
    state->tagCompletion().show();
    state->slashMenu().show();
    // The empty braces leave all three drawn flags false, where key() sets them all to true.
    for (const Key k : {Key::moveUp, Key::moveDown, Key::confirm, Key::confirmAndOpen, Key::cancel})
        EXPECT_FALSE(Kelvo::CompletionKeys::handle(Kelvo::completionParts(*state), k, {})) << int(k);
    EXPECT_TRUE(state->slashMenu().isVisible());
    EXPECT_TRUE(state->tagCompletion().isVisible());
    EXPECT_TRUE(state->wikiCompletion().isVisible());
    // Only the link pop-up drawn: it takes the keys the others would have.
    EXPECT_TRUE(Kelvo::CompletionKeys::handle(Kelvo::completionParts(*state), Key::cancel, {.links = true}));
    EXPECT_FALSE(state->wikiCompletion().isVisible());
    // The slash menu ranks higher but isn't drawn, so the cancel passed it by and it is still
    // open.
    EXPECT_TRUE(state->slashMenu().isVisible());
}

TEST_F(CompletionKeysTest, SlashMenuMoveDownThenConfirmRunsTheSecondEntry)
{
    Kelvo::OpenDocument* note = show("");
    type("/");
    ASSERT_TRUE(state->slashMenu().isVisible());
    // The selection starts at 0: up wraps to the last entry, the first down wraps back to 0 and
    // the second reaches 1.
    EXPECT_TRUE(key(Key::moveUp));
    EXPECT_EQ(state->slashMenu().selection(), state->slashMenu().matches().size() - 1) << "wraps";
    EXPECT_TRUE(key(Key::moveDown));
    EXPECT_TRUE(key(Key::moveDown));
    EXPECT_EQ(state->slashMenu().selection(), 1);
    EXPECT_TRUE(key(Key::confirm));
    EXPECT_FALSE(state->slashMenu().isVisible());
    EXPECT_EQ(text(), "## ") << "the typed command is gone and the heading made";
    // The replacement made in the view has reached the note as well.
    EXPECT_EQ(note->text(), text());
}

TEST_F(CompletionKeysTest, TheTemplateEntryOpensThePickerInsteadOfACommand)
{
    state->openWorkspace(url(""));
    show("");
    type("/template");
    ASSERT_TRUE(state->slashMenu().isVisible());
    ASSERT_FALSE(state->slashMenu().matches().isEmpty());
    // This flag marks an entry that the application carries out, so no editor command runs for it.
    ASSERT_TRUE(state->slashMenu().matches().first().isAppAction);
    EXPECT_TRUE(key(Key::confirmAndOpen));
    // The typed "/template" is removed all the same, before the template is chosen.
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(state->templatePicker().isVisible());
    EXPECT_EQ(state->templatePicker().purpose(), Kelvo::TemplatePickerModel::Purpose::insert);
}

// A request the editor refuses runs nothing: no command lands on the "/"
// text, and no picker opens.
TEST_F(CompletionKeysTest, ARefusedSlashRequestRunsNothing)
{
    state->openWorkspace(url(""));
    const struct {
        const char* what;
        const char* query;
        // Runs between commit() and the run. It either alters the request or, as in the composing
        // row, changes the editor and leaves the request alone.
        std::function<void(MarkdownEngine::InlineReplacementRequest&)> spoil;
    } cases[] = {
        {"another note", "head", [](auto& request) { request.documentId = QStringLiteral("another"); }},
        {"a range past the end", "head",
         [](auto& request) {
             // The note holds only the five characters of "/head", so a range starting at 40 lies
             // outside it.
             request.selection.displayRange = {40, 5};
         }},
        {"an input method composing", "head",
         [this](auto&) {
             // Marked text puts the view in the middle of a composition, while the request itself
             // stays valid.
             area->host()->view().textView().setMarkedText(QStringLiteral("ka"), {2, 0});
         }},
        {"the template entry, another note", "template",
         [](auto& request) { request.documentId = QStringLiteral("another"); }},
    };
    int round = 0;
    for (const auto& test : cases) {
        // A new name each round gives every row an empty note of its own.
        show("", QStringLiteral("Refused %1.md").arg(++round));
        type(QStringLiteral("/") + test.query);
        ASSERT_TRUE(state->slashMenu().isVisible()) << test.what;
        // Hands out the request and the chosen entry without running them, which leaves room to
        // spoil the request first.
        auto committed = state->slashMenu().commit();
        ASSERT_TRUE(committed) << test.what;
        test.spoil(committed->first);
        // Taken after the spoiling, because marked text may itself change what the view holds; the
        // comparison then covers the refused run alone.
        const QString before = text();
        EXPECT_FALSE(Kelvo::CompletionKeys::runSlashMenuItem(Kelvo::completionParts(*state), committed->first,
                                                             committed->second))
            << test.what;
        EXPECT_EQ(text(), before) << test.what;
        EXPECT_FALSE(state->templatePicker().isVisible()) << test.what;
        // Ends the composition begun by the input method row before its area goes.
        area->host()->view().textView().unmarkText();
        // Assigning a new area in show() would build it before the old one is destroyed, so the
        // old one is dropped here and two never share the state.
        area.reset();
    }
    // Untouched, the same request runs.
    show("", QStringLiteral("Taken.md"));
    type("/head");
    auto committed = state->slashMenu().commit();
    ASSERT_TRUE(committed);
    EXPECT_TRUE(
        Kelvo::CompletionKeys::runSlashMenuItem(Kelvo::completionParts(*state), committed->first, committed->second));
    // The same steps with an unaltered request make a heading, so the refusals above came from the
    // spoiling.
    EXPECT_EQ(text(), "# ");
}

TEST_F(CompletionKeysTest, TagsCompleteAndOpenNothing)
{
    show("#pro\n");
    // show() left the caret behind the line break; position 4 is right after "#pro", where the tag
    // can be completed.
    area->host()->view().coordinator().select({4, 0});
    // The tag index is not scanned in this test: offer the tag by hand.
    Kelvo::TagCompletionModel& tags = state->tagCompletion();
    tags.update(area->host()->view().coordinator().inlineSelection(), state->activeDocument()->id(),
                {"project", "prose"}, std::nullopt);
    ASSERT_TRUE(tags.isVisible());
    EXPECT_TRUE(key(Key::confirmAndOpen));
    // The first tag offered replaces "#pro", and a space is put after it.
    EXPECT_EQ(text(), "#project \n");
    // A tag has nothing to open, so the key acts as a plain confirm and reports nothing, unlike a
    // link whose note is missing.
    EXPECT_EQ(state->statusLine().message(), std::nullopt);

    // Cancel closes an open tag pop-up; a second cancel is the editor's.
    tags.show();
    EXPECT_TRUE(key(Key::cancel));
    EXPECT_FALSE(key(Key::cancel));
}

// An entry that is already what was typed changes nothing: confirming
// closes the pop-up and leaves the key to the editor (Return's new line).
// Opening still follows the link.
TEST_F(CompletionKeysTest, ConfirmingWhatWasTypedAlreadyLeavesTheKeyToTheEditor)
{
    writeFile(path("Other.md"), "# Other");
    state->openWorkspace(url(""));
    QCoreApplication::sendPostedEvents(); // the index follows one turn later
    Kelvo::OpenDocument* note = show("#project\n");
    MarkdownEngine::MarkdownEditorCoordinator& coordinator = area->host()->view().coordinator();
    // Position 8 is right behind "#project", so the first tag offered is exactly what stands
    // there.
    coordinator.select({8, 0});
    Kelvo::TagCompletionModel& tags = state->tagCompletion();
    tags.update(coordinator.inlineSelection(), note->id(), {"project", "projects"}, std::nullopt);
    ASSERT_TRUE(tags.isVisible());
    EXPECT_FALSE(key(Key::confirm));
    EXPECT_FALSE(tags.isVisible());
    EXPECT_EQ(text(), "#project\n");
    // The next entry down changes the text: the pop-up takes the key.
    tags.update(coordinator.inlineSelection(), note->id(), {"project", "projects"}, std::nullopt);
    // The confirm above closed the pop-up, so it had to be updated again before the selection
    // could move to "projects".
    EXPECT_TRUE(key(Key::moveDown));
    EXPECT_TRUE(key(Key::confirm));
    EXPECT_EQ(text(), "#projects \n");

    const Editor::WorkspaceFile other(url("Other.md"));
    Kelvo::WikiCompletionModel& links = state->wikiCompletion();
    // Position 9 lies inside the link: six characters for "See [[" and three for "Oth".
    coordinator.setText("See [[Other]]", 9);
    coordinator.select({0, 0});
    coordinator.select({9, 0});
    links.update(coordinator.inlineSelection(), note->id(), {other}, std::nullopt);
    ASSERT_TRUE(links.isVisible());
    EXPECT_FALSE(key(Key::confirm));
    EXPECT_FALSE(links.isVisible());
    EXPECT_EQ(text(), "See [[Other]]");
    links.update(coordinator.inlineSelection(), note->id(), {other}, std::nullopt);
    // The text is already complete, yet the key is taken, because following the link is still to
    // be done.
    EXPECT_TRUE(key(Key::confirmAndOpen));
    EXPECT_EQ(text(), "See [[Other]]");
    EXPECT_EQ(state->activeDocument()->url(), url("Other.md"));
}

TEST_F(CompletionKeysTest, ConfirmAndOpenCompletesTheLinkThenFollowsIt)
{
    writeFile(path("Other.md"), "# Other");
    Kelvo::OpenDocument* note = show("See [[Oth");
    Kelvo::WikiCompletionModel& links = state->wikiCompletion();
    const Editor::WorkspaceFile other(url("Other.md"));
    // show() already left the caret at 9, the end of the text, so it goes to the start first and
    // the return is a real move.
    area->host()->view().coordinator().select({0, 0});
    area->host()->view().coordinator().select({9, 0});
    links.update(area->host()->view().coordinator().inlineSelection(), note->id(), {other}, std::nullopt);
    ASSERT_TRUE(links.isVisible());
    EXPECT_TRUE(key(Key::confirm));
    // Completing an open link also adds the closing brackets.
    EXPECT_EQ(text(), "See [[Other]]");
    EXPECT_EQ(state->activeDocument(), note) << "confirm alone opens nothing";

    // A link to no note: the note stays and the status line says so.
    area->host()->view().coordinator().setText("See [[Missing]]", 9);
    // Called directly, with no pop-up involved: the caret at 9 stands inside "Missing", and that
    // is the name looked up.
    Kelvo::CompletionKeys::followLinkUnderCaret(Kelvo::completionParts(*state));
    EXPECT_EQ(state->activeDocument(), note);
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("No note named Missing"));
}

// "[[Pro", Down, Return typed into the editor complete the second match.
TEST_F(CompletionKeysTest, TypedLinkCompletesFromTheKeyboard)
{
    writeFile(path("Pro.md"), "# Pro\n");
    writeFile(path("Project Plan.md"), "# Plan\n");
    writeFile(path("Other.md"), "# Other\n");
    state->openWorkspace(url(""));
    QCoreApplication::sendPostedEvents(); // the index follows one turn later
    ASSERT_TRUE(show(""));
    // The keys go through the editor here, with no drawn flags passed by hand, so the area is
    // given a size and really shown.
    area->resize(600, 400);
    area->show();
    ASSERT_TRUE(area->host());
    type("[[Pro");
    QCoreApplication::processEvents();
    const Kelvo::WikiCompletionModel& links = state->wikiCompletion();
    ASSERT_TRUE(links.isVisible());
    QStringList names;
    for (const auto& match : links.matches())
        names << match.file.relativePath;
    // Other.md doesn't match "Pro" and is left out; Project Plan.md comes second, one Down away.
    ASSERT_EQ(names, (QStringList{"Pro.md", "Project Plan.md"}));
    QTest::keyClick(&area->host()->view().textView(), Qt::Key_Down);
    QTest::keyClick(&area->host()->view().textView(), Qt::Key_Return);
    // The link takes the file's name and not its heading "Plan". Return went to the pop-up, so no
    // line break was added.
    EXPECT_EQ(text(), "[[Project Plan]]");
    EXPECT_FALSE(links.isVisible());
}

} // namespace
