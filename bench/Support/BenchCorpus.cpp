#include "Support/BenchCorpus.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <algorithm>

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

QString corpusText()
{
    QString text = readText(corpusFolder() + QStringLiteral("/corpus.md"));
    if (!text.isEmpty())
        return text;
    for (const QString& path : corpusFiles())
        text += readText(path) + QLatin1Char('\n');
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

QString sourceFolder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_SOURCE_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString corpus = QStringLiteral(KELVO_BENCH_CORPUS);
    const QString suffix = QStringLiteral("/../shared/bench/corpus");
    return corpus.endsWith(suffix) ? corpus.chopped(suffix.size()) : QDir::currentPath();
}

} // namespace KelvoBench
