#include "Support/BenchCorpus.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace KelvoBench {

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString corpusFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_BENCH_CORPUS");
    return fromEnvironment.isEmpty() ? QStringLiteral(KELVO_BENCH_CORPUS) : fromEnvironment;
}

QStringList corpusFiles()
{
    QStringList files;
    QDirIterator it(corpusFolder() + QStringLiteral("/files"), {QStringLiteral("*.md")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    std::sort(files.begin(), files.end());
    return files;
}

void fail(const QString& why)
{
    std::fprintf(stderr, "benchmark cannot run: %s\n", qPrintable(why));
    std::fflush(stderr);
    std::exit(1);
}

QString corpusText()
{
    QString text = readText(corpusFolder() + QStringLiteral("/corpus.md"));
    if (!text.isEmpty())
        return text;
    for (const QString& path : corpusFiles())
        text += readText(path) + QLatin1Char('\n');
    if (text.isEmpty())
        fail(QStringLiteral("no corpus at %1 (set KELVO_BENCH_CORPUS)").arg(corpusFolder()));
    return text;
}

QString corpusText(qsizetype minimumLength)
{
    const QString base = corpusText();
    if (base.isEmpty())
        return base;
    QString text;
    text.reserve(minimumLength + base.size());
    while (text.size() < minimumLength)
        text += base;
    return text;
}

QString corpusNote(qsizetype size)
{
    QString text = corpusText(size);
    const qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), size - 1);
    text.truncate(lineEnd > 0 ? lineEnd + 1 : size);
    return text;
}

std::string noteLabel(qsizetype size)
{
    if (size >= (1 << 20) && size % (1 << 20) == 0)
        return std::to_string(size >> 20) + " MB note";
    return std::to_string(size >> 10) + " KB note";
}

QString sourceFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_SOURCE_DIR");
    return fromEnvironment.isEmpty() ? QStringLiteral(KELVO_SOURCE_DIR) : fromEnvironment;
}

} // namespace KelvoBench
