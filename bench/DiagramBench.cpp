// One diagram's time from request to picture, side by side in one run:
//   InProcess  the web page in this process, as Kelvo drew diagrams before the
//              helper existed (the same page code the helper runs, the picture
//              handed over as it is);
//   Helper     through kelvo-render: a request over the pipe, the picture back
//              as PNG and decoded.
//   HelperBroken  through kelvo-render, a diagram text Mermaid cannot parse:
//              the time until its error comes back.
// Both go through the same bridge; every iteration draws a new diagram text.
// The page is loaded and warm before timing. Rows run for wall time: the
// helper's work is in other processes, not on this thread's clock.

#include "Support/BenchMain.h"

#include <Editor/Localized.h>
#include <Editor/Rendering/DiagramBridge.h>
#include <Editor/Rendering/HelperDiagramPage.h>
#include <Editor/Rendering/RenderClient.h>
#include <Render/Diagrams/MermaidPage.h>

#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>

#include <cstdio>

namespace {

using namespace Editor;

class InProcessPage final : public DiagramPage {
public:
    explicit InProcessPage(const QString& folder)
        : m_page(folder, Platform::mainScheduler())
    {
    }
    void load(std::function<void(std::optional<DiagramError>)> done) override
    {
        m_page.load([done = std::move(done)](auto result) {
            done(result ? std::nullopt : std::optional(DiagramError::message(result.error())));
        });
    }
    void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done) override
    {
        m_page.render(arguments, [done = std::move(done)](auto result) {
            if (result)
                done(QString::fromUtf8(*result));
            else
                done(std::unexpected(DiagramError::message(result.error())));
        });
    }
    void snapshot(QSize size, QSize pixels,
                  std::function<void(std::expected<DiagramPicture, DiagramError>)> done) override
    {
        m_page.snapshotImage(size, pixels, [done = std::move(done)](auto result) {
            if (result)
                done(*result);
            else
                done(std::unexpected(DiagramError::message(result.error())));
        });
    }

private:
    Render::MermaidPage m_page;
};

QString mermaidFolder()
{
    return QFileInfo(Localized::url(QStringLiteral("Mermaid/mermaid.html")).value_or(QString())).absolutePath();
}

// Draws the index-th diagram text; a broken one is to fail, any other to draw.
bool drawOnce(DiagramBridge& bridge, int index, bool broken = false)
{
    const QString code = broken ? QStringLiteral("graph TD\n  A%1[Start --> B{Is it?}\n  B --> ((").arg(index)
                                : QStringLiteral("graph TD\n  A%1[Start] --> B{Is it?}\n  B -->|Yes| C[OK]\n"
                                                 "  C --> D[Rethink]\n  D --> B\n  B ---->|No| E[End]")
                                      .arg(index);
    bool ok = false;
    QEventLoop loop;
    bridge.render(code, DiagramAppearance::light(), [&](std::expected<RenderedDiagram, DiagramError> result) {
        ok = result.has_value() != broken;
        if (!ok)
            std::fprintf(stderr, "unexpected: %s\n",
                         result ? "drawn" : qPrintable(result.error().localizedDescription()));
        loop.quit();
    });
    if (bridge.isBusy())
        loop.exec();
    return ok;
}

void drawDiagrams(benchmark::State& state, DiagramBridge& bridge, bool broken = false)
{
    static int index = 0;
    if (!drawOnce(bridge, ++index) || !drawOnce(bridge, ++index, broken)) { // loads and warms the page
        state.SkipWithError("the diagram could not be drawn");
        return;
    }
    for (auto _ : state)
        if (!drawOnce(bridge, ++index, broken))
            state.SkipWithError(broken ? "the broken diagram did not fail" : "the diagram could not be drawn");
}

} // namespace

int main(int argc, char** argv)
{
    Render::MermaidPage::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const int result = KelvoBench::runBenchmarks<QGuiApplication>(argc, argv, [] {
        benchmark::RegisterBenchmark("Diagram/InProcess",
                                     [](benchmark::State& state) {
                                         DiagramBridge bridge(
                                             [] { return std::make_unique<InProcessPage>(mermaidFolder()); },
                                             Platform::mainScheduler());
                                         drawDiagrams(state, bridge);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3);
        benchmark::RegisterBenchmark("Diagram/Helper",
                                     [](benchmark::State& state) {
                                         RenderClient client(RenderClient::defaultProgram(), Platform::mainScheduler());
                                         DiagramBridge bridge(HelperDiagramPage::factory(client),
                                                              Platform::mainScheduler());
                                         drawDiagrams(state, bridge);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3);
        benchmark::RegisterBenchmark("Diagram/HelperBroken",
                                     [](benchmark::State& state) {
                                         RenderClient client(RenderClient::defaultProgram(), Platform::mainScheduler());
                                         DiagramBridge bridge(HelperDiagramPage::factory(client),
                                                              Platform::mainScheduler());
                                         drawDiagrams(state, bridge, true);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(3);
    });
    Render::MermaidPage::releaseAll();
    return result;
}
