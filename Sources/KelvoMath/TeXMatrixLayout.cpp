// Grids of the environments: cells in rows and columns, aligned per kind and, for the
// bracketed kinds, wrapped in stretched delimiters.
#include <KelvoMath/TeXLayoutEngine.h>

namespace KelvoMath {

// Lays out all cells first, since a column's width depends on every row, then places them in
// gridBody and adds delimiters in wrap. Cells are dereferenced without a check, so an empty cell
// has to be an empty row node and not null.
TeXBox TeXLayoutEngine::layoutMatrix(TeXMatrixKind kind, const std::vector<std::vector<TeXNodePtr>>& rows,
                                     TeXStyle style)
{
    // Cells of a matrix inside a display formula are in text style.
    const TeXStyle cellStyle = kind == TeXMatrixKind::small      ? TeXStyle::script
                               : kind == TeXMatrixKind::gathered ? style
                                                                 : TeXStyle::text;
    if (rows.empty())
        return TeXBox::empty();
    std::vector<std::vector<TeXBox>> grid;
    grid.reserve(rows.size());
    for (const auto& row : rows) {
        std::vector<TeXBox> boxes;
        boxes.reserve(row.size());
        for (const auto& cell : row)
            boxes.push_back(layout(*cell, cellStyle));
        grid.push_back(std::move(boxes));
    }
    // The gaps follow the size of the surrounding style, not that of the cells. With z = 20, a
    // small matrix has 20 between columns and 3 between rows, and an aligned one has 16 and 7.
    const qreal z = sizeOf(style);
    const bool alternating = kind == TeXMatrixKind::cases || kind == TeXMatrixKind::aligned;
    const qreal columnGap = alternating ? 0.8 * z : z;
    const qreal rowGap = kind == TeXMatrixKind::small ? 0.15 * z : 0.35 * z;
    // The widths have to be taken before the next line moves the grid away.
    const auto widths = columnWidths(grid);
    return wrap(gridBody(std::move(grid), widths, columnGap, rowGap, kind), kind, style, z);
}

std::vector<qreal> TeXLayoutEngine::columnWidths(const std::vector<std::vector<TeXBox>>& grid)
{
    // Rows may differ in length, so the longest one sets the number of columns.
    size_t columns = 0;
    for (const auto& row : grid)
        columns = std::max(columns, row.size());
    std::vector<qreal> widths(columns, 0);
    for (const auto& row : grid)
        for (size_t j = 0; j < row.size(); ++j)
            widths[j] = std::max(widths[j], row[j].width);
    return widths;
}

// Baselines count upwards from the first row, which sits at 0. With heights 8 and 10, depths 2 and
// 3 and a gap of 4, the second baseline is 0 - 2 - 4 - 10 = -16. Both lists need the same length.
std::vector<qreal> TeXLayoutEngine::rowBaselines(const std::vector<qreal>& heights, const std::vector<qreal>& depths,
                                                 qreal gap)
{
    std::vector<qreal> baselines;
    baselines.reserve(heights.size());
    for (size_t i = 0; i < heights.size(); ++i)
        baselines.push_back(i == 0 ? 0 : baselines.back() - depths[i - 1] - gap - heights[i]);
    return baselines;
}

// columnWidths must cover the longest row, because it is indexed by cell position without a check.
TeXBox TeXLayoutEngine::gridBody(std::vector<std::vector<TeXBox>> grid, const std::vector<qreal>& columnWidths,
                                 qreal columnGap, qreal rowGap, TeXMatrixKind kind)
{
    std::vector<qreal> heights, depths;
    for (const auto& row : grid) {
        qreal height = 0, depth = 0;
        for (const auto& cell : row) {
            height = std::max(height, cell.height);
            depth = std::max(depth, cell.depth);
        }
        heights.push_back(height);
        depths.push_back(depth);
    }
    const auto baselines = rowBaselines(heights, depths, rowGap);
    const bool alternating = kind == TeXMatrixKind::cases || kind == TeXMatrixKind::aligned;
    TeXBox body;
    bool first = true;
    for (size_t i = 0; i < grid.size(); ++i) {
        qreal x = 0;
        for (size_t j = 0; j < grid[i].size(); ++j) {
            // A cell 10 wide in a column 16 wide has a slack of 6 and starts 3 to the right when
            // centred. The slack is read before the cell is moved out below.
            const qreal slack = columnWidths[j] - grid[i][j].width;
            // Alternating kinds right-align the first, third, … column and left-align the others.
            const qreal offset
                = alternating ? (j % 2 == 0 ? std::max<qreal>(slack, 0) : 0) : std::max<qreal>(slack / 2, 0);
            body.items.push_back(groupItem(std::move(grid[i][j]), x + offset, baselines[i]));
            x += columnWidths[j] + columnGap;
        }
        // x holds one gap too many after the last cell. A row without cells would give a negative
        // width, hence the limit of 0.
        const qreal rowWidth = std::max<qreal>(x - columnGap, 0);
        // Extents are measured from the first row's baseline. A second row with height 10, depth 3
        // and baseline -16 has a height of -6 and a depth of 19, so it adds depth to the body but
        // no height.
        const qreal rowHeight = heights[i] + baselines[i];
        const qreal rowDepth = depths[i] - baselines[i];
        body.width = first ? rowWidth : std::max(body.width, rowWidth);
        body.height = first ? rowHeight : std::max(body.height, rowHeight);
        body.depth = first ? rowDepth : std::max(body.depth, rowDepth);
        first = false;
    }
    return body;
}

TeXBox TeXLayoutEngine::wrap(TeXBox body, TeXMatrixKind kind, TeXStyle style, qreal size)
{
    QString open, close;
    switch (kind) {
    case TeXMatrixKind::parenthesized:
        open = QStringLiteral("("), close = QStringLiteral(")");
        break;
    case TeXMatrixKind::bracketed:
        open = QStringLiteral("["), close = QStringLiteral("]");
        break;
    case TeXMatrixKind::braced:
        open = QStringLiteral("{"), close = QStringLiteral("}");
        break;
    case TeXMatrixKind::verticalBar:
        open = close = QStringLiteral("|");
        break;
    case TeXMatrixKind::doubleBar:
        open = close = QString(QChar(0x2016));
        break;
    case TeXMatrixKind::cases:
        open = QStringLiteral("{");
        break;
    case TeXMatrixKind::plain:
    case TeXMatrixKind::aligned:
    case TeXMatrixKind::gathered:
    case TeXMatrixKind::small:
        // These kinds have no delimiters, so the body is returned as built, without the padding
        // used below.
        return body;
    }
    return delimit(open, close, std::move(body), 0.18 * size, size, style);
}

} // namespace KelvoMath
