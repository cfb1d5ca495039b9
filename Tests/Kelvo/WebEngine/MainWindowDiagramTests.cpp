// Diagrams in the main window drawn by the real render helper (ctest label
// "webengine"): a diagram that crashes the helper shows an error box in its
// place, and the note around it keeps its text, takes typing and saves.

#include "Kelvo/Shell/MainWindowFixture.h"
#include "Kelvo/WebEngine/OwnRenderHelper.h"
#include "Support/Waiting.h"

#include <Editor/Rendering/DiagramRenderer.h>
#include <Editor/Rendering/MermaidDiagramProvider.h>
#include <Editor/Rendering/RenderClient.h>
#include <Platform/Text/TextAttributes.h>

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace KelvoWindowTest;
using KelvoStateTest::readFile;

class MainWindowDiagramTest : public MainWindowTest {
protected:
    void configure(Kelvo::AppState::Environment& environment) override { environment.editorServices = {}; }
    void SetUp() override
    {
        // The helper takes the test-only request that makes it abort.
        qputenv("KELVO_RENDER_TEST_REQUESTS", "1");
        MainWindowTest::SetUp();
        helper.emplace(*state);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        helper.reset();
        qunsetenv("KELVO_RENDER_TEST_REQUESTS");
    }
    std::optional<KelvoTest::OwnRenderHelper> helper;

    // The pictures placed in the note, in text order.
    std::vector<QImage> attachments() const
    {
        std::vector<QImage> found;
        const Platform::AttributedText& text = textView()->textStorage().attributedText();
        Platform::TextAttachmentPointer last;
        for (qsizetype position = 0; position < text.length(); ++position) {
            const auto attachment
                = text.attributeAs<Platform::TextAttachmentPointer>(Platform::TextAttribute::kelvoAttachment, position);
            if (attachment && *attachment && *attachment != last) {
                last = *attachment;
                found.push_back(last->image());
            }
        }
        return found;
    }
    // Pictures arrive from another process; the editor restyles on the state's clock.
    bool waitForAttachments(std::size_t count)
    {
        return KelvoTest::waitUntil(
            [&] {
                advance(0.05);
                settle();
                return attachments().size() >= count;
            },
            90000);
    }
};

TEST_F(MainWindowDiagramTest, ADiagramThatCrashesTheHelperShowsAnErrorAndTheNoteGoesOn)
{
    QSignalSpy failures(&Editor::DiagramNotifier::instance(), &Editor::DiagramNotifier::diagramDidFail);
    showOnFolder();
    const QByteArray note = "# Diagrams\n\n```mermaid\ngraph TD\n  %% kelvo-render:abort\n  A --> B\n```\n\n"
                            "Between them.\n\n```mermaid\ngraph LR\n  After --> Crash\n```\n";
    Kelvo::OpenDocument* document = show("Diagrams.md", note);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // The crashing diagram is tried on two helpers, then gets its box; the
    // one after it draws on the second, between the two crashes.
    ASSERT_TRUE(waitForAttachments(2)) << attachments().size() << " pictures";
    const std::vector<QImage> pictures = attachments();
    const QImage box = Editor::MermaidDiagramProvider::errorBox(u"The diagram could not be drawn."_qs, false, 420);
    EXPECT_EQ(pictures[0].size(), box.size());
    EXPECT_EQ(pictures[0], box);
    EXPECT_NE(pictures[1].size(), box.size());
    ASSERT_GE(failures.count(), 1);
    EXPECT_EQ(failures.last()[0].toString(), u"The diagram could not be drawn.");
    EXPECT_EQ(helper->client().generation(), 2u);

    // The note keeps its text, takes typing and saves.
    EXPECT_EQ(editorText(), QString::fromUtf8(note));
    type("Still here.");
    EXPECT_EQ(document->text(), QString::fromUtf8(note) + u"Still here."_qs);
    QTest::keyClick(textView(), Qt::Key_S, Qt::ControlModifier);
    deliver();
    EXPECT_EQ(readFile(path("Diagrams.md")), QString::fromUtf8(note) + u"Still here."_qs);

    // The next diagram starts a third helper and draws.
    std::optional<QImage> next;
    bool answered = false;
    Editor::DiagramRenderer::image(u"graph LR\n  Next --> One"_qs, u"mermaid"_qs, Editor::DiagramAppearance::light(),
                                   [&](std::optional<QImage> picture) {
                                       next = picture;
                                       answered = true;
                                   });
    EXPECT_TRUE(KelvoTest::waitUntil([&] { return answered; }, 60000));
    EXPECT_TRUE(next);
    EXPECT_EQ(helper->client().generation(), 3u);
    EXPECT_EQ(editorText(), QString::fromUtf8(note) + u"Still here."_qs);

    if (const QString folder = qEnvironmentVariable("KELVO_PICTURE_DIR"); !folder.isEmpty())
        window->grab().save(folder + u"/main-window-diagram-crash.png"_qs);
}

} // namespace
