// A 100 KB corpus note on paper, side by side in one run:
//   Paginated  the export's road: kelvo-render lays the page out, settles and
//              measures it, chooses the cuts, prints it once with them as its
//              break rules, and Kelvo composes the pages onto the paper and
//              runs the text-encoding repair;
//   BarePrint  the peer: the same page loaded in this process and printed
//              once by the web engine's own printToPdf at A4, no pagination
//              rules, no composition;
//   Picture    the PNG road beside them: the note's screen page laid out,
//              settled, measured, captured and drawn as one picture.
//   Raster     Kelvo's part of the picture alone, on the capture of that
//              page made once: drawn and compressed a band at a time on
//              threads (Bands, the road's own), beside the whole page drawn
//              at once and written by Qt's PNG writer (Whole, the road
//              before the bands).
// Each loads the page in every iteration; the engines are warm before timing.
// The work happens in the helper and the web engine's processes while this
// thread waits, so the rows are timed, and their repetitions bounded, by the
// wall clock: by this thread's CPU (a few per cent of it) five seconds took
// minutes.

#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Editor/Export/ExportLook.h>
#include <Editor/Export/HTMLExport.h>
#include <Editor/Export/SnapshotPage.h>
#include <Editor/Rendering/RenderClient.h>
#include <Kelvo/Export/PagePrinter.h>
#include <Kelvo/Export/HelperPageJob.h>
#include <Kelvo/Export/PageRaster.h>
#include <Platform/PDF/PDFPages.h>
#include <Render/Diagrams/MermaidPage.h>

#include <QtCore/QBuffer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QApplication>

#include <cmath>
#include <cstdio>

namespace {

QString page;       // the paper look
QString screenPage; // the screen look, as the picture takes it
QTemporaryDir* folder = nullptr;

bool paginated(Editor::RenderClient& client, int* pages)
{
    Kelvo::PagePrinter printer(page, Kelvo::PagePrinter::File{Platform::FileURL(folder->filePath(u"bench.pdf"_qs))},
                               u"bench"_qs, 120, client);
    QEventLoop loop;
    bool ok = false;
    printer.run([&](std::optional<Kelvo::PagePrinter::Result> result) {
        ok = result.has_value();
        if (result)
            *pages = result->pages;
        else
            std::fprintf(stderr, "failed: %s\n", qPrintable(printer.failure().value_or(u"no cause"_qs)));
        loop.quit();
    });
    loop.exec();
    return ok;
}

bool picture(Editor::RenderClient& client)
{
    Kelvo::PageRaster raster(screenPage, Editor::SnapshotPage::pageWidth(std::nullopt), 120, client);
    QEventLoop loop;
    bool ok = false;
    raster.run(Qt::white, [&](std::optional<QByteArray> png) {
        ok = png.has_value();
        if (!png)
            std::fprintf(stderr, "failed: %s\n", qPrintable(raster.failure().value_or(u"no cause"_qs)));
        loop.quit();
    });
    loop.exec();
    return ok;
}

// The picture road's capture of the screen page: the PDF PageRaster draws.
QByteArray capturedPage(Editor::RenderClient& client)
{
    Kelvo::HelperPageJob job(client, Platform::mainScheduler(), 120, Kelvo::PageTooLarge::Road::image);
    QEventLoop loop;
    QByteArray pdf;
    const int width = int(Editor::SnapshotPage::pageWidth(std::nullopt));
    job.send(
        Render::MessageKind::paper,
        QJsonObject{{u"html"_qs, Kelvo::PageRaster::withoutPrintRules(screenPage)}, {u"width"_qs, width},
                    {u"height"_qs, 900}, {u"settle"_qs, u"await document.fonts.ready;"_qs}, {u"pause"_qs, 0.25},
                    {u"measure"_qs, u"document.documentElement.scrollHeight"_qs}},
        [&](const QByteArray& reply) {
            const double height = Editor::SnapshotPage::pageHeight(
                QJsonDocument::fromJson(reply).object().value(u"value").toDouble());
            job.send(
                Render::MessageKind::capture,
                QJsonObject{{u"x"_qs, 0}, {u"y"_qs, 0}, {u"width"_qs, width}, {u"height"_qs, height}, {u"pause"_qs, 0}},
                [&](const QByteArray& captured) {
                    pdf = captured;
                    loop.quit();
                },
                [&] { loop.quit(); });
        },
        [&] { loop.quit(); });
    loop.exec();
    job.finish();
    return pdf;
}

// The raster before the bands: the whole page drawn at once, laid on the
// background and written by Qt's PNG writer at its default level.
std::optional<QByteArray> wholeRaster(const QByteArray& pdf, QColor background)
{
    const std::unique_ptr<Platform::PDFPages> document = Platform::PDFPages::read(pdf);
    if (!document)
        return std::nullopt;
    const QSizeF printed = document->pagePointSize(0) / 0.75;
    const QSizeF page(std::round(printed.width()), std::round(printed.height()));
    const QSize pixels = Editor::SnapshotPage::pixelSize(page.width(), page.height());
    const QImage rendered = document->render(0, QSize(int(std::ceil(page.width() * 2)), int(std::ceil(page.height() * 2))));
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(background.toRgb());
    QPainter(&picture).drawImage(QPoint(0, 0), rendered);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(picture))
        return std::nullopt;
    return png;
}

bool barePrint()
{
    QWebEnginePage* web = Render::MermaidPage::makePage();
    const QUrl document = Render::MermaidPage::serveDocument(page.toUtf8());
    QEventLoop loop;
    bool ok = false;
    QObject::connect(web, &QWebEnginePage::loadFinished, web, [&](bool loaded) {
        if (!loaded) {
            loop.quit();
            return;
        }
        web->printToPdf(
            [&](const QByteArray& pdf) {
                ok = !pdf.isEmpty();
                loop.quit();
            },
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(40, 40, 40, 40),
                        QPageLayout::Point));
    });
    web->load(document);
    loop.exec();
    Render::MermaidPage::stopServing(document);
    delete web;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    Render::MermaidPage::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QTemporaryDir temporary;
    folder = &temporary;
    const int result = KelvoBench::runBenchmarks<QApplication>(argc, argv, [] {
        const QString note = KelvoBench::corpusNote(100 * 1024);
        const Editor::ExportLook look
            = Editor::ExportLook::current(MarkdownEngine::MarkdownEditorTheme::light(),
                                          MarkdownEngine::MarkdownEditorConfiguration::default_(), false, true);
        page = Editor::KelvoHTMLExporter::html(note, u"Corpus"_qs, look);
        screenPage = Editor::KelvoHTMLExporter::html(
            note, u"Corpus"_qs,
            Editor::ExportLook::current(MarkdownEngine::MarkdownEditorTheme::light(),
                                        MarkdownEngine::MarkdownEditorConfiguration::default_(), false, false));
        const std::string label = KelvoBench::noteLabel(100 * 1024);
        benchmark::RegisterBenchmark(("Export/Paginated/" + label).c_str(),
                                     [](benchmark::State& state) {
                                         Editor::RenderClient client(Editor::RenderClient::defaultProgram(),
                                                                     Platform::mainScheduler());
                                         int pages = 0;
                                         if (!paginated(client, &pages)) { // starts and warms the helper
                                             state.SkipWithError("the page could not be printed");
                                             return;
                                         }
                                         for (auto _ : state)
                                             if (!paginated(client, &pages))
                                                 state.SkipWithError("the page could not be printed");
                                         state.counters["pages"] = pages;
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(5);
        benchmark::RegisterBenchmark(("Export/Picture/" + label).c_str(),
                                     [](benchmark::State& state) {
                                         Editor::RenderClient client(Editor::RenderClient::defaultProgram(),
                                                                     Platform::mainScheduler());
                                         if (!picture(client)) { // starts and warms the helper
                                             state.SkipWithError("the picture could not be drawn");
                                             return;
                                         }
                                         for (auto _ : state)
                                             if (!picture(client))
                                                 state.SkipWithError("the picture could not be drawn");
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(5);
        // QtPdf reads the page again for every band it draws (some 90 ms for
        // this page): bands of 4096 rows drew in 6.4 s of CPU, of 1024 in 10.2 s.
        for (const int band : {4096, 0})
            benchmark::RegisterBenchmark(
                ("Export/Raster/" + (band ? "Bands" + std::to_string(band) + "/" : std::string("Whole/")) + label)
                    .c_str(),
                [band](benchmark::State& state) {
                    Editor::RenderClient client(Editor::RenderClient::defaultProgram(), Platform::mainScheduler());
                    const QByteArray pdf = capturedPage(client);
                    if (pdf.isEmpty()) {
                        state.SkipWithError("the page could not be captured");
                        return;
                    }
                    qint64 bytes = 0;
                    for (auto _ : state) {
                        const std::optional<QByteArray> png
                            = band ? Kelvo::PageRaster::raster(pdf, Qt::white, band) : wholeRaster(pdf, Qt::white);
                        if (!png)
                            state.SkipWithError("the picture could not be drawn");
                        bytes = png ? png->size() : 0;
                    }
                    state.counters["png_MB"] = double(bytes) / (1 << 20);
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(5);
        benchmark::RegisterBenchmark(("Export/BarePrint/" + label).c_str(),
                                     [](benchmark::State& state) {
                                         if (!barePrint()) {
                                             state.SkipWithError("the page could not be printed");
                                             return;
                                         }
                                         for (auto _ : state)
                                             if (!barePrint())
                                                 state.SkipWithError("the page could not be printed");
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(5);
    });
    Render::MermaidPage::releaseAll();
    return result;
}
