/*
 * Builds the fixed list of table commands that menus show.
 */
#include "MarkdownEditorCommand.h"

namespace MarkdownEngine {

const QList<MarkdownTableCommand>& MarkdownTableCommand::all()
{
    using namespace MarkdownTableCommands;
    // Built on the first call and then shared, so the returned reference stays valid. The order is
    // independent of the variant's, where AlignColumn comes first.
    static const QList<MarkdownTableCommand> commands = {
        InsertRowAbove{},
        InsertRowBelow{},
        DeleteRow{},
        InsertColumnBefore{},
        InsertColumnAfter{},
        DeleteColumn{},
        MoveRowUp{},
        MoveRowDown{},
        MoveColumnLeft{},
        MoveColumnRight{},
        AlignColumn{MarkdownTableAlignment::left},
        AlignColumn{MarkdownTableAlignment::center},
        AlignColumn{MarkdownTableAlignment::right},
    };
    return commands;
}

} // namespace MarkdownEngine
