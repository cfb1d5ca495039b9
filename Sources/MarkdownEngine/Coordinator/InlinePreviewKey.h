#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/Qt>

#include <optional>

class QKeyEvent;

namespace MarkdownEngine {

// The keys an open completion pop-up may take from the editor.
enum class InlinePreviewKey {
    moveUp,
    moveDown,
    confirm,
    confirmAndOpen,
    cancel,
};

inline size_t qHash(InlinePreviewKey key, size_t seed = 0)
{
    return ::qHash(static_cast<int>(key), seed);
}

namespace InlinePreviewKeys {

// The modifiers that decide a pop-up key: the keypad flag is dropped, since
// Qt sets it on keypad Enter and, on some keyboards, on the arrow keys.
Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers);

// Return or keypad Enter confirm (with Ctrl alone or Shift alone: confirm and
// open), Escape cancels, Up and Down move; every other modifier refuses.
std::optional<InlinePreviewKey> key(int key, Qt::KeyboardModifiers modifiers);
// For a key press; nothing for other events.
std::optional<InlinePreviewKey> key(const QKeyEvent& event);

} // namespace InlinePreviewKeys

} // namespace MarkdownEngine
