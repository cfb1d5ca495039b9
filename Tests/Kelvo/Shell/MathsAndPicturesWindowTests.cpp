// Formulas, pictures and callouts as the real main window draws them
// (offscreen): an inline formula at the size of the text around it, a
// display formula over several lines with no blank below it, a picture among
// words kept in its line, and a callout whose marker line shows its title.
// The window's picture is saved for a person to look at.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/Panels/PanelPictures.h"
#include "Support/Waiting.h"

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Core/MarkdownEditorAttachment.h>
#include <MarkdownEngine/MarkdownCallout.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>
#include <Platform/Text/LayoutManager.h>
#include <Platform/Text/TextAttributes.h>

#include <Editor/Settings/EditorSettings.h>
#include <Kelvo/LinkMaintenance/LinkMaintenanceController.h>

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

namespace {

using KelvoWindowTest::settle;
namespace TextAttribute = Platform::TextAttribute;

const char* const note = "# Elements\n"
                         "\n"
                         "Energy is $x$ in a line of text.\n"
                         "\n"
                         "$$\n"
                         "\\int_0^1 x^2\\,dx\n"
                         "= \\frac{1}{3}\n"
                         "$$\n"
                         "\n"
                         "After the block.\n"
                         "\n"
                         "A picture ![](assets/dot.png) inside a line of words.\n"
                         "\n"
                         "> [!note]\n"
                         "> A callout body line.\n"
                         "\n"
                         "End.\n";

// The rows of the picture's opaque pixels, in its own pixels.
int inkHeight(const QImage& image)
{
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return bottom >= top ? bottom - top + 1 : 0;
}

class MathsAndPicturesWindowTest : public KelvoWindowTest::MainWindowTest {
protected:
    // The application's own services: formulas typeset, pictures read.
    void configure(Kelvo::AppState::Environment& environment) override { environment.editorServices = {}; }
    std::shared_ptr<const MarkdownEngine::MarkdownEditorAttachment> attachmentAt(qsizetype position) const
    {
        return std::dynamic_pointer_cast<const MarkdownEngine::MarkdownEditorAttachment>(
            textView()->markdownLayoutManager().attachment(position));
    }
    qsizetype at(const char* text) const { return editorText().indexOf(QString::fromUtf8(text)); }
    QRectF line(qsizetype position) const { return textView()->layoutManager().lineFragmentRect(position); }
    // A small red picture at the folder's relative path.
    bool saveDot(const QString& relative) const
    {
        QDir(folder.path()).mkpath(QFileInfo(relative).path());
        QImage dot(24, 24, QImage::Format_RGB32);
        dot.fill(QColor(200, 60, 60));
        return dot.save(path(relative));
    }
};

TEST_F(MathsAndPicturesWindowTest, FormulasPicturesAndCalloutsSitAsTheTextDoes)
{
    ASSERT_TRUE(saveDot("assets/dot.png"));
    showOnFolder();
    ASSERT_NE(show("Elements.md", note), nullptr)
        << (state->pendingAlert().alert() ? state->pendingAlert().alert()->title.toStdString() : std::string("no alert"));
    // The caret at the end, away from every formula (a caret inside shows
    // the source). Formulas and pictures are made off the main thread: they
    // arrive with a later pass.
    ASSERT_TRUE(KelvoTest::waitUntil([&] {
        advance(0.05);
        settle();
        return attachmentAt(at("$x$")) && attachmentAt(at("$$\n")) && attachmentAt(at("![](assets/dot.png)"));
    }));
    settle();
    waitForCrossFades();
    KelvoPanelsTest::picture(*window, "window-maths-and-pictures");

    // The inline formula's "x" is as tall as the text's x.
    const auto formula = attachmentAt(at("$x$"));
    ASSERT_TRUE(formula);
    EXPECT_FALSE(formula->isBlock());
    const QFont body = *textView()->textStorage().attributedText().attributes(at("Energy")).get<QFont>(TextAttribute::font);
    const double xHeight = QFontMetricsF(body).xHeight();
    const double drawnX = inkHeight(formula->image()) / formula->image().devicePixelRatio();
    EXPECT_GT(drawnX, 0.8 * xHeight) << "drawn " << drawnX << " for an x-height of " << xHeight;
    EXPECT_LT(drawnX, 1.3 * xHeight) << "drawn " << drawnX << " for an x-height of " << xHeight;

    // The display formula's block is its picture's height and a little:
    // its hidden source lines add no blank below.
    const qsizetype blockStart = at("$$\n");
    const auto display = attachmentAt(blockStart);
    ASSERT_TRUE(display);
    ASSERT_TRUE(display->isBlock());
    const qsizetype blockLast = at("$$\n\nAfter");
    const double blockHeight = line(blockLast).bottom() - line(blockStart).top();
    const double lineHeight = line(at("After")).height();
    EXPECT_LT(blockHeight, display->lineHeight() + lineHeight) << "the block holds " << blockHeight;

    // The picture among words stays in their line.
    const qsizetype picture = at("![](assets/dot.png)");
    const auto embedded = attachmentAt(picture);
    ASSERT_TRUE(embedded);
    EXPECT_FALSE(embedded->isBlock());
    EXPECT_EQ(line(picture).top(), line(at("A picture")).top());
    EXPECT_EQ(line(picture).top(), line(at("inside a line")).top());

    // The callout's marker line shows the kind's title in its colour.
    const QRectF titleRow = line(at("[!note]")).translated(textView()->textContainerOrigin());
    const QImage shot = textView()->viewport()->grab().toImage();
    const QColor ink = state->editor().coordinator()->config().theme.color(MarkdownEngine::MarkdownCallout::note);
    int inked = 0;
    for (int y = int(titleRow.top()); y < int(titleRow.bottom()) && y < shot.height(); ++y)
        for (int x = int(titleRow.left()) + 12; x < int(titleRow.right()) && x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(int(x * shot.devicePixelRatio()), int(y * shot.devicePixelRatio()));
            if (std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green())
                    + std::abs(pixel.blue() - ink.blue())
                < 60)
                ++inked;
        }
    EXPECT_GT(inked, 20) << "the title \"Note\" is drawn in the callout's colour";
}

// A picture pasted with Ctrl+V gets a name whose destination needs no
// escaping, shows, and still shows once link maintenance has rewritten the
// destination after a move; a destination percent-encoded as a move writes
// it for older pictures with spaces shows too.
// The Markdown tab's switches reach the note already open, as the other
// settings do: off, its formula or picture turns back into source at once;
// on again, it is drawn again, without reopening the note.
TEST_F(MathsAndPicturesWindowTest, RenderSwitchesApplyToTheOpenNote)
{
    ASSERT_TRUE(saveDot("assets/dot.png"));
    showOnFolder();
    ASSERT_NE(show("Elements.md", note), nullptr);
    Editor::EditorSettings& settings = state->settings();
    const struct {
        const char* source;
        void (Editor::EditorSettings::*set)(bool);
    } switches[] = {{"![](assets/dot.png)", &Editor::EditorSettings::setRenderImages},
                    {"$x$", &Editor::EditorSettings::setRenderMath}};
    const auto drawn = [&](const char* source) {
        return KelvoTest::waitUntil([&] {
            advance(0.05);
            settle();
            return attachmentAt(at(source)) != nullptr;
        });
    };
    for (const auto& row : switches) {
        SCOPED_TRACE(row.source);
        ASSERT_TRUE(drawn(row.source));
        (settings.*row.set)(false);
        settle();
        advance(0.05);
        settle();
        EXPECT_EQ(attachmentAt(at(row.source)), nullptr) << "still drawn after the switch went off";
        (settings.*row.set)(true);
        EXPECT_TRUE(drawn(row.source)) << "not drawn again after the switch came back on";
    }
}

TEST_F(MathsAndPicturesWindowTest, APastedPictureShowsBeforeAndAfterItsNoteMoves)
{
    QDir(folder.path()).mkpath("assets");
    QDir(folder.path()).mkpath("Days");
    QImage dot(24, 24, QImage::Format_RGB32);
    dot.fill(QColor(60, 60, 200));
    ASSERT_TRUE(dot.save(path("assets/Old Shot.png")));
    showOnFolder();
    ASSERT_NE(show("Trip.md", "# Trip\n\nOld: ![](assets/Old%20Shot.png)\n\n"), nullptr);
    const auto pictureShown = [&](const QString& destination) {
        return KelvoTest::waitUntil([&] {
            advance(0.05);
            settle();
            const qsizetype where = editorText().indexOf(destination);
            return where >= 0 && attachmentAt(where);
        });
    };
    textView()->setSelectedRange({editorText().size(), 0});
    EXPECT_TRUE(pictureShown("![](assets/Old%20Shot.png)")) << "a percent-encoded destination";

    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    ASSERT_TRUE(dot.save(&bytes, "PNG"));
    auto* data = new QMimeData;
    data->setData("image/png", bytes.data());
    QGuiApplication::clipboard()->setMimeData(data);
    QTest::keyClick(textView(), Qt::Key_V, Qt::ControlModifier);
    settle();
    const qsizetype start = editorText().indexOf("![](assets/Pasted-Image-");
    ASSERT_GE(start, 0) << qPrintable(editorText());
    const QString pasted = editorText().mid(start, editorText().indexOf(u')', start) + 1 - start);
    EXPECT_FALSE(pasted.contains(u' ')) << qPrintable(pasted);
    EXPECT_TRUE(QFile::exists(path(pasted.mid(4, pasted.size() - 5))));
    EXPECT_TRUE(pictureShown(pasted));

    // Saved, then moved into a folder: the destinations are rewritten.
    advance(Kelvo::AppState::textSettleDelay + state->settings().autoSaveDelay());
    deliver();
    ASSERT_TRUE(state->linkMaintenance().move(url("Trip.md"), url("Days")));
    for (int round = 0; round < 10000 && state->linkMaintenance().isLinkMaintenanceRunning(); ++round) {
        (void)state->linkMaintenance().worker().cachedCount(); // waits for the worker's queue
        (void)state->linkMaintenance().waitForLinkWrites();   // and for a note being written
        QCoreApplication::sendPostedEvents();
        if (state->linkMaintenance().isLinkMaintenanceRunning() && !state->linkMaintenance().isLinkPassInFlight())
            advance(Kelvo::AppState::observationDebounce);
    }
    settle();
    ASSERT_EQ(state->activeDocument()->url(), url("Days/Trip.md"));
    const QString moved = "![](../" + pasted.mid(4);
    ASSERT_TRUE(editorText().contains(moved)) << qPrintable(editorText());
    textView()->setSelectedRange({0, 0});
    EXPECT_TRUE(pictureShown(moved));
    EXPECT_TRUE(pictureShown("![](../assets/Old%20Shot.png)")) << qPrintable(editorText());
}

} // namespace
