#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace KelvoBench {

// The folder of real Markdown notes used by benchmarks: KELVO_BENCH_CORPUS
// from the environment, else the one found at configure time.
QString corpusFolder();

// The source tree: KELVO_SOURCE_DIR from the environment, else found from the
// corpus path CMake gives ("<source>/../shared/bench/corpus"); __FILE__ is no
// help, as the compiler cache may make it relative.
QString sourceFolder();

// Every .md file of the corpus's files/ folder, sorted by path.
QStringList corpusFiles();

// The corpus as one text (corpus.md), or the files joined when it is missing.
QString corpusText();

// Repeats the corpus text until it is at least the given size in UTF-16 units.
QString corpusText(qsizetype minimumLength);

} // namespace KelvoBench
