/*
 * Supplies the benchmarks' input: Markdown text from a corpus folder, and folders of generated
 * notes kept in the temporary directory between runs. The sized texts are all built by repeating
 * and cutting one base text. Environment variables take precedence over the built-in locations,
 * and an empty variable counts as unset. When the corpus, the generator or a tool is missing, the
 * process ends with a message, so callers do not check for errors.
 */
#include "Support/BenchCorpus.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace KelvoBench {

namespace {

// An unreadable file and an empty one both give an empty string, and callers treat them alike.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

constexpr int workspaceNotes = 10000;

qsizetype countNotes(const QString& folder)
{
    qsizetype notes = 0;
    QDirIterator it(folder, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++notes;
    }
    return notes;
}

} // namespace

QString corpusFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_BENCH_CORPUS");
    return fromEnvironment.isEmpty() ? QStringLiteral(KELVO_BENCH_CORPUS) : fromEnvironment;
}

QString workspaceGenerator()
{
    return QStringLiteral(KELVO_SOURCE_DIR "/bench/gen_workspace.py");
}

QStringList corpusFiles()
{
    QStringList files;
    QDirIterator it(corpusFolder() + QStringLiteral("/files"), {QStringLiteral("*.md")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Directory iteration has no guaranteed order; sorting makes the joined corpus the same in
    // every run.
    std::sort(files.begin(), files.end());
    return files;
}

// Does not return, so code after a call can assume the check passed. std::exit() does not unwind
// the stack: destructors of the callers' local objects do not run.
void fail(const QString& why)
{
    std::fprintf(stderr, "benchmark cannot run: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::exit(1);
}

void requireRipgrep()
{
    QProcess probe;
    probe.start(QStringLiteral("rg"), {QStringLiteral("--version")});
    // waitForFinished() also returns false when the program could not be started, which is how an
    // absent rg shows up.
    if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        fail(QStringLiteral("ripgrep (rg) is missing: run scripts/setup.sh"));
}

QString corpusText()
{
    QString text = readText(corpusFolder() + QStringLiteral("/corpus.md"));
    if (!text.isEmpty())
        return text;
    // The fallback without a corpus.md. The added newline keeps one file's last line from running
    // into the next file's first, and it means the text stays empty only if no file was found.
    for (const QString& path : corpusFiles())
        text += readText(path) + QLatin1Char('\n');
    if (text.isEmpty())
        fail(QStringLiteral("no corpus at %1 (set KELVO_BENCH_CORPUS)").arg(corpusFolder()));
    return text;
}

QString corpusText(qsizetype minimumLength)
{
    const QString base = corpusText();
    // An empty base would never reach the minimum and the loop below would not end.
    if (base.isEmpty())
        return base;
    QString text;
    text.reserve(minimumLength + base.size());
    // Appends whole copies, so the result can overshoot: a base of 300,000 units and a minimum of
    // 1,000,000 give four copies, 1,200,000 units.
    while (text.size() < minimumLength)
        text += base;
    return text;
}

QString corpusNote(qsizetype size)
{
    QString text = corpusText(size);
    // Cuts after the last newline within the first `size` units, so the note ends on a whole line
    // and is never longer than asked. With size 100 and that newline at index 90, 91 units remain;
    // without a usable newline the cut is at `size` itself.
    const qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), size - 1);
    text.truncate(lineEnd > 0 ? lineEnd + 1 : size);
    return text;
}

std::string noteLabel(qsizetype size)
{
    // Only whole multiples of 1 << 20 are labelled in MB. The rest is rounded down to KB, so
    // 1,500,000 gives "1464 KB note".
    if (size >= (1 << 20) && size % (1 << 20) == 0)
        return std::to_string(size >> 20) + " MB note";
    return std::to_string(size >> 10) + " KB note";
}

QString sourceFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_SOURCE_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(KELVO_SOURCE_DIR) : fromEnvironment;
}

QString generatedWorkspace(qsizetype notes, const char* variable)
{
    const QString given = qEnvironmentVariable(variable);
    // A folder named by the variable is used as it is: it needs at least one note, but `notes` is
    // not compared with its count, and nothing in it is changed.
    if (!given.isEmpty()) {
        if (countNotes(given) == 0)
            fail(QStringLiteral("no notes in %1 (%2)").arg(QLatin1StringView(variable), given));
        return given;
    }
    const QString made = QDir::tempPath() + QStringLiteral("/kelvo-bench-workspace-%1").arg(notes);
    // The count is part of the folder name and is checked again here; a folder with any other
    // number of notes is deleted and made anew.
    if (QFileInfo::exists(made) && countNotes(made) == notes)
        return made;
    // Made beside its final place and moved there whole, so that an
    // interrupted run never leaves a partial workspace to be measured.
    const QString generator = workspaceGenerator();
    if (!QFileInfo::exists(generator))
        fail(QStringLiteral("the workspace generator %1 is missing").arg(generator));
    const QString partial = made + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    QDir(made).removeRecursively();
    // Blocks until the script ends. A failed start or a crash gives a negative code, so the test
    // below catches those too.
    const int exitCode = QProcess::execute(QStringLiteral("python3"), {generator, corpusFolder(), partial, "-n",
                                                                       QString::number(notes), "--folders", "1000"});
    if (exitCode != 0)
        fail(QStringLiteral("%1 failed (exit %2)").arg(generator).arg(exitCode));
    // Checked before the move, so a folder with the wrong count never gets the final name.
    if (const qsizetype madeNotes = countNotes(partial); madeNotes != notes)
        fail(QStringLiteral("the generator made %1 notes, not %2").arg(madeNotes).arg(notes));
    if (!QDir().rename(partial, made))
        fail(QStringLiteral("cannot move %1 to %2").arg(partial, made));
    return made;
}

QString generatedWorkspace()
{
    static const QString folder = generatedWorkspace(workspaceNotes, "KELVO_BENCH_WORKSPACE");
    return folder;
}

} // namespace KelvoBench
