// The sidebar's file tree over 10,000 notes in 1,000 folders (gen_workspace.py),
// offscreen, against a plain QTreeView over QFileSystemModel ("*.md") behind a
// recursive QSortFilterProxyModel, everything loaded and expanded.
//
// Build: opening the folder to the first painted sidebar, against the peer's
// load, expand and paint. Filter: "a", "an", "ang", "angu", "angul" typed as
// the workspace filter (rows rebuilt and painted) against setFilterFixedString,
// expandAll and paint; each keystroke is timed on its own as well.

#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Kelvo/Sidebar/SidebarTreeView.h>
#include <Kelvo/Sidebar/SidebarView.h>
#include <Kelvo/State/AppState.h>
#include <Kelvo/State/ViewWiring.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTreeView>

#include <memory>

namespace {

// Each entry adds one letter to the one before, and the filter benchmarks rely on that order:
// keystroke 3 is timed as the step from "ang" to "angu".
const QStringList keystrokes{"a", "an", "ang", "angu", "angul"};

QString workspaceFolder()
{
    static const QString folder = KelvoBench::generatedWorkspace();
    return folder;
}

// The state is given a defaults path inside `scratch`, so callers declare the folder first and it
// is destroyed after the state.
std::unique_ptr<Kelvo::AppState> makeState(QTemporaryDir& scratch)
{
    Kelvo::AppState::Environment environment;
    environment.defaults = std::make_shared<Platform::UserDefaults>(scratch.filePath("defaults.json"));
    environment.darkAppearance = false;
    // Gives the default services whatever folder is asked for, so the services do not vary with
    // the workspace.
    environment.editorServices
        = [](const std::optional<Platform::FileURL>&) { return MarkdownEngine::MarkdownEditorServices::default_(); };
    return std::make_unique<Kelvo::AppState>(nullptr, nullptr, false, environment);
}

// Paints the widget now, as the screen would.
void paint(QWidget& widget)
{
    // grab() renders into a pixmap before it returns, so the cost falls inside the timed stretch
    // instead of waiting for a paint event.
    benchmark::DoNotOptimize(widget.grab());
}

// The peer, loaded whole: every folder fetched until the model has nothing
// left to read, then expanded and painted.
struct Peer {
    // The declaration order matters: members are destroyed in reverse, so the view goes before the
    // proxy it shows and the proxy before its source model.
    QFileSystemModel model;
    QSortFilterProxyModel proxy;
    QTreeView view;

    explicit Peer(const QString& root)
    {
        model.setNameFilters({"*.md"});
        // Files that miss the name filter are left out of the model; the default would keep them
        // as disabled rows.
        model.setNameFilterDisables(false);
        // Keeps a folder whose own name does not match as long as something below it does;
        // otherwise its matching notes would vanish with it.
        proxy.setRecursiveFilteringEnabled(true);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setSourceModel(&model);
        view.setModel(&proxy);
        view.setHeaderHidden(true);
        // Column 0 holds the name; columns 1 to 3 are the model's other details.
        for (int column = 1; column < 4; ++column)
            view.hideColumn(column);
        view.setUniformRowHeights(true);
        // The same size as the sidebar in the other benchmarks, so both sides lay out the same
        // area.
        view.resize(260, 700);
        // Counts folders asked for but not yet loaded, starting with the root. A root with three
        // subfolders takes it from 1 to 0 and then to 3 within one handler call, so the waiting
        // loop never sees the 0 in between.
        int pending = 1;
        // Connected before setRootPath() starts the first load, so the root's own signal is
        // counted.
        const auto loading = QObject::connect(&model, &QFileSystemModel::directoryLoaded, &model,
                                              [this, &pending](const QString& path) {
                                                  --pending;
                                                  const QModelIndex parent = model.index(path);
                                                  for (int row = 0; row < model.rowCount(parent); ++row) {
                                                      const QModelIndex child = model.index(row, 0, parent);
                                                      // canFetchMore() turns false once a folder has been
                                                      // requested, which keeps a folder from being counted
                                                      // twice.
                                                      if (model.isDir(child) && model.canFetchMore(child)) {
                                                          ++pending;
                                                          model.fetchMore(child);
                                                      }
                                                  }
                                              });
        view.setRootIndex(proxy.mapFromSource(model.setRootPath(root)));
        QElapsedTimer timer;
        timer.start();
        // The model reads folders on another thread and reports through the event loop, so events
        // must be processed for `pending` to fall. The wait gives up after 120 seconds.
        while (pending > 0 && timer.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The handler holds a reference to the local `pending`, so it must not outlive this
        // constructor.
        QObject::disconnect(loading);
        if (pending > 0)
            KelvoBench::fail("the file system model did not finish loading");
        view.setRootIndex(proxy.mapFromSource(model.index(root)));
        view.show();
        // expandAll() does not fetch missing children, so it has to come after the whole tree is
        // loaded.
        view.expandAll();
        paint(view);
    }
};

void BM_Build_Sidebar(benchmark::State& state)
{
    const QString root = workspaceFolder();
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder and state for each iteration, so no opening starts from the defaults or
        // workspace of the one before.
        QTemporaryDir scratch;
        auto appState = makeState(scratch);
        state.ResumeTiming();
        appState->workspace().open(Platform::FileURL::fromPath(root));
        Kelvo::SidebarView sidebar(Kelvo::sidebarModels(*appState), Kelvo::sidebarActions(*appState));
        sidebar.resize(260, 700);
        sidebar.show();
        paint(sidebar);
        state.PauseTiming();
        state.counters["rows"] = double(sidebar.tree().model()->rowCount());
        state.counters["notes"] = double(appState->workspace().notes().size());
        state.ResumeTiming();
    }
}

void BM_Build_Peer(benchmark::State& state)
{
    const QString root = workspaceFolder();
    for (auto _ : state) {
        // The constructor does all the work: loading, expanding and painting.
        Peer peer(root);
        state.PauseTiming();
        // Counts the direct children of the root folder, not every row of the expanded tree.
        state.counters["rows"] = double(peer.proxy.rowCount(peer.view.rootIndex()));
        state.ResumeTiming();
    }
}

// One keystroke each (state.range(0) is its index), or the sequence (-1).
void BM_Filter_Sidebar(benchmark::State& state)
{
    QTemporaryDir scratch;
    auto appState = makeState(scratch);
    // Opened, shown and painted before the loop, so the first filter does not pay for the first
    // layout.
    appState->workspace().open(Platform::FileURL::fromPath(workspaceFolder()));
    Kelvo::SidebarView sidebar(Kelvo::sidebarModels(*appState), Kelvo::sidebarActions(*appState));
    sidebar.resize(260, 700);
    sidebar.show();
    paint(sidebar);
    const int only = int(state.range(0));
    auto& workspace = appState->workspace();
    auto& tree = sidebar.tree();
    for (auto _ : state) {
        if (only >= 0) {
            state.PauseTiming();
            // Puts the tree in the state just before the keystroke: the previous text, or no
            // filter for the first one. It is painted too, so work left over from this step is not
            // charged to the timed one.
            workspace.setFilter(only == 0 ? QString() : keystrokes[only - 1]);
            paint(*tree.viewport());
            state.ResumeTiming();
            workspace.setFilter(keystrokes[only]);
            paint(*tree.viewport());
        } else {
            for (const auto& text : keystrokes) {
                workspace.setFilter(text);
                paint(*tree.viewport());
            }
            state.PauseTiming();
            // Clears the filter untimed, so the next round types its "a" into the full tree again.
            workspace.setFilter(QString());
            paint(*tree.viewport());
            state.ResumeTiming();
        }
    }
    // Read after the loop: a single keystroke leaves its own filter in place, while the sequence
    // has just cleared it and so reports the unfiltered rows.
    state.counters["rows"] = double(tree.model()->rowCount());
}

// Follows the same steps as the sidebar's benchmark. Rows that come back through the proxy arrive
// collapsed, so each filter change is followed by expandAll() before painting.
void BM_Filter_Peer(benchmark::State& state)
{
    Peer peer(workspaceFolder());
    const int only = int(state.range(0));
    for (auto _ : state) {
        if (only >= 0) {
            state.PauseTiming();
            peer.proxy.setFilterFixedString(only == 0 ? QString() : keystrokes[only - 1]);
            peer.view.expandAll();
            paint(*peer.view.viewport());
            state.ResumeTiming();
            peer.proxy.setFilterFixedString(keystrokes[only]);
            peer.view.expandAll();
            paint(*peer.view.viewport());
        } else {
            for (const auto& text : keystrokes) {
                peer.proxy.setFilterFixedString(text);
                peer.view.expandAll();
                paint(*peer.view.viewport());
            }
            state.PauseTiming();
            // No expandAll() here: the next round's first keystroke does its own.
            peer.proxy.setFilterFixedString(QString());
            paint(*peer.view.viewport());
            state.ResumeTiming();
        }
    }
}

void registerBenchmarks()
{
    // Called for its side effect: the workspace is found or generated while registering, so no
    // benchmark body has to wait for the generator.
    workspaceFolder();
    benchmark::RegisterBenchmark("Build/Sidebar", BM_Build_Sidebar)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Build/Peer", BM_Build_Peer)->Unit(benchmark::kMillisecond)->Iterations(3);
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> filters[]
        = {{"Filter/Sidebar", &BM_Filter_Sidebar}, {"Filter/Peer", &BM_Filter_Peer}};
    for (const auto& [name, function] : filters) {
        auto* benchmark = benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->Iterations(5);
        // The whole sequence first, then each of the five keystrokes, which makes six rows for
        // either side.
        benchmark->Arg(-1);
        for (int i = 0; i < keystrokes.size(); ++i)
            benchmark->Arg(i);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, registerBenchmarks);
}
