#include "Editor/Model/TestSupport.h"

#include <Editor/Assets/ImageAssets.h>
#include <Editor/Model/FreeName.h>

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <Editor/Assets/AssetStore.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Editor;
using EditorTest::readFile;
using EditorTest::writeFile;
using MarkdownEngine::PastedImage;
using Platform::FileURL;

namespace {

QByteArray encoded(const char* format)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

PastedImage pixels(const QByteArray& data, const QString& type)
{
    return {PastedImage::Pixels{data, type}};
}
PastedImage file(const QString& path)
{
    return {PastedImage::File{path}};
}

class Pasting : public testing::Test {
protected:
    void TearDown() override { FreeName::setBeforeCommitHook({}); }
    QString path(const QString& relative) const { return folder.path() + "/" + relative; }

    QTemporaryDir folder;
    const QDateTime now{QDate(2025, 3, 1), QTime(14, 5, 9)};
    FileURL note() const { return FileURL(path("notes/day.md")); }
};

} // namespace

TEST_F(Pasting, PixelsGetTheTimeOfThePaste)
{
    const QString stamp = "notes/assets/Pasted-Image-2025-03-01-at-14.05.09";
    const auto first = ImageAssets::place(pixels(encoded("PNG"), "image/png"), note(), now);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, FileURL(path(stamp + ".png")));
    EXPECT_EQ(ImageAssets::reference(*first, note()), QStringLiteral("assets/Pasted-Image-2025-03-01-at-14.05.09.png"));
    EXPECT_EQ(QImage(first->path()).size(), QSize(4, 3));
    EXPECT_EQ(ImageAssets::place(pixels(encoded("PNG"), "image/png"), note(), now), FileURL(path(stamp + "-2.png")));
    EXPECT_EQ(ImageAssets::embed(pixels(encoded("PNG"), "image/png"), note(), now),
              QStringLiteral("![](assets/Pasted-Image-2025-03-01-at-14.05.09-3.png)"));

    // TIFF converts to PNG; data that does not decode keeps its bytes.
    const auto tiff = ImageAssets::place(pixels(encoded("TIFF"), "image/tiff"), note(), now.addSecs(1));
    EXPECT_EQ(tiff, FileURL(path("notes/assets/Pasted-Image-2025-03-01-at-14.05.10.png")));
    EXPECT_TRUE(readFile(tiff->path()).startsWith("\x89PNG"));
    const auto raw = ImageAssets::place(pixels("not tiff", "image/tiff"), note(), now.addSecs(2));
    EXPECT_EQ(raw, FileURL(path("notes/assets/Pasted-Image-2025-03-01-at-14.05.11.tiff")));
    EXPECT_EQ(readFile(raw->path()), QByteArray("not tiff"));
    EXPECT_EQ(ImageAssets::place(pixels("not png", "image/png"), note(), now.addSecs(3)),
              FileURL(path("notes/assets/Pasted-Image-2025-03-01-at-14.05.12.png")));
}

TEST_F(Pasting, FilesKeepTheirNames)
{
    writeFile(path("photo.jpeg"), encoded("JPEG"));
    writeFile(path("README"), encoded("PNG")); // a picture whatever its name
    struct Case {
        QString source, placed;
    };
    const Case cases[] = {
        {"photo.jpeg", "notes/assets/photo.jpeg"},
        {"photo.jpeg", "notes/assets/photo-2.jpeg"},
        {"README", "notes/assets/README"},
        {"README", "notes/assets/README-2"},
        {"notes/assets/photo.jpeg", "notes/assets/photo.jpeg"}, // already in place
    };
    for (const Case& row : cases)
        EXPECT_EQ(ImageAssets::place(file(path(row.source)), note()), FileURL(path(row.placed)))
            << row.placed.toStdString();
    EXPECT_EQ(readFile(path("notes/assets/photo-2.jpeg")), encoded("JPEG"));

    // A file planted at the chosen name stays; the copy takes the next name.
    FreeName::setBeforeCommitHook([](const FileURL& at) {
        if (at.lastPathComponent() == u"photo-3.jpeg")
            writeFile(at.path(), "planted");
    });
    EXPECT_EQ(ImageAssets::place(file(path("photo.jpeg")), note()), FileURL(path("notes/assets/photo-4.jpeg")));
    EXPECT_EQ(readFile(path("notes/assets/photo-3.jpeg")), QByteArray("planted"));
}

TEST_F(Pasting, ReferencesAndRefusals)
{
    // Destinations every reader takes as they stand: what a bare
    // destination cannot hold is percent-encoded, other letters kept.
    const std::pair<QString, QString> escaped[] = {
        {"/notes/assets/a b.png", "assets/a%20b.png"},
        {"/notes/assets/Plan (v2).png", "assets/Plan%20%28v2%29.png"},
        {"/notes/assets/100%.png", "assets/100%25.png"},
        {"/notes/assets/a#b?c<d>.png", "assets/a%23b%3Fc%3Cd%3E.png"},
        {"/notes/assets/café\u00A0x.png", "assets/café%C2%A0x.png"},
        {"/notes/assets/Pasted-Image-2025-03-01-at-14.05.09.png", "assets/Pasted-Image-2025-03-01-at-14.05.09.png"},
    };
    for (const auto& [file, destination] : escaped)
        EXPECT_EQ(ImageAssets::reference(FileURL(file), FileURL("/notes/day.md")), destination) << file.toStdString();
    EXPECT_EQ(ImageAssets::reference(FileURL("/notes2/a.png"), FileURL("/notes/day.md")),
              QStringLiteral("/notes2/a.png"));
    EXPECT_EQ(ImageAssets::reference(FileURL("/notes2/a.png"), std::nullopt), QStringLiteral("/notes2/a.png"));
    EXPECT_EQ(ImageAssets::markdown(FileURL("/n/assets/x.png"), FileURL("/n/x.md")),
              QStringLiteral("![](assets/x.png)"));
    EXPECT_EQ(ImageAssets::altText(FileURL("/n/assets/x.y.png")), QStringLiteral("x.y"));

    const auto refused = ImageAssets::place(pixels(encoded("PNG"), "image/png"), std::nullopt, now);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().localizedDescription(), QStringLiteral("Save the note before adding an image."));

    writeFile(path("blocked"), "a file where the folder should be");
    const auto unwritable
        = ImageAssets::place(pixels(encoded("PNG"), "image/png"), FileURL(path("blocked/assets/../day.md")), now);
    ASSERT_FALSE(unwritable);
    EXPECT_TRUE(unwritable.error().localizedDescription().startsWith(QStringLiteral("Couldn\u2019t write assets: ")));

    QMimeData text;
    text.setText("just words");
    EXPECT_EQ(ImageAssets::embed(&text, note(), now).value(), std::optional<QString>());
    EXPECT_FALSE(QFileInfo::exists(path("notes/assets")));
    QMimeData png;
    png.setData("image/png", encoded("PNG"));
    EXPECT_TRUE(ImageAssets::pasteIsImage(&png));
    EXPECT_EQ(ImageAssets::embed(&png, note(), now).value(),
              std::optional<QString>("![](assets/Pasted-Image-2025-03-01-at-14.05.09.png)"));
}

// Pasted and dropped files are copied only when their bytes are a picture:
// a key behind a link named "key.png", words named like a picture or a path
// a NUL cuts short copy nothing, wherever they come in.
TEST_F(Pasting, OnlyPicturesAreCopiedWhateverTheyAreCalled)
{
    writeFile(path("outside/id_rsa"), "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
    writeFile(path("outside/real.png"), encoded("PNG"));
    writeFile(path("words.png"), "just words named like a picture");
    writeFile(path("page.pdf"), "%PDF-1.4\n");
    QDir().mkpath(path("shared"));
    ASSERT_EQ(::symlink("../outside/id_rsa", QFile::encodeName(path("shared/key.png")).constData()), 0);
    ASSERT_EQ(::symlink("../outside/real.png", QFile::encodeName(path("shared/picture.png")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
    const QString nul = path("outside/id_rsa") + QChar(u'\0') + ".png";

    const struct {
        const char* name;
        QString source;
        QUrl url;
        QString copy; // empty: refused everywhere
    } rows[] = {
        {"a NUL cuts the path short", nul, QUrl("file://" + path("outside/id_rsa") + "%00.png"), {}},
        {"a link to a key", path("shared/key.png"), QUrl::fromLocalFile(path("shared/key.png")), {}},
        {"words named like a picture", path("words.png"), QUrl::fromLocalFile(path("words.png")), {}},
        {"a pipe named like a picture", path("pipe.png"), QUrl::fromLocalFile(path("pipe.png")), {}},
        {"a link to a picture", path("shared/picture.png"), QUrl::fromLocalFile(path("shared/picture.png")),
         "notes/assets/picture.png"},
        {"a PDF page", path("page.pdf"), QUrl::fromLocalFile(path("page.pdf")), "notes/assets/page.pdf"},
    };
    for (const auto& row : rows) {
        QMimeData pasted;
        pasted.setUrls({row.url});
        EXPECT_EQ(ImageAssets::pasteIsImage(&pasted), !row.copy.isEmpty()) << row.name;
        const auto placed = ImageAssets::place(file(row.source), note());
        if (row.copy.isEmpty()) {
            ASSERT_FALSE(placed) << row.name;
            EXPECT_EQ(placed.error().code, ImageAssetsError::Code::notAnImage) << row.name;
            EXPECT_FALSE(placed.error().localizedDescription().isEmpty()) << row.name;
            EXPECT_TRUE(AssetStore(note()).importDroppedImages({FileURL(row.source)}).isEmpty()) << row.name;
            continue;
        }
        ASSERT_TRUE(placed) << row.name;
        EXPECT_EQ(*placed, FileURL(path(row.copy))) << row.name;
        EXPECT_FALSE(QFileInfo(placed->path()).isSymLink()) << row.name << ": the picture, not the link, is copied";
    }
    EXPECT_EQ(readFile(path("notes/assets/picture.png")), encoded("PNG"));
    EXPECT_EQ(QDir(path("notes/assets")).entryList(QDir::Files | QDir::System | QDir::Hidden),
              (QStringList{"page.pdf", "picture.png"}));
}

// An "assets" beside the note that is a link to another folder is not the
// note's: neither a paste, a dropped file nor the store writes through it.
TEST_F(Pasting, NothingIsWrittenThroughALinkedAssetsFolder)
{
    writeFile(path("photo.png"), encoded("PNG"));
    QDir().mkpath(path("notes"));
    QDir().mkpath(path("elsewhere"));
    ASSERT_EQ(::symlink("../elsewhere", QFile::encodeName(path("notes/assets")).constData()), 0);
    const auto leadsOutside = [](const std::optional<Platform::FileSystemError>& error) {
        return error && error->code == Platform::FileSystemError::Code::leadsOutside;
    };

    const auto pasted = ImageAssets::place(pixels(encoded("PNG"), "image/png"), note(), now);
    ASSERT_FALSE(pasted);
    EXPECT_TRUE(leadsOutside(pasted.error().underlying));
    EXPECT_TRUE(pasted.error().localizedDescription().contains(u"link"));
    const auto dropped = ImageAssets::place(file(path("photo.png")), note(), now);
    ASSERT_FALSE(dropped);
    EXPECT_TRUE(leadsOutside(dropped.error().underlying));
    const auto stored = AssetStore(note()).save(QImage::fromData(encoded("PNG")), "image");
    ASSERT_FALSE(stored);
    EXPECT_TRUE(leadsOutside(stored.error().systemError));
    EXPECT_TRUE(QDir(path("elsewhere")).isEmpty());
}
