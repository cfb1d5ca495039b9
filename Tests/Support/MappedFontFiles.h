#pragma once

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace KelvoTest {

// The font files mapped into this process.
inline QSet<QString> mappedFontFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> files;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (const qsizetype slash = line.indexOf(" /"); slash >= 0)
            if (const QString path = QString::fromUtf8(line.mid(slash + 1)).trimmed();
                path.endsWith(u".ttf") || path.endsWith(u".ttc") || path.endsWith(u".otf"))
                files.insert(path);
    return files;
}

} // namespace KelvoTest
