#pragma once

#include "Kelvo/Shell/EditorHandle.h"

#include <Editor/Model/DailyNotes.h>
#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>
#include <MarkdownEngine/Pasteboard/MarkdownTableCopy.h>

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

// What the Format menu asks of the live editor through a handle. Each does
// nothing when the handle's editor is gone, and the editor itself refuses
// commands inside an input transaction or while an input method composes.
namespace Kelvo::EditorCommands {

void perform(const EditorHandle& handle, const MarkdownEngine::MarkdownEditorCommand& command);
// The table at the selection goes to the clipboard as plain text; outside a
// table the clipboard keeps what it holds.
void copyTable(const EditorHandle& handle, MarkdownEngine::MarkdownTableCopyFormat format);
// The date (and time) in the user's locale, typed at the selection.
void insertDate(const EditorHandle& handle, Editor::KelvoDateFormat format,
                const QDateTime& now = QDateTime::currentDateTime(), const QLocale& locale = QLocale());

} // namespace Kelvo::EditorCommands
