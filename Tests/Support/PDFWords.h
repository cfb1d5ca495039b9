#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtGui/QImage>
#include <QtPdf/QPdfDocument>

#include <utility>

namespace KelvoTest {

// A PDF read as its text layer: each page's text, and where a word stands
// on it (points from the page's top-left corner), as a reader extracts it.
// Extraction ignores clipping: a line cut by a page edge shows as text that
// crosses the printable area's edge. Also draws a page, for the tests that
// look at colours. The tests' one PDF reader: read PDFs through it.
struct PDFWords {
    QBuffer buffer;
    QPdfDocument pdf;

    explicit PDFWords(const QByteArray& bytes)
    {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        pdf.load(&buffer);
    }
    bool isReady() const { return pdf.status() == QPdfDocument::Status::Ready; }
    int pageCount() const { return pdf.pageCount(); }
    QString text(int page) { return pdf.getAllText(page).text(); }
    // The page drawn at `size` pixels; a null picture when the PDF is unreadable.
    QImage render(int page, QSize size) { return isReady() ? pdf.render(page, size) : QImage(); }
    // The page at `scale` pixels per point.
    QImage render(int page, double scale) { return render(page, (pdf.pagePointSize(page) * scale).toSize()); }
    QString allText()
    {
        QString all;
        for (int page = 0; page < pageCount(); ++page)
            all += text(page) + u'\n';
        return all;
    }
    // Every place of the word on every page.
    QList<std::pair<int, QRectF>> find(const QString& word)
    {
        QList<std::pair<int, QRectF>> places;
        for (int page = 0; page < pageCount(); ++page) {
            const QString all = text(page);
            for (qsizetype at = all.indexOf(word); at >= 0; at = all.indexOf(word, at + 1))
                places.append({page, pdf.getSelectionAtIndex(page, int(at), int(word.size())).boundingRectangle()});
        }
        return places;
    }
};

} // namespace KelvoTest
