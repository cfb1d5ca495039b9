// Export from the running main window (ctest label "webengine"): a note with
// a table, a fence, a formula, a diagram and a picture, exported to PDF and
// PNG through the File menu with a scripted save dialog.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/WebEngine/OwnRenderHelper.h"
#include "Support/PDFWords.h"
#include "Support/Waiting.h"

#include <Kelvo/Shell/MainWindow.h>
#include <Kelvo/Menus/MenuStateEnforcer.h>
#include <Kelvo/State/DocumentActions.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace KelvoWindowTest;

using KelvoTest::ScriptedSaveDialog;
using KelvoTest::waitLimit;

class MainWindowExportTest : public MainWindowTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override { environment.editorServices = {}; }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        helper.emplace(*state);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        helper.reset();
    }
    std::optional<KelvoTest::OwnRenderHelper> helper;
};

const QByteArray note = "# Field notes\n\n"
                        "| Bird | Count |\n|---|---:|\n| Wren | 3 |\n| Robin | 12 |\n\n"
                        "```python\nprint(\"tally\")\n```\n\n"
                        "$$\nE = mc^2\n$$\n\n"
                        "```mermaid\ngraph TD\n  Nest --> Egg\n```\n\n"
                        "![A red square](square.png)\n\n"
                        "Closing words of the survey.\n";

} // namespace

TEST_F(MainWindowExportTest, PDFAndPNGFromTheFileMenu)
{
    QImage square(40, 40, QImage::Format_RGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(square.save(path(u"square.png"_qs)));
    showOnFolder();
    ASSERT_NE(show(u"Field notes.md"_qs, note), nullptr);
    auto dialog = std::make_shared<ScriptedSaveDialog>();
    state->actions().saveDialog = dialog;

    // The document actions carry every command: the items are on.
    for (const QString& title : {u"HTML…"_qs, u"PDF…"_qs, u"Image"_qs, u"Print…"_qs}) {
        QAction* item = Kelvo::MenuStateEnforcer::firstItem(title, window->menuBar());
        ASSERT_NE(item, nullptr) << title.toStdString();
        EXPECT_TRUE(item->isEnabled()) << title.toStdString();
    }

    dialog->answer = url(u"Field notes.html"_qs);
    QAction* html = Kelvo::MenuStateEnforcer::firstItem(u"HTML…"_qs, window->menuBar());
    ASSERT_NE(html, nullptr);
    html->trigger();
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] { return state->statusLine().messageText() == u"Exported Field notes.html"_qs; }, waitLimit));
    EXPECT_TRUE(KelvoStateTest::readFile(path(u"Field notes.html"_qs)).contains(u"Closing words of the survey"_qs));
    if (qEnvironmentVariableIsSet("KELVO_KEEP_PICTURES"))
        QFile::copy(path(u"Field notes.html"_qs), qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/export.html"_qs);

    dialog->answer = url(u"Field notes.pdf"_qs);
    QAction* pdf = Kelvo::MenuStateEnforcer::firstItem(u"PDF…"_qs, window->menuBar());
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(pdf->isEnabled());
    pdf->trigger();
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] {
            settle();
            return state->statusLine().messageText().startsWith(u"Exported Field notes.pdf"_qs);
        },
        waitLimit))
        << state->statusLine().messageText().toStdString();

    QFile written(path(u"Field notes.pdf"_qs));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    KelvoTest::PDFWords document(written.readAll());
    ASSERT_TRUE(document.isReady());
    QString text;
    for (int i = 0; i < document.pageCount(); ++i)
        text += document.text(i);
    for (const char* word : {"Field notes", "Wren", "Robin", "tally", "Closing words of the survey"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " in " << text.toStdString();
    if (qEnvironmentVariableIsSet("KELVO_KEEP_PICTURES"))
        document.render(0, QSize(595, 842)).save(qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/export.pdf.png"_qs);

    dialog->answer = url(u"Field notes.png"_qs);
    QAction* image = Kelvo::MenuStateEnforcer::firstItem(u"Image"_qs, window->menuBar());
    ASSERT_NE(image, nullptr);
    image->trigger();
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] {
            settle();
            return state->statusLine().messageText() == u"Exported Field notes.png"_qs;
        },
        waitLimit))
        << state->statusLine().messageText().toStdString();
    const QImage picture(path(u"Field notes.png"_qs));
    ASSERT_FALSE(picture.isNull());
    const QColor background = state->themes().editorTheme().background;
    EXPECT_EQ(picture.pixelColor(3, picture.height() - 3).rgb(), background.rgb());
    if (qEnvironmentVariableIsSet("KELVO_KEEP_PICTURES"))
        picture.save(qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/export.png"_qs);

    // Print: the scripted panel sends the job to a PDF file; success leaves
    // the status line as it was.
    const QString printed = path(u"printed.pdf"_qs);
    int panels = 0;
    state->actions().printPanel = [&](QPrinter& printer) {
        ++panels;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    };
    QAction* print = Kelvo::MenuStateEnforcer::firstItem(u"Print…"_qs, window->menuBar());
    ASSERT_NE(print, nullptr);
    print->trigger();
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] {
            settle();
            return panels == 1 && QFileInfo(printed).size() > 0;
        },
        waitLimit))
        << panels << " panels; " << state->statusLine().messageText().toStdString();
    EXPECT_EQ(state->statusLine().messageText(), u"Exported Field notes.png"_qs);
    QFile printedFile(printed);
    ASSERT_TRUE(printedFile.open(QIODevice::ReadOnly));
    KelvoTest::PDFWords printedDocument(printedFile.readAll());
    ASSERT_TRUE(printedDocument.isReady());
    EXPECT_EQ(printedDocument.pageCount(), document.pageCount());

    // Kelvo writes the dialog's file itself: a name in the folder that a link
    // takes out of it is refused as an export's is, and nothing lands outside.
    QTemporaryDir outside;
    const QString away = path(u"away.pdf"_qs);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside.filePath(u"away.pdf"_qs)).constData(), QFile::encodeName(away).constData()),
        0);
    state->actions().printPanel = [&](QPrinter& printer) {
        ++panels;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(away);
        return true;
    };
    const QString refused
        = u"\u201caway.pdf\u201d is reached through a link that leads elsewhere, so Kelvo writes nothing there."_qs;
    print->trigger();
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] {
            settle();
            return panels == 2 && state->statusLine().messageText() == refused;
        },
        waitLimit))
        << panels << " panels; " << state->statusLine().messageText().toStdString();
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList());
}

// A key typed just after File ▸ Export ▸ Image on a long note, arriving
// through the event queue as input does, reaches the editor while the page
// is still being built, before it has gone to the render helper: the window
// answers during the export. The picture is still written, of the note as it
// was when the export began.
TEST_F(MainWindowExportTest, AKeyTypedDuringAPictureExportReachesTheEditorAtOnce)
{
    QByteArray longNote = "# Long survey\n\n";
    for (int i = 0; i < 150; ++i) {
        const QByteArray n = QByteArray::number(i);
        longNote += "Count " + n + " of the survey, with *emphasis* and $x_{" + n + "}$ inline.\n\n```python\ntally = "
                    + n + "\n```\n\n$$\ny_{" + n + "} = " + n + "\n$$\n\n";
    }
    showOnFolder();
    ASSERT_NE(show(u"Long survey.md"_qs, longNote), nullptr);
    const QString before = editorText();
    auto dialog = std::make_shared<ScriptedSaveDialog>();
    dialog->answer = url(u"Long survey.png"_qs);
    state->actions().saveDialog = dialog;
    state->actions().timeout = waitLimit / 1000.0; // a loaded machine lays a long page out slowly

    struct AtTheKey {
        bool typed = false;
        std::size_t helperRequests = 0;
        bool pictureWritten = false;
    } seen;
    QAction* image = Kelvo::MenuStateEnforcer::firstItem(u"Image"_qs, window->menuBar());
    ASSERT_NE(image, nullptr);
    image->trigger();
    QMetaObject::invokeMethod(
        textView(),
        [&] {
            QTest::keyClicks(textView(), "Z");
            seen.typed = true;
            seen.helperRequests = helper->client().inFlight();
            seen.pictureWritten = QFileInfo::exists(path(u"Long survey.png"_qs));
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] {
            settle();
            return state->statusLine().messageText().startsWith(u"Exported Long survey.png"_qs);
        },
        waitLimit))
        << state->statusLine().messageText().toStdString();
    EXPECT_TRUE(seen.typed);
    EXPECT_EQ(seen.helperRequests, 0u) << "the page had gone to the helper before the key was handled";
    EXPECT_FALSE(seen.pictureWritten);
    EXPECT_EQ(editorText(), before + u"Z"_qs);
    // Too large a picture to read whole under Qt's allocation limit: its header.
    QImageReader picture(path(u"Long survey.png"_qs));
    EXPECT_EQ(picture.format(), "png");
    EXPECT_GT(picture.size().height(), 2000);
}
