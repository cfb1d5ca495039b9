/*
 * Gathers what the menus show from the open documents, the workspace, the theme library and the
 * settings into one plain value. `of` only reads the state and copies what it finds, so the result
 * can be compared with an earlier one; `empty` gives one shared default value that needs no state
 * at all.
 */
#include "Kelvo/State/MenuSnapshot.h"

#include "Kelvo/State/AppState.h"

#include <Editor/Themes/ThemeCatalog.h>

namespace Kelvo {

MenuSnapshot MenuSnapshot::of(const AppState& state)
{
    MenuSnapshot snapshot;
    // Two separate flags: notes can be open while none of them is active.
    snapshot.hasDocument = state.activeDocument() != nullptr;
    snapshot.hasDocuments = !state.documents().isEmpty();
    const auto& workspace = state.workspace();
    snapshot.hasWorkspace = workspace.root().has_value();
    snapshot.workspaceInICloud = workspace.isInICloud();
    snapshot.recentURLs = state.existingRecents(maxRecents);

    // Walks the library's list twice instead of copying its built-in and user
    // halves: this runs on every state change.
    const auto& themes = state.themes();
    const auto& all = themes.themes();
    snapshot.themes.reserve(qsizetype(all.size()));
    // The first pass takes the built-in themes, the second the user's, each in library order: user
    // A, built-in B, user C becomes B, A, C.
    for (const bool builtIn : {true, false})
        for (const auto& theme : all)
            if (theme.isBuiltIn() == builtIn)
                snapshot.themes.append({theme.id, theme.file.name, theme.problem});
    const QString& selected = themes.currentID();
    // The selected id may name a theme that is no longer in the list; the menu then marks the
    // light built-in theme instead of none.
    const bool known = std::any_of(all.begin(), all.end(), [&](const auto& theme) { return theme.id == selected; });
    snapshot.currentThemeID = known ? selected : Editor::ThemeCatalog::kelvoLight().id;

    const auto& settings = state.settings();
    snapshot.showsSidebar = settings.showsSidebar();
    snapshot.stylesBarVisible = settings.stylesBarVisible();
    snapshot.wordCountVisible = settings.wordCountVisible();
    snapshot.outlineVisible = settings.outlineVisible();
    snapshot.showsLineNumbers = settings.showsLineNumbers();
    snapshot.focusMode = settings.focusMode();
    snapshot.typewriterMode = settings.typewriterMode();
    snapshot.highlightSyntax = settings.highlightSyntax();
    snapshot.rawSourceMode = settings.rawSourceMode();
    snapshot.spellChecking = settings.spellChecking();
    snapshot.grammarChecking = settings.grammarChecking();
    snapshot.smartQuotes = settings.smartQuotes();
    return snapshot;
}

const MenuSnapshot& MenuSnapshot::empty()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const MenuSnapshot value;
    return value;
}

} // namespace Kelvo
