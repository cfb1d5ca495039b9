// The paper and picture roads in the real render helper (ctest label
// "webengine"): a long page cut onto paper without splitting a line or
// leaving a heading alone, printing the composed PDF to a file and to a
// printer, a dark picture over its theme's background, a page that never
// loads timing out, and CJK text read back from the composed PDF.

#include "Kelvo/WebEngine/LoopbackListener.h"
#include "Kelvo/WebEngine/OwnRenderHelper.h"
#include "Support/PDFWords.h"
#include "Kelvo/WebEngine/PrivatePrintServer.h"
#include "Support/Waiting.h"

#include <Editor/Export/ExportLook.h>
#include <Editor/Export/SnapshotPage.h>
#include <Editor/Rendering/RenderClient.h>
#include <Kelvo/Export/ExportError.h>
#include <Kelvo/Export/PagePrinter.h>
#include <Kelvo/Export/HelperPageJob.h>
#include <Kelvo/Export/PageRaster.h>

#include <QtCore/QBuffer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtPdf/QPdfDocument>
#include <QtPrintSupport/QPrinter>
#include <gtest/gtest.h>

using namespace Kelvo;

namespace {

using KelvoTest::waitLimit;

QString page(const QString& body, const QString& style = {})
{
    return u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>\n"
           "body { margin: 0 auto; padding: 0; font: 16px/26.4px \"Noto Sans\", sans-serif; }\n"
           "p { margin: 0 0 9.6px; }\n"_qs
           + style + u"\n@media print { body { padding: 0; } }\n</style></head><body>\n"_qs + body
           + u"\n</body></html>"_qs;
}

class PaperExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("KELVO_RENDER_TEST_REQUESTS", "1");
        client
            = std::make_unique<Editor::RenderClient>(Editor::RenderClient::defaultProgram(), Platform::mainScheduler());
    }
    void TearDown() override
    {
        client.reset();
        qunsetenv("KELVO_RENDER_TEST_REQUESTS");
    }

    std::optional<PagePrinter::Result> print(PagePrinter& printer)
    {
        bool done = false;
        std::optional<PagePrinter::Result> result;
        printer.run([&](std::optional<PagePrinter::Result> answer) {
            result = answer;
            done = true;
        });
        EXPECT_TRUE(KelvoTest::waitUntil([&] { return done; }, waitLimit));
        return result;
    }
    // The raster's picture on the given ground; none when it failed.
    std::optional<QByteArray> picture(PageRaster& raster, const QColor& ground)
    {
        bool done = false;
        std::optional<QByteArray> png;
        raster.run(ground, [&](std::optional<QByteArray> data) {
            png = std::move(data);
            done = true;
        });
        EXPECT_TRUE(KelvoTest::waitUntil([&] { return done; }, waitLimit));
        return png;
    }

    // Whether the helper answers a request sent now (about a page it never
    // had): every message sent before it has been handled by then.
    bool answersAfterwards()
    {
        bool done = false, answered = false;
        client->send(Render::MessageKind::capture, client->makePageID(), {},
                     [&](std::expected<QByteArray, Editor::RenderFailure> reply) {
                         answered = reply || reply.error().kind == Editor::RenderFailure::Kind::failed;
                         done = true;
                     });
        return KelvoTest::waitUntil([&] { return done; }, waitLimit) && answered;
    }

    QTemporaryDir folder;
    std::unique_ptr<Editor::RenderClient> client;
};

} // namespace

TEST_F(PaperExportTest, ALongPageGoesOnPaperSizedPagesWithNoLineSplit)
{
    QString body;
    QStringList lines;
    for (int i = 1; i <= 140; ++i) {
        const QString line = u"Line %1 of the long note"_qs.arg(i, 3, 10, QChar(u'0'));
        lines << line;
        body += u"<p>"_qs + line + u"</p>\n"_qs;
        if (i % 20 == 0)
            body += u"<h2>Heading %1</h2>\n"_qs.arg(i);
    }
    const Platform::FileURL target(folder.filePath(u"Long.pdf"_qs));
    PagePrinter printer(page(body), PagePrinter::File{target}, u"Long"_qs, 60, *client);
    const std::optional<PagePrinter::Result> result = print(printer);
    ASSERT_TRUE(result) << printer.failure().value_or(u"no cause"_qs).toStdString();
    EXPECT_GE(result->pages, 3);

    if (qEnvironmentVariableIsSet("KELVO_KEEP_PICTURES"))
        QFile::copy(target.path(), qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/long.pdf"_qs);
    QFile written(target.path());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    KelvoTest::PDFWords document(written.readAll());
    ASSERT_EQ(document.pdf.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(document.pdf.pageCount(), result->pages);
    const PagePrinter::Geometry paper = PagePrinter::paperGeometry();
    QString all;
    for (int i = 0; i < document.pdf.pageCount(); ++i) {
        const QSizeF size = document.pdf.pagePointSize(i);
        EXPECT_NEAR(size.width(), paper.size.width(), 0.5);
        EXPECT_NEAR(size.height(), paper.size.height(), 0.5);
        all += document.pdf.getAllText(i).text() + u"\n"_qs;
    }
    // Every line on exactly one page: a cut through a line would leave it on
    // both, or on neither.
    for (const QString& line : lines)
        EXPECT_EQ(all.count(line), 1) << line.toStdString();
    EXPECT_TRUE(result->text().startsWith(QString::number(result->pages) + u" pages ("_qs));
}

// A table with one long cell beside short ones, with the export's own
// stylesheet: the short words stay whole (each is narrower than its column)
// and the long cell wraps inside its column.
TEST_F(PaperExportTest, ATableWithALongCellBreaksNoShortWord)
{
    const Editor::ExportLook look = Editor::ExportLook::current(Editor::ExportLook::plainTheme(), {}, false, true);
    const QString longCell = u"A description that runs on for about a hundred characters, far wider than "
                             "its column could ever be."_qs;
    QString rows;
    for (int row = 0; row < 6; ++row)
        rows += u"<tr><td>Square%1</td><td>%2</td><td>Circle%1</td></tr>\n"_qs.arg(row).arg(longCell);
    const QString html = u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>\n"_qs + look.css()
                         + u"\n</style></head><body>\n<table><thead><tr><th>Shape</th><th>Notes</th>"
                           "<th>Other</th></tr></thead><tbody>\n"_qs
                         + rows + u"</tbody></table>\n</body></html>"_qs;
    PagePrinter printer(html, PagePrinter::File{Platform::FileURL(folder.filePath(u"Table.pdf"_qs))}, u"Table"_qs, 60,
                        *client);
    const std::optional<PagePrinter::Result> result = print(printer);
    ASSERT_TRUE(result) << printer.failure().value_or(u"no cause"_qs).toStdString();
    KelvoTest::PDFWords words(printer.pdf());
    EXPECT_EQ(words.pageCount(), 1) << "six rows of three lines fit one page";
    for (const QString& word : {u"Shape"_qs, u"Square5"_qs, u"Circle5"_qs, u"description"_qs})
        EXPECT_EQ(words.find(word).size(), word.startsWith(u"desc"_qs) ? 6 : 1)
            << word.toStdString() << " whole in: " << words.allText().toStdString();
}

// The engine's own pagination would leave a heading alone at the bottom of
// a page when the line after it does not fit: the cut moves above it.
TEST_F(PaperExportTest, AHeadingGoesWithTheLineAfterIt)
{
    const int printable = PagePrinter::printableArea(PagePrinter::paperGeometry()).height();
    const QString body = u"<div style=\"height: %1px\"></div>\n"
                         "<h2 style=\"margin: 0; font-size: 20px; line-height: 30px\">Heading alone</h2>\n"
                         "<p>The first line after the heading.</p>\n"_qs.arg(printable - 40);
    PagePrinter printer(page(body), PagePrinter::File{Platform::FileURL(folder.filePath(u"Heading.pdf"_qs))},
                        u"Heading"_qs, 60, *client);
    const std::optional<PagePrinter::Result> result = print(printer);
    ASSERT_TRUE(result) << printer.failure().value_or(u"no cause"_qs).toStdString();
    KelvoTest::PDFWords words(printer.pdf());
    ASSERT_EQ(words.pageCount(), 2);
    EXPECT_EQ(result->pages, 2);
    const auto heading = words.find(u"Heading alone"_qs);
    const auto line = words.find(u"The first line after the heading."_qs);
    ASSERT_EQ(heading.size(), 1) << words.allText().toStdString();
    ASSERT_EQ(line.size(), 1) << words.allText().toStdString();
    EXPECT_EQ(heading[0].first, 1);
    EXPECT_EQ(line[0].first, 1);
}

// Printing hands over the composed PDF itself: to the file the print dialog
// names, or to the printer with the dialog's choices, through CUPS. Never
// pages drawn again as pictures.
TEST_F(PaperExportTest, PrintingToAFileWritesTheExportedPDF)
{
    const QString file = folder.filePath(u"Printed.pdf"_qs);
    PagePrinter printer(page(u"<p>Words to print, as text.</p>"_qs), PagePrinter::Printer{}, u"Printed"_qs, 60,
                        *client);
    printer.printPanel = [&](QPrinter& chosen) {
        chosen.setOutputFormat(QPrinter::PdfFormat);
        chosen.setOutputFileName(file);
        return true;
    };
    ASSERT_TRUE(print(printer)) << printer.failure().value_or(u"no cause"_qs).toStdString();
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    EXPECT_EQ(bytes, printer.pdf());
    EXPECT_FALSE(bytes.contains("/Subtype /Image")) << "no page drawn as a picture";
    KelvoTest::PDFWords words(bytes);
    EXPECT_TRUE(words.allText().contains(u"Words to print, as text."_qs)) << words.allText().toStdString();
}

TEST_F(PaperExportTest, PrintingHandsThePDFToCUPSWithTheDialogsChoices)
{
    KelvoTest::PrivatePrintServer server;
    if (server.unavailable)
        GTEST_SKIP() << server.unavailable->toStdString();
    QString body;
    for (int i = 1; i <= 90; ++i)
        body += u"<p>Printed line %1</p>\n"_qs.arg(i);
    const auto choose = [](QPrinter& chosen) {
        chosen.setPrinterName(QString::fromLatin1(KelvoTest::PrivatePrintServer::printer));
        chosen.setCopyCount(2);
        chosen.setPrintRange(QPrinter::PageRange);
        chosen.setPageRanges(QPageRanges::fromString(u"1-2"_qs));
        chosen.setDuplex(QPrinter::DuplexLongSide);
        return chosen.outputFormat() == QPrinter::NativeFormat;
    };
    PagePrinter printer(page(body), PagePrinter::Printer{}, u"Printed note"_qs, 60, *client);
    printer.printPanel = choose;
    ASSERT_TRUE(print(printer)) << printer.failure().value_or(u"no cause"_qs).toStdString();
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return QFile::exists(server.job()); }, waitLimit));
    QFile document(server.document());
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_EQ(document.readAll(), printer.pdf()) << "the printer got the exported PDF";
    QFile job(server.job());
    ASSERT_TRUE(job.open(QIODevice::ReadOnly));
    const QString arguments = QString::fromUtf8(job.readAll());
    EXPECT_TRUE(arguments.contains(u"copies=2\n"_qs)) << arguments.toStdString();
    EXPECT_TRUE(arguments.contains(u"title=Printed note\n"_qs)) << arguments.toStdString();
    for (const QString& option : {u"page-ranges=1-2"_qs, u"sides=two-sided-long-edge"_qs})
        EXPECT_TRUE(arguments.contains(option)) << arguments.toStdString();

    // A printer that takes no jobs: the print fails with CUPS's own words.
    ASSERT_EQ(server.run(QStandardPaths::findExecutable(u"cupsreject"_qs, {u"/usr/sbin"_qs, u"/usr/bin"_qs}),
                         {QString::fromLatin1(KelvoTest::PrivatePrintServer::printer)}),
              std::nullopt);
    PagePrinter refused(page(body), PagePrinter::Printer{}, u"Refused"_qs, 60, *client);
    refused.printPanel = choose;
    EXPECT_EQ(print(refused), std::nullopt);
    EXPECT_TRUE(refused.failure().value_or(QString()).startsWith(u"The document could not be printed: "_qs))
        << refused.failure().value_or(u"no cause"_qs).toStdString();
}

TEST_F(PaperExportTest, ADarkPictureShowsItsThemeBackgroundInThePadding)
{
    const QColor dark(0x1E, 0x1F, 0x22);
    // As the look writes it: the body carries the theme's background, and a
    // print block that must not reach the picture.
    const QString html
        = page(u"<p>Dark words</p><p>More dark words</p>"_qs,
               u"body { padding: 48px 24px 96px; color: #EEEEEE; background: #1E1F22; max-width: 400px; }\n"
               "@media print { body { background: #FFFFFF; padding: 0; } }"_qs);
    PageRaster raster(html, 448, 60, *client);
    const std::optional<QByteArray> png = picture(raster, dark);
    ASSERT_TRUE(png) << raster.failure().value_or(u"no cause"_qs).toStdString();
    const QImage picture = QImage::fromData(*png, "PNG");
    ASSERT_FALSE(picture.isNull());
    picture.save(folder.filePath(u"dark.png"_qs));
    EXPECT_EQ(picture.width(), 896);
    // A page shorter than the view measures the view's height (900 points).
    EXPECT_EQ(picture.height(), 1800);
    EXPECT_EQ(picture.pixelColor(4, 4), dark);
    EXPECT_EQ(picture.pixelColor(picture.width() - 4, picture.height() - 4), dark);
    // The words are drawn: some light pixels in the text column.
    int light = 0;
    for (int y = 96; y < 400; ++y)
        for (int x = 48; x < 600; ++x)
            light += picture.pixelColor(x, y).lightness() > 128;
    EXPECT_GT(light, 50);
    if (qEnvironmentVariableIsSet("KELVO_KEEP_PICTURES"))
        picture.save(qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/dark-raster.png"_qs);
}

// The picture is the one the road drew when it resized the view to the
// page's height before the capture, for a page of several bands: the capture
// prints at the paper's size whatever the view's.
TEST_F(PaperExportTest, APictureIsTheOneCapturedFromAViewAsTallAsThePage)
{
    QString body;
    for (int section = 0; section < 40; ++section)
        body += u"<h2>Section %1</h2><p>Words of section %1, enough of them to wrap over more than one line of "
                "the column, with <code>code</code> and <b>bold</b> among them.</p>"
                "<div style=\"height: 120px; background: hsl(%2, 70%, 60%); border-radius: 8px\"></div>"_qs
                    .arg(section)
                    .arg(section * 9);
    const QString html = page(body, u"body { padding: 48px 24px 96px; max-width: 400px; }"_qs);
    const QColor ground(0xFA, 0xF8, 0xF5);
    PageRaster raster(html, 448, 90, *client);
    const std::optional<QByteArray> png = picture(raster, ground);
    ASSERT_TRUE(png) << raster.failure().value_or(u"no cause"_qs).toStdString();
    const QImage now = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_GT(now.height(), 3 * 4096) << "a page of several bands";

    // The road before: settled, measured, the view resized to the page and
    // captured after a pause.
    HelperPageJob job(*client, Platform::mainScheduler(), 90, PageTooLarge::Road::image);
    bool done = false;
    QByteArray captured;
    job.send(
        Render::MessageKind::paper,
        QJsonObject{{u"html"_qs, PageRaster::withoutPrintRules(html)}, {u"width"_qs, 448}, {u"height"_qs, 900},
                    {u"settle"_qs, u"await document.fonts.ready;"_qs}, {u"pause"_qs, PageRaster::settlePause},
                    {u"measure"_qs, u"Math.max(document.body.getBoundingClientRect().height, "
                                    "document.documentElement.scrollHeight)"_qs}},
        [&](const QByteArray& reply) {
            const double height = Editor::SnapshotPage::pageHeight(
                QJsonDocument::fromJson(reply).object().value(u"value").toDouble());
            job.send(
                Render::MessageKind::capture,
                QJsonObject{{u"x"_qs, 0}, {u"y"_qs, 0}, {u"width"_qs, 448}, {u"height"_qs, height},
                            {u"viewWidth"_qs, 448}, {u"viewHeight"_qs, int(height)}, {u"pause"_qs, 0.15}},
                [&](const QByteArray& pdf) {
                    captured = pdf;
                    done = true;
                },
                [&] { done = true; });
        },
        [&] { done = true; });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return done; }, waitLimit));
    job.finish();
    ASSERT_FALSE(captured.isEmpty()) << job.failure().value_or(u"no cause"_qs).toStdString();
    const std::optional<QByteArray> before = PageRaster::raster(captured, ground);
    ASSERT_TRUE(before);
    const QImage then = QImage::fromData(*before, "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(now.size(), then.size());
    // Alike within a hair: a channel off by more than 2 on at most one pixel in ten thousand.
    qint64 differing = 0;
    for (int y = 0; y < now.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(now.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(then.constScanLine(y));
        for (int x = 0; x < now.width(); ++x)
            differing += std::abs(qRed(a[x]) - qRed(b[x])) > 2 || std::abs(qGreen(a[x]) - qGreen(b[x])) > 2
                         || std::abs(qBlue(a[x]) - qBlue(b[x])) > 2;
    }
    EXPECT_LE(differing, qint64(now.width()) * now.height() / 10000) << differing << " pixels differ";
    if (qEnvironmentVariableIsSet("KELVO_KEEP_PICTURES"))
        now.save(qEnvironmentVariable("KELVO_KEEP_PICTURES") + u"/sections-raster.png"_qs);
}

// A picture is at most 30000 points high: a taller page is cut there, and
// the raster says how tall the page was, so that the status line can say so.
TEST_F(PaperExportTest, APictureOfATallPageIsCutAndSaysHowTallThePageWas)
{
    const QString html = page(u"<p>Top words</p><div style=\"height: 40000px\"></div><p>Bottom words</p>"_qs,
                              u"body { width: 100px; }"_qs);
    PageRaster raster(html, 100, 90, *client);
    const std::optional<QByteArray> png = picture(raster, Qt::white);
    ASSERT_TRUE(png) << raster.failure().value_or(u"no cause"_qs).toStdString();
    EXPECT_GT(raster.contentHeight(), 40000);
    const QImage picture = QImage::fromData(*png, "PNG");
    EXPECT_EQ(picture.height(), int(2 * Editor::SnapshotPage::maximumHeight));
    EXPECT_EQ(picture.width(), 200);
}

// Export pages come and go in one helper: a picture after a paper job (whose
// page the helper has dropped) still draws, and neither job ends the helper.
TEST_F(PaperExportTest, APictureAfterAPaperJobInOneHelper)
{
    PagePrinter printer(page(u"<p>Paper first</p>"_qs),
                        PagePrinter::File{Platform::FileURL(folder.filePath(u"First.pdf"_qs))}, u"First"_qs, 60,
                        *client);
    ASSERT_TRUE(print(printer)) << printer.failure().value_or(u"no cause"_qs).toStdString();
    const std::uint64_t generation = client->generation();
    // The helper has dropped the page and its view once it answers what
    // came after the close; the turns after a deletion would end it, if the
    // last of its (never shown) windows ended it at all.
    for (int turn = 0; turn < 2; ++turn)
        EXPECT_TRUE(answersAfterwards()) << turn;
    EXPECT_TRUE(client->isRunning());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        PageRaster raster(page(u"<p>Picture next</p>"_qs), 448, 60, *client);
        const std::optional<QByteArray> png = picture(raster, Qt::white);
        ASSERT_TRUE(png) << raster.failure().value_or(u"no cause"_qs).toStdString();
        EXPECT_FALSE(QImage::fromData(*png, "PNG").isNull());
    }
    PagePrinter again(page(u"<p>Paper again</p>"_qs),
                      PagePrinter::File{Platform::FileURL(folder.filePath(u"Again.pdf"_qs))}, u"Again"_qs, 60, *client);
    ASSERT_TRUE(print(again)) << again.failure().value_or(u"no cause"_qs).toStdString();
    EXPECT_EQ(client->generation(), generation);
}

TEST_F(PaperExportTest, APageThatNeverLoadsTimesOut)
{
    const auto clock = std::make_shared<Platform::ManualScheduler>();
    PagePrinter printer(page(u"<p>kelvo-render:never-loads</p>"_qs),
                        PagePrinter::File{Platform::FileURL(folder.filePath(u"Never.pdf"_qs))}, u"Never"_qs, 0.5,
                        *client, clock);
    bool printed = false;
    std::optional<PagePrinter::Result> result;
    printer.run([&](std::optional<PagePrinter::Result> answer) {
        result = answer;
        printed = true;
    });
    // The helper has the page (and never answers it) before the clock moves.
    ASSERT_TRUE(answersAfterwards());
    clock->advance(Platform::Scheduler::seconds(0.49));
    EXPECT_FALSE(printed);
    clock->advance(Platform::Scheduler::seconds(0.01));
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return printed; }, waitLimit));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(printer.failure(), localizedDescription(ExportError::renderingTimedOut));
    EXPECT_FALSE(QFile::exists(folder.filePath(u"Never.pdf"_qs)));

    PageRaster raster(page(u"<p>kelvo-render:never-loads</p>"_qs), 868, 0.5, *client, clock);
    bool done = false;
    raster.run(Qt::white, [&](std::optional<QByteArray> data) {
        EXPECT_EQ(data, std::nullopt);
        done = true;
    });
    ASSERT_TRUE(answersAfterwards());
    clock->advance(Platform::Scheduler::seconds(0.49));
    EXPECT_FALSE(done);
    clock->advance(Platform::Scheduler::seconds(0.01));
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return done; }, waitLimit));
    EXPECT_EQ(raster.failure(), localizedDescription(ExportError::renderingTimedOut));
    // The helper was asked to drop the pages: nothing stays in flight.
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return client->inFlight() == 0; }, waitLimit));
}

// Noto Sans CJK maps an ideograph and its Kangxi radical to one glyph, and
// this engine names such glyphs by the radical in single-code (bfchar)
// entries of its ToUnicode maps: the repair must reach those too, or the
// exported text reads radicals.
TEST_F(PaperExportTest, CJKExportReadsBackAsTheNotesCharacters)
{
    const QString words = u"一丨丶 部首 漢字の本文"_qs;
    PagePrinter printer(page(u"<p lang=\"ja\" style=\"font-family: 'Noto Sans CJK JP'\">"_qs + words + u"</p>"_qs),
                        PagePrinter::File{Platform::FileURL(folder.filePath(u"CJK.pdf"_qs))}, u"CJK"_qs, 60, *client);
    ASSERT_TRUE(print(printer)) << printer.failure().value_or(u"no cause"_qs).toStdString();
    KelvoTest::PDFWords document(printer.pdf());
    ASSERT_EQ(document.pdf.status(), QPdfDocument::Status::Ready);
    const QString text = document.pdf.getAllText(0).text();
    EXPECT_TRUE(printer.pdf().contains("/Prev")) << "the repair fired";
    EXPECT_TRUE(text.contains(u"一丨丶"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"漢字の本文"_qs)) << text.toStdString();
    for (const QChar c : text)
        EXPECT_FALSE(c.unicode() >= 0x2F00 && c.unicode() <= 0x2FD5) << "a radical in " << text.toStdString();
}

// Everything an export page could use to reach the network or the files, as
// raw HTML would carry it: the listener sees nothing, and the words still
// reach the paper, the page not replaced by a refresh or a link.
TEST_F(PaperExportTest, APageReachesNeitherTheNetworkNorTheFiles)
{
    KelvoTest::LoopbackListener listener;
    ASSERT_TRUE(listener.server.isListening());
    QFile secret(folder.filePath(u"secret.txt"_qs));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("a secret word");
    secret.close();
    const QString file = QUrl::fromLocalFile(secret.fileName()).toString();
    const QString body = uR"html(<meta http-equiv="refresh" content="0; url=%1/refresh">
<base href="%1/base/">
<link rel="stylesheet" href="%1/stylesheet">
<link rel="preconnect" href="%1">
<link rel="dns-prefetch" href="%1">
<link rel="prefetch" href="%1/prefetch">
<link rel="preload" as="image" href="%1/preload">
<link rel="icon" href="%1/icon">
<style>@import url("%1/import"); p.first { background: url("%1/background"); }
@font-face { font-family: Remote; src: url("%1/font"); } p.font { font-family: Remote; }</style>
<p class="first font">Words on the paper.</p>
<img src="%1/image" onerror="fetch('%1/handler')">
<img src="relative.png">
<img srcset="%1/srcset 2x">
<picture><source srcset="%1/source"><img alt="picture"></picture>
<video poster="%1/poster" src="%1/video"></video>
<audio src="%1/audio"></audio>
<object data="%1/object"></object>
<embed src="%1/embed">
<iframe src="%1/frame"></iframe>
<iframe src="%2"></iframe>
<iframe srcdoc="<script>fetch('%1/srcdoc')</script>"></iframe>
<svg width="10" height="10"><image href="%1/svg-image" width="10" height="10"/></svg>
<script>fetch('%1/script'); new Image().src = '%1/script-image'; location = '%1/location';</script>
<script src="%1/script-file"></script>
<form action="%1/form"><input type="image" src="%1/input"></form>
<p>More words after them all.</p>)html"_qs.arg(listener.base(), file);

    const Platform::FileURL target(folder.filePath(u"Reach.pdf"_qs));
    PagePrinter printer(page(body), PagePrinter::File{target}, u"Reach"_qs, 60, *client);
    ASSERT_TRUE(print(printer)) << printer.failure().value_or(u"no cause"_qs).toStdString();
    ASSERT_TRUE(listener.drain());
    EXPECT_EQ(listener.requests.join(u", "_qs).toStdString(), "");
    KelvoTest::PDFWords document(printer.pdf());
    ASSERT_EQ(document.pdf.status(), QPdfDocument::Status::Ready);
    QString text;
    for (int i = 0; i < document.pdf.pageCount(); ++i)
        text += document.pdf.getAllText(i).text() + u"\n"_qs;
    text = text.simplified();
    EXPECT_TRUE(text.contains(u"Words on the paper."_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"More words after them all."_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"a secret word"_qs)) << text.toStdString();
}
