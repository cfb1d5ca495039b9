// The parse a freshly started process makes first, as opening a note does:
// the whole corpus as one note parsed once in a new process, then again warm,
// with the heap the parsed document holds, the peak the parse reaches and the
// pages the system had to hand over (minor faults), beside md4c's first and
// warm parse of the same bytes. Run it a few times; each run is one cold
// sample. Beside the wall time, the processor time of the parsing thread
// (a loaded machine stretches the first and hardly the second) and the
// memory the process has resident after the parse (huge pages count whole).
//
//   FirstParse [--md4c-first] [--files] [--note FILE]
//
// With --md4c-first md4c parses first, so that its own cold start is timed.
// With --files each file of the corpus is parsed once instead, one after
// another (a workspace opened note by note), the texts read beforehand.
// With --note one note (a small one, say) is parsed instead of the corpus,
// to see what the parse's memory adds to a process that opens only it.

#include "Support/BenchCorpus.h"
#include "Support/HeapPeak.h"
#include "Support/Md4cPeer.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <optional>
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

void kelvo(const QString& text, const char* label)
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

} // namespace

int main(int argc, char** argv)
{
    bool md4cFirst = false;
    bool fileByFile = false;
    const char* note = nullptr;
    for (int i = 1; i < argc; ++i) {
        md4cFirst = md4cFirst || std::strcmp(argv[i], "--md4c-first") == 0;
        fileByFile = fileByFile || std::strcmp(argv[i], "--files") == 0;
        if (std::strcmp(argv[i], "--note") == 0 && i + 1 < argc)
            note = argv[++i];
    }
    if (note) {
        QFile file(QString::fromLocal8Bit(note));
        if (!file.open(QIODevice::ReadOnly))
            KelvoBench::fail(QStringLiteral("cannot read %1").arg(file.fileName()));
        const QByteArray utf8 = file.readAll();
        std::printf("note %.1f KB UTF-8\n", double(utf8.size()) / 1024);
        kelvo(QString::fromUtf8(utf8), "first");
        return 0;
    }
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
        const auto kelvoParse = [](const QString& text) { MarkdownDocument::parse(text); };
        if (!md4cFirst)
            files("kelvo", texts, kelvoParse);
        files("md4c", utf8, KelvoBench::md4cParse);
        return 0;
    }
    const QString text = KelvoBench::corpusText();
    const QByteArray utf8 = text.toUtf8();
    std::printf("corpus %.1f MB UTF-8\n", megabytes(utf8.size()));
    if (md4cFirst) {
        md4c(utf8, "first");
        md4c(utf8, "warm");
    } else {
        kelvo(text, "first");
        kelvo(text, "warm");
        md4c(utf8, "first");
    }
    return 0;
}
