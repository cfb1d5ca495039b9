/*
 * Carries out the view's edits: typed text, deletion, undo, the clipboard and input method
 * composition. An ordinary edit asks shouldChangeText, stores through replaceCharacters, which
 * also records an undo command, then calls didChangeText and moves the selection. Composition text
 * goes to storeCharacters directly and leaves no undo step until insertText commits it as one
 * command. The flags m_applyingUndo, m_storingTypedText and the m_undoSuppression counter are
 * raised around a store and lowered after it, so an early return added between the two would leave
 * them set.
 */
#include "Platform/TextView/TextView.h"

#include "Platform/Core/Strings.h"
#include "Platform/TextView/TextEditUndoCommand.h"
#include "Platform/TextView/TextViewSpelling.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QUndoStack>

#include <algorithm>

namespace Platform {

namespace {

TextRange clampedRange(TextRange range, qsizetype length)
{
    // The end is clamped to no less than the start, so the result is never inverted. With length
    // 10, the range 8 to 15 becomes 8 to 10, and one starting at 12 becomes an empty range at 10.
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    return TextRange::fromBounds(start, std::clamp<qsizetype>(range.end(), start, length));
}

} // namespace

// --- Editing ---

bool TextView::shouldChangeText(TextRange, const QString&)
{
    return m_editable;
}

void TextView::didChangeText()
{
    emit textChanged();
}

void TextView::replaceCharacters(TextRange range, const QString& replacement)
{
    range = clampedRange(range, m_storage.length());
    const QString old = m_storage.string().mid(range.location, range.length);
    // Replacing text with itself touches neither the storage nor the undo stack.
    if (old == replacement && range.length > 0)
        return;
    // Read before the store, so the command gets the selection as it was before the edit.
    const TextRange before = selectedRange();
    storeCharacters(range, replacement);
    // The text is already stored here; only the recording is skipped.
    if (m_undoSuppression > 0 || m_applyingUndo)
        return;
    TextEditUndoCommand::Kind kind = TextEditUndoCommand::Kind::other;
    // Typing over a selection counts as typing: only an empty replacement counts as deleting.
    if (isHandlingKeyPress())
        kind = replacement.isEmpty() ? TextEditUndoCommand::Kind::deleting : TextEditUndoCommand::Kind::typing;
    // This has to come before the push, because push is when QUndoStack offers the new command to
    // the top one for merging.
    if (m_breakCoalescing && m_openCommand)
        m_openCommand->close();
    auto* command = new TextEditUndoCommand(this, range.location, old, replacement, before, kind);
    if (kind == TextEditUndoCommand::Kind::other)
        command->close();
    // The stack takes ownership, and a merge deletes the pushed command, so the local pointer must
    // not be used after this.
    m_undoStack->push(command);
    // Read back from the stack because, after a merge, the top is the older command. The cast
    // requires this stack to hold nothing but TextEditUndoCommand objects.
    m_openCommand = m_undoStack->count() > 0 ? static_cast<TextEditUndoCommand*>(
                        const_cast<QUndoCommand*>(m_undoStack->command(m_undoStack->count() - 1)))
                                             : nullptr;
    // An edit of kind other leaves the break set, so a keystroke after it starts its own step;
    // typing and deleting clear it.
    m_breakCoalescing = kind == TextEditUndoCommand::Kind::other;
}

void TextView::storeCharacters(TextRange range, const QString& replacement)
{
    // Both calls come before the storage changes, while the range still describes the old text.
    willReplaceCharacters(range, replacement.size());
    noteInkBeforeChange(range);
    const TextAttributes& typing = typingAttributes();
    // Typing attributes go only to text that insertText or setMarkedText stores; deletions and
    // other replacements pass a plain string.
    if (m_storingTypedText && !typing.isEmpty() && !replacement.isEmpty())
        m_storage.replaceCharacters(range, AttributedText(replacement, typing));
    else
        m_storage.replaceCharacters(range, replacement);
}

void TextView::applyUndoReplacement(TextRange range, const QString& replacement, TextRange selection)
{
    // Stays raised through didChangeText and the selection change, so an edit made by a
    // textChanged slot records no new command while the stack is stepping.
    m_applyingUndo = true;
    willReplaceCharacters(range, replacement.size());
    noteInkBeforeChange(range);
    m_storage.replaceCharacters(range, replacement);
    didChangeText();
    setSelectedRange(selection);
    m_applyingUndo = false;
    scrollRangeToVisible(selectedRange());
}

void TextView::undo()
{
    // The preedit sits in the storage without an undo step, so the positions held by recorded
    // commands need not match the text until the composition ends.
    if (hasMarkedText())
        return;
    breakUndoCoalescing();
    m_undoStack->undo();
}

void TextView::redo()
{
    if (hasMarkedText())
        return;
    breakUndoCoalescing();
    m_undoStack->redo();
}

void TextView::insertText(const QString& text, TextRange replacementRange)
{
    // An explicit range wins; without one the text replaces the preedit, or else the selection.
    TextRange range = replacementRange.isNotFound() ? (hasMarkedText() ? m_markedRange : selectedRange())
                                                    : clampedRange(replacementRange, m_storage.length());
    if (hasMarkedText()) {
        // Commit: the preedit leaves without an undo step; the composition as a
        // whole becomes one change from what it replaced to the committed text.
        const TextRange marked = m_markedRange;
        // Takes in both ranges so that no preedit is left behind: a replacement of 3 to 5 with
        // marked text at 5 to 8 gives 3 to 8.
        if (!replacementRange.isNotFound())
            range
                = TextRange::fromBounds(std::min(range.location, marked.location), std::max(range.end(), marked.end()));
        ++m_undoSuppression;
        m_storingTypedText = true;
        storeCharacters(range, text);
        m_storingTypedText = false;
        --m_undoSuppression;
        m_markedRange = {TextRange::notFound, 0};
        // Composing over "cat" and committing "dog" gives one step that goes back to "cat" and the
        // selection from before the composition. Committing "cat" again gives none.
        if (text != m_compositionOriginal) {
            breakUndoCoalescing();
            auto* command = new TextEditUndoCommand(this, range.location, m_compositionOriginal, text,
                                                    m_compositionSelection, TextEditUndoCommand::Kind::other);
            command->close();
            m_undoStack->push(command);
        }
        // Set before didChangeText, since the committed text can be shorter than the preedit and
        // the old caret could then lie past the end while slots run.
        m_anchor = m_caret = range.location + text.size();
        didChangeText();
        setSelectedRange(TextRange{range.location + text.size(), 0});
        viewport()->update();
        return;
    }
    // The result may differ from the text passed in, so the lengths below are taken from typed.
    const QString typed = substitutedQuote(text, range.location);
    if (!shouldChangeText(range, typed))
        return;
    m_storingTypedText = true;
    replaceCharacters(range, typed);
    m_storingTypedText = false;
    // The revision is read after the store, so it belongs to the text that contains the
    // substitution.
    if (typed != text)
        m_spelling->lastQuote
            = TextViewSpelling::Substitution{range.location, typed.size(), text, m_storage.characterRevision()};
    didChangeText();
    m_selectionChangeForced = true; // the text moved under the caret: notify even when the numbers match
    setSelectedRange(TextRange{range.location + typed.size(), 0});
    scrollRangeToVisible(selectedRange());
}

void TextView::setMarkedText(const QString& text, TextRange selectedRange, TextRange replacementRange)
{
    TextRange range;
    if (hasMarkedText()) {
        range = m_markedRange;
    } else {
        // The parameter hides the method of the same name, hence this->.
        range = replacementRange.isNotFound() ? this->selectedRange()
                                              : clampedRange(replacementRange, m_storage.length());
        // Saved when a composition starts and not on later calls, which find the earlier preedit
        // in the storage instead of the original.
        m_compositionOriginal = m_storage.string().mid(range.location, range.length);
        m_compositionSelection = this->selectedRange();
        breakUndoCoalescing();
    }
    ++m_undoSuppression;
    m_storingTypedText = true;
    storeCharacters(range, text);
    m_storingTypedText = false;
    --m_undoSuppression;
    if (text.isEmpty()) {
        m_markedRange = {TextRange::notFound, 0};
    } else {
        m_markedRange = TextRange{range.location, text.size()};
        m_markedSelection = selectedRange;
    }
    didChangeText();
    // The selection passed in counts from the start of the preedit: offset 5 in a preedit stored
    // at 10 puts the caret at 15.
    const qsizetype caret = range.location + std::clamp<qsizetype>(selectedRange.location, 0, text.size());
    m_selectionChangeForced = true;
    setSelectedRange(TextRange{caret, std::clamp<qsizetype>(selectedRange.length, 0, text.size())});
    scrollRangeToVisible(this->selectedRange());
}

void TextView::unmarkText()
{
    if (!hasMarkedText())
        return;
    const QString committed = m_storage.string().mid(m_markedRange.location, m_markedRange.length);
    // The mark is still set, so this takes the commit branch, which records the undo step and
    // clears the mark.
    insertText(committed);
}

void TextView::deleteRange(TextRange range)
{
    // Callers may pass an empty range: nothing is stored and no signal is sent.
    if (range.isEmpty() || !shouldChangeText(range, QString()))
        return;
    replaceCharacters(range, QString());
    didChangeText();
    m_selectionChangeForced = true;
    setSelectedRange(TextRange{range.location, 0});
    scrollRangeToVisible(selectedRange());
}

void TextView::insertNewline()
{
    insertText(QStringLiteral("\n"));
}

void TextView::insertTab()
{
    insertText(QStringLiteral("\t"));
}

void TextView::insertBacktab()
{
}

void TextView::deleteBackward()
{
    if (revertQuoteSubstitution())
        return;
    const TextRange selection = selectedRange();
    if (!selection.isEmpty())
        return deleteRange(selection);
    // A hidden run right before the caret stays: the visible character before it goes.
    qsizetype visibleEnd = selection.location;
    // With the caret at 10 and a hidden run from 6 to 10, visibleEnd becomes 6 and the grapheme
    // ending there is deleted.
    if (const std::optional<TextRange> run = m_layoutManager->collapsedRangeEndingAt(visibleEnd))
        visibleEnd = run->location;
    if (visibleEnd == 0)
        return;
    const qsizetype start = previousGraphemeBoundary(m_storage.string(), visibleEnd);
    deleteRange(TextRange::fromBounds(start, visibleEnd));
}

void TextView::deleteForward()
{
    const TextRange selection = selectedRange();
    if (!selection.isEmpty())
        return deleteRange(selection);
    qsizetype start = selection.location;
    if (const std::optional<TextRange> run = m_layoutManager->collapsedRangeStartingAt(start))
        start = run->end();
    // Tested after the jump, because a hidden run can reach the end of the text.
    if (start >= m_storage.length())
        return;
    deleteRange(TextRange::fromBounds(start, nextGraphemeBoundary(m_storage.string(), start)));
}

// --- Clipboard ---

QMimeData* TextView::mimeDataForSelection()
{
    // The caller owns the object; copy hands it to the clipboard, which takes it over.
    auto* data = new QMimeData();
    const TextRange selection = selectedRange();
    data->setText(m_storage.string().mid(selection.location, selection.length));
    return data;
}

void TextView::copy()
{
    if (selectedRange().isEmpty())
        return;
    QGuiApplication::clipboard()->setMimeData(mimeDataForSelection());
}

void TextView::cut()
{
    if (selectedRange().isEmpty())
        return;
    // Must come first, as insertText removes the selection.
    copy();
    breakUndoCoalescing();
    insertText(QString());
}

void TextView::paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    breakUndoCoalescing();
    insertText(data->text());
}

// --- Input methods ---

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    TextRange replacement{TextRange::notFound, 0};
    // The start is relative: with the caret at 12, a start of -3 and a length of 3 replace 9 to
    // 12.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const qsizetype base = hasMarkedText() ? m_markedRange.location : selectedRange().location;
        replacement
            = clampedRange(TextRange{base + event->replacementStart(), event->replacementLength()}, m_storage.length());
    }
    // With text marked, an event that has neither commit nor preedit cancels the composition: the
    // empty commit removes the preedit. The commit runs before the new preedit is set, so one
    // event can finish a composition and start the next after it.
    if (!commit.isEmpty() || !replacement.isNotFound() || (hasMarkedText() && event->preeditString().isEmpty())) {
        m_committingInput = true;
        insertText(commit, replacement);
        m_committingInput = false;
    }
    const QString preedit = event->preeditString();
    if (!preedit.isEmpty()) {
        // Without a Cursor attribute the caret goes to the end of the preedit.
        TextRange selection{preedit.size(), 0};
        for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
            if (attribute.type == QInputMethodEvent::Cursor)
                selection = TextRange{attribute.start, 0};
        }
        setMarkedText(preedit, selection);
    }
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    auto* self = const_cast<TextView*>(this);
    const QString& string = m_storage.string();
    // Surrounding text is the caret's line without the preedit, as Qt expects.
    const TextRange line = lineContentsRange(string, std::min(m_caret, string.size()));
    // Maps a storage position to one in the text without the preedit. With marked text at 5 of
    // length 3, position 12 becomes 9, while 6, 7 and 8 all become 5.
    auto withoutPreedit = [&](qsizetype position) {
        if (hasMarkedText() && position > m_markedRange.location)
            return std::max(m_markedRange.location, position - m_markedRange.length);
        return position;
    };
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImCursorRectangle: {
        // While composing, the rectangle stays at the start of the preedit instead of following
        // the caret through it.
        QRectF rect = self->caretRect(hasMarkedText() ? m_markedRange.location : m_caret);
        rect.translate(textContainerOrigin() + QPointF(viewport()->pos()));
        return rect.toAlignedRect();
    }
    case Qt::ImFont:
        return m_layoutManager->defaultFont();
    case Qt::ImSurroundingText: {
        QString surrounding = string.mid(line.location, line.length);
        if (hasMarkedText()) {
            // Only the part of the preedit on this line can be cut out of the line's text.
            const auto marked = m_markedRange.intersection(line);
            if (marked)
                surrounding.remove(marked->location - line.location, marked->length);
        }
        return surrounding;
    }
    case Qt::ImCursorPosition:
        // Counted from the line start to match ImSurroundingText, whereas ImAbsolutePosition
        // counts from the start of the document.
        return int(withoutPreedit(m_caret) - line.location);
    case Qt::ImAnchorPosition:
        return int(withoutPreedit(m_anchor) - line.location);
    case Qt::ImCurrentSelection: {
        const TextRange selection = selectedRange();
        return hasMarkedText() ? QString() : string.mid(selection.location, selection.length);
    }
    case Qt::ImAbsolutePosition:
        return int(withoutPreedit(m_caret));
    case Qt::ImTextBeforeCursor:
        return string.mid(line.location, withoutPreedit(m_caret) - line.location);
    case Qt::ImTextAfterCursor:
        return string.mid(m_caret, line.end() - m_caret);
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace Platform
