#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcessEnvironment>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace KelvoPanelsTest {

// A picture of the widget as the user would see it, saved as a PNG under
// KELVO_PANELS_PICTURES when that is set (for a reviewer's eyes), else in the
// test's temporary folder. Gives the picture.
inline QImage picture(QWidget& widget, const QString& name)
{
    // Layouts settle on the event loop, as they would before a real paint.
    QCoreApplication::processEvents();
    QImage image = widget.grab().toImage();
    QString folder = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KELVO_PANELS_PICTURES"));
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("panels"));
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    return image;
}

// How many distinct colours the picture holds: a blank grab has one or two.
inline int colours(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 1)
        for (int x = 0; x < image.width(); x += 1)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

} // namespace KelvoPanelsTest
