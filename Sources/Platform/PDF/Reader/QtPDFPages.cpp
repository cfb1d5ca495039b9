// The PDF reader module: PDFPages over QtPdf.
#include <Platform/PDF/PDFPages.h>

#include <QtCore/QBuffer>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfDocumentRenderOptions>

namespace {

class QtPDFPages final : public Platform::PDFPages {
public:
    // The document reads from the buffer as long as it lives.
    bool read(const QByteArray& data)
    {
        m_buffer.setData(data);
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
        return m_document.status() == QPdfDocument::Status::Ready && m_document.pageCount() > 0;
    }
    bool open(const QString& path)
    {
        return m_document.load(path) == QPdfDocument::Error::None && m_document.pageCount() > 0;
    }

    int pageCount() const override { return m_document.pageCount(); }
    QSizeF pagePointSize(int page) const override { return m_document.pagePointSize(page); }
    QImage render(int page, QSize size) override { return m_document.render(page, size); }
    QImage render(int page, QSize size, QRect clip) override
    {
        // QtPdf scales the page by (clip width - 1) / image width: a clip one
        // pixel larger than the image keeps the scale exact, which matters
        // far down a tall page, where the error grows with the offset.
        QPdfDocumentRenderOptions options;
        options.setScaledSize(size);
        options.setScaledClipRect(QRect(clip.topLeft(), clip.size() + QSize(1, 1)));
        return m_document.render(page, clip.size(), options);
    }

private:
    QBuffer m_buffer;
    QPdfDocument m_document;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Platform::PDFPages* kelvoReadPDF(const QByteArray* data,
                                                                                   const QString* path)
{
    auto pages = std::make_unique<QtPDFPages>();
    if (data ? !pages->read(*data) : !(path && pages->open(*path)))
        return nullptr;
    return pages.release();
}
