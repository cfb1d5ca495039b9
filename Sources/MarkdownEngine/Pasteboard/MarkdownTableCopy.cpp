/*
 * Turns the table at the selection into clipboard text. Tab-separated output takes its rows
 * straight from tableShape, while CSV and HTML go back to the source lines through
 * tableContentRows, which drops one line and unescapes the cells. tableClipboard chains the steps
 * (shape, then source, then writer) and answers nothing as soon as one of them yields nothing.
 */
#include "MarkdownEngine/Pasteboard/MarkdownTableCopy.h"

#include <MarkdownEngine/Editing/MarkdownEditingCommands.h>

namespace MarkdownEngine {

namespace {

// Both loops stop once start meets end, so text made only of blanks gives an empty string. Line
// breaks are kept.
QString trimmedSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString htmlEscaped(QString text)
{
    // The ampersand must go first: replaced last, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

} // namespace

QList<QList<QString>> tableContentRows(const MarkdownTableSource& source)
{
    qsizetype skipped = 1;
    for (qsizetype index = 0; index < source.lines.size(); ++index) {
        if (MarkdownEditingCommands::isSeparatorRow(source.lines[index].cells)) {
            skipped = index;
            // Only the first separator row is left out; a later row that looks like one stays as
            // content.
            break;
        }
    }
    QList<QList<QString>> rows;
    for (qsizetype index = 0; index < source.lines.size(); ++index) {
        if (index == skipped)
            continue;
        QList<QString> cells;
        for (const QString& cell : MarkdownEditingCommands::rawCells(source.lines[index].raw))
            cells.append(trimmedSpacesAndTabs(MarkdownEditingCommands::unescaped(cell)));
        rows.append(cells);
    }
    return rows;
}

QString tableCSV(const MarkdownTableSource& source)
{
    QStringList lines;
    for (const QList<QString>& row : tableContentRows(source)) {
        QStringList cells;
        for (QString cell : row) {
            if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"'))
                || cell.contains(QLatin1Char('\n'))) {
                // Inner quotes are doubled before the outer pair is added, or the outer pair would
                // be doubled too: say "hi" becomes "say ""hi""".
                cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
                cell = QLatin1Char('"') + cell + QLatin1Char('"');
            }
            cells.append(cell);
        }
        lines.append(cells.join(QLatin1Char(',')));
    }
    return lines.join(QLatin1Char('\n'));
}

QString tableHTML(const MarkdownTableSource& source)
{
    const QList<QList<QString>> rows = tableContentRows(source);
    if (rows.isEmpty())
        return {};
    QString html = QStringLiteral("<table>\n  <thead>\n    <tr>");
    for (const QString& cell : rows.front())
        html += QStringLiteral("<th>") + htmlEscaped(cell) + QStringLiteral("</th>");
    html += QStringLiteral("</tr>\n  </thead>");
    // The first row is the header, so a table with just that row gets no tbody.
    if (rows.size() >= 2) {
        html += QStringLiteral("\n  <tbody>");
        for (qsizetype index = 1; index < rows.size(); ++index) {
            html += QStringLiteral("\n    <tr>");
            for (const QString& cell : rows[index])
                html += QStringLiteral("<td>") + htmlEscaped(cell) + QStringLiteral("</td>");
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("\n  </tbody>");
    }
    return html + QStringLiteral("\n</table>");
}

namespace MarkdownEditingCommands {

std::optional<QString> tableTSV(const QString& text, Platform::TextRange selection)
{
    const auto shape = tableShape(text, selection);
    if (!shape)
        return std::nullopt;
    QStringList lines;
    for (const QList<QString>& row : shape->rows) {
        QStringList cells;
        for (const QString& cell : row)
            cells.append(trimmedSpacesAndTabs(cell));
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> tableClipboard(const QString& text, Platform::TextRange selection,
                                      MarkdownTableCopyFormat format)
{
    const auto shape = tableShape(text, selection);
    if (!shape)
        return std::nullopt;
    const auto source = MarkdownTableSource::make(text, shape->range, selection.location, std::nullopt);
    if (!source)
        return std::nullopt;
    const QString result = format == MarkdownTableCopyFormat::html ? tableHTML(*source) : tableCSV(*source);
    // Empty output counts as nothing to copy. Besides a table without rows, this covers CSV of a
    // single empty cell.
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace MarkdownEditingCommands

} // namespace MarkdownEngine
