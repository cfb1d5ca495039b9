#include "Platform/Core/SupportFolder.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace Platform {

FileURL supportFolder()
{
    const QString configured = qEnvironmentVariable("KELVO_SUPPORT_DIR");
    if (!configured.isEmpty()) {
        if (configured == u"~")
            return FileURL(QDir::homePath());
        if (configured.startsWith(u"~/"))
            return FileURL(QDir::homePath() + configured.sliced(1));
        return FileURL(configured);
    }
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data folder the design would fall back to the temporary
    // folder, which other users can reach: use the standard place instead.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return FileURL(data + QStringLiteral("/Kelvo"));
}

} // namespace Platform
