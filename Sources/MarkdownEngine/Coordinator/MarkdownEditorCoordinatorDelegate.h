#pragma once

#include "MarkdownEngine/Coordinator/InlinePreviewKey.h"
#include "MarkdownEngine/Coordinator/InlineSelection.h"

#include <MarkdownEngine/Core/MarkdownSourceEditorState.h>
#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>
#include <MarkdownEngine/Parser/MarkdownTextStatistics.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace MarkdownEngine {

class MarkdownEditorCoordinator;
struct PastedImage;

// The host of one live editor (the application's editor bridge), told by the
// coordinator what happened in the editor. Every requirement has a quiet
// default, so a host implements only what it needs. The coordinator holds
// its host weakly (std::weak_ptr). Main thread.
class MarkdownEditorCoordinatorDelegate {
public:
    virtual ~MarkdownEditorCoordinatorDelegate();

    // After every text change made outside a busy text view.
    virtual void coordinatorDidChangeText(MarkdownEditorCoordinator&) { }
    // After every selection change outside a busy text view, with the new snapshot.
    virtual void didChangeSelection(MarkdownEditorCoordinator&, const MarkdownSourceEditorState&) { }
    // Only when the measured statistics differ from those last told.
    virtual void didChangeStatistics(MarkdownEditorCoordinator&, const MarkdownTextStatistics&) { }
    virtual void didActivateWikiLink(MarkdownEditorCoordinator&, const QString& /*target*/,
                                     const std::optional<QString>& /*heading*/)
    {
    }
    virtual void didActivateTag(MarkdownEditorCoordinator&, const QString& /*tag*/) { }
    // A checkbox click changed a task's done state; the new state.
    virtual void didToggleTaskItem(MarkdownEditorCoordinator&, bool /*isDone*/) { }
    virtual void didPerform(MarkdownEditorCoordinator&, const MarkdownEditorCommand&) { }
    // What the caret stands in for the completion pop-ups; none closes them.
    virtual void didChangeInlineSelection(MarkdownEditorCoordinator&, const std::optional<InlineSelectionState>&) { }
    // Whether an open pop-up takes the key.
    virtual bool handleInlinePreviewKey(MarkdownEditorCoordinator&, InlinePreviewKey) { return false; }
    // The Markdown to insert for a pasted or dropped image; none inserts nothing.
    virtual std::optional<QString> markdownForPastedImage(MarkdownEditorCoordinator&, const PastedImage&)
    {
        return std::nullopt;
    }
    // Note files or folders were dropped on the editor.
    virtual void open(MarkdownEditorCoordinator&, const QList<Platform::FileURL>& /*urls*/) { }
};

} // namespace MarkdownEngine
