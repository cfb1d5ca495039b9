/*
 * Checks how the window's chrome gets its colours: from the theme's own window colours where it
 * has them, else from system colours of the theme's appearance. The first tests ask the resolver
 * and the palette directly, with tables of expected colours and contrast ratios. The fixture tests
 * then select themes in the real main window and compare pixels of its picture with what the
 * resolver returns. Accessibility flags are shared by the whole process, so the fixture resets
 * them after each test. The last two tests cover the drawing of symbol icons and the cross-fade
 * between two looks.
 */
#include "Kelvo/Shell/MainWindowFixture.h"
#include "Support/Contrast.h"

#include <Kelvo/Chrome/ChromeColors.h>
#include <Kelvo/Chrome/ChromePainting.h>
#include <Kelvo/Chrome/WorkspaceMotion.h>
#include <Kelvo/Chrome/WorkspaceThemeChrome.h>
#include <Kelvo/EditorHost/WorkspaceToolbar.h>
#include <Kelvo/Sidebar/SidebarView.h>

#include <Editor/Interface/KelvoSymbol.h>
#include <Editor/Themes/ThemeCatalog.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Appearance/Accessibility.h>
#include <Platform/Appearance/SystemColors.h>

#include <QtCore/QSet>
#include <QtCore/QVariantAnimation>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtTest/QTest>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

namespace {

using Kelvo::ChromeColors::Conditions;
using Kelvo::ChromeColors::Element;
using Platform::Appearance;
using Platform::SystemColor;

QColor hex(const char* text)
{
    return QColor(QString::fromLatin1(text));
}

// Multiplies the alpha the colour already has instead of replacing it, so a system colour that is
// itself translucent gets fainter still: 0.5 at opacity 0.7 gives 0.35. An opaque colour just
// takes the given opacity.
QColor alpha(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

// Every window colour set, each distinct, and the editor background apart from the window's.
Editor::KelvoTheme fullTheme()
{
    Editor::ThemeFile file(QStringLiteral("Full"));
    // Declared light although the window colours below start at near-black greys. The menu icon
    // tile rows depend on this: they expect the light tint of 0.08 for this theme.
    file.appearance = Editor::ThemeFile::Appearance::light;
    // Unlike the window background below, so the windowBackground rows can tell that a theme's
    // window colour wins over its editor background.
    file.colors.background = hex("#FAFAF0");
    auto& chrome = file.chrome;
    // The greys climb in steps of 0x10, so when a row fails, the colour printed tells which slot
    // the resolver took by mistake.
    chrome.background = hex("#101010");
    chrome.sidebar = hex("#202020");
    chrome.selection = hex("#303030");
    chrome.selectionMarker = hex("#404040");
    chrome.text = hex("#505050");
    chrome.secondaryText = hex("#606060");
    chrome.hairline = hex("#707070");
    chrome.surface = hex("#808080");
    chrome.control = hex("#909090");
    chrome.accent = hex("#A0A0A0");
    chrome.field = hex("#B0B0B0");
    return Editor::KelvoTheme(QStringLiteral("full"), file, Editor::KelvoTheme::Origin::builtIn());
}

// No window colours; the editor background set, the appearance as given.
Editor::KelvoTheme colourlessTheme(std::optional<Editor::ThemeFile::Appearance> appearance)
{
    Editor::ThemeFile file(QStringLiteral("Bare"));
    file.appearance = appearance;
    // The dark variant gets this pale background too. A resolver that judged darkness by the
    // background instead of the named appearance would fail the lightness checks at the end of the
    // table test.
    file.colors.background = hex("#FFEEDD");
    return Editor::KelvoTheme(QStringLiteral("bare"), file, Editor::KelvoTheme::Origin::builtIn());
}

// One table: element × colour set × contrast × transparency. A colourless
// theme takes the system colours of its own appearance (light when it names none).
TEST(WindowChrome, EveryElementResolvesByThemeAndAccessibility)
{
    const Editor::KelvoTheme full = fullTheme();
    const Editor::KelvoTheme light = colourlessTheme(std::nullopt);
    const Editor::KelvoTheme dark = colourlessTheme(Editor::ThemeFile::Appearance::dark);
    // Passes the appearance explicitly, so the expected colour comes from the theme and not from
    // whatever the desktop is set to.
    const auto system = [](SystemColor colour, const Editor::KelvoTheme& theme) {
        return Platform::systemColor(colour, theme.isDark() ? Appearance::dark : Appearance::light);
    };
    // The first flag is increased contrast, the second reduced transparency.
    const Conditions normal{false, false};
    const Conditions contrast{true, false};
    const Conditions solid{false, true};
    const Conditions both{true, true};

    // Rows point at the three themes above, which must outlive the table. The pointer also serves
    // as the theme's identity when the tile tint is chosen.
    struct Row {
        Element element;
        const Editor::KelvoTheme* theme;
        Conditions conditions;
        QColor expected;
    };
    std::vector<Row> rows;
    for (const auto* theme : {&light, &dark}) {
        const Editor::KelvoTheme& t = *theme;
        // These seven elements ignore both accessibility flags, so each expects one colour under
        // all four combinations: 7 elements × 4 conditions × 2 themes make 56 rows.
        for (const Conditions c : {normal, contrast, solid, both}) {
            rows.push_back({Element::foreground, theme, c, system(SystemColor::label, t)});
            rows.push_back({Element::toolbarBackground, theme, c, system(SystemColor::windowBackground, t)});
            // Without a window colour the window takes the editor's background, not the system
            // window colour that the toolbar falls back to.
            rows.push_back({Element::windowBackground, theme, c, hex("#FFEEDD")});
            rows.push_back({Element::navigationMaterial, theme, c, system(SystemColor::windowBackground, t)});
            rows.push_back({Element::menuSelection, theme, c, system(SystemColor::selectedContentBackground, t)});
            rows.push_back({Element::menuIcon, theme, c, system(SystemColor::controlAccent, t)});
            // The hover stays translucent even under reduced transparency; only the navigation
            // surface turns solid for that flag.
            rows.push_back({Element::rowHover, theme, c, alpha(system(SystemColor::controlBackground, t), 0.7)});
        }
        // Reduced transparency leaves secondary ink alone, while increased contrast lifts it to
        // the primary label colour.
        rows.push_back({Element::secondaryInk, theme, normal, system(SystemColor::secondaryLabel, t)});
        rows.push_back({Element::secondaryInk, theme, solid, system(SystemColor::secondaryLabel, t)});
        rows.push_back({Element::secondaryInk, theme, contrast, system(SystemColor::label, t)});
        // The tint is see-through only when neither flag is set. Either one alone makes it opaque,
        // which the next two rows check separately.
        rows.push_back(
            {Element::navigationSurface, theme, normal, alpha(system(SystemColor::windowBackground, t), 0.65)});
        rows.push_back({Element::navigationSurface, theme, solid, system(SystemColor::windowBackground, t)});
        rows.push_back({Element::navigationSurface, theme, contrast, system(SystemColor::windowBackground, t)});
        rows.push_back({Element::surfaceFill, theme, contrast, system(SystemColor::controlBackground, t)});
        rows.push_back({Element::surfaceBorder, theme, normal, alpha(system(SystemColor::separator, t), 0.45)});
        rows.push_back({Element::surfaceBorder, theme, contrast, system(SystemColor::label, t)});
        // The selection has a visible outline only under increased contrast. Otherwise the element
        // still resolves, to alpha 0, so a caller can paint it without a special case.
        rows.push_back({Element::menuSelectionBorder, theme, normal, QColor(Qt::transparent)});
        rows.push_back({Element::menuSelectionBorder, theme, contrast, system(SystemColor::controlAccent, t)});
        // The accent tile is stronger on dark themes, 0.14 against 0.08. Comparing addresses works
        // because the loop runs over pointers to these same two objects.
        rows.push_back({Element::menuIconTile, theme, normal,
                        alpha(system(SystemColor::controlAccent, t), theme == &dark ? 0.14 : 0.08)});
    }
    for (const Conditions c : {normal, contrast, solid, both}) {
        rows.push_back({Element::foreground, &full, c, hex("#505050")});
        rows.push_back({Element::toolbarBackground, &full, c, hex("#101010")});
        rows.push_back({Element::windowBackground, &full, c, hex("#101010")});
        rows.push_back({Element::menuSelection, &full, c, hex("#303030")});
        rows.push_back({Element::menuIcon, &full, c, hex("#A0A0A0")});
        rows.push_back({Element::menuIconTile, &full, c, alpha(hex("#A0A0A0"), 0.08)});
        rows.push_back({Element::rowHover, &full, c, alpha(hex("#909090"), 0.7)});
        // Checked for the full theme only; the colourless themes have no row for the field.
        rows.push_back({Element::field, &full, c, hex("#B0B0B0")});
    }
    rows.push_back({Element::secondaryInk, &full, normal, hex("#606060")});
    rows.push_back({Element::secondaryInk, &full, solid, hex("#606060")});
    rows.push_back({Element::secondaryInk, &full, contrast, hex("#505050")});
    // With both flags set, contrast decides: the ink is the text colour, just as with contrast
    // alone.
    rows.push_back({Element::secondaryInk, &full, both, hex("#505050")});
    rows.push_back({Element::navigationSurface, &full, normal, alpha(hex("#202020"), 0.65)});
    rows.push_back({Element::navigationSurface, &full, solid, hex("#202020")});
    rows.push_back({Element::navigationSurface, &full, contrast, hex("#202020")});
    rows.push_back({Element::navigationSurface, &full, both, hex("#202020")});
    rows.push_back({Element::surfaceFill, &full, contrast, hex("#808080")});
    rows.push_back({Element::surfaceBorder, &full, normal, alpha(hex("#707070"), 0.45)});
    rows.push_back({Element::surfaceBorder, &full, contrast, hex("#505050")});
    rows.push_back({Element::menuSelectionBorder, &full, contrast, hex("#A0A0A0")});

    for (const Row& row : rows) {
        const QColor got = Kelvo::ChromeColors::color(row.element, row.theme, row.conditions);
        // Compared as packed 8-bit ARGB. QColor's own equality also looks at the colour spec and
        // the 16-bit channels, so two colours that paint alike could differ after the alpha
        // arithmetic.
        EXPECT_EQ(got.rgba(), row.expected.rgba())
            << "element " << int(row.element) << " theme " << row.theme->id.toStdString()
            << (row.theme->isDark() ? " dark" : "") << " contrast " << row.conditions.increasedContrast
            << " reduced transparency " << row.conditions.reducedTransparency << ": got "
            << got.name(QColor::HexArgb).toStdString() << " expected "
            << row.expected.name(QColor::HexArgb).toStdString();
    }
    // The fallbacks really follow the theme's appearance, not the desktop's (light here).
    EXPECT_LT(Kelvo::ChromeColors::color(Element::toolbarBackground, &dark).lightnessF(), 0.5);
    EXPECT_GT(Kelvo::ChromeColors::color(Element::toolbarBackground, &light).lightnessF(), 0.5);
    // Text must turn the opposite way from its background: light ink on the dark fallback, or the
    // window would be unreadable although its background passed.
    EXPECT_GT(Kelvo::ChromeColors::color(Element::foreground, &dark).lightnessF(), 0.5);
}

// A translucent colour as it shows over an opaque one.
QColor over(const QColor& top, const QColor& bottom)
{
    // Ordinary source-over blending per channel. The bottom's alpha is ignored and the result is
    // opaque, so the bottom must be opaque already. A channel of 0.2 at alpha 0.65 over 1.0 gives
    // 0.13 + 0.35 = 0.48.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Secondary text (counts, folders, hints, details) is read on every ground
// of the window: each built-in theme keeps it at 4.5:1 or more on each.
TEST(WindowChrome, EveryThemesSecondaryTextReadsOnEveryGround)
{
    for (const Editor::KelvoTheme& theme : Editor::ThemeCatalog::builtIn()) {
        SCOPED_TRACE(theme.file.name.toStdString());
        const QColor window = Kelvo::ChromeColors::color(Element::windowBackground, &theme);
        const QColor material = Kelvo::ChromeColors::color(Element::navigationMaterial, &theme);
        // Built in the same two layers as the painted sidebar: the tint over the navigation
        // material, not over the window background like the grounds below.
        const QColor sidebar = over(Kelvo::ChromeColors::color(Element::navigationSurface, &theme), material);
        const QColor secondary = Kelvo::ChromeColors::secondaryInk(&theme);
        // The ratio below takes the ink as it is, without blending it onto the ground first. That
        // is only right for opaque ink, so a translucent one stops the test here.
        ASSERT_EQ(secondary.alpha(), 255);
        // Each of these may be translucent, so it is flattened onto what lies behind it before
        // measuring. For an opaque colour the blend changes nothing.
        const std::pair<const char*, QColor> grounds[] = {
            {"window", window},
            {"sidebar", sidebar},
            {"surface", over(Kelvo::ChromeColors::surface(&theme), window)},
            {"field", over(Kelvo::ChromeColors::field(&theme), window)},
            {"control", over(Kelvo::ChromeColors::control(&theme), window)},
            {"toolbar", over(Kelvo::ChromeColors::color(Element::toolbarBackground, &theme), window)},
        };
        for (const auto& [name, ground] : grounds)
            EXPECT_GE(KelvoTest::contrastRatio(secondary, ground), 4.5)
                << name << ": " << secondary.name().toStdString() << " on " << ground.name().toStdString();
    }
}

// Hints and counts (the backlinks hint, the outline's count) are quieter
// than secondary text but still read, whatever the desktop's appearance: a
// dark theme's hint over a light desktop was dark on dark.
TEST(WindowChrome, EveryThemesHintsReadOnTheSideColumn)
{
    for (const Editor::KelvoTheme& theme : Editor::ThemeCatalog::builtIn()) {
        SCOPED_TRACE(theme.file.name.toStdString());
        const QColor window = Kelvo::ChromeColors::color(Element::windowBackground, &theme);
        const QColor surface = over(Kelvo::ChromeColors::surface(&theme), window);
        // Hints must reach 3:1 normally and 4.5:1 under increased contrast, the same bar that
        // secondary text meets without the flag.
        for (const bool contrast : {false, true}) {
            const QColor hint = Kelvo::ChromeColors::tertiaryInk(&theme, contrast);
            // Hint ink may be translucent, so the colour actually seen differs from ground to
            // ground. It is blended onto each one before its ratio is taken.
            for (const QColor& ground : {window, surface})
                EXPECT_GE(KelvoTest::contrastRatio(over(hint, ground), ground), contrast ? 4.5 : 3.0)
                    << hint.name(QColor::HexArgb).toStdString() << " on " << ground.name().toStdString();
        }
    }
}

TEST(WindowChrome, OutsideAnyWindowChromeThereIsNoThemeAndTheSystemAccent)
{
    // No chrome was attached to this widget or to a parent, so the lookup finds no theme and the
    // accent falls back to the system's.
    QWidget loose;
    EXPECT_FALSE(Kelvo::WorkspaceThemeChrome::theme(&loose).has_value());
    EXPECT_EQ(Kelvo::WorkspaceThemeChrome::accent(&loose), Platform::systemColor(SystemColor::controlAccent));
}

TEST(WindowChrome, ThePaletteIsTheThemesLightOrDarkWindow)
{
    const QPalette full = Kelvo::WorkspaceThemeChrome::palette(fullTheme());
    EXPECT_EQ(full.color(QPalette::Window), hex("#101010"));
    EXPECT_EQ(full.color(QPalette::WindowText), hex("#505050"));
    EXPECT_EQ(full.color(QPalette::Highlight), hex("#A0A0A0")); // the accent tints every control
    EXPECT_EQ(full.color(QPalette::Base), hex("#B0B0B0"));
    // Disabled text takes the theme's secondary text colour and not a dimmed version of the main
    // one.
    EXPECT_EQ(full.color(QPalette::Disabled, QPalette::WindowText), hex("#606060"));
    // For the system fallbacks only the lightness is checked: a dark theme needs a dark base with
    // light text on it.
    const QPalette dark = Kelvo::WorkspaceThemeChrome::palette(colourlessTheme(Editor::ThemeFile::Appearance::dark));
    EXPECT_LT(dark.color(QPalette::Base).lightnessF(), 0.5);
    EXPECT_GT(dark.color(QPalette::WindowText).lightnessF(), 0.5);
    // A theme that names no appearance counts as light, the same rule the colour table follows.
    const QPalette unnamed = Kelvo::WorkspaceThemeChrome::palette(colourlessTheme(std::nullopt));
    EXPECT_GT(unnamed.color(QPalette::Base).lightnessF(), 0.5);
}

// The real main window over a themes folder of the test's own.
class WindowChromeTest : public KelvoWindowTest::MainWindowTest {
protected:
    // Swaps in a library that reads the temporary folder, so files written by addColourless() are
    // found on reload and the person's own themes play no part.
    void configure(Kelvo::AppState::Environment& environment) override
    {
        themes = std::make_shared<Editor::ThemeLibrary>(environment.defaults,
                                                        Platform::FileURL::fromPath(themeFolder.path()));
    }
    // The flags live in one shared object, so a value left set would change the colours in later
    // tests. GoogleTest runs this even after a failed assertion in the test body, which a reset at
    // the end of the test would not survive.
    void TearDown() override
    {
        Platform::Accessibility::shared().setIncreaseContrast(false);
        Platform::Accessibility::shared().setReduceTransparency(false);
        MainWindowTest::TearDown();
    }
    // A user theme without window colours; dark when asked.
    QString addColourless(bool dark)
    {
        // The file name and the theme's name are the same string, and the caller later selects the
        // theme by it.
        const QString name = dark ? QStringLiteral("bare-dark") : QStringLiteral("bare-light");
        // The light variant leaves the appearance key out altogether, giving {"name":
        // "bare-light", "editor": {"background": "#FFEEDD"}}. It therefore also covers a theme
        // that names no appearance.
        KelvoStateTest::writeFile(themeFolder.filePath(name + ".json"),
                                  QByteArray("{\"name\": \"") + name.toUtf8() + "\""
                                      + (dark ? ", \"appearance\": \"dark\"" : "") + ", \"editor\": {\"background\": \""
                                      + (dark ? "#221100" : "#FFEEDD") + "\"}}");
        // The library must read the folder again before select() can find the new file.
        themes->reload();
        return name;
    }
    // Settles before grabbing, so a picture taken right after a theme change shows the new look
    // and not one still pending.
    QImage grabWindow()
    {
        KelvoWindowTest::settle();
        return window->grab().toImage();
    }
    // A pixel of a child widget, in the window's picture.
    static QColor probe(const QImage& image, QWidget& window, QWidget& child, QPoint at)
    {
        // Widget positions are in logical units and the image is in device pixels, so the point is
        // scaled: (3, 500) becomes (6, 1000) at a ratio of 2. The child must lie inside the
        // window, as mapTo() needs an ancestor.
        const QPoint point = child.mapTo(&window, at) * image.devicePixelRatio();
        return image.pixelColor(point);
    }
    QToolBar& toolbar() { return window->screen().toolbar(); }
    QWidget& sidebar() { return window->screen().sidebar(); }

    // Removed from disk together with the fixture, so each test starts with an empty themes
    // folder.
    QTemporaryDir themeFolder;
};

TEST_F(WindowChromeTest, TheWindowTakesTheThemeAndFollowsItsChanges)
{
    showOnFolder();
    struct Case {
        QString id;
        bool dark;
    };
    // Both files are added while the window is already showing, so the library reloads under a
    // live window.
    const QString bareLight = addColourless(false);
    const QString bareDark = addColourless(true);
    for (const Case& c : {Case{QStringLiteral("kinari"), false}, Case{QStringLiteral("sumi"), true},
                          Case{bareLight, false}, Case{bareDark, true}}) {
        // The cases go light, dark, light, dark. Each selection flips the appearance, so a part of
        // the window that kept its old colours fails the lightness checks.
        themes->select(c.id);
        const Editor::KelvoTheme theme = themes->current();
        // Stops here if the theme was not found, since everything below would otherwise be
        // compared against some other theme.
        ASSERT_EQ(theme.id, c.id);
        const QImage image = grabWindow();
        SCOPED_TRACE(c.id.toStdString());
        // The toolbar's background (its middle is empty room).
        const QColor bar = probe(image, *window, toolbar(), QPoint(toolbar().width() / 2, 2));
        // Only red, green and blue are compared; the alpha of a pixel in the picture says nothing
        // about the theme.
        EXPECT_EQ(bar.rgb(), Kelvo::ChromeColors::color(Kelvo::ChromeColors::Element::toolbarBackground, &theme).rgb());
        EXPECT_EQ(bar.lightnessF() < 0.5, c.dark);
        // The window's palette and the environment every view inside reads.
        EXPECT_EQ(window->palette().color(QPalette::Window),
                  Kelvo::ChromeColors::color(Kelvo::ChromeColors::Element::windowBackground, &theme));
        // Asked through a widget deep in the window, which shows that the lookup climbs from a
        // child to the chrome attached above it.
        EXPECT_EQ(Kelvo::WorkspaceThemeChrome::theme(&toolbar())->id, c.id);
        EXPECT_EQ(Kelvo::WorkspaceThemeChrome::accent(&sidebar()), Kelvo::ChromeColors::accent(&theme));
        EXPECT_EQ(window->palette().color(QPalette::Highlight), Kelvo::ChromeColors::accent(&theme));
        // The sidebar: the tint at 0.65 over the system window colour of the theme's appearance.
        const QColor side = probe(image, *window, sidebar(), QPoint(3, sidebar().height() - 40));
        const Kelvo::ChromeColors::Conditions conditions{};
        // Lets QPainter do the blend on a single pixel, so the expected colour goes through the
        // same kind of compositing as the window. The tolerance of 2 below absorbs what rounding
        // remains.
        QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Kelvo::ChromeColors::color(Kelvo::ChromeColors::Element::navigationMaterial, &theme, conditions));
        {
            // The inner scope ends the painter before the pixel is read back from the image.
            QPainter painter(&expected);
            painter.fillRect(
                QRect(0, 0, 1, 1),
                Kelvo::ChromeColors::color(Kelvo::ChromeColors::Element::navigationSurface, &theme, conditions));
        }
        const QColor blended = expected.pixelColor(0, 0);
        EXPECT_NEAR(side.red(), blended.red(), 2);
        EXPECT_NEAR(side.green(), blended.green(), 2);
        EXPECT_NEAR(side.blue(), blended.blue(), 2);
        EXPECT_EQ(side.lightnessF() < 0.5, c.dark);
        // Saves a picture per theme, such as chrome-kinari.png, only when the variable names a
        // folder. The folder must exist, because saving an image does not create it.
        if (const QString pictures = qEnvironmentVariable("KELVO_TEST_PICTURES"); !pictures.isEmpty())
            image.save(QDir(pictures).filePath("chrome-" + c.id + ".png"));
    }
}

TEST_F(WindowChromeTest, IncreasedContrastMakesTheSidebarSolidAtOnce)
{
    showOnFolder();
    themes->select(QStringLiteral("kinari"));
    const Editor::KelvoTheme theme = themes->current();
    // Set while the window is open, so the sidebar has to repaint by itself without a new theme
    // being selected.
    Platform::Accessibility::shared().setIncreaseContrast(true);
    const QImage image = grabWindow();
    const QColor side = probe(image, *window, sidebar(), QPoint(3, sidebar().height() - 40));
    // Exact equality, with no tolerance: an opaque fill involves no blending. Without the flag
    // this pixel would be the tint at 0.65 over the material.
    EXPECT_EQ(side.rgb(), theme.file.chrome.sidebar->rgb());
}

TEST_F(WindowChromeTest, EveryWindowAttachedOnceFollowsTheLibrary)
{
    QWidget other;
    Kelvo::WorkspaceThemeChrome& first = Kelvo::WorkspaceThemeChrome::attach(other, *themes);
    // Attaching a second time returns the object already there, so a window never ends up with two
    // of them answering each theme change.
    EXPECT_EQ(&Kelvo::WorkspaceThemeChrome::attach(other, *themes), &first);
    // The chrome is found in the widget's own object tree, so it is deleted along with the window
    // it serves.
    EXPECT_EQ(other.findChildren<Kelvo::WorkspaceThemeChrome*>().size(), 1);
    // Created after the chrome was attached and never registered with it: the label gets the new
    // theme just by being inside the window.
    auto* child = new QLabel(&other);
    themes->select(QStringLiteral("sumi"));
    EXPECT_EQ(Kelvo::WorkspaceThemeChrome::theme(child)->id, QStringLiteral("sumi"));
    EXPECT_EQ(child->palette().color(QPalette::WindowText), *themes->current().file.chrome.text);
}

TEST(SymbolIcon, DrawnAtTheSizeAskedInOneInkAndGreyedByTheStyleWhenDisabled)
{
    // An unknown symbol gives a null icon, which callers can test for, and not a blank picture.
    EXPECT_TRUE(Kelvo::ChromePainting::symbolIcon(QStringLiteral("no.such.symbol"), Qt::red).isNull());
    const QIcon icon = Kelvo::ChromePainting::symbolIcon(Editor::KelvoSymbol::home, Qt::red);
    ASSERT_FALSE(icon.isNull());
    // Collects the distinct colours of fully opaque pixels. Antialiased edges are left out,
    // because their partial alpha makes the stored colour inexact.
    const auto inks = [](const QPixmap& pixmap) {
        const QImage image = pixmap.toImage();
        QSet<QRgb> opaque;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    opaque.insert(image.pixel(x, y));
        return opaque;
    };
    for (const int side : {16, 24, 32}) {
        const QPixmap normal = icon.pixmap(side, side);
        EXPECT_EQ(normal.size(), QSize(side, side));
        // The set must hold exactly one colour, so this fails for a second ink and also for a
        // pixmap with nothing opaque in it.
        EXPECT_EQ(inks(normal), QSet<QRgb>({QColor(Qt::red).rgba()})) << side;
        // The same pixmap again, not drawn anew.
        EXPECT_EQ(icon.pixmap(side, side).cacheKey(), normal.cacheKey()) << side;
        const QPixmap disabled = icon.pixmap(QSize(side, side), QIcon::Disabled);
        EXPECT_EQ(disabled.size(), QSize(side, side));
        EXPECT_FALSE(inks(disabled).contains(QColor(Qt::red).rgba())) << side;
    }
}

// A cross-fade shows the area as it was over its new look, fading out along
// the navigation curve, and goes once faded.
TEST(WorkspaceMotion, ACrossFadeDrawsThePictureFromBeforeFadingOverTheNewLook)
{
    QWidget area;
    area.resize(120, 80);
    // Makes the widget paint its palette's Window colour, so changing the palette is enough to
    // give the area a new look.
    area.setAutoFillBackground(true);
    const auto fill = [&](QColor colour) {
        QPalette palette = area.palette();
        palette.setColor(QPalette::Window, colour);
        area.setPalette(palette);
    };
    fill(Qt::red);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));

    // Must come before the blue fill, because it takes its picture of the area as it stands.
    // Called afterwards, it would fade blue over blue and the red would never show.
    Kelvo::WorkspaceMotion::crossFade(&area, 1000);
    fill(Qt::blue);
    auto* ghost = area.findChild<QLabel*>(QStringLiteral("WorkspaceCrossFade"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(ghost, nullptr);
    // The animation is a child of the ghost label, so both go together when the label is deleted.
    auto* fade = ghost->findChild<QVariantAnimation*>();
    ASSERT_NE(fade, nullptr);
    const auto centre = [&] { return area.grab().toImage().pixelColor(60, 40); };
    for (const double progress : {0.0, 0.5, 0.9}) {
        // Moves the animation's clock by hand, so no step waits for real time: progress 0.5 of
        // 1000 ms is set as 500.
        fade->setCurrentTime(int(progress * fade->duration()));
        // The share of the old picture still showing. If the curve gives 0.8, the pixel should be
        // 0.2 red and 0.8 blue, which is what the two checks below compare.
        const double before = 1.0 - Kelvo::WorkspaceMotion::curve().valueForProgress(progress);
        const QColor shown = centre();
        EXPECT_NEAR(shown.redF(), before, 0.02) << progress;
        EXPECT_NEAR(shown.blueF(), 1.0 - before, 0.02) << progress;
    }
    fade->setCurrentTime(fade->duration());
    // Reaching the end only schedules the label's deletion, and no event loop runs here to carry
    // it out. Delivering the deferred deletes does so at once; ghost and fade must not be used
    // after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(area.findChild<QLabel*>(QStringLiteral("WorkspaceCrossFade")), nullptr);
    EXPECT_EQ(centre(), QColor(Qt::blue));
}

} // namespace
