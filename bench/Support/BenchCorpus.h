#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>

namespace KelvoBench {

// A benchmark whose input or peer is missing measures nothing worth a
// figure: it says why on standard error and the program exits with 1.
[[noreturn]] void fail(const QString& why);

// Fails the program unless ripgrep, the peer of the search benchmarks, runs.
void requireRipgrep();

// The folder of real Markdown notes used by benchmarks: KELVO_BENCH_CORPUS
// from the environment, else the one CMake found at configure time.
QString corpusFolder();

// The source tree: KELVO_SOURCE_DIR from the environment, else the one CMake
// configured; __FILE__ is no help, as the compiler cache may make it relative.
QString sourceFolder();

// Every .md file of the corpus's files/ folder, sorted by path.
QStringList corpusFiles();

// The corpus as one text (corpus.md), or the files joined when it is missing.
// Fails when there is no corpus.
QString corpusText();

// Repeats the corpus text until it is at least the given size in UTF-16 units.
QString corpusText(qsizetype minimumLength);

// A note of about the given size in UTF-16 units: the corpus repeated and cut
// at the last line break within the size.
QString corpusNote(qsizetype size);

// "1 MB note", "100 KB note": the size a benchmark names in its output.
std::string noteLabel(qsizetype size);

// The workspace generator, bench/gen_workspace.py in the source tree.
QString workspaceGenerator();

// The workspace of 10,000 notes in 1,000 folders made by the workspace
// generator from the corpus, in the temporary folder (made once, reused);
// KELVO_BENCH_WORKSPACE names one made beforehand. A workspace that cannot be
// made, or holds another number of notes, fails the program.
QString generatedWorkspace();
// The same with `notes` notes; `variable` names one made beforehand.
QString generatedWorkspace(qsizetype notes, const char* variable);

} // namespace KelvoBench
