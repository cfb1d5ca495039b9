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
// - the resident memory once another folder is opened, after the graph of
//   2,000 notes of 40 KB was built, beside the same run without the graph
//   (each in a fresh process): the text cache belongs to the open folder and
//   the graph keeps no text it parsed. Aim: within 1.2x.
// Without ripgrep or the generator the program fails.
#include "Support/BenchCorpus.h"
#include "Support/BenchMain.h"

#include <Kelvo/SideColumnModels/BacklinksModel.h>
#include <Kelvo/FileListModels/QuickOpenModel.h>
#include <Kelvo/CompletionModels/WikiCompletionModel.h>
#include <Kelvo/QuickOpen/QuickOpenPanel.h>

#include <Editor/Graph/GraphBuilder.h>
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
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>

#include <benchmark/benchmark.h>

#include <thread>

#include <sys/resource.h>
#include <unistd.h>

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
    // The scan keeps no note it reads: warm means the notes read before and
    // kept (as far as the cache's byte bound lets them), as saves leave them.
    if (!cold) {
        Editor::NoteTextCache::shared().removeAll();
        for (const WorkspaceFile& file : files())
            (void)Editor::NoteTextCache::shared().text(file.url);
    }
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
    state.counters["cached MB"] = double(Editor::NoteTextCache::shared().byteCount()) / (1024 * 1024);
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

constexpr char graphThenAnotherFolderArgument[] = "--graph-then-another-folder";

// 2,000 notes of 40 KB that link to each other, made once.
const QString& fortyKilobyteNotes()
{
    static QTemporaryDir folder;
    static const QString made = [] {
        const QString root = folder.filePath(u"Notes"_qs);
        QDir().mkpath(root);
        const QByteArray line = "Words of a note that say little and say it at length, line after line. ";
        for (int index = 0; index < 2000; ++index) {
            QFile file(root + QStringLiteral("/Note %1.md").arg(index));
            if (!file.open(QIODevice::WriteOnly))
                KelvoBench::fail(QStringLiteral("cannot write the 40 KB notes"));
            file.write(QStringLiteral("# Note %1\n\nSee [[Note %2]] and [[Note %3]].\n\n")
                           .arg(index)
                           .arg((index + 1) % 2000)
                           .arg((index * 7) % 2000)
                           .toUtf8());
            while (file.size() < 40 * 1024)
                file.write(line);
        }
        QDir().mkpath(folder.filePath(u"Other"_qs));
        return root;
    }();
    return made;
}

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_qs);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// In a child process: the folder of 2,000 notes opened, its graph built
// (with `graph`) on a thread of its own as the app's pool does, then
// another folder opened; the resident bytes and the text cache's bytes.
int graphThenAnotherFolder(const QString& root, bool graph)
{
    Editor::NoteTextCache::shared().useWorkspace(Platform::FileURL(root));
    QList<WorkspaceFile> notes;
    for (const QString& name : QDir(root).entryList({u"*.md"_qs}, QDir::Files))
        notes.append(WorkspaceFile::make(Platform::FileURL(root + u'/' + name), Platform::FileURL(root)));
    // The graph's builder lives on with the app's graph model.
    static Editor::GraphBuilder builder;
    qsizetype edges = 0;
    if (graph) {
        std::thread build([&] {
            Editor::GraphSources sources;
            sources.files = notes;
            edges = builder.data(sources).edges.size();
        });
        build.join();
    }
    const QString other = QFileInfo(root).dir().filePath(u"Other"_qs);
    Editor::NoteTextCache::shared().useWorkspace(Platform::FileURL(other));
    printf("%lld %lld %lld\n", qlonglong(residentBytes()), qlonglong(Editor::NoteTextCache::shared().byteCount()),
           qlonglong(edges));
    return 0;
}

// Resident memory once another folder is opened, with and without the
// first folder's graph shown. Aim: with the graph within 1.2x of without.
void GraphThenAnotherFolder(benchmark::State& state)
{
    const bool graph = state.range(0) == 1;
    QList<QByteArray> fields;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(graphThenAnotherFolderArgument), fortyKilobyteNotes(),
                     graph ? u"1"_qs : u"0"_qs});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            KelvoBench::fail(QStringLiteral("the graph process failed"));
        fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 3)
            KelvoBench::fail(QStringLiteral("the graph process said nothing"));
        state.SetIterationTime(1);
    }
    state.SetLabel(graph ? "graph shown, then another folder" : "another folder, no graph");
    state.counters["resident MB"] = fields[0].toDouble() / (1024 * 1024);
    state.counters["text cache MB"] = fields[1].toDouble() / (1024 * 1024);
    state.counters["edges"] = fields[2].toDouble();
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
    if (argc == 4 && qstrcmp(argv[1], graphThenAnotherFolderArgument) == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication application(argc, argv);
        return graphThenAnotherFolder(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "1") == 0);
    }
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
        for (const int graph : {0, 1})
            benchmark::RegisterBenchmark("GraphThenAnotherFolder", GraphThenAnotherFolder)
                ->Arg(graph)
                ->UseManualTime()
                ->Iterations(1);
        benchmark::RegisterBenchmark("RipgrepPeer", RipgrepPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
    });
}
