// The find bar over a real editor in the real window (offscreen): typing a
// query selects its first match, the counter follows, Return steps and
// wraps, Escape closes the bar, clears the highlights and gives the
// keyboard back to the editor; the options and the replace row.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/Panels/PanelPictures.h"

#include <Kelvo/Chrome/WorkspaceIconButton.h>
#include <Kelvo/Panels/FindBar.h>

#include <Editor/Localized.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

namespace {

using KelvoWindowTest::settle;
using Platform::TextRange;

// Opens the window on a folder before each test. Tests type into the bar's real fields and call
// settle() before they read the counter, the selection or the highlights, since these follow the
// keys through the controller and the editor.
class FindBarTest : public KelvoWindowTest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        showOnFolder();
    }
    Kelvo::FindBarView& bar() const { return *area().findBarView(); }
    // Looked up anew at each call, because showing another note can put another editor in place.
    // Tests should not keep the reference across show().
    MarkdownEngine::MarkdownEditorCoordinator& coordinator() const { return *state->editor().coordinator(); }
    // Sends the key to the query field whether or not it has the focus, so it suits stepping and
    // closing but not tests about where the keyboard is.
    void press(Qt::Key key)
    {
        QTest::keyClick(bar().queryField(), key);
        settle();
    }
};

TEST_F(FindBarTest, TypingFindsCountsStepsAndEscapeHandsTheKeyboardBack)
{
    show("Find.md", "one cat two cat three cat\n");
    state->find().setFindVisible(true);
    settle();
    ASSERT_FALSE(bar().isHidden());
    EXPECT_TRUE(bar().queryField()->hasFocus());
    // An empty query: no counter, nothing to step to or replace.
    EXPECT_TRUE(bar().counter()->isHidden());
    for (QWidget* control : std::initializer_list<QWidget*>{bar().previousButton(), bar().nextButton(),
                                                            bar().replaceButton(), bar().replaceAllButton()})
        EXPECT_FALSE(control->isEnabled());

    QTest::keyClicks(bar().queryField(), "cat");
    settle();
    EXPECT_EQ(state->find().findQuery(), "cat");
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{4, 3})) << "the first match is selected at once";
    EXPECT_EQ(bar().counter()->text(), "1 / 3");
    EXPECT_EQ(bar().counter()->toolTip(), "1 of 3");
    EXPECT_EQ(coordinator().findHighlights(), (QList<TextRange>{{4, 3}, {12, 3}, {22, 3}}));
    EXPECT_TRUE(bar().nextButton()->isEnabled());
    KelvoPanelsTest::picture(bar(), "find-bar");

    // The matches start at 4, 12 and 22. The first is already selected, so the third Return wraps
    // around to it.
    struct Step {
        const char* counter;
        TextRange selected;
    } const steps[] = {{"2 / 3", {12, 3}}, {"3 / 3", {22, 3}}, {"1 / 3", {4, 3}}};
    for (const Step& step : steps) {
        press(Qt::Key_Return);
        EXPECT_EQ(bar().counter()->text(), step.counter);
        EXPECT_EQ(coordinator().selectedRange(), step.selected) << step.counter;
    }
    EXPECT_TRUE(bar().queryField()->hasFocus()) << "stepping keeps the keyboard in the field";

    // No match: "0", "No Results", and Return does nothing.
    QTest::keyClicks(bar().queryField(), "z");
    settle();
    EXPECT_EQ(bar().counter()->text(), "0");
    EXPECT_EQ(bar().counter()->toolTip(), "No Results");
    EXPECT_FALSE(bar().nextButton()->isEnabled());
    EXPECT_FALSE(bar().replaceAllButton()->isEnabled());
    const TextRange before = coordinator().selectedRange();
    press(Qt::Key_Return);
    EXPECT_EQ(coordinator().selectedRange(), before);

    // Back to "cat" so that there are three highlights for Escape to clear; with no match the
    // check after it would prove nothing.
    QTest::keyClick(bar().queryField(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(coordinator().findHighlights().size(), 3);
    press(Qt::Key_Escape);
    EXPECT_FALSE(state->find().isFindVisible());
    EXPECT_TRUE(bar().isHidden());
    EXPECT_TRUE(coordinator().findHighlights().isEmpty());
    EXPECT_TRUE(textView()->hasFocus());

    // Shown again: the query is kept and counted, the selection stays.
    coordinator().select({1, 0});
    state->find().setFindVisible(true);
    settle();
    EXPECT_EQ(bar().queryField()->text(), "cat");
    EXPECT_EQ(bar().counter()->text(), "1 / 3");
    EXPECT_EQ(coordinator().findHighlights().size(), 3);
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{1, 0}));
}

TEST_F(FindBarTest, OptionsSearchAgainAndTheReplaceRowReplaces)
{
    Kelvo::OpenDocument* note = show("Words.md", "Cat catalog cat\n");
    state->find().setFindVisible(true);
    settle();
    QTest::keyClicks(bar().queryField(), "cat");
    settle();
    EXPECT_EQ(bar().counter()->text(), "1 / 3");

    // The options add up. Ignoring case, "cat" is found at 0, 4 and 12; whole words drop the one
    // inside "catalog", and matching case then drops "Cat", leaving only 12.
    struct Option {
        QAction* action;
        const char* counter;
        TextRange selected;
    } const options[] = {
        {bar().wholeWordAction(), "1 / 2", {0, 3}},
        {bar().matchCaseAction(), "1 / 1", {12, 3}},
    };
    for (const Option& option : options) {
        // Puts the caret behind the last match, so the selection checked below must come from the
        // option's new search, which wraps around to the start.
        coordinator().select({15, 0});
        option.action->trigger();
        settle();
        EXPECT_EQ(bar().counter()->text(), option.counter);
        EXPECT_EQ(coordinator().selectedRange(), option.selected) << option.counter;
    }
    EXPECT_TRUE(state->find().findWholeWord());
    EXPECT_TRUE(state->find().findCaseSensitive());
    // With case ignored again "Cat" at 0 is a match once more, and the replacement below begins
    // with it. Whole words stay on.
    bar().matchCaseAction()->trigger();
    settle();

    // The replace row, shown by its toggle.
    EXPECT_TRUE(bar().replaceRow()->isHidden());
    EXPECT_EQ(bar().replaceToggle()->toolTip(), "Show Replace");
    bar().replaceToggle()->click();
    settle();
    EXPECT_FALSE(bar().replaceRow()->isHidden());
    EXPECT_TRUE(bar().replaceToggle()->isOn());
    EXPECT_EQ(bar().replaceToggle()->toolTip(), "Hide Replace");
    QTest::keyClicks(bar().replaceField(), "dog");
    settle();
    EXPECT_EQ(state->find().findReplacement(), "dog");
    KelvoPanelsTest::picture(bar(), "find-bar-replace");

    bar().replaceButton()->click();
    settle();
    // The document and the editor are both compared, as the replacement must reach the two alike.
    EXPECT_EQ(note->text(), "dog catalog cat\n");
    EXPECT_EQ(editorText(), "dog catalog cat\n");
    // Only the last word is left: "catalog" does not count while whole words are on, and for the
    // same reason Replace All leaves it untouched.
    EXPECT_EQ(bar().counter()->text(), "1 / 1");
    bar().replaceAllButton()->click();
    settle();
    EXPECT_EQ(editorText(), "dog catalog dog\n");
    EXPECT_EQ(bar().counter()->text(), "0");
    EXPECT_TRUE(note->isDirty());
}

// Keys that arrive one after another before the window has had a turn to
// lay itself out, each to whatever has the keyboard then, as a busy window
// receives keys typed ahead.
void typeAhead(std::initializer_list<std::pair<Qt::Key, const char*>> keys)
{
    for (const auto& [key, text] : keys) {
        // Asked again for every key and without settling in between, since Escape moves the focus
        // and the next key must go where a real one would.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // An entry with text types that text and its key is not used; an entry without text sends
        // the key alone.
        if (text)
            QTest::keyClicks(focused, QString::fromUtf8(text));
        else
            QTest::keyClick(focused, key);
    }
}

TEST_F(FindBarTest, KeysTypedRightAfterEscapeMeetTheCaretNotTheFoundWord)
{
    show("Ahead.md", "one cat two\nsecond line\n");
    state->find().setFindVisible(true);
    settle();
    QTest::keyClicks(bar().queryField(), "cat");
    settle();
    // The found word must be selected at this point, or the test could not show that the typed
    // letters spare it.
    ASSERT_EQ(coordinator().selectedRange(), (TextRange{4, 3}));
    // Escape gives the keyboard to the editor, End takes the caret to the end of the first line,
    // and "xy" lands behind "two". Letters that met the selection would replace "cat"; letters
    // that still met the field would change the query.
    typeAhead({{Qt::Key_Escape, nullptr}, {Qt::Key_End, nullptr}, {Qt::Key_unknown, "xy"}});
    settle();
    EXPECT_EQ(editorText(), "one cat twoxy\nsecond line\n");
    EXPECT_EQ(state->find().findQuery(), "cat");
    EXPECT_TRUE(bar().isHidden());
}

TEST_F(FindBarTest, TheStatusLineNeverContradictsTheCounter)
{
    show("Count.md", "one cat two cat three cat\n");
    state->find().setFindVisible(true);
    settle();
    // The keys add to one query: "cat", "cat t", "cat th", "cat thz". They match 3, 2, 1 and 0
    // times, and with fewer than two matches the earlier message has to be withdrawn.
    struct Row {
        const char* keys;
        const char* counter;
        std::optional<QString> status;
    } const rows[] = {
        {"cat", "1 / 3", QStringLiteral("3 matches found")},
        {" t", "1 / 2", QStringLiteral("2 matches found")},
        {"h", "1 / 1", std::nullopt}, // one match: no count of its own, and not the older one
        {"z", "0", std::nullopt},
    };
    for (const Row& row : rows) {
        QTest::keyClicks(bar().queryField(), row.keys);
        settle();
        EXPECT_EQ(bar().counter()->text(), row.counter) << row.keys;
        EXPECT_EQ(state->statusLine().message(), row.status) << row.keys;
    }
    // A message of someone else's is left alone.
    state->statusLine().setMessage(QStringLiteral("Saved"));
    // Goes back to "cat th" with its single match, the case that withdraws the bar's own message;
    // it must not take this one with it.
    QTest::keyClick(bar().queryField(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(state->statusLine().message(), QStringLiteral("Saved"));
}

TEST_F(FindBarTest, AnotherNoteIsCountedPaintedAndReplacedInItsOwnEditor)
{
    show("First.md", "cat cat\n");
    state->find().setFindVisible(true);
    state->find().setReplaceVisible(true);
    settle();
    QTest::keyClicks(bar().queryField(), "cat");
    QTest::keyClicks(bar().replaceField(), "dog");
    settle();
    ASSERT_EQ(bar().counter()->text(), "1 / 2");

    Kelvo::OpenDocument* second = show("Second.md", "one cat two cat three cat\n");
    // Moves the caret off the matches, so that the checks below show that counting and painting in
    // the new note leave the selection alone.
    coordinator().select({1, 0});
    settle();
    EXPECT_FALSE(bar().isHidden());
    EXPECT_FALSE(bar().replaceRow()->isHidden());
    EXPECT_EQ(bar().counter()->text(), "1 / 3");
    EXPECT_EQ(coordinator().findHighlights(), (QList<TextRange>{{4, 3}, {12, 3}, {22, 3}}))
        << "painted in the editor that shows the note";
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{1, 0}));
    EXPECT_TRUE(bar().replaceButton()->isEnabled());
    // No match is selected yet. The button works from the caret at 1 and replaces the next match,
    // the one at 4.
    bar().replaceButton()->click();
    settle();
    EXPECT_EQ(editorText(), "one dog two cat three cat\n");
    EXPECT_EQ(second->text(), "one dog two cat three cat\n");
    EXPECT_EQ(bar().counter()->text(), "1 / 2");
}

TEST_F(FindBarTest, ALongNotePaintsTheMatchesOnScreenAndThoseScrolledTo)
{
    QByteArray text = "Long\n\n";
    // Two matches in each of 6000 lines make the 12000 expected below.
    for (int line = 0; line < 6000; ++line)
        text += "the cat sat on the mat with another cat line " + QByteArray::number(line) + "\n";
    show("Long.md", text);
    coordinator().select({0, 0});
    state->find().setFindVisible(true);
    settle();
    QTest::keyClicks(bar().queryField(), "cat");
    settle();
    const QList<TextRange> all = state->find().matches();
    ASSERT_EQ(all.size(), 12000);
    const QList<TextRange> painted = coordinator().findHighlights();
    ASSERT_FALSE(painted.isEmpty());
    // The number painted depends on how many lines fit in the window, so only a loose upper bound
    // is checked.
    EXPECT_LT(painted.size(), all.size() / 4) << "not every match of the note";
    EXPECT_EQ(painted.first(), all.first());

    textView()->verticalScrollBar()->setValue(textView()->verticalScrollBar()->maximum());
    settle();
    EXPECT_TRUE(coordinator().findHighlights().contains(all.last())) << "the matches scrolled to are painted";
    // The painted set follows the view: what has scrolled away is dropped and not merely added to.
    EXPECT_FALSE(coordinator().findHighlights().contains(all.first()));
}

// A note longer than one slice of the search: the key selects the first
// match and paints those on screen at once; the count comes when the rest
// of the note has been searched between events, and a key typed meanwhile
// starts over.
TEST_F(FindBarTest, ALongNoteIsCountedBetweenEventsAfterTheKeyIsAnswered)
{
    QByteArray text = "Long\n\n";
    for (int line = 0; line < 6000; ++line)
        text += "the cat sat on the mat with another cat line " + QByteArray::number(line) + "\n";
    show("Long.md", text);
    coordinator().select({0, 0});
    state->find().setFindVisible(true);
    settle();
    const auto counted = [this] {
        // Each turn searches one slice: a bounded number of turns, no clock.
        for (int turn = 0; turn < 64 && !state->find().countedMatches(); ++turn)
            QCoreApplication::processEvents();
        settle();
    };

    QTest::keyClicks(bar().queryField(), "ca");
    settle();
    // "Long" and two line breaks take 6 units and "the " another 4, so the first match starts at
    // 10.
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{10, 2})) << "the first match is selected at once";
    // Settling alone must not finish the count, or the provisional counter checked next would not
    // be seen.
    EXPECT_FALSE(state->find().countedMatches());
    EXPECT_EQ(bar().counter()->text(), "1 / …");
    EXPECT_TRUE(bar().nextButton()->isEnabled());
    ASSERT_FALSE(coordinator().findHighlights().isEmpty());
    EXPECT_EQ(coordinator().findHighlights().first(), (TextRange{10, 2}));

    counted();
    ASSERT_EQ(state->find().countedMatches(), 12000);
    EXPECT_EQ(bar().counter()->text(), "1 / 12000");
    EXPECT_EQ(state->statusLine().message(),
              Editor::Localized::string(QStringLiteral("%lld matches found"), {qint64(12000)}));

    // Another query while counting: the older count never shows; stepping
    // needs every match and counts them at once.
    QTest::keyClick(bar().queryField(), 't');
    settle();
    EXPECT_EQ(bar().counter()->text(), "1 / …");
    EXPECT_NE(state->statusLine().message(),
              Editor::Localized::string(QStringLiteral("%lld matches found"), {qint64(12000)}));
    // The position after the current match is known only from the full list, so Return completes
    // the search at once and the total appears without counted().
    press(Qt::Key_Return);
    EXPECT_EQ(bar().counter()->text(), "2 / 12000");
    EXPECT_EQ(coordinator().selectedRange(), state->find().matches()[1]);

    // No match anywhere: nothing selected anew, no count until searched.
    QTest::keyClicks(bar().queryField(), "zz");
    settle();
    // Zero can be shown only once the whole note has been searched, hence the extra turns before
    // the counter is read.
    counted();
    EXPECT_EQ(bar().counter()->text(), "0");
    EXPECT_FALSE(bar().nextButton()->isEnabled());
}

} // namespace
