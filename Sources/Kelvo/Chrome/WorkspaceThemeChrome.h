#pragma once

#include "Kelvo/Chrome/ChromeColors.h"

#include <Editor/Themes/KelvoTheme.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QPalette>

#include <optional>

class QWidget;

namespace Editor {
class ThemeLibrary;
}

namespace Kelvo {

// The theme of one window, carried by its root widget: the current theme of
// the library and its accent, turned into the window's palette (light or
// dark as the theme says, a theme without appearance being light), its
// toolbars' background, and the environment every view inside reads
// (`theme(of:)`, `accent(of:)`). It follows the library and the
// accessibility settings, so a theme change restyles every window at once.
// Nothing is restored when it goes: each application overwrites the palette.
class WorkspaceThemeChrome final : public QObject {
    Q_OBJECT

public:
    // The window's chrome, made on the first call; later calls give the same.
    static WorkspaceThemeChrome& attach(QWidget& window, Editor::ThemeLibrary& themes);
    static WorkspaceThemeChrome* of(const QWidget* widget);

    // The environment of a widget: the theme of the nearest window with a
    // chrome (none outside any), and its accent (the system accent outside).
    static std::optional<Editor::KelvoTheme> theme(const QWidget* widget);
    static QColor accent(const QWidget* widget);

    // The palette of a theme: window, text, fields, controls, accent.
    static QPalette palette(const Editor::KelvoTheme& theme, ChromeColors::Conditions conditions = {});

    const Editor::KelvoTheme& currentTheme() const { return m_theme; }
    QColor currentAccent() const { return ChromeColors::accent(&m_theme); }
    QWidget* window() const { return m_window; }

    // Reads the library now and restyles the window.
    void apply();

signals:
    void applied();

private:
    WorkspaceThemeChrome(QWidget& window, Editor::ThemeLibrary& themes);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void styleToolbars();

    QPointer<QWidget> m_window;
    QPointer<Editor::ThemeLibrary> m_themes;
    Editor::KelvoTheme m_theme;
    bool m_applying = false;
};

} // namespace Kelvo
