// The parse a freshly started process makes first, as opening a note does:
// the whole corpus as one note parsed once in a new process, then again warm,
// with the heap the parsed document holds, the peak the parse reaches and the
// pages the system had to hand over (minor faults), beside md4c's first and
// warm parse of the same bytes. Run it a few times; each run is one cold
// sample.
//
//   FirstParse [--md4c-first] [--files]
//
// With --md4c-first md4c parses first, so that its own cold start is timed.
// With --files each file of the corpus is parsed once instead, one after
// another (a workspace opened note by note), the texts read beforehand.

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

void kelvo(const QString& text, const char* label)
{
    HeapPeak::reset();
    const std::int64_t before = HeapPeak::inUse();
    const long faults = minorFaults();
    QElapsedTimer timer;
    timer.start();
    std::optional<MarkdownDocument> document = MarkdownDocument::parse(text);
    const double parse = milliseconds(timer);
    const long parseFaults = minorFaults() - faults;
    const std::int64_t held = HeapPeak::inUse() - before;
    const std::int64_t peak = HeapPeak::peak() - before;
    timer.restart();
    document.reset();
    const double destroy = milliseconds(timer);
    std::printf("kelvo %-5s parse %8.2f ms  faults %6ld  destroy %7.2f ms  held %6.1f MB  peak %6.1f MB\n", label,
                parse, parseFaults, destroy, megabytes(held), megabytes(peak));
}

void md4c(const QByteArray& utf8, const char* label)
{
    HeapPeak::reset();
    const std::int64_t before = HeapPeak::inUse();
    const long faults = minorFaults();
    QElapsedTimer timer;
    timer.start();
    KelvoBench::md4cParse(utf8);
    const double parse = milliseconds(timer);
    std::printf("md4c  %-5s parse %8.2f ms  faults %6ld                     peak %6.1f MB\n", label, parse,
                minorFaults() - faults, megabytes(HeapPeak::peak() - before));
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
    for (int i = 1; i < argc; ++i) {
        md4cFirst = md4cFirst || std::strcmp(argv[i], "--md4c-first") == 0;
        fileByFile = fileByFile || std::strcmp(argv[i], "--files") == 0;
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
