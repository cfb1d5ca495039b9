#pragma once

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace KelvoTest {

// The font file of each mapping in this process, sorted: a face that two
// threads each load shows twice.
inline QStringList fontFileMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (const qsizetype slash = line.indexOf(" /"); slash >= 0)
            if (const QString path = QString::fromUtf8(line.mid(slash + 1)).trimmed();
                path.endsWith(u".ttf") || path.endsWith(u".ttc") || path.endsWith(u".otf"))
                files.append(path);
    files.sort();
    return files;
}

// The font files mapped into this process.
inline QSet<QString> mappedFontFiles()
{
    const QStringList mappings = fontFileMappings();
    return QSet<QString>(mappings.begin(), mappings.end());
}

} // namespace KelvoTest
