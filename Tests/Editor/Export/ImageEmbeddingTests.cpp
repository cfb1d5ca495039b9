// Local images of a finished page turned into data URIs, read from a real folder.
#include <Editor/Export/HTMLExport.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
        {"absolute png inside", u"<img src=\""_qs + folder.notes.filePath(u"images/cat.png"_qs) + u"\">"_qs,
         u"<img src=\""_qs + cat + u"\">"_qs},
        {"file URL inside", u"<img src=\""_qs + QUrl::fromLocalFile(folder.notes.filePath(u"images/cat.png"_qs)).toString() + u"\">"_qs,
         u"<img src=\""_qs + cat + u"\">"_qs},
        {"absolute jpg outside becomes a link", u"<img src=\""_qs + absolute + u"\" alt=\"j\">"_qs,
         u"<a href=\""_qs + absolute + u"\">j</a>"_qs},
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

// A note is someone else's input: its sources reach only pictures, by their
// bytes, and a relative one only inside the workspace once its links are
// resolved. Everything refused stays as the note wrote it.
TEST(ImageEmbedding, SourcesReachOnlyPicturesAndRelativeOnesOnlyTheWorkspace)
{
    QTemporaryDir top;
    const QString workspace = top.filePath(u"notes"_qs);
    const QString noteFolder = workspace + u"/sub"_qs;
    const QString outside = top.filePath(u"outside"_qs);
    const QByteArray inside = writePicture(workspace + u"/shared/pic.png"_qs, "PNG");
    writePicture(outside + u"/real.png"_qs, "PNG");
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto link = [](const char* target, const QString& at) {
        ASSERT_EQ(::symlink(target, QFile::encodeName(at).constData()), 0);
    };
    put(outside + u"/drawing.svg"_qs, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    put(outside + u"/id_rsa"_qs, "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
    put(outside + u"/key-copy.png"_qs, "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
    QDir().mkpath(noteFolder);
    put(noteFolder + u"/fake.png"_qs, "just words named like a picture");
    link("../../outside/id_rsa", noteFolder + u"/key.png"_qs);
    link("../../outside/real.png", noteFolder + u"/elsewhere.png"_qs);
    link("../shared/pic.png", noteFolder + u"/linked.png"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(noteFolder + u"/pipe.png"_qs).constData(), 0600), 0);
    // A picture's bytes, then a sparse run past the most a page takes whole.
    writePicture(noteFolder + u"/huge.png"_qs, "PNG");
    ASSERT_TRUE(QFile::resize(noteFolder + u"/huge.png"_qs, qint64(64) * 1024 * 1024 + 1));

    const QString embeddedInside = dataURI("image/png", inside);
    const struct {
        const char* name;
        QString source;
        QString embedded; // empty: the source stays
    } rows[] = {
        {"a NUL cuts a path short", u"/etc/passwd%00.png"_qs, {}},
        {"a NUL before a picture's name", u"/proc/self/environ%00.gif"_qs, {}},
        {"a NUL in a file URL", u"file:///etc/passwd%00.png"_qs, {}},
        {"a link to a key outside", u"key.png"_qs, {}},
        {"words named like a picture", u"fake.png"_qs, {}},

        {"a pipe named like a picture", u"pipe.png"_qs, {}},
        {"a picture too large to embed", u"huge.png"_qs, {}},
        {"a link to a picture outside", u"elsewhere.png"_qs, {}},
        {"a relative path out of the workspace", u"../../outside/real.png"_qs, {}},
        {"a relative svg out of the workspace", u"../../outside/drawing.svg"_qs, {}},
        {"a relative path inside the workspace", u"../shared/pic.png"_qs, embeddedInside},
        {"a link inside the workspace", u"linked.png"_qs, embeddedInside},
        {"an absolute picture inside", workspace + u"/shared/pic.png"_qs, embeddedInside},
        {"a file URL inside", u"file://"_qs + workspace + u"/shared/pic.png"_qs, embeddedInside},
    };
    const auto tag = [](const QString& source) { return u"<p>x</p><img src=\""_qs + source + u"\" alt=\"a\">"_qs; };
    for (const auto& row : rows) {
        const QString page = tag(row.source);
        const QString expected = row.embedded.isEmpty() ? page : tag(row.embedded);
        EXPECT_EQ(embeddingLocalImages(page, Platform::FileURL(noteFolder), Platform::FileURL(workspace)).toStdString(),
                  expected.toStdString())
            << row.name;
    }
    // A picture at an absolute place outside, or too large to embed, becomes
    // a link to it: nothing of it is read, and no src names the reader's disk.
    const struct {
        const char* name;
        QString source;
    } absolutes[] = {
        {"an absolute picture outside", outside + u"/real.png"_qs},
        {"an absolute key named like a picture", outside + u"/key-copy.png"_qs},
        {"a file URL outside", u"file://"_qs + outside + u"/real.png"_qs},
        {"a climb out of the workspace", workspace + u"/../outside/real.png"_qs},
        {"a link in the workspace to a picture outside", noteFolder + u"/elsewhere.png"_qs},
        {"an outside svg", outside + u"/drawing.svg"_qs},
        {"a picture too large to embed", noteFolder + u"/huge.png"_qs},
    };
    for (const auto& row : absolutes) {
        const QString result
            = embeddingLocalImages(tag(row.source), Platform::FileURL(noteFolder), Platform::FileURL(workspace));
        EXPECT_EQ(result.toStdString(), (u"<p>x</p><a href=\""_qs + row.source + u"\">a</a>"_qs).toStdString())
            << row.name;
        EXPECT_FALSE(result.contains(u"src="_qs)) << row.name;
    }
    // Without alternative text the link is named by the file.
    EXPECT_EQ(embeddingLocalImages(u"<img src=\""_qs + outside + u"/real.png\">"_qs, Platform::FileURL(noteFolder),
                                   Platform::FileURL(workspace)),
              u"<a href=\""_qs + outside + u"/real.png\">real.png</a>"_qs);

    // A note outside the workspace reaches no further than its own folder.
    EXPECT_EQ(embeddingLocalImages(tag(u"../shared/pic.png"_qs), Platform::FileURL(noteFolder),
                                   Platform::FileURL(outside)),
              tag(u"../shared/pic.png"_qs));
}
