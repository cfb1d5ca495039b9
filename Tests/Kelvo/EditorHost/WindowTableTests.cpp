// A table with a long cell in the real main window: every cell wraps inside
// its column within the table's frame, the header stays one row, and typing
// and arrow keys inside the long cell leave the note's text exactly as typed.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>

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
    // The grid's frame as drawn: the outermost column edges of its rows,
    // from the header's top to the last row's bottom.
    QRectF gridFrame()
    {
        const auto tables = layout().fragments().fragments(MarkdownEngine::MarkdownEditorFragmentRole::table);
        const auto grid = std::find_if(tables.begin(), tables.end(), [](const auto& fragment) {
            return fragment.attributes.contains(Platform::TextAttribute::kelvoTableGrid);
        });
        if (grid == tables.end())
            return {};
        QRectF frame;
        for (const auto& row : layout().tableGridRows(*grid)) {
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

} // namespace
