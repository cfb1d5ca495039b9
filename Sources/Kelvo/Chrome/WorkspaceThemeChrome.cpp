/*
 * Derives a window's palette from the current theme and keeps it up to date. A change in the theme
 * library or the accessibility settings runs apply(), which stores the theme, sets the window's
 * palette, colours its toolbars and then emits applied(). The object is held in a property of its
 * window, where of() finds it for a widget inside, and theme() and accent() answer through that.
 * An event filter on the window covers toolbars that arrive between two runs.
 */
#include "Kelvo/Chrome/WorkspaceThemeChrome.h"

#include <Editor/Themes/ThemeLibrary.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtCore/QEvent>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>

namespace Kelvo {

namespace {

const char* const chromeProperty = "kelvoThemeChrome";

} // namespace

WorkspaceThemeChrome& WorkspaceThemeChrome::attach(QWidget& window, Editor::ThemeLibrary& themes)
{
    // of() may return the chrome of a parent window, so only one made for this very window is
    // reused. A new one is a child of the window and is deleted with it.
    if (auto* existing = of(&window); existing && existing->m_window == &window)
        return *existing;
    return *new WorkspaceThemeChrome(window, themes);
}

WorkspaceThemeChrome::WorkspaceThemeChrome(QWidget& window, Editor::ThemeLibrary& themes)
    : QObject(&window)
    , m_window(&window)
    , m_themes(&themes)
{
    setObjectName(QStringLiteral("WorkspaceThemeChrome"));
    window.setProperty(chromeProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // A toolbar added later (the main window adds its own after this) gets its background too.
    window.installEventFilter(this);
    connect(&themes, &Editor::ThemeLibrary::changed, this, &WorkspaceThemeChrome::apply);
    connect(&themes, &Editor::ThemeLibrary::themesChanged, this, &WorkspaceThemeChrome::apply);
    connect(&Platform::Accessibility::shared(), &Platform::Accessibility::changed, this, &WorkspaceThemeChrome::apply);
    apply();
}

WorkspaceThemeChrome* WorkspaceThemeChrome::of(const QWidget* widget)
{
    // The climb does not stop at a window's edge: a dialog without its own chrome finds that of
    // the window it is parented to.
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        const QVariant held = at->property(chromeProperty);
        if (held.isValid())
            if (auto* chrome = qobject_cast<WorkspaceThemeChrome*>(held.value<QObject*>()))
                return chrome;
    }
    return nullptr;
}

std::optional<Editor::KelvoTheme> WorkspaceThemeChrome::theme(const QWidget* widget)
{
    if (const auto* chrome = of(widget))
        return chrome->m_theme;
    return std::nullopt;
}

QColor WorkspaceThemeChrome::accent(const QWidget* widget)
{
    if (const auto* chrome = of(widget))
        return chrome->currentAccent();
    return ChromeColors::accent(nullptr);
}

QPalette WorkspaceThemeChrome::palette(const Editor::KelvoTheme& theme, ChromeColors::Conditions conditions)
{
    using ChromeColors::Element;
    const auto colour = [&](Element element) { return ChromeColors::color(element, &theme, conditions); };
    const QColor window = colour(Element::windowBackground);
    const QColor text = colour(Element::foreground);
    const QColor secondary = colour(Element::secondaryInk);
    const QColor control = colour(Element::control);
    const QColor accent = colour(Element::accent);
    // The constructor derives the bevel shades (light, mid, dark) from the button colour.
    QPalette palette(control, window);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, colour(Element::field));
        palette.setColor(group, QPalette::AlternateBase, control);
        palette.setColor(group, QPalette::Button, control);
        palette.setColor(group, QPalette::Highlight, accent);
        // Black text goes on a light accent only: RGB 200, 220, 255 has a lightness of about 0.89
        // and gets black, 0, 90, 200 has about 0.39 and gets white.
        palette.setColor(group, QPalette::HighlightedText, accent.lightnessF() > 0.7 ? Qt::black : Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Link, accent);
        palette.setColor(group, QPalette::ToolTipBase, colour(Element::toolbarBackground));
        palette.setColor(group, QPalette::ToolTipText, text);
        const QColor ink = group == QPalette::Disabled ? secondary : text;
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Text, ink);
        palette.setColor(group, QPalette::ButtonText, ink);
    }
    return palette;
}

void WorkspaceThemeChrome::apply()
{
    if (!m_window || !m_themes)
        return;
    m_theme = m_themes->current();
    // While this is set the event filter ignores polished children, so the steps below cannot
    // start styleToolbars() a second time from within.
    m_applying = true;
    m_window->setPalette(palette(m_theme, ChromeColors::current()));
    // Comes after the window's palette, because each toolbar's palette is read back with the
    // colours it inherits from the window.
    styleToolbars();
    m_applying = false;
    m_window->update();
    emit applied();
}

void WorkspaceThemeChrome::styleToolbars()
{
    const QColor background = ChromeColors::color(ChromeColors::Element::toolbarBackground, &m_theme);
    for (QToolBar* toolbar : m_window->findChildren<QToolBar*>()) {
        QPalette palette = toolbar->palette();
        palette.setColor(QPalette::Window, background);
        toolbar->setPalette(palette);
        // Has Qt fill the toolbar with its Window colour before it paints.
        toolbar->setAutoFillBackground(true);
    }
}

bool WorkspaceThemeChrome::eventFilter(QObject* watched, QEvent* event)
{
    // Waits for the polish, not the adding: a child is added from its base constructor, when the
    // cast to QToolBar would still fail.
    if (watched == m_window && !m_applying && event->type() == QEvent::ChildPolished)
        if (qobject_cast<QToolBar*>(static_cast<QChildEvent*>(event)->child()))
            styleToolbars();
    return QObject::eventFilter(watched, event);
}

} // namespace Kelvo
