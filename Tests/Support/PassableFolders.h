#pragma once

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <sys/stat.h>

#include <utility>

namespace KelvoTest {

// Lets other users pass through the folders above a folder (the test's own
// temporary folders are private) while it lives; puts them back afterwards.
class PassableFoldersAbove {
public:
    explicit PassableFoldersAbove(const QString& folder)
    {
        for (QDir above(folder); above.cdUp() && !above.isRoot();) {
            const QByteArray path = QFile::encodeName(above.path());
            struct stat status { };
            if (::stat(path.constData(), &status) == 0 && !(status.st_mode & S_IXOTH)) {
                m_opened.append({path, status.st_mode & 07777});
                ::chmod(path.constData(), (status.st_mode & 07777) | S_IXOTH);
            }
        }
    }
    ~PassableFoldersAbove()
    {
        for (const auto& [path, mode] : m_opened)
            ::chmod(path.constData(), mode);
    }

private:
    QList<std::pair<QByteArray, mode_t>> m_opened;
};

} // namespace KelvoTest
