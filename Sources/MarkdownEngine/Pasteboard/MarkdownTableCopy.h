#pragma once

#include <MarkdownEngine/Editing/MarkdownTableSource.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace MarkdownEngine {

// The forms the table at the caret is copied in besides tab-separated text.
enum class MarkdownTableCopyFormat { csv, html };

// A table source's rows for CSV and HTML: one line left out (the first
// separator row, else line 1), cells unescaped and trimmed of spaces and
// tabs; short rows are not filled.
QList<QList<QString>> tableContentRows(const MarkdownTableSource& source);
QString tableCSV(const MarkdownTableSource& source);
// Empty when there are no rows.
QString tableHTML(const MarkdownTableSource& source);

namespace MarkdownEditingCommands {
// The table at the selection as tab-separated rows (separator rows left out,
// every row as wide as the widest); nothing outside a table.
std::optional<QString> tableTSV(const QString& text, Platform::TextRange selection);
std::optional<QString> tableClipboard(const QString& text, Platform::TextRange selection,
                                      MarkdownTableCopyFormat format);
} // namespace MarkdownEditingCommands

} // namespace MarkdownEngine
