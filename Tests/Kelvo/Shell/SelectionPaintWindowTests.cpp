// A selection made with Shift+Down in the real main window (offscreen) is
// drawn over every kind of block: the boxes and tints some blocks fill
// behind their text must not hide it. Read on the editor's own pixels.

#include "Kelvo/Shell/MainWindowFixture.h"

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <Platform/Appearance/Accessibility.h>

#include <QtGui/QImage>

namespace {

using KelvoWindowTest::settle;
using Platform::TextRange;

// Runs each test in a shown main window with reduced motion, set before the window appears. The
// test puts a caret in one block of the note after another, extends the selection by a key press,
// then grabs the viewport and counts the pixels that have the palette's highlight colour inside
// the selection's rectangles.
class SelectionPaintWindowTest : public KelvoWindowTest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Platform::Accessibility::shared().setReduceMotion(true);
        showOnFolder();
    }
};

// Each block a row names has a further line below the row's starting text, so Shift+Down has
// somewhere to go inside the block. Each starting text must occur first in its own block, since
// the search takes the first match.
const char* const note = "---\n"
                         "title: Blocks\n"
                         "tags: [one]\n"
                         "---\n"
                         "Blocks\n"
                         "\n"
                         "```js\n"
                         "let alpha = 1;\n"
                         "let beta = 2;\n"
                         "```\n"
                         "\n"
                         "> A quoted line\n"
                         "> and another one\n"
                         "\n"
                         "> [!note]\n"
                         "> A callout line\n"
                         "> and its second line\n"
                         "\n"
                         "| Name | Value |\n"
                         "| --- | --- |\n"
                         "| first row | one |\n"
                         "| second row | two |\n"
                         "\n"
                         "$$\n"
                         "x^2 + y^2 = z^2 + w^2\n"
                         "\\frac{a}{b} + c\n"
                         "$$\n"
                         "\n"
                         "Closing prose.\n";

TEST_F(SelectionPaintWindowTest, ShiftDownSelectionShowsInEveryKindOfBlock)
{
    show("Blocks.md", note);
    MarkdownEngine::MarkdownTextView* view = textView();
    ASSERT_NE(view, nullptr);

    struct Row {
        const char* kind;
        const char* caretAt; // the selection starts at this text's start
    } const rows[] = {
        {"front matter", "title: Blocks"}, {"code", "let alpha"}, {"quote", "A quoted"},
        {"callout", "A callout"},          {"table", "| first row"}, {"maths source", "x^2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        const qsizetype at = view->textStorage().string().indexOf(QString::fromUtf8(row.caretAt));
        ASSERT_GE(at, 0);
        view->setFocus();
        // An empty range drops the previous row's selection; otherwise Shift+Down would extend
        // that one.
        view->setSelectedRange({at, 0});
        settle();
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
        settle();
        const TextRange selection = view->selectedRange();
        ASSERT_GT(selection.length, 0);
        // The grab holds only what the viewport shows, so a selection out of sight would leave no
        // pixels to count.
        view->scrollRangeToVisible(selection);
        settle();

        // RGB32 pixels read back as opaque, so they can be compared directly with the opaque value
        // of QColor::rgb().
        const QImage picture = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb highlight = view->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        const qreal ratio = picture.devicePixelRatio();
        qint64 area = 0;
        qint64 shown = 0;
        const QPointF origin = view->textContainerOrigin();
        for (const QRectF& rect : view->layoutManager().rangeRects(selection)) {
            // Layout rectangles become device pixels: at a ratio of 2, one at (10, 20) sized 100
            // by 16 becomes (20, 40) sized 200 by 32. The clipping keeps pixel() within the image.
            const QRect pixels = QRectF(rect.translated(origin).topLeft() * ratio, rect.size() * ratio)
                                     .toAlignedRect()
                                     .intersected(picture.rect());
            // QRect's bottom and right are the last pixels inside it, hence <=; an empty
            // intersection runs no round.
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x) {
                    ++area;
                    // Only an exact match counts, so blended glyph edges add to the area but not
                    // to the shown pixels.
                    shown += picture.pixel(x, y) == highlight;
                }
        }
        // Rules out a division by zero below; 5000 matches in 10000 pixels give 0.5 and pass, 3000
        // give 0.3 and fail.
        ASSERT_GT(area, 0);
        // The glyphs cover part of it; the rest is the selection's colour.
        EXPECT_GT(double(shown) / double(area), 0.4) << shown << " of " << area << " pixels";
    }
}

} // namespace
