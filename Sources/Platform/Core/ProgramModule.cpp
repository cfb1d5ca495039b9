/*
 * Finds a module file in a list of folders, loads it and hands back one of its functions, or a
 * text saying why not. The folder list is derived from where the program itself lies, and its
 * order decides which copy is used. Reporting a failure is a separate step that shares a
 * process-wide set of file names already reported.
 */
#include "Platform/Core/ProgramModule.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>
#include <QtCore/QSet>

#include <cstdio>
#include <mutex>

namespace Platform::ProgramModule {

QStringList folders()
{
    // The program's own folder, read from the process when there is no
    // application object yet.
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                         : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (program.isEmpty())
        return {};
    QStringList found{QDir::cleanPath(program + QStringLiteral("/../lib/kelvo"))};
    // Both paths are cleaned first, so two spellings of one folder compare equal and it is listed
    // once.
    const QString installed = QDir::cleanPath(program + QStringLiteral("/../" KELVO_INSTALLED_MODULE_DIR));
    if (!found.contains(installed))
        found << installed;
    return found;
}

std::expected<QFunctionPointer, QString> entry(const QString& fileName, const char* entryName,
                                               const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        // Only a missing file moves the search on; a file that is found but fails to load or lacks
        // the entry ends it with that error.
        if (!QFileInfo(path).isFile())
            continue;
        QLibrary library(path);
        // Keeps the module mapped after an unload call, so the returned function pointer stays
        // valid.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (!library.load())
            return std::unexpected(library.errorString());
        if (const QFunctionPointer function = library.resolve(entryName))
            return function;
        return std::unexpected(QStringLiteral("%1 has no %2").arg(path, QLatin1String(entryName)));
    }
    return std::unexpected(QStringLiteral("%1 is in none of %2").arg(fileName, folders.join(QStringLiteral(", "))));
}

void reportUnavailable(const QString& fileName, const QString& consequence, const QString& why)
{
    static std::mutex lock;
    static QSet<QString> reported;
    // Held across the check and the insert, so two threads reporting the same file print one line.
    std::lock_guard guard(lock);
    if (reported.contains(fileName))
        return;
    reported.insert(fileName);
    std::fprintf(stderr, "Kelvo: %s: %s\n", qPrintable(consequence), qPrintable(why));
}

} // namespace Platform::ProgramModule
