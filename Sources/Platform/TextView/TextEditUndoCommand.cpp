/*
 * Puts one text replacement back or makes it again through the view's applyUndoReplacement, and
 * folds runs of typing or deleting into a single command. The undo stack offers a newly pushed
 * command to the one before it through mergeWith, and a true answer means the new one has been
 * absorbed.
 */
#include "Platform/TextView/TextEditUndoCommand.h"

#include "Platform/TextView/TextView.h"

namespace Platform {

TextEditUndoCommand::TextEditUndoCommand(TextView* view, qsizetype location, QString oldText, QString newText,
                                         TextRange selectionBefore, Kind kind)
    : m_view(view)
    , m_location(location)
    , m_oldText(std::move(oldText))
    , m_newText(std::move(newText))
    , m_selectionBefore(selectionBefore)
    , m_selectionAfter{location + m_newText.size(), 0}
    , m_kind(kind)
{
}

void TextEditUndoCommand::undo()
{
    // Cleared so that the next redo really replaces the text.
    m_applied = false;
    m_view->applyUndoReplacement(TextRange{m_location, m_newText.size()}, m_oldText, m_selectionBefore);
}

void TextEditUndoCommand::redo()
{
    // The first redo comes from QUndoStack::push: the change is already made.
    if (m_applied)
        return;
    m_applied = true;
    m_view->applyUndoReplacement(TextRange{m_location, m_oldText.size()}, m_newText, m_selectionAfter);
}

bool TextEditUndoCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = static_cast<const TextEditUndoCommand*>(other);
    if (m_closed || next->m_closed || m_kind == Kind::other || next->m_kind != m_kind)
        return false;
    if (m_kind == Kind::typing) {
        // Only plain insertions right after the run, and never across a line break.
        if (!next->m_oldText.isEmpty() || next->m_location != m_location + m_newText.size())
            return false;
        if (next->m_newText.contains(QLatin1Char('\n')))
            return false;
        m_newText += next->m_newText;
    } else {
        if (!next->m_newText.isEmpty() || !m_newText.isEmpty())
            return false;
        // In "abc", Backspace takes c at 2, then b at 1: 1 + 1 is 2, so the location becomes 1 and
        // the old text "bc".
        if (next->m_location + next->m_oldText.size() == m_location) {
            m_location = next->m_location; // Backspace
            m_oldText.prepend(next->m_oldText);
        } else if (next->m_location == m_location) {
            m_oldText += next->m_oldText; // Delete
        } else {
            return false;
        }
    }
    // The selection before stays the first command's, so the merged step spans the whole run.
    m_selectionAfter = next->m_selectionAfter;
    return true;
}

} // namespace Platform
