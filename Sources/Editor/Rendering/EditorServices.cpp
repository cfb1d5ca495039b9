/*
 * Builds the services an editor calls while it styles text: code colouring, formulas, images,
 * diagrams, wiki links and spelling. services() reads the settings and the theme and passes the
 * results by value to a new highlighter and a new formula renderer, so a later change of font size
 * or ink needs another call; the diagram provider instead gets a closure that looks the theme up
 * again. The highlighter and the formula renderer both ask which thread they run on: the first
 * leaves highlight.js alone off the main thread, the second hands long formulas to a background
 * task from the main thread. A formula put off this way comes back through the shared cache, once
 * the attachment notifier makes the editor ask again.
 */
#include "Editor/Rendering/EditorServices.h"

#include <Platform/Text/FontUnits.h>

#include "Editor/Assets/AssetStore.h"
#include "Editor/Model/KelvoPaths.h"
#include "Editor/Model/Workspace.h"
#include "Editor/Rendering/HighlightJSEngine.h"
#include "Editor/Rendering/MermaidDiagramProvider.h"
#include "Editor/Settings/EditorSettings.h"
#include "Editor/Themes/SyntaxThemes.h"
#include "Editor/Themes/ThemeCatalog.h"
#include "Editor/Themes/ThemeColor.h"
#include "Editor/Themes/ThemeLibrary.h"

#include <Highlighter/SyntaxHighlighter.h>
#include <MarkdownEngine/Coordinator/AttachmentReadyNotifier.h>
#include <MarkdownEngine/Core/KeyText.h>
#include <MarkdownEngine/MarkdownFont.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Spelling/HunspellSpellChecker.h>
#include <Platform/Spelling/LinkGrammarChecker.h>

#include <QtCore/QThread>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

namespace Editor {

namespace {

// Images switched off: answers nothing, unlike the engine's own do-nothing
// provider only in being the application's.
class NoOpImageProvider final : public MarkdownEngine::EmbeddedImageProvider {
public:
    std::optional<MarkdownEngine::EmbeddedImageInfo> image(const MarkdownEngine::EmbeddedImageRequest&) override
    {
        return std::nullopt;
    }
    void invalidate(const MarkdownEngine::EmbeddedImageRequest&) override { }
};

// Without an application object the answer is false: a long formula is then typeset in place and
// isReady() reports true.
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

KelvoCodeHighlighter::KelvoCodeHighlighter(Highlighter::SyntaxPalette syntaxPalette, QColor backgroundColor,
                                           std::optional<QString> syntaxThemeName, double size,
                                           std::optional<QString> family)
    : palette(std::move(syntaxPalette))
    , background(std::move(backgroundColor))
    , themeName(std::move(syntaxThemeName))
    , fontSize(size)
    , fontName(std::move(family))
{
}

// The palette chosen here colours only what the built-in highlighter draws; under a CSS theme that
// loads, the colours come from that theme.
KelvoCodeHighlighter::KelvoCodeHighlighter(bool isDark, QColor backgroundColor, std::optional<QString> syntaxThemeName,
                                           double size, std::optional<QString> family)
    : KelvoCodeHighlighter(isDark ? Highlighter::SyntaxPalette::dark() : Highlighter::SyntaxPalette::light(),
                           std::move(backgroundColor), std::move(syntaxThemeName), size, std::move(family))
{
}

QFont KelvoCodeHighlighter::codeFont() const
{
    // QFont accepts a family that is not installed and quietly substitutes another, perhaps a
    // proportional one. Asking the font database first keeps code in a fixed-width face.
    if (fontName && !fontName->isEmpty() && QFontDatabase::hasFamily(*fontName)) {
        QFont font(*fontName);
        font.setPointSizeF(fontSize);
        return font;
    }
    return MarkdownEngine::MarkdownFont::monospaced(fontSize, QFont::Normal);
}

// Tries highlight.js when a theme is named, and otherwise or on failure ends in the built-in
// highlighter, so the caller gets a value in each case although the type is optional.
std::optional<Platform::AttributedText>
KelvoCodeHighlighter::highlightedCode(const QString& code, const std::optional<QString>& language) const
{
    const QFont font = codeFont();
    if (themeName) {
        // The highlight.js engine keeps an unguarded context: this road must
        // run on the main thread, and a call from elsewhere is a fault (the
        // check stops a debug build). A release build never touches the
        // engine off the main thread: it colours with the built-in
        // highlighter instead.
        Q_ASSERT(onMainThread());
        if (onMainThread()) {
            HighlightJSEngine& engine = HighlightJSEngine::shared();
            if (const SyntaxTheme* theme = engine.theme(*themeName)) {
                Platform::AttributedText coloured = engine.highlight(code, language, *theme, font);
                // Empty text counts as no result and falls through to the built-in highlighter,
                // just as a theme that does not load does.
                if (coloured.length() > 0)
                    return coloured;
            }
        }
    }
    return Highlighter::SyntaxHighlighter(palette, font, 4).attributedCode(code, language);
}

bool KelvoCodeHighlighter::isReady() const
{
    // Mirrors the choice made in highlightedCode(): without a theme name, or off the main thread,
    // the built-in highlighter does the work and there is no script to wait for.
    if (!themeName || !onMainThread())
        return true;
    HighlightJSEngine& engine = HighlightJSEngine::shared();
    // Without the CSS theme the engine is never used.
    return engine.hasLoaded() || !engine.theme(*themeName);
}

// Takes the family and size from codeFont(), not from fontName, so a family that is not installed
// is recorded as the fallback really used. The palette is included even under a CSS theme, because
// the built-in highlighter may still step in. Whatever new field changes the look of code has to
// be added here too.
QString KelvoCodeHighlighter::fingerprint() const
{
    const QFont font = codeFont();
    QStringList colours;
    for (const QColor& colour : {palette.plain, palette.keyword, palette.type, palette.function, palette.string,
                                 palette.number, palette.comment, palette.attribute, palette.constant,
                                 palette.operatorSign, palette.tag, palette.insertion, palette.deletion})
        colours << ThemeColor::hexString(colour);
    return QStringList{QStringLiteral("kelvo"),
                       themeName.value_or(QString()),
                       font.family(),
                       MarkdownEngine::KeyText::decimalWithFraction(font.pointSizeF()),
                       ThemeColor::hexString(background),
                       colours.join(u',')}
        .join(u'|');
}

namespace {

// One long formula typesets off the main thread at a time; one asked for
// meanwhile is asked for again when the editor hears that this one is done.
// Main thread only.
bool formulaInFlight = false;

// Must be called on the main thread, where formulaInFlight is both read and written, so the flag
// needs no lock. A request made while another runs is dropped, not queued: the caller has returned
// nothing for it and asks again after the notification.
void typesetInBackground(std::shared_ptr<KelvoMath::LaTeXCache> cache, const QString& source, bool display,
                         const KelvoMath::LaTeXTypesetter& typesetter)
{
    if (formulaInFlight)
        return;
    formulaInFlight = true;
    // The task holds its own share of the cache and copies of the rest, so it can finish after the
    // renderer that started it has been destroyed.
    Platform::Background::start([cache = std::move(cache), source, display, typesetter] {
        // The cache keeps the outcome, nothing to show included.
        cache->rendered(source, display, typesetter);
        // The flag is cleared before the notification. In the other order, a render() set off
        // directly by the notification would find the flag still up and its long formula would be
        // dropped again.
        Platform::MainQueue::async([] {
            formulaInFlight = false;
            MarkdownEngine::AttachmentReadyNotifier::post();
        });
    });
}

} // namespace

KelvoLatexRenderer::KelvoLatexRenderer(QColor ink, double fontSize, std::shared_ptr<KelvoMath::LaTeXCache> formulaCache)
    : cache(std::move(formulaCache))
    , displayFontSize(fontSize)
{
    // This size is provisional: render() works on a copy and puts the size in pixels there.
    typesetter.fontSize = fontSize;
    typesetter.textColor = std::move(ink);
    typesetter.errorColor = Platform::systemColor(Platform::SystemColor::systemRed);
    typesetter.padding = 1.5;
}

// Returns nothing in four cases: there is no cache, a long formula is not in the cache yet, the
// cache holds no result for the source, or no image could be made. Only the second is temporary.
std::optional<MarkdownEngine::LatexRenderResult> KelvoLatexRenderer::render(const QString& source,
                                                                            MarkdownEngine::LatexRenderMode mode)
{
    if (!cache)
        return std::nullopt;
    const bool display = mode == MarkdownEngine::LatexRenderMode::display;
    // The copy leaves the member untouched between calls. The same copy goes to contains(), to the
    // background task and to rendered(), so the outcome the task stores is the one a later call
    // looks for.
    KelvoMath::LaTeXTypesetter sized = typesetter;
    // The editor's size is in points, the typesetter's in pixels: converted,
    // a formula matches the text around it.
    const double fontPixels = displayFontSize * Platform::pixelsPerPoint();
    // With 4/3 pixels to the point, a 12 point editor gives 16 pixels for inline maths and 16 ×
    // 1.15 = 18.4 for display maths.
    sized.fontSize = display ? fontPixels * 1.15 : fontPixels;
    // Typesetting a long formula would hold up the pass, and with it the
    // typing: none for now, and the picture is announced as an attachment
    // ready once the cache holds it.
    if (source.size() >= backgroundCharacters && onMainThread() && !cache->contains(source, display, sized)) {
        // A source of 2047 UTF-16 units is typeset at once, one of 2048 comes here. Off the main
        // thread length does not matter, since no typing is held up there.
        typesetInBackground(cache, source, display, sized);
        return std::nullopt;
    }
    const std::optional<KelvoMath::LaTeXTypesetter::Rendered> rendered = cache->rendered(source, display, sized);
    if (!rendered)
        return std::nullopt;
    // Drawn at the screen's density so formulas stay sharp on a dense display;
    // a formula too wide for that at the plain one, else not at all.
    const qreal ratio = qGuiApp ? std::max<qreal>(qGuiApp->devicePixelRatio(), 2) : 2;
    // The ratio is at least 2: a screen at 1 or 1.5 gets 2, one at 3 gets 3.
    QImage image = rendered->image(ratio);
    if (image.isNull())
        image = rendered->image(1);
    if (image.isNull())
        return std::nullopt;
    // Size and baseline come from the typeset result, not from the image, so the layout is the
    // same whichever density was used.
    return MarkdownEngine::LatexRenderResult{std::move(image), rendered->size, rendered->baselineOffset};
}

KelvoTheme EditorServiceFactory::currentTheme() const
{
    // The pointer turns null when the library is destroyed. The built-in theme then answers, as it
    // does when the library has no theme for its current ID.
    if (themes)
        if (const std::optional<KelvoTheme> theme = themes->theme(themes->currentID()))
            return *theme;
    return ThemeCatalog::kelvoLight();
}

// Missing settings count as each feature switched on, with the default font size.
MarkdownEngine::MarkdownEditorServices
EditorServiceFactory::services(const std::optional<Platform::FileURL>&,
                               std::shared_ptr<MarkdownEngine::WikiLinkResolver> wikiLinks) const
{
    const KelvoTheme theme = currentTheme();
    const QString preferred = settings ? settings->syntaxTheme() : QString();
    const QString syntaxTheme = SyntaxThemes::resolved(theme, preferred);
    MarkdownEngine::MarkdownEditorConfiguration configuration = MarkdownEngine::MarkdownEditorConfiguration::default_();
    // Has to run before the code block's font name and scale are read below. The configuration
    // serves only that purpose here and is not returned.
    theme.applyTypography(configuration);

    MarkdownEngine::MarkdownEditorServices services = MarkdownEngine::MarkdownEditorServices::default_();
    const double fontSize = settings ? settings->fontSize() : EditorSettings::defaultFontSize;

    // Switched off, the resolver is null; switched on without one given, it is a do-nothing
    // object. The two are kept apart.
    if (!settings || settings->wikiLinksEnabled())
        services.wikiLinks = wikiLinks ? wikiLinks : std::make_shared<MarkdownEngine::NoOpWikiLinkResolver>();
    else
        services.wikiLinks = nullptr;

    if ((!settings || settings->renderImages()) && assets)
        services.images = assets;
    else
        services.images = std::make_shared<NoOpImageProvider>();

    if (!settings || settings->highlightSyntax()) {
        QColor background;
        // The background is the CSS theme's own, else the editor theme's code colour, else the
        // system's text background. The lookup uses the shared highlight.js engine, which is
        // unguarded, so this belongs on the main thread.
        if (const SyntaxTheme* loaded = HighlightJSEngine::shared().theme(syntaxTheme); loaded && loaded->background)
            background = *loaded->background;
        else if (const std::optional<QColor> code = theme.color(QStringLiteral("codeBackground")))
            background = *code;
        else
            background = Platform::systemColor(Platform::SystemColor::textBackground);
        // A font size of 16 with a scale of 0.85 sets code at 13.6 points.
        services.syntaxHighlighter = std::make_shared<KelvoCodeHighlighter>(
            theme.isDark(), background, syntaxTheme, fontSize * configuration.codeBlock.fontSizeScale,
            configuration.codeBlock.fontName);
    }

    if (!settings || settings->renderMath()) {
        const std::optional<QColor> ink
            = theme.color(theme.isDark() ? QStringLiteral("latexDarkModeText") : QStringLiteral("latexLightModeText"));
        const QColor fallback = theme.isDark() ? Platform::systemColor(Platform::SystemColor::white)
                                               : Platform::systemColor(Platform::SystemColor::black);
        // The cache is shared, so renderers built by later calls find formulas that are already
        // typeset with the same values.
        services.latex = std::make_shared<KelvoLatexRenderer>(ink.value_or(fallback), fontSize, latexCache);
    }

    if (!settings || settings->renderDiagrams()) {
        // The closure outlives this call and perhaps the factory, so it holds a copy instead of
        // this.
        const EditorServiceFactory factory = *this;
        services.diagrams = std::make_shared<MermaidDiagramProvider>(
            diagramWidth, [factory] { return DiagramAppearance::palette(factory.currentTheme().diagramPalette()); });
    }
    services.spellChecker = spellChecker;
    return services;
}

std::shared_ptr<Platform::SpellChecker> makeSpellChecker(const Platform::UserDefaults& defaults)
{
    QStringList languages;
    if (const std::optional<QString> tag = AppLanguages::tag(AppLanguages::current(defaults)))
        languages << *tag;
    // The order is the order of preference: the interface language first, when it has a tag, then
    // the system's.
    languages << QLocale::system().name() << QLocale::system().uiLanguages();
    const std::optional<Platform::FileURL> dictionary = Platform::HunspellSpellChecker::dictionaryFor(
        languages, Platform::HunspellSpellChecker::dictionaryFolders());
    if (!dictionary)
        return nullptr;
    // The grammar test asks the checker for its locale, not the list of languages, because the
    // dictionary found may belong to a later choice than the first.
    auto checker = std::make_shared<Platform::HunspellSpellChecker>(*dictionary, KelvoPaths::personalWordList());
    // Grammar has an English dictionary only: notes in another language
    // would read as wrong throughout.
    if (checker->locale().language() == QLocale::English && Platform::LinkGrammarChecker::isInstalled())
        checker->setGrammarChecker(std::make_shared<Platform::LinkGrammarChecker>());
    return checker;
}

} // namespace Editor
