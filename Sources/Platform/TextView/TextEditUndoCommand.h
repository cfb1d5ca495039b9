#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QString>
#include <QtGui/QUndoCommand>

namespace Platform {

class TextView;

// One replacement of characters, pushed after it was made. Undo puts the old
// characters back and restores the selection from before; redo the new ones
// and the selection after. Consecutive typing (or consecutive deletions of
// Backspace and Delete) merges into one step until something breaks the run.
class TextEditUndoCommand : public QUndoCommand {
public:
    enum class Kind { other, typing, deleting };

    TextEditUndoCommand(TextView* view, qsizetype location, QString oldText, QString newText, TextRange selectionBefore,
                        Kind kind);

    void undo() override;
    void redo() override;
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override;

    void setSelectionAfter(TextRange selection) { m_selectionAfter = selection; }
    // Closed commands take no more merges.
    void close() { m_closed = true; }

private:
    TextView* m_view;
    qsizetype m_location;
    QString m_oldText;
    QString m_newText;
    TextRange m_selectionBefore;
    TextRange m_selectionAfter;
    Kind m_kind;
    bool m_closed = false;
    bool m_applied = true;
};

} // namespace Platform
