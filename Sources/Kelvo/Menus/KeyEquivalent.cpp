#include "Kelvo/Menus/KeyEquivalent.h"

namespace Kelvo {

namespace {

struct Remap {
    KeyEquivalent::Modifier modifier;
    Qt::KeyboardModifier linux;
};

// The one place where the design's modifier keys meet the PC keyboard's.
constexpr Remap remapTable[] = {
    {KeyEquivalent::command, Qt::ControlModifier},
    {KeyEquivalent::option, Qt::AltModifier},
    {KeyEquivalent::control, Qt::MetaModifier},
    {KeyEquivalent::shift, Qt::ShiftModifier},
};

} // namespace

QKeySequence KeyEquivalent::sequence() const
{
    if (isEmpty())
        return {};
    Qt::KeyboardModifiers linux;
    for (const Remap& entry : remapTable)
        if (modifiers & entry.modifier)
            linux |= entry.linux;
    Qt::Key key = Qt::Key_unknown;
    switch (arrow) {
    case Arrow::up:
        key = Qt::Key_Up;
        break;
    case Arrow::down:
        key = Qt::Key_Down;
        break;
    case Arrow::none:
        // Qt's codes for letters are the upper-case letters; for digits and
        // punctuation they are the characters themselves.
        key = Qt::Key(character.toUpper().unicode());
        break;
    }
    return QKeySequence(QKeyCombination(linux, key));
}

unsigned KeyEquivalent::modifiersOf(Qt::KeyboardModifiers modifiers)
{
    unsigned design = 0;
    for (const Remap& entry : remapTable)
        if (modifiers & entry.linux)
            design |= entry.modifier;
    return design;
}

} // namespace Kelvo
