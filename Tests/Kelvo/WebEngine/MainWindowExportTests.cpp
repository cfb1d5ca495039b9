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

#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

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
}
