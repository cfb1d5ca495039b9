#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/EditorHost/CompletionKeys.h"

#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Localized.h>
#include <MarkdownEngine/Coordinator/InlineSelectionDetector.h>

namespace Kelvo::CompletionKeys {

using MarkdownEngine::InlinePreviewKey;
using MarkdownEngine::InlineReplacementRequest;

namespace {

void apply(AppState& state, const InlineReplacementRequest& request)
{
    if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = state.editor().coordinator())
        coordinator->apply(request);
}

// What was typed already reads as the chosen entry (a tag's closing space
// aside): accepting would change nothing, so Return is the editor's new line.
bool changesNothing(AppState& state, const InlineReplacementRequest& request)
{
    const auto& textView = state.editor().textView;
    if (!textView)
        return false;
    const Platform::TextRange range = request.selection.replacementRange();
    const QString& text = textView->text();
    if (range.location < 0 || range.end() > text.size())
        return false;
    const QStringView typed = QStringView(text).sliced(range.location, range.length);
    const QString& fragment = request.storageFragment;
    return fragment == typed || (fragment.endsWith(u' ') && QStringView(fragment).chopped(1) == typed);
}

} // namespace

bool handle(AppState& state, InlinePreviewKey key, ShownPopUps shown)
{
    SlashMenuModel& slash = state.slashMenu();
    TagCompletionModel& tags = state.tagCompletion();
    WikiCompletionModel& links = state.wikiCompletion();
    shown.slashMenu = shown.slashMenu && slash.isVisible();
    shown.tags = shown.tags && tags.isVisible();
    shown.links = shown.links && links.isVisible();
    switch (key) {
    case InlinePreviewKey::moveUp:
    case InlinePreviewKey::moveDown: {
        const int step = key == InlinePreviewKey::moveUp ? -1 : 1;
        if (shown.slashMenu)
            slash.move(step);
        else if (shown.tags)
            tags.move(step);
        else if (shown.links)
            links.move(step);
        else
            return false;
        return true;
    }
    case InlinePreviewKey::cancel:
        if (shown.slashMenu)
            slash.close();
        else if (shown.tags)
            tags.close();
        else if (shown.links)
            links.close();
        else
            return false;
        return true;
    case InlinePreviewKey::confirm:
    case InlinePreviewKey::confirmAndOpen:
        if (shown.slashMenu) {
            const auto committed = slash.commit();
            if (!committed)
                return false;
            runSlashMenuItem(state, committed->first, committed->second);
            return true;
        }
        // A commit closes its pop-up, taken key or not.
        if (shown.tags) {
            if (const auto request = tags.commit()) {
                if (changesNothing(state, *request))
                    return false;
                apply(state, *request);
                return true;
            }
        }
        if (!shown.links)
            return false;
        if (const auto request = links.commit()) {
            // Opening still follows a link already written in full.
            const bool open = key == InlinePreviewKey::confirmAndOpen;
            const bool unchanged = changesNothing(state, *request);
            if (unchanged && !open)
                return false;
            if (!unchanged)
                apply(state, *request);
            if (open)
                followLinkUnderCaret(state);
            return true;
        }
        return false;
    }
    return false;
}

bool runSlashMenuItem(AppState& state, const InlineReplacementRequest& request, const Editor::SlashMenuItem& item)
{
    // A refused request (another note, an input method composing, a range
    // that no longer fits) leaves the "/" text where it is: the command
    // would land on it, or on another note.
    MarkdownEngine::MarkdownEditorCoordinator* coordinator = state.editor().coordinator();
    if (!coordinator || !coordinator->apply(request))
        return false;
    if (item.isAppAction)
        state.dailyNotes().presentTemplatePicker(TemplatePickerModel::Purpose::insert);
    else
        coordinator->textView().perform(item.command);
    return true;
}

void followLinkUnderCaret(AppState& state)
{
    QString text;
    qsizetype caret = 0;
    if (const auto& textView = state.editor().textView) {
        text = textView->text();
        caret = textView->selectedRange().location;
    }
    const auto link = MarkdownEngine::InlineSelectionDetector::wikiLink(text, caret);
    if (!link)
        return;
    const auto target = Editor::WikiLinks::target(link->placeholder);
    if (!target)
        return;
    if (!state.openWikiLink(target->name, target->heading))
        state.setStatusMessage(Editor::Localized::string(QStringLiteral("No note named %@"), {target->name}));
}

} // namespace Kelvo::CompletionKeys
