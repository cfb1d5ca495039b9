#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace Kelvo {

// Why an export or print job ended without its output (beyond the errors of
// the engine and the file system, which carry their own text).
enum class ExportError {
    renderingFailed,
    renderingTimedOut,
};

QString localizedDescription(ExportError error);

// A page larger than one request to the render helper may be: almost always
// its pictures, which travel inside it as data URIs.
struct PageTooLarge {
    enum class Road { pdf, image, print };
    Road road = Road::pdf;
    qint64 pageBytes = 0;    // the request the page makes
    qint64 pageLimit = 0;    // the most a request may hold
    qint64 pictureBytes = 0; // the decoded pictures inside it
    qint64 pictureLimit = 0; // the most the rest of the page leaves them

    // `requestBytes` is the size of the refused request that carried `html`.
    static PageTooLarge measure(Road road, QStringView html, qint64 requestBytes, qint64 limit);
    // The pictures' size against the most the page leaves them when they
    // make up most of it ("…too large to export as PDF: 80 MB, at most
    // 47 MB."), else the page's own size against the limit.
    QString localizedDescription() const;
};

} // namespace Kelvo
