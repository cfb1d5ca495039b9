/*
 * Exercises the path of a diagram from its Mermaid source to a cached picture: palette and
 * appearance become page arguments, a bridge hands renders to a page, and the renderer caches what
 * comes back for the provider to show. Fake pages take the place of a real one and a manual clock
 * the place of time, so answers, time-outs and process ends happen just when a test brings them
 * about. The renderer is reached through static functions and the pixel ratio is static too, so
 * tests that install a bridge or fix a ratio must undo it before they end.
 */
#include "Support/Waiting.h"

#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/EditorServices.h>
#include <Editor/Rendering/HelperDiagramPage.h>
#include <Editor/Rendering/MermaidDiagramProvider.h>
#include <Editor/Rendering/RenderClient.h>

#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QScopeGuard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace Editor;

namespace {

// The dark flag comes first, then eight colours of which no two are alike, so a key or theme
// variable filled from the wrong field shows up as a wrong value.
DiagramPalette samplePalette()
{
    return DiagramPalette{false,         u"#FFFFFF"_qs, u"#111111"_qs, u"#222222"_qs, u"#333333"_qs,
                          u"#444444"_qs, u"#555555"_qs, u"#666666"_qs, u"#777777"_qs};
}

// A page that answers what the test tells it to, and records what it was asked.
struct FakePageLog {
    int pagesMade = 0;
    int loads = 0;
    std::vector<QJsonObject> renders;
    // The diagram's own size as it reaches the page, before the fit to the column and the ratio:
    // an answer 6000 wide arrives here as 4000.
    std::vector<QSize> snapshots;
    std::vector<QSize> pixels; // asked for with each snapshot
    // The answer text to give; none leaves the render hanging.
    std::optional<QString> answer = QStringLiteral(R"({"svg":"<svg/>","width":120.4,"height":0.2})");
    std::function<void()> endProcess; // set by the live page
};

// Stands in for a page that draws one diagram at a time. Each call answers before it returns, so a
// request to the renderer runs through load, render and snapshot to its result in one go, unless
// the answer is withheld.
class FakePage final : public DiagramPage {
public:
    explicit FakePage(std::shared_ptr<FakePageLog> log)
        : m_log(std::move(log))
    {
        ++m_log->pagesMade;
        // The callback holds this page's address while the log outlives the page, so the
        // destructor has to clear it. That also means an old page must be gone before its
        // successor is made, or it would clear the successor's callback.
        m_log->endProcess = [this] { processEnded(); };
    }
    ~FakePage() override { m_log->endProcess = nullptr; }
    void load(std::function<void(std::optional<DiagramError>)> done) override
    {
        ++m_log->loads;
        done(std::nullopt);
    }
    void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done) override
    {
        m_log->renders.push_back(arguments);
        // Without an answer the callback is dropped, and the request can then end only through the
        // time-out or through processEnded().
        if (m_log->answer)
            done(*m_log->answer);
    }
    void snapshot(QSize size, QSize pixels,
                  std::function<void(std::expected<DiagramPicture, DiagramError>)> done) override
    {
        m_log->snapshots.push_back(size);
        m_log->pixels.push_back(pixels);
        // The image has the pixels asked for but still a device pixel ratio of 1. The tests expect
        // the requested ratio on the result, so the code that asked has to set it.
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(Qt::white);
        done(image);
    }

private:
    std::shared_ptr<FakePageLog> m_log;
};

// Gives each test a fresh log, clock and bridge. The log is shared with the page factory, so its
// counts run on across pages when a failed one is replaced.
class DiagramRendererTest : public ::testing::Test {
protected:
    std::shared_ptr<FakePageLog> log = std::make_shared<FakePageLog>();
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    const DiagramAppearance appearance = DiagramAppearance::light();

    void SetUp() override
    {
        // A fixed ratio keeps the expected pixel counts independent of the screens of the machine
        // that runs the tests.
        DiagramBridge::setPixelRatio(2);
        // The factory copies the shared pointer to the log rather than capturing the fixture, so
        // it does not depend on the fixture's lifetime. With the manual clock a time-out happens
        // only when a test advances it.
        DiagramRenderer::setBridge(
            std::make_unique<DiagramBridge>([log = log] { return std::make_unique<FakePage>(log); }, clock));
    }
    void TearDown() override
    {
        // The bridge is static state and would carry this test's log and clock into the next one.
        // A ratio of 0 lifts the fixed value, so that the screens decide again.
        DiagramRenderer::setBridge(nullptr);
        DiagramBridge::setPixelRatio(0);
    }

    // Asks for a picture directly and returns it, or nothing when drawing failed. The callback
    // writes to locals by reference, so this may be used only where the outcome arrives before
    // image() returns, not while the page withholds its answer.
    std::optional<QImage> drawNow(const QString& code)
    {
        std::optional<QImage> result;
        bool answered = false;
        DiagramRenderer::image(code, u"mermaid"_qs, appearance, [&](std::optional<QImage> picture) {
            result = picture;
            answered = true;
        });
        EXPECT_TRUE(answered);
        return result;
    }
};

} // namespace

// The key is "l" or "d" for the dark flag and then seven of the eight colours. #222222, the
// secondary text, is missing from it, so two palettes that differ only there share a key.
TEST(DiagramPaletteTest, KeyLeavesOutTheSecondaryText)
{
    DiagramPalette palette = samplePalette();
    EXPECT_EQ(palette.key(), u"l:#FFFFFF:#111111:#333333:#444444:#555555:#666666:#777777");
    DiagramPalette other = palette;
    other.secondaryText = u"#ABCDEF"_qs;
    EXPECT_EQ(other.key(), palette.key());
    other.isDark = true;
    EXPECT_TRUE(other.key().startsWith(u"d:"));
    // The flag is passed on as the text "true" or "false", because the theme variables are a map
    // of strings.
    EXPECT_EQ(other.themeVariables().at(u"darkMode"_qs), u"true");
    EXPECT_EQ(palette.themeVariables().at(u"darkMode"_qs), u"false");
}

// The count catches a variable that is added or dropped, the samples one that takes its colour
// from the wrong field. Several variables share a colour: gridColor and pie4 are both #444444.
TEST(DiagramPaletteTest, SeventyOneThemeVariables)
{
    const std::map<QString, QString> variables = samplePalette().themeVariables();
    EXPECT_EQ(variables.size(), 71u);
    const std::pair<const char16_t*, const char16_t*> samples[] = {
        {u"background", u"#FFFFFF"},
        {u"primaryColor", u"#333333"},
        {u"primaryTextColor", u"#111111"},
        {u"secondaryTextColor", u"#222222"},
        {u"tertiaryColor", u"#666666"},
        {u"lineColor", u"#555555"},
        {u"activationBorderColor", u"#777777"},
        {u"sequenceNumberColor", u"#FFFFFF"},
        {u"gridColor", u"#444444"},
        {u"pie4", u"#444444"},
        {u"pieStrokeColor", u"#FFFFFF"},
        {u"git2", u"#777777"},
        {u"gitBranchLabel3", u"#111111"},
        {u"critBkgColor", u"#777777"},
        {u"cScale1", u"#666666"},
    };
    // at() throws for a name that is missing, so a renamed variable fails the test instead of
    // comparing as an empty string.
    for (const auto& [name, colour] : samples)
        EXPECT_EQ(variables.at(QString::fromUtf16(name)), QString::fromUtf16(colour))
            << QString::fromUtf16(name).toStdString();
}

// The light and dark appearances name a built-in theme and send no variables. A palette uses the
// "base" theme with its 71 variables, and its key is the appearance's key.
TEST(DiagramPaletteTest, AppearanceArguments)
{
    EXPECT_EQ(DiagramAppearance::light().theme(), u"default");
    EXPECT_EQ(DiagramAppearance::light().background(), u"#FFFFFF");
    EXPECT_TRUE(DiagramAppearance::light().variables().isEmpty());
    EXPECT_EQ(DiagramAppearance::dark().theme(), u"dark");
    EXPECT_EQ(DiagramAppearance::dark().background(), u"#333333");
    EXPECT_TRUE(DiagramAppearance::dark().variables().isEmpty());
    const DiagramAppearance themed = DiagramAppearance::palette(samplePalette());
    EXPECT_EQ(themed.theme(), u"base");
    EXPECT_EQ(themed.variables().size(), 71);
    EXPECT_EQ(themed.key(), samplePalette().key());
}

TEST(DiagramBridgeTest, SizeOfTheAnswer)
{
    struct Case {
        const char* answer;
        QSize size;
    };
    // Sides are rounded, with halves going up, so 10.5 by 2.5 gives 11 by 3. A side that is absent
    // or not a number falls back to 400 wide or 200 high, and the text "9" counts as not a number.
    // The result is at least 1 a side: 0.2 rounds to 0 and is raised to 1, as is -5.
    const Case cases[] = {
        {R"({"width":120.4,"height":0.2})", {120, 1}},
        {R"({"width":10.5,"height":2.5})", {11, 3}},
        {R"({"width":80})", {80, 200}},
        {R"({"height":30})", {400, 30}},
        {R"({"width":"9","height":null})", {400, 200}},
        {R"({"width":-5,"height":0})", {1, 1}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(DiagramBridge::size(QJsonDocument::fromJson(item.answer).object()), item.size) << item.answer;
}

// The ratio's pixels a point of the size the editor shows: a diagram that
// fits the column keeps them for its own size, a larger one gets no more
// pixels than its fitted size needs.
TEST(DiagramBridgeTest, PictureSizeIsTheRatiosPixelsAPointOfTheSizeShown)
{
    struct Case {
        QSize size;
        int ratio;
        QSize pixels;
    };
    // 6000 by 300 is first cut to 4000 by 300, then scaled by 640/4000 to 640 by 48, which at
    // ratio 2 is 1280 by 96. The height is limited to 520 points: 1113 by 2967 becomes 195 by 520.
    // Rounding comes before the ratio is applied: 700 by 30 fits at 27.4 points high, taken as 27,
    // so 54 pixels and not 55.
    const Case cases[] = {
        {{30, 20}, 2, {60, 40}},        {{640, 520}, 2, {1280, 1040}}, {{6000, 300}, 2, {1280, 96}},
        {{1113, 2967}, 2, {390, 1040}}, {{700, 30}, 2, {1280, 54}},    {{4000, 4000}, 2, {1040, 1040}},
        {{30, 20}, 1, {30, 20}},        {{640, 520}, 1, {640, 520}},   {{6000, 300}, 1, {640, 48}},
        {{1113, 2967}, 1, {195, 520}},  {{1, 1}, 1, {1, 1}},
    };
    for (const auto& [size, ratio, pixels] : cases) {
        EXPECT_EQ(DiagramBridge::pictureSize(size, ratio), pixels)
            << size.width() << "x" << size.height() << " at " << ratio;
        // Ties the pixels to the size the provider shows, so that neither calculation can change
        // without the other. The cap cuts each side on its own: 6000 by 300 becomes 4000 by 300,
        // not a scaled 4000 by 200.
        const QSizeF shown = MermaidDiagramProvider::fitted(QSizeF(std::min(size.width(), DiagramBridge::maximumSide),
                                                                   std::min(size.height(), DiagramBridge::maximumSide)),
                                                            EditorServiceFactory::diagramWidth);
        EXPECT_EQ(QSizeF(pixels) / ratio, shown) << "the picture is shown at the ratio's pixels a point";
    }
}

// The offscreen screen has one pixel a point: pictures are drawn at one,
// unless a ratio is fixed.
TEST(DiagramBridgeTest, PixelRatioFollowsTheScreens)
{
    // The screens are read through the application object, so without one the rest would mean
    // nothing.
    ASSERT_TRUE(qGuiApp);
    // Starting at 1 gives a sensible expectation even when there are no screens. The expected
    // ratio is only ever 1 or 2: a largest screen ratio of 1.25 also asks for 2.
    double largest = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        largest = std::max(largest, screen->devicePixelRatio());
    EXPECT_EQ(DiagramBridge::pixelRatio(), largest > 1 ? 2 : 1);
    DiagramBridge::setPixelRatio(2);
    EXPECT_EQ(DiagramBridge::pixelRatio(), 2);
    DiagramBridge::setPixelRatio(0);
    EXPECT_EQ(DiagramBridge::pixelRatio(), largest > 1 ? 2 : 1);
}

// A picture asked for at one ratio is drawn with that ratio's pixels and
// shown at the same size as at another; a change of ratio draws anew rather
// than show the other ratio's picture.
TEST_F(DiagramRendererTest, EachRatioGetsItsOwnPictureShownAtTheSameSize)
{
    // 300 by 100 fits the column, so no scaling hides the effect of the ratio: 600 by 200 pixels
    // at 2, and 300 by 100 at 1.
    log->answer = QStringLiteral(R"({"svg":"<svg/>","width":300,"height":100})");
    const std::optional<QImage> sharp = drawNow(u"graph TD; A-->B"_qs);
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->size(), QSize(600, 200));
    EXPECT_EQ(sharp->devicePixelRatio(), 2);

    DiagramBridge::setPixelRatio(1);
    // The picture drawn at ratio 2 must not be found at ratio 1, or a change of ratio would go on
    // showing pixels meant for the other one.
    EXPECT_FALSE(DiagramRenderer::cachedImage(u"graph TD; A-->B"_qs, u"mermaid"_qs, appearance));
    const std::optional<QImage> plain = drawNow(u"graph TD; A-->B"_qs);
    ASSERT_TRUE(plain);
    EXPECT_EQ(log->renders.size(), 2u);
    EXPECT_EQ(log->pixels.back(), QSize(300, 100));
    EXPECT_EQ(plain->size(), QSize(300, 100));
    EXPECT_EQ(plain->devicePixelRatio(), 1);
    EXPECT_EQ(plain->deviceIndependentSize(), sharp->deviceIndependentSize());

    // The provider answers at once here because its appearance matches the one drawn above. Its
    // size is in points, so it would be the same at either ratio.
    MermaidDiagramProvider provider(640, [] { return DiagramAppearance::light(); });
    const auto shown = provider.render(u"graph TD; A-->B"_qs, u"mermaid"_qs);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size, QSizeF(300, 100));
    DiagramBridge::setPixelRatio(2);
    // Back at ratio 2 the first picture is still there: drawing at 1 added a picture and did not
    // replace it.
    EXPECT_EQ(DiagramRenderer::cachedImage(u"graph TD; A-->B"_qs, u"mermaid"_qs, appearance)->devicePixelRatio(), 2);
}

TEST_F(DiagramRendererTest, TwoSchedulesStartOneRenderAndAnnounceIt)
{
    log->answer.reset(); // the page keeps the render in flight
    // The spy has to exist before anything is scheduled, since it counts only what is emitted
    // after it is connected.
    QSignalSpy ready(&MarkdownEngine::AttachmentReadyNotifier::instance(),
                     &MarkdownEngine::AttachmentReadyNotifier::attachmentReady);
    DiagramRenderer::schedule(u"graph TD; A-->B"_qs, u"mermaid"_qs, appearance);
    // The first render is still in flight, so the same code, language and appearance must not
    // reach the page a second time.
    DiagramRenderer::schedule(u"graph TD; A-->B"_qs, u"mermaid"_qs, appearance);
    EXPECT_EQ(log->renders.size(), 1u);
    EXPECT_TRUE(DiagramRenderer::isScheduled(u"graph TD; A-->B"_qs, u"mermaid"_qs, appearance));
    EXPECT_EQ(log->renders[0].value(u"code").toString(), u"graph TD; A-->B");
    EXPECT_EQ(log->renders[0].value(u"theme").toString(), u"default");
    EXPECT_EQ(log->renders[0].value(u"background").toString(), u"#FFFFFF");

    // The same source under another appearance is another diagram.
    log->answer = QStringLiteral(R"({"svg":"<svg/>","width":100,"height":50})");
    // This one waits behind the render in flight, as the page draws one at a time. The answer is
    // set before the clock moves because the dark render starts, and is answered, as soon as the
    // light one times out.
    DiagramRenderer::schedule(u"graph TD; A-->B"_qs, u"mermaid"_qs, DiagramAppearance::dark());
    clock->advance(Platform::Scheduler::seconds(DiagramBridge::timeout + 1)); // the first one times out
    // Lets the event loop run, so that announcements delivered through it are counted as well.
    ready.wait(0);
    EXPECT_EQ(log->renders.size(), 2u);
    EXPECT_TRUE(DiagramRenderer::cachedImage(u"graph TD; A-->B"_qs, u"mermaid"_qs, DiagramAppearance::dark()));
    EXPECT_FALSE(DiagramRenderer::isScheduled(u"graph TD; A-->B"_qs, u"mermaid"_qs, appearance));
    // Announced twice: the timed-out diagram's error box, then the picture.
    EXPECT_EQ(ready.count(), 2);
}

// Scheduling happens again and again as a note is shown, so a source known to be faulty is left
// alone there. A direct render tries it anyway, and its success clears the failure.
TEST_F(DiagramRendererTest, AFailureIsNotRescheduledUntilADirectRenderSucceeds)
{
    QSignalSpy failures(&DiagramNotifier::instance(), &DiagramNotifier::diagramDidFail);
    const QString code = u"graph TD; A--"_qs;
    log->answer = QStringLiteral(R"({"error":"Parse error on line 1"})");
    DiagramRenderer::schedule(code, u"mermaid"_qs, appearance);
    // The page answers at once, so the failure is already cached when schedule() returns.
    EXPECT_EQ(DiagramRenderer::cachedFailure(code, u"mermaid"_qs, appearance), u"Parse error on line 1");
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(), u"Parse error on line 1");

    DiagramRenderer::schedule(code, u"mermaid"_qs, appearance);
    // Still one render: the cached failure stopped the second schedule before it reached the page.
    EXPECT_EQ(log->renders.size(), 1u);

    log->answer = QStringLiteral(R"({"svg":"<svg/>","width":10,"height":10})");
    EXPECT_TRUE(drawNow(code));
    EXPECT_EQ(log->renders.size(), 2u);
    EXPECT_FALSE(DiagramRenderer::cachedFailure(code, u"mermaid"_qs, appearance));
    EXPECT_EQ(DiagramRenderer::cachedSVG(code, u"mermaid"_qs, appearance), u"<svg/>");
}

// What does not parse as a JSON object, an array included, counts as no answer. An object without
// an svg counts as an answer in which nothing was drawn.
TEST_F(DiagramRendererTest, AnswersThatAreNotDiagrams)
{
    struct Case {
        const char* answer;
        const char16_t* message;
    };
    const Case cases[] = {
        {"", u"Mermaid returned nothing."},
        {"not json", u"Mermaid returned nothing."},
        {"[1,2]", u"Mermaid returned nothing."},
        {R"({"width":3})", u"No diagram was drawn."},
    };
    int index = 0;
    for (const Case& item : cases) {
        log->answer = QString::fromUtf8(item.answer);
        // A code of its own for each case, "graph 0" onwards, so that the failure read back below
        // cannot be one cached by an earlier case.
        const QString code = u"graph "_qs + QString::number(index++);
        EXPECT_FALSE(drawNow(code));
        EXPECT_EQ(DiagramRenderer::cachedFailure(code, u"mermaid"_qs, appearance), QString::fromUtf16(item.message));
    }
}

TEST_F(DiagramRendererTest, WideDiagramsAreCappedAndFitted)
{
    log->answer = QStringLiteral(R"({"svg":"<svg/>","width":6000,"height":300})");
    const std::optional<QImage> picture = drawNow(u"wide"_qs);
    ASSERT_TRUE(picture);
    // The page is asked for the capped width of 4000, while the picture has the pixels of the
    // fitted size: 640 points at ratio 2 make 1280.
    EXPECT_EQ(log->snapshots.back(), QSize(4000, 300));
    EXPECT_EQ(picture->width(), 1280) << "two pixels a point of the size shown";
    EXPECT_EQ(picture->devicePixelRatio(), 2);
    EXPECT_EQ(DiagramRenderer::cachedSVG(u"wide"_qs, u"mermaid"_qs, appearance), u"<svg/>");

    MermaidDiagramProvider provider(640, [] { return DiagramAppearance::light(); });
    const auto shown = provider.render(u"wide"_qs, u"mermaid"_qs);
    ASSERT_TRUE(shown);
    // The height follows from the capped size: 300 times 640/4000 is 48. The uncapped 6000 would
    // have given 32.
    EXPECT_EQ(shown->size, QSizeF(640, 48));
    // Here the height is the limit: 1040 is halved to 520, and the width is halved with it to keep
    // the shape.
    EXPECT_EQ(MermaidDiagramProvider::fitted(QSizeF(300, 1040), 640), QSizeF(150, 520));
    EXPECT_EQ(MermaidDiagramProvider::fitted(QSizeF(300, 100), 640), QSizeF(300, 100)); // never enlarged
    // A size with an empty side comes back unchanged, as there is no shape to scale.
    EXPECT_EQ(MermaidDiagramProvider::fitted(QSizeF(0, 100), 640), QSizeF(0, 100));
}

// The provider does not wait for a drawing. It returns nothing and leaves a render running, and
// asking again meanwhile starts no second one.
TEST_F(DiagramRendererTest, ProviderAnswersNothingFirstThenThePicture)
{
    log->answer.reset();
    MermaidDiagramProvider provider(640, [] { return DiagramAppearance::light(); });
    EXPECT_FALSE(provider.render(u"graph LR; X-->Y"_qs, u"mermaid"_qs));
    EXPECT_FALSE(provider.render(u"graph LR; X-->Y"_qs, u"mermaid"_qs));
    EXPECT_EQ(log->renders.size(), 1u);
}

// A render that never answers, or whose page process ends, fails; the lock
// is released and the next render makes a fresh page.
TEST_F(DiagramRendererTest, HungOrDeadRendersFailAndTheNextOneUsesAFreshPage)
{
    log->answer.reset();
    std::vector<std::optional<QImage>> results;
    // Both are asked for at once, but only "hangs" goes to the page. The other stays queued until
    // that render has ended.
    for (const char16_t* code : {u"hangs", u"waits behind it"})
        DiagramRenderer::image(QString::fromUtf16(code), u"mermaid"_qs, appearance,
                               [&](std::optional<QImage> picture) { results.push_back(picture); });
    // One second short of the limit nothing has failed yet; the next second reaches it exactly.
    clock->advance(Platform::Scheduler::seconds(DiagramBridge::timeout - 1));
    EXPECT_TRUE(results.empty());
    clock->advance(Platform::Scheduler::seconds(1));
    // Only the first has failed, though both were asked for at the same moment: the time spent in
    // the queue does not count towards the second one's limit.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(DiagramRenderer::cachedFailure(u"hangs"_qs, u"mermaid"_qs, appearance),
              u"The diagram took too long to draw.");
    // The page that hung is not used again. The waiting render went to a second page within the
    // same advance of the clock.
    EXPECT_EQ(log->pagesMade, 2);
    EXPECT_EQ(log->renders.size(), 2u);

    // A picture asked for directly gets its failure the first time the process ends. The second
    // try in the next test is for scheduled ones.
    log->endProcess();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(DiagramRenderer::cachedFailure(u"waits behind it"_qs, u"mermaid"_qs, appearance),
              u"The diagram could not be drawn.");

    log->answer = QStringLiteral(R"({"svg":"<svg/>","width":10,"height":10})");
    EXPECT_TRUE(drawNow(u"draws"_qs));
    // One page for each of the three renders, because each of the two failures cost its page. Each
    // page was loaded once.
    EXPECT_EQ(log->pagesMade, 3);
    EXPECT_EQ(log->loads, 3);
}

// The renderer's own failures (it ended, or did not answer in time) show an
// error box in the note; the diagram's own errors do not. A diagram in flight
// when the renderer ended is tried once more, and one that took it down
// twice is not tried again, not even by a direct render, until its text changes.
TEST_F(DiagramRendererTest, RendererFailuresShowABoxAndACrashingDiagramIsTriedTwiceAtMost)
{
    QSignalSpy ready(&MarkdownEngine::AttachmentReadyNotifier::instance(),
                     &MarkdownEngine::AttachmentReadyNotifier::attachmentReady);
    QSignalSpy failures(&DiagramNotifier::instance(), &DiagramNotifier::diagramDidFail);
    MermaidDiagramProvider provider(640, [] { return DiagramAppearance::light(); });
    const QString crashing = u"graph TD; crash"_qs;
    log->answer.reset();
    EXPECT_FALSE(provider.render(crashing, u"mermaid"_qs));
    // The first end of the process is kept quiet: the diagram goes to a new page, with no failure
    // cached or signalled, since it may not be to blame.
    log->endProcess();
    EXPECT_EQ(log->renders.size(), 2u) << "tried once more on a fresh page";
    EXPECT_EQ(failures.count(), 0);
    EXPECT_FALSE(DiagramRenderer::cachedFailure(crashing, u"mermaid"_qs, appearance));
    log->endProcess();
    EXPECT_EQ(DiagramRenderer::cachedFailure(crashing, u"mermaid"_qs, appearance), u"The diagram could not be drawn.");
    // This is what sets a failure of the renderer apart from an error in the diagram, and it
    // decides whether the provider shows a box.
    EXPECT_TRUE(DiagramRenderer::isRendererFailure(crashing, u"mermaid"_qs, appearance));
    EXPECT_EQ(failures.count(), 1);
    ready.wait(0);
    EXPECT_EQ(ready.count(), 1) << "the note is told to show the box";

    // Now that the failure is known, the provider returns an attachment that carries the error and
    // a picture of the box, where before it returned nothing.
    const auto box = provider.render(crashing, u"mermaid"_qs);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->error, u"The diagram could not be drawn.");
    EXPECT_EQ(box->size, QSizeF(420, 40));
    EXPECT_EQ(box->image.devicePixelRatio(), 2);
    // A direct render gets past a diagram's own error but not past this failure. It is answered
    // from what is known, and the count of renders stays at 2.
    EXPECT_FALSE(drawNow(crashing)) << "not even an export tries it again";
    EXPECT_EQ(log->renders.size(), 2u);

    log->answer = QStringLiteral(R"({"svg":"<svg/>","width":10,"height":10})");
    // Any change to the text makes it another diagram, with no failure on record.
    EXPECT_TRUE(drawNow(crashing + u" fixed"_qs));

    // A time-out shows its own message under the box's title; a diagram's
    // own error gets no box.
    log->answer.reset();
    EXPECT_FALSE(provider.render(u"slow"_qs, u"mermaid"_qs));
    // One time-out is enough to fail a diagram; it is not tried again as after a first crash. The
    // box is 60 high instead of 40 to make room for the message.
    clock->advance(Platform::Scheduler::seconds(DiagramBridge::timeout));
    const auto slow = provider.render(u"slow"_qs, u"mermaid"_qs);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->error, u"The diagram took too long to draw.");
    EXPECT_EQ(slow->size.height(), 60);
    log->answer = QStringLiteral(R"({"error":"Parse error on line 1"})");
    EXPECT_FALSE(provider.render(u"graph TD; A--"_qs, u"mermaid"_qs));
    EXPECT_TRUE(DiagramRenderer::cachedFailure(u"graph TD; A--"_qs, u"mermaid"_qs, appearance));
    // The failure is known by now and there is still no box, so the provider's answer for a faulty
    // diagram is the same before and after.
    EXPECT_FALSE(provider.render(u"graph TD; A--"_qs, u"mermaid"_qs));
}

namespace {

// A page that draws several at once and answers when the test says so: a
// diagram's answer is an error when its code says "bad", else a picture as
// wide as its code is long, so that pictures cannot change places unseen.
struct BatchPage final : DiagramPage {
    // Shared by the test and the pages it outlives. The page puts its pending answer here, and the
    // test decides when to call it.
    struct Log {
        int pagesMade = 0;
        std::vector<QString> alone;                // codes drawn one at a time
        std::vector<std::vector<QString>> batches; // codes drawn together
        std::vector<std::vector<QSize>> snapshots;
        std::vector<std::vector<QSize>> pixels; // asked for with each batch's snapshots
        std::function<void()> answer; // answers the call in flight
        std::function<void()> endProcess;
    };
    explicit BatchPage(std::shared_ptr<Log> log)
        : log(std::move(log))
    {
        // The parameter hides the member of the same name and has been moved from by now, so the
        // member must be reached through this.
        ++this->log->pagesMade;
        this->log->endProcess = [this] { processEnded(); };
    }
    ~BatchPage() override
    {
        // Both callbacks lead back into this page or the call it was serving. Clearing them keeps
        // a test from answering for a page that is gone.
        log->endProcess = nullptr;
        log->answer = nullptr;
    }
    // The width is the length of the code and the height is always 7, so "second" answers with 6
    // by 7.
    static QJsonObject answerTo(const QString& code)
    {
        if (code.contains(u"bad"))
            return {{u"error"_qs, u"Parse error: "_qs + code}};
        return {{u"svg"_qs, u"<svg>"_qs + code + u"</svg>"_qs}, {u"width"_qs, code.size()}, {u"height"_qs, 7}};
    }
    static QImage pictureOf(QSize pixels)
    {
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(Qt::white);
        return image;
    }
    // Tells the bridge that it may use renderMany() and snapshotMany() for the renders that are
    // waiting.
    bool drawsMany() const override { return true; }
    void load(std::function<void(std::optional<DiagramError>)> done) override { done(std::nullopt); }
    void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)> done) override
    {
        const QString code = arguments.value(u"code").toString();
        log->alone.push_back(code);
        // The code and the callback are copied, because the answer is given long after this call
        // has returned.
        log->answer = [code, done] { done(QString::fromUtf8(QJsonDocument(answerTo(code)).toJson())); };
    }
    // Snapshots are answered at once, so a single answer() from the test takes a diagram all the
    // way to its result.
    void snapshot(QSize size, QSize pixels,
                  std::function<void(std::expected<DiagramPicture, DiagramError>)> done) override
    {
        (void)size;
        done(pictureOf(pixels));
    }
    void renderMany(const QJsonArray& arguments,
                    std::function<void(std::expected<QString, DiagramError>)> done) override
    {
        // Answers stand in the order of the arguments. They carry no code of their own to match
        // them by, so position is what links an answer to its diagram.
        QJsonArray answers;
        std::vector<QString> codes;
        for (const QJsonValue& one : arguments) {
            codes.push_back(one.toObject().value(u"code").toString());
            answers.append(answerTo(codes.back()));
        }
        log->batches.push_back(codes);
        log->answer = [answers, done] { done(QString::fromUtf8(QJsonDocument(answers).toJson())); };
    }
    void snapshotMany(const std::vector<QSize>& sizes, const std::vector<QSize>& pixels,
                      std::function<void(std::expected<std::vector<DiagramPicture>, DiagramError>)> done) override
    {
        log->snapshots.push_back(sizes);
        log->pixels.push_back(pixels);
        std::vector<DiagramPicture> pictures;
        // An empty size marks a diagram that failed. It still gets an entry, a null image, because
        // leaving it out would move the later pictures to the wrong diagrams.
        for (std::size_t index = 0; index < sizes.size(); ++index)
            pictures.push_back(sizes[index].isEmpty() ? QImage() : pictureOf(pixels[index]));
        done(std::move(pictures));
    }
    std::shared_ptr<Log> log;
};

// Drives a bridge directly, without the renderer's caches, and collects each outcome by its code.
class DiagramBatchTest : public ::testing::Test {
protected:
    std::shared_ptr<BatchPage::Log> log = std::make_shared<BatchPage::Log>();
    std::shared_ptr<Platform::ManualScheduler> clock = std::make_shared<Platform::ManualScheduler>();
    // Members are initialised in the order they are declared, so log and clock must stay above
    // this line: makeBridge() uses both.
    std::unique_ptr<DiagramBridge> bridge = makeBridge();
    std::map<QString, std::expected<RenderedDiagram, DiagramError>> results;

    std::unique_ptr<DiagramBridge> makeBridge()
    {
        return std::make_unique<DiagramBridge>([log = log] { return std::make_unique<BatchPage>(log); }, clock);
    }
    // Answers the page's call in flight; the answer may start the next call.
    void answer() { std::exchange(log->answer, nullptr)(); }
    void render(const QString& code)
    {
        bridge->render(code, DiagramAppearance::light(),
                       [this, code](std::expected<RenderedDiagram, DiagramError> result) {
                           // A later outcome for the same code replaces the earlier one, so codes
                           // must differ within a test for the count of results to mean anything.
                           results.insert_or_assign(code, std::move(result));
                       });
    }
};

} // namespace

// The renders that wait while one is drawn go to the page together; each
// gets its own outcome, a diagram's error its own, and the pixels of the
// ratio it was asked for at.
TEST_F(DiagramBatchTest, RendersThatWaitGoTogetherEachWithItsOwnOutcome)
{
    // The guard also runs when an ASSERT leaves the test early, so the fixed ratio cannot leak
    // into other tests.
    const auto restore = qScopeGuard([] { DiagramBridge::setPixelRatio(0); });
    DiagramBridge::setPixelRatio(2);
    render(u"first"_qs);
    // The ratio is changed while "first" is in flight and again before the last request. Each
    // diagram must keep the ratio that held when it was asked for, not the one in force when it is
    // drawn.
    DiagramBridge::setPixelRatio(1);
    for (const QString& code : {u"second"_qs, u"bad one"_qs})
        render(code);
    DiagramBridge::setPixelRatio(2);
    render(u"fourth diagram"_qs);
    ASSERT_EQ(log->alone, std::vector<QString>{u"first"_qs});
    // answer() takes the function out of the log before calling it, because this very call sends
    // off the batch, which stores its own answer in the same place.
    answer();
    ASSERT_EQ(log->batches.size(), 1u);
    EXPECT_EQ(log->batches[0], (std::vector<QString>{u"second"_qs, u"bad one"_qs, u"fourth diagram"_qs}));
    answer();
    ASSERT_EQ(log->snapshots.size(), 1u);
    // The failed diagram keeps its place with an empty size. "fourth diagram" is 14 characters
    // long, hence 14 by 7, and at ratio 2 its pixels are 28 by 14.
    EXPECT_EQ(log->snapshots[0], (std::vector<QSize>{QSize(6, 7), QSize(), QSize(14, 7)}));
    EXPECT_EQ(log->pixels[0], (std::vector<QSize>{QSize(6, 7), QSize(), QSize(28, 14)}));
    EXPECT_EQ(results.at(u"first"_qs)->image.devicePixelRatio(), 2);
    EXPECT_EQ(results.at(u"second"_qs)->image.devicePixelRatio(), 1);
    EXPECT_EQ(results.at(u"fourth diagram"_qs)->image.devicePixelRatio(), 2);
    ASSERT_EQ(results.size(), 4u);
    for (const QString& code : {u"first"_qs, u"second"_qs, u"fourth diagram"_qs}) {
        const auto& result = results.at(code);
        ASSERT_TRUE(result) << code.toStdString();
        EXPECT_EQ(result->svg, u"<svg>"_qs + code + u"</svg>"_qs);
        EXPECT_EQ(result->size, QSize(int(code.size()), 7));
        // Pixels divided by the ratio must give the diagram's own size again: 28 by 14 at ratio 2
        // is 14 by 7.
        EXPECT_EQ(result->image.deviceIndependentSize(), QSizeF(result->size)) << code.toStdString();
    }
    ASSERT_FALSE(results.at(u"bad one"_qs));
    EXPECT_EQ(results.at(u"bad one"_qs).error(), DiagramError::message(u"Parse error: bad one"_qs));
    EXPECT_FALSE(bridge->isBusy());
    EXPECT_EQ(log->pagesMade, 1);
}

// A batch that fails as a whole (its process ended, or no answer in time)
// blames none of its diagrams: each is drawn again alone, on a fresh page.
TEST_F(DiagramBatchTest, ABatchThatFailsAsAWholeDrawsEachAgainAlone)
{
    for (const bool timesOut : {false, true}) {
        SCOPED_TRACE(timesOut ? "timed out" : "process ended");
        const QString tag = timesOut ? u" t"_qs : u" e"_qs;
        // The old bridge goes first, since a page still writes to the shared log as it is
        // destroyed. Clearing the log and the results afterwards wipes whatever it left.
        bridge.reset();
        *log = {};
        results.clear();
        bridge = makeBridge();
        // "one" goes to the page alone, while "two" and "three" wait and make up the batch once it
        // is answered.
        for (const QString& code : {u"one"_qs, u"two"_qs, u"three"_qs})
            render(code + tag);
        answer();
        ASSERT_EQ(log->batches.size(), 1u);
        if (timesOut)
            clock->advance(Platform::Scheduler::seconds(DiagramBridge::timeout));
        else
            log->endProcess();
        EXPECT_EQ(results.size(), 1u) << "only the first, drawn before the batch";
        // Two diagrams are left to draw. The check on the pending answer matters, because calling
        // an empty std::function throws; with none pending the loop stops and the checks below
        // report it.
        for (int turn = 0; turn < 2 && log->answer; ++turn)
            answer();
        EXPECT_EQ(log->alone, (std::vector<QString>{u"one"_qs + tag, u"two"_qs + tag, u"three"_qs + tag}));
        EXPECT_EQ(log->batches.size(), 1u) << "never batched again";
        // The first page drew "one" and took the batch. The second drew the other two in turn,
        // since neither failed alone.
        EXPECT_EQ(log->pagesMade, 2);
        ASSERT_EQ(results.size(), 3u);
        for (const auto& [code, result] : results)
            EXPECT_TRUE(result) << code.toStdString();
        EXPECT_FALSE(bridge->isBusy());
    }
}

// The diagrams a view comes near in one go reach the page together, in one
// batch (one print), not the first alone and the rest after it; each is
// then drawn, and announced.
TEST_F(DiagramBatchTest, DiagramsTheViewComesNearTogetherGoInOneBatch)
{
    // The fixture's bridge is empty from here on, so its render() must not be used in this test.
    // answer() still works, as it goes through the log.
    DiagramRenderer::setBridge(std::move(bridge));
    const auto restore = qScopeGuard([] { DiagramRenderer::setBridge(nullptr); });
    const DiagramAppearance light = DiagramAppearance::light();
    QObject view;
    // With a view registered, schedule() holds back diagrams that are not in the text near it. In
    // the tests without a view it sends them straight to the page.
    DiagramRenderer::setNearViewport(&view, QString());
    // The page is made with the first diagram drawn: until then none is
    // known to draw several.
    const QString first = u"graph TD; Shown"_qs;
    // The text is Markdown, and the renderer finds the diagrams near the view by their fences, so
    // a bare code would not do.
    DiagramRenderer::setNearViewport(&view, u"```mermaid\n"_qs + first + u"\n```"_qs);
    DiagramRenderer::schedule(first, u"mermaid"_qs, light);
    answer();
    ASSERT_TRUE(DiagramRenderer::cachedImage(first, u"mermaid"_qs, light));

    const std::vector<QString> below{u"graph TD; One"_qs, u"graph TD; Two"_qs, u"graph TD; Three"_qs};
    QString note;
    for (const QString& code : below) {
        // Scheduled while the text near the view still holds only the first diagram, so these
        // three are kept waiting.
        DiagramRenderer::schedule(code, u"mermaid"_qs, light);
        note += u"```mermaid\n"_qs + code + u"\n```\n"_qs;
    }
    EXPECT_TRUE(log->batches.empty()) << "off screen, they wait";
    QSignalSpy ready(&MarkdownEngine::AttachmentReadyNotifier::instance(),
                     &MarkdownEngine::AttachmentReadyNotifier::attachmentReady);
    // One call brings all three near. They must leave as one batch, and the check on the codes
    // drawn alone shows that none went ahead of the others.
    DiagramRenderer::setNearViewport(&view, note);
    EXPECT_EQ(log->alone, std::vector<QString>{first});
    ASSERT_EQ(log->batches.size(), 1u);
    EXPECT_EQ(log->batches[0], below);
    answer();
    for (const QString& code : below)
        EXPECT_TRUE(DiagramRenderer::cachedImage(code, u"mermaid"_qs, light)) << code.toStdString();
    // The announcement may come on a later turn of the event loop, so the test waits for it
    // instead of checking at once.
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return !ready.isEmpty(); }));
    // The registration is taken back while the view still exists, as it is a local of this test.
    DiagramRenderer::removeViewport(&view);
}

TEST_F(DiagramRendererTest, MissingPageIsUnavailable)
{
    // Replaces the bridge from SetUp() with one whose factory yields no page. The request then
    // fails at once, which drawNow() relies on.
    DiagramRenderer::setBridge(std::make_unique<DiagramBridge>([] { return nullptr; }, clock));
    EXPECT_FALSE(drawNow(u"graph TD; A"_qs));
    EXPECT_EQ(DiagramRenderer::cachedFailure(u"graph TD; A"_qs, u"mermaid"_qs, appearance),
              u"Mermaid is not available.");
}

// A render helper that cannot be started: every diagram gets the error box,
// the client stays without a helper, and the next request tries to start it
// again rather than giving up for the run.
TEST(DiagramHelperTest, AMissingHelperFailsEveryDiagramWithTheBox)
{
    auto clock = std::make_shared<Platform::ManualScheduler>();
    // Nothing exists at this path, so starting the helper fails. The client is a local that the
    // bridge's page factory uses, so it has to outlive the bridge.
    RenderClient client(u"/nonexistent/kelvo-render"_qs, clock);
    DiagramRenderer::setBridge(std::make_unique<DiagramBridge>(HelperDiagramPage::factory(client), clock));
    QSignalSpy ready(&MarkdownEngine::AttachmentReadyNotifier::instance(),
                     &MarkdownEngine::AttachmentReadyNotifier::attachmentReady);
    MermaidDiagramProvider provider(640, [] { return DiagramAppearance::light(); });
    // Two diagrams, so that the second shows a failed start does not leave later requests hanging.
    const QString codes[] = {u"graph TD; A-->B"_qs, u"sequenceDiagram\n  A->>B: hi"_qs};
    for (const QString& code : codes)
        EXPECT_FALSE(provider.render(code, u"mermaid"_qs));
    // The refusal is answered on a later turn of the event loop, never inside the request.
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return ready.count() == 2; }));
    for (const QString& code : codes) {
        EXPECT_EQ(DiagramRenderer::cachedFailure(code, u"mermaid"_qs, DiagramAppearance::light()),
                  u"The diagram could not be drawn.");
        const auto box = provider.render(code, u"mermaid"_qs);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->error, u"The diagram could not be drawn.");
    }
    EXPECT_FALSE(client.isRunning());
    // No helper ever came up, so the generation is still 0, and both refused requests have been
    // taken off the list of those in flight.
    EXPECT_EQ(client.generation(), 0u);
    EXPECT_EQ(client.inFlight(), 0u);
    // The bridge must go before the client and the clock it uses leave scope. There is no fixture
    // here to do it.
    DiagramRenderer::setBridge(nullptr);
}

TEST(DiagramListTest, TopLevelFencesWithContent)
{
    // Holds five fences, of which two count. Skipped are the one inside a block quote, the one
    // with only blanks in it and the one in another language.
    const QString note = u"# Title\n\n```mermaid\n graph TD; A-->B \n```\n\n> ```mermaid\n> graph TD; Q\n> ```\n\n"
                         "```mermaid\n   \n```\n\n```python\nprint(1)\n```\n\n~~~mmd\nsequenceDiagram\n~~~\n"_qs;
    const std::vector<DiagramRenderer::Diagram> found = DiagramRenderer::diagrams(note);
    ASSERT_EQ(found.size(), 2u);
    // The blanks around the code are trimmed, so the same diagram with other spacing at its ends
    // is still the same diagram.
    EXPECT_EQ(found[0], (DiagramRenderer::Diagram{u"graph TD; A-->B"_qs, u"mermaid"_qs}));
    // A tilde fence counts like one with backticks, and "mmd" is reported as "mermaid", so the
    // rest of the code sees a single name for the language.
    EXPECT_EQ(found[1], (DiagramRenderer::Diagram{u"sequenceDiagram"_qs, u"mermaid"_qs}));
}
