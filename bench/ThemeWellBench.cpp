// One step of a colour well's drag in the theme editor: the theme file
// written, the library reloaded, the theme selected and the open 100 KB note
// restyled as the colour needs and painted in the main window, against a bare
// QSaveFile write of the same JSON, in one run. A step must fit a 60 Hz frame (16.7 ms).
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"
#include "Support/PaintCounter.h"

#include <Kelvo/Shell/MainWindow.h>
#include <Kelvo/Shell/WorkspaceScreen.h>
#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/EditorHost/EditorHost.h>
#include <Kelvo/Settings/ThemeEditor.h>
#include <Kelvo/State/AppState.h>
#include <Kelvo/State/ViewWiring.h>

#include <Editor/Themes/ThemeColor.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using KelvoBench::PaintCounter;
using KelvoBench::runUntil;

class NoWells final : public Kelvo::ColorWellPicker {
public:
    void pick(QWidget*, const QColor&, std::function<void(const QColor&)>) override { }
};

struct Fixture {
    QTemporaryDir folder;
    QString path;
    QString text;
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    std::shared_ptr<Editor::ThemeLibrary> themes;
    std::unique_ptr<Kelvo::AppState> state;
    Kelvo::OpenDocument* document = nullptr;

    Fixture()
    {
        path = folder.filePath("Corpus.md");
        text = "Corpus\n" + KelvoBench::corpusNote(100 * 1024);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.close();
        QDir(folder.path()).mkdir(".themes");
        Kelvo::AppState::Environment environment;
        environment.scheduler = clock;
        environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath(".defaults.json"));
        environment.darkAppearance = false;
        environment.chooser = std::make_shared<Editor::FolderChooser>();
        themes = std::make_shared<Editor::ThemeLibrary>(environment.defaults,
                                                        Platform::FileURL::fromPath(folder.filePath(".themes")));
        state = std::make_unique<Kelvo::AppState>(nullptr, themes, false, environment);
        state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
        document = state->open(Platform::FileURL::fromPath(path), true);
    }
};

// The colour of step n: a new one every time, so every step is a change.
QColor stepColour(int step)
{
    return QColor::fromHsv(step * 7 % 360, 120, 240);
}

// The well of one theme colour: the page's background, painted behind the
// text, or the links' colour, which the styled text carries.
void colourWellSteps(benchmark::State& run, const QString& key)
{
    Fixture fixture;
    if (!fixture.document) {
        run.SkipWithError("the note did not open");
        return;
    }
    Kelvo::MainWindow window(*fixture.state);
    window.resize(1100, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        run.SkipWithError("the window was not shown");
        return;
    }
    Kelvo::ThemeEditorEnvironment environment;
    environment.wells = std::make_shared<NoWells>();
    Kelvo::ThemeEditor editor(Kelvo::settingsParts(*fixture.state), environment, {});
    const auto copy = fixture.themes->duplicate(QStringLiteral("kinari"));
    fixture.themes->select(copy->id);
    editor.setThemeID(copy->id);
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();

    int step = 0;
    QElapsedTimer clock;
    for (auto _ : run) {
        Kelvo::EditorHost* host = window.screen().editorArea().host();
        if (!host) {
            run.SkipWithError("the window shows no editor");
            return;
        }
        MarkdownEngine::MarkdownEditorCoordinator& coordinator = host->view().coordinator();
        MarkdownEngine::MarkdownTextView& textView = host->view().textView();
        const QColor colour = stepColour(++step);
        const int passes = coordinator.fullStylePassCount();
        // Shown once a paint follows the change: a new background restyles
        // nothing and only needs the view painted in it; the links' colour
        // takes a pass over the note.
        const auto shownAtPaint = [&] {
            if (key == QLatin1String("background"))
                return int(textView.backgroundColor().name() == colour.name());
            return int(coordinator.fullStylePassCount() > passes);
        };
        PaintCounter paints(textView.viewport(), shownAtPaint);
        clock.start();
        editor.setColor(key, false, colour);
        const bool shown = runUntil([&] { return paints.probeAtLastPaint == 1; });
        QCoreApplication::sendPostedEvents();
        run.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            run.SkipWithError("the note was not restyled and painted");
            return;
        }
    }
    run.counters["bytes"] = double(fixture.text.toUtf8().size());
}

void BM_ColourWellStep(benchmark::State& run)
{
    colourWellSteps(run, QStringLiteral("background"));
}

void BM_ColourWellStepLink(benchmark::State& run)
{
    colourWellSteps(run, QStringLiteral("link"));
}

void BM_BareSaveFile(benchmark::State& run)
{
    Fixture fixture;
    const auto copy = fixture.themes->duplicate(QStringLiteral("kinari"));
    Editor::KelvoTheme theme = *copy;
    const QString target = fixture.folder.filePath("bare.json");
    int step = 0;
    QElapsedTimer clock;
    for (auto _ : run) {
        theme.setColor(Editor::ThemeColor::hexString(stepColour(++step)), QStringLiteral("background"));
        clock.start();
        QSaveFile file(target);
        file.open(QIODevice::WriteOnly);
        file.write(theme.file.data());
        const bool written = file.commit();
        run.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!written) {
            run.SkipWithError("the file was not written");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_BareSaveFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(3);
BENCHMARK(BM_ColourWellStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(3);
BENCHMARK(BM_ColourWellStepLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60)->Repetitions(3);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv);
}
