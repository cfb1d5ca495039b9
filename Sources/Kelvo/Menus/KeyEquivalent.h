#pragma once

#include <QtCore/QString>
#include <QtGui/QKeySequence>

namespace Kelvo {

// A shortcut as the menus declare it: a key character (lower case as
// written) or an arrow, with the design's modifiers. The one remap table
// turns it into a Linux key sequence.
struct KeyEquivalent {
    enum Modifier : unsigned {
        command = 1 << 0,
        option = 1 << 1,
        control = 1 << 2,
        shift = 1 << 3,
    };
    enum class Arrow { none, up, down };

    QChar character; // null: no shortcut, unless an arrow
    unsigned modifiers = 0;
    Arrow arrow = Arrow::none;

    static KeyEquivalent none() { return {}; }
    static KeyEquivalent key(char16_t character, unsigned modifiers) { return {QChar(character), modifiers}; }
    static KeyEquivalent arrowKey(Arrow arrow, unsigned modifiers) { return {QChar(), modifiers, arrow}; }

    bool isEmpty() const { return character.isNull() && arrow == Arrow::none; }
    // Command → Ctrl, Option → Alt, Control → Meta, Shift → Shift.
    QKeySequence sequence() const;
    // The inverse remap: the design's modifiers of Linux modifier keys.
    static unsigned modifiersOf(Qt::KeyboardModifiers modifiers);

    friend bool operator==(const KeyEquivalent&, const KeyEquivalent&) = default;
};

} // namespace Kelvo
