#pragma once

#include <MarkdownEngine/Editing/MarkdownEditorCommand.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QKeySequence>

class QKeyEvent;

namespace MarkdownEngine {

// One key of the editor: the design's key with Command read as Ctrl, Option
// as Alt and Control as Meta, and what it does.
struct MarkdownKeyBinding {
    QString action;
    QKeySequence sequence;
    // The command the key performs; none for the text view's own actions
    // (undo, clipboard, selection), which are listed so no command takes their keys.
    std::optional<MarkdownEditorCommand> command;
};

namespace MarkdownKeyBindings {
// Every key of the editor in one table.
const QList<MarkdownKeyBinding>& all();
// The binding a key press matches: keypad and group-switch flags are masked,
// so the keypad's digits and Enter act like the main keys.
const MarkdownKeyBinding* binding(const QKeyEvent& event);
} // namespace MarkdownKeyBindings

} // namespace MarkdownEngine
