// The parse a freshly started process makes first, as opening a note does:
// the whole corpus as one note parsed once in a new process, then again warm,
// with the heap the parsed document holds and the peak the parse reaches,
// beside md4c's first and warm parse of the same bytes. Run it a few times;
// each run is one cold sample.
//
//   FirstParse [--md4c-first]
//
// With --md4c-first md4c parses first, so that its own cold start is timed.

#include "Support/BenchCorpus.h"
#include "Support/HeapPeak.h"
#include "Support/Md4cPeer.h"

#include <MarkdownEngine/Parser/MarkdownDocument.h>

#include <QtCore/QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <optional>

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

void kelvo(const QString& text, const char* label)
{
    HeapPeak::reset();
    const std::int64_t before = HeapPeak::inUse();
    QElapsedTimer timer;
    timer.start();
    std::optional<MarkdownDocument> document = MarkdownDocument::parse(text);
    const double parse = milliseconds(timer);
    const std::int64_t held = HeapPeak::inUse() - before;
    const std::int64_t peak = HeapPeak::peak() - before;
    timer.restart();
    document.reset();
    const double destroy = milliseconds(timer);
    std::printf("kelvo %-5s parse %8.2f ms  destroy %7.2f ms  held %6.1f MB  peak %6.1f MB\n", label, parse, destroy,
                megabytes(held), megabytes(peak));
}

void md4c(const QByteArray& utf8, const char* label)
{
    HeapPeak::reset();
    const std::int64_t before = HeapPeak::inUse();
    QElapsedTimer timer;
    timer.start();
    KelvoBench::md4cParse(utf8);
    const double parse = milliseconds(timer);
    std::printf("md4c  %-5s parse %8.2f ms                     peak %6.1f MB\n", label, parse,
                megabytes(HeapPeak::peak() - before));
}

} // namespace

int main(int argc, char** argv)
{
    const bool md4cFirst = argc > 1 && std::strcmp(argv[1], "--md4c-first") == 0;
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
