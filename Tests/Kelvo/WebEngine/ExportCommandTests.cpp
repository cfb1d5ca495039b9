// The export and print commands with a scripted save dialog, through the real
// render helper for the paper and picture roads (ctest label "webengine").

#include "Kelvo/State/AppStateTestFixture.h"
#include "Kelvo/WebEngine/LoopbackListener.h"
#include "Kelvo/WebEngine/OwnRenderHelper.h"
#include "Support/PDFWords.h"
#include "Support/Waiting.h"

#include <Editor/Export/HTMLExport.h>
#include <Editor/Export/SnapshotPage.h>
#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/HelperDiagramPage.h>
#include <Editor/Rendering/RenderClient.h>
#include <Editor/Themes/ThemeCatalog.h>
#include <Kelvo/Export/ExportError.h>
#include <Kelvo/Export/PagePrinter.h>
#include <Kelvo/State/DocumentActions.h>

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QRandomGenerator>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace {

using namespace Kelvo;

using KelvoTest::ScriptedSaveDialog;
using KelvoTest::waitLimit;

// Replaces the save dialog with a scripted one: a test sets the answer, starts a command and waits
// for the status line, then reads what the dialog was asked and what was written.
class ExportCommandTest : public KelvoStateTest::AppStateTest {
protected:
    // Each test its own helper, for its pages and its diagrams.
    void SetUp() override
    {
        AppStateTest::SetUp();
        // The dialog is shared with the document actions, so changing its answer later in a test
        // still takes effect.
        state->actions().saveDialog = dialog;
        helper.emplace(*state);
        // Points into the helper, so it is valid only until the helper is reset after the test.
        client = &helper->client();
    }
    void TearDown() override
    {
        // The helper was built on the state and has to go before it.
        helper.reset();
        AppStateTest::TearDown();
    }
    // Waits for the start of the message, as the rest may carry sizes that vary. An export that
    // fails with other words runs into the limit and gives false.
    bool waitForStatus(const QString& prefix)
    {
        return KelvoTest::waitUntil([&] { return state->statusLine().messageText().startsWith(prefix); }, waitLimit);
    }

    // Without an answer it acts as a cancelled dialog, so a test that expects a file has to set
    // one first.
    std::shared_ptr<ScriptedSaveDialog> dialog = std::make_shared<ScriptedSaveDialog>();
    std::optional<KelvoTest::OwnRenderHelper> helper;
    Editor::RenderClient* client = nullptr;
};

// Renders the first page small, at about the proportions of A4 paper (424 / 300 is about 1.41),
// which is enough for counting dark pixels.
QImage firstPage(const QByteArray& pdf)
{
    return KelvoTest::PDFWords(pdf).render(0, QSize(300, 424));
}

} // namespace

TEST_F(ExportCommandTest, HTMLGoesToTheChosenFileAndTheStatusLine)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n\nA first thought.\n"), nullptr);
    dialog->answer = url(u"Ideas.html"_qs);
    state->actions().exportHTML();
    ASSERT_TRUE(waitForStatus(u"Exported"_qs));
    EXPECT_EQ(state->statusLine().messageText(), u"Exported Ideas.html"_qs);
    ASSERT_EQ(dialog->asked.size(), 1);
    // The dialog is offered the note's own name and folder with the extension of the export kind.
    EXPECT_EQ(dialog->asked[0], std::pair(ExportKind::html, path(u"Ideas.html"_qs)));
    const QString page = KelvoStateTest::readFile(path(u"Ideas.html"_qs));
    EXPECT_TRUE(page.contains(u"A first thought."_qs)) << page.toStdString();
    // A finished export is reported on the status line and raises no alert.
    EXPECT_FALSE(state->pendingAlert().alert());
}

TEST_F(ExportCommandTest, ACancelledDialogWritesNothing)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n"), nullptr);
    // A marker message: anything a cancelled export wrote to the status line would replace it.
    state->statusLine().setMessage(u"before"_qs);
    // Calls the three commands through member pointers, so each meets the same unanswered dialog.
    for (auto command : {&DocumentActions::exportHTML, &DocumentActions::exportPDF, &DocumentActions::exportImage})
        (state->actions().*command)();
    // Lets events already queued run first, so that a late write or message would be seen by the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->asked.size(), 3);
    EXPECT_EQ(state->statusLine().messageText(), u"before"_qs);
    // The note itself is the only file that may be in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{u"Ideas.md"_qs});
}

TEST_F(ExportCommandTest, AFailedWriteShowsItsErrorOnTheStatusLineOnly)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n"), nullptr);
    // The folder does not exist, so the dialog's answer is accepted but the file cannot be
    // written.
    dialog->answer = url(u"missing folder/Ideas.html"_qs);
    state->actions().exportHTML();
    // The wording of the error is not fixed here, so this waits for any message and then rules out
    // the one for success.
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return !state->statusLine().messageText().isEmpty(); }, waitLimit));
    EXPECT_FALSE(state->statusLine().messageText().startsWith(u"Exported"_qs));
    EXPECT_FALSE(state->pendingAlert().alert());
}

TEST_F(ExportCommandTest, PDFIsPaperInTheLightThemeWhateverTheThemeSelected)
{
    // Selects the opposite of what paper needs; with a light theme selected, paper that wrongly
    // followed the screen would look right.
    state->themes().select(Editor::ThemeCatalog::kelvoDark().id);
    ASSERT_TRUE(state->themes().editorTheme().isDark);
    Kelvo::OpenDocument* document = openNote(u"Ideas.md"_qs, "# Ideas\n\nWords on paper.\n");
    ASSERT_NE(document, nullptr);
    // The last argument asks for paper. The same note gives a light page with it and follows the
    // selected dark theme without it.
    EXPECT_TRUE(state->actions().html(*document, false, true).contains(u"color-scheme: light"_qs));
    EXPECT_TRUE(state->actions().html(*document, false, false).contains(u"color-scheme: dark"_qs));

    dialog->answer = url(u"Ideas.pdf"_qs);
    state->actions().exportPDF();
    ASSERT_TRUE(waitForStatus(u"Exported"_qs)) << state->statusLine().messageText().toStdString();
    // The match stops at the bracket, because the file size after it may vary.
    EXPECT_TRUE(state->statusLine().messageText().startsWith(u"Exported Ideas.pdf \u2014 1 page ("_qs))
        << state->statusLine().messageText().toStdString();
    QFile written(path(u"Ideas.pdf"_qs));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QImage page = firstPage(written.readAll());
    ASSERT_FALSE(page.isNull());
    // Light paper: the words are dark, nothing is filled dark.
    int dark = 0;
    // Each comparison adds 0 or 1 to the count. Fully transparent pixels are left out, since
    // unpainted ones can read as black and would be taken for ink. Lightness below 60 of 255
    // counts as dark.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            dark += page.pixelColor(x, y).alpha() > 0 && page.pixelColor(x, y).lightness() < 60;
    EXPECT_GT(dark, 0);
    // The picture has 300 by 424, or 127200, pixels, so at most 6359 may be dark: room for the
    // words, but not for a dark background.
    EXPECT_LT(dark, page.width() * page.height() / 20);

    // Diagrams and code follow the page: the light theme's colours on paper,
    // the screen's elsewhere; code is coloured either way.
    EXPECT_EQ(state->actions().diagramAppearance(true),
              Editor::DiagramAppearance::palette(Editor::ThemeCatalog::kelvoLight().diagramPalette()));
    EXPECT_EQ(state->actions().diagramAppearance(false),
              Editor::DiagramAppearance::palette(Editor::ThemeCatalog::kelvoDark().diagramPalette()));
    Kelvo::OpenDocument* code = openNote(u"Code.md"_qs, "```js\nlet x = 1;\n```\n");
    ASSERT_NE(code, nullptr);
    const QString paperCode = state->actions().html(*code, false, true);
    const QString screenCode = state->actions().html(*code, false, false);
    // The keyword is already marked up in the HTML, so the colouring does not wait for a script on
    // the page. The markup is the same for paper and screen; the two differ in the style's
    // colours, checked next.
    EXPECT_TRUE(paperCode.contains(u"<code class=\"hljs language-js\"><span class=\"hljs-keyword\">let</span>"_qs));
    EXPECT_TRUE(screenCode.contains(u"<code class=\"hljs language-js\"><span class=\"hljs-keyword\">let</span>"_qs));
    EXPECT_TRUE(paperCode.contains(u"#fafafa"_qs, Qt::CaseInsensitive));  // atom-one-light's background
    EXPECT_TRUE(screenCode.contains(u"#282c34"_qs, Qt::CaseInsensitive)); // atom-one-dark's
}

TEST_F(ExportCommandTest, PNGAndItsStatus)
{
    ASSERT_NE(openNote(u"Ideas.md"_qs, "# Ideas\n\nA picture of words.\n"), nullptr);
    dialog->answer = url(u"Ideas.png"_qs);
    state->actions().exportImage();
    ASSERT_TRUE(waitForStatus(u"Exported"_qs)) << state->statusLine().messageText().toStdString();
    EXPECT_EQ(state->statusLine().messageText(), u"Exported Ideas.png"_qs);
    const QImage picture(path(u"Ideas.png"_qs));
    const auto readingWidth = state->configuration(state->activeDocument()).readingWidth;
    // The picture has two pixels for each unit of page width. The width follows from the
    // document's reading width, so a changed setting does not break this check.
    EXPECT_EQ(picture.width(), 2 * Editor::SnapshotPage::pageWidth(readingWidth));
}

// A diagram, a table row or a picture crossing a page's end goes whole to
// the next page; only what is taller than a page is split, between its
// lines. Each word is read back with where it stands: inside the printable
// area of exactly one page.
TEST_F(ExportCommandTest, DiagramsAndRowsStayWholeOnTheirPages)
{
    // These paragraphs stand ahead of the diagram, so it does not start at the top of the first
    // page.
    QString paragraphs;
    for (int i = 1; i <= 15; ++i)
        paragraphs += u"Paragraph %1 with a few words.\n\n"_qs.arg(i);
    const QString diagram = u"# Diagram\n\n"_qs + paragraphs
                            + u"```mermaid\ngraph TD\n  A[Start] --> B{Choice}\n  B -->|Yes| C[Go on]\n"
                              "  B -->|No| D[Stop]\n  C --> E[Done]\n  D --> E\n```\n\nAfter the diagram.\n"_qs;
    QString table = u"# Long table\n\n| Name | Value |\n|---|---|\n"_qs;
    // Numbers are padded to three digits so that each label is found once: without padding, "Row
    // 1" would also match "Row 10" and "Row 100". The single argument fills both places in the
    // line.
    for (int i = 1; i <= 120; ++i)
        table += u"| Row %1 | Value %1 text |\n"_qs.arg(i, 3, 10, QChar(u'0'));
    // A row taller than a page: split, but only between its lines.
    QStringList tall;
    for (int i = 1; i <= 70; ++i)
        tall << u"Tall line %1"_qs.arg(i, 2, 10, QChar(u'0'));
    // The breaks keep the 70 lines inside a single cell, so the row itself is taller than a page.
    table += u"| Tall | "_qs + tall.join(u"<br>"_qs) + u" |\n"_qs;

    const PagePrinter::Geometry paper = PagePrinter::paperGeometry();
    // Compares top and bottom with the page's margins, with half a unit allowed for rounding. Left
    // and right are not looked at.
    const auto inside = [&](const QRectF& bounds) {
        return bounds.top() >= paper.margin - 0.5 && bounds.bottom() <= paper.size.height() - paper.margin + 0.5;
    };
    // Calls the write step directly, without dialog or status line, waits for its answer and
    // returns the bytes of the file.
    const auto exportPDF = [&](const QString& name, const QString& note) {
        OpenDocument* document = openNote(name + u".md"_qs, note.toUtf8());
        // The outer optional tells whether the answer has come, the inner one whether it is an
        // error. A finished export without an error is thus a set value that holds nothing.
        std::optional<std::optional<QString>> done;
        state->actions().write(*document, ExportKind::pdf, url(name + u".pdf"_qs),
                               [&](std::optional<QString> error) { done = error; });
        EXPECT_TRUE(KelvoTest::waitUntil([&] { return done.has_value(); }, waitLimit));
        EXPECT_EQ(done.value_or(u"no answer"_qs), std::nullopt);
        QFile written(path(name + u".pdf"_qs));
        written.open(QIODevice::ReadOnly);
        return written.readAll();
    };

    KelvoTest::PDFWords drawn(exportPDF(u"Diagram"_qs, diagram));
    ASSERT_TRUE(drawn.isReady());
    QSet<int> diagramPages;
    for (const QString& label : {u"Start"_qs, u"Choice"_qs, u"Go on"_qs, u"Stop"_qs, u"Done"_qs}) {
        const auto places = drawn.find(label);
        // Exactly one hit: none would mean the label was lost or cut, two that it was drawn again
        // on another page. It has to stop the test, because the first hit is used next.
        ASSERT_EQ(places.size(), 1) << label.toStdString() << " in " << drawn.allText().toStdString();
        EXPECT_TRUE(inside(places[0].second)) << label.toStdString();
        diagramPages << places[0].first;
    }
    // Each label adds its page to a set, so five labels on one page leave a single member.
    EXPECT_EQ(diagramPages.size(), 1) << "the diagram's labels stand on one page";

    KelvoTest::PDFWords rows(exportPDF(u"Table"_qs, table));
    ASSERT_TRUE(rows.isReady());
    // Makes sure the table really runs over many pages; on a few pages the row checks below would
    // meet hardly any page ends.
    EXPECT_GE(rows.pageCount(), 6);
    for (int i = 1; i <= 120; ++i) {
        const QString number = u"%1"_qs.arg(i, 3, 10, QChar(u'0'));
        const auto name = rows.find(u"Row "_qs + number);
        const auto value = rows.find(u"Value "_qs + number + u" text"_qs);
        ASSERT_EQ(name.size(), 1) << number.toStdString();
        ASSERT_EQ(value.size(), 1) << number.toStdString();
        // The two cells of a row are looked up separately, so a row divided between pages shows as
        // two different page numbers.
        EXPECT_EQ(name[0].first, value[0].first) << "row " << number.toStdString() << " on one page";
        EXPECT_TRUE(inside(name[0].second) && inside(value[0].second)) << "row " << number.toStdString();
    }
    QSet<int> tallPages;
    // Unlike the other rows, this one has to be split, but each of its lines must still be found
    // once and inside the margins of one page.
    for (const QString& line : tall) {
        const auto places = rows.find(line);
        ASSERT_EQ(places.size(), 1) << line.toStdString();
        EXPECT_TRUE(inside(places[0].second)) << line.toStdString();
        tallPages << places[0].first;
    }
    EXPECT_GE(tallPages.size(), 2) << "the row taller than a page is split";
    // Keeps the two files for looking at by eye when the variable names a folder. QFile::copy does
    // not replace a file that is already there.
    if (qEnvironmentVariableIsSet("KELVO_KEEP_PICTURES")) {
        QFile::copy(path(u"Diagram.pdf"_qs), qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/diagram.pdf"_qs);
        QFile::copy(path(u"Table.pdf"_qs), qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/table.pdf"_qs);
    }
}

// Quotes and callouts reach the paper as the editor shows them, raw HTML
// lines as the HTML they are; a script among them is written as text and
// never runs.
TEST_F(ExportCommandTest, QuotesCalloutsAndRawHTMLAsTheEditorShowsThem)
{
    // A tiny picture carried inside the note as a data address, so drawing it needs neither a file
    // nor the network.
    QImage dot(12, 12, QImage::Format_RGB32);
    dot.fill(Qt::darkGreen);
    const QString picture = Editor::KelvoHTMLExporter::pngDataURI(dot);
    // The script joins its two words only when it runs. The phrase "SCRIPT RAN" therefore cannot
    // come from the script's source text, which also reaches the page, and finding it would mean
    // that the script had been run.
    const QString note = u"# Quotes\n\n> line one\n> line two\n> > deeper one\n> > deeper two\n\n"
                         "> [!NOTE]\n> Noted words\n> more noted words\n\n"
                         "> [!TIP] A custom title\n> Tipped words\n\n"
                         "<p>Raw paragraph</p>\n\n"
                         "<img src=\"%1\">\n\n"
                         "<script>document.body.insertAdjacentHTML('beforeend', 'SCRIPT' + ' RAN');</script>\n\n"
                         "Closing words.\n"_qs.arg(picture);
    OpenDocument* document = openNote(u"Quotes.md"_qs, note.toUtf8());
    ASSERT_NE(document, nullptr);

    const QString html = state->actions().html(*document, false, true);
    // Escaping the opening bracket is enough to turn the tag into text, so the closing bracket
    // stays as it is in the expected string.
    EXPECT_TRUE(html.contains(u"&lt;script>document.body"_qs)) << "the script tag as text";
    EXPECT_TRUE(html.contains(u"'SCRIPT' + ' RAN');&lt;/script>"_qs)) << "its closing tag as text";
    // Raw HTML that is allowed through must arrive unchanged and on a line of its own.
    EXPECT_TRUE(html.contains(u"\n<img src=\""_qs + picture + u"\">\n"_qs)) << "the picture as written";

    std::optional<std::optional<QString>> done;
    state->actions().write(*document, ExportKind::pdf, url(u"Quotes.pdf"_qs),
                           [&](std::optional<QString> error) { done = error; });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return done.has_value(); }, waitLimit));
    ASSERT_EQ(*done, std::nullopt) << done->value_or(QString()).toStdString();
    QFile written(path(u"Quotes.pdf"_qs));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Kept, because the bytes are used three times: for the words, for the search for an image
    // object and for the rendered page.
    const QByteArray bytes = written.readAll();
    KelvoTest::PDFWords words(bytes);
    ASSERT_TRUE(words.isReady());
    // Turns line breaks and runs of spaces into single spaces, so a phrase is found wherever the
    // paper wraps it. This is also what lets "line one" and "line two" match as one phrase.
    const QString text = words.allText().simplified();
    for (const QString& shown : {u"line one line two"_qs, u"deeper one deeper two"_qs, u"Note"_qs,
                                 u"Noted words more noted words"_qs, u"A custom title"_qs, u"Tipped words"_qs,
                                 u"Raw paragraph"_qs, u"Closing words."_qs})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << " in " << text.toStdString();
    // The script shows as its text ("<script>…"), so the quote markers are
    // looked for where they stood.
    EXPECT_TRUE(text.contains(u"<script>document.body"_qs)) << text.toStdString();
    // Markers from the note's source that must not be printed: quote signs, the callout's bracket
    // and the raw tags, which should have been taken as HTML. The last one would be the script's
    // output.
    for (const QString& hidden :
         {u"> line"_qs, u"> >"_qs, u"> deeper"_qs, u"[!"_qs, u"<p>"_qs, u"img src"_qs, u"SCRIPT RAN"_qs})
        EXPECT_FALSE(text.contains(hidden)) << hidden.toStdString() << " in " << text.toStdString();
    EXPECT_TRUE(bytes.contains("/Subtype /Image")) << "the raw picture is drawn";

    // The callouts carry their kinds' colours: the note's bar and the tip's.
    const QImage page = KelvoTest::PDFWords(bytes).render(0, 2.0);
    const MarkdownEngine::MarkdownEditorTheme& light = MarkdownEngine::MarkdownEditorTheme::light();
    // The expected colour comes from the light editor theme, so the paper is held to the colours
    // the editor itself uses.
    for (const auto kind : {MarkdownEngine::MarkdownCallout::note, MarkdownEngine::MarkdownCallout::tip}) {
        const QColor colour = light.color(kind);
        // Counts pixels in the left third of the page, where a bar at the start of the line
        // stands.
        int near = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width() / 3; ++x) {
                const QColor pixel = page.pixelColor(x, y);
                // The differences of the three channels are added up, out of a possible 765; less
                // than 40 counts as the same colour, which leaves room for smoothed edges.
                near += std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                            + std::abs(pixel.blue() - colour.blue())
                        < 40;
            }
        EXPECT_GT(near, 40) << MarkdownEngine::MarkdownCallouts::rawValue(kind).toStdString();
    }
}

TEST_F(ExportCommandTest, ExportKindsByRawValue)
{
    // The raw value has to match exactly, so capitals give no kind; the title is a separate form
    // for showing.
    EXPECT_EQ(exportKind(u"pdf"_qs), ExportKind::pdf);
    EXPECT_EQ(exportKind(u"PDF"_qs), std::nullopt);
    EXPECT_EQ(rawValue(ExportKind::png), u"png"_qs);
    EXPECT_EQ(title(ExportKind::pdf), u"PDF"_qs);
}

// A note is someone else's text: what its script, its raw HTML and its
// diagram labels point at must stay unreached while it is exported, and its
// words must still reach the output.
TEST_F(ExportCommandTest, TheExportPageReachesNothingTheNoteNames)
{
    KelvoTest::LoopbackListener listener;
    ASSERT_TRUE(listener.server.isListening());
    const QString base = listener.base();
    // The one argument fills each place marked for it. Each kind of reference has a path of its
    // own, so a recorded request tells which element or script caused it. The diagram's label
    // tries the same from within the diagram page.
    const QString note = u"# Reach\n\nWords that must reach the paper.\n\n"
                         "<script>new Image().src = '%1/script'; fetch('%1/fetch');</script>\n\n"
                         "<img src=\"%1/raw-image\" onerror=\"fetch('%1/handler')\">\n\n"
                         "<link rel=\"stylesheet\" href=\"%1/style\">\n\n"
                         "<iframe src=\"%1/frame\"></iframe>\n\n"
                         "<div style=\"background: url('%1/background')\">Boxed words.</div>\n\n"
                         "```mermaid\ngraph TD\n  A[\"<img src='%1/label'>\"] --> B[Paper]\n```\n\n"
                         "Closing words.\n"_qs.arg(base);
    ASSERT_NE(openNote(u"Reach.md"_qs, note.toUtf8()), nullptr);

    for (const ExportKind kind : {ExportKind::pdf, ExportKind::png}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        const QString name = u"Reach."_qs + rawValue(kind);
        // Clears the message of the pass before, or the wait below would end at once on the old
        // "Exported".
        state->statusLine().setMessage({});
        dialog->answer = url(name);
        if (kind == ExportKind::pdf)
            state->actions().exportPDF();
        else
            state->actions().exportImage();
        ASSERT_TRUE(waitForStatus(u"Exported"_qs)) << state->statusLine().messageText().toStdString();
        // Requests still on their way must be counted too, so the listener is emptied before its
        // list is read.
        ASSERT_TRUE(listener.drain());
        EXPECT_EQ(listener.requests.join(u", "_qs).toStdString(), "")
            << "reached from the export page or the diagram page";
        // Starts the next kind with an empty list, so that a request is blamed on the right
        // export.
        listener.requests.clear();
    }

    QFile written(path(u"Reach.pdf"_qs));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    KelvoTest::PDFWords document(written.readAll());
    ASSERT_TRUE(document.isReady());
    // The words may fall on any page, so the text of all pages is put together before the search.
    QString text;
    for (int i = 0; i < document.pageCount(); ++i)
        text += document.text(i);
    for (const QString& words : {u"Words that must reach the paper."_qs, u"Boxed words."_qs, u"Closing words."_qs})
        EXPECT_TRUE(text.simplified().contains(words)) << words.toStdString() << " in " << text.toStdString();
    // A picture that loads shows that the image export produced a real file as well.
    EXPECT_FALSE(QImage(path(u"Reach.png"_qs)).isNull());
}

// A page the helper could not take in one message is refused before it is
// sent, with the road and the sizes in the status; the helper and a job
// beside it go on.
TEST_F(ExportCommandTest, PicturesTooLargeForTheHelperFailOnlyTheirOwnExport)
{
    QImage noise(160, 160, QImage::Format_RGB32);
    // A fixed seed gives the same picture on each run. Random pixels hardly compress, so the file
    // stays near the 76800 bytes that 160 by 160 pixels of three bytes take.
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate());
    ASSERT_TRUE(noise.save(path(u"noise.png"_qs)));
    const qint64 pictureBytes = QFileInfo(path(u"noise.png"_qs)).size();
    // At more than 60000 bytes the picture needs over 80000 characters in base64, twice the limit
    // set below, so the refusal does not hang on a narrow margin.
    ASSERT_GT(pictureBytes, 60000);
    OpenDocument* heavy = openNote(u"Heavy.md"_qs, "# Heavy\n\n![noise](noise.png)\n");
    OpenDocument* light = openNote(u"Light.md"_qs, "# Light\n\nWords only.\n");
    ASSERT_TRUE(heavy && light);
    // Must be set before either export starts. The light note has to fit within it, and the heavy
    // note's picture must not.
    client->setRequestLimit(40000);

    struct Case {
        ExportKind kind;
        QString words;
    };
    for (const Case& row :
         {Case{ExportKind::pdf, u"export as PDF"_qs}, Case{ExportKind::png, u"export as an image"_qs}}) {
        SCOPED_TRACE(rawValue(row.kind).toStdString());
        // The light note's job is in flight in the helper when the heavy one is refused.
        std::optional<std::optional<QString>> lightDone;
        std::optional<std::optional<QString>> heavyDone;
        state->actions().write(*light, row.kind, url(u"Light."_qs + rawValue(row.kind)),
                               [&](std::optional<QString> error) { lightDone = error; });
        // Waits until the helper really has the light job; otherwise the heavy note could be
        // refused before there was any job to disturb.
        ASSERT_TRUE(KelvoTest::waitUntil([&] { return client->inFlight() > 0; }, waitLimit));
        // Taken while the job is running and compared at the end: a restarted helper would have
        // another generation.
        const std::uint64_t generation = client->generation();
        state->actions().write(*heavy, row.kind, url(u"Heavy."_qs + rawValue(row.kind)),
                               [&](std::optional<QString> error) { heavyDone = error; });
        // Both callbacks write to local variables by reference, so both answers have to be in
        // before the pass ends.
        ASSERT_TRUE(KelvoTest::waitUntil([&] { return heavyDone && lightDone; }, waitLimit));
        // The answer has come, and this makes sure it holds an error before its text is read.
        ASSERT_TRUE(heavyDone->has_value());
        // As base64 counts them: whole groups of three bytes.
        const QString pictures
            = QLocale().formattedDataSize(3 * ((pictureBytes + 2) / 3), 0, QLocale::DataSizeTraditionalFormat);
        // The size is rounded up to a multiple of three, so 60001 bytes count as 60003. The
        // comparison ends at "at most" because the room left for pictures depends on the rest of
        // the page.
        EXPECT_TRUE(heavyDone->value().startsWith(u"The pictures in this note are too large to "_qs + row.words
                                                  + u": "_qs + pictures + u", at most "_qs))
            << heavyDone->value().toStdString();
        // The refusal comes before any file is made, so nothing may lie at the chosen place.
        EXPECT_FALSE(QFile::exists(path(u"Heavy."_qs + rawValue(row.kind))));
        EXPECT_EQ(*lightDone, std::nullopt) << lightDone->value_or(QString()).toStdString();
        EXPECT_TRUE(QFile::exists(path(u"Light."_qs + rawValue(row.kind))));
        EXPECT_EQ(client->generation(), generation) << "the helper was not restarted";
        EXPECT_TRUE(client->isRunning());
    }
}

TEST(PageTooLargeTest, NamesThePicturesWhenTheyMakeUpThePage)
{
    using Road = PageTooLarge::Road;
    // The 4000 characters stand between 34 characters of markup, so nearly the whole page is
    // picture and the error should speak of pictures.
    const QString picture = u"<img src=\"data:image/png;base64,"_qs + QString(4000, u'A') + u"\">"_qs;
    // Contains "data:" within a word and a comma after it, yet no picture. A careless search for
    // embedded data would count the text that follows, and the error would then wrongly blame
    // pictures.
    const QString text = u"<p>metadata: a, b</p>"_qs + QString(4000, u'x');
    struct Case {
        Road road;
        QString html;
        qint64 limit;
        QString description;
    };
    // 4000 base64 characters are 3000 bytes; the request's other 134 bytes
    // leave the pictures 1866 characters of 2000, 1399 bytes.
    const Case cases[] = {
        {Road::pdf, picture, 2000, u"The pictures in this note are too large to export as PDF: 3 kB, at most 1 kB."_qs},
        {Road::print, picture, 2000, u"The pictures in this note are too large to print: 3 kB, at most 1 kB."_qs},
        {Road::image, text, 2000, u"This note is too large to export as an image: 4 kB, at most 2 kB."_qs},
    };
    // The text row measures the whole request instead of its pictures: 21 characters of markup and
    // words, 4000 of filler and 100 for the request make 4121 bytes, shown as 4 kB against a limit
    // of 2 kB.
    for (const Case& row : cases) {
        // The 100 stands for what the request adds around the page. Together with the 34
        // characters of the picture's markup it makes the 134 bytes counted above.
        const qint64 request = row.html.size() + 100;
        const PageTooLarge error = PageTooLarge::measure(row.road, row.html, request, row.limit);
        EXPECT_EQ(error.localizedDescription().toStdString(), row.description.toStdString());
    }
    // The texts above round to whole kilobytes, which would hide a small error, so the exact
    // numbers are checked too. 1866 characters at three bytes for each four give 1399.5, rounded
    // down to 1399.
    const PageTooLarge measured = PageTooLarge::measure(Road::pdf, picture, picture.size() + 100, 2000);
    EXPECT_EQ(measured.pictureBytes, 3000);
    EXPECT_EQ(measured.pictureLimit, 1399);
}
