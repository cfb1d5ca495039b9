#pragma once

#include "MarkdownEditorCommand.h"

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <utility>

namespace MarkdownEngine {

// A change told as one replacement of a range.
struct MarkdownTextMutation {
    Platform::TextRange range;
    QString replacement;

    friend bool operator==(const MarkdownTextMutation&, const MarkdownTextMutation&) = default;
};

// One pipe table of a note while a table command runs: its lines split into
// cells as written, and the caret's row and column. Row 0 is the header (the
// separator line counts as row 0 too); body rows are 1, 2, ... below the
// separator. Positions are UTF-16 units.
struct MarkdownTableSource {
    struct Line {
        // Without its line break.
        QString raw;
        // As rawCells gives them: spaces and escapes kept.
        QList<QString> cells;

        friend bool operator==(const Line&, const Line&) = default;
    };

    using Cell = std::pair<qsizetype, qsizetype>;
    using AlignmentOverride = std::function<std::optional<MarkdownTableAlignment>(qsizetype column)>;

    // The table block in the note, its last line's break included.
    Platform::TextRange range;
    QList<Line> lines;
    qsizetype row = 0;
    qsizetype column = 0;
    std::optional<MarkdownTableCommand> command;
    // What ends the lines when written back: the first line's own break, so a
    // CRLF note keeps CRLF.
    QString lineBreak = u"\n"_qs;

    // Nothing when the block has fewer than two lines or a line that neither
    // begins nor ends with a pipe.
    static std::optional<MarkdownTableSource> make(const QString& text, Platform::TextRange block, qsizetype caret,
                                                   std::optional<MarkdownTableCommand> command);

    // Carries out `command`; the caret's new cell, or nothing when the
    // command does not apply.
    std::optional<Cell> apply();
    // Lines the columns up: every cell centred in its column's width. Row and
    // column stay as they are.
    bool realigning(const AlignmentOverride& override = {});

    // The lines joined by the line break, none after the last.
    QString markdown() const;
    // Just after the column's opening pipe in the row's line; the line's end
    // when it has too few pipes, the table's start when no line is left.
    qsizetype caretOffset(qsizetype row, qsizetype column) const;

    qsizetype columnCount() const;
    std::optional<qsizetype> separatorIndex() const;
    QList<QString> separatorCells() const;
    qsizetype lineIndex(qsizetype row) const;

private:
    bool commit(QList<Line> newLines, qsizetype newRow, qsizetype newColumn);
    bool insertingRow(bool below);
    bool deletingRow();
    bool insertingColumn(bool after);
    bool deletingColumn();
    bool movingRow(int by);
    bool movingColumn(int by);
    bool aligning(MarkdownTableAlignment alignment);
    static Line emptyRow(qsizetype width);
    static Line rebuilt(QList<QString> cells);
};

} // namespace MarkdownEngine
