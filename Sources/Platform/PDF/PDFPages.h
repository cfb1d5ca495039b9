#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>

namespace Platform {

// A PDF read for pictures of its pages (QtPdf). The reader is a module of
// the program's own, loaded on the first PDF read: QtPdf and the libraries
// behind it stay out of the launch.
class PDFPages {
public:
    virtual ~PDFPages() = default;

    // At least one page.
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    // The page drawn to fill `size`; a null image when it cannot be drawn.
    virtual QImage render(int page, QSize size) = 0;
    // Only the part `clip` (pixels of the page drawn at `size`): an image of
    // the clip's size. A tall page is drawn a band at a time this way.
    virtual QImage render(int page, QSize size, QRect clip) = 0;

    // None when the data or file is no readable PDF with a page, or the
    // reader did not load (said once on standard error).
    static std::unique_ptr<PDFPages> read(const QByteArray& data);
    static std::unique_ptr<PDFPages> open(const QString& path);

    // The module's file name and its one export:
    // `PDFPages* kelvoReadPDF(const QByteArray* data, const QString* path)`,
    // which reads the data when given, else the file.
    static const QString moduleFileName;
    static constexpr const char* entryName = "kelvoReadPDF";
    using Entry = PDFPages* (*)(const QByteArray* data, const QString* path);
};

} // namespace Platform
