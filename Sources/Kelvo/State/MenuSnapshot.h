#pragma once

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace Kelvo {

class AppState;

// What the menu bar shows, condensed from the state into one comparable
// value: a state change that alters nothing the menus show compares equal,
// so it is neither reported nor republished. Never mutated once made.
struct MenuSnapshot {
    struct ThemeEntry {
        QString id;
        QString name;                   // the name in the theme's file
        std::optional<QString> problem; // why its file cannot be read: listed, marked broken, never chosen
        friend bool operator==(const ThemeEntry&, const ThemeEntry&) = default;
    };
    using Theme = ThemeEntry;

    static constexpr qsizetype maxRecents = 12;

    // Fields in comparison order: the cheap flags first, so most unequal
    // pairs differ before the lists are walked.
    bool hasDocument = false;
    bool hasDocuments = false;
    bool hasWorkspace = false;
    bool workspaceInICloud = false;
    QList<Platform::FileURL> recentURLs; // most recent first
    QList<ThemeEntry> themes;            // built-in ones first, then the user's
    QString currentThemeID;
    bool showsSidebar = true;
    bool stylesBarVisible = true;
    bool wordCountVisible = true;
    bool outlineVisible = true; // true here whatever the setting's own default
    bool showsLineNumbers = false;
    bool focusMode = false;
    bool typewriterMode = false;
    bool highlightSyntax = true;
    bool rawSourceMode = false;
    bool spellChecking = true;
    bool grammarChecking = false;
    bool smartQuotes = true;

    // The state as the menus see it now; reads no note and changes nothing.
    static MenuSnapshot of(const AppState& state);
    // The initial value, and what the menus use once the state is gone.
    static const MenuSnapshot& empty();

    friend bool operator==(const MenuSnapshot&, const MenuSnapshot&) = default;
};

} // namespace Kelvo
