#pragma once

#include <Editor/Model/DailyNotes.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/Pasteboard/MarkdownTableCopy.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QPointer>

#include <optional>

namespace Kelvo {

// Weak references to the live editor, filled by the editor host when it shows
// an editor: the only way menus, panels, find and state operations reach it.
// The coordinator lives exactly as long as its view. Every operation does
// nothing when the editor it needs is gone. Main thread only.
struct EditorHandle {
    QPointer<MarkdownEngine::MarkdownEditorView> view;
    QPointer<MarkdownEngine::MarkdownTextView> textView;
    // A note opened where the keys are to stay (a click in the folder tree):
    // the editor made for it leaves them there when it first shows. Taken by
    // the next editor made, whichever note it shows.
    std::optional<Platform::FileURL> keysStayForNote;

    void attach(MarkdownEngine::MarkdownEditorView* editor)
    {
        view = editor;
        textView = editor ? &editor->textView() : nullptr;
    }
    MarkdownEngine::MarkdownEditorCoordinator* coordinator() const { return view ? &view->coordinator() : nullptr; }

    // The selection's text, none when nothing is selected or the selection
    // reaches past the end of the text.
    std::optional<QString> selectedText() const;
    // Location 0 and length 0 without an editor.
    Platform::TextRange selectedRange() const;

    // In place of the selection, as typed input.
    void insert(const QString& text);
    // Makes the text view its window's focus widget.
    void focus();
    // prefix + selection + suffix as typed input; an empty selection leaves
    // the caret between the two.
    void wrap(const QString& prefix, const QString& suffix);
    void perform(const MarkdownEngine::MarkdownEditorCommand& command);
    void tableCommand(MarkdownEngine::MarkdownTableCommand command);
    // Selects the range and scrolls it into view.
    void reveal(Platform::TextRange range);
    // The note's whole new text, put in place as one undo step of its own
    // (undoing it brings back the text and, on the next save, the file's
    // name with it). Only when the editor shows that note with exactly
    // `before` and no input is being composed: false otherwise, and nothing
    // changes.
    bool replaceText(const QString& documentId, const QString& before, const QString& after,
                     Platform::TextRange selection);
    // The table at the selection onto the clipboard as plain text
    // (tab-separated, or CSV or HTML); outside a table the clipboard keeps
    // what it held.
    void copyTable();
    void copyTable(MarkdownEngine::MarkdownTableCopyFormat format);
    // Today in the user's locale, in the given style, as typed text.
    void insertDate(Editor::KelvoDateFormat format);
};

} // namespace Kelvo
