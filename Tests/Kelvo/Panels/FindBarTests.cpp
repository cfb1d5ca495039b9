// The find bar over a real editor in the real window (offscreen): typing a
// query selects its first match, the counter follows, Return steps and
// wraps, Escape closes the bar, clears the highlights and gives the
// keyboard back to the editor; the options and the replace row.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Panels/PanelPictures.h"

#include <Kelvo/Chrome/WorkspaceIconButton.h>
#include <Kelvo/Panels/FindBar.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

using KelvoWindowTest::settle;
using Platform::TextRange;

class FindBarTest : public KelvoWindowTest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        showOnFolder();
    }
    Kelvo::FindBarView& bar() const { return *area().findBarView(); }
    MarkdownEngine::MarkdownEditorCoordinator& coordinator() const { return *state->editor().coordinator(); }
    void press(Qt::Key key)
    {
        QTest::keyClick(bar().queryField(), key);
        settle();
    }
};

TEST_F(FindBarTest, TypingFindsCountsStepsAndEscapeHandsTheKeyboardBack)
{
    show("Find.md", "one cat two cat three cat\n");
    state->setFindVisible(true);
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
    EXPECT_EQ(state->findQuery(), "cat");
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{4, 3})) << "the first match is selected at once";
    EXPECT_EQ(bar().counter()->text(), "1 / 3");
    EXPECT_EQ(bar().counter()->toolTip(), "1 of 3");
    EXPECT_EQ(coordinator().findHighlights(), (QList<TextRange>{{4, 3}, {12, 3}, {22, 3}}));
    EXPECT_TRUE(bar().nextButton()->isEnabled());
    KelvoPanelsTest::picture(bar(), "find-bar");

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

    QTest::keyClick(bar().queryField(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(coordinator().findHighlights().size(), 3);
    press(Qt::Key_Escape);
    EXPECT_FALSE(state->isFindVisible());
    EXPECT_TRUE(bar().isHidden());
    EXPECT_TRUE(coordinator().findHighlights().isEmpty());
    EXPECT_TRUE(textView()->hasFocus());

    // Shown again: the query is kept and counted, the selection stays.
    coordinator().select({1, 0});
    state->setFindVisible(true);
    settle();
    EXPECT_EQ(bar().queryField()->text(), "cat");
    EXPECT_EQ(bar().counter()->text(), "1 / 3");
    EXPECT_EQ(coordinator().findHighlights().size(), 3);
    EXPECT_EQ(coordinator().selectedRange(), (TextRange{1, 0}));
}

TEST_F(FindBarTest, OptionsSearchAgainAndTheReplaceRowReplaces)
{
    Kelvo::OpenDocument* note = show("Words.md", "Cat catalog cat\n");
    state->setFindVisible(true);
    settle();
    QTest::keyClicks(bar().queryField(), "cat");
    settle();
    EXPECT_EQ(bar().counter()->text(), "1 / 3");

    struct Option {
        QAction* action;
        const char* counter;
        TextRange selected;
    } const options[] = {
        {bar().wholeWordAction(), "1 / 2", {0, 3}},
        {bar().matchCaseAction(), "1 / 1", {12, 3}},
    };
    for (const Option& option : options) {
        coordinator().select({15, 0});
        option.action->trigger();
        settle();
        EXPECT_EQ(bar().counter()->text(), option.counter);
        EXPECT_EQ(coordinator().selectedRange(), option.selected) << option.counter;
    }
    EXPECT_TRUE(state->findWholeWord());
    EXPECT_TRUE(state->findCaseSensitive());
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
    EXPECT_EQ(state->findReplacement(), "dog");
    KelvoPanelsTest::picture(bar(), "find-bar-replace");

    bar().replaceButton()->click();
    settle();
    EXPECT_EQ(note->text(), "dog catalog cat\n");
    EXPECT_EQ(editorText(), "dog catalog cat\n");
    EXPECT_EQ(bar().counter()->text(), "1 / 1");
    bar().replaceAllButton()->click();
    settle();
    EXPECT_EQ(editorText(), "dog catalog dog\n");
    EXPECT_EQ(bar().counter()->text(), "0");
    EXPECT_TRUE(note->isDirty());
}

} // namespace
