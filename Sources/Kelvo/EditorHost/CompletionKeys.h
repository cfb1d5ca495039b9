#pragma once

#include <Editor/Search/SlashMenuCatalog.h>
#include <MarkdownEngine/Coordinator/InlinePreviewKey.h>
#include <MarkdownEngine/Coordinator/InlineSelection.h>

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace Kelvo {

class SlashMenuModel;
class StatusLine;
class TagCompletionModel;
class WikiCompletionModel;
struct EditorHandle;

// The main window's answer to the keys the editor offers its completion
// pop-ups, and what a chosen slash-menu entry does. The pop-ups rank slash
// menu first, then tags, then links. Everything reaches the editor through
// the editor handle and does nothing to it when the editor is gone.
// Main thread only.
namespace CompletionKeys {

// The pop-ups' models, the editor, and what an entry may ask for
// (`completionParts` in ViewWiring.h).
struct Parts {
    EditorHandle& editor;
    SlashMenuModel& slashMenu;
    TagCompletionModel& tags;
    WikiCompletionModel& links;
    StatusLine& status;
    // The template picker, to insert a template.
    std::function<void()> pickTemplate;
    // Opens the note a wiki link names; false when there is none.
    std::function<bool(const QString& name, const std::optional<QString>& heading)> openWikiLink;
};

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
bool handle(const Parts& parts, MarkdownEngine::InlinePreviewKey key, ShownPopUps shown);
// The typed command is removed, then the entry's command runs in the editor
// (or, for the application's own entry, the template picker opens). Only
// when the editor took the request: false, and nothing run, otherwise.
bool runSlashMenuItem(const Parts& parts, const MarkdownEngine::InlineReplacementRequest& request,
                      const Editor::SlashMenuItem& item);
// Opens the note named by the wiki link at the editor's caret.
void followLinkUnderCaret(const Parts& parts);

} // namespace CompletionKeys

} // namespace Kelvo
