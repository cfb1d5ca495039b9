#pragma once

#include "Kelvo/State/DocumentActions.h"

#include <functional>

namespace Kelvo {

// The views of the window that a control may lead to, and whether each is
// drawn yet. A control whose work is to show a view that is not drawn stays
// disabled (and a pop-up without its view takes no keys), so nothing the
// user presses leads nowhere. Whoever builds a view turns its line on here;
// the menus, the toolbar, the status bar and the key routing all ask this
// one table.
enum class View {
    settingsWindow,
    findBar,
    quickOpen,
    templatePicker,
    sideColumn, // outline and backlinks beside the editor
    slashMenu,
    tagCompletion,
    exporting, // the export commands (HTML, PDF, picture)
    printing,
};

// The export and print commands count as built once the document actions
// carry them (asked of a template: a plain requires-expression naming a
// missing member would not compile).
template <typename Actions> inline constexpr bool carriesExport = requires(Actions& actions)
{
    actions.exportHTML();
    actions.exportPDF();
    actions.exportImage();
};
template <typename Actions> inline constexpr bool carriesPrint = requires(Actions& actions)
{
    actions.print();
};

constexpr bool isBuilt(View view)
{
    switch (view) {
    case View::findBar:
    case View::sideColumn:
    case View::quickOpen:
    case View::templatePicker:
    case View::settingsWindow:
    case View::slashMenu:
    case View::tagCompletion:
        return true;
    case View::exporting:
        return carriesExport<DocumentActions>;
    case View::printing:
        return carriesPrint<DocumentActions>;
    }
    return false;
}

// The action while its view is drawn, else none: a menu item without an
// action has no receiver, and the menus keep it disabled.
inline std::function<void()> whenBuilt(View view, std::function<void()> action)
{
    return isBuilt(view) ? std::move(action) : std::function<void()>();
}

} // namespace Kelvo
