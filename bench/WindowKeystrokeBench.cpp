// One keystroke into a 1 MB note until the restyled text is on screen and
// every view that follows the state has caught up: through the whole main
// window (sidebar, toolbar, menus, editor area and host, the note and the
// state's observers) against the live editor view alone with the same
// configuration, in one run. The autosave runs on a manual clock and is not
// counted. Aim: the window under 10% above the editor alone.
//
// Also paced typing (a key every 100 ms, the event loop and the real clock
// running in between) in the window, in the editor alone and in a
// QPlainTextEdit, CPU per key, at 100 KB and 1 MB.
//
// Also opening the note in the shown window until its styled text is first
// painted, against a QPlainTextEdit reading and showing the same file, each
// with the resident memory the opening added and how long a key pressed at
// that paint waits until it is in the text.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"
#include "Support/PacedTyping.h"
#include "Support/PaintCounter.h"

#include <Kelvo/Shell/MainWindow.h>
#include <Kelvo/Shell/WorkspaceScreen.h>
#include <Kelvo/EditorHost/EditorArea.h>
#include <Kelvo/State/AppState.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QPlainTextEdit>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using KelvoBench::PaintCounter;
using KelvoBench::runUntil;

constexpr qsizetype megabyte = 1 << 20;
constexpr qsizetype kilobytes100 = 100 * 1024;
const QSize editorSize(1100 - 240, 900 - 40); // the window's editor beside the sidebar, below the toolbar

// The note in a temporary folder, its first line naming the file so the
// state never renames it.
struct Fixture {
    QTemporaryDir folder;
    QString path;
    QString text;
    std::unique_ptr<Kelvo::AppState> state;
    Kelvo::OpenDocument* document = nullptr;

    // On a manual clock unless `realClock`: the autosave and the reactions
    // deferred until typing pauses then run as in the application.
    explicit Fixture(bool opensNote = true, qsizetype size = megabyte, bool realClock = false)
    {
        path = folder.filePath("Corpus.md");
        text = "Corpus\n" + KelvoBench::corpusNote(size);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
        file.close();
        Kelvo::AppState::Environment environment;
        if (!realClock)
            environment.scheduler = std::make_shared<Platform::ManualScheduler>();
        environment.defaults = std::make_shared<Platform::UserDefaults>(folder.filePath(".defaults.json"));
        environment.darkAppearance = false;
        environment.chooser = std::make_shared<Editor::FolderChooser>();
        state = std::make_unique<Kelvo::AppState>(nullptr, nullptr, false, environment);
        state->openWorkspace(Platform::FileURL::fromPath(folder.path()));
        if (opensNote)
            document = state->open(Platform::FileURL::fromPath(path), true);
    }
    // A position in the middle of the note, at the end of a word.
    qsizetype middle() const
    {
        qsizetype position = text.size() / 2;
        while (position < text.size() && text[position].isLetterOrNumber())
            ++position;
        return position;
    }
};

// Typed keys until each is restyled and painted and nothing is left queued.
void measure(benchmark::State& run, MarkdownEngine::MarkdownEditorView& editor)
{
    MarkdownEngine::MarkdownTextView& view = editor.textView();
    MarkdownEngine::MarkdownEditorCoordinator& coordinator = editor.coordinator();
    PaintCounter paints(view.viewport(), [&] { return coordinator.fullStylePassCount(); });
    auto typeAndShow = [&](Qt::Key key, char character) {
        const int passes = coordinator.fullStylePassCount();
        if (character)
            QTest::keyClick(&view, character);
        else
            QTest::keyClick(&view, key);
        const bool shown = runUntil([&] { return paints.probeAtLastPaint > passes; });
        // The window's views follow the state a turn later: they count too.
        QCoreApplication::sendPostedEvents();
        return shown;
    };
    // One key first, kept: the typed keys and their deletions below never
    // bring the note back to its saved text, as in a typing session (a
    // flag flipping on every key would repaint the status bar and sidebar).
    if (!typeAndShow(Qt::Key_unknown, 'y')) {
        run.SkipWithError("the first keystroke was not restyled and painted");
        return;
    }
    QElapsedTimer clock;
    for (auto _ : run) {
        clock.start();
        const bool shown = typeAndShow(Qt::Key_unknown, 'x');
        run.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!shown) {
            run.SkipWithError("the keystroke was not restyled and painted");
            break;
        }
        typeAndShow(Qt::Key_Backspace, 0);
    }
}

// Shows the window with the fixture's note and puts the caret at `caret` in
// its focused editor; null, the benchmark skipped, when any of it fails.
MarkdownEngine::MarkdownEditorView* showWindow(benchmark::State& run, Fixture& fixture, Kelvo::MainWindow& window,
                                               qsizetype caret)
{
    if (!fixture.document) {
        run.SkipWithError("the note did not open");
        return nullptr;
    }
    window.resize(1100, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        run.SkipWithError("the window was not shown");
        return nullptr;
    }
    for (int round = 0; round < 4; ++round)
        QCoreApplication::sendPostedEvents();
    Kelvo::EditorHost* host = window.screen().editorArea().host();
    if (!host) {
        run.SkipWithError("the window shows no editor");
        return nullptr;
    }
    MarkdownEngine::MarkdownEditorView& editor = host->view();
    editor.focusEditor();
    editor.coordinator().selectAndReveal(Platform::TextRange{caret, 0});
    runUntil([&] { return !editor.coordinator().isScheduled(); });
    return &editor;
}

// The same for the editor alone with the configuration the window's editor
// gets.
bool showEditor(benchmark::State& run, Fixture& fixture, MarkdownEngine::MarkdownEditorView& editor, qsizetype caret)
{
    if (!fixture.document) {
        run.SkipWithError("the note did not open");
        return false;
    }
    editor.resize(editorSize);
    editor.setText(fixture.text);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) {
        run.SkipWithError("the editor was not shown");
        return false;
    }
    editor.focusEditor();
    editor.coordinator().selectAndReveal(Platform::TextRange{caret, 0});
    runUntil([&] { return !editor.coordinator().isScheduled(); });
    return true;
}

void BM_WindowKeystroke(benchmark::State& run)
{
    Fixture fixture;
    Kelvo::MainWindow window(*fixture.state);
    if (MarkdownEngine::MarkdownEditorView* editor = showWindow(run, fixture, window, fixture.middle())) {
        measure(run, *editor);
        run.counters["bytes"] = double(fixture.text.toUtf8().size());
    }
}

void BM_EditorViewKeystroke(benchmark::State& run)
{
    Fixture fixture;
    if (!fixture.document)
        return run.SkipWithError("the note did not open");
    MarkdownEngine::MarkdownEditorView editor(fixture.state->configuration(fixture.document), fixture.document->id());
    if (showEditor(run, fixture, editor, fixture.middle())) {
        measure(run, editor);
        run.counters["bytes"] = double(fixture.text.toUtf8().size());
    }
}

void BM_WindowPacedTyping(benchmark::State& run)
{
    Fixture fixture(true, run.range(0), true);
    Kelvo::MainWindow window(*fixture.state);
    if (MarkdownEngine::MarkdownEditorView* editor
        = showWindow(run, fixture, window, KelvoBench::middleLineEnd(fixture.text))) {
        runUntil([] { return false; }, 1000);
        KelvoBench::typePaced(run, editor->textView());
    }
}

void BM_EditorViewPacedTyping(benchmark::State& run)
{
    Fixture fixture(true, run.range(0), true);
    if (!fixture.document)
        return run.SkipWithError("the note did not open");
    MarkdownEngine::MarkdownEditorView editor(fixture.state->configuration(fixture.document), fixture.document->id());
    if (showEditor(run, fixture, editor, KelvoBench::middleLineEnd(fixture.text))) {
        runUntil([] { return false; }, 1000);
        KelvoBench::typePaced(run, editor.textView());
    }
}

void BM_PlainTextEditPacedTyping(benchmark::State& run)
{
    KelvoBench::typePacedIntoPlainTextEdit(run, "Corpus\n" + KelvoBench::corpusNote(run.range(0)), editorSize);
}

// Resident memory of this process in megabytes.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / double(megabyte) : 0;
}

// The time of the first paint of a widget the test picks, from start().
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool(QWidget*)> counts)
        : m_counts(std::move(counts))
    {
        qApp->installEventFilter(this);
    }
    void start() { m_clock.start(); }
    std::optional<qint64> nanoseconds;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !nanoseconds && object->isWidgetType()
            && m_counts(static_cast<QWidget*>(object)))
            nanoseconds = m_clock.nsecsElapsed();
        return false;
    }

private:
    std::function<bool(QWidget*)> m_counts;
    QElapsedTimer m_clock;
};

// A viewport of a live editor showing text.
bool isStyledEditorViewport(QWidget* widget)
{
    const auto* view = dynamic_cast<MarkdownEngine::MarkdownTextView*>(widget->parentWidget());
    return view && view->viewport() == widget && !view->text().isEmpty();
}

void BM_WindowOpen(benchmark::State& run)
{
    for (auto _ : run) {
        run.PauseTiming();
        double added = 0;
        {
            Fixture fixture(false);
            Kelvo::MainWindow window(*fixture.state);
            window.resize(1100, 900);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window)) {
                run.SkipWithError("the window was not shown");
                return;
            }
            runUntil([] { return false; }, 300); // settle
            const double before = residentMegabytes();
            FirstPaint paint(isStyledEditorViewport);
            paint.start();
            run.ResumeTiming();
            fixture.state->open(Platform::FileURL::fromPath(fixture.path), true);
            const bool shown = runUntil([&] { return paint.nanoseconds.has_value(); });
            run.PauseTiming();
            if (!shown) {
                run.SkipWithError("the note was not painted");
                return;
            }
            run.SetIterationTime(double(*paint.nanoseconds) / 1e9);
            // A key pressed as the text shows waits for whatever the main
            // thread does next (the work deferred past the paint).
            double keyMilliseconds = -1;
            if (Kelvo::EditorHost* host = window.screen().editorArea().host()) {
                MarkdownEngine::MarkdownTextView& view = host->view().textView();
                const qsizetype length = view.text().size();
                QElapsedTimer key;
                key.start();
                QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z"));
                QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "z"));
                if (runUntil([&] { return view.text().size() != length; }))
                    keyMilliseconds = double(key.nsecsElapsed()) / 1e6;
            }
            runUntil([] { return false; }, 2000); // the deferred work after the paint
            added = residentMegabytes() - before;
            run.counters["key after paint ms"] = keyMilliseconds;
        }
        run.counters["resident MB added"] = added;
        run.ResumeTiming();
    }
}

void BM_PlainTextEditOpen(benchmark::State& run)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("Corpus.md");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(("Corpus\n" + KelvoBench::corpusNote(megabyte)).toUtf8());
    }
    for (auto _ : run) {
        run.PauseTiming();
        double added = 0;
        {
            QPlainTextEdit edit;
            edit.resize(editorSize);
            edit.show();
            if (!QTest::qWaitForWindowExposed(&edit)) {
                run.SkipWithError("the peer was not shown");
                return;
            }
            runUntil([] { return false; }, 300);
            const double before = residentMegabytes();
            FirstPaint paint([&](QWidget* widget) { return widget == edit.viewport() && !edit.document()->isEmpty(); });
            paint.start();
            run.ResumeTiming();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            edit.setPlainText(QString::fromUtf8(file.readAll()));
            const bool shown = runUntil([&] { return paint.nanoseconds.has_value(); });
            run.PauseTiming();
            if (!shown) {
                run.SkipWithError("the peer was not painted");
                return;
            }
            run.SetIterationTime(double(*paint.nanoseconds) / 1e9);
            const qsizetype length = edit.document()->characterCount();
            QElapsedTimer key;
            key.start();
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z"));
            QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Z, Qt::NoModifier, "z"));
            const bool typed = runUntil([&] { return edit.document()->characterCount() != length; });
            run.counters["key after paint ms"] = typed ? double(key.nsecsElapsed()) / 1e6 : -1;
            runUntil([] { return false; }, 2000);
            added = residentMegabytes() - before;
        }
        run.counters["resident MB added"] = added;
        run.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_PlainTextEditOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_WindowOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// Alternating, so both see the same machine load.
BENCHMARK(BM_EditorViewKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_WindowKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(3);

// CPU per key, the window against the editor alone and the peer.
BENCHMARK(BM_PlainTextEditPacedTyping)
    ->Arg(kilobytes100)
    ->Arg(megabyte)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorViewPacedTyping)
    ->Arg(kilobytes100)
    ->Arg(megabyte)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowPacedTyping)
    ->Arg(kilobytes100)
    ->Arg(megabyte)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv);
}
