// "shot", "pasteHTML", "pasteImage" and the paste they share, offscreen:
// the picture's size and background, write failures, the Base64 refusals
// that leave the clipboard alone, and the two routes of a paste.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Kelvo/Automation/UIDriver.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Kelvo::UIDriver;
using KelvoWindowTest::settle;

// Drives UIDriver's capture and paste commands against real widgets, a real clipboard and files in
// temporary folders, then checks both the reply text and what was left behind. Window capture is
// tested first on plain widgets, then by title through the command form. The paste tests share a
// fixture that shows a note holding "Start ", so an unwanted paste shows up as changed editor
// text. The last tests aim export, print and shot at protected targets and read the files back
// afterwards. The clipboard belongs to the whole process, so a test sets the content it depends on
// itself.
QString base64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

TEST(CaptureCommands, AWindowIsCapturedAtItsPixelSizeOverItsBackground)
{
    QTemporaryDir folder;
    QWidget window;
    // The dash is outside ASCII, so the reply below also shows that the title passes through
    // unharmed.
    window.setWindowTitle(u"Picture \u2014 Notes"_qs);
    window.resize(301, 200);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x20, 0x40, 0x60));
    window.setPalette(palette);
    // The red child covers only the top left corner, which lets one picture prove two things:
    // children are drawn, and the rest is filled with the window's own palette colour.
    auto* child = new QWidget(&window);
    child->setGeometry(0, 0, 50, 40);
    child->setAutoFillBackground(true);
    QPalette red = child->palette();
    red.setColor(QPalette::Window, Qt::red);
    child->setPalette(red);
    window.show();
    settle();

    const QString path = folder.filePath(u"shot.png"_qs);
    // The reply gives the window's logical size, while the file is measured in device pixels: at a
    // scale of 2 it would still say 301x200 for a picture of 602x400.
    EXPECT_EQ(UIDriver::captureWindow(&window, path).toStdString(),
              (u"captured \"Picture \u2014 Notes\" 301x200 to "_qs + path).toStdString());
    const QImage picture(path);
    const double scale = window.devicePixelRatioF();
    EXPECT_EQ(picture.size(), QSize(int(301 * scale), int(200 * scale)));
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::red));
    // Two pixels in from the far corner lies well outside the 50x40 child, so only the window's
    // background can be there.
    EXPECT_EQ(picture.pixelColor(picture.width() - 2, picture.height() - 2), QColor(0x20, 0x40, 0x60));

    // An existing picture is replaced; a missing folder is a failure reply.
    EXPECT_TRUE(UIDriver::captureWindow(&window, path).startsWith(u"captured "_qs));
    const QString missing = folder.filePath(u"no/such/folder/shot.png"_qs);
    const QString failure = UIDriver::captureWindow(&window, missing);
    // The prefix is 16 characters long, so a longer reply must carry some reason after it; the
    // wording of that reason is left open.
    EXPECT_TRUE(failure.startsWith(u"capture failed: "_qs) && failure.size() > 16) << failure.toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    EXPECT_EQ(UIDriver::captureWindow(nullptr, path), u"no window to capture"_qs);
    // A window without area gets a different answer from no window at all, although the path is
    // one that was written successfully before.
    window.resize(0, 0);
    EXPECT_EQ(UIDriver::captureWindow(&window, path), u"no drawing context"_qs);
}

// "shot" needs the state only for its refusal of the workspace's notes.
using ShotCommands = KelvoStateTest::AppStateTest;

TEST_F(ShotCommands, ShotPicksTheWindowByTitleAndExpandsTheHome)
{
    QWidget window;
    window.setWindowTitle(u"Shot Target Window"_qs);
    window.resize(120, 80);
    window.show();
    settle();
    // The argument is a path, a bar and a piece of a window title. With no match the command must
    // stop before it touches the path.
    EXPECT_EQ(UIDriver::capture(u"/tmp/never.png|No Window Has This Title"_qs, *state), u"no window to capture"_qs);
    EXPECT_FALSE(QFile::exists(u"/tmp/never.png"_qs));
    if (!UIDriver::scriptWindow(u"Shot Target"_qs))
        GTEST_SKIP() << "the window choice of the document commands is not here yet";
    const QString expected = QDir::homePath() + u"/shot.png"_qs;
    // A picture left by an earlier run would satisfy the existence check below, so it is removed
    // first.
    QFile::remove(expected);
    EXPECT_EQ(UIDriver::capture(u"~/shot.png|Shot Target"_qs, *state).toStdString(),
              (u"captured \"Shot Target Window\" 120x80 to "_qs + expected).toStdString());
    EXPECT_TRUE(QFile::exists(expected));
}

// Puts an open folder and the note "Paste.md" in front of every paste test. The base set-up must
// run first, since showing the folder and the note builds on it. The note's six characters are the
// "before" count in the replies.
class PasteCommandsTest : public KelvoWindowTest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        showOnFolder();
        show(u"Paste.md"_qs, "Start ");
    }
    void setClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
    QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
};

TEST_F(PasteCommandsTest, HTMLIsPastedAsMarkdownThroughTheFocusedEditor)
{
    // The HTML is passed as Base64 of its UTF-8 bytes, so the accented letter in the result also
    // proves the decoding.
    const QString reply
        = UIDriver::pasteHTML(base64("<p><b>Bold</b> and <i>caf\xC3\xA9</i></p>"), state->editor(), *state);
    settle();
    EXPECT_EQ(editorText(), u"Start **Bold** and *caf\u00E9*"_qs);
    // "Start " is 6 characters; the Markdown adds 8 for the bold word, 5 for " and " and 6 for the
    // italic word, which makes 25. The accented letter counts once, not as its two UTF-8 bytes.
    EXPECT_EQ(reply.toStdString(), "pasted into Paste.md via responder chain: 6 \u2192 25 characters");
    // The document model has to follow the editor, or a later save would miss the pasted text.
    EXPECT_EQ(state->activeDocument()->text(), editorText());
}

TEST_F(PasteCommandsTest, ArgumentsThatAreRefusedLeaveTheClipboardAlone)
{
    const struct {
        QString argument;
        const char* reply;
    } rows[] = {
        {u"not base64!"_qs, "bad base64"},  {base64("\xFF\xFE"), "bad base64"}, // Base64, but not UTF-8
        {u"PGI+"_qs.left(3), "bad base64"},                                     // cut short
        {u"PGI+ PGI+"_qs, "bad base64"},                                        // nothing is skipped
        {u"P\u00E9I+"_qs, "bad base64"},
    };
    for (const auto& row : rows) {
        // Set again for each row, so that a row which overwrites the clipboard fails by itself and
        // does not affect the next one.
        setClipboardText(u"kept"_qs);
        EXPECT_EQ(UIDriver::pasteHTML(row.argument, state->editor(), *state).toStdString(), row.reply)
            << row.argument.toStdString();
        EXPECT_EQ(clipboardText(), u"kept"_qs);
    }
    setClipboardText(u"kept"_qs);
    // The reply repeats the path as it was typed, with the tilde unexpanded; an empty path gives
    // the same reply with nothing after it.
    EXPECT_EQ(UIDriver::pasteImage(u"~/missing.png"_qs, state->editor(), *state), u"no image ~/missing.png"_qs);
    EXPECT_EQ(UIDriver::pasteImage(QString(), state->editor(), *state), u"no image "_qs);
    EXPECT_EQ(clipboardText(), u"kept"_qs);
    // Checked once after all refusals: none of them may have reached the editor.
    EXPECT_EQ(editorText(), u"Start "_qs);
}

TEST_F(PasteCommandsTest, AnImageFileIsTheClipboardsOnlyObject)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path(u"dot.png"_qs)));
    const QString reply = UIDriver::pasteImage(path(u"dot.png"_qs), state->editor(), *state);
    // Only the start of the reply is fixed, as either route of the paste is acceptable here.
    EXPECT_TRUE(reply.startsWith(u"pasted into Paste.md via "_qs)) << reply.toStdString();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The clipboard carries the file's URL, and exactly one. The absence of HTML is checked as
    // well, because a paste could otherwise pick that form instead of the file.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path(u"dot.png"_qs))});
    EXPECT_FALSE(data->hasHtml());
}

TEST_F(PasteCommandsTest, AnEditorInNoWindowPastesDirectly)
{
    Kelvo::EditorHandle handle;
    // A handle with nothing attached is answered before any paste is tried.
    EXPECT_EQ(UIDriver::sendPaste(handle, *state), u"no editor"_qs);

    // With no window active nothing has the focus: the text view's own paste.
    window->hide();
    settle();
    MarkdownEngine::MarkdownEditorView view(state->configuration(), u"loose"_qs);
    handle.attach(&view);
    setClipboardText(u"ab\U0001F600c"_qs);
    // The reply names the active note, although the text goes into the loose view. The emoji takes
    // two UTF-16 units but counts as one character, hence 4 and not 5.
    EXPECT_EQ(UIDriver::sendPaste(handle, *state).toStdString(),
              "pasted into Paste.md via direct paste: 0 \u2192 4 characters");
    EXPECT_EQ(view.textView().text(), u"ab\U0001F600c"_qs);
    // The note's own editor must stay as it was, which shows that the paste went to the attached
    // view only.
    EXPECT_EQ(editorText(), u"Start "_qs);
}

} // namespace

namespace {

// "export", "printPDF" and "shot" never write over a note of the workspace,
// named directly or through a link.
TEST_F(PasteCommandsTest, ExportPrintAndShotRefuseATargetThatIsANoteOfTheWorkspace)
{
    KelvoStateTest::writeFile(path(u"Other.md"_qs), "# Other\n");
    // The link's target is relative, so it resolves in the link's own folder. Its name ends in
    // ".pdf", which shows that the refusal follows the link and does not depend on the extension.
    ASSERT_EQ(::symlink("Other.md", QFile::encodeName(path(u"export.pdf"_qs)).constData()), 0);
    for (const QString& target : {path(u"Other.md"_qs), path(u"export.pdf"_qs), path(u"Paste.md"_qs)}) {
        SCOPED_TRACE(qPrintable(target));
        const QString exported
            = UIDriver::exportDocument({u"export"_qs, u"pdf"_qs, target}, *state, state->editor());
        EXPECT_TRUE(exported.startsWith(u"export pdf refused: "_qs)) << qPrintable(exported);
        EXPECT_TRUE(exported.endsWith(u"is a note of the workspace"_qs)) << qPrintable(exported);
        const QString printed = UIDriver::printPDF(target, *state, state->editor());
        EXPECT_TRUE(printed.startsWith(u"print PDF refused: "_qs)) << qPrintable(printed);
        const QString shot = UIDriver::capture(target, *state);
        EXPECT_TRUE(shot.startsWith(u"shot refused: "_qs)) << qPrintable(shot);
        EXPECT_TRUE(shot.endsWith(u"is a note of the workspace"_qs)) << qPrintable(shot);
    }
    // The refusals alone would not prove that nothing was written, so the note is read back.
    EXPECT_EQ(KelvoStateTest::readFile(path(u"Other.md"_qs)), "# Other\n");
}

// Nor out of the open folder through a link in it, as an export is refused:
// a link to a file elsewhere, to one not there yet, or into a linked folder.
TEST_F(PasteCommandsTest, ExportPrintAndShotWriteNothingOutOfTheFolderThroughALink)
{
    QTemporaryDir outside;
    KelvoStateTest::writeFile(outside.filePath(u"kept.png"_qs), "theirs");
    // Each pair is a link's destination and its name in the open folder. The last one links a
    // whole folder, so its target below is a file underneath the link.
    const std::pair<QString, QString> links[] = {
        {outside.filePath(u"kept.png"_qs), u"Kept.png"_qs},
        {outside.filePath(u"missing.png"_qs), u"Missing.png"_qs},
        {outside.path(), u"Away"_qs},
    };
    for (const auto& [destination, name] : links)
        ASSERT_EQ(::symlink(QFile::encodeName(destination).constData(), QFile::encodeName(path(name)).constData()), 0);
    for (const QString& target : {u"Kept.png"_qs, u"Missing.png"_qs, u"Away/shot.png"_qs}) {
        SCOPED_TRACE(qPrintable(target));
        // The message quotes the last part of the path: for "Away/shot.png" that is "shot.png",
        // although the link itself is "Away". All three commands must give the same reason after
        // their own prefix.
        const QString why
            = u"\u201c"_qs + QFileInfo(target).fileName()
              + u"\u201d is reached through a link that leads elsewhere, so Kelvo writes nothing there."_qs;
        EXPECT_EQ(UIDriver::capture(path(target), *state), u"shot refused: "_qs + why);
        EXPECT_EQ(UIDriver::printPDF(path(target), *state, state->editor()), u"print PDF refused: "_qs + why);
        EXPECT_EQ(UIDriver::exportDocument({u"export"_qs, u"html"_qs, path(target)}, *state, state->editor()),
                  u"export html refused: "_qs + why);
    }
    // One listing covers two cases: neither "missing.png" nor "shot.png" may have been created
    // outside.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{u"kept.png"_qs});
    EXPECT_EQ(KelvoStateTest::readFile(outside.filePath(u"kept.png"_qs)), "theirs");
}

} // namespace
