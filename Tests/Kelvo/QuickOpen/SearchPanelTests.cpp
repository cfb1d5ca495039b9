// Quick open and the template picker on screen (offscreen): the overlay over
// a content view, the field's keys, clicks on rows and on the backdrop, the
// emphasis of matched characters, and pictures for a person to look at.

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Kelvo/State/AppStateTestFixture.h"

#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/FileListModels/TemplatePickerModel.h>
#include <Kelvo/QuickOpen/QuickOpenPanel.h>
#include <Kelvo/TemplatePicker/TemplatePickerPanel.h>

#include <QtCore/QDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

namespace {

using KelvoStateTest::readFile;
using KelvoStateTest::writeFile;
using Purpose = Kelvo::TemplatePickerModel::Purpose;

// Drives two search overlays, quick open and the template picker, with real key and mouse events
// and checks what follows on screen, in their models and on disk. Both overlays lie over one
// content widget and are built on models that belong to the fixture's state, so a test can act on
// the widget and read the model, or the reverse. A small line edit holds the focus beforehand,
// which lets a test see where the keys go on closing. Animations are finished by hand wherever a
// picture, a click or a visibility check needs the end position. The emphasis test needs no window
// and calls its function directly.
class SearchPanelTest : public KelvoStateTest::AppStateTest {
protected:
    // The order matters: the files exist before the workspace is opened, and the window is active
    // before the editor asks for the focus.
    void SetUp() override
    {
        AppStateTest::SetUp();
        QDir(folder.path()).mkpath("Notes/Projects");
        QDir(folder.path()).mkpath("Notes/Templates/Work");
        // Four of these names contain "plan" (Plan, Planning, Plan B and Café Plans), the number
        // of matches the quick open test expects.
        for (const char* name : {"Garden.md", "Plan.md", "Planning.md", "Projects/Plan B.md", "Recipes.md",
                                 "Caf\u00E9 Plans.md", "Templates/Daily.md", "Templates/Work/Meeting.md"})
            writeFile(path(QString("Notes/") + name), QByteArray("# ") + name + "\n\nText of " + name + ".\n");
        // Shares its file name with Work/Meeting.md but has a body of its own, so the text of a
        // created note tells which of the two templates was used.
        writeFile(path("Notes/Templates/Meeting.md"), "# {{title}}\n\nAgenda\n");
        state->openWorkspace(url("Notes"));
        content = std::make_unique<QWidget>();
        content->resize(900, 600);
        editor = new QLineEdit(content.get()); // stands in for the editor that had the keys
        editor->setGeometry(20, 500, 200, 24);
        quickOpen = new Kelvo::QuickOpenOverlay(state->quickOpen(), state->themes(), *content);
        picker = new Kelvo::TemplatePickerOverlay(state->templatePicker(), state->themes(), state->settings(), *content);
        content->show();
        // QApplication::focusWidget() reports a widget only in an active window, so the focus
        // checks below depend on this. A fatal failure here skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(content.get()));
        editor->setFocus();
    }
    // Deletes the content widget, and the editor as its child, while the state whose models the
    // overlays were given still exists.
    void TearDown() override { content.reset(); }

    Kelvo::QuickOpenPanel& panel() const { return quickOpen->quickOpenPanel(); }
    // The point is in viewport coordinates, as visualRect() gives them, so clicks must be sent to
    // the list's viewport and not to the list. The right side means 8 pixels in from the row's
    // right edge.
    QPoint rowPoint(Kelvo::SearchResultList& list, int row, bool rightSide) const
    {
        const QRect rect = list.visualRect(list.model()->index(row, 0));
        return rightSide ? QPoint(rect.right() - 8, rect.center().y()) : rect.center();
    }

    std::unique_ptr<QWidget> content;
    QLineEdit* editor = nullptr;
    Kelvo::QuickOpenOverlay* quickOpen = nullptr;
    Kelvo::TemplatePickerOverlay* picker = nullptr;
};

TEST_F(SearchPanelTest, QuickOpenTakesTheKeysAndOpensTheHighlightedNote)
{
    EXPECT_FALSE(quickOpen->isVisible()) << "hidden, the overlay takes no clicks";
    state->toggleQuickOpen();
    ASSERT_TRUE(quickOpen->isPresented());
    EXPECT_TRUE(quickOpen->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &panel().field());
    EXPECT_EQ(panel().list().highlight(), 0);
    // surfaceRect() is relative to the panel; adding the panel's position makes it comparable with
    // the overlay's offset and the content's width.
    const QRect surface = panel().surfaceRect().translated(panel().pos());
    EXPECT_EQ(surface.top(), Kelvo::SearchOverlay::topOffset);
    EXPECT_EQ(surface.width(), Kelvo::QuickOpenPanel::surfaceWidth);
    // QRect::center() rounds down: a surface 600 wide centred in 900 spans 150 to 749 and gives
    // 449, not 450. Hence the tolerance of 1.
    EXPECT_NEAR(surface.center().x(), content->width() / 2, 1);

    QTest::keyClicks(&panel().field(), "plan");
    auto& model = state->quickOpen();
    EXPECT_EQ(model.query(), "plan");
    ASSERT_EQ(model.matches().size(), 4);
    EXPECT_EQ(panel().list().model()->rowCount(), 4);
    EXPECT_EQ(panel().count().text(), "4");
    EXPECT_EQ(model.matches()[0].file.relativePath, "Plan.md");

    QTest::keyClick(&panel().field(), Qt::Key_Up); // wraps to the last row, scrolled into view
    EXPECT_EQ(model.selection(), 3);
    // Down wraps as well: from 3 to 0, then on to 1.
    QTest::keyClick(&panel().field(), Qt::Key_Down);
    QTest::keyClick(&panel().field(), Qt::Key_Down);
    EXPECT_EQ(model.selection(), 1);
    EXPECT_EQ(panel().list().highlight(), 1);
    quickOpen->finishAnimation();
    panel().list().finishAnimation();
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(*content, "quick-open")), 10);

    // Copied before Return, so the check below does not rest on what the matches hold once the
    // panel has closed.
    const QString second = model.matches()[1].file.relativePath;
    QTest::keyClick(&panel().field(), Qt::Key_Return);
    EXPECT_FALSE(model.isVisible());
    EXPECT_FALSE(quickOpen->isPresented());
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/" + second));
    EXPECT_EQ(QApplication::focusWidget(), editor) << "the keys go back where they were";
    // isPresented() turns false at once, but the widget may stay visible while it animates out, so
    // its hiding is checked only after the animation is finished.
    quickOpen->finishAnimation();
    EXPECT_FALSE(quickOpen->isVisible());

    // Shown again: the query stays, in the field too, first row lit.
    state->toggleQuickOpen();
    EXPECT_EQ(panel().field().text(), "plan");
    // The highlight was on row 1 when the panel closed; unlike the query, it starts over.
    EXPECT_EQ(model.selection(), 0);
}

TEST_F(SearchPanelTest, QuickOpenClosesWithoutOpeningAndOpensAClickedRow)
{
    auto& model = state->quickOpen();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool staysShown;
    };
    const QList<Case> cases = {
        {"Escape", [&] { QTest::keyClick(&panel().field(), Qt::Key_Escape); }, false},
        {"the close button", [&] { panel().closeButton().click(); }, false},
        {"a click on the backdrop", [&] { QTest::mouseClick(quickOpen, Qt::LeftButton, {}, QPoint(20, 560)); }, false},
        {"Return with no match",
         [&] {
             QTest::keyClicks(&panel().field(), "zzz");
             QTest::keyClick(&panel().field(), Qt::Key_Return);
         },
         true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // A query outlives closing, so each case clears it first.
        model.setQuery("");
        model.show();
        quickOpen->finishAnimation();
        row.act();
        EXPECT_EQ(model.isVisible(), row.staysShown);
        EXPECT_EQ(state->activeDocument(), nullptr);
        // The Return case leaves the panel open; closing here brings every case to the same end.
        model.close();
        quickOpen->finishAnimation();
    }

    // A click on the empty right side of a row opens that row's note.
    model.setQuery("plan");
    model.show();
    quickOpen->finishAnimation();
    // Row 2 is read and clicked next, so fewer than three matches must stop the test here.
    ASSERT_GE(model.matches().size(), 3);
    const QString third = model.matches()[2].file.relativePath;
    QTest::mouseClick(panel().list().viewport(), Qt::LeftButton, {}, rowPoint(panel().list(), 2, true));
    EXPECT_FALSE(model.isVisible());
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/" + third));
}

// Matched characters are emphasised whole, however many code units make them.
TEST(QuickOpenRowEmphasis, WholeCharactersInRuns)
{
    struct Case {
        QString name;
        // Positions count whole characters as a reader sees them, not code units: a letter with
        // its combining accent is one, and so is a joined emoji.
        QList<qint64> hits;
        // Start and length in UTF-16 code units of the name as shown, after control characters are
        // written out.
        QList<Platform::TextRange> ranges;
    };
    const QList<Case> cases = {
        {"Plan", {0, 1, 2, 3}, {{0, 4}}},
        {"Plan B", {0, 5}, {{0, 1}, {5, 1}}},
        {"Caf\u00E9", {3}, {{3, 1}}},
        {"Cafe\u0301 x", {2, 3}, {{2, 3}}},
        {"\U0001F468\u200D\U0001F469 fy", {0, 3}, {{0, 5}, {7, 1}}},
        // A direction control is emphasised as it is shown, written out.
        {"a\u202Eb", {1, 2}, {{1, 9}}},
        {"\u202E\u202Eab", {3}, {{17, 1}}},
        {"a\u0001b", {1, 2}, {{1, 9}}},
        {"Line\nBreak", {5}, {{12, 1}}},
        {"ab", {5}, {}}, // a position past the name is ignored
        {"ab", {}, {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(Kelvo::QuickOpenPanel::emphasis(row.name, row.hits), row.ranges);
    }
}

TEST_F(SearchPanelTest, TemplatePickerTitlesCountsAndCommits)
{
    auto& model = state->templatePicker();
    auto& pickerPanel = picker->pickerPanel();
    state->dailyNotes().presentTemplatePicker(Purpose::newNote);
    ASSERT_TRUE(picker->isPresented());
    picker->finishAnimation();
    EXPECT_EQ(QApplication::focusWidget(), &pickerPanel.field());
    EXPECT_EQ(pickerPanel.title().text(), "New Note from Template…");
    // Daily, Meeting and Work/Meeting: templates in subfolders count too.
    EXPECT_EQ(pickerPanel.count().text(), "3");
    EXPECT_TRUE(pickerPanel.list().isVisible());
    EXPECT_FALSE(pickerPanel.emptyText().isVisible());
    EXPECT_GT(KelvoPanelsTest::colours(KelvoPanelsTest::picture(*content, "template-picker")), 10);

    // A query that matches nothing shows "No Templates"; clearing it brings the rows back.
    QTest::keyClicks(&pickerPanel.field(), "zzz");
    EXPECT_FALSE(pickerPanel.list().isVisible());
    EXPECT_TRUE(pickerPanel.emptyText().isVisible());
    EXPECT_EQ(pickerPanel.emptyText().text(), "No Templates");
    EXPECT_EQ(pickerPanel.count().text(), "0");
    KelvoPanelsTest::picture(*content, "template-picker-empty");
    // With nothing to commit, Return leaves the picker open.
    QTest::keyClick(&pickerPanel.field(), Qt::Key_Return);
    EXPECT_TRUE(model.isVisible());
    pickerPanel.field().clear();
    QTest::keyClicks(&pickerPanel.field(), "meet");
    ASSERT_EQ(model.matches().size(), 2);
    EXPECT_EQ(model.selection(), 0);

    // Escape closes without any action; opened from the slash menu it reads "Insert Template…".
    QTest::keyClick(&pickerPanel.field(), Qt::Key_Escape);
    EXPECT_FALSE(model.isVisible());
    state->dailyNotes().presentTemplatePicker(Purpose::insert);
    EXPECT_EQ(pickerPanel.title().text(), "Insert Template…");
    // The picker drops "meet" from the last showing, where quick open would have kept its query.
    EXPECT_EQ(pickerPanel.field().text(), "");
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(20, 560));
    EXPECT_FALSE(model.isVisible());
    EXPECT_EQ(state->activeDocument(), nullptr);

    // A click on a row commits it at once: a new note from that template.
    state->dailyNotes().presentTemplatePicker(Purpose::newNote);
    picker->finishAnimation();
    QTest::keyClicks(&pickerPanel.field(), "meet");
    // Both Meeting templates match and their order is not taken for granted, so the row is looked
    // up by path.
    const int row = model.matches()[0].file.relativePath == "Templates/Meeting.md" ? 0 : 1;
    QTest::mouseClick(pickerPanel.list().viewport(), Qt::LeftButton, {}, rowPoint(pickerPanel.list(), row, false));
    EXPECT_FALSE(model.isVisible());
    ASSERT_NE(state->activeDocument(), nullptr);
    // The note takes the template's file name but lies at the top of the workspace, outside
    // Templates.
    EXPECT_EQ(state->activeDocument()->url(), url("Notes/Meeting.md"));
    // {{title}} has become the new note's title.
    EXPECT_EQ(readFile(path("Notes/Meeting.md")), "# Meeting\n\nAgenda\n");
}

TEST_F(SearchPanelTest, TemplatePickerWithoutTemplatesShowsTheEmptyText)
{
    // The templates written in SetUp are still on disk; only the folder the picker looks in
    // changes, to one that does not exist.
    state->settings().setTemplatesFolder("Nothing Here");
    state->dailyNotes().presentTemplatePicker(Purpose::newNote);
    auto& pickerPanel = picker->pickerPanel();
    EXPECT_TRUE(pickerPanel.emptyText().isVisible());
    EXPECT_EQ(pickerPanel.count().text(), "0");
    QTest::keyClick(&pickerPanel.field(), Qt::Key_Return);
    EXPECT_TRUE(state->templatePicker().isVisible());
    EXPECT_EQ(state->activeDocument(), nullptr);
}

} // namespace
