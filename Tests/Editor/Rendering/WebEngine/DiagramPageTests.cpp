// The real diagram page in the web engine (ctest label "webengine").

#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/WebDiagramPage.h>

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace Editor;

namespace {

// The web engine starts a process and loads Mermaid; generous but bounded.
constexpr int waitLimit = 60000; // milliseconds

const DiagramPalette palette{false,          u"#FFEEDD"_qs, u"#102030"_qs, u"#405060"_qs, u"#AACCEE"_qs,
                             u"#203040"_qs, u"#304050"_qs, u"#E0E0C0"_qs, u"#FF8800"_qs};

class DiagramPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DiagramRenderer::setBridge(std::make_unique<DiagramBridge>(WebDiagramPage::factory(), Platform::mainScheduler()));
    }
    void TearDown() override { DiagramRenderer::setBridge(nullptr); }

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
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, waitLimit)) << "no answer";
        return result;
    }
};

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 && std::abs(a.blue() - b.blue()) <= 6;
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
    ASSERT_TRUE(picture) << DiagramRenderer::cachedFailure(code, u"mermaid"_qs, appearance).value_or(QString()).toStdString();
    const std::optional<QString> svg = DiagramRenderer::cachedSVG(code, u"mermaid"_qs, appearance);
    ASSERT_TRUE(svg);
    EXPECT_TRUE(svg->startsWith(u"<svg")) << svg->left(80).toStdString();
    EXPECT_TRUE(svg->contains(u"Start"));

    EXPECT_EQ(picture->devicePixelRatio(), 2);
    const QSizeF size = picture->deviceIndependentSize();
    EXPECT_GT(size.width(), 40);
    EXPECT_GT(size.height(), 80); // two boxes above each other
    EXPECT_EQ(picture->width(), qRound(size.width() * 2));
    EXPECT_TRUE(near(picture->pixelColor(1, 1), QColor(0xFF, 0xEE, 0xDD))) << picture->pixelColor(1, 1).name().toStdString();
    EXPECT_GT(countNear(*picture, QColor(0xAA, 0xCC, 0xEE)), 100) << "the node fill";
    if (::testing::Test::HasFailure())
        picture->save(QDir::tempPath() + u"/kelvo-diagram.png"_qs);
}

TEST_F(DiagramPageTest, SyntaxErrorGivesThePageMessageAndTheNotification)
{
    QSignalSpy failures(&DiagramNotifier::instance(), &DiagramNotifier::diagramDidFail);
    const QString code = u"graph TD\n  A[Start --> (("_qs;
    EXPECT_FALSE(draw(code, DiagramAppearance::light()));
    const std::optional<QString> message = DiagramRenderer::cachedFailure(code, u"mermaid"_qs, DiagramAppearance::light());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->contains(u"error", Qt::CaseInsensitive)) << message->toStdString();
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), *message);
    // The page is still usable.
    EXPECT_TRUE(draw(u"graph LR\n  X --> Y"_qs, DiagramAppearance::light()));
}

TEST_F(DiagramPageTest, KilledRenderProcessFailsThatRenderAndTheNextOneDraws)
{
    ASSERT_TRUE(draw(u"graph LR\n  warm --> up"_qs, DiagramAppearance::dark()));
    auto* page = dynamic_cast<WebDiagramPage*>(DiagramRenderer::bridge().page());
    ASSERT_NE(page, nullptr);
    const qint64 pid = page->renderProcessPid();
    ASSERT_GT(pid, 0);

    const QString killed = u"graph LR\n  killed --> render"_qs;
    EXPECT_FALSE(draw(killed, DiagramAppearance::dark(), [pid] { ::kill(pid_t(pid), SIGKILL); }));
    EXPECT_EQ(DiagramRenderer::cachedFailure(killed, u"mermaid"_qs, DiagramAppearance::dark()),
              u"The diagram renderer stopped.");

    EXPECT_TRUE(draw(u"graph LR\n  after --> restart"_qs, DiagramAppearance::dark()));
}
