/*
 * Turns key presses into commands, caret movement and typed text. keyPressEvent first offers the
 * event to handleShortcut, which tries the platform's standard key sequences, then handles Return,
 * Tab, Backspace and Delete itself, and last inserts the text the key produced if isTypedText
 * accepts it. An event that none of these takes is ignored, so Qt can offer it to the parent
 * widget. m_keyPressDepth stays raised for the whole call, including the edits it sets off.
 */
#include "Platform/TextView/TextView.h"

#include "Platform/Core/Unicode.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>

#include <algorithm>

namespace Platform {

namespace {

// Judged by code point: an emoji or a CJK extension B character comes as one
// key whose text is a surrogate pair, and neither half is printable alone. A
// lone half, like a control character, types nothing.
bool isTypedText(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype index = 0; index < text.size();) {
        const char32_t c = Unicode::codePointAt(text, index);
        // One rejected code point rejects the whole text. Format characters pass because an emoji
        // sequence may contain a zero width joiner, and tab passes although it is a control
        // character.
        if (!QChar::isPrint(c) && QChar::category(c) != QChar::Other_Format && c != U'\t')
            return false;
        // Steps over both halves of a surrogate pair, so the next read starts on a whole code
        // point.
        index += Unicode::utf16Length(c);
    }
    return true;
}

} // namespace

// --- Keys ---

bool TextView::handleShortcut(QKeyEvent* event)
{
    // A character typed alone or with Shift is no command: every binding
    // below takes a modifier or a key that types nothing, and asking each of
    // them costs more than the rest of the key.
    if (event->key() < Qt::Key_Escape && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier)
        return false;
    struct Binding {
        QKeySequence::StandardKey key;
        void (TextView::*action)();
    };
    // The entries name standard actions, not keys, and matches() compares the event with whatever
    // the platform binds to them.
    static const Binding bindings[] = {
        {QKeySequence::Undo, &TextView::undo},   {QKeySequence::Redo, &TextView::redo},
        {QKeySequence::Copy, &TextView::copy},   {QKeySequence::Cut, &TextView::cut},
        {QKeySequence::Paste, &TextView::paste}, {QKeySequence::SelectAll, &TextView::selectAll},
    };
    for (const Binding& binding : bindings) {
        if (event->matches(binding.key)) {
            if (hasMarkedText())
                return true; // the input method owns the keyboard while composing
            (this->*binding.action)();
            return true;
        }
    }
    struct MoveBinding {
        QKeySequence::StandardKey key;
        Movement movement;
        // True for the Select sequences, which extend the selection instead of only moving the
        // caret.
        bool extend;
    };
    static const MoveBinding moves[] = {
        {QKeySequence::MoveToNextChar, Movement::right, false},
        {QKeySequence::MoveToPreviousChar, Movement::left, false},
        {QKeySequence::SelectNextChar, Movement::right, true},
        {QKeySequence::SelectPreviousChar, Movement::left, true},
        {QKeySequence::MoveToNextLine, Movement::down, false},
        {QKeySequence::MoveToPreviousLine, Movement::up, false},
        {QKeySequence::SelectNextLine, Movement::down, true},
        {QKeySequence::SelectPreviousLine, Movement::up, true},
        {QKeySequence::MoveToNextWord, Movement::wordRight, false},
        {QKeySequence::MoveToPreviousWord, Movement::wordLeft, false},
        {QKeySequence::SelectNextWord, Movement::wordRight, true},
        {QKeySequence::SelectPreviousWord, Movement::wordLeft, true},
        {QKeySequence::MoveToStartOfLine, Movement::lineStart, false},
        {QKeySequence::MoveToEndOfLine, Movement::lineEnd, false},
        {QKeySequence::SelectStartOfLine, Movement::lineStart, true},
        {QKeySequence::SelectEndOfLine, Movement::lineEnd, true},
        {QKeySequence::MoveToStartOfDocument, Movement::documentStart, false},
        {QKeySequence::MoveToEndOfDocument, Movement::documentEnd, false},
        {QKeySequence::SelectStartOfDocument, Movement::documentStart, true},
        {QKeySequence::SelectEndOfDocument, Movement::documentEnd, true},
        {QKeySequence::MoveToNextPage, Movement::pageDown, false},
        {QKeySequence::MoveToPreviousPage, Movement::pageUp, false},
        {QKeySequence::SelectNextPage, Movement::pageDown, true},
        {QKeySequence::SelectPreviousPage, Movement::pageUp, true},
    };
    for (const MoveBinding& binding : moves) {
        if (event->matches(binding.key)) {
            move(binding.movement, binding.extend);
            return true;
        }
    }
    // Measured from the caret, whatever is selected: with the caret at 11 and the word movement
    // landing on 6, 6 to 11 goes. At the start of the text the range is empty and deleteRange does
    // nothing, but the key is still consumed.
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        const qsizetype start = movedPosition(m_caret, Movement::wordLeft);
        deleteRange(TextRange::fromBounds(std::min(start, m_caret), m_caret));
        return true;
    }
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        const qsizetype end = movedPosition(m_caret, Movement::wordRight);
        deleteRange(TextRange::fromBounds(m_caret, std::max(end, m_caret)));
        return true;
    }
    return false;
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    ++m_keyPressDepth;
    // Lowers the depth on every way out of the function, early returns included.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_keyPressDepth};

    if (handleShortcut(event))
        return event->accept();
    // Keypad and group-switch flags do not change what these keys mean.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Shift is allowed, so Shift+Return and Shift+Backspace act like the bare keys.
    const bool plain = (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) {
            // The breaks on both sides make the newline an undo step of its own, apart from the
            // typing before and after it.
            breakUndoCoalescing();
            insertNewline();
            breakUndoCoalescing();
            return event->accept();
        }
        // Return with another modifier goes on to the text test below, where a carriage return is
        // refused as a control character.
        break;
    case Qt::Key_Tab:
        // Stricter than plain: Shift is not accepted here, and Qt normally reports Shift+Tab as
        // Key_Backtab.
        if (modifiers == Qt::NoModifier) {
            insertTab();
            return event->accept();
        }
        break;
    case Qt::Key_Backtab:
        insertBacktab();
        return event->accept();
    case Qt::Key_Backspace:
        if (plain) {
            deleteBackward();
            return event->accept();
        }
        break;
    case Qt::Key_Delete:
        if (plain) {
            deleteForward();
            return event->accept();
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    // Alt is let through because some layouts use it to type characters, such as Option on macOS;
    // Control and Meta mark a command.
    if (isTypedText(text) && !(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        insertText(text);
        return event->accept();
    }
    event->ignore();
}

} // namespace Platform
