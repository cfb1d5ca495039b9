// The real diagram page in the real render helper, kelvo-render (ctest label
// "webengine"): diagrams draw through it, and a helper that ends, hangs or
// is let go fails only the render in flight and is started again.

#include "Support/Waiting.h"

#include <Editor/Localized.h>
#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/EditorServices.h>
#include <Editor/Rendering/HelperDiagramPage.h>
#include <Editor/Rendering/MermaidDiagramProvider.h>
#include <Editor/Rendering/RenderClient.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace Editor;

namespace {

// The helper starts a web engine and loads Mermaid; generous but bounded.
constexpr int waitLimit = 60000; // milliseconds

const DiagramPalette palette{false,         u"#FFEEDD"_qs, u"#102030"_qs, u"#405060"_qs, u"#AACCEE"_qs,
                             u"#203040"_qs, u"#304050"_qs, u"#E0E0C0"_qs, u"#FF8800"_qs};

bool processExists(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

class DiagramPageTest : public ::testing::Test {
protected:
    // The bridge's clock (the time-out) and the client's (the idle let-go,
    // a close's confirmation). Unless a test sets and drives its own, they
    // stand still: a web engine slow to start on a loaded machine times
    // nothing out.
    std::shared_ptr<Platform::Scheduler> bridgeClock = std::make_shared<Platform::ManualScheduler>();
    std::shared_ptr<Platform::Scheduler> clientClock = bridgeClock;
    std::unique_ptr<RenderClient> client;

    // Two pixels a point unless a test says otherwise, whatever the screen.
    void SetUp() override
    {
        DiagramBridge::setPixelRatio(2);
        start();
    }
    void start()
    {
        DiagramRenderer::setBridge(nullptr);
        client = std::make_unique<RenderClient>(RenderClient::defaultProgram(), clientClock);
        DiagramRenderer::setBridge(std::make_unique<DiagramBridge>(HelperDiagramPage::factory(*client), bridgeClock));
    }
    void TearDown() override
    {
        DiagramRenderer::setBridge(nullptr);
        DiagramBridge::setPixelRatio(0);
        const qint64 pid = client->processID();
        client.reset();
        EXPECT_FALSE(processExists(pid)) << "the helper ends with its client";
    }

    std::optional<QImage> draw(const QString& code, const DiagramAppearance& appearance,
                               const std::function<void()>& whileWaiting = {})
    {
        std::optional<QImage> result;
        bool answered = false;
        DiagramRenderer::image(code, u"mermaid"_qs, appearance, [&](std::optional<QImage> picture) {
            result = picture;
            answered = true;
        });
        if (whileWaiting)
            whileWaiting();
        EXPECT_TRUE(KelvoTest::waitUntil([&] { return answered; }, waitLimit)) << "no answer";
        return result;
    }
};

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6
           && std::abs(a.blue() - b.blue()) <= 6;
}

// Two pictures of one drawing seen in blocks of `blocks`: the mean of the
// largest channel difference per block, and the share of blocks far off.
std::pair<double, double> differenceInBlocks(const QImage& first, const QImage& second, QSize blocks)
{
    const QImage a = first.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = second.scaled(blocks, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qint64 off = 0, total = 0;
    for (int y = 0; y < blocks.height(); ++y)
        for (int x = 0; x < blocks.width(); ++x) {
            const QColor one = a.pixelColor(x, y), other = b.pixelColor(x, y);
            const int difference = std::max({std::abs(one.red() - other.red()), std::abs(one.green() - other.green()),
                                             std::abs(one.blue() - other.blue())});
            total += difference;
            off += difference > 32;
        }
    const double count = double(blocks.width()) * blocks.height();
    return {double(total) / count, double(off) / count};
}

int countNear(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (near(image.pixelColor(x, y), colour))
                ++count;
    return count;
}

} // namespace

TEST_F(DiagramPageTest, FlowchartGivesSVGAndAPictureInThePalette)
{
    const QString code = u"graph TD\n  A[Start] --> B[Finish]"_qs;
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);
    const std::optional<QImage> picture = draw(code, appearance);
    ASSERT_TRUE(picture)
        << DiagramRenderer::cachedFailure(code, u"mermaid"_qs, appearance).value_or(QString()).toStdString();
    const std::optional<QString> svg = DiagramRenderer::cachedSVG(code, u"mermaid"_qs, appearance);
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->startsWith(u"<svg")) << svg->left(80).toStdString();
    EXPECT_TRUE(svg->contains(u"Start"));

    EXPECT_EQ(picture->devicePixelRatio(), 2);
    const QSizeF size = picture->deviceIndependentSize();
    EXPECT_GT(size.width(), 40);
    EXPECT_GT(size.height(), 80); // two boxes above each other
    EXPECT_EQ(picture->width(), qRound(size.width() * 2));
    EXPECT_TRUE(near(picture->pixelColor(1, 1), QColor(0xFF, 0xEE, 0xDD)))
        << picture->pixelColor(1, 1).name().toStdString();
    EXPECT_GT(countNear(*picture, QColor(0xAA, 0xCC, 0xEE)), 100) << "the node fill";

    // On screens of one pixel a point: a picture of a pixel a point, shown at
    // the same size, the same drawing as the sharper one seen at that size.
    DiagramBridge::setPixelRatio(1);
    const std::optional<QImage> plain = draw(code, appearance);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->devicePixelRatio(), 1);
    EXPECT_EQ(plain->deviceIndependentSize(), size);
    EXPECT_EQ(plain->size(), size.toSize());
    const auto [mean, far] = differenceInBlocks(plain->convertToFormat(QImage::Format_RGB32),
                                                picture->convertToFormat(QImage::Format_RGB32), size.toSize() / 4);
    EXPECT_LT(mean, 6.0) << "mean difference";
    EXPECT_LT(far, 0.01) << "blocks far off";
    if (::testing::Test::HasFailure()) {
        picture->save(QDir::tempPath() + u"/kelvo-diagram.png"_qs);
        plain->save(QDir::tempPath() + u"/kelvo-diagram-1x.png"_qs);
    }
}

// Diagrams that wait while another is drawn go to the helper together:
// each comes back as it does drawn alone, a diagram's error its own.
TEST_F(DiagramPageTest, DiagramsDrawnTogetherMatchThoseDrawnAlone)
{
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);
    DiagramBridge bridge(HelperDiagramPage::factory(*client), bridgeClock);
    const QString codes[] = {u"graph TD\n  A[Start] --> B[Finish]"_qs, u"graph TD\n  A[Start --> (("_qs,
                             u"graph LR\n  X --> Y --> Z"_qs, u"sequenceDiagram\n  Alice->>Bob: Hello"_qs};
    using Outcome = std::expected<RenderedDiagram, DiagramError>;
    std::vector<std::optional<Outcome>> together(std::size(codes)), alone(std::size(codes));
    bool warmed = false;
    bridge.render(u"graph TD\n  W --> U"_qs, appearance, [&](const Outcome&) { warmed = true; });
    for (std::size_t index = 0; index < std::size(codes); ++index)
        bridge.render(codes[index], appearance, [&, index](Outcome result) { together[index] = std::move(result); });
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] {
            return warmed && std::all_of(together.cbegin(), together.cend(), [](auto& one) { return one.has_value(); });
        },
        waitLimit));
    for (std::size_t index = 0; index < std::size(codes); ++index) {
        bridge.render(codes[index], appearance, [&, index](Outcome result) { alone[index] = std::move(result); });
        ASSERT_TRUE(KelvoTest::waitUntil([&] { return alone[index].has_value(); }, waitLimit));
    }
    for (std::size_t index = 0; index < std::size(codes); ++index) {
        SCOPED_TRACE(codes[index].toStdString());
        const Outcome& batched = *together[index];
        const Outcome& single = *alone[index];
        ASSERT_EQ(batched.has_value(), single.has_value());
        if (!single) {
            EXPECT_EQ(batched.error(), single.error());
            continue;
        }
        EXPECT_TRUE(batched->svg.startsWith(u"<svg"));
        EXPECT_EQ(batched->size, single->size);
        ASSERT_EQ(batched->image.size(), single->image.size());
        EXPECT_EQ(batched->image.devicePixelRatio(), 2);
        EXPECT_TRUE(near(batched->image.pixelColor(1, 1), QColor(0xFF, 0xEE, 0xDD)));
        // Opaque on an opaque background, to the last row and column: the
        // print leaves seams and an edge uncovered, which take the background.
        for (const Outcome* one : {&batched, &single}) {
            const QImage& image = (*one)->image;
            EXPECT_FALSE(image.hasAlphaChannel()) << (one == &single ? "alone" : "together");
            EXPECT_TRUE(near(image.pixelColor(image.width() - 1, image.height() - 1), QColor(0xFF, 0xEE, 0xDD)))
                << image.pixelColor(image.width() - 1, image.height() - 1).name(QColor::HexArgb).toStdString();
        }
        // Its own boxes: as much node fill as drawn alone (a picture left
        // blank, or another diagram's, shows far more or less).
        const int fill = countNear(single->image, QColor(0xAA, 0xCC, 0xEE));
        EXPECT_GT(fill, 100);
        EXPECT_NEAR(countNear(batched->image, QColor(0xAA, 0xCC, 0xEE)), fill, fill / 20);
        if (::testing::Test::HasFailure()) {
            batched->image.save(QDir::tempPath() + u"/kelvo-batched.png"_qs);
            single->image.save(QDir::tempPath() + u"/kelvo-alone.png"_qs);
        }
    }
    EXPECT_FALSE(together[1]->has_value()) << "the broken one";
}

// With test requests the helper's diagram pages never poll: every answer,
// alone or in a batch, a diagram's error too, comes only because the page's
// title reported it.
TEST_F(DiagramPageTest, AnswersComeWhenThePageTitleReportsThem)
{
    qputenv("KELVO_RENDER_TEST_REQUESTS", "1");
    const auto unset = qScopeGuard([] { qunsetenv("KELVO_RENDER_TEST_REQUESTS"); });
    start();
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);
    DiagramBridge bridge(HelperDiagramPage::factory(*client), bridgeClock);
    const QString codes[] = {u"graph TD\n  W --> U"_qs, u"graph TD\n  A[Start] --> B[Finish]"_qs,
                             u"graph TD\n  A[Start --> (("_qs, u"sequenceDiagram\n  Alice->>Bob: Hello"_qs,
                             u"graph LR\n  X --> Y --> Z"_qs};
    using Outcome = std::expected<RenderedDiagram, DiagramError>;
    std::vector<std::optional<Outcome>> outcomes(std::size(codes));
    // The first is drawn alone, the next three wait and go together, the
    // last is drawn alone once they are done.
    for (std::size_t index = 0; index + 1 < std::size(codes); ++index)
        bridge.render(codes[index], appearance, [&, index](Outcome result) { outcomes[index] = std::move(result); });
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] { return std::all_of(outcomes.cbegin(), outcomes.cend() - 1, [](auto& one) { return one.has_value(); }); },
        waitLimit));
    bridge.render(codes[4], appearance, [&](Outcome result) { outcomes[4] = std::move(result); });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return outcomes[4].has_value(); }, waitLimit));
    for (std::size_t index = 0; index < std::size(codes); ++index) {
        SCOPED_TRACE(codes[index].toStdString());
        const Outcome& outcome = *outcomes[index];
        if (index == 2) {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().kind, DiagramError::Kind::message);
            EXPECT_FALSE(outcome.error().text.isEmpty());
            continue;
        }
        ASSERT_TRUE(outcome) << outcome.error().text.toStdString();
        EXPECT_TRUE(outcome->svg.startsWith(u"<svg"));
        EXPECT_EQ(outcome->image.devicePixelRatio(), 2);
        EXPECT_TRUE(near(outcome->image.pixelColor(1, 1), QColor(0xFF, 0xEE, 0xDD)));
        if (index == 3)
            EXPECT_TRUE(outcome->svg.contains(u"Alice"));
        else
            EXPECT_GT(countNear(outcome->image, QColor(0xAA, 0xCC, 0xEE)), 10) << "its boxes";
    }
}

// A diagram's own configuration stays with it: the one drawn after it in the
// same batch has the palette's colours again.
TEST_F(DiagramPageTest, ADiagramsOwnConfigurationStaysWithIt)
{
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);
    const QColor green(0x00, 0xC0, 0x00), fill(0xAA, 0xCC, 0xEE);
    const QString codes[] = {u"%%{init: {\"theme\": \"base\", \"themeVariables\": {\"primaryColor\": \"#00C000\", "
                             u"\"mainBkg\": \"#00C000\"}}}%%\ngraph TD\n  A[Start] --> B[Finish]"_qs,
                             u"graph TD\n  C[Start] --> D[Finish]"_qs};
    using Outcome = std::expected<RenderedDiagram, DiagramError>;
    DiagramBridge bridge(HelperDiagramPage::factory(*client), bridgeClock);
    std::optional<Outcome> drawn[4];
    bridge.render(u"graph TD\n  W --> U"_qs, appearance, [&](Outcome result) { drawn[0] = std::move(result); });
    for (int index = 0; index < 2; ++index)
        bridge.render(codes[index], appearance, [&, index](Outcome result) { drawn[index + 1] = std::move(result); });
    // And one in another appearance, in the same batch.
    bridge.render(codes[1], DiagramAppearance::light(), [&](Outcome result) { drawn[3] = std::move(result); });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return drawn[0] && drawn[1] && drawn[2] && drawn[3]; }, waitLimit));
    ASSERT_TRUE(*drawn[1] && *drawn[2] && *drawn[3]);
    const QImage& own = (*drawn[1])->image;
    const QImage& next = (*drawn[2])->image;
    EXPECT_GT(countNear(own, green), 100) << "the diagram's own colour";
    EXPECT_GT(countNear(next, fill), 100) << "the palette's colour";
    EXPECT_EQ(countNear(next, green), 0);
    EXPECT_EQ(countNear((*drawn[3])->image, fill), 0) << "the other appearance's colours";
    if (::testing::Test::HasFailure()) {
        own.save(QDir::tempPath() + u"/kelvo-own.png"_qs);
        next.save(QDir::tempPath() + u"/kelvo-next.png"_qs);
    }
}

// A gantt chart spans the width it is laid out in, where other kinds size
// themselves: drawn alone or in a batch, it is as wide as a note's column
// allows, not a sliver.
TEST_F(DiagramPageTest, GanttIsDrawnAtTheColumnsWidthAloneAndInABatch)
{
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);
    const QString gantt = u"gantt\n  title Plan\n  dateFormat YYYY-MM-DD\n  section Build\n"
                          u"  Design :a1, 2026-01-01, 10d\n  Code :after a1, 20d"_qs;
    const auto expectSensible = [](const RenderedDiagram& drawn) {
        EXPECT_GE(drawn.size.width(), 300);
        EXPECT_LE(drawn.size.width(), EditorServiceFactory::diagramWidth);
        EXPECT_GE(drawn.size.height(), 60);
        EXPECT_EQ(drawn.image.size(), drawn.size * 2);
        EXPECT_TRUE(drawn.svg.contains(u"Design"));
    };
    using Outcome = std::expected<RenderedDiagram, DiagramError>;
    DiagramBridge bridge(HelperDiagramPage::factory(*client), bridgeClock);
    std::optional<Outcome> alone;
    bridge.render(gantt, appearance, [&](Outcome result) { alone = std::move(result); });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return alone.has_value(); }, waitLimit));
    ASSERT_TRUE(*alone) << alone->error().localizedDescription().toStdString();
    expectSensible(**alone);

    // Waiting behind another render, the gantt and a flowchart go together.
    std::optional<Outcome> first, batched, flowchart;
    bridge.render(u"graph TD\n  W --> U"_qs, appearance, [&](Outcome result) { first = std::move(result); });
    bridge.render(gantt + u"\n"_qs, appearance, [&](Outcome result) { batched = std::move(result); });
    bridge.render(u"graph LR\n  X --> Y"_qs, appearance, [&](Outcome result) { flowchart = std::move(result); });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return first && batched && flowchart; }, waitLimit));
    ASSERT_TRUE(*batched) << batched->error().localizedDescription().toStdString();
    expectSensible(**batched);
    EXPECT_EQ((*batched)->size, (*alone)->size);
    ASSERT_TRUE(*flowchart);
    EXPECT_LT((*flowchart)->size.width(), 300) << "a flowchart keeps its own size";
    if (::testing::Test::HasFailure())
        (*alone)->image.save(QDir::tempPath() + u"/kelvo-gantt.png"_qs);
}

// A diagram taller than the column is drawn with the pixels it is shown
// with: the same picture as the one at two pixels a point of its whole size,
// scaled down, and that picture is what the bridge hands on.
TEST_F(DiagramPageTest, ADiagramLargerThanTheColumnIsDrawnAtTheSizeShown)
{
    QString code = u"graph TD\n"_qs;
    for (int index = 0; index < 14; ++index)
        code += u"  N%1[Step number %1] --> N%2[Step number %2]\n"_qs.arg(index).arg(index + 1);
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);

    // The page driven by hand, to take both pictures of one drawing.
    using Render::MessageKind;
    using Reply = std::optional<std::expected<QByteArray, RenderFailure>>;
    const auto ask = [&](MessageKind kind, std::uint32_t page, const QJsonObject& payload) {
        Reply reply;
        client->send(kind, page, payload, [&](std::expected<QByteArray, RenderFailure> answer) { reply = answer; });
        EXPECT_TRUE(KelvoTest::waitUntil([&] { return reply.has_value(); }, waitLimit));
        return reply.value_or(std::unexpected(RenderFailure{}));
    };
    const std::uint32_t page = client->makePageID();
    const QString folder = QFileInfo(Localized::url(u"Mermaid/mermaid.html"_qs).value_or(QString())).absolutePath();
    ASSERT_TRUE(ask(MessageKind::load, page, QJsonObject{{u"folder"_qs, folder}}));
    const auto drawn = ask(MessageKind::render, page,
                           QJsonObject{{u"arguments"_qs, QJsonObject{{u"code"_qs, code},
                                                                     {u"theme"_qs, appearance.theme()},
                                                                     {u"variables"_qs, appearance.variables()},
                                                                     {u"background"_qs, appearance.background()}}}});
    ASSERT_TRUE(drawn);
    const QSize size = DiagramBridge::size(QJsonDocument::fromJson(*drawn).object());
    ASSERT_GT(size.height(), MermaidDiagramProvider::maximumHeight) << "taller than the column shows";
    ASSERT_LE(size.height(), DiagramBridge::maximumSide);
    const QSize pixels = DiagramBridge::pictureSize(size, 2);
    ASSERT_LT(pixels.height(), size.height() * 2);
    const auto picture = [&](QSize side) {
        const auto png = ask(MessageKind::snapshot, page,
                             QJsonObject{{u"width"_qs, size.width()},
                                         {u"height"_qs, size.height()},
                                         {u"pixelWidth"_qs, side.width()},
                                         {u"pixelHeight"_qs, side.height()}});
        return png ? QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
    };
    const QImage whole = picture(size * 2);
    const QImage shown = picture(pixels);
    client->closePage(page);
    ASSERT_EQ(whole.size(), size * 2);
    ASSERT_EQ(shown.size(), pixels);

    // Against the whole picture scaled down, both seen in blocks of 4 by 4
    // pixels: the same boxes, lines and words where they were; text drawn
    // at the smaller size differs only within its strokes.
    const auto [mean, far] = differenceInBlocks(shown, whole, pixels / 4);
    EXPECT_LT(mean, 6.0) << "mean difference";
    EXPECT_LT(far, 0.01) << "blocks far off";
    EXPECT_GT(countNear(shown, QColor(0xAA, 0xCC, 0xEE)), 1000) << "the node fill";
    if (::testing::Test::HasFailure()) {
        shown.save(QDir::tempPath() + u"/kelvo-shown.png"_qs);
        whole.save(QDir::tempPath() + u"/kelvo-whole.png"_qs);
    }

    // The bridge hands on that picture, at two pixels a point of the size shown.
    const std::optional<QImage> rendered = draw(code, appearance);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), pixels);
    EXPECT_EQ(rendered->devicePixelRatio(), 2);
    EXPECT_EQ(rendered->convertToFormat(QImage::Format_RGB32), shown);
}

// The helper's script engine interprets the page's script (no machine
// code): every kind of diagram still draws, each in its own colours, the
// kinds after a tall C4 sheet too.
TEST_F(DiagramPageTest, EveryKindOfDiagramDraws)
{
    const QString sources[] = {
        u"flowchart LR\n  A[Hard] -->|Text| B(Round)\n  B --> C{Decision}"_qs,
        u"sequenceDiagram\n  Alice->>John: Hello John\n  John-->>Alice: Great!"_qs,
        u"classDiagram\n  Animal <|-- Duck\n  Animal : +int age\n  Duck : +swim()"_qs,
        u"stateDiagram-v2\n  [*] --> Still\n  Still --> Moving\n  Moving --> [*]"_qs,
        u"erDiagram\n  CUSTOMER ||--o{ ORDER : places"_qs,
        u"pie title Pets\n  \"Dogs\" : 386\n  \"Cats\" : 85"_qs,
        u"gitGraph\n  commit\n  branch develop\n  commit\n  checkout main\n  merge develop"_qs,
        u"journey\n  title My day\n  section Work\n    Make tea: 5: Me"_qs,
        u"C4Context\n  Person(customer, \"Customer\")\n  System(bank, \"Bank\")\n  Rel(customer, bank, \"Uses\")"_qs,
        u"mindmap\n  root((Plans))\n    Beds\n    Herbs"_qs,
        u"timeline\n  title Seasons\n  2025 : Sowing\n  2026 : Harvest"_qs,
        u"quadrantChart\n  title Reach\n  x-axis Low --> High\n  y-axis Low --> High\n  Mint: [0.3, 0.6]"_qs,
        u"gantt\n  dateFormat YYYY-MM-DD\n  section Build\n  Design :a1, 2026-01-01, 10d"_qs,
    };
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);
    std::vector<std::optional<std::optional<QImage>>> pictures(std::size(sources));
    for (std::size_t index = 0; index < std::size(sources); ++index)
        DiagramRenderer::image(sources[index], u"mermaid"_qs, appearance,
                               [&pictures, index](std::optional<QImage> picture) { pictures[index] = picture; });
    ASSERT_TRUE(KelvoTest::waitUntil(
        [&] { return std::all_of(pictures.cbegin(), pictures.cend(), [](const auto& one) { return one.has_value(); }); },
        waitLimit));
    for (std::size_t index = 0; index < std::size(sources); ++index) {
        SCOPED_TRACE(sources[index].section(u'\n', 0, 0).toStdString());
        ASSERT_TRUE(*pictures[index])
            << DiagramRenderer::cachedFailure(sources[index], u"mermaid"_qs, appearance).value_or(QString()).toStdString();
        const QImage& picture = **pictures[index];
        EXPECT_GT(picture.width(), 20);
        EXPECT_GT(picture.height(), 20);
        EXPECT_TRUE(near(picture.pixelColor(1, 1), QColor(0xFF, 0xEE, 0xDD))) << "the palette's background";
        EXPECT_GT(picture.width() * picture.height() / 4 - countNear(picture, QColor(0xFF, 0xEE, 0xDD)), 100)
            << "something drawn on it";
    }
}

// Mermaid draws `info` without a view box, as wide as its holder, which is
// no width at all: it is measured by what it draws, alone and in a batch,
// and the helper draws on (one that crashed would be started again, a
// second run).
TEST_F(DiagramPageTest, ADiagramWithoutAWidthOfItsOwnIsMeasuredByWhatItDraws)
{
    const DiagramAppearance appearance = DiagramAppearance::palette(palette);
    const QString info = u"info"_qs, flowchart = u"graph TD\n  A[Start] --> B[Finish]"_qs;
    using Outcome = std::expected<RenderedDiagram, DiagramError>;
    DiagramBridge bridge(HelperDiagramPage::factory(*client), bridgeClock);
    // The first goes alone; the two waiting behind it go together.
    std::optional<Outcome> alone, batched, beside;
    bridge.render(info, appearance, [&](Outcome result) { alone = std::move(result); });
    bridge.render(info + u"\n"_qs, appearance, [&](Outcome result) { batched = std::move(result); });
    bridge.render(flowchart, appearance, [&](Outcome result) { beside = std::move(result); });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return alone && batched && beside; }, waitLimit));
    EXPECT_EQ(client->generation(), 1u) << "the helper was started again";
    ASSERT_TRUE(*beside) << beside->error().localizedDescription().toStdString();
    EXPECT_GT(countNear((*beside)->image, QColor(0xAA, 0xCC, 0xEE)), 100) << "the flowchart's boxes";
    for (const std::optional<Outcome>* drawn : {&alone, &batched}) {
        SCOPED_TRACE(drawn == &alone ? "alone" : "in a batch");
        ASSERT_TRUE(**drawn) << (*drawn)->error().localizedDescription().toStdString();
        const RenderedDiagram& picture = ***drawn;
        // The version text, 32 pixels high, centred 100 pixels in.
        EXPECT_GE(picture.size.width(), 120);
        EXPECT_LE(picture.size.width(), 400);
        EXPECT_GE(picture.size.height(), 40);
        EXPECT_EQ(picture.image.size(), picture.size * 2);
        EXPECT_GT(
            picture.image.width() * picture.image.height() / 4 - countNear(picture.image, QColor(0xFF, 0xEE, 0xDD)), 50)
            << "the version drawn on the background";
    }
    EXPECT_EQ((*batched)->size, (*alone)->size);
}

// However small the size asked, the helper prints no sheet too small for
// the web engine: it draws the picture or says it could not.
TEST_F(DiagramPageTest, ASnapshotOfAPixelLeavesTheHelperRunning)
{
    const std::optional<QString> resource = Localized::url(u"Mermaid/mermaid.html"_qs);
    ASSERT_TRUE(resource);
    HelperDiagramPage page(*client, QFileInfo(*resource).absolutePath());
    std::optional<std::optional<DiagramError>> loaded;
    page.load([&](std::optional<DiagramError> error) { loaded = error; });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return loaded.has_value(); }, waitLimit));
    ASSERT_FALSE(*loaded);
    std::optional<std::expected<QString, DiagramError>> drawn;
    const DiagramAppearance light = DiagramAppearance::light();
    page.render(QJsonObject{{u"code"_qs, u"graph LR\n  X --> Y"_qs},
                            {u"theme"_qs, light.theme()},
                            {u"variables"_qs, light.variables()},
                            {u"background"_qs, light.background()}},
                [&](std::expected<QString, DiagramError> answer) { drawn = std::move(answer); });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return drawn.has_value(); }, waitLimit));
    ASSERT_TRUE(*drawn);
    bool ended = false;
    page.processEnded = [&] { ended = true; };
    for (const QSize size : {QSize(1, 1), QSize(1, 80), QSize(80, 1)}) {
        SCOPED_TRACE(QStringLiteral("%1 by %2").arg(size.width()).arg(size.height()).toStdString());
        std::optional<std::expected<DiagramPicture, DiagramError>> one;
        page.snapshot(size, DiagramBridge::pictureSize(size, 2),
                      [&](std::expected<DiagramPicture, DiagramError> picture) { one = std::move(picture); });
        ASSERT_TRUE(KelvoTest::waitUntil([&] { return one || ended; }, waitLimit));
        ASSERT_FALSE(ended) << "the helper ended";
        std::optional<std::expected<std::vector<DiagramPicture>, DiagramError>> many;
        page.snapshotMany({size}, {DiagramBridge::pictureSize(size, 2)},
                          [&](auto pictures) { many = std::move(pictures); });
        ASSERT_TRUE(KelvoTest::waitUntil([&] { return many || ended; }, waitLimit));
        ASSERT_FALSE(ended) << "the helper ended";
        if (*one) {
            EXPECT_EQ((*one)->image.size(), DiagramBridge::pictureSize(size, 2));
        }
        if (*many) {
            EXPECT_EQ((*many)->at(0).image.size(), DiagramBridge::pictureSize(size, 2));
        }
    }
    EXPECT_EQ(client->generation(), 1u) << "the helper was started again";
}

TEST_F(DiagramPageTest, SyntaxErrorGivesThePageMessageAndTheNotification)
{
    QSignalSpy failures(&DiagramNotifier::instance(), &DiagramNotifier::diagramDidFail);
    const QString code = u"graph TD\n  A[Start --> (("_qs;
    EXPECT_FALSE(draw(code, DiagramAppearance::light()));
    const std::optional<QString> message
        = DiagramRenderer::cachedFailure(code, u"mermaid"_qs, DiagramAppearance::light());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->contains(u"error", Qt::CaseInsensitive)) << message->toStdString();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), *message);
    // The page is still usable.
    EXPECT_TRUE(draw(u"graph LR\n  X --> Y"_qs, DiagramAppearance::light()));
}

TEST_F(DiagramPageTest, AHelperThatEndsFailsTheRenderInFlightAndIsStartedAgain)
{
    ASSERT_TRUE(draw(u"graph LR\n  warm --> up"_qs, DiagramAppearance::dark()));
    const qint64 first = client->processID();
    ASSERT_TRUE(processExists(first));

    // Killed while drawing: that render fails with the message the note shows.
    const QString killed = u"graph LR\n  killed --> render"_qs;
    EXPECT_FALSE(draw(killed, DiagramAppearance::dark(), [first] { ::kill(pid_t(first), SIGKILL); }));
    EXPECT_EQ(DiagramRenderer::cachedFailure(killed, u"mermaid"_qs, DiagramAppearance::dark()),
              u"The diagram could not be drawn.");
    EXPECT_TRUE(DiagramRenderer::isRendererFailure(killed, u"mermaid"_qs, DiagramAppearance::dark()));

    EXPECT_TRUE(draw(u"graph LR\n  after --> restart"_qs, DiagramAppearance::dark()));
    EXPECT_NE(client->processID(), first);
    EXPECT_EQ(client->generation(), 2u);
}

// A helper that stops answering: the render times out with its own message,
// the helper does not confirm dropping the page either and is ended, and the
// next diagram draws in a new one.
TEST_F(DiagramPageTest, AHungHelperTimesOutAndIsReplaced)
{
    auto manual = std::make_shared<Platform::ManualScheduler>();
    bridgeClock = manual;
    clientClock = manual;
    qputenv("KELVO_RENDER_TEST_REQUESTS", "1");
    start();
    ASSERT_TRUE(draw(u"graph LR\n  warm --> up"_qs, DiagramAppearance::light()));
    const qint64 hung = client->processID();

    const QString code = u"graph LR\n  %% kelvo-render:hang\n  A --> B"_qs;
    std::optional<QImage> result;
    bool answered = false;
    DiagramRenderer::image(code, u"mermaid"_qs, DiagramAppearance::light(), [&](std::optional<QImage> picture) {
        result = picture;
        answered = true;
    });
    // Nothing comes back from a hung helper, however long we listen.
    EXPECT_FALSE(KelvoTest::waitUntil([&] { return answered; }, 1500));
    EXPECT_EQ(client->inFlight(), 1u);
    manual->advance(Platform::Scheduler::seconds(DiagramBridge::timeout));
    ASSERT_TRUE(answered);
    EXPECT_FALSE(result);
    EXPECT_EQ(DiagramRenderer::cachedFailure(code, u"mermaid"_qs, DiagramAppearance::light()),
              u"The diagram took too long to draw.");
    EXPECT_TRUE(client->isRunning()) << "only the page is given up at first";
    manual->advance(Platform::Scheduler::seconds(RenderClient::confirmTime));
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return !processExists(hung); }, 5000)) << "the hung helper is ended";

    EXPECT_TRUE(draw(u"graph LR\n  next --> one"_qs, DiagramAppearance::light()));
    EXPECT_NE(client->processID(), hung);
    qunsetenv("KELVO_RENDER_TEST_REQUESTS");
}

// A diagram that never finishes drawing times out alone: its page is
// dropped, while an export page in the same helper lays out and prints, and
// the next diagram draws in the same helper.
TEST_F(DiagramPageTest, ADiagramThatNeverFinishesTimesOutAloneBesideAnExport)
{
    auto manual = std::make_shared<Platform::ManualScheduler>();
    bridgeClock = manual;
    qputenv("KELVO_RENDER_TEST_REQUESTS", "1");
    start();
    ASSERT_TRUE(draw(u"graph LR\n  warm --> up"_qs, DiagramAppearance::light()));
    const qint64 helper = client->processID();

    const QString code = u"graph LR\n  %% kelvo-render:busy\n  A --> B"_qs;
    std::optional<std::optional<QImage>> answer;
    DiagramRenderer::image(code, u"mermaid"_qs, DiagramAppearance::light(),
                           [&](std::optional<QImage> picture) { answer = picture; });
    // The export page beside it, as the paper road asks for it.
    using Render::MessageKind;
    const std::uint32_t paper = client->makePageID();
    std::optional<std::expected<QByteArray, RenderFailure>> laidOut;
    client->send(MessageKind::paper, paper,
                 QJsonObject{{u"html"_qs, u"<!doctype html><p>Words beside the diagram</p>"_qs},
                             {u"width"_qs, 400},
                             {u"height"_qs, 300},
                             {u"settle"_qs, QString()},
                             {u"pause"_qs, 0},
                             {u"measure"_qs, u"document.body.textContent"_qs}},
                 [&](std::expected<QByteArray, RenderFailure> reply) { laidOut = reply; });
    manual->advance(Platform::Scheduler::seconds(DiagramBridge::timeout));
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(DiagramRenderer::cachedFailure(code, u"mermaid"_qs, DiagramAppearance::light()),
              u"The diagram took too long to draw.");

    ASSERT_TRUE(KelvoTest::waitUntil([&] { return laidOut.has_value(); }, waitLimit));
    ASSERT_TRUE(*laidOut) << laidOut->error().text.toStdString();
    EXPECT_TRUE(laidOut->value().contains("Words beside the diagram")) << laidOut->value().toStdString();
    std::optional<std::expected<QByteArray, RenderFailure>> printed;
    client->send(MessageKind::capture, paper,
                 QJsonObject{{u"x"_qs, 0}, {u"y"_qs, 0}, {u"width"_qs, 400}, {u"height"_qs, 300}, {u"pause"_qs, 0}},
                 [&](std::expected<QByteArray, RenderFailure> reply) { printed = reply; });
    ASSERT_TRUE(KelvoTest::waitUntil([&] { return printed.has_value(); }, waitLimit));
    ASSERT_TRUE(*printed) << printed->error().text.toStdString();
    EXPECT_TRUE(printed->value().startsWith("%PDF"));
    client->closePage(paper);

    EXPECT_TRUE(draw(u"graph LR\n  next --> one"_qs, DiagramAppearance::light()));
    EXPECT_EQ(client->processID(), helper);
    EXPECT_EQ(client->generation(), 1u);
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return client->inFlight() == 0; }, waitLimit))
        << "the helper confirmed dropping the diagram's page";
    qunsetenv("KELVO_RENDER_TEST_REQUESTS");
}

// Let go after a time without requests, longer while it holds the diagram
// page (Mermaid loaded); the next diagram starts it again.
TEST_F(DiagramPageTest, AnIdleHelperIsLetGoAndStartedAgainOnNeed)
{
    auto manual = std::make_shared<Platform::ManualScheduler>();
    clientClock = manual;
    start();
    ASSERT_TRUE(draw(u"graph LR\n  first --> one"_qs, DiagramAppearance::light()));
    const qint64 first = client->processID();
    manual->advance(Platform::Scheduler::seconds(RenderClient::idleTime));
    EXPECT_TRUE(client->isRunning()) << "the diagram page is kept past a minute";
    manual->advance(Platform::Scheduler::seconds(RenderClient::heldIdleTime - RenderClient::idleTime - 1));
    EXPECT_TRUE(client->isRunning());
    manual->advance(Platform::Scheduler::seconds(1));
    EXPECT_FALSE(client->isRunning());
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return !processExists(first); }, 10000)) << "it ends on its own";
    EXPECT_EQ(DiagramRenderer::bridge().page(), nullptr) << "its page went with it";

    EXPECT_TRUE(draw(u"graph LR\n  second --> one"_qs, DiagramAppearance::light()));
    EXPECT_TRUE(client->isRunning());
    EXPECT_NE(client->processID(), first);
}

// The helper ends with Kelvo even when Kelvo is killed and its end of the
// channel stays open elsewhere: the parent's death alone ends it.
TEST(RenderHelperTest, EndsWhenItsParentDies)
{
    QProcess shell;
    // The helper reads the shell's input, which this test keeps open.
    shell.start(u"/bin/sh"_qs, {u"-c"_qs, u"\"$0\" 0<&0 & echo $!; wait"_qs, RenderClient::defaultProgram()});
    ASSERT_TRUE(shell.waitForStarted());
    ASSERT_TRUE(shell.waitForReadyRead(10000));
    const qint64 helper = shell.readLine().trimmed().toLongLong();
    ASSERT_TRUE(processExists(helper));
    ::kill(pid_t(shell.processId()), SIGKILL);
    shell.waitForFinished();
    const bool ended = KelvoTest::waitUntil([&] { return !processExists(helper); }, 20000);
    EXPECT_TRUE(ended);
    if (!ended)
        ::kill(pid_t(helper), SIGKILL);
}
