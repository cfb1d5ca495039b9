// The styles bar and its controls: lit states and check marks for a format
// state, the command every entry sends, the menus built at the click, the
// controls' look, and a picture of the bar.

#include "Kelvo/Panels/PanelPictures.h"

#include <Kelvo/State/EditorHandle.h>
#include <Kelvo/StylesBar/FormatStateModel.h>
#include <Kelvo/StylesBar/StylesBar.h>

#include <Editor/Themes/ThemeCatalog.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

using Kelvo::BarMenuEntry;
using MarkdownEngine::MarkdownEditorCommand;
using MarkdownEngine::MarkdownFormatState;
namespace C = MarkdownEngine::MarkdownEditorCommands;
namespace Entries = Kelvo::StylesBarEntries;

// What the entries send, in order.
struct Recorder {
    // Kept in the order of arrival, so a test can compare this list with the menus' order index by
    // index.
    QList<MarkdownEditorCommand> sent;
    // The callback holds a pointer to this recorder, so the recorder must stay in place and
    // outlive the entries built with it.
    Entries::Send send()
    {
        return [this](const MarkdownEditorCommand& command) { sent << command; };
    }
};

// Dividers become a dash in the list, so comparing titles also compares where the separators
// stand.
QStringList titles(const QList<BarMenuEntry>& entries)
{
    QStringList list;
    for (const BarMenuEntry& entry : entries)
        list << (entry.is<Kelvo::BarMenuEntries::Divider>() ? QStringLiteral("—") : entry.title());
    return list;
}

// Keeps menu order. An empty result means that no entry carries a check mark.
QStringList checked(const QList<BarMenuEntry>& entries)
{
    QStringList list;
    for (const BarMenuEntry& entry : entries)
        if (entry.isOn())
            list << entry.title();
    return list;
}

// Starts from a default state and changes only what the callback sets, so a table row names just
// the flags that matter. The callers' generic lambdas fit because std::function fixes the argument
// type.
MarkdownFormatState with(std::function<void(MarkdownFormatState&)> set)
{
    MarkdownFormatState state;
    set(state);
    return state;
}

// One table drives the paragraph label, the two lit flags and the check marks of the three menus
// that take a state, so a flag that lights a menu without checking its entry shows up in the same
// row.
TEST(StylesBarTest, LitStatesAndCheckMarksFollowTheFormatState)
{
    Recorder recorder;
    // The check lists name the entries expected to be on, in menu order. A label of "Body" goes
    // with a "Body" check mark even where a list, quote or code flag is set, since only the
    // heading level changes the paragraph menu here.
    const struct {
        const char* what;
        MarkdownFormatState state;
        const char* label;
        bool list, more;
        QStringList paragraphChecks, listChecks, moreChecks;
    } cases[] = {
        {"body text", {}, "Body", false, false, {"Body"}, {}, {}},
        {"a level-3 heading",
         with([](auto& s) { s.headingLevel = 3; }),
         "Heading 3",
         false,
         false,
         {"Heading 3"},
         {},
         {}},
        {"a to-do",
         with([](auto& s) {
             // A to-do is given both flags, and both entries then carry a check mark: neither flag
             // hides the other.
             s.isTodo = true;
             s.isBulletList = true;
         }),
         "Body",
         true,
         false,
         {"Body"},
         {"Bulleted List", "To-Do"},
         {}},
        {"a numbered item",
         with([](auto& s) { s.isOrderedList = true; }),
         "Body",
         true,
         false,
         {"Body"},
         {"Numbered List"},
         {}},
        {"a quote", with([](auto& s) { s.isBlockquote = true; }), "Body", false, true, {"Body"}, {}, {"Quote"}},
        {"inline code in a code block",
         with([](auto& s) {
             // Two flags at once expect two check marks in the menu's order, which need not be the
             // order in which the flags are set.
             s.isInlineCode = true;
             s.isCodeBlock = true;
         }),
         "Body",
         false,
         true,
         {"Body"},
         {},
         {"Inline Code", "Code Block"}},
        {"strikethrough and highlight",
         with([](auto& s) {
             s.isStrikethrough = true;
             s.isHighlight = true;
         }),
         "Body",
         false,
         true,
         {"Body"},
         {},
         {"Strikethrough", "Highlight"}},
        {"bold alone lights no menu", with([](auto& s) { s.isBold = true; }), "Body", false, false, {"Body"}, {}, {}},
    };
    // Each check streams the row's description, so a failure names the state and not just two
    // unequal lists.
    for (const auto& test : cases) {
        EXPECT_EQ(Entries::paragraphLabel(test.state), test.label) << test.what;
        EXPECT_EQ(Entries::isListLit(test.state), test.list) << test.what;
        EXPECT_EQ(Entries::isMoreLit(test.state), test.more) << test.what;
        EXPECT_EQ(checked(Entries::paragraph(test.state, recorder.send())), test.paragraphChecks) << test.what;
        EXPECT_EQ(checked(Entries::lists(test.state, recorder.send())), test.listChecks) << test.what;
        EXPECT_EQ(checked(Entries::more(test.state, recorder.send())), test.moreChecks) << test.what;
        // Insertions and colours are built without a format state, so they have nothing to check,
        // whatever the row.
        EXPECT_EQ(checked(Entries::insertions(recorder.send())), QStringList()) << test.what;
        EXPECT_EQ(checked(Entries::colors(recorder.send())), QStringList()) << test.what;
    }
    // Building and asking isOn() must have no side effects. A command sent too early, while the
    // entries were being built instead of when one ran, would be in the recorder by now.
    EXPECT_TRUE(recorder.sent.isEmpty()) << "building entries sends nothing";
}

// The tests that pick menu actions by index rely on this order, with separators counted: in the
// paragraph menu, "Heading 3" is at index 4. A new or moved entry must be changed here, in the
// expected commands below and at those indices.
TEST(StylesBarTest, MenusListTheirEntriesInOrder)
{
    Recorder recorder;
    EXPECT_EQ(titles(Entries::paragraph({}, recorder.send())),
              QStringList({"Body", "—", "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5", "Heading 6"}));
    EXPECT_EQ(titles(Entries::lists({}, recorder.send())),
              QStringList({"Bulleted List", "Numbered List", "To-Do", "—", "Toggle To-Do Done"}));
    EXPECT_EQ(
        titles(Entries::insertions(recorder.send())),
        QStringList({"Image", "Insert Table", "Wiki Link", "Insert Footnote", "Divider", "—", "Inline Math",
                     "Math Block", "YAML Front Matter", "—", "Date", "Short Date", "Date and Time", "Time Only"}));
    EXPECT_EQ(titles(Entries::colors(recorder.send())),
              QStringList({"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray", "—", "Remove Color"}));
    EXPECT_EQ(titles(Entries::more({}, recorder.send())),
              QStringList({"Strikethrough", "Highlight", "Inline Code", "—", "Quote", "Code Block", "—", "Note", "Tip",
                           "Important", "Warning", "Caution"}));
}

// Spaces ICU may put before the day period.
QString plainSpaces(QString text)
{
    // The text is taken by value, so the replacement works on a copy. U+202F is the narrow
    // no-break space and U+00A0 the ordinary one; with both made plain, "3:04 PM" compares equal
    // whichever was used.
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

// Joins the five menus into one list, runs each entry that is not a divider and compares what
// arrived with one expected list. The menus must be joined in the same order as the expected
// commands.
TEST(StylesBarTest, EveryEntrySendsItsCommand)
{
    // The moment has a one-digit day and an afternoon hour, so the expected texts show both the
    // missing leading zero and the twelve-hour clock: 15:04 becomes "3:04 PM".
    const QDateTime moment(QDate(2026, 3, 4), QTime(15, 4));
    const QLocale before;
    // The date entries' texts depend on the locale; the expected strings are in US English, so the
    // machine's own setting must not decide them.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Recorder recorder;
    // The insertions take their clock as a callable. Passing one that returns the fixed moment
    // keeps the four date and time texts the same on each run.
    QList<BarMenuEntry> all = Entries::paragraph({}, recorder.send()) + Entries::lists({}, recorder.send())
                              + Entries::insertions(recorder.send(), [&] { return moment; })
                              + Entries::colors(recorder.send()) + Entries::more({}, recorder.send());
    // Titles are collected beside the commands, without dividers, so index i names the entry
    // behind command i as long as each entry sends exactly one.
    QStringList order;
    for (const BarMenuEntry& entry : all) {
        if (entry.is<Kelvo::BarMenuEntries::Divider>())
            continue;
        order << entry.title();
        entry.run();
    }
    // The groups follow the menus: seven paragraph entries, four list entries, twelve insertions,
    // eight colours and ten from the last menu, 41 in all. Heading 0 is what "Body" sends, and a
    // text colour without a value is what "Remove Color" sends.
    const QList<MarkdownEditorCommand> expected{
        C::Heading{0},
        C::Heading{1},
        C::Heading{2},
        C::Heading{3},
        C::Heading{4},
        C::Heading{5},
        C::Heading{6},
        C::BulletList{},
        C::OrderedList{},
        C::TaskList{},
        C::ToggleTaskCheckbox{},
        C::Image{},
        C::Table{3, 3},
        C::WikiLink{},
        C::Footnote{},
        C::ThematicBreak{},
        C::InlineLatex{},
        C::BlockLatex{},
        C::FrontMatter{"title"},
        C::InsertText{"March 4, 2026"},
        C::InsertText{"Mar 4, 2026"},
        C::InsertText{"March 4, 2026 at 3:04 PM"},
        C::InsertText{"3:04 PM"},
        C::TextColor{"#E5484D"},
        C::TextColor{"#F76B15"},
        C::TextColor{"#D4A017"},
        C::TextColor{"#30A46C"},
        C::TextColor{"#0090FF"},
        C::TextColor{"#8E4EC6"},
        C::TextColor{"#8B8D98"},
        C::TextColor{std::nullopt},
        C::Strikethrough{},
        C::Highlight{},
        C::InlineCode{},
        C::Blockquote{},
        C::CodeBlock{},
        C::Callout{MarkdownEngine::MarkdownCallout::note},
        C::Callout{MarkdownEngine::MarkdownCallout::tip},
        C::Callout{MarkdownEngine::MarkdownCallout::important},
        C::Callout{MarkdownEngine::MarkdownCallout::warning},
        C::Callout{MarkdownEngine::MarkdownCallout::caution},
    };
    // This has to stop the test on a mismatch, because the loop reads the sent list with the
    // expected list's indices.
    ASSERT_EQ(recorder.sent.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A copy, so the spaces can be made plain for the comparison without touching the record.
        // Commands other than inserted text are compared as sent.
        MarkdownEditorCommand sent = recorder.sent[i];
        if (const auto* text = sent.as<C::InsertText>())
            sent = C::InsertText{plainSpaces(text->text)};
        EXPECT_EQ(sent, expected[i]) << order[i].toStdString();
    }
    QLocale::setDefault(before);
}

// A theme that names no surface colour: the bar takes its appearance's
// surface, so a dark theme's light ink never stands on a light desktop's plate.
TEST(StylesBarTest, AThemeWithoutASurfaceGetsItsOwnAppearancesPlate)
{
    // Both are made before the bars, so they outlive the bar of each pass.
    Kelvo::FormatStateModel model;
    Kelvo::EditorHandle handle;
    for (const bool dark : {true, false}) {
        Editor::KelvoTheme theme = Editor::ThemeCatalog::first(dark);
        // The catalogue's theme is copied and loses just its surface colour, so the bar has to
        // fall back on a plate of its own for the light or the dark case.
        theme.file.chrome.surface = std::nullopt;
        Kelvo::StylesBar bar(model, handle);
        bar.setTheme(theme);
        bar.resize(700, 46);
        const QImage picture = bar.grab().toImage();
        // One pixel near the bottom right corner stands for the plate, so a control drawn there
        // would be measured instead. The position comes from the picture's own size, because a
        // grab on a scaled screen has more pixels than the widget's 700 by 46.
        const QColor plate = picture.pixelColor(picture.width() - 2, picture.height() - 2);
        // Lightness runs from 0 to 255, so 128 is the middle; a plate of exactly 128 fails both
        // ways.
        if (dark)
            EXPECT_LT(plate.lightness(), 128) << qPrintable(plate.name());
        else
            EXPECT_GT(plate.lightness(), 128) << qPrintable(plate.name());
    }
}

TEST(BarControlsTest, CornerRadiusAndFill)
{
    // The expected values fit the theme's radius less 4, with a floor of 3: 10 gives 6 and 7 gives
    // exactly 3, while 6 and 3 would give 2 and -1 and are raised to 3. A theme without a radius
    // gets 5.
    const struct {
        std::optional<double> themeRadius;
        double radius;
    } radii[] = {{10, 6}, {6, 3}, {7, 3}, {3, 3}, {std::nullopt, 5}};
    for (const auto& test : radii) {
        Editor::KelvoTheme theme;
        theme.file.chrome.radius = test.themeRadius;
        // The value -1 appears only in the failure text, for the row without a radius.
        EXPECT_EQ(Kelvo::BarControl::cornerRadius(theme), test.radius) << test.themeRadius.value_or(-1);
    }
    // The first argument is lit and the second hovered. Lit wins, so hovering changes the level
    // only for an unlit control, from 0 to 0.6.
    EXPECT_EQ(Kelvo::BarControl::fillLevel(true, false), 1);
    EXPECT_EQ(Kelvo::BarControl::fillLevel(true, true), 1) << "lit: full whether hovered or not";
    EXPECT_EQ(Kelvo::BarControl::fillLevel(false, true), 0.6);
    EXPECT_EQ(Kelvo::BarControl::fillLevel(false, false), 0);
}

TEST(BarControlsTest, MenusAreBuiltAtTheClickAndRunOnlyTheirOwnActions)
{
    // Declared before the two menus that have it as parent, so they are destroyed first and leave
    // it. In the other order the window would try to delete objects that live on the stack.
    QWidget window;
    Kelvo::BarMenu first(QString(), QStringLiteral("plus"), QStringLiteral("First"), &window);
    Kelvo::BarMenu second(QStringLiteral("Body"), QString(), QStringLiteral("Second"), &window);
    // The entries' callbacks append here by reference, so this list shows both which callback ran
    // and in what order.
    QStringList ran;
    first.setEntries({Kelvo::BarMenuEntries::Item{"One", true, [&] { ran << "first one"; }},
                      Kelvo::BarMenuEntries::Divider{},
                      Kelvo::BarMenuEntries::Swatch{"Red", Qt::red, [&] { ran << "first red"; }}});
    second.setEntries({Kelvo::BarMenuEntries::Item{"Other", false, [&] { ran << "second other"; }}});

    // The caller owns the built menu. Its actions belong to it, so it must stay alive until they
    // have been triggered below.
    std::unique_ptr<QMenu> menu(first.buildMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isSeparator());
    // The colour entry cannot be checked at all, unlike an item that is merely off, as in the
    // second menu.
    EXPECT_FALSE(actions[2]->isCheckable());
    EXPECT_FALSE(actions[2]->icon().isNull()) << "the colour sample";
    std::unique_ptr<QMenu> other(second.buildMenu());
    EXPECT_FALSE(other->actions()[0]->isChecked());

    // This action stands third in the menu because the divider takes a place, yet it must run the
    // callback of the colour entry. Triggering the second menu's first action must likewise not
    // reach the first menu's "One".
    actions[2]->trigger();
    other->actions()[0]->trigger();
    // An index past the end and a negative one are both ignored, so the list of what ran stays at
    // two.
    first.run(5);
    first.run(-1);
    EXPECT_EQ(ran, QStringList({"first red", "second other"}));

    // A menu of dividers only registers no actions, and drops the old ones.
    first.setEntries({Kelvo::BarMenuEntries::Divider{}, Kelvo::BarMenuEntries::Divider{}});
    // The new entries replace the old actions once the menu is built again, and the count then
    // falls to 0.
    std::unique_ptr<QMenu> dividers(first.buildMenu());
    EXPECT_EQ(first.actionCount(), 0);
    for (QAction* action : dividers->actions())
        EXPECT_TRUE(action->isSeparator());
    // Index 0 belonged to "One" before the entries were replaced. Had the old action stayed, it
    // would run now and the list would grow to three.
    first.run(0);
    EXPECT_EQ(ran.size(), 2);
}

// The model compares an incoming state with the one it holds and signals only when they differ, so
// a refresh that changes nothing causes no updates.
TEST(FormatStateModelTest, PublishesOnlyRealChanges)
{
    Kelvo::FormatStateModel model;
    // The spy must be connected before the first refresh, or a needless early signal would go
    // unseen.
    QSignalSpy changes(&model, &Kelvo::FormatStateModel::stateChanged);
    EXPECT_EQ(model.state(), MarkdownFormatState::empty);
    // A default state equals the empty one the model starts with, so this refresh is not a change.
    model.refresh({});
    EXPECT_EQ(changes.size(), 0);
    const MarkdownFormatState code = with([](auto& s) { s.isInlineCode = true; });
    model.refresh(code);
    // The same value again: the count stays at 1.
    model.refresh(code);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(model.state(), code);
}

// The bar over a real editor: its buttons light with the model and act on
// the text through the handle; without an editor they do nothing.
class StylesBarEditorTest : public ::testing::Test {
protected:
    // The editor is made but not attached to the handle, so a test can first see what the bar does
    // without one and then attach it.
    void SetUp() override
    {
        editor = std::make_unique<MarkdownEngine::MarkdownEditorView>(MarkdownEngine::MarkdownEditorConfiguration(),
                                                                      QStringLiteral("doc"));
        editor->resize(700, 300);
        bar = std::make_unique<Kelvo::StylesBar>(model, handle);
        bar->setTheme(Editor::ThemeCatalog::first(false));
        bar->resize(700, 46);
    }

    // Members are destroyed in reverse order: the bar goes first, then the editor, while the model
    // and the handle the bar was built with still exist.
    Kelvo::FormatStateModel model;
    Kelvo::EditorHandle handle;
    std::unique_ptr<MarkdownEngine::MarkdownEditorView> editor;
    std::unique_ptr<Kelvo::StylesBar> bar;
};

// Runs in stages that build on each other: a click without an editor, clicks and menu actions on
// an attached one, the lit states from the model, then the pictures. The text that one stage
// leaves is the next stage's starting point.
TEST_F(StylesBarEditorTest, ButtonsActOnTheEditorAndLightWithTheModel)
{
    QTest::mouseClick(bar->boldButton(), Qt::LeftButton);
    EXPECT_EQ(editor->text(), "") << "no editor behind the handle: nothing";

    handle.attach(editor.get());
    editor->coordinator().setText("word", 0);
    // The selection is a start and a length: here the four letters of "word".
    editor->coordinator().select({0, 4});
    QTest::mouseClick(bar->boldButton(), Qt::LeftButton);
    EXPECT_EQ(editor->text(), "**word**");
    std::unique_ptr<QMenu> insert(bar->insertMenu()->buildMenu());
    // Bold has made the text eight characters long, so start 8 with length 0 puts the caret at its
    // end. The menu was built before this move, and its action still works on the attached editor
    // when triggered.
    editor->coordinator().select({8, 0});
    // The action is found by its title, so the insert menu's order does not matter here; a
    // separator has no such title and is passed over.
    for (QAction* action : insert->actions())
        if (action->text() == "Divider")
            action->trigger();
    EXPECT_TRUE(editor->text().contains("---")) << editor->text().toStdString();

    model.refresh(editor->coordinator().formatState());
    // This made-up state replaces the editor's real one, so the checks below depend on these three
    // flags and not on the text.
    model.refresh(with([](auto& s) {
        s.headingLevel = 2;
        s.isBold = true;
        s.isTodo = true;
    }));
    // Bold lights its button, the to-do lights the list menu and the heading level gives the
    // paragraph menu its label. Nothing set here belongs to the last two menus, which stay unlit.
    EXPECT_TRUE(bar->boldButton()->isOn());
    EXPECT_FALSE(bar->italicButton()->isOn());
    EXPECT_TRUE(bar->listMenu()->isOn());
    EXPECT_FALSE(bar->moreMenu()->isOn());
    EXPECT_FALSE(bar->insertMenu()->isOn());
    EXPECT_EQ(bar->paragraphMenu()->label(), "Heading 2");
    bar->show();
    const QImage image = KelvoPanelsTest::picture(*bar, "styles-bar");
    EXPECT_GT(KelvoPanelsTest::colours(image), 10);

    // The menu as built at the click.
    bar->paragraphMenu()->showMenu();
    // Stops the test if no menu was shown, because the pointer is used next.
    ASSERT_NE(bar->paragraphMenu()->shownMenu(), nullptr);
    QMenu* shown = bar->paragraphMenu()->shownMenu();
    KelvoPanelsTest::picture(*shown, "styles-bar-paragraph-menu");
    // Separators count as actions: "Body" is 0, the divider 1 and "Heading 1" 2, so "Heading 2" is
    // 3 and "Heading 3" is 4.
    EXPECT_EQ(shown->actions()[4]->text(), "Heading 3");
    EXPECT_TRUE(shown->actions()[3]->isChecked()) << "Heading 2 carries the check mark";
    shown->close();
    std::unique_ptr<QMenu> colors(bar->colorMenu()->buildMenu());
    // This menu is never shown, so it has to be given its size before a picture is taken.
    colors->adjustSize();
    KelvoPanelsTest::picture(*colors, "styles-bar-color-menu");
}

} // namespace
