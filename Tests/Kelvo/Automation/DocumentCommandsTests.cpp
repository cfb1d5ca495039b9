// The document group on a real temporary workspace, word by word through the
// runner's perform (reply and model change per row), and the window words
// on offscreen windows.

#include "Kelvo/Automation/CommandTableTest.h"

#include <Kelvo/Automation/UIDriver.h>
#include <Kelvo/State/AppState.h>
#include <Kelvo/State/OpenDocument.h>
#include <MarkdownEngine/Coordinator/EditorReveals.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace DocumentCommandsTest {

using Kelvo::UIDriver;
using KelvoAutomationTest::Row;
using KelvoStateTest::writeFile;

// Builds a small folder tree for each test and sends command words through the shared runner,
// which compares the reply and then calls the row's optional check. "Notes" is the workspace the
// tests open, while "Outside" supplies files and folders beyond it. Rows of one table run in order
// on the same state, so a row often depends on the note, selection or folder left by those before
// it; inserting or moving a row can change later replies. The derived window fixture adds two
// windows for the resize and focus words.
class DocumentCommandsTest : public KelvoAutomationTest::CommandTableTest {
protected:
    void SetUp() override
    {
        CommandTableTest::SetUp();
        // Making "Notes/sub" also creates "Notes", so two names are enough for three folders.
        for (const char* name : {"Notes/sub", "Outside"})
            ASSERT_TRUE(QDir(folder.path()).mkpath(QString::fromUtf8(name)));
        writeFile(path(u"Notes/Ideas.md"_qs), "# Ideas\n\nSome thoughts.\n");
        writeFile(path(u"Notes/Plan.md"_qs), "# Plan\n\n## Goals\n\nShip it.\n");
        writeFile(path(u"Notes/sub/Deep.md"_qs), "Deep\n");
        writeFile(path(u"Outside/Loose.md"_qs), "Loose\n");
        writeFile(path(u"Outside/picture.png"_qs), "not really a picture");
    }
    // Returns the check instead of running it, because the title must be compared after the row's
    // command. The title is captured by value, since the argument is gone by then.
    std::function<void()> activeIs(const QString& title)
    {
        return [this, title] { EXPECT_EQ(activeTitle().toStdString(), title.toStdString()); };
    }
    // Passing false turns the check round, for commands that must not leave a file behind.
    std::function<void()> exists(const QString& name, bool expected = true)
    {
        return [this, name, expected] { EXPECT_EQ(QFileInfo::exists(path(name)), expected) << name.toStdString(); };
    }
};

TEST_F(DocumentCommandsTest, WithoutANoteOrAFolderEveryWordAnswersItsFailure)
{
    // The order matters: a folder is opened only near the end, so the rows before it run with no
    // workspace. A note's path given as a folder is refused and leaves the root unset. The count
    // of 3 includes the note in the subfolder. "closeall" and "home" succeed even with nothing
    // open.
    run({
        {u"activate:ideas"_qs, u"no note ideas \u2014 workspace has: nothing"_qs},
        {u"duplicate"_qs, u"no active document"_qs},
        {u"saveas:"_qs + path(u"x.md"_qs), u"no active document"_qs, exists(u"x.md"_qs, false)},
        {u"close"_qs, u"no active document"_qs},
        {u"save"_qs, u"could not save"_qs},
        {u"rename:Other"_qs, u"could not rename"_qs},
        {u"delete"_qs, u"could not delete"_qs},
        {u"closeall"_qs, u"closed all"_qs},
        {u"home"_qs, u"home"_qs},
        {u"wikilink:Plan"_qs, u"no note named Plan"_qs},
        {u"folderselect:"_qs + path(u"Notes"_qs), u"no workspace folder"_qs},
        {u"openFolder:"_qs + path(u"Notes/Ideas.md"_qs), u"no folder "_qs + path(u"Notes/Ideas.md"_qs),
         [this] { EXPECT_FALSE(state->workspace().root()); }},
        {u"openFolder:"_qs + path(u"Notes"_qs), u"folder Notes notes=3"_qs,
         [this] { EXPECT_EQ(state->workspace().root(), url(u"Notes"_qs)); }},
        {u"focus"_qs, u"keyWindow=-"_qs},
    });
}

TEST_F(DocumentCommandsTest, ActivateFindsNotesByEitherNameInAnyCase)
{
    openNotes();
    // The full name with its extension and the bare title both match. The reply tells the cases
    // apart: it says "opened and activated" for a note that has to be opened, and just "activated"
    // when Ideas is already the active one. A miss lists the notes that do exist and leaves no
    // note active.
    run({
        {u"activate:nobody"_qs, u"no note nobody \u2014 workspace has: Deep, Ideas, Plan"_qs, activeIs(u"-"_qs)},
        {u"activate:IDEAS.MD"_qs, u"opened and activated Ideas"_qs, activeIs(u"Ideas"_qs)},
        {u"activate:ideas"_qs, u"activated Ideas"_qs, activeIs(u"Ideas"_qs)},
        {u"activate:deep.md"_qs, u"opened and activated Deep"_qs, activeIs(u"Deep"_qs)},
    });
}

TEST_F(DocumentCommandsTest, WikiLinksOpenTheirNoteAndQueueTheHeading)
{
    openNotes();
    // Going back to Ideas in between gives the next link something to change. An empty heading is
    // dropped from the reply, so "Plan#" answers as "Plan". A link to an unknown note must leave
    // the active one in place, even when it names a heading that exists elsewhere.
    run({
        {u"wikilink:Plan#Goals"_qs, u"followed Plan#Goals"_qs,
         [this] {
             EXPECT_EQ(activeTitle(), u"Plan"_qs);
             // The pending reveal is the proof that the heading was handed on and not just
             // repeated in the reply.
             EXPECT_TRUE(state->reveals().hasPending());
         }},
        {u"activate:Ideas"_qs, u"opened and activated Ideas"_qs},
        {u"wikilink:Plan#"_qs, u"followed Plan"_qs, activeIs(u"Plan"_qs)},
        {u"followlink:ideas"_qs, u"followed ideas"_qs, activeIs(u"Ideas"_qs)},
        {u"followlink:Nowhere#Goals"_qs, u"no note named Nowhere"_qs, activeIs(u"Ideas"_qs)},
        {u"wikilink"_qs, u"no link name"_qs},
    });
}

TEST_F(DocumentCommandsTest, FoldersAreMadeSelectedAndMovedInto)
{
    openNotes();
    const QString sub = path(u"Notes/sub"_qs);
    // Selecting the subfolder first decides where "newfolder" works. The two refused selections
    // after it, a folder outside and a note, must not disturb that, as the new folder still
    // appears in "sub". Moves are accepted from outside into the workspace and within it, but not
    // out of it, and a refused move leaves the note where it was.
    run({
        {u"folderselect:"_qs + sub, u"selected folder "_qs + sub,
         [&] {
             EXPECT_EQ(state->workspace().selection(), Platform::FileURL(sub));
             // Selecting a folder also expands it, which is checked separately from the selection.
             EXPECT_TRUE(state->workspace().isExpanded(Platform::FileURL(sub)));
         }},
        {u"folderselect:"_qs + path(u"Outside"_qs), u"no workspace folder"_qs},
        {u"folderselect:"_qs + path(u"Notes/Ideas.md"_qs), u"no workspace folder"_qs},
        {u"newfolder"_qs, u"new folder"_qs, exists(u"Notes/sub/New Folder"_qs)},
        {u"newfolder:Archive"_qs, u"new folder"_qs},
        {u"move:"_qs + path(u"Outside/Loose.md"_qs) + u'|' + path(u"Notes"_qs), u"moved or imported"_qs,
         exists(u"Notes/Loose.md"_qs)},
        {u"move:"_qs + path(u"Notes/Ideas.md"_qs) + u'|' + sub, u"moved or imported"_qs,
         exists(u"Notes/sub/Ideas.md"_qs)},
        {u"move:"_qs + path(u"Notes/Plan.md"_qs) + u'|' + path(u"Outside"_qs), u"could not move"_qs,
         exists(u"Notes/Plan.md"_qs)},
        {u"move:"_qs + path(u"Notes/Plan.md"_qs), u"move needs source|folder"_qs},
        {u"move:|"_qs + sub, u"move needs source|folder"_qs},
        {u"move:"_qs + path(u"Notes/Plan.md"_qs) + u'|', u"move needs source|folder"_qs},
        // Only the first bar cuts: the folder is "sub|x", which is no folder.
        {u"move:"_qs + path(u"Notes/Plan.md"_qs) + u'|' + sub + u"|x"_qs, u"could not move"_qs,
         exists(u"Notes/Plan.md"_qs)},
    });
}

TEST_F(DocumentCommandsTest, NoteWordsActOnTheActiveNote)
{
    openNotes();
    // One note is followed through its life: Plan is duplicated, saved under another name, closed,
    // reopened, renamed, closed again and deleted. Activating "renamed" between these steps shows
    // that the workspace lists the note under its new name.
    run({
        {u"new"_qs, u"new note"_qs, activeIs(u"Untitled"_qs)},
        {u"new:Ideas Two"_qs, u"new note"_qs, activeIs(u"Ideas Two"_qs)},
        {u"activate:Plan"_qs, u"opened and activated Plan"_qs},
        {u"duplicate"_qs, u"duplicated active"_qs,
         [this] {
             // The copy becomes the active note, so the title must differ from the original's; its
             // exact name is left open. The next line makes sure the copy is on disk and not only
             // in memory.
             EXPECT_NE(activeTitle(), u"Plan"_qs);
             EXPECT_TRUE(QFileInfo::exists(state->activeDocument()->url().path()));
         }},
        {u"activate:Plan"_qs, u"opened and activated Plan"_qs},
        {u"saveas:"_qs + path(u"Notes/Copy.md"_qs), u"saved as "_qs + path(u"Notes/Copy.md"_qs),
         exists(u"Notes/Copy.md"_qs)},
        {u"closeall"_qs, u"closed all"_qs, activeIs(u"-"_qs)},
        {u"activate:Plan"_qs, u"opened and activated Plan"_qs},
        {u"rename:Renamed"_qs, u"renamed to Renamed"_qs,
         [this] {
             // A rename has two halves, the file on disk and the URL of the open document. If they
             // disagreed, a later save would go to the old name.
             EXPECT_TRUE(QFileInfo::exists(path(u"Notes/Renamed.md"_qs)));
             EXPECT_EQ(state->activeDocument()->url().lastPathComponent(), u"Renamed.md"_qs);
         }},
        {u"close"_qs, u"closed active"_qs, activeIs(u"-"_qs)},
        {u"activate:renamed"_qs, u"opened and activated Renamed"_qs},
        {u"delete"_qs, u"deleted active"_qs,
         [this] {
             // Deleting also closes the note, so both the file and the active title are checked.
             EXPECT_FALSE(QFileInfo::exists(path(u"Notes/Renamed.md"_qs)));
             EXPECT_EQ(activeTitle(), u"-"_qs);
         }},
        {u"activate:Ideas"_qs, u"opened and activated Ideas"_qs},
        {u"home"_qs, u"home"_qs, activeIs(u"-"_qs)},
    });
}

TEST_F(DocumentCommandsTest, SaveWritesTheActiveNote)
{
    openNotes();
    perform(u"activate:Ideas"_qs);
    // The text is changed in the model without an editor, so the save has to take it from the
    // document itself.
    state->activeDocument()->setText(u"# Ideas\n\nRevised.\n"_qs);
    EXPECT_EQ(perform(u"save"_qs), u"saved"_qs);
    EXPECT_EQ(KelvoStateTest::readFile(path(u"Notes/Ideas.md"_qs)), u"# Ideas\n\nRevised.\n"_qs);
    // Saving must also clear the changed mark.
    EXPECT_FALSE(state->activeDocument()->isDirty());
}

TEST_F(DocumentCommandsTest, OpenWordsExpandTheHomeFolderAndUseTheClipboard)
{
    openNotes();
    const QString home = QDir::homePath();
    // The home folder may not exist yet where the tests run, and the note could not be written
    // without it.
    ASSERT_TRUE(QDir().mkpath(home));
    writeFile(home + u"/Home note.md"_qs, "At home\n");
    // "open" repeats its argument as typed, tilde included, while "openClipboard" answers with the
    // last part of the path. The picture exists but is no note, so Plan stays active. Opening
    // "Outside" through the clipboard changes the root, and the next row brings "Notes" back for
    // the check after it.
    run({
        {u"open:~/Home note.md"_qs, u"opened ~/Home note.md"_qs,
         [&] { EXPECT_EQ(state->activeDocument()->url(), Platform::FileURL(home + u"/Home note.md"_qs)); }},
        {u"openClipboard:"_qs + path(u"Notes/Plan.md"_qs), u"opened Plan.md"_qs,
         [this] {
             // The check is built and called at once, since a row has room for just one function
             // and this one also looks at the clipboard.
             activeIs(u"Plan"_qs)();
             const QList<QUrl> urls = QGuiApplication::clipboard()->mimeData()->urls();
             EXPECT_EQ(urls, QList<QUrl>{QUrl::fromLocalFile(path(u"Notes/Plan.md"_qs))});
         }},
        {u"openClipboard:"_qs + path(u"Outside/picture.png"_qs), u"nothing on the pasteboard"_qs, activeIs(u"Plan"_qs)},
        {u"openClipboard:"_qs + path(u"Outside/none.md"_qs), u"no file "_qs + path(u"Outside/none.md"_qs)},
        {u"openClipboard:"_qs + path(u"Outside"_qs), u"opened Outside"_qs,
         [this] { EXPECT_EQ(state->workspace().root(), url(u"Outside"_qs)); }},
        {u"open:"_qs + path(u"Notes"_qs), u"opened "_qs + path(u"Notes"_qs),
         [this] { EXPECT_EQ(state->workspace().root(), url(u"Notes"_qs)); }},
        // Nothing there: said so, nothing else opened.
        {u"open:"_qs + path(u"Notes/none.md"_qs), u"no file "_qs + path(u"Notes/none.md"_qs),
         [this] { EXPECT_EQ(state->workspace().root(), url(u"Notes"_qs)); }},
        {u"open:"_qs, u"no file "_qs},
    });
    // A relative path is the current folder's.
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back right after the command and
    // before the reply is judged, so later tests start from the folder they expect.
    ASSERT_TRUE(QDir::setCurrent(path(u"Notes"_qs)));
    const QString reply = perform(u"open:Ideas.md"_qs);
    QDir::setCurrent(before);
    EXPECT_EQ(reply, u"opened Ideas.md"_qs);
    activeIs(u"Ideas"_qs)();
}

// Offscreen windows: a main one made key and a second one titled "Note".
class WindowCommandsTest : public DocumentCommandsTest {
protected:
    void SetUp() override
    {
        DocumentCommandsTest::SetUp();
        main = std::make_unique<QWidget>();
        main->setWindowTitle(u"Kelvo Main"_qs);
        main->resize(900, 600);
        main->show();
        note = std::make_unique<QWidget>();
        note->setWindowTitle(u"Note Window"_qs);
        note->resize(800, 560);
        note->show();
        // Showing the second window may take the focus, so the main one is made active last. The
        // tests rely on it being the default choice.
        QApplication::setActiveWindow(main.get());
        screen = QGuiApplication::primaryScreen();
        ASSERT_TRUE(screen);
        // The tail of each resize reply is built from the real screen, with its refresh rate
        // rounded to whole hertz, so the expected text fits whatever screen the tests run on.
        on = u" on "_qs + screen->name() + u' ' + QString::number(qRound(screen->refreshRate())) + u"Hz"_qs;
    }
    void TearDown() override
    {
        // The windows are destroyed before the base fixture takes down the state and its folder.
        note.reset();
        main.reset();
        DocumentCommandsTest::TearDown();
    }
    // The window is captured by reference, so it has to outlive the table the check is used in;
    // the size is a copy.
    std::function<void()> sizeIs(QWidget& window, QSize size)
    {
        return [&window, size] { EXPECT_EQ(window.size(), size) << window.windowTitle().toStdString(); };
    }

    std::unique_ptr<QWidget> main;
    std::unique_ptr<QWidget> note;
    QScreen* screen = nullptr;
    QString on;
};

TEST_F(WindowCommandsTest, ResizeSizesTheChosenWindowAndReportsItsScreen)
{
    const QString usage = u"resize needs width:height (minimum 760:520), optionally |title|screen"_qs;
    const QSize free = screen->availableSize();
    // The first rows ask for up to 790x570 and must not be cut to the screen. On a smaller screen
    // the test stops here, before it gives misleading failures.
    ASSERT_GE(free.width(), 800);
    ASSERT_GE(free.height(), 580);
    // Fractions are handled in two ways: for 780.9 by 560.2 the reply cuts them to 780x560, while
    // the window is rounded to 781x560. A title after the bar picks the window. Too small,
    // missing, unreadable or huge numbers and an unknown title all get the same usage text and
    // change nothing. Width and height are limited separately, so 100000 by 560 loses only its
    // width.
    run({
        {u"resize:790:570"_qs, u"window \"Kelvo Main\" 790x570"_qs + on, sizeIs(*main, {790, 570})},
        {u"resize:780.9:560.2"_qs, u"window \"Kelvo Main\" 780x560"_qs + on, sizeIs(*main, {781, 560})},
        {u"resize:760:520|Note"_qs, u"window \"Note Window\" 760x520"_qs + on,
         [&] {
             sizeIs(*note, {760, 520})();
             // The main window keeps the size from the row before, which shows that only the
             // titled window was resized.
             sizeIs(*main, {781, 560})();
         }},
        {u"resize:700:800"_qs, usage, sizeIs(*main, {781, 560})},
        {u"resize:1200:519"_qs, usage},
        {u"resize:1200"_qs, usage},
        {u"resize:wide:800"_qs, usage},
        {u"resize:1e300:800"_qs, usage},
        {u"resize:790:570|Nowhere"_qs, usage, sizeIs(*main, {781, 560})},
        // No larger than the screen: a window far beyond it ended the process.
        {u"resize:999999:999999"_qs,
         u"window \"Kelvo Main\" %1x%2"_qs.arg(free.width()).arg(free.height()) + on + u" (the screen's size)"_qs,
         sizeIs(*main, free)},
        {u"resize:100000:560|Note"_qs,
         u"window \"Note Window\" %1x560"_qs.arg(free.width()) + on + u" (the screen's size)"_qs,
         sizeIs(*note, {free.width(), 560})},
    });
}

TEST_F(WindowCommandsTest, ResizePlacesTheWindowOnANamedScreen)
{
    const QRect free = screen->availableGeometry();
    const auto placed = [&](QSize size) {
        // Everything but the fixture itself is copied into the check, because it runs after this
        // helper has returned.
        return [this, free, size] {
            EXPECT_EQ(main->size(), size);
            const QRect frame = main->frameGeometry();
            // Centring uses the frame, which may be larger than the content size. In a free width
            // of 800, a frame of 760 starts 20 in; one of 820 would give -10, which is raised to 0
            // so that the left edge stays on the screen.
            EXPECT_EQ(frame.x(), free.x() + std::max(0, (free.width() - frame.width()) / 2));
            EXPECT_EQ(frame.y(), free.y() + std::max(0, (free.height() - frame.height()) / 2));
        };
    };
    const QString moved = u" \u2014 moved to "_qs + screen->name();
    // The empty title between the two bars leaves the default window chosen. All three screen
    // words are expected to lead to the primary screen, which holds when it is the only one.
    run({
        {u"resize:760:520||fastest"_qs, u"window \"Kelvo Main\" 760x520"_qs + on + moved, placed({760, 520})},
        {u"resize:4000:3000||main"_qs,
         u"window \"Kelvo Main\" %1x%2"_qs.arg(free.width()).arg(free.height()) + on + u" (the screen's size)"_qs
             + moved,
         placed(free.size())},
        {u"resize:800:600||slowest"_qs, u"window \"Kelvo Main\" 800x600"_qs + on + moved, placed({800, 600})},
    });
    // An unknown screen name does not cancel the command: the new size still applies, but the
    // position must stay as it is here.
    const QPoint kept = main->pos();
    run({
        {u"resize:790:570||nowhere"_qs,
         u"window \"Kelvo Main\" 790x570"_qs + on + u" \u2014 no screen called nowhere"_qs,
         [&] {
             EXPECT_EQ(main->size(), QSize(790, 570));
             EXPECT_EQ(main->pos(), kept);
         }},
    });
}

// A number that is not finite reaches neither the window nor the reply.
TEST_F(WindowCommandsTest, NonFiniteSizesAnswerAsNoNumber)
{
    const QString usage = u"resize needs width:height (minimum 760:520), optionally |title|screen"_qs;
    const QSize before = main->size();
    for (const QString& value : {u"nan"_qs, u"inf"_qs, u"-inf"_qs, u"1e999"_qs}) {
        // Each value is tried as width, as height, and as height in front of a title, since the
        // title has to be split off before the number is read. The note window must keep the
        // 800x560 of its set-up.
        run({
            {u"resize:"_qs + value + u":800"_qs, usage, sizeIs(*main, before)},
            {u"resize:1200:"_qs + value, usage, sizeIs(*main, before)},
            {u"resize:1200:"_qs + value + u"|Note"_qs, usage, sizeIs(*note, {800, 560})},
        });
    }
}

TEST_F(WindowCommandsTest, ScriptWindowPrefersTheKeyWindowAndFocusMakesOne)
{
    EXPECT_EQ(UIDriver::scriptWindow(std::nullopt), main.get());
    // Part of a title is enough to match, so "Note" finds "Note Window" even while another window
    // is active.
    EXPECT_EQ(UIDriver::scriptWindow(u"Note"_qs), note.get());
    EXPECT_EQ(UIDriver::scriptWindow(u"note"_qs), nullptr); // the title test is case-sensitive
    main->hide();
    // With the main window hidden and none active, the choice falls back to the window still
    // visible.
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(UIDriver::scriptWindow(std::nullopt), note.get());
    EXPECT_EQ(perform(u"focus"_qs), u"keyWindow=Note Window"_qs);
    EXPECT_EQ(QApplication::activeWindow(), note.get());
    // A disabled window is no candidate even though it is visible. Activation is cleared once more
    // because "focus" has just set it, and the reply then falls back to "-".
    note->setEnabled(false);
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(UIDriver::scriptWindow(std::nullopt), nullptr);
    EXPECT_EQ(perform(u"focus"_qs), u"keyWindow=-"_qs);
}

} // namespace DocumentCommandsTest
