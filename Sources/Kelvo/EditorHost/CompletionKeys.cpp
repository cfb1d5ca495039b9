/*
 * Routes the editor's navigation and confirmation keys to the completion pop-up in front and
 * carries out the entry chosen there. handle() picks the model, whose commit() yields a
 * replacement request; the request goes through the editor's coordinator, and a slash entry's
 * command or a link's opening follows only afterwards. The returned bool decides who owns the key:
 * false hands it back to the editor.
 */
#include "Kelvo/EditorHost/CompletionKeys.h"

#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/State/StatusLine.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Localized.h>
#include <MarkdownEngine/Coordinator/InlineSelectionDetector.h>

namespace Kelvo::CompletionKeys {

using MarkdownEngine::InlinePreviewKey;
using MarkdownEngine::InlineReplacementRequest;

namespace {

void apply(const Parts& parts, const InlineReplacementRequest& request)
{
    if (MarkdownEngine::MarkdownEditorCoordinator* coordinator = parts.editor.coordinator())
        coordinator->apply(request);
}

// What was typed already reads as the chosen entry (a tag's closing space
// aside): accepting would change nothing, so Return is the editor's new line.
bool changesNothing(const Parts& parts, const InlineReplacementRequest& request)
{
    const auto& textView = parts.editor.textView;
    if (!textView)
        return false;
    // The request's range is compared with the text as it stands now, so this must be asked before
    // the request is applied.
    const Platform::TextRange range = request.selection.replacementRange();
    const QString& text = textView->text();
    // A range outside the text cannot be compared, and sliced() requires one that fits. It counts
    // as a change, which leaves the decision to the coordinator.
    if (range.location < 0 || range.end() > text.size())
        return false;
    const QStringView typed = QStringView(text).sliced(range.location, range.length);
    const QString& fragment = request.storageFragment;
    // With "#work" typed, both the fragments "#work" and "#work " count as unchanged.
    return fragment == typed || (fragment.endsWith(u' ') && QStringView(fragment).chopped(1) == typed);
}

} // namespace

bool handle(const Parts& parts, InlinePreviewKey key, ShownPopUps shown)
{
    SlashMenuModel& slash = parts.slashMenu;
    TagCompletionModel& tags = parts.tags;
    WikiCompletionModel& links = parts.links;
    // Both must agree: the caller's flag says the view is on screen, the model says it is still
    // open. The parameter is a copy, so narrowing it here does not reach the caller.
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
        // The key is used up even if the selection had nowhere to go, so the caret does not move
        // under an open pop-up.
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
            // With nothing to commit the key goes straight back to the editor, without trying tags
            // or links.
            if (!committed)
                return false;
            // The result is not passed on: once an entry was committed the key is taken, even if
            // the editor refuses the request.
            runSlashMenuItem(parts, committed->first, committed->second);
            return true;
        }
        // A commit closes its pop-up, taken key or not.
        if (shown.tags) {
            if (const auto request = tags.commit()) {
                if (changesNothing(parts, *request))
                    return false;
                apply(parts, *request);
                return true;
            }
        }
        // Reached also when the tag pop-up had nothing to commit, so a shown link pop-up still
        // gets its turn.
        if (!shown.links)
            return false;
        if (const auto request = links.commit()) {
            // Opening still follows a link already written in full.
            const bool open = key == InlinePreviewKey::confirmAndOpen;
            // Kept in a variable because applying the request changes the text this compares
            // against.
            const bool unchanged = changesNothing(parts, *request);
            if (unchanged && !open)
                return false;
            if (!unchanged)
                apply(parts, *request);
            // Must come after the request is applied: the link is read back from the editor's text
            // at the caret, not from the request.
            if (open)
                followLinkUnderCaret(parts);
            return true;
        }
        return false;
    }
    return false;
}

bool runSlashMenuItem(const Parts& parts, const InlineReplacementRequest& request, const Editor::SlashMenuItem& item)
{
    // A refused request (another note, an input method composing, a range
    // that no longer fits) leaves the "/" text where it is: the command
    // would land on it, or on another note.
    MarkdownEngine::MarkdownEditorCoordinator* coordinator = parts.editor.coordinator();
    if (!coordinator || !coordinator->apply(request))
        return false;
    if (item.isAppAction) {
        if (parts.pickTemplate)
            parts.pickTemplate();
    } else {
        // Runs after the replacement, so the command works on a text without the typed "/" entry.
        coordinator->textView().perform(item.command);
    }
    return true;
}

void followLinkUnderCaret(const Parts& parts)
{
    QString text;
    qsizetype caret = 0;
    // Without a text view the text stays empty and the caret 0. With a selection, its start counts
    // as the caret.
    if (const auto& textView = parts.editor.textView) {
        text = textView->text();
        caret = textView->selectedRange().location;
    }
    const auto link = MarkdownEngine::InlineSelectionDetector::wikiLink(text, caret);
    if (!link)
        return;
    const auto target = Editor::WikiLinks::target(link->placeholder);
    if (!target)
        return;
    // The message appears both when no opener was supplied and when the opener reports no such
    // note; the order of the test keeps an empty function from being called.
    if (!parts.openWikiLink || !parts.openWikiLink(target->name, target->heading))
        parts.status.setMessage(Editor::Localized::string(QStringLiteral("No note named %@"), {target->name}));
}

} // namespace Kelvo::CompletionKeys
