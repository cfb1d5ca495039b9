/*
 * Replaces a leading tilde with a home folder, which Qt supplies for a bare tilde and the system's
 * user database for a named user.
 */
#include "Platform/Core/TildePath.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <pwd.h>

namespace Platform {

QString expandingTildeInPath(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    // A length of -1 takes everything left; "~ann/x" splits into "ann" and "/x".
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    if (user.contains(QChar(u'\0')))
        return path; // getpwnam would read the name cut short at the NUL
    if (const passwd* entry = ::getpwnam(QFile::encodeName(user).constData()))
        return QFile::decodeName(entry->pw_dir) + rest;
    return path;
}

} // namespace Platform
