// Local images of a finished page turned into data URIs, read from a real folder.
#include <Editor/Export/HTMLExport.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

using Editor::KelvoHTMLExporter::embeddingLocalImages;

namespace {

QByteArray writePicture(const QString& path, const char* format)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    EXPECT_TRUE(image.save(path, format)) << path.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QString dataURI(const char* type, const QByteArray& bytes)
{
    return u"data:"_qs + QString::fromLatin1(type) + u";base64,"_qs + QString::fromLatin1(bytes.toBase64());
}

struct Folder {
    QTemporaryDir notes;
    QTemporaryDir elsewhere;
    QByteArray png, spaced, ampersand, jpeg;

    Folder()
    {
        png = writePicture(notes.filePath(u"images/cat.png"_qs), "PNG");
        spaced = writePicture(notes.filePath(u"images/cat one.png"_qs), "PNG");
        ampersand = writePicture(notes.filePath(u"a&b.png"_qs), "PNG");
        jpeg = writePicture(elsewhere.filePath(u"a.jpg"_qs), "JPEG");
        QFile pdf(notes.filePath(u"doc.pdf"_qs));
        EXPECT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n");
    }
    Platform::FileURL base() const { return Platform::FileURL(notes.path()); }
};

} // namespace

TEST(ImageEmbedding, SourcesInARealFolder)
{
    Folder folder;
    ASSERT_TRUE(folder.notes.isValid() && folder.elsewhere.isValid());
    const QString absolute = folder.elsewhere.filePath(u"a.jpg"_qs);
    struct Case {
        const char* name;
        QString tag;
        QString expected; // empty: unchanged
    };
    const QString cat = dataURI("image/png", folder.png);
    const std::vector<Case> cases{
        {"relative png", u"<img src=\"images/cat.png\" alt=\"c\">"_qs, u"<img src=\""_qs + cat + u"\" alt=\"c\">"_qs},
        {"percent-encoded space", u"<img src=\"images/cat%20one.png\">"_qs,
         u"<img src=\""_qs + dataURI("image/png", folder.spaced) + u"\">"_qs},
        {"escaped ampersand", u"<img src=\"a&amp;b.png\">"_qs,
         u"<img src=\""_qs + dataURI("image/png", folder.ampersand) + u"\">"_qs},
        {"absolute jpg", u"<img src=\""_qs + absolute + u"\">"_qs,
         u"<img src=\""_qs + dataURI("image/jpeg", folder.jpeg) + u"\">"_qs},
        {"file URL", u"<img src=\""_qs + QUrl::fromLocalFile(absolute).toString() + u"\">"_qs,
         u"<img src=\""_qs + dataURI("image/jpeg", folder.jpeg) + u"\">"_qs},
        {"the last src of a tag", u"<img data-src=\"x.png\" src=\"images/cat.png\">"_qs,
         u"<img data-src=\"x.png\" src=\""_qs + cat + u"\">"_qs},
        {"pdf stays", u"<img src=\"doc.pdf\">"_qs, {}},
        {"missing file stays", u"<img src=\"images/none.png\">"_qs, {}},
        {"data URI stays", u"<img src=\"data:image/png;base64,AAAA\">"_qs, {}},
        {"web link stays", u"<img src=\"https://example.org/cat.png\">"_qs, {}},
        {"capital IMG stays", u"<IMG src=\"images/cat.png\">"_qs, {}},
        {"single quotes stay", u"<img src='images/cat.png'>"_qs, {}},
        {"a folder named like an image stays", u"<img src=\"images\">"_qs, {}},
    };
    for (const Case& row : cases) {
        const QString page = u"<p>before</p>\n"_qs + row.tag + u"\n<p>after</p>"_qs;
        const QString expected
            = row.expected.isEmpty() ? page : u"<p>before</p>\n"_qs + row.expected + u"\n<p>after</p>"_qs;
        EXPECT_EQ(embeddingLocalImages(page, folder.base()).toStdString(), expected.toStdString()) << row.name;
    }
}

TEST(ImageEmbedding, OnlySourcesChange)
{
    Folder folder;
    const QString cat = dataURI("image/png", folder.png);
    // Text around and between the tags, entities and non-ASCII included, is kept unit for unit.
    const QString page = u"<!doctype html>\n<p>A &amp; B — ünï 😀</p><img src=\"images/cat.png\" alt=\"1\">"
                         "<span>&quot;x&quot;</span><img src=\"images/cat.png\" alt=\"2\"><IMG src=\"images/cat.png\">"
                         "<img src=\"images/none.png\"> tail"_qs;
    const QString expected = u"<!doctype html>\n<p>A &amp; B — ünï 😀</p><img src=\""_qs + cat
                             + u"\" alt=\"1\"><span>&quot;x&quot;</span><img src=\""_qs + cat
                             + u"\" alt=\"2\"><IMG src=\"images/cat.png\"><img src=\"images/none.png\"> tail"_qs;
    EXPECT_EQ(embeddingLocalImages(page, folder.base()).toStdString(), expected.toStdString());

    EXPECT_EQ(embeddingLocalImages(page, std::nullopt), page);
    EXPECT_EQ(embeddingLocalImages(u"<p>no pictures</p>"_qs, folder.base()), u"<p>no pictures</p>"_qs);
}

TEST(ImageEmbedding, ExportedPageEmbedsItsImages)
{
    Folder folder;
    const auto look
        = Editor::ExportLook::current(MarkdownEngine::MarkdownEditorTheme::light(),
                                      MarkdownEngine::MarkdownEditorConfiguration::default_(), false, false);
    const QString page = Editor::KelvoHTMLExporter::html(u"![cat](images/cat%20one.png)\n"_qs, u"T"_qs, look);
    EXPECT_TRUE(embeddingLocalImages(page, folder.base())
                    .contains(u"<img src=\""_qs + dataURI("image/png", folder.spaced) + u"\" alt=\"cat\">"_qs));
}
