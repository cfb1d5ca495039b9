/*
 * Derives every path from one support folder, except that the caches move to the user's cache
 * location when KELVO_SUPPORT_DIR is unset or empty.
 */
#include <Editor/Model/KelvoPaths.h>

#include <Platform/Core/SupportFolder.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>

#include <sys/stat.h>

namespace Editor::KelvoPaths {

Platform::FileURL support()
{
    return Platform::supportFolder();
}

Platform::FileURL caches()
{
    if (!qEnvironmentVariable("KELVO_SUPPORT_DIR").isEmpty())
        return support().appending(QStringLiteral("Caches"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // A relative location would depend on the working directory, so it is dropped like an empty
    // one, giving "/.cache/Kelvo" under the home folder.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.cache");
    return Platform::FileURL(folder + QStringLiteral("/Kelvo"));
}

Platform::FileURL themes()
{
    return support().appending(QStringLiteral("Themes"));
}

Platform::FileURL session()
{
    return support().appending(QStringLiteral("session.json"));
}

Platform::FileURL personalWordList()
{
    return support().appending(QStringLiteral("PersonalWords.txt"));
}

bool ensureDirectories()
{
    bool succeeded = true;
    for (const Platform::FileURL& folder : {support(), themes()}) {
        struct stat info { };
        // lstat: a dangling link is "something that exists" as well.
        if (::lstat(folder.systemPath().constData(), &info) == 0)
            continue;
        // mkpath also creates missing parents. A failure is only noted, so the themes folder is
        // still tried after the support folder fails.
        if (!QDir().mkpath(folder.path()))
            succeeded = false;
    }
    return succeeded;
}

} // namespace Editor::KelvoPaths
