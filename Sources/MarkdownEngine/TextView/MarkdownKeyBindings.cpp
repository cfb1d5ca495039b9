/*
 * Maps key presses to the editor's Markdown commands through one fixed table. A press is first
 * brought to the form the table uses, with keypad flags dropped and shifted symbols turned back
 * into their base key, and is then compared with the entries in order. The result points into the
 * table itself or is null. An entry without a command still matches, so a caller has to look at
 * its command before acting on it.
 */
#include "MarkdownEngine/TextView/MarkdownKeyBindings.h"

#include <QtGui/QKeyEvent>

#include <algorithm>

namespace MarkdownEngine::MarkdownKeyBindings {

namespace Commands = MarkdownEditorCommands;

// The list is built on the first call and then kept for the life of the program, so pointers to
// its entries stay valid and can be handed out by binding().
const QList<MarkdownKeyBinding>& all()
{
    // Ctrl stands for the design's Command, Alt for Option, Meta for Control.
    static const QList<MarkdownKeyBinding> table = {
        {QStringLiteral("undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), std::nullopt},
        {QStringLiteral("redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), std::nullopt},
        {QStringLiteral("cut"), QKeySequence(Qt::CTRL | Qt::Key_X), std::nullopt},
        {QStringLiteral("copy"), QKeySequence(Qt::CTRL | Qt::Key_C), std::nullopt},
        {QStringLiteral("paste"), QKeySequence(Qt::CTRL | Qt::Key_V), std::nullopt},
        {QStringLiteral("selectAll"), QKeySequence(Qt::CTRL | Qt::Key_A), std::nullopt},
        {QStringLiteral("bold"), QKeySequence(Qt::CTRL | Qt::Key_B), Commands::Bold{}},
        {QStringLiteral("italic"), QKeySequence(Qt::CTRL | Qt::Key_I), Commands::Italic{}},
        {QStringLiteral("strikethrough"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X), Commands::Strikethrough{}},
        {QStringLiteral("highlight"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), Commands::Highlight{}},
        {QStringLiteral("inlineCode"), QKeySequence(Qt::CTRL | Qt::Key_E), Commands::InlineCode{}},
        {QStringLiteral("link"), QKeySequence(Qt::CTRL | Qt::Key_K), Commands::Link{}},
        {QStringLiteral("wikiLink"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), Commands::WikiLink{}},
        {QStringLiteral("heading1"), QKeySequence(Qt::CTRL | Qt::Key_1), Commands::Heading{1}},
        {QStringLiteral("heading2"), QKeySequence(Qt::CTRL | Qt::Key_2), Commands::Heading{2}},
        {QStringLiteral("heading3"), QKeySequence(Qt::CTRL | Qt::Key_3), Commands::Heading{3}},
        {QStringLiteral("heading4"), QKeySequence(Qt::CTRL | Qt::Key_4), Commands::Heading{4}},
        {QStringLiteral("heading5"), QKeySequence(Qt::CTRL | Qt::Key_5), Commands::Heading{5}},
        {QStringLiteral("heading6"), QKeySequence(Qt::CTRL | Qt::Key_6), Commands::Heading{6}},
        {QStringLiteral("paragraph"), QKeySequence(Qt::CTRL | Qt::Key_0), Commands::Heading{0}},
        {QStringLiteral("blockquote"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), Commands::Blockquote{}},
        {QStringLiteral("bulletList"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_8), Commands::BulletList{}},
        {QStringLiteral("orderedList"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7), Commands::OrderedList{}},
        {QStringLiteral("taskList"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), Commands::TaskList{}},
        {QStringLiteral("toggleTaskCheckbox"), QKeySequence(Qt::CTRL | Qt::Key_Return), Commands::ToggleTaskCheckbox{}},
        {QStringLiteral("codeBlock"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), Commands::CodeBlock{}},
        {QStringLiteral("indent"), QKeySequence(Qt::CTRL | Qt::Key_BracketRight), Commands::Indent{}},
        {QStringLiteral("outdent"), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), Commands::Outdent{}},
        {QStringLiteral("moveLinesUp"), QKeySequence(Qt::ALT | Qt::Key_Up), Commands::MoveLinesUp{}},
        {QStringLiteral("moveLinesDown"), QKeySequence(Qt::ALT | Qt::Key_Down), Commands::MoveLinesDown{}},
    };
    return table;
}

const MarkdownKeyBinding* binding(const QKeyEvent& event)
{
    // The keypad's Enter has a key code of its own; read as Return, it reaches the entries written
    // with Return, such as the one for toggling a checkbox.
    int key = event.key();
    if (key == Qt::Key_Enter)
        key = Qt::Key_Return;
    // A match needs equal modifiers, so flags that only tell where a key sits must go first: Ctrl
    // with the keypad's 1 carries the keypad flag and would otherwise miss "heading1".
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Every command takes Ctrl, Alt or Meta: a key typed alone or with
    // Shift (nearly every key) is no command, found without a sequence made
    // and compared with each.
    constexpr Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Worked out once from the table, so the early return below stays right if an entry without
    // such a modifier is added: this turns false and each press is then compared in full.
    static const bool everyCommandTakesAModifier
        = std::all_of(all().cbegin(), all().cend(), [](const MarkdownKeyBinding& entry) {
              // The count is tested first because an empty sequence has no first combination to
              // read; such an entry also makes the whole test fail.
              return entry.sequence.count() > 0 && (entry.sequence[0].keyboardModifiers() & commandModifiers);
          });
    if (everyCommandTakesAModifier && !(modifiers & commandModifiers))
        return nullptr;
    // Shifted symbols arrive as the symbol ("*" for Shift-8, ">" for Shift-.); read them as the key below.
    static const QHash<int, int> unshifted
        = {{Qt::Key_Asterisk, Qt::Key_8}, {Qt::Key_Ampersand, Qt::Key_7}, {Qt::Key_Greater, Qt::Key_Period}};
    // Only done with Shift held, and Shift stays in the modifiers: Ctrl+Shift with "*" becomes
    // Ctrl+Shift+8 and finds "bulletList". A key not in the map keeps its own code.
    if (modifiers & Qt::ShiftModifier)
        key = unshifted.value(key, key);
    const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key)));
    for (const MarkdownKeyBinding& entry : all()) {
        // The whole combination must be equal, so Ctrl+Shift+Z finds "redo" and not "undo". If two
        // entries had the same keys, the earlier would win.
        if (entry.sequence == pressed)
            return &entry;
    }
    return nullptr;
}

} // namespace MarkdownEngine::MarkdownKeyBindings
