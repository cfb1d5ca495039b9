#pragma once

#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Parser/MarkdownTable.h>

#include <Platform/Text/AttributedText.h>

#include <QtCore/QList>

#include <optional>

namespace MarkdownEngine {

// Prepares a grid table's columns without changing a character: every cell's
// text is measured as styled, and each row's paragraph style gets the table's
// columns (the narrowest line without breaking a word, the line of the widest
// cell, the alignment), which the layout fits into the line and wraps each cell in.
// Pipes and the blanks around cell contents are kerned to take no room: the
// layout pads the cells itself. Main thread only: all measurements share one
// QTextLayout.
namespace MarkdownTableColumnLayout {

// Alignments present, at least two lines, and every line but the delimiter row
// starting with a pipe (spaces and tabs before it allowed).
bool isWellFormed(const MarkdownTable& table, QStringView text);
// The row's pipes that are not escaped by a backslash (a pipe first in the range always counts).
QList<qsizetype> pipeLocations(Platform::TextRange row, QStringView text);
// A row's cells past the table's columns: the text after the pipe that
// closes its last column, when more than blanks. Export drops them; the
// editor shows them as written, muted, beyond the grid, in a column of their own.
std::optional<Platform::TextRange> extraCells(Platform::TextRange row, QStringView text, qsizetype columns);
// Sets the columns and kerning of every well-formed table that carries the
// grid mark. Kerns within 0.25 of what is there and equal columns are left
// alone, so a second run on unchanged text changes nothing.
void apply(Platform::AttributedText& text, const QList<MarkdownTable>& tables,
           const MarkdownEditorConfiguration& config);

// The laid-out width of a range of styled text: kerning ignored, hidden runs taking no room.
qreal width(Platform::TextRange range, const Platform::AttributedText& text);
// The width a line must have to hold the range: its width and the ink its
// last shown character reaches past its advance (Qt's line breaking counts it).
qreal lineWidth(Platform::TextRange range, const Platform::AttributedText& text);

} // namespace MarkdownTableColumnLayout

} // namespace MarkdownEngine
