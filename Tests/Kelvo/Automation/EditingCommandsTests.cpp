// The editing group: typing with escapes, composing and committing through
// the real window's editor, select refusals, pauses (non-finite ones too),
// the replies without an editor, the menus by their titles, and the paste
// words' clipboard.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Automation/AutomationScript.h>
#include <Kelvo/Automation/UIDriver.h>
#include <Kelvo/Menus/MainMenuBar.h>
#include <Kelvo/Menus/MenuCommand.h>
#include <Kelvo/State/EditorHandle.h>
#include <Kelvo/State/OpenDocument.h>

#include <Editor/Settings/EditorSettings.h>

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <gtest/gtest.h>

namespace {

using Kelvo::UIDriver;
using KelvoStateTest::writeFile;
using KelvoWindowTest::settle;
using Platform::TextRange;

// The group's reply to one script step; "<none>" when it does not claim the word.
QString replyTo(const QString& command, Kelvo::AppState& state, Kelvo::EditorHandle& handle)
{
    // `value()` yields an empty string for a missing part, so a bare word such as "menu" or "wait"
    // reaches the driver with an empty argument instead of failing here. The whole list goes along
    // too, as the third argument.
    const QStringList parts = Kelvo::AutomationScript::parts(command);
    const std::optional<QString> reply = UIDriver::editingCommand(parts.value(0), parts.value(1), parts, state, handle);
    // Settling comes before the return, so a test that reads the text, the selection or the
    // settings after `reply()` looks at them once the step has been settled.
    settle();
    return reply.value_or(u"<none>"_qs);
}

// The driver acts on the window's own state and editor, so the steps of one test build on each
// other: each starts from the text and selection the step before it left.
class EditingCommandsTest : public KelvoWindowTest::MainWindowTest {
protected:
    void TearDown() override
    {
        // The driver is used through static members, `pendingWait` among them, and these outlive a
        // fixture. Resetting them here, before the base class takes its own things down, ends each
        // test with the driver reset.
        UIDriver::reset();
        MainWindowTest::TearDown();
    }
    QString reply(const QString& command) { return replyTo(command, *state, state->editor()); }
};

// The rows run in order over one note that starts empty. "ni" is marked, then the commit puts one
// character in its place, which is why the selection goes from {2, 0} back to {1, 0}.
TEST_F(EditingCommandsTest, TypingComposingAndCommittingTakeTheInputRoadToTheNote)
{
    showOnFolder();
    Kelvo::OpenDocument* note = show(u"Typed.md"_qs, "");
    ASSERT_NE(textView(), nullptr);

    // `text` is the whole text after the step. In "x\tya\nb" the "a" stands at 3, so after select
    // 3+1 marking "k" gives {3, 1}, and marking "ka" replaces that "k" and gives {3, 2}. Unmarking
    // keeps the letters, and a second unmark changes nothing. The family emoji is eight UTF-16
    // units joined into one visible character, and the reply counts it as 1, while "a\\nb" counts
    // as 4 because the backslash and the "n" are separate characters.
    const struct {
        const char* command;
        QString reply;
        QString text;
        bool composing;
    } steps[] = {
        {"mark:ni", u"marked {0, 2} selection {2, 0}"_qs, u"ni"_qs, true},
        {"commit:\u4F60", u"committed selection {1, 0}"_qs, u"\u4F60"_qs, false},
        // Escapes become a line feed and a tab; the count is of the argument as written.
        {"type:a\\nb", u"inserted 4 characters"_qs, u"\u4F60a\nb"_qs, false},
        {"select:0,1", u"selected 0+1"_qs, u"\u4F60a\nb"_qs, false},
        {"type:x\\ty", u"inserted 4 characters"_qs, u"x\tya\nb"_qs, false},
        // Marked text replaces the selection, then its own earlier marked text.
        {"select:3,1", u"selected 3+1"_qs, u"x\tya\nb"_qs, false},
        {"mark:k", u"marked {3, 1} selection {4, 0}"_qs, u"x\tyk\nb"_qs, true},
        {"mark:ka", u"marked {3, 2} selection {5, 0}"_qs, u"x\tyka\nb"_qs, true},
        {"unmark", u"unmarked"_qs, u"x\tyka\nb"_qs, false},
        {"unmark", u"unmarked"_qs, u"x\tyka\nb"_qs, false},
        {"restyle", u"restyled"_qs, u"x\tyka\nb"_qs, false},
        {"type:\U0001F468\u200D\U0001F469\u200D\U0001F467", u"inserted 1 characters"_qs,
         u"x\tyka\U0001F468\u200D\U0001F469\u200D\U0001F467\nb"_qs, false},
    };
    for (const auto& step : steps) {
        // The commands hold characters outside ASCII, so they are read as UTF-8. The reply is
        // checked first because this call carries out the step that the next checks look at.
        EXPECT_EQ(reply(QString::fromUtf8(step.command)), step.reply) << step.command;
        EXPECT_EQ(editorText(), step.text) << step.command;
        EXPECT_EQ(textView()->hasMarkedText(), step.composing) << step.command;
        // The note follows the editor once no input method composes.
        if (!step.composing) {
            // While text is still marked the note is not compared, so this test makes no promise
            // about what the note holds during composition.
            EXPECT_EQ(note->text(), step.text) << step.command;
        }
    }
    // The reply frames the note's text between "text[" and "text]" on lines of their own. By now
    // the note equals the last row's text.
    EXPECT_EQ(reply(u"text"_qs), u"text[\n"_qs + note->text() + u"\ntext]"_qs);
}

// A refused step must give the one fixed message and leave the selection alone. The last accepted
// row selects {0, 10}, so every refused row after it expects that range.
TEST_F(EditingCommandsTest, SelectRefusesWhatIsNotTwoNumbersInsideTheText)
{
    showOnFolder();
    show(u"Digits.md"_qs, "0123456789");
    // The text has ten characters, so a location of 10 with length 0 is still inside, while 11,0
    // and 5,6 (ending at 11) are not. Empty pieces between commas are dropped, which makes ",3,,4"
    // the pair 3 and 4, but a space before a number is refused. The two largest 64-bit numbers are
    // each readable, yet their sum would overflow, so the bounds check must not depend on a
    // wrapped sum. The last row does not fit in 64 bits at all.
    const struct {
        const char* command;
        const char* reply;
        TextRange selection;
    } steps[] = {
        {"select:,3,,4", "selected 3+4", {3, 4}},
        {"select:+1,0", "selected 1+0", {1, 0}},
        {"select:10,0", "selected 10+0", {10, 0}},
        {"select:0,10", "selected 0+10", {0, 10}},
        // Refused: the selection stays where it was.
        {"select:3", "select needs loc,length", {0, 10}},
        {"select", "select needs loc,length", {0, 10}},
        {"select:a,b", "select needs loc,length", {0, 10}},
        {"select:1,2,3", "select needs loc,length", {0, 10}},
        {"select:1, 2", "select needs loc,length", {0, 10}},
        {"select:-1,2", "select needs loc,length", {0, 10}},
        {"select:2,-1", "select needs loc,length", {0, 10}},
        {"select:11,0", "select needs loc,length", {0, 10}},
        {"select:5,6", "select needs loc,length", {0, 10}},
        {"select:9223372036854775807,9223372036854775807", "select needs loc,length", {0, 10}},
        {"select:1,99999999999999999999", "select needs loc,length", {0, 10}},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(reply(QString::fromUtf8(step.command)), QString::fromUtf8(step.reply)) << step.command;
        // The selection is read from the text view itself, not from the reply, so a step that
        // answers correctly without selecting still fails.
        EXPECT_EQ(textView()->selectedRange(), step.selection) << step.command;
    }
}

// The steps depend on each other: the sidebar's item changes its title with the setting, so the
// same path does the opposite thing the second time.
TEST_F(EditingCommandsTest, MenuItemsAreFoundByTheirTitlesAndShowFindsHide)
{
    showOnFolder();
    Editor::EditorSettings& settings = state->settings();
    // The first step must start with the sidebar showing. Otherwise the item would already be
    // titled "Show Sidebar" and match directly, and the swapped match would go untested.
    ASSERT_TRUE(settings.showsSidebar());
    // The toggle reads "Hide Sidebar" while the sidebar shows.
    EXPECT_EQ(reply(u"menu:View/Show Sidebar"_qs), u"performed View/Show Sidebar"_qs);
    // "Show Sidebar" found the item then titled "Hide Sidebar" and performed it, so asking to show
    // has hidden the sidebar.
    EXPECT_FALSE(settings.showsSidebar());
    // The swap works in one direction only: the item is now titled "Show Sidebar", and asking for
    // "Hide Sidebar" does not find it. The reply lists the titles that were there, and only its
    // start is compared, so other items of the View menu may change.
    const QString hidden = reply(u"menu:View/Hide Sidebar"_qs);
    EXPECT_TRUE(hidden.startsWith(u"no item Hide Sidebar in Show Sidebar | "_qs)) << hidden.toStdString();
    EXPECT_FALSE(settings.showsSidebar());
    EXPECT_EQ(reply(u"menu:View/Show Sidebar"_qs), u"performed View/Show Sidebar"_qs);
    // This time the title matched as written and the setting came back on.
    EXPECT_TRUE(settings.showsSidebar());

    // A miss at the top level lists the menus of the bar in their order, so adding or renaming a
    // menu changes this reply.
    EXPECT_EQ(reply(u"menu:Nowhere"_qs), u"no item Nowhere in File | Edit | View | Format | Window | Help"_qs);
    // With no path nothing is searched for, so the answer is "no action on" with an empty path
    // after it, not "no item".
    EXPECT_EQ(reply(u"menu"_qs), u"no action on "_qs);
    // The path is found but ends at a submenu, which has nothing to perform. This is a different
    // answer from a title that is not there.
    EXPECT_EQ(reply(u"menu:File/Open Recent"_qs), u"no action on File/Open Recent"_qs);
    // The recent list is rebuilt first: without recent notes its placeholder, which does nothing.
    EXPECT_EQ(reply(u"menu:File/Open Recent/No Recent Notes"_qs), u"no action on File/Open Recent/No Recent Notes"_qs);
    EXPECT_EQ(reply(u"menu:File/New Document"_qs), u"performed File/New Document"_qs);
    // The reply only says that the item was performed, so the effect is checked on the state. The
    // assertion stops the test before the next line would dereference a null document.
    ASSERT_NE(state->activeDocument(), nullptr);
    EXPECT_EQ(state->activeDocument()->title(), u"Untitled"_qs);
    EXPECT_EQ(reply(u"validate"_qs), u"validated menu"_qs);
}

// The group without an editor and without a note, on the state alone.
class EditingWithoutEditorTest : public KelvoStateTest::AppStateTest {
protected:
    void TearDown() override
    {
        UIDriver::reset();
        AppStateTest::TearDown();
    }
    QString reply(const QString& command) { return replyTo(command, *state, handle); }

    // Nothing is attached to this handle, which is what makes the driver answer as it does without
    // an editor.
    Kelvo::EditorHandle handle;
};

// Words that need an editor say so, while others give their usual reply: "type" still answers 4,
// since its count comes from the argument and not from what was inserted. "Type" with a capital is
// not claimed, so the words are case-sensitive.
TEST_F(EditingWithoutEditorTest, EveryWordStillAnswers)
{
    const struct {
        const char* command;
        const char* reply;
    } rows[] = {
        {"type:a\\nb", "inserted 4 characters"},
        {"mark:ni", "no editor"},
        {"commit:x", "no editor"},
        {"unmark", "unmarked"},
        {"restyle", "restyled"},
        {"select:0,0", "select needs loc,length"},
        {"text", "no active document"},
        {"dump", "dump"},
        {"validate", "validated menu"},
        {"menu:File/Save", "no main menu"},
        {"nosuchword:x", "<none>"},
        {"Type:a", "<none>"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(reply(QString::fromUtf8(row.command)), QString::fromUtf8(row.reply)) << row.command;
    // The words carried out by the settings, capture and export groups are claimed here.
    for (const char* command :
         {"shot:/tmp/x.png", "theme:Light", "set:fontSize=3", "export:pdf:/tmp/x.pdf", "printPDF:/tmp/x.pdf"})
        EXPECT_NE(reply(QString::fromUtf8(command)), u"<none>"_qs) << command;
}

TEST_F(EditingWithoutEditorTest, AnEmptyNoteReadsAsAnEmptyText)
{
    writeFile(path(u"Empty.md"_qs), "");
    ASSERT_NE(state->open(url(u"Empty.md"_qs), true), nullptr);
    // The two line feeds belong to the frame, one after "text[" and one before "text]", with
    // nothing between them. An open but empty note is thus told apart from "no active document".
    EXPECT_EQ(reply(u"text"_qs), u"text[\n\ntext]"_qs);
}

TEST_F(EditingWithoutEditorTest, APauseThatIsNoFiniteNumberIsOneSecond)
{
    // `stored` is the value left in `pendingWait`. A missing, unreadable or non-finite argument
    // becomes 1, and 1e999 joins them because it is too large for a double. 1e-999 is too small
    // for one and stays a plain 0. A negative pause is kept as given, while 60.5 is cut to 60 and
    // the reply says so.
    const struct {
        const char* command;
        const char* reply;
        double stored;
    } rows[] = {
        {"wait:0.25", "wait 0.25s", 0.25}, {"wait:2", "wait 2.0s", 2},   {"wait:-1", "wait -1.0s", -1},
        {"wait:0", "wait 0.0s", 0},        {"wait", "wait 1.0s", 1},     {"wait:abc", "wait 1.0s", 1},
        {"wait:nan", "wait 1.0s", 1},      {"wait:inf", "wait 1.0s", 1}, {"wait:-inf", "wait 1.0s", 1},
        {"wait:1e999", "wait 1.0s", 1},    {"wait:NaN", "wait 1.0s", 1}, {"wait:1e-999", "wait 0.0s", 0},
        // Any finite number, yet never longer than the longest pause.
        {"wait:60", "wait 60.0s", 60},     {"wait:60.5", "wait 60.0s (the longest wait)", 60},
        {"wait:1e300", "wait 60.0s (the longest wait)", 60},
    };
    for (const auto& row : rows) {
        // No row expects 7, so a step that replies but forgets to store its pause cannot pass on
        // the value left by the row before.
        UIDriver::pendingWait = 7;
        EXPECT_EQ(reply(QString::fromUtf8(row.command)), QString::fromUtf8(row.reply)) << row.command;
        EXPECT_EQ(UIDriver::pendingWait, row.stored) << row.command;
    }
}

TEST_F(EditingWithoutEditorTest, QuitAsksTheStateToQuit)
{
    EXPECT_EQ(reply(u"quit"_qs), u"quit"_qs);
    EXPECT_TRUE(state->isQuitting());
    // The count is exactly one: quitting must not ask for termination twice.
    EXPECT_EQ(terminations, 1);
}

TEST_F(EditingWithoutEditorTest, PasteWordsFillTheClipboardOnlyWithWhatPassedTheirChecks)
{
    QClipboard& clipboard = *QGuiApplication::clipboard();
    // The clipboard belongs to the whole application, so a known text is put there first. As long
    // as "before" can be read back, the refused words have not touched it.
    clipboard.setText(u"before"_qs);
    // The rows fail for different reasons: characters outside the base64 alphabet, missing
    // padding, and a space in the middle. "/w==" is well-formed base64 with its padding and still
    // gets the same reply, so the decoded bytes are checked as well.
    for (const char* bad : {"pasteHTML:!!!!", "pasteHTML:YWI", "pasteHTML:/w==", "pasteHTML:YW J"}) {
        EXPECT_EQ(reply(QString::fromUtf8(bad)), u"bad base64"_qs) << bad;
        EXPECT_EQ(clipboard.text(), u"before"_qs) << bad;
    }
    // The path comes back as it was written, with its "~", even though it names a file in the home
    // directory.
    EXPECT_EQ(reply(u"pasteImage:~/no-such-kelvo-image.png"_qs), u"no image ~/no-such-kelvo-image.png"_qs);
    EXPECT_EQ(reply(u"pasteImage"_qs), u"no image "_qs);
    EXPECT_EQ(clipboard.text(), u"before"_qs);

    // "<b>hé</b>" in UTF-8.
    const QByteArray html = QStringLiteral("<b>h\u00E9</b>").toUtf8();
    // The command carries the bytes as base64. Only the refusal is ruled out here; the clipboard
    // below shows whether the right bytes arrived.
    EXPECT_NE(reply(u"pasteHTML:"_qs + QString::fromLatin1(html.toBase64())), u"bad base64"_qs);
    ASSERT_NE(clipboard.mimeData(), nullptr);
    // The bytes are compared, not a decoded string, so the two-byte "é" must arrive as the same
    // UTF-8.
    EXPECT_EQ(clipboard.mimeData()->data(u"text/html"_qs), html);

    // The file exists but holds plain text, so the step passes because the file is there and not
    // because it can be decoded as an image.
    writeFile(path(u"picture.png"_qs), "not really a picture");
    EXPECT_NE(reply(u"pasteImage:"_qs + path(u"picture.png"_qs)), u"no image "_qs + path(u"picture.png"_qs));
    ASSERT_NE(clipboard.mimeData(), nullptr);
    EXPECT_EQ(clipboard.mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile(path(u"picture.png"_qs))});
    // The HTML from the step before must be gone: the file's URL replaces the clipboard's content
    // instead of joining it.
    EXPECT_FALSE(clipboard.mimeData()->hasHtml());
}

// A menu bar of its own, for the order in which titles are tried.
TEST(EditingMenuTest, ItemsAreTriedInOrderEachWithAllThreeTests)
{
    QMainWindow window;
    QMenu* items = window.menuBar()->addMenu(u"Items"_qs);
    QStringList performed;
    // The inner lambda copies the title, since the parameter is gone by the time the command runs,
    // but refers to `performed`, which must therefore outlive the calls. Without work the command
    // gets an empty function, the case that answers "no action on".
    const auto add = [&](QMenu& menu, const QString& title, bool withWork) {
        auto* item = new Kelvo::MenuCommand(
            title, withWork ? std::function<void()>([&performed, title] { performed << title; }) : nullptr, &menu);
        menu.addAction(item);
        return item;
    };
    // It is added first and set disabled, yet the first two rows below expect it to be the item
    // that is performed.
    add(*items, u"Hide Panel"_qs, true)->setEnabled(false);
    add(*items, u"Show Panel"_qs, true);
    add(*items, u"Plain"_qs, false);
    // The separator is an action with an empty title, which is why the lists of titles below read
    // "Plain |  | Sub".
    items->addSeparator();
    QMenu* sub = items->addMenu(u"Sub"_qs);
    QAction* checked = add(*sub, u"Leaf"_qs, true);
    checked->setCheckable(true);
    int shown = 0;
    // Only the submenu is counted, and a row such as "Items/Plain" never goes into it. Eight rows
    // must still give a count of eight, so menus off the path are updated too.
    QObject::connect(sub, &QMenu::aboutToShow, [&shown] { ++shown; });
    window.show();

    // A null `performed` means that no work may run. Empty pieces of a path are skipped, so
    // "Items//Sub/Leaf/" finds the leaf, while the reply repeats the path as written. "Plain" has
    // no submenu, so looking for "Leaf" under it lists no titles after "in". Case counts: "hide
    // panel" is not "Hide Panel".
    const struct {
        const char* path;
        const char* reply;
        const char* performed;
    } rows[] = {
        // The earlier item passes the third test before the later one the first.
        {"Items/Show Panel", "performed Items/Show Panel", "Hide Panel"},
        {"Items/Hide Panel", "performed Items/Hide Panel", "Hide Panel"},
        {"Items/Plain", "no action on Items/Plain", nullptr},
        {"Items/Sub", "no action on Items/Sub", nullptr},
        {"Items//Sub/Leaf/", "performed Items//Sub/Leaf/", "Leaf"},
        {"Items/Plain/Leaf", "no item Leaf in ", nullptr},
        {"Items/Nothing", "no item Nothing in Hide Panel | Show Panel | Plain |  | Sub", nullptr},
        {"Items/hide panel", "no item hide panel in Hide Panel | Show Panel | Plain |  | Sub", nullptr},
    };
    for (const auto& row : rows) {
        // The list is shared by all rows, so it is emptied before each one; otherwise "Hide Panel"
        // from the first row would be counted again in the second.
        performed.clear();
        EXPECT_EQ(UIDriver::performMenu(QString::fromUtf8(row.path)), QString::fromUtf8(row.reply)) << row.path;
        EXPECT_EQ(performed, row.performed ? QStringList{QString::fromUtf8(row.performed)} : QStringList()) << row.path;
    }
    // Every step first updates the menus as if shown; no check mark is toggled by the send.
    EXPECT_EQ(shown, int(std::size(rows)));
    // "Leaf" was performed once by its path. `QAction::trigger()` would have checked a checkable
    // action, so an unchecked one shows that the work ran without it.
    EXPECT_FALSE(checked->isChecked());
}

} // namespace
