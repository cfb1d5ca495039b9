#pragma once

#include <Editor/Search/SlashMenuCatalog.h>
#include <MarkdownEngine/Coordinator/InlinePreviewKey.h>
#include <MarkdownEngine/Coordinator/InlineSelection.h>

namespace Kelvo {

class AppState;

// The main window's answer to the keys the editor offers its completion
// pop-ups, and what a chosen slash-menu entry does. The pop-ups rank slash
// menu first, then tags, then links. Everything reaches the editor through
// the state's editor handle and does nothing to it when the editor is gone.
// Main thread only.
namespace CompletionKeys {

// Which pop-ups are on screen. A pop-up whose model is open but whose view
// is not shown takes no keys: the user would press them into nothing.
struct ShownPopUps {
    bool slashMenu = false;
    bool tags = false;
    bool links = false;
};

// True when a shown pop-up used the key; false leaves it to the editor. A
// confirmation whose entry is already what was typed closes the pop-up and
// leaves the key to the editor: Return then makes the new line.
bool handle(AppState& state, MarkdownEngine::InlinePreviewKey key, ShownPopUps shown);
// The typed command is removed, then the entry's command runs in the editor
// (or, for the application's own entry, the template picker opens). Only
// when the editor took the request: false, and nothing run, otherwise.
bool runSlashMenuItem(AppState& state, const MarkdownEngine::InlineReplacementRequest& request,
                      const Editor::SlashMenuItem& item);
// Opens the note named by the wiki link at the editor's caret.
void followLinkUnderCaret(AppState& state);

} // namespace CompletionKeys

} // namespace Kelvo
