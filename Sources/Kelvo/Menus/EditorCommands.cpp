/*
 * Passes menu requests on to the text view behind a handle, once it is known to be there.
 */
#include "Kelvo/Menus/EditorCommands.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace Kelvo::EditorCommands {

void perform(const EditorHandle& handle, const MarkdownEngine::MarkdownEditorCommand& command)
{
    // Both are required here, and insertDate comes through this test too; copyTable only reads
    // from the text view, so it does not ask for the coordinator.
    if (handle.coordinator() && handle.textView)
        handle.textView->perform(command);
}

void copyTable(const EditorHandle& handle, MarkdownEngine::MarkdownTableCopyFormat format)
{
    if (!handle.textView)
        return;
    const auto text = MarkdownEngine::MarkdownEditingCommands::tableClipboard(
        handle.textView->text(), handle.textView->selectedRange(), format);
    if (text)
        QGuiApplication::clipboard()->setText(*text);
}

void insertDate(const EditorHandle& handle, Editor::KelvoDateFormat format, const QDateTime& now, const QLocale& locale)
{
    perform(handle, MarkdownEngine::MarkdownEditorCommands::InsertText{Editor::formatted(format, now, locale)});
}

} // namespace Kelvo::EditorCommands
