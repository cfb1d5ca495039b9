/*
 * Follows a diagram from drawing to disk and back, with a fake page in place of a real one. The
 * page records the sources it is asked to render, so the length of that list tells a render from a
 * read. The fixture gives the shared renderer a fresh bridge and a cache in a temporary folder,
 * and relaunch() flushes the writes before it empties the memory, which leaves the files as the
 * one source. Other tests work on the record format directly, on trimming by size and on diagrams
 * that wait until a view comes near them.
 */
#include <Editor/Rendering/DiagramDiskCache.h>
#include <Editor/Rendering/DiagramRenderer.h>

#include <Platform/Core/FileSystem.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace Editor;

namespace {

// A page that draws every diagram white and counts what it was asked.
struct CountingPage final : DiagramPage {
    // The list is shared with the fixture, which goes on reading it while the bridge owns the
    // page.
    explicit CountingPage(std::shared_ptr<std::vector<QString>> drawn)
        : drawn(std::move(drawn))
    {
    }
    void load(std::function<void(std::optional<DiagramError>)> done) override { done(std::nullopt); }
    // Answers within the call, as a diagram of 30 by 20 points. Recording the source here makes
    // the list's length the number of renders.
    void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done) override
    {
        drawn->push_back(arguments.value(u"code").toString());
        done(QStringLiteral(R"({"svg":"<svg id=\"d\"></svg>","width":30,"height":20})"));
    }
    // Paints the pixel size asked for, so the ratio shows in the picture's size. The unusual
    // colour makes the picture recognisable after its way through the disk.
    void snapshot(QSize size, QSize pixels,
                  std::function<void(std::expected<DiagramPicture, DiagramError>)> done) override
    {
        (void)size;
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(QColor(0x12, 0x34, 0x56));
        done(image);
    }
    std::shared_ptr<std::vector<QString>> drawn;
};

class DiagramDiskCacheTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<std::vector<QString>> drawn = std::make_shared<std::vector<QString>>();
    const DiagramAppearance light = DiagramAppearance::light();

    // Pixel ratio, bridge and disk cache are set on the classes and not on the fixture, so they
    // are set anew before each test. The page factory holds its own reference to the list, so
    // pages made later record into the same one.
    void SetUp() override
    {
        DiagramBridge::setPixelRatio(2);
        DiagramRenderer::setBridge(std::make_unique<DiagramBridge>(
            [drawn = drawn] { return std::make_unique<CountingPage>(drawn); },
            std::make_shared<Platform::ManualScheduler>()));
        DiagramRenderer::setDiskCache(std::make_unique<DiagramDiskCache>(cacheFolder()));
    }
    // Takes the bridge and the ratio back, so that tests running later do not inherit the fake
    // page.
    void TearDown() override
    {
        DiagramRenderer::setBridge(nullptr);
        DiagramBridge::setPixelRatio(0);
    }

    Platform::FileURL cacheFolder() const { return Platform::FileURL(folder.filePath(u"Diagrams"_qs)); }

    // Can return the picture because CountingPage answers within the call. The callback writes to
    // a local variable, so a page that answered after image() returns must not be used with this
    // helper.
    std::optional<QImage> draw(const QString& code, const DiagramAppearance& appearance)
    {
        std::optional<QImage> result;
        DiagramRenderer::image(code, u"mermaid"_qs, appearance, [&](std::optional<QImage> picture) { result = picture; });
        return result;
    }

    // As after a relaunch: the writes on disk, nothing in memory.
    void relaunch()
    {
        // The flush comes first: only when the writes are on disk does emptying the memory force
        // the next draw to read them.
        DiagramRenderer::diskCache()->flush();
        DiagramRenderer::clear();
    }

    QStringList entries() const
    {
        return QDir(cacheFolder().path()).entryList({u"*.kdiagram"_qs}, QDir::Files);
    }

    // A record whose parts agree: 30 by 20 points at ratio 2 make 60 by 40 pixels. It carries no
    // PNG of its own, and the tests below change one part at a time to break it.
    RenderedDiagram sample() const
    {
        QImage picture(QSize(60, 40), QImage::Format_ARGB32);
        picture.fill(Qt::red);
        picture.setDevicePixelRatio(2);
        return {u"<svg></svg>"_qs, QSize(30, 20), picture};
    }
};

} // namespace

TEST_F(DiagramDiskCacheTest, ADiagramDrawnOnceIsReadBackAfterARelaunchButNotForAnotherTheme)
{
    ASSERT_TRUE(draw(u"graph TD; A-->B"_qs, light));
    relaunch();
    EXPECT_EQ(entries().size(), 1);

    const std::optional<QImage> again = draw(u"graph TD; A-->B"_qs, light);
    ASSERT_TRUE(again);
    EXPECT_EQ(drawn->size(), 1u) << "read from disk, not drawn again";
    // The 30 by 20 points of the page at the ratio of 2 from SetUp().
    EXPECT_EQ(again->size(), QSize(60, 40));
    EXPECT_EQ(again->devicePixelRatio(), 2);
    EXPECT_EQ(again->pixelColor(3, 3), QColor(0x12, 0x34, 0x56));
    // The SVG comes back with the picture, so it is there without a render as well.
    EXPECT_EQ(DiagramRenderer::cachedSVG(u"graph TD; A-->B"_qs, u"mermaid"_qs, light), u"<svg id=\"d\"></svg>");

    // A screen of another ratio draws its own picture, kept beside the first.
    DiagramBridge::setPixelRatio(1);
    const std::optional<QImage> plain = draw(u"graph TD; A-->B"_qs, light);
    ASSERT_TRUE(plain);
    // The picture on disk is for ratio 2 and is not scaled down for ratio 1, so a second render is
    // needed.
    EXPECT_EQ(drawn->size(), 2u);
    EXPECT_EQ(plain->size(), QSize(30, 20));
    EXPECT_EQ(plain->devicePixelRatio(), 1);
    relaunch();
    EXPECT_EQ(entries().size(), 2);
    // Memory is empty again after the relaunch, so the two ratios have to come from their two
    // files.
    EXPECT_EQ(draw(u"graph TD; A-->B"_qs, light)->devicePixelRatio(), 1);
    DiagramBridge::setPixelRatio(2);
    EXPECT_EQ(draw(u"graph TD; A-->B"_qs, light)->devicePixelRatio(), 2);
    EXPECT_EQ(drawn->size(), 2u) << "each read from disk";

    // Another appearance or kind is another diagram.
    ASSERT_TRUE(draw(u"graph TD; A-->B"_qs, DiagramAppearance::dark()));
    EXPECT_EQ(drawn->size(), 3u);
    std::optional<QImage> otherKind;
    // Called directly because draw() fixes the kind. The source and appearance are the same as
    // before, so the new render comes from the kind alone.
    DiagramRenderer::image(u"graph TD; A-->B"_qs, u"mmd"_qs, light, [&](auto picture) { otherKind = picture; });
    EXPECT_TRUE(otherKind);
    EXPECT_EQ(drawn->size(), 4u);
}

TEST_F(DiagramDiskCacheTest, ACorruptEntryIsDrawnAgainAndReplaced)
{
    ASSERT_TRUE(draw(u"graph LR; X-->Y"_qs, light));
    relaunch();
    ASSERT_EQ(entries().size(), 1);
    const QString path = QDir(cacheFolder().path()).filePath(entries().front());
    QFile file(path);
    // ReadWrite keeps the existing bytes, which are read, changed and written back in place.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // One flipped bit in the middle: the length stays right, so the damage shows in the content
    // alone.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    file.seek(0);
    file.write(bytes);
    file.close();

    ASSERT_TRUE(draw(u"graph LR; X-->Y"_qs, light));
    EXPECT_EQ(drawn->size(), 2u) << "the corrupt entry was trusted";
    // Without this relaunch the last draw could be served from memory and would say nothing about
    // the file.
    relaunch();
    ASSERT_TRUE(draw(u"graph LR; X-->Y"_qs, light));
    EXPECT_EQ(drawn->size(), 2u) << "the entry drawn again was not written back";
}

// What is read back is the record written for this diagram and nothing else.
TEST_F(DiagramDiskCacheTest, OnlyTheRecordWrittenForTheIdentityReadsBack)
{
    // The identity is made of the renderer, the source, the kind, the appearance and the pixel
    // ratio. The cases below vary the renderer, the source and the ratio one at a time, and each
    // change must make the record unreadable.
    const QString identity = DiagramDiskCache::identity(u"v1"_qs, u"graph TD; A"_qs, u"mermaid"_qs, light, 2);
    const QByteArray good = DiagramDiskCache::encode(identity, sample());
    const std::optional<RenderedDiagram> read = DiagramDiskCache::decode(identity, good);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size, QSize(30, 20));
    EXPECT_EQ(read->image.size(), QSize(60, 40));

    RenderedDiagram scripted = sample();
    // Encoded below under the right identity, so the record is whole and its SVG text is what has
    // to be refused.
    scripted.svg = u"<script>alert(1)</script>"_qs;
    RenderedDiagram resized = sample();
    // At ratio 2 a width of 31 points would need 62 pixels, and the picture has 60.
    resized.size = QSize(31, 20); // the picture no longer matches its size
    // Wider than the column: a picture at two pixels a point of its whole
    // size (as once drawn) is not the one it is shown with.
    RenderedDiagram wide{u"<svg></svg>"_qs, QSize(700, 30), QImage(QSize(1400, 60), QImage::Format_ARGB32)};
    // A new QImage has undefined pixels; filling it gives the record the same content on each run.
    wide.image.fill(Qt::blue);
    RenderedDiagram fitted = wide;
    // The size that is accepted: 700 by 30 points are fitted to a width of 640, the height becomes
    // 30 * 640 / 700 = 27.4, taken as 27, and two pixels a point make 1280 by 54.
    fitted.image = QImage(QSize(1280, 54), QImage::Format_ARGB32);
    fitted.image.fill(Qt::blue);
    EXPECT_TRUE(DiagramDiskCache::decode(identity, DiagramDiskCache::encode(identity, fitted)));
    // One pixel a point: read back with that ratio, shown at the same size.
    RenderedDiagram plain{u"<svg></svg>"_qs, QSize(700, 30), QImage(QSize(640, 27), QImage::Format_ARGB32)};
    plain.image.fill(Qt::blue);
    plain.image.setDevicePixelRatio(1);
    const QString plainIdentity = DiagramDiskCache::identity(u"v1"_qs, u"graph TD; A"_qs, u"mermaid"_qs, light, 1);
    const std::optional<RenderedDiagram> plainRead
        = DiagramDiskCache::decode(plainIdentity, DiagramDiskCache::encode(plainIdentity, plain));
    ASSERT_TRUE(plainRead);
    EXPECT_EQ(plainRead->image.devicePixelRatio(), 1);
    // The same 640 by 27 points as in the fitted picture, now with one pixel each.
    EXPECT_EQ(plainRead->image.size(), QSize(640, 27));
    QByteArray truncated = good;
    truncated.chop(40);
    QByteArray flipped = good;
    flipped[20] = char(flipped[20] ^ 1);
    // The first two rows damage a good record. The next three are whole records made for another
    // identity. The three after them carry the right identity, but their contents do not pass. The
    // last was not made by encode() at all.
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated", truncated},
        {"a changed byte", flipped},
        {"another diagram's record",
         DiagramDiskCache::encode(DiagramDiskCache::identity(u"v1"_qs, u"graph TD; B"_qs, u"mermaid"_qs, light, 2),
                                  sample())},
        {"another ratio's record", DiagramDiskCache::encode(plainIdentity, sample())},
        {"another renderer's record",
         DiagramDiskCache::encode(DiagramDiskCache::identity(u"v2"_qs, u"graph TD; A"_qs, u"mermaid"_qs, light, 2),
                                  sample())},
        {"no SVG element", DiagramDiskCache::encode(identity, scripted)},
        {"a picture of another size", DiagramDiskCache::encode(identity, resized)},
        {"a wide diagram's picture at two pixels a point of its whole size", DiagramDiskCache::encode(identity, wide)},
        {"not a record", QByteArray(4096, 'x')},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(DiagramDiskCache::decode(identity, bytes)) << name;
}

// The renderer's PNG is written as it came, not encoded again; a picture
// without one is encoded here.
TEST_F(DiagramDiskCacheTest, TheRenderersPNGIsKeptAsItCame)
{
    const QString identity = DiagramDiskCache::identity(u"v1"_qs, u"graph TD; A"_qs, u"mermaid"_qs, light, 2);
    RenderedDiagram diagram = sample();
    // The PNG is green while the image from sample() is red, so the colour read back tells which
    // of the two was written.
    QImage green(QSize(60, 40), QImage::Format_ARGB32);
    green.fill(Qt::green);
    // The buffer writes straight into diagram.png, which has to be filled before encode() sees the
    // diagram.
    QBuffer out(&diagram.png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(green.save(&out, "PNG", 0)); // the smallest, slowest: not what the cache would write
    const QByteArray record = DiagramDiskCache::encode(identity, diagram);
    // The same bytes in one piece show that the PNG was copied and not made again.
    EXPECT_TRUE(record.contains(diagram.png));
    const std::optional<RenderedDiagram> read = DiagramDiskCache::decode(identity, record);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->image.pixelColor(5, 5), QColor(Qt::green)) << "the bytes it came with, not the image";

    // The same identity with a plain sample(): without a PNG the red image is what gets encoded.
    const std::optional<RenderedDiagram> encoded
        = DiagramDiskCache::decode(identity, DiagramDiskCache::encode(identity, sample()));
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->image.pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(DiagramDiskCacheTest, TheOldestEntriesGoPastTheByteLimit)
{
    // Measured on a real record, since the size of the PNG inside depends on the encoder.
    const qsizetype entrySize = DiagramDiskCache::encode(u"x"_qs, sample()).size();
    // Room for three and a half records. If one took 200 bytes the limit would be 700: three take
    // 600, and a fourth would make 800.
    DiagramDiskCache cache(cacheFolder(), entrySize * 3 + entrySize / 2);
    for (int index = 0; index < 6; ++index) {
        cache.write(u"diagram "_qs + QString::number(index), sample());
        // The new file has to be on disk before its time can be changed below.
        cache.flush();
        // Each write a moment later than the one before, as the clock sees it.
        for (const QString& name : entries()) {
            QFile file(QDir(cacheFolder().path()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Each round moves the files present back by ten seconds, so their ages follow the
            // order of writing even if the rounds fall within one clock tick. At the end diagram 3
            // has been moved 30 seconds and diagram 5 ten. Qt needs the file open for this.
            file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(-10),
                             QFileDevice::FileModificationTime);
        }
    }
    EXPECT_EQ(entries().size(), 3);
    qint64 total = 0;
    for (const QString& name : entries())
        total += QFileInfo(QDir(cacheFolder().path()).filePath(name)).size();
    EXPECT_LE(total, cache.byteLimit());
    // The count and the total would also fit if newer records had been dropped; this checks that
    // the last three written are the ones kept.
    for (int index = 3; index < 6; ++index)
        EXPECT_TRUE(cache.read(u"diagram "_qs + QString::number(index))) << index;
    EXPECT_FALSE(cache.read(u"diagram 0"_qs));
}

// Diagrams far from every view's screen wait until one comes near, those
// kept on disk too; one kept on disk is then read at once, not drawn.
TEST_F(DiagramDiskCacheTest, OffScreenDiagramsWaitForTheViewport)
{
    QObject view;
    // Called without a range, the whole text counts as near. Diagrams are matched by the source
    // between the fences.
    DiagramRenderer::setNearViewport(&view, u"intro\n```mermaid\ngraph TD; Near\n```\n"_qs);
    DiagramRenderer::schedule(u"graph TD; Near"_qs, u"mermaid"_qs, light);
    DiagramRenderer::schedule(u"graph TD; Far"_qs, u"mermaid"_qs, light);
    // Scheduled twice while it waits, yet the list below shows one render when it comes near.
    DiagramRenderer::schedule(u"graph TD; Far"_qs, u"mermaid"_qs, light);
    EXPECT_EQ(*drawn, std::vector<QString>{u"graph TD; Near"_qs});
    EXPECT_TRUE(DiagramRenderer::isDeferred(u"graph TD; Far"_qs, u"mermaid"_qs, light));

    // Replacing the view's text is enough to release Far, which is drawn before the call returns.
    DiagramRenderer::setNearViewport(&view, u"```mermaid\ngraph TD; Far\n```"_qs);
    EXPECT_EQ(*drawn, (std::vector<QString>{u"graph TD; Near"_qs, u"graph TD; Far"_qs}));
    EXPECT_FALSE(DiagramRenderer::isDeferred(u"graph TD; Far"_qs, u"mermaid"_qs, light));

    // Kept on disk but off screen: not even read until the view comes near,
    // then read within the call, with no render.
    relaunch();
    // With an empty text the view stays registered but nothing is near it.
    DiagramRenderer::setNearViewport(&view, QString());
    DiagramRenderer::schedule(u"graph TD; Near"_qs, u"mermaid"_qs, light);
    // Near has a file on disk, but scheduling it off screen must not bring it into memory.
    EXPECT_FALSE(DiagramRenderer::cachedImage(u"graph TD; Near"_qs, u"mermaid"_qs, light));
    EXPECT_TRUE(DiagramRenderer::isDeferred(u"graph TD; Near"_qs, u"mermaid"_qs, light));
    DiagramRenderer::setNearViewport(&view, u"```mermaid\ngraph TD; Near\n```"_qs);
    EXPECT_TRUE(DiagramRenderer::cachedImage(u"graph TD; Near"_qs, u"mermaid"_qs, light));
    EXPECT_FALSE(DiagramRenderer::isScheduled(u"graph TD; Near"_qs, u"mermaid"_qs, light));
    // Still the two renders from before the relaunch, so this picture came from its file.
    EXPECT_EQ(drawn->size(), 2u);

    // With no view left, nothing waits and nothing is put off.
    DiagramRenderer::schedule(u"graph TD; Elsewhere"_qs, u"mermaid"_qs, light);
    // The view is near the diagram Near alone, so Elsewhere has to wait.
    EXPECT_TRUE(DiagramRenderer::isDeferred(u"graph TD; Elsewhere"_qs, u"mermaid"_qs, light));
    DiagramRenderer::removeViewport(&view);
    EXPECT_FALSE(DiagramRenderer::isDeferred(u"graph TD; Elsewhere"_qs, u"mermaid"_qs, light));
    DiagramRenderer::schedule(u"graph TD; Elsewhere"_qs, u"mermaid"_qs, light);
    EXPECT_EQ(drawn->size(), 3u);

    // A source longer than the part near the screen is near while any of
    // it is: from its middle, and from its last lines at the note's end.
    QObject reader;
    // The 200 lines have at least 18 characters each, over 3600 in all, so the range of 800 used
    // below covers just a part of the source.
    QString source = u"graph TD\n"_qs;
    for (int index = 0; index < 200; ++index)
        source += u"  Step%1 --> Step%2\n"_qs.arg(index).arg(index + 1);
    for (const bool middle : {true, false}) {
        // Each its own diagram: the first one drawn is on disk by now.
        const QString longer = (source + (middle ? u"  %% middle"_qs : u"  %% end"_qs)).trimmed();
        // Where the range starts within the source. In the middle case it covers 1000 to 1800 and
        // touches neither fence. In the end case 300 characters of source are left, and the range
        // runs on past the end of the note.
        const qsizetype from = middle ? 1000 : longer.size() - 300;
        const QString note = u"intro\n```mermaid\n"_qs + longer + u"\n```\nFar below\n```mermaid\ngraph TD; Last\n```"_qs;
        // Back to nothing near, so that the diagram starts out waiting and its release can be put
        // down to the range.
        DiagramRenderer::setNearViewport(&reader, QString());
        DiagramRenderer::schedule(longer, u"mermaid"_qs, light);
        ASSERT_TRUE(DiagramRenderer::isDeferred(longer, u"mermaid"_qs, light)) << from;
        // Ranges count from the start of the note, so the source's position in it is added.
        const qsizetype start = note.indexOf(longer) + from;
        DiagramRenderer::setNearViewport(&reader, note, start, start + 800);
        EXPECT_FALSE(DiagramRenderer::isDeferred(longer, u"mermaid"_qs, light)) << from;
        // No longer waiting is not enough: the diagram must be under way or already drawn, not
        // merely forgotten.
        EXPECT_TRUE(DiagramRenderer::isScheduled(longer, u"mermaid"_qs, light)
                    || DiagramRenderer::cachedImage(longer, u"mermaid"_qs, light))
            << from;
    }
    // The range takes in the word "intro" alone, and this note no longer holds the diagram
    // scheduled next.
    DiagramRenderer::setNearViewport(&reader, u"intro\n```mermaid\n"_qs + source + u"\n```"_qs, 0, 5);
    DiagramRenderer::schedule(u"graph TD; Last"_qs, u"mermaid"_qs, light);
    EXPECT_TRUE(DiagramRenderer::isDeferred(u"graph TD; Last"_qs, u"mermaid"_qs, light)) << "not in the text at all";
    // The renderer outlives this test, so the view is withdrawn before it goes out of scope.
    DiagramRenderer::removeViewport(&reader);
}
