// The parse a freshly started process makes first, as opening a note does:
// the whole corpus as one note parsed once in a new process, then again warm,
// with the heap the parsed document holds, the peak the parse reaches and the
// pages the system had to hand over (minor faults), beside md4c's first and
// warm parse of the same bytes. Beside the wall time, the processor time of
// the parsing thread (a loaded machine stretches the first and hardly the
// second) and the memory the process has resident after the parse (huge pages
// count whole).
//
//   FirstParse [--rounds N] [--files] [--no-huge-pages]
//   FirstParse --parser kelvo|md4c [--files]
//   FirstParse --note FILE
//   FirstParse --folder DIR [--threads N]
//
// Each parser's first parse runs in a process of its own, which this program
// starts by running itself with --parser: a parse that ran before in the same
// process would have warmed the allocator, the page tables and the caches for
// the other. Rounds take turns at which goes first (three by default); the
// medians of the first parses and their ratio close the report. --parser
// times one parser in this process alone. With --files each file of the
// corpus is parsed once instead, one after another (a workspace opened note
// by note), the texts read beforehand. With --note one note (a small one,
// say) is parsed by Kelvo's parser instead of the corpus, to see what the
// parse's memory adds to a process that opens only it, and what stays once
// the free memory has gone back as an opening's settling gives it back. --no-huge-pages runs
// every process without transparent huge pages, to see what they pay.
// With --folder every note under DIR is read, then parsed once (its spans
// listed, as the folder's scans do) on N threads (8 by default), each
// document let go before the thread's next: the time, the peak resident
// memory above what the texts held, and what the heap keeps afterwards.

#include "Support/BenchCorpus.h"
#include "Support/HeapPeak.h"
#include "Support/Md4cPeer.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>
#include <MarkdownEngine/Parser/ParseMemory.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace MarkdownEngine;
namespace HeapPeak = KelvoBench::HeapPeak;

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double megabytes(std::int64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The processor time of this thread, user and system, in milliseconds.
double threadMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](timeval time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The process's resident memory in megabytes, and the part in huge pages.
std::pair<double, double> resident()
{
    QFile status(QStringLiteral("/proc/self/smaps_rollup"));
    double rss = 0;
    double huge = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 2 && fields[0] == "Rss:")
                rss = fields[1].toDouble() / 1024;
            else if (fields.size() >= 2 && fields[0] == "AnonHugePages:")
                huge = fields[1].toDouble() / 1024;
        }
    return {rss, huge};
}

// With `settled`, the resident memory is also read once the memory the
// parse freed has gone back as an opening's settling gives it back, the
// document still held (what a note open in the editor keeps).
void kelvo(const QString& text, const char* label, bool settled = false)
{
    HeapPeak::reset();
    const std::int64_t before = HeapPeak::inUse();
    const long faults = minorFaults();
    const auto [residentBefore, hugeBefore] = resident();
    const double cpu = threadMilliseconds();
    QElapsedTimer timer;
    timer.start();
    std::optional<MarkdownDocument> document = MarkdownDocument::parse(text);
    const double parse = milliseconds(timer);
    const double parseCpu = threadMilliseconds() - cpu;
    const long parseFaults = minorFaults() - faults;
    const std::int64_t held = HeapPeak::inUse() - before;
    const std::int64_t peak = HeapPeak::peak() - before;
    const auto [residentAfter, hugeAfter] = resident();
    if (settled) {
        ParseMemory::releaseFree();
        malloc_trim(0);
        const auto [residentSettled, hugeSettled] = resident();
        std::printf("kelvo settled, the document held: resident +%.1f MB (huge +%.1f)\n",
                    residentSettled - residentBefore, hugeSettled - hugeBefore);
    }
    timer.restart();
    document.reset();
    const double destroy = milliseconds(timer);
    std::printf("kelvo %-5s parse %8.2f ms  faults %6ld  destroy %7.2f ms  held %6.1f MB  peak %6.1f MB  cpu %8.2f ms"
                "  resident +%.1f MB (huge +%.1f)\n",
                label, parse, parseFaults, destroy, megabytes(held), megabytes(peak), parseCpu,
                residentAfter - residentBefore, hugeAfter - hugeBefore);
}

void md4c(const QByteArray& utf8, const char* label)
{
    HeapPeak::reset();
    const std::int64_t before = HeapPeak::inUse();
    const long faults = minorFaults();
    const double cpu = threadMilliseconds();
    QElapsedTimer timer;
    timer.start();
    KelvoBench::md4cParse(utf8);
    const double parse = milliseconds(timer);
    const double parseCpu = threadMilliseconds() - cpu;
    std::printf("md4c  %-5s parse %8.2f ms  faults %6ld                     peak %6.1f MB  cpu %8.2f ms\n",
                label, parse, minorFaults() - faults, megabytes(HeapPeak::peak() - before), parseCpu);
}

// Each file parsed once (a document let go before the next).
template <typename Texts, typename Parse> void files(const char* label, const Texts& texts, Parse parse)
{
    const long faults = minorFaults();
    QElapsedTimer timer;
    timer.start();
    for (const auto& text : texts)
        parse(text);
    std::printf("%-5s files parse %8.2f ms  faults %6ld\n", label, milliseconds(timer), minorFaults() - faults);
}

long peakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every note under `folder` parsed once on `threadCount` threads.
void folderParses(const QString& folder, int threadCount)
{
    std::vector<QString> texts;
    QDirIterator it(folder, {u"*.md"_qs}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            texts.push_back(QString::fromUtf8(file.readAll()));
    }
    const long peakBefore = peakResidentKilobytes();
    const double residentBefore = resident().first;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> spans{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int index = 0; index < threadCount; ++index)
        threads.emplace_back([&] {
            for (std::size_t note = next++; note < texts.size(); note = next++) {
                const MarkdownDocument document = MarkdownDocument::parse(texts[note]);
                spans += std::size_t(document.inlines().size());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = milliseconds(timer);
    const struct mallinfo2 heap = mallinfo2();
    std::printf("folder %zu notes, %d threads: %.1f ms, %zu spans, peak resident +%.1f MB (before %.1f MB), "
                "resident after +%.1f MB; heap: %.1f MB in use, %.1f MB free, %.1f MB mapped blocks\n",
                texts.size(), threadCount, elapsed, spans.load(), double(peakResidentKilobytes() - peakBefore) / 1024,
                double(peakBefore) / 1024, resident().first - residentBefore, megabytes(std::int64_t(heap.uordblks)),
                megabytes(std::int64_t(heap.fordblks)), megabytes(std::int64_t(heap.hblkhd)));
}

// The median of some samples (they are few: one per round).
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

// Runs this program again for one parser and passes its report on; returns
// the first parse's wall and processor milliseconds (the latter 0 where the
// report has none, as file by file).
std::pair<double, double> firstInOwnProcess(const QString& parser, bool fileByFile)
{
    QStringList arguments{u"--parser"_qs, parser};
    if (fileByFile)
        arguments << u"--files"_qs;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QFileInfo(u"/proc/self/exe"_qs).symLinkTarget(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        KelvoBench::fail(QStringLiteral("the %1 process failed").arg(parser));
    const QByteArray report = child.readAllStandardOutput();
    std::fputs(report.constData(), stdout);
    static const QRegularExpression first(
        uR"(^(?:kelvo|md4c)\s+(?:first|files)\s+parse\s+([\d.]+) ms(?:.*?cpu\s+([\d.]+) ms)?)"_qs,
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = first.match(QString::fromUtf8(report));
    if (!match.hasMatch())
        KelvoBench::fail(QStringLiteral("the %1 process reported no first parse").arg(parser));
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

void firstParsesApart(int argc, char** argv, int rounds, bool fileByFile)
{
    QCoreApplication application(argc, argv);
    std::map<QString, std::vector<double>> wall;
    std::map<QString, std::vector<double>> cpu;
    for (int round = 0; round < rounds; ++round) {
        const QStringList order
            = round % 2 ? QStringList{u"md4c"_qs, u"kelvo"_qs} : QStringList{u"kelvo"_qs, u"md4c"_qs};
        for (const QString& parser : order) {
            const auto [ms, cpuMs] = firstInOwnProcess(parser, fileByFile);
            wall[parser].push_back(ms);
            cpu[parser].push_back(cpuMs);
        }
    }
    const double kelvoWall = median(wall[u"kelvo"_qs]);
    const double md4cWall = median(wall[u"md4c"_qs]);
    std::printf("first parse, each in its own process, median of %d: kelvo %.2f ms, md4c %.2f ms, %.2fx", rounds,
                kelvoWall, md4cWall, kelvoWall / md4cWall);
    const double kelvoCpu = median(cpu[u"kelvo"_qs]);
    const double md4cCpu = median(cpu[u"md4c"_qs]);
    if (kelvoCpu > 0 && md4cCpu > 0)
        std::printf("; cpu kelvo %.2f ms, md4c %.2f ms, %.2fx", kelvoCpu, md4cCpu, kelvoCpu / md4cCpu);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const char* parser = nullptr;
    bool fileByFile = false;
    const char* note = nullptr;
    const char* folder = nullptr;
    int threadCount = 8;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        fileByFile = fileByFile || std::strcmp(argv[i], "--files") == 0;
        if (std::strcmp(argv[i], "--note") == 0 && i + 1 < argc)
            note = argv[++i];
        else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threadCount = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--parser") == 0 && i + 1 < argc)
            parser = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        // The processes started from this one inherit it.
        else if (std::strcmp(argv[i], "--no-huge-pages") == 0 && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0)
            KelvoBench::fail(QStringLiteral("the system refused to turn huge pages off"));
    }
    if (folder) {
        folderParses(QString::fromLocal8Bit(folder), threadCount);
        return 0;
    }
    if (note) {
        QFile file(QString::fromLocal8Bit(note));
        if (!file.open(QIODevice::ReadOnly))
            KelvoBench::fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        const QByteArray utf8 = file.readAll();
        std::printf("note %.1f KB UTF-8\n", double(utf8.size()) / 1024);
        kelvo(QString::fromUtf8(utf8), "first", true);
        return 0;
    }
    if (!parser) {
        firstParsesApart(argc, argv, rounds, fileByFile);
        return 0;
    }
    const bool kelvoParser = std::strcmp(parser, "kelvo") == 0;
    if (!kelvoParser && std::strcmp(parser, "md4c") != 0)
        KelvoBench::fail(QStringLiteral("--parser takes kelvo or md4c"));
    if (fileByFile) {
        QStringList texts;
        std::vector<QByteArray> utf8;
        for (const QString& path : KelvoBench::corpusFiles()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                KelvoBench::fail(QStringLiteral("cannot read %1").arg(path));
            utf8.push_back(file.readAll());
            texts << QString::fromUtf8(utf8.back());
        }
        std::printf("corpus %lld files\n", static_cast<long long>(texts.size()));
        if (kelvoParser)
            files("kelvo", texts, [](const QString& text) { MarkdownDocument::parse(text); });
        else
            files("md4c", utf8, KelvoBench::md4cParse);
        return 0;
    }
    const QString text = KelvoBench::corpusText();
    const QByteArray utf8 = text.toUtf8();
    std::printf("corpus %.1f MB UTF-8\n", megabytes(utf8.size()));
    if (kelvoParser) {
        kelvo(text, "first");
        kelvo(text, "warm");
    } else {
        md4c(utf8, "first");
        md4c(utf8, "warm");
    }
    return 0;
}
