/*
 * Carries out editing commands on the live text view and does nothing, or gives an empty answer,
 * when the view it needs is not there. Plain reads and insertions use the text view directly;
 * commands and reveals go through the coordinator. Replacing the whole text is guarded, and tells
 * the caller whether it took.
 */
#include "Kelvo/State/EditorHandle.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace Kelvo {

using Platform::TextRange;

std::optional<QString> EditorHandle::selectedText() const
{
    if (!textView)
        return std::nullopt;
    const TextRange range = textView->selectedRange();
    const QString& text = textView->text();
    // A range past the end is refused, not cut short: location 8 with length 5 ends at 13, too far
    // for 10 units.
    if (range.length <= 0 || range.location < 0 || range.end() > text.size())
        return std::nullopt;
    return text.mid(range.location, range.length);
}

TextRange EditorHandle::selectedRange() const
{
    return textView ? textView->selectedRange() : TextRange{0, 0};
}

void EditorHandle::insert(const QString& text)
{
    if (textView)
        textView->insertText(text, textView->selectedRange());
}

void EditorHandle::focus()
{
    if (view)
        view->focusEditor();
}

void EditorHandle::wrap(const QString& prefix, const QString& suffix)
{
    if (!textView)
        return;
    // Read before the insertion, which can move the selection; the caret position below is counted
    // from it.
    const TextRange selected = textView->selectedRange();
    const QString inner = selectedText().value_or(QString());
    textView->insertText(prefix + inner + suffix, textView->selectedRange());
    // With nothing to wrap, the caret goes between the two marks: a two-unit prefix inserted at 5
    // puts it at 7.
    if (inner.isEmpty())
        textView->setSelectedRange({selected.location + prefix.size(), 0});
}

void EditorHandle::perform(const MarkdownEngine::MarkdownEditorCommand& command)
{
    if (MarkdownEngine::MarkdownEditorCoordinator* editor = coordinator())
        editor->textView().perform(command);
}

void EditorHandle::tableCommand(MarkdownEngine::MarkdownTableCommand command)
{
    perform(MarkdownEngine::MarkdownEditorCommands::TableCommand{command});
}

void EditorHandle::reveal(TextRange range)
{
    if (MarkdownEngine::MarkdownEditorCoordinator* editor = coordinator())
        editor->selectAndReveal(range);
}

bool EditorHandle::replaceText(const QString& documentId, const QString& before, const QString& after,
                               TextRange selection)
{
    MarkdownEngine::MarkdownEditorCoordinator* editor = coordinator();
    // The text must still equal `before`, or typing done since `after` was worked out would be
    // lost.
    if (!editor || !textView || editor->documentId() != documentId || textView->isComposingText()
        || textView->text() != before)
        return false;
    // Its own step: neither merged into the typing before it nor into what follows.
    textView->breakUndoCoalescing();
    textView->apply({after, selection});
    textView->breakUndoCoalescing();
    // True only if the view now really holds the new text.
    return textView->text() == after;
}

void EditorHandle::copyTable()
{
    if (!textView)
        return;
    // When no table comes back, the clipboard keeps what it had.
    if (const auto table
        = MarkdownEngine::MarkdownEditingCommands::tableTSV(textView->text(), textView->selectedRange())) {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(*table);
    }
}

void EditorHandle::copyTable(MarkdownEngine::MarkdownTableCopyFormat format)
{
    if (!textView)
        return;
    if (const auto table = MarkdownEngine::MarkdownEditingCommands::tableClipboard(textView->text(),
                                                                                   textView->selectedRange(), format)) {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(*table);
    }
}

void EditorHandle::insertDate(Editor::KelvoDateFormat format)
{
    // `perform` checks this too; leaving here saves formatting a date nobody would get.
    if (!coordinator())
        return;
    perform(MarkdownEngine::MarkdownEditorCommands::InsertText{
        Editor::formatted(format, QDateTime::currentDateTime(), QLocale())});
}

} // namespace Kelvo
