#pragma once

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QPointer>

#include <optional>

namespace Kelvo {

// Weak references to the live editor, filled by the editor host when it shows
// an editor. The coordinator lives exactly as long as its view.
struct EditorHandle {
    QPointer<MarkdownEngine::MarkdownEditorView> view;
    QPointer<MarkdownEngine::MarkdownTextView> textView;

    void attach(MarkdownEngine::MarkdownEditorView* editor)
    {
        view = editor;
        textView = editor ? &editor->textView() : nullptr;
    }
    MarkdownEngine::MarkdownEditorCoordinator* coordinator() const { return view ? &view->coordinator() : nullptr; }

    // The selection's text, none when nothing is selected.
    std::optional<QString> selectedText() const
    {
        if (!textView)
            return std::nullopt;
        const auto range = textView->selectedRange();
        if (range.length <= 0)
            return std::nullopt;
        return textView->text().mid(range.location, range.length);
    }
};

} // namespace Kelvo
