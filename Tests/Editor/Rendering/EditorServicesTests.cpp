/*
 * Checks that the services handed to the Markdown editor follow the user's settings and the chosen
 * theme. Each test changes settings or selects a theme first, then has the factory build a set of
 * services and looks at the concrete objects inside it. The highlighter, its fingerprint and the
 * maths renderer are compared with values worked out from the same theme, palette and font size.
 * The last two tests follow behaviour over time: long formulas that are announced when ready, and
 * a theme switched after the services were built.
 */
#include <Editor/Assets/AssetStore.h>
#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/EditorServices.h>
#include <Editor/Rendering/HighlightJSEngine.h>
#include <Editor/Rendering/MermaidDiagramProvider.h>
#include <Editor/Settings/EditorSettings.h>
#include <Editor/Themes/ThemeCatalog.h>
#include <Editor/Themes/ThemeColor.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <Highlighter/SyntaxHighlighter.h>
#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <Platform/Text/FontUnits.h>

#include <gtest/gtest.h>

using namespace Editor;

namespace {

class EditorServicesTest : public ::testing::Test {
protected:
    // The order of these members matters: the defaults file and the themes path lie in this
    // folder, and the library and settings take the defaults. Destruction runs in reverse, so the
    // folder is removed after everything that uses it.
    QTemporaryDir folder;
    std::shared_ptr<Platform::UserDefaults> defaults
        = std::make_shared<Platform::UserDefaults>(folder.filePath(u"defaults.json"_qs));
    ThemeLibrary themes{defaults, Platform::FileURL(folder.filePath(u"Themes"_qs))};
    EditorSettings settings{defaults};
    // Shared with the services the factory builds, so a test can read the hit and entry counts
    // that the maths renderer causes.
    std::shared_ptr<KelvoMath::LaTeXCache> cache = std::make_shared<KelvoMath::LaTeXCache>(512);
    std::shared_ptr<AssetStore> assets = std::make_shared<AssetStore>();

    // Each call makes a new factory over the same library, settings, cache and assets. The library
    // and settings are passed as plain pointers into the fixture.
    EditorServiceFactory factory() { return EditorServiceFactory{nullptr, &themes, &settings, cache, assets}; }
};

// False for a null pointer as well as for an object of another type, so a missing service fails a
// check instead of crashing it. A class derived from T also passes.
template <typename T, typename Pointer> bool holds(const Pointer& pointer)
{
    return pointer && dynamic_cast<T*>(pointer.get()) != nullptr;
}

} // namespace

TEST_F(EditorServicesTest, SettingsSwitchEachService)
{
    // One row for each switch: how to set it, and what must hold for services built after it was
    // set on or off.
    struct Case {
        const char* name;
        bool on;
        std::function<void(EditorSettings&, bool)> set;
        std::function<bool(const MarkdownEngine::MarkdownEditorServices&)> whenOn;
        std::function<bool(const MarkdownEngine::MarkdownEditorServices&)> whenOff;
    };
    // Tested by identity at the end. The type alone would prove nothing, since the factory
    // supplies a resolver of this same class when none is given.
    const auto resolver = std::make_shared<MarkdownEngine::NoOpWikiLinkResolver>();
    const Case cases[] = {
        {"wiki links", true, [](EditorSettings& s, bool on) { s.setWikiLinksEnabled(on); },
         [&](const auto& services) { return holds<MarkdownEngine::NoOpWikiLinkResolver>(services.wikiLinks); },
         [](const auto& services) { return services.wikiLinks == nullptr; }},
        {"images", true, [](EditorSettings& s, bool on) { s.setRenderImages(on); },
         [&](const auto& services) { return services.images == assets; },
         [](const auto& services) {
             // Images switched off differ from the other services: the provider is neither null
             // nor the no-op class, but one that answers none when asked for a picture. The null
             // check comes first because the last part calls the provider.
             return services.images && !holds<MarkdownEngine::NoOpEmbeddedImageProvider>(services.images)
                    && !services.images->image({u"a.png"_qs, std::nullopt, std::nullopt});
         }},
        {"code", true, [](EditorSettings& s, bool on) { s.setHighlightSyntax(on); },
         [](const auto& services) { return holds<KelvoCodeHighlighter>(services.syntaxHighlighter); },
         [](const auto& services) {
             return holds<MarkdownEngine::PlainTextSyntaxHighlighter>(services.syntaxHighlighter);
         }},
        {"maths", true, [](EditorSettings& s, bool on) { s.setRenderMath(on); },
         [](const auto& services) { return holds<KelvoLatexRenderer>(services.latex); },
         [](const auto& services) { return holds<MarkdownEngine::NoOpLatexRenderer>(services.latex); }},
        {"diagrams", true, [](EditorSettings& s, bool on) { s.setRenderDiagrams(on); },
         [](const auto& services) { return holds<MermaidDiagramProvider>(services.diagrams); },
         [](const auto& services) { return holds<MarkdownEngine::NoOpDiagramImageRenderer>(services.diagrams); }},
    };
    for (const Case& item : cases) {
        // The services are built anew after every change, so this shows what a new set holds, not
        // that an existing set changes.
        item.set(settings, true);
        EXPECT_TRUE(item.whenOn(factory().services())) << item.name << " on";
        item.set(settings, false);
        EXPECT_TRUE(item.whenOff(factory().services())) << item.name << " off";
        // Leaves the switch on, so a later row is not run with an earlier service off and wiki
        // links are on for the check after the loop.
        item.set(settings, true);
    }
    // A resolver that is given is used.
    EXPECT_EQ(factory().services(std::nullopt, resolver).wikiLinks, resolver);
}

TEST_F(EditorServicesTest, CodeHighlighterTakesTheSyntaxThemeAndSizes)
{
    settings.setSyntaxTheme(u"github"_qs);
    settings.setFontSize(20);
    themes.select(u"minimal-light"_qs);
    const auto services = factory().services();
    // Points into the services, which must therefore stay alive for the rest of the test.
    const auto* code = dynamic_cast<KelvoCodeHighlighter*>(services.syntaxHighlighter.get());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->themeName, u"github");
    const SyntaxTheme* github = HighlightJSEngine::shared().theme(u"github"_qs);
    // Both are dereferenced below, so the test stops here if the theme or its background is
    // missing.
    ASSERT_TRUE(github && github->background);
    EXPECT_EQ(code->backgroundColor(), *github->background);
    // The light palette follows from the editor theme selected above, not from the syntax theme.
    EXPECT_EQ(code->palette, Highlighter::SyntaxPalette::light());
    MarkdownEngine::MarkdownEditorConfiguration configuration = MarkdownEngine::MarkdownEditorConfiguration::default_();
    themes.current().applyTypography(configuration);
    // The code size is the editor's size times the theme's scale for code blocks: with a scale of
    // 0.85, 20 would give 17.
    EXPECT_DOUBLE_EQ(code->fontSize, 20 * configuration.codeBlock.fontSizeScale);

    // Coloured by highlight.js: the keyword takes the theme's keyword colour.
    const std::optional<Platform::AttributedText> coloured = code->highlightedCode(u"def f(): pass"_qs, u"python"_qs);
    ASSERT_TRUE(coloured);
    const QColor keyword = *github->styles.at(u"hljs-keyword"_qs).color;
    // Position 0 is the d of def, which highlight.js marks as a keyword.
    EXPECT_EQ(coloured->attributeAs<QColor>(Platform::TextAttribute::foregroundColor, 0), keyword);
}

TEST_F(EditorServicesTest, CodeFallsBackToTheBuiltInHighlighter)
{
    const QFont font = MarkdownEngine::MarkdownFont::monospaced(13);
    // No syntax theme, a theme without CSS, and empty code: the built-in colours.
    for (const std::optional<QString>& name : {std::optional<QString>(), std::optional<QString>(u"no-such-theme"_qs)}) {
        const KelvoCodeHighlighter code(false, Qt::white, name, 13, std::nullopt);
        // The expected text uses the light palette, as the highlighter was made with false for
        // dark, and the highlighter's own font, so a difference can only come from the way the
        // code was coloured.
        const auto builtIn = Highlighter::SyntaxHighlighter(Highlighter::SyntaxPalette::light(), code.codeFont(), 4)
                                 .attributedCode(u"let x = 1"_qs, u"swift"_qs);
        EXPECT_EQ(code.highlightedCode(u"let x = 1"_qs, u"swift"_qs), builtIn);
    }
    const KelvoCodeHighlighter withTheme(false, Qt::white, u"github"_qs, 13, std::nullopt);
    // Empty code gives none even with a usable theme, rather than an empty text.
    EXPECT_EQ(withTheme.highlightedCode(QString(), u"swift"_qs), std::nullopt);
    // A named font that does not exist gives the monospaced font.
    const KelvoCodeHighlighter missingFont(false, Qt::white, std::nullopt, 13, u"No Such Font Family"_qs);
    EXPECT_EQ(missingFont.codeFont().family(), font.family());
}

// The fingerprint is six fields parted by bars: a fixed word, syntax theme, font family, size,
// background and palette.
TEST_F(EditorServicesTest, FingerprintNamesEverythingThatColours)
{
    const KelvoCodeHighlighter code(true, QColor(0x28, 0x2C, 0x34), u"atom-one-dark"_qs, 12.5, std::nullopt);
    const QStringList fields = code.fingerprint().split(u'|');
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0], u"kelvo");
    EXPECT_EQ(fields[1], u"atom-one-dark");
    EXPECT_EQ(fields[2], code.codeFont().family());
    EXPECT_EQ(fields[3], u"12.5");
    EXPECT_EQ(fields[4], u"#282C34");
    // The palette is a single field of 13 colours parted by commas, the keyword's being the
    // second.
    EXPECT_EQ(fields[5].split(u',').size(), 13);
    EXPECT_EQ(fields[5].split(u',')[1], ThemeColor::hexString(Highlighter::SyntaxPalette::dark().keyword));
    // Two highlighters made separately from equal values agree, so the fingerprint depends on the
    // values and not on the object.
    EXPECT_EQ(
        code.fingerprint(),
        KelvoCodeHighlighter(true, QColor(0x28, 0x2C, 0x34), u"atom-one-dark"_qs, 12.5, std::nullopt).fingerprint());
    // A whole size keeps one decimal, 13 becoming 13.0. The size is still the fourth field
    // although no syntax theme is named, so the empty theme keeps its place.
    EXPECT_EQ(KelvoCodeHighlighter(true, Qt::black, std::nullopt, 13, std::nullopt).fingerprint().split(u'|')[3],
              u"13.0");
}

TEST_F(EditorServicesTest, MathsSizeAndInk)
{
    settings.setFontSize(15);
    themes.select(u"minimal-dark"_qs);
    auto services = factory().services();
    auto* maths = dynamic_cast<KelvoLatexRenderer*>(services.latex.get());
    ASSERT_NE(maths, nullptr);
    // The ink is the theme's own colour for formulas on dark, or white where the theme has none.
    EXPECT_EQ(maths->typesetter.textColor, themes.current().color(u"latexDarkModeText"_qs).value_or(Qt::white));
    EXPECT_EQ(maths->typesetter.padding, 1.5);

    const auto display = maths->render(u"x^2"_qs, MarkdownEngine::LatexRenderMode::display);
    const auto inline_ = maths->render(u"x^2"_qs, MarkdownEngine::LatexRenderMode::inline_);
    ASSERT_TRUE(display && inline_);
    // The editor's 15 points are typeset as the pixels they cover, as the
    // text around the formula is (display maths 1.15 times as large).
    KelvoMath::LaTeXTypesetter at = maths->typesetter;
    // Only the size is changed on this copy, so ink and padding match the renderer's. If a point
    // covered 4/3 pixels, 15 points would be 20 pixels, and 23 for display maths.
    at.fontSize = 15 * Platform::pixelsPerPoint() * 1.15;
    EXPECT_EQ(display->size, at.render(u"x^2"_qs, true)->size);
    at.fontSize = 15 * Platform::pixelsPerPoint();
    EXPECT_EQ(inline_->size, at.render(u"x^2"_qs, false)->size);
    // With a ratio of 1 the sizes above would agree even if points were taken for pixels, so the
    // test needs a larger one.
    EXPECT_GT(Platform::pixelsPerPoint(), 1.0);
}

// A long formula is typeset off the main thread, once: asked for meanwhile it
// gives none and starts nothing more; once it is announced as ready, the
// cache answers. One too large to draw is remembered as nothing to show.
TEST_F(EditorServicesTest, ALongFormulaIsTypesetOnceOffTheMainThread)
{
    auto services = factory().services();
    auto* maths = dynamic_cast<KelvoLatexRenderer*>(services.latex.get());
    ASSERT_NE(maths, nullptr);
    // Two characters for each repeat and one more at the end: a threshold of 400 would give 401
    // characters, just long enough for the background.
    const QString drawable = u"x+"_qs.repeated(KelvoLatexRenderer::backgroundCharacters / 2) + u'y';
    const QString tooWide = u"x+"_qs.repeated(20000) + u'y';
    struct Case {
        const QString& formula;
        bool isDrawn;
    };
    for (const Case& c : {Case{drawable, true}, Case{tooWide, false}}) {
        // Made before the first request so the announcement can't be missed, and anew for each
        // formula so its count starts at zero.
        QSignalSpy ready(&MarkdownEngine::AttachmentReadyNotifier::instance(),
                         &MarkdownEngine::AttachmentReadyNotifier::attachmentReady);
        EXPECT_FALSE(maths->render(c.formula, MarkdownEngine::LatexRenderMode::inline_));
        // Asked again before the event loop has run. A second typesetting started here would show
        // up as an extra announcement below.
        EXPECT_FALSE(maths->render(c.formula, MarkdownEngine::LatexRenderMode::inline_));
        ASSERT_TRUE(ready.wait(60000)) << c.isDrawn;
        EXPECT_EQ(ready.size(), 1);
        // Read after the announcement, so that only the next request can add to it.
        const int hits = cache->hitCount();
        const auto picture = maths->render(c.formula, MarkdownEngine::LatexRenderMode::inline_);
        EXPECT_EQ(picture.has_value(), c.isDrawn);
        if (picture) {
            EXPECT_FALSE(picture->image.isNull());
        }
        EXPECT_FALSE(ready.wait(50)); // nothing more was typeset
        // Exactly one hit for either formula: the one without a picture is also answered from the
        // cache and not tried again.
        EXPECT_EQ(cache->hitCount(), hits + 1);
    }
    EXPECT_EQ(cache->count(), 1);
}

// The diagram service reads the library's current theme at every request.
TEST_F(EditorServicesTest, AThemeSwitchReachesTheNextDiagram)
{
    auto clock = std::make_shared<Platform::ManualScheduler>();
    std::vector<QJsonObject> asked;
    // A page that loads at once and notes what it is asked to draw. It never calls back with a
    // result, so no diagram is ever finished.
    struct RecordingPage final : DiagramPage {
        std::vector<QJsonObject>* asked;
        // Reports success within the call itself, so the request reaches the page without an event
        // loop or the clock moving.
        void load(std::function<void(std::optional<DiagramError>)> done) override { done(std::nullopt); }
        void render(const QJsonObject& arguments, std::function<void(std::expected<QString, DiagramError>)>) override
        {
            asked->push_back(arguments);
        }
        void snapshot(QSize, QSize, std::function<void(std::expected<DiagramPicture, DiagramError>)>) override { }
    };
    DiagramRenderer::setBridge(std::make_unique<DiagramBridge>(
        [&asked] {
            auto page = std::make_unique<RecordingPage>();
            page->asked = &asked;
            return page;
        },
        clock));

    themes.select(u"minimal-light"_qs);
    const auto services = factory().services();
    // Switched after the services were built, and they are not built again: a palette copied at
    // that time would still be the light one.
    themes.select(u"minimal-dark"_qs);
    EXPECT_FALSE(services.diagrams->render(u"graph TD; A-->B"_qs, u"mermaid"_qs));
    ASSERT_EQ(asked.size(), 1u);
    const DiagramPalette dark = themes.current().diagramPalette();
    EXPECT_TRUE(dark.isDark);
    EXPECT_EQ(asked[0].value(u"theme").toString(), u"base");
    EXPECT_EQ(asked[0].value(u"background").toString(), dark.background);
    // The flag travels as the text true. A JSON boolean would read as an empty string here and
    // fail.
    EXPECT_EQ(asked[0].value(u"variables").toObject().value(u"darkMode").toString(), u"true");
    // The bridge's page writes to the vector of this test, so the bridge is taken down before the
    // vector goes.
    DiagramRenderer::setBridge(nullptr);
}
