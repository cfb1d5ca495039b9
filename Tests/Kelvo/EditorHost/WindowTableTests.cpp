// A table with a long cell in the real main window: every cell wraps inside
// its column within the table's frame, the header stays one row, and typing
// and arrow keys inside the long cell leave the note's text exactly as typed.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <Editor/Export/HTMLExport.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>

#include <QtCore/QRegularExpression>

namespace {

using KelvoStateTest::readFile;
using KelvoWindowTest::settle;
using Platform::TextRange;

class WindowTableTest : public KelvoWindowTest::MainWindowTest {
protected:
    // Narrow enough that the long cell takes several lines.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        window->resize(760, 720);
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(textView(), key, modifiers);
        settle();
    }
    MarkdownEngine::MarkdownTextViewLayoutManager& layout() { return textView()->markdownLayoutManager(); }
    // Types with real keys, a pipe too (QTest has no key for one).
    void typeKeys(const QString& keys)
    {
        for (const QChar key : keys) {
            if (key == u'|')
                QTest::sendKeyEvent(QTest::Click, textView(), Qt::Key_Bar, key, Qt::NoModifier);
            else
                QTest::keyClick(textView(), key.toLatin1());
            settle();
        }
    }
    // The table fragments the editor draws as grids, in text order.
    std::vector<MarkdownEngine::MarkdownTextViewLayoutManager::Fragment> grids()
    {
        std::vector<MarkdownEngine::MarkdownTextViewLayoutManager::Fragment> result;
        for (const auto& fragment : layout().fragments().fragments(MarkdownEngine::MarkdownEditorFragmentRole::table))
            if (fragment.attributes.contains(Platform::TextAttribute::kelvoTableGrid))
                result.push_back(fragment);
        return result;
    }
    // The grid's rows as drawn.
    std::vector<MarkdownEngine::MarkdownTextViewLayoutManager::TableGridRow> gridRows()
    {
        const auto tables = layout().fragments().fragments(MarkdownEngine::MarkdownEditorFragmentRole::table);
        const auto grid = std::find_if(tables.begin(), tables.end(), [](const auto& fragment) {
            return fragment.attributes.contains(Platform::TextAttribute::kelvoTableGrid);
        });
        if (grid == tables.end())
            return {};
        return layout().tableGridRows(*grid);
    }
    // The grid's frame as drawn: the outermost column edges of its rows,
    // from the header's top to the last row's bottom.
    QRectF gridFrame()
    {
        QRectF frame;
        for (const auto& row : gridRows()) {
            if (row.isSeparator || row.pipes.size() < 2)
                continue;
            const QRectF band(row.pipes.front(), row.band.top(), row.pipes.back() - row.pipes.front(),
                              row.band.height());
            frame = frame.isNull() ? band : frame.united(band);
        }
        return frame;
    }
    // The line fragments of the text's line that starts with start.
    std::vector<Platform::LineFragment> linesOf(const QString& start)
    {
        const QString text = editorText();
        const qsizetype at = text.indexOf(start);
        const qsizetype end = text.indexOf(u'\n', at);
        return layout().lineFragments(TextRange::fromBounds(at, end < 0 ? text.size() : end));
    }
    // The cell of the long text: from after its opening pipe to its closing one.
    TextRange longCell()
    {
        const QString text = editorText();
        const QString row = QStringLiteral("| Square | ");
        const qsizetype start = text.indexOf(row) + row.size();
        return TextRange::fromBounds(start, text.indexOf(u'|', start));
    }
};

const QString longText = QStringLiteral("A square has four equal sides and four right angles, so its area is "
                                        "the side times itself, always.");

QString note()
{
    return QStringLiteral("# Shapes\n\n| Name | Description | Sides |\n| --- | --- | ---: |\n| Square | ") + longText
           + QStringLiteral(" | 4 |\n| Circle | Round | 0 |\n| Triangle |\n\nAfter the table.\n");
}

TEST_F(WindowTableTest, ALongCellWrapsInsideItsColumnAndTheHeaderStaysOneRow)
{
    showOnFolder();
    ASSERT_NE(show("Shapes.md", note().toUtf8()), nullptr);
    ASSERT_GT(longText.size(), 95);
    const QRectF frame = gridFrame();
    ASSERT_FALSE(frame.isNull()) << "the table is drawn as a grid";
    EXPECT_LE(frame.right(), layout().containerWidth() - layout().lineFragmentPadding() + 0.5)
        << "the table stays within the reading width";

    for (const char* row : {"| Name", "| Square", "| Circle", "| Triangle"}) {
        SCOPED_TRACE(row);
        const std::vector<Platform::LineFragment> lines = linesOf(QString::fromUtf8(row));
        ASSERT_FALSE(lines.empty());
        // Each row's first cell starts where the others' do, a row of one cell too.
        EXPECT_NEAR(lines.front().usedRect.left(), linesOf(QStringLiteral("| Name")).front().usedRect.left(), 0.5);
        for (const Platform::LineFragment& line : lines) {
            SCOPED_TRACE(editorText().mid(line.characters.location, line.characters.length).toStdString());
            EXPECT_GE(line.usedRect.left(), frame.left() - 0.5);
            EXPECT_LE(line.usedRect.right(), frame.right() + 0.5);
            EXPECT_GE(line.usedRect.top(), frame.top() - 0.5);
            EXPECT_LE(line.usedRect.bottom(), frame.bottom() + 0.5);
        }
    }
    // On the window's pixels: nothing is drawn right of the frame beside the table.
    MarkdownEngine::MarkdownTextView* view = textView();
    view->viewport()->repaint();
    const QImage image = view->viewport()->grab().toImage();
    image.save(KelvoWindowTest::picturesFolder() + QStringLiteral("/table-long-cell.png"));
    const qreal ratio = image.devicePixelRatio();
    const QRect band = QRectF(frame.translated(view->textContainerOrigin())).toAlignedRect();
    ASSERT_LT(band.right() + 4, image.width() / ratio - 4) << "room right of the table to look at";
    const QColor background = image.pixelColor(int((image.width() / ratio - 3) * ratio), int(band.center().y() * ratio));
    int ink = 0;
    for (int y = std::max(band.top(), 0); y <= band.bottom() && y < image.height() / ratio; ++y)
        for (int x = band.right() + 4; x < image.width() / ratio - 3; ++x) {
            const QColor pixel = image.pixelColor(int(x * ratio), int(y * ratio));
            ink += std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                       + std::abs(pixel.blue() - background.blue())
                   > 60;
        }
    EXPECT_EQ(ink, 0) << "pixels of text right of the table's frame";

    // The header: one line per cell, side by side at one height.
    const std::vector<Platform::LineFragment> header = linesOf(QStringLiteral("| Name"));
    ASSERT_EQ(header.size(), 3u);
    EXPECT_EQ(header[1].rect.top(), header[0].rect.top());
    EXPECT_EQ(header[2].rect.top(), header[0].rect.top());
    EXPECT_LT(header[0].rect.right(), header[1].rect.left() + 0.5);
    EXPECT_LT(header[1].rect.right(), header[2].rect.left() + 0.5);
    // The long cell wraps into lines of its own column beside the short ones.
    const std::vector<Platform::LineFragment> square = linesOf(QStringLiteral("| Square"));
    EXPECT_GT(square.size(), 4u);
    EXPECT_EQ(square.front().rect.top(), square.back().rect.top()) << "the short cells stand at the row's top";
}

// Typing into the long cell and moving through it with the arrow keys: the
// text holds exactly what was typed where the caret stood; Down walks the
// cell's lines, then leaves it for the next row; Up comes back.
TEST_F(WindowTableTest, TypingAndArrowsInsideALongCellKeepTheTextExact)
{
    showOnFolder();
    ASSERT_NE(show("Shapes.md", note().toUtf8()), nullptr);
    MarkdownEngine::MarkdownTextView* view = textView();
    QString expected = note();
    const auto typeHere = [&](const QString& keys) {
        const qsizetype at = view->selectedRange().location;
        QTest::keyClicks(view, keys);
        settle();
        expected.insert(at, keys);
        EXPECT_EQ(editorText(), expected);
    };

    view->setSelectedRange({longCell().location + 2, 0}); // "A |square"
    settle();
    typeHere(QStringLiteral("big "));
    const qsizetype lineCount = qsizetype(linesOf(QStringLiteral("| Square")).size()) - 2;
    ASSERT_GT(lineCount, 2);
    // Down through the cell's lines: each step lands in the cell, one line lower.
    qreal lastTop = layout().lineFragment(view->selectedRange().location).rect.top();
    for (qsizetype step = 1; step < lineCount; ++step) {
        SCOPED_TRACE(step);
        press(Qt::Key_Down);
        const qsizetype caret = view->selectedRange().location;
        EXPECT_TRUE(longCell().contains(caret) || caret == longCell().end()) << caret;
        const qreal top = layout().lineFragment(caret).rect.top();
        EXPECT_GT(top, lastTop);
        lastTop = top;
        typeHere(QStringLiteral("x"));
    }
    // Off the cell's last line: the next row, in the same column.
    press(Qt::Key_Down);
    const QString text = editorText();
    const qsizetype circle = text.indexOf(u"| Circle");
    EXPECT_GT(view->selectedRange().location, text.indexOf(u'|', circle + 1)) << "past the first column";
    EXPECT_LE(view->selectedRange().location, text.indexOf(u"| 0", circle)) << "before the third column";
    typeHere(QStringLiteral("y"));
    press(Qt::Key_Up);
    EXPECT_TRUE(longCell().contains(view->selectedRange().location) || view->selectedRange().location == longCell().end());
    for (int step = 0; step < 6; ++step)
        press(step < 3 ? Qt::Key_Left : Qt::Key_Right);
    typeHere(QStringLiteral("z"));
    // End stays in the cell: its line's end, never the next cell's start.
    press(Qt::Key_End);
    EXPECT_TRUE(longCell().contains(view->selectedRange().location) || view->selectedRange().location == longCell().end())
        << view->selectedRange().location;
    typeHere(QStringLiteral("w"));
    press(Qt::Key_Backspace);
    expected.remove(view->selectedRange().location, 1);
    EXPECT_EQ(editorText(), expected);

    press(Qt::Key_S, Qt::ControlModifier);
    deliver();
    settle();
    EXPECT_EQ(readFile(path("Shapes.md")), expected);
}

// Rows of other lengths than the header's: missing cells are empty; extra
// ones are no part of the table (export drops them) but stay in the note,
// shown as written beyond the grid. A full row's widest cells end in letters
// whose ink reaches past their advance.
QString raggedNote()
{
    return QStringLiteral("# Ragged\n\n| a | b | c |\n|---|---|---|\n| only |\n| x | y | z |\n||\n| p | q | r | s |\n"
                          "| Sly | big only | zz |\n\nAfter the table.\n");
}

// Each cell of a ragged table is one line in the header's column, side by
// side, as tall as a full row: a short row's text in the first column, an
// empty row, a longer row's extra cell after the grid, muted, pipes shown.
TEST_F(WindowTableTest, RowsOfOtherLengthsKeepEachCellInItsColumnOnOneLine)
{
    showOnFolder();
    ASSERT_NE(show("Ragged.md", raggedNote().toUtf8()), nullptr);
    textView()->viewport()->grab().save(KelvoWindowTest::picturesFolder() + QStringLiteral("/table-extra-cells.png"));
    const QRectF frame = gridFrame();
    ASSERT_FALSE(frame.isNull()) << "the table is drawn as a grid";
    const std::vector<Platform::LineFragment> header = linesOf(QStringLiteral("| a |"));
    ASSERT_EQ(header.size(), 3u);
    const qreal rowHeight = header.front().rect.height();

    const QString text = editorText();
    const struct {
        const char* row;
        std::vector<const char*> cells; // the text of each of its lines
    } cases[] = {
        {"| only |", {"| only |\n"}},
        {"| x |", {"| x |", " y |", " z |\n"}},
        {"||", {"||\n"}},
        {"| p |", {"| p |", " q |", " r |", " s |\n"}},
        {"| Sly |", {"| Sly |", " big only |", " zz |\n"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        const std::vector<Platform::LineFragment> lines = linesOf(QString::fromUtf8(row.row));
        ASSERT_EQ(lines.size(), row.cells.size());
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const Platform::LineFragment& line = lines[index];
            EXPECT_EQ(text.mid(line.characters.location, line.characters.length), QString::fromUtf8(row.cells[index]));
            EXPECT_EQ(line.rect.top(), lines.front().rect.top()) << "side by side";
            EXPECT_EQ(line.rect.height(), rowHeight);
            if (index < header.size()) {
                EXPECT_NEAR(line.rect.left(), header[index].rect.left(), 0.01) << "in the header's column";
                EXPECT_NEAR(line.rect.right(), header[index].rect.right(), 0.01);
            } else {
                EXPECT_GE(line.usedRect.left(), frame.right()) << "past the grid";
                EXPECT_GT(line.usedRect.width(), 0);
            }
            EXPECT_GE(line.usedRect.left(), line.rect.left());
            EXPECT_LE(line.usedRect.right(), line.rect.right());
        }
        EXPECT_LE(lines.back().rect.right(), layout().containerWidth() - layout().lineFragmentPadding() + 0.5);
    }
    // The extra cell is drawn in the muted colour, its pipe too; the
    // table's own pipes stay clear.
    const auto ink = [&](qsizetype at) {
        return textView()->textStorage().attributedText().attributeAs<QColor>(Platform::TextAttribute::foregroundColor, at);
    };
    const qsizetype extra = text.indexOf(u"s |\n");
    const QColor muted = state->configuration().theme.mutedText;
    EXPECT_EQ(ink(extra), muted);
    EXPECT_EQ(ink(extra + 2), muted);
    EXPECT_EQ(ink(extra - 2).value_or(Qt::black).alpha(), 0) << "the pipe closing the last column";
    // The grid rules every row's columns as the header's: a short row's
    // missing cells are empty ones.
    const auto rows = gridRows();
    ASSERT_EQ(rows.size(), 7u);
    for (std::size_t index = 2; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(rows[index].pipes.size(), rows[0].pipes.size());
        for (std::size_t pipe = 0; pipe < rows[0].pipes.size(); ++pipe)
            EXPECT_NEAR(rows[index].pipes[pipe], rows[0].pipes[pipe], 0.01);
        EXPECT_NEAR(rows[index].band.right(), rows[0].band.right(), 0.01);
    }
}

// A table wider than the window: its columns are squeezed below their
// longest words, and each cell still starts its first word on its first
// line, broken inside the word where the column ends.
TEST_F(WindowTableTest, AFirstWordWiderThanItsColumnStartsOnTheCellsFirstLine)
{
    window->resize(520, 720);
    showOnFolder();
    const QString note = QStringLiteral("# Wide\n\n| Name | Word | Other |\n|---|---|---|\n"
                                        "| Supercalifragilisticexpialidocious | Pneumonoultramicroscopicsilicovolcanoconiosis"
                                        " | Antidisestablishmentarianism and more |\n\nAfter.\n");
    ASSERT_NE(show("Wide.md", note.toUtf8()), nullptr);
    settle();
    textView()->viewport()->grab().save(KelvoWindowTest::picturesFolder() + QStringLiteral("/table-wide-words.png"));
    const QString text = editorText();
    const std::vector<Platform::LineFragment> lines = linesOf(QStringLiteral("| Super"));
    ASSERT_GT(lines.size(), 3u) << "the words break inside their columns";
    // The first line of each cell: the row's top, in its column.
    std::vector<Platform::LineFragment> firsts;
    for (const Platform::LineFragment& line : lines)
        if (line.rect.top() == lines.front().rect.top())
            firsts.push_back(line);
    ASSERT_EQ(firsts.size(), 3u);
    for (const char* word : {"Super", "Pneumono", "Antidis"}) {
        SCOPED_TRACE(word);
        const qsizetype at = text.indexOf(QString::fromLatin1(word));
        const auto first = std::find_if(firsts.begin(), firsts.end(), [&](const Platform::LineFragment& line) {
            return line.characters.contains(at);
        });
        ASSERT_NE(first, firsts.end()) << "the word starts on its cell's first line";
        EXPECT_GT(first->usedRect.width(), 10) << "a line with letters on it";
    }
    EXPECT_LE(gridFrame().right(), layout().containerWidth() - layout().lineFragmentPadding() + 0.5);
}

// An extra cell takes keys as any other: typed into with real keys, the
// caret stays on its line past the grid, and the file keeps every character.
TEST_F(WindowTableTest, TypingIntoAnExtraCellKeepsItVisibleAndSaved)
{
    showOnFolder();
    ASSERT_NE(show("Ragged.md", raggedNote().toUtf8()), nullptr);
    MarkdownEngine::MarkdownTextView* view = textView();
    QString expected = raggedNote();
    view->setSelectedRange({expected.indexOf(u"s |") + 1, 0});
    settle();
    QTest::keyClicks(view, QStringLiteral("ky"));
    settle();
    expected.insert(expected.indexOf(u"s |") + 1, QStringLiteral("ky"));
    EXPECT_EQ(editorText(), expected);
    const std::vector<Platform::LineFragment> lines = linesOf(QStringLiteral("| p |"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(editorText().mid(lines[3].characters.location, lines[3].characters.length), QStringLiteral(" sky |\n"));
    EXPECT_GE(lines[3].usedRect.left(), gridFrame().right());
    const qsizetype caret = view->selectedRange().location;
    EXPECT_EQ(layout().lineFragment(caret).rect, lines[3].rect) << "the caret on the extra cell's line";
    press(Qt::Key_Backspace);
    expected.remove(caret - 1, 1);
    EXPECT_EQ(editorText(), expected);

    press(Qt::Key_S, Qt::ControlModifier);
    deliver();
    settle();
    EXPECT_EQ(readFile(path("Ragged.md")), expected);
}

// Typing into a short row with real keys keeps its text and the caret in
// the first column on one line; typing another cell before its closing pipe
// grows the row into the second column.
TEST_F(WindowTableTest, TypingIntoAShortRowGrowsItCellByCell)
{
    showOnFolder();
    ASSERT_NE(show("Ragged.md", raggedNote().toUtf8()), nullptr);
    MarkdownEngine::MarkdownTextView* view = textView();
    QString expected = raggedNote();
    const auto typeHere = [&](const QString& keys) {
        const qsizetype at = view->selectedRange().location;
        for (const QChar key : keys) {
            if (key == u'|') // QTest has no key for a pipe
                QTest::sendKeyEvent(QTest::Click, view, Qt::Key_Bar, key, Qt::NoModifier);
            else
                QTest::keyClick(view, key.toLatin1());
            settle();
        }
        expected.insert(at, keys);
        EXPECT_EQ(editorText(), expected);
    };
    // The caret's line and its x in the text container.
    const auto caret = [&] {
        const qsizetype at = view->selectedRange().location;
        return std::pair(layout().lineFragment(at), layout().lineFragment(at).rect.left() + layout().locationInLine(at).x());
    };

    view->setSelectedRange({expected.indexOf(u"only |") + 4, 0});
    settle();
    typeHere(QStringLiteral(" sky"));
    std::vector<Platform::LineFragment> header = linesOf(QStringLiteral("| a |"));
    ASSERT_EQ(header.size(), 3u);
    std::vector<Platform::LineFragment> lines = linesOf(QStringLiteral("| only sky |"));
    ASSERT_EQ(lines.size(), 1u) << "one line in the first column";
    EXPECT_EQ(lines.front().rect.height(), header.front().rect.height());
    EXPECT_NEAR(lines.front().rect.left(), header[0].rect.left(), 0.01);
    EXPECT_NEAR(lines.front().rect.right(), header[0].rect.right(), 0.01);
    EXPECT_EQ(caret().first.rect, lines.front().rect);
    EXPECT_GT(caret().second, lines.front().usedRect.left() + 1) << "after the typed text";
    EXPECT_LT(caret().second, header[0].rect.right());

    // End: the cell's end, before its closing pipe; a pipe there opens a second cell.
    press(Qt::Key_End);
    EXPECT_EQ(view->selectedRange().location, expected.indexOf(u"only sky |") + 9);
    typeHere(QStringLiteral("| next "));
    header = linesOf(QStringLiteral("| a |"));
    lines = linesOf(QStringLiteral("| only sky |"));
    ASSERT_EQ(lines.size(), 2u) << "a cell in each of the first two columns";
    EXPECT_EQ(editorText().mid(lines[1].characters.location, lines[1].characters.length), QStringLiteral(" next |\n"));
    EXPECT_EQ(lines[1].rect.top(), lines[0].rect.top());
    EXPECT_EQ(lines[1].rect.height(), header[1].rect.height());
    EXPECT_NEAR(lines[1].rect.left(), header[1].rect.left(), 0.01);
    EXPECT_EQ(caret().first.rect, lines[1].rect) << "the caret in the new cell";

    press(Qt::Key_S, Qt::ControlModifier);
    deliver();
    settle();
    EXPECT_EQ(readFile(path("Ragged.md")), expected);
}

// Return in a table with real keys, as a new note's table is typed by hand:
// after the delimiter row and the last row's closing pipe a line break opens
// the next line; inside a row Return and Shift+Return add an empty row below
// with the caret in its first cell, undo takes one back, and Return on an
// empty last row leaves the table. The file keeps every row on one line.
TEST_F(WindowTableTest, ReturnInATableAddsARowAndTheFileKeepsEveryRowOnOneLine)
{
    showOnFolder();
    ASSERT_NE(show("Fruit.md", QByteArrayLiteral("# Fruit\n\n")), nullptr);
    MarkdownEngine::MarkdownTextView* view = textView();
    const QString head = QStringLiteral("# Fruit\n\n");
    const QString emptyRow = QStringLiteral("|     |     |");
    const auto caretAfter = [&](const QString& before) {
        EXPECT_EQ(editorText().left(view->selectedRange().location), before);
        EXPECT_EQ(view->selectedRange().length, 0);
    };

    typeKeys(QStringLiteral("| Name | Qty |"));
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("|---|---|"));
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("| apple | 3 |"));
    QString table = QStringLiteral("| Name | Qty |\n|---|---|\n| apple | 3 |");
    ASSERT_EQ(editorText(), head + table);
    press(Qt::Key_Tab);
    typeKeys(QStringLiteral("x"));
    table += QStringLiteral("\n| x    |     |");
    ASSERT_EQ(editorText(), head + table);

    press(Qt::Key_Return);
    EXPECT_EQ(editorText(), head + table + u'\n' + emptyRow);
    caretAfter(head + table + QStringLiteral("\n| "));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editorText(), head + table) << "undo takes the row back";
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(editorText(), head + table + u'\n' + emptyRow);
    caretAfter(head + table + QStringLiteral("\n| "));
    typeKeys(QStringLiteral("y"));
    table += QStringLiteral("\n| y    |     |");
    EXPECT_EQ(editorText(), head + table);

    // A click in a row above the last, then End: the caret stays in the
    // row's last cell, before its closing pipe.
    const qsizetype apple = editorText().indexOf(u"apple") + 2;
    const Platform::LineFragment appleLine = layout().lineFragment(apple);
    const QPointF click = QPointF(appleLine.rect.left() + layout().locationInLine(apple).x(), appleLine.rect.center().y())
                          + view->textContainerOrigin();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, click.toPoint());
    settle();
    const qsizetype clicked = view->selectedRange().location;
    ASSERT_GT(clicked, editorText().indexOf(u"| apple"));
    ASSERT_LT(clicked, editorText().indexOf(u"| 3 |")) << "the click lands in the apple row";
    press(Qt::Key_End);
    press(Qt::Key_Return);
    table.insert(table.indexOf(u"| 3 |") + 5, u'\n' + emptyRow);
    EXPECT_EQ(editorText(), head + table);
    caretAfter(head + table.left(table.indexOf(u"| 3 |") + 6) + QStringLiteral("| "));
    typeKeys(QStringLiteral("pear"));
    table.insert(table.indexOf(emptyRow) + 2, QStringLiteral("pear"));
    EXPECT_EQ(editorText(), head + table);
    EXPECT_EQ(gridRows().size(), 6u) << "one grid of header, delimiter and four rows";

    // Return on an empty last row leaves the table for a line of text.
    view->setSelectedRange({editorText().size(), 0});
    settle();
    press(Qt::Key_Tab);
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("Done."));
    EXPECT_EQ(editorText(), head + table + QStringLiteral("\n\nDone."));
    EXPECT_EQ(gridRows().size(), 6u);

    press(Qt::Key_S, Qt::ControlModifier);
    deliver();
    settle();
    const QString saved = readFile(path("Fruit.md"));
    EXPECT_EQ(saved, head + table + QStringLiteral("\n\nDone."));
    const QStringList rows = saved.sliced(head.size()).split(u'\n').first(6);
    for (const QString& row : rows)
        EXPECT_TRUE(row.startsWith(u'|') && row.endsWith(u'|')) << "a whole row on its line: " << row.toStdString();
}

// The rows of the editor's grids (each row's first cell) and of the
// exported tables: one reading of the note for both.
TEST_F(WindowTableTest, TheEditorsGridHasTheExportedTablesRows)
{
    showOnFolder();
    const struct {
        const char* name;
        const char* note;
        std::vector<std::vector<QString>> rows; // per table, each row's first cell
    } cases[] = {
        {"a line of text right under a table",
         "| Col A | Col B |\n|---|---|\n| a1 | b1 |\nAfter table para.\n",
         {{"Col A", "a1"}}},
        {"aligned, text then a blank line",
         "Before.\n\n| A | B | C |\n|:---|:---:|---:|\n| a1 | b1 | c1 |\n"
         "| a2 | b2 | c2 |\nAfter table para.\n\nEnd.\n",
         {{"A", "a1", "a2"}}},
        {"a blank line after", "| A | B |\n|---|---|\n| 1 | 2 |\n\nText.\n", {{"A", "1"}}},
        {"a heading right under", "| A | B |\n|---|---|\n| 1 | 2 |\n# Next\n", {{"A", "1"}}},
        {"a quote right under", "| A | B |\n|---|---|\n| 1 | 2 |\n> quoted\n", {{"A", "1"}}},
        {"short and long rows", "| A | B |\n|---|---|\n| 1 |\n| 2 | 3 | 4 |\n", {{"A", "1", "2"}}},
        {"no final line break", "| A | B |\n|---|---|\n| 1 | 2 |", {{"A", "1"}}},
        {"header and delimiter only, then text", "| A | B |\n|---|---|\ntext\n", {{"A"}}},
        {"two tables a paragraph apart",
         "| A |\n|---|\n| 1 |\nbetween\n| B |\n|---|\n| 2 |\n",
         {{"A", "1"}, {"B", "2"}}},
    };
    const Editor::ExportLook look = Editor::ExportLook::current(
        MarkdownEngine::MarkdownEditorTheme::light(), MarkdownEngine::MarkdownEditorConfiguration::default_(), false,
        false);
    static const QRegularExpression tableTag(u"<table>(.*?)</table>"_qs,
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rowTag(u"<tr>(.*?)</tr>"_qs, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression firstCell(u"<t[hd][^>]*>(.*?)</t[hd]>"_qs);
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const QString note = QString::fromUtf8(test.note);
        ASSERT_NE(show(QStringLiteral("Case%1.md").arg(++index), note.toUtf8()), nullptr);
        settle();
        const QString text = editorText();
        ASSERT_EQ(text, note);
        std::vector<std::vector<QString>> editor;
        for (const auto& grid : grids()) {
            std::vector<QString> rows;
            const QStringList lines = text.sliced(grid.range.location, grid.range.length).split(u'\n');
            for (qsizetype line = 0; line < lines.size(); ++line) {
                if (line == 1 || lines[line].isEmpty())
                    continue;
                const QString row = lines[line].trimmed();
                rows.push_back(
                    row.sliced(1, row.indexOf(u'|', 1) < 0 ? row.size() - 1 : row.indexOf(u'|', 1) - 1).trimmed());
            }
            editor.push_back(rows);
        }
        std::vector<std::vector<QString>> exported;
        const QString page = Editor::KelvoHTMLExporter::html(note, QStringLiteral("Case"), look);
        for (const QRegularExpressionMatch& table : tableTag.globalMatch(page)) {
            std::vector<QString> rows;
            for (const QRegularExpressionMatch& row : rowTag.globalMatch(table.captured(1)))
                rows.push_back(firstCell.match(row.captured(1)).captured(1));
            exported.push_back(rows);
        }
        EXPECT_EQ(editor, test.rows) << "the editor's grids";
        EXPECT_EQ(exported, test.rows) << "the export's tables";
    }
}

// Styling typed into a cell with real keys shows as it does outside a
// table once the caret leaves the row: italic, bold and the link's colour,
// the markers hidden; a "\|" in a code span shows as the pipe alone.
TEST_F(WindowTableTest, StylingTypedIntoACellShowsAwayFromTheCaret)
{
    showOnFolder();
    const QString start = QStringLiteral("| Name | Note |\n| --- | --- |\n| a |  |\n\nAfter.\n");
    ASSERT_NE(show("Styled.md", start.toUtf8()), nullptr);
    MarkdownEngine::MarkdownTextView* view = textView();
    view->setSelectedRange({start.indexOf(u"|  |") + 2, 0});
    settle();
    const QString typed = QStringLiteral("*em* and **strong** and [l](http://x.org) and `c \\| d`");
    typeKeys(typed);
    QString expected = start;
    expected.insert(start.indexOf(u"|  |") + 2, typed);
    ASSERT_EQ(editorText(), expected);
    view->setSelectedRange({expected.indexOf(u"After"), 0});
    settle();

    const Platform::AttributedText& styled = view->textStorage().attributedText();
    const auto fontAt = [&](const QString& probe) {
        return styled.attributes(expected.indexOf(probe)).get<QFont>(Platform::TextAttribute::font).value_or(QFont());
    };
    EXPECT_TRUE(fontAt(QStringLiteral("em*")).italic());
    EXPECT_FALSE(fontAt(QStringLiteral("em*")).bold());
    EXPECT_TRUE(fontAt(QStringLiteral("strong")).bold());
    const QColor plain = styled.attributes(expected.indexOf(u"a |"))
                             .get<QColor>(Platform::TextAttribute::foregroundColor)
                             .value_or(QColor());
    const QColor link = styled.attributes(expected.indexOf(u"l]"))
                            .get<QColor>(Platform::TextAttribute::foregroundColor)
                            .value_or(QColor());
    EXPECT_TRUE(link.isValid());
    EXPECT_NE(link.rgb(), plain.rgb()) << "the link is coloured";
    const auto& fragments = layout().fragments();
    for (const QString& marker : {QStringLiteral("*em"), QStringLiteral("**strong"), QStringLiteral("[l"),
                                  QStringLiteral("`c"), QStringLiteral("\\| d")})
        EXPECT_TRUE(fragments.isHidden(expected.indexOf(marker))) << qPrintable(marker);
    EXPECT_FALSE(fragments.isHidden(expected.indexOf(u"| d`"))) << "the pipe shows";
}

// End with real keys on lines whose last characters are hidden or drawn
// as a grid: the caret stays on its line (a table row's last cell, before
// the closing pipe), a second End leaves it there, and the file after an
// autosave holds the keys where they were typed.
TEST_F(WindowTableTest, EndKeepsTheCaretOnItsLineWhenTheLineEndsHidden)
{
    const QString table = QStringLiteral("| h1 | h2 |\n|---|---|\n| a | bbbb |\n| c | d|\n");
    // '>' stands for End, '<' for Home; the click lands before clickAt's character, or
    // past the line's last text when clickAt is empty.
    struct Case {
        const char* name;
        QString note;
        QString clickLine;
        QString clickAt;
        QString keys;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"a row's last cell", table, QStringLiteral("| a |"), QStringLiteral("bb |"), QStringLiteral(">V>U"),
         QStringLiteral("| h1 | h2 |\n|---|---|\n| a | bbbb VU|\n| c | d|\n")},
        {"past a row's last text", table, QStringLiteral("| a |"), {}, QStringLiteral(">Y>Z"),
         QStringLiteral("| h1 | h2 |\n|---|---|\n| a | bbbb YZ|\n| c | d|\n")},
        {"the last row, no blank before its pipe", table, QStringLiteral("| c |"), QStringLiteral(" d|"),
         QStringLiteral(">W>X"), QStringLiteral("| h1 | h2 |\n|---|---|\n| a | bbbb |\n| c | dWX|\n")},
        {"Home in a row's first cell", table, QStringLiteral("| c |"), QStringLiteral(" c |"), QStringLiteral("<H<G"),
         QStringLiteral("| h1 | h2 |\n|---|---|\n| a | bbbb |\n|GH c | d|\n")},
        {"a heading's closing hashes", QStringLiteral("## Head ##\nNext\n"), QStringLiteral("## Head"),
         QStringLiteral("ad"), QStringLiteral(">V>U"), QStringLiteral("## Head ##VU\nNext\n")},
        {"a link's address", QStringLiteral("See [site](http://x.org)\nNext\n"), QStringLiteral("See"),
         QStringLiteral("ee"), QStringLiteral(">V>U"), QStringLiteral("See [site](http://x.org)VU\nNext\n")},
        {"a marker ending the note", QStringLiteral("Some *word*"), QStringLiteral("Some"), QStringLiteral("me"),
         QStringLiteral(">V>U"), QStringLiteral("Some *word*VU")},
    };
    showOnFolder();
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString name = QStringLiteral("End%1.md").arg(++index);
        Kelvo::OpenDocument* note = show(name, test.note.toUtf8());
        ASSERT_NE(note, nullptr);
        MarkdownEngine::MarkdownTextView* view = textView();
        // Away from the line first, so that its markers are hidden as they are before a click.
        view->setSelectedRange({0, 0});
        settle();
        const qsizetype lineStart = editorText().indexOf(test.clickLine);
        ASSERT_GE(lineStart, 0);
        QPointF click;
        if (test.clickAt.isEmpty()) {
            const qsizetype lineEnd = editorText().indexOf(u'\n', lineStart);
            const Platform::LineFragment last = layout().lineFragment(lineEnd - 1);
            click = QPointF(last.rect.right() - 2, last.rect.center().y());
        } else {
            const qsizetype at = editorText().indexOf(test.clickAt, lineStart);
            const Platform::LineFragment line = layout().lineFragment(at);
            click = QPointF(line.rect.left() + layout().locationInLine(at).x() + 1, line.rect.center().y());
        }
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          (click + view->textContainerOrigin()).toPoint());
        settle();
        for (const QChar key : test.keys) {
            if (key == u'>')
                press(Qt::Key_End);
            else if (key == u'<')
                press(Qt::Key_Home);
            else
                typeKeys(QString(key));
        }
        EXPECT_EQ(editorText().toStdString(), test.expected.toStdString());
        runAutosave();
        deliver();
        settle();
        EXPECT_EQ(readFile(note->url().path()).toStdString(), test.expected.toStdString());
    }
}

} // namespace
