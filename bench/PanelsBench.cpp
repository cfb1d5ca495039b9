// The editor panels on the 10,000 generated notes (gen_workspace.py), side
// by side with their peers in one run:
// - wiki-link completion's `update` per keystroke of "project" against a
//   QSortFilterProxyModel over a QStringListModel of the same names (fixed
//   string, case-insensitive, first 8 rows read);
// - the backlinks and unlinked mentions of the most-linked note, from
//   `update` to published, with the note-text cache cold and warm, and as
//   the first scan of a fresh process (which holds no memory yet for the
//   texts it keeps), against ripgrep counting the note's "[[" links and its
//   title as a word.
// - one quick-open keystroke (the query set, the notes re-ranked, the panel's
//   list laid out again and painted) against a QSortFilterProxyModel
//   substring filter in a QListView over the same names, filtered from the
//   previous keystroke's text and painted;
// Without ripgrep or the generator the program fails.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>
#include <Kelvo/QuickOpen/QuickOpenPanel.h>

#include <Editor/Links/WikiLinks.h>
#include <Editor/Model/NoteTextCache.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QStringListModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using Editor::WorkspaceFile;

const QStringList prefixes = {"p", "pr", "pro", "proj", "proje", "projec", "project"};

const QList<WorkspaceFile>& files()
{
    static const QList<WorkspaceFile> listed = [] {
        const QString folder = KelvoBench::generatedWorkspace();
        const Platform::FileURL root = Platform::FileURL::fromPath(folder);
        QStringList paths;
        QDirIterator it(folder, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        paths.sort();
        QList<WorkspaceFile> result;
        for (const QString& path : paths)
            result.append(WorkspaceFile::make(Platform::FileURL::fromPath(path), root));
        return result;
    }();
    return listed;
}

// The note most other notes link to, by the names their links use.
const WorkspaceFile& mostLinked()
{
    static const WorkspaceFile note = [] {
        QHash<QString, int> counts;
        for (const auto& file : files()) {
            QFile reader(file.url.path());
            if (!reader.open(QIODevice::ReadOnly))
                continue;
            for (const QString& name : Editor::WikiLinks::names(QString::fromUtf8(reader.readAll())))
                ++counts[Editor::WikiLinks::comparisonKey(name)];
        }
        const Editor::WikiLinks::Resolver resolver(files());
        QString best;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if ((best.isEmpty() || it.value() > counts[best]) && resolver.resolve(QStringView(it.key())))
                best = it.key();
        const auto found = resolver.resolve(QStringView(best));
        if (!found)
            KelvoBench::fail(QStringLiteral("no note of the workspace is linked"));
        fprintf(stderr, "most linked: %s (%d notes link to it)\n", qPrintable(found->name), counts[best]);
        return *found;
    }();
    return note;
}

MarkdownEngine::InlineSelectionState typed(const QString& query)
{
    return {MarkdownEngine::InlineSelectionKind::wikiLink, {{2, query.size()}, std::nullopt, query}};
}

void Completion(benchmark::State& state)
{
    const QString prefix = prefixes[state.range(0)];
    Kelvo::WikiCompletionModel model;
    for (auto _ : state) {
        model.update(typed(prefix), QStringLiteral("bench"), files(), QRectF(0, 0, 1, 17));
        benchmark::DoNotOptimize(model.matches().size());
    }
    state.SetLabel(prefix.toStdString());
    state.counters["matches"] = double(model.matches().size());
}

void ProxyPeer(benchmark::State& state)
{
    const QString prefix = prefixes[state.range(0)];
    QStringList names;
    for (const auto& file : files())
        names << file.name;
    QStringListModel source(names);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    int rows = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(prefix);
        rows = int(std::min(proxy.rowCount(), 8));
        for (int row = 0; row < rows; ++row)
            benchmark::DoNotOptimize(proxy.index(row, 0).data().toString());
        // The next keystroke starts from an unfiltered list, as the model's does.
        proxy.setFilterFixedString(QString());
    }
    state.SetLabel(prefix.toStdString() + " proxy");
    state.counters["rows"] = rows;
}

// The text before a keystroke: the previous prefix, none before the first.
QString previousOf(int index)
{
    return index == 0 ? QString() : prefixes[index - 1];
}

void QuickOpenKeystroke(benchmark::State& state)
{
    const int index = int(state.range(0));
    Kelvo::QuickOpenModel model;
    model.listFiles = [] { return files(); };
    Kelvo::QuickOpenPanel panel(model);
    model.show();
    panel.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        model.setQuery(previousOf(index));
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(panel.grab());
        state.ResumeTiming();
        model.setQuery(prefixes[index]);
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(panel.grab());
    }
    state.SetLabel(prefixes[index].toStdString());
    state.counters["rows"] = double(model.matches().size());
}

void QuickOpenProxyPeer(benchmark::State& state)
{
    const int index = int(state.range(0));
    QStringList names;
    for (const auto& file : files())
        names << file.name;
    QStringListModel source(names);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&source);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QListView view;
    view.setUniformItemSizes(true); // the peer's quickest list
    view.setModel(&proxy);
    view.resize(Kelvo::QuickOpenPanel::surfaceWidth, Kelvo::QuickOpenPanel::listHeight);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        proxy.setFilterFixedString(previousOf(index));
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(view.grab());
        state.ResumeTiming();
        proxy.setFilterFixedString(prefixes[index]);
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(view.grab());
    }
    state.SetLabel(prefixes[index].toStdString() + " proxy");
    state.counters["rows"] = double(proxy.rowCount());
}

// Update to published: the scan on the pool, then the queued publication.
void Backlinks(benchmark::State& state)
{
    const bool cold = state.range(0) == 1;
    Kelvo::BacklinksModel model;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            Editor::NoteTextCache::shared().removeAll();
            state.ResumeTiming();
        }
        model.clear();
        model.update(mostLinked(), files());
        // Sleeps until the publication is posted: a loop that polls would
        // take one of the pinned cores from the scan.
        while (model.isLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetLabel(cold ? "cold text cache" : "warm text cache");
    state.counters["backlinks"] = model.hitCount();
    state.counters["mentions"] = model.mentionCount();
    state.counters["cached notes"] = double(Editor::NoteTextCache::shared().count());
}

constexpr char freshScanArgument[] = "--fresh-backlinks-scan";

// Processor time of this process's threads, or of its finished children, in
// milliseconds: on a loaded machine a fairer comparison than wall time.
double processorMilliseconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// In a child process: one scan, its milliseconds, hits and cached notes on
// standard output.
int freshScan()
{
    Kelvo::BacklinksModel model;
    const WorkspaceFile& target = mostLinked();
    QElapsedTimer timer;
    timer.start();
    const double processorBefore = processorMilliseconds(RUSAGE_SELF);
    model.update(target, files());
    while (model.isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    printf("%lld %d %d %lld %.0f\n", timer.elapsed(), model.hitCount(), model.mentionCount(),
           qlonglong(Editor::NoteTextCache::shared().count()), processorMilliseconds(RUSAGE_SELF) - processorBefore);
    return 0;
}

void BacklinksFreshProcess(benchmark::State& state)
{
    QList<QByteArray> fields;
    double processor = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(freshScanArgument)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            KelvoBench::fail(QStringLiteral("the fresh scan's process failed"));
        fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 5)
            KelvoBench::fail(QStringLiteral("the fresh scan's process said nothing"));
        state.SetIterationTime(fields[0].toDouble() / 1000);
        processor += fields[4].toDouble();
    }
    state.SetLabel("first scan of a fresh process");
    state.counters["backlinks"] = fields[1].toDouble();
    state.counters["mentions"] = fields[2].toDouble();
    state.counters["cached notes"] = fields[3].toDouble();
    state.counters["processor ms"] = processor / double(state.iterations());
}

void RipgrepPeer(benchmark::State& state)
{
    const QString folder = KelvoBench::generatedWorkspace();
    const QString name = mostLinked().name;
    qint64 links = 0;
    qint64 mentions = 0;
    const auto count = [](const QByteArray& output) {
        qint64 total = 0;
        for (const QByteArray& line : output.split('\n'))
            if (const qsizetype colon = line.lastIndexOf(':'); colon > 0)
                total += line.mid(colon + 1).toLongLong();
        return total;
    };
    const double processorBefore = processorMilliseconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QProcess linksRun;
        linksRun.start(QStringLiteral("rg"), {"-c", "-i", "-F", "[[" + name, folder});
        QProcess wordsRun;
        wordsRun.start(QStringLiteral("rg"), {"-c", "-i", "-w", "-F", name, folder});
        linksRun.waitForFinished(-1);
        wordsRun.waitForFinished(-1);
        links = count(linksRun.readAllStandardOutput());
        mentions = count(wordsRun.readAllStandardOutput());
    }
    state.SetLabel("rg links and title words");
    state.counters["processor ms"]
        = (processorMilliseconds(RUSAGE_CHILDREN) - processorBefore) / double(state.iterations());
    state.counters["lines with links"] = double(links);
    state.counters["lines with title"] = double(mentions);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], freshScanArgument) == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return freshScan();
    }
    return KelvoBench::runBenchmarks<QApplication>(argc, argv, [] {
        KelvoBench::requireRipgrep();
        (void)mostLinked();
        for (int index = 0; index < prefixes.size(); ++index) {
            benchmark::RegisterBenchmark("Completion", Completion)->Arg(index)->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("ProxyPeer", ProxyPeer)->Arg(index)->Unit(benchmark::kMicrosecond);
        }
        for (int index = 0; index < prefixes.size(); ++index) {
            benchmark::RegisterBenchmark("QuickOpenKeystroke", QuickOpenKeystroke)
                ->Arg(index)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark("QuickOpenProxyPeer", QuickOpenProxyPeer)
                ->Arg(index)
                ->Unit(benchmark::kMicrosecond);
        }
        benchmark::RegisterBenchmark("Backlinks", Backlinks)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("Backlinks", Backlinks)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark("BacklinksFreshProcess", BacklinksFreshProcess)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
        benchmark::RegisterBenchmark("RipgrepPeer", RipgrepPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
    });
}
