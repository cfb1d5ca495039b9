#include "Editor/Model/TestSupport.h"

#include <Editor/Assets/AssetStore.h>
#include <Editor/Model/FreeName.h>

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Editor;
using EditorTest::readFile;
using EditorTest::writeFile;
using MarkdownEngine::EmbeddedImageRequest;
using Platform::FileURL;

namespace {

QByteArray encodedImage(QSize size, const char* format, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? bytes : QByteArray();
}

class Assets : public testing::Test {
protected:
    void SetUp() override
    {
        notes = folder.path() + "/notes";
        QDir().mkpath(notes + "/assets");
        store.setDocument(FileURL(notes + "/./day.md"));
    }
    void TearDown() override { FreeName::setBeforeCommitHook({}); }

    QTemporaryDir folder;
    QString notes;
    AssetStore store;
};

} // namespace

TEST_F(Assets, ResolutionOrder)
{
    writeFile(notes + "/both.png");
    writeFile(notes + "/assets/both.png");
    writeFile(notes + "/assets/only-assets.png");
    writeFile(notes + "/assets/shot.png");
    writeFile(notes + "/Sub/deep.png");
    writeFile(QDir::homePath() + "/kelvo-tilde.png");
    writeFile(notes + "/assets/Pasted Image 1.png");
    writeFile(notes + "/100%.png");
    struct Case {
        QString name;
        QString resolved; // empty: none
    };
    const Case cases[] = {
        {"both.png", notes + "/both.png"},
        {"  both.png \n", notes + "/both.png"},
        {"   ", ""},
        {"only-assets.png", notes + "/assets/only-assets.png"},
        {"Sub/deep.png", notes + "/Sub/deep.png"},
        {"/gone/elsewhere/shot.png", notes + "/assets/shot.png"},
        {"https://example.com/x/shot.png", notes + "/assets/shot.png"},
        {"missing.png", ""},
        {"~/kelvo-tilde.png", QDir::homePath() + "/kelvo-tilde.png"},
        {notes + "/Sub/deep.png", notes + "/Sub/deep.png"},
        // A destination as a reader takes it: percent-encoded, or in <…>.
        {"assets/Pasted%20Image%201.png", notes + "/assets/Pasted Image 1.png"},
        {"<assets/Pasted Image 1.png>", notes + "/assets/Pasted Image 1.png"},
        {" <Pasted%20Image%201.png> ", notes + "/assets/Pasted Image 1.png"},
        {"100%.png", notes + "/100%.png"},   // the name as written first
        {"100%25.png", notes + "/100%.png"}, // then decoded
        {"both%00.png", ""},                 // never a name cut short at a NUL
        {"<>", ""},
    };
    for (const Case& row : cases) {
        const auto resolved = store.resolve(row.name);
        EXPECT_EQ(resolved ? resolved->path() : QString(), row.resolved) << row.name.toStdString();
    }
    AssetStore without;
    EXPECT_FALSE(without.resolve("both.png"));
    EXPECT_EQ(without.resolve(notes + "/both.png"), FileURL(notes + "/both.png"));
    EXPECT_EQ(without.resolve("~/kelvo-tilde.png"), FileURL(QDir::homePath() + "/kelvo-tilde.png"));
    QFile::remove(QDir::homePath() + "/kelvo-tilde.png");
}

TEST_F(Assets, ImagesSizesFormatsAndPlaceholders)
{
    struct Format {
        const char* file;
        const char* format;
    };
    for (const Format& row : {Format{"a.png", "PNG"}, Format{"a.tiff", "TIFF"}, Format{"a.webp", "WEBP"},
                              Format{"a.jpg", "JPEG"}, Format{"a.bmp", "BMP"}}) {
        const QByteArray bytes = encodedImage({600, 400}, row.format);
        ASSERT_FALSE(bytes.isEmpty()) << row.format;
        writeFile(notes + "/" + row.file, bytes);
        const auto info = store.image({row.file, std::nullopt, std::nullopt});
        ASSERT_TRUE(info) << row.file;
        EXPECT_FALSE(info->error) << row.file;
        EXPECT_EQ(info->size, QSizeF(600, 400)) << row.file;
    }
    EXPECT_EQ(store.image({"a.png", std::nullopt, 300.0})->size, QSizeF(300, 200));
    EXPECT_EQ(store.image({"a.png", std::nullopt, 0.0})->size, QSizeF(600, 400));
    EXPECT_EQ(store.image({"a.png", std::nullopt, 1200.0})->size, QSizeF(1200, 800));
    EXPECT_FALSE(store.image({"nothing.png", std::nullopt, std::nullopt}));

    // A PDF shows its first page at the page's size in points.
    {
        QPdfWriter pdf(notes + "/page.pdf");
        pdf.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        pdf.setPageMargins({});
        QPainter painter(&pdf);
        painter.drawText(10, 10, "page");
    }
    const auto page = store.image({"page.pdf", std::nullopt, std::nullopt});
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->error);
    EXPECT_NEAR(page->size.width(), 200, 1);
    EXPECT_NEAR(page->size.height(), 100, 1);

    // Not a picture (and HEIC, which nothing here decodes): the placeholder,
    // not cached, so a mended file shows next time.
    for (const char* name : {"broken.png", "photo.heic"}) {
        writeFile(notes + "/" + name, "not a picture");
        const auto info = store.image({name, std::nullopt, std::nullopt});
        ASSERT_TRUE(info);
        EXPECT_EQ(info->error, QStringLiteral("Could not read %1.").arg(name));
        EXPECT_EQ(info->size, QSizeF(240, 80));
    }
    writeFile(notes + "/broken.png", encodedImage({10, 20}, "PNG"));
    EXPECT_EQ(store.image({"broken.png", std::nullopt, std::nullopt})->size, QSizeF(10, 20));

    // Cached until invalidated.
    writeFile(notes + "/broken.png", encodedImage({30, 30}, "PNG"));
    EXPECT_EQ(store.image({"broken.png", std::nullopt, std::nullopt})->size, QSizeF(10, 20));
    store.invalidate({"broken.png", std::nullopt, std::nullopt});
    EXPECT_EQ(store.image({"broken.png", std::nullopt, std::nullopt})->size, QSizeF(30, 30));
}

// A note may name a pipe or a device: it gives the placeholder at once
// instead of blocking the main thread or filling memory.
TEST_F(Assets, PipesAndDevicesGiveThePlaceholder)
{
    const QString fifo = notes + "/pipe.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(notes + "/zero.png").constData()), 0);
    for (const char* name : {"pipe.png", "zero.png", "/dev/zero"}) {
        auto done = std::make_shared<std::promise<std::optional<QString>>>();
        auto answer = done->get_future();
        std::thread([done, name, document = store.documentURL()] {
            AssetStore other(document);
            const auto info = other.image({name, std::nullopt, std::nullopt});
            done->set_value(info ? info->error : std::nullopt);
        }).detach();
        const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!answered) // release a reader stuck on the pipe before failing
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
        ASSERT_TRUE(answered) << name;
        EXPECT_TRUE(answer.get().has_value()) << name;
    }
}

TEST_F(Assets, WriteSide)
{
    writeFile(notes + "/assets/image.png");
    writeFile(notes + "/assets/image-2.png");
    EXPECT_EQ(store.save(QByteArray("x"), "png"), FileURL(notes + "/assets/image-3.png"));
    EXPECT_EQ(store.save(QByteArray("x"), "PNG", ""), FileURL(notes + "/assets/image.PNG"));
    EXPECT_EQ(store.save(QByteArray("x"), "jpg", "shot"), FileURL(notes + "/assets/shot.jpg"));

    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    const auto saved = store.save(picture, "pic");
    ASSERT_TRUE(saved);
    EXPECT_EQ(QImage(saved->path()).size(), QSize(8, 4));
    EXPECT_EQ(store.save(QImage()).error(), MarkdownFileError::notWritable("this image"));

    // Something planted at the chosen name is skipped, not replaced.
    FreeName::setBeforeCommitHook([](const FileURL& at) {
        if (!QFileInfo::exists(at.path()) && at.lastPathComponent() == u"planted.png")
            writeFile(at.path(), "planted");
    });
    EXPECT_EQ(store.save(QByteArray("mine"), "png", "planted"), FileURL(notes + "/assets/planted-2.png"));
    EXPECT_EQ(readFile(notes + "/assets/planted.png"), QByteArray("planted"));
    FreeName::setBeforeCommitHook({});

    // Inside the note's folder a file is taken in place; outside it is copied.
    writeFile(notes + "/Sub/in.png", "in");
    EXPECT_EQ(store.importImage(FileURL(notes + "/Sub/../Sub/in.png")), FileURL(notes + "/Sub/in.png"));
    writeFile(folder.path() + "/notes2/out.gif", "GIF89a out"); // a picture by its bytes
    EXPECT_EQ(store.importImage(FileURL(folder.path() + "/notes2/out.gif")), FileURL(notes + "/assets/out.gif"));
    EXPECT_EQ(store.importDroppedImages({FileURL(folder.path() + "/notes2/out.gif"), FileURL(notes + "/a.md"),
                                         FileURL(notes + "/Sub/in.png"), FileURL(folder.path() + "/gone.png")}),
              (QList<FileURL>{FileURL(notes + "/assets/out-2.gif"), FileURL(notes + "/Sub/in.png")}));

    EXPECT_EQ(store.markdownPath(FileURL(notes + "/assets/a b.png")), QStringLiteral("assets/a%20b.png"));
    EXPECT_EQ(store.markdownPath(FileURL(folder.path() + "/notes2/out.gif")), folder.path() + "/notes2/out.gif");
    EXPECT_EQ(store.reference(FileURL(notes + "/assets/x.png")), QStringLiteral("![](assets/x.png)"));
    EXPECT_EQ(AssetStore().markdownPath(FileURL("/a/b.png")), QStringLiteral("/a/b.png"));
}
