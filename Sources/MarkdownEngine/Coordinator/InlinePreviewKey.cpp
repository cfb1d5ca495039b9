/*
 * Maps a key press to the inline preview's action, if it has one, by comparing the key and its
 * modifiers exactly once the keypad flag is dropped.
 */
#include "MarkdownEngine/Coordinator/InlinePreviewKey.h"

#include <QtGui/QKeyEvent>

namespace MarkdownEngine::InlinePreviewKeys {

Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers)
{
    // The keypad's Enter arrives with KeypadModifier set, so without this mask it would fail the
    // plain test and confirm nothing.
    return modifiers & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
}

std::optional<InlinePreviewKey> key(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers flags = significantModifiers(modifiers);
    const bool plain = flags == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain)
            return InlinePreviewKey::confirm;
        // Compared whole, not bit by bit: Ctrl+Shift+Return equals neither and yields nullopt.
        if (flags == Qt::ControlModifier || flags == Qt::ShiftModifier)
            return InlinePreviewKey::confirmAndOpen;
        return std::nullopt;
    case Qt::Key_Escape:
        return plain ? std::optional(InlinePreviewKey::cancel) : std::nullopt;
    case Qt::Key_Down:
        return plain ? std::optional(InlinePreviewKey::moveDown) : std::nullopt;
    case Qt::Key_Up:
        return plain ? std::optional(InlinePreviewKey::moveUp) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<InlinePreviewKey> key(const QKeyEvent& event)
{
    // Releases carry the same key code, so they would otherwise act a second time.
    if (event.type() != QEvent::KeyPress)
        return std::nullopt;
    return key(event.key(), event.modifiers());
}

} // namespace MarkdownEngine::InlinePreviewKeys
