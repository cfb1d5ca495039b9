#include "Platform/Core/SupportFolder.h"
#include "Platform/Core/TildePath.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>

namespace Platform {

FileURL supportFolder()
{
    const QString configured = qEnvironmentVariable("KELVO_SUPPORT_DIR");
    if (!configured.isEmpty())
        return FileURL(expandingTildeInPath(configured));
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data folder the design would fall back to the temporary
    // folder, which other users can reach: use the standard place instead.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return FileURL(data + QStringLiteral("/Kelvo"));
}

} // namespace Platform
