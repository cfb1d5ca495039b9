/*
 * Checks how the factory turns formulas, diagrams and embedded pictures into attachments, and
 * which of them it keeps. A test asks the factory, the factory asks a fake service when its cache
 * has no answer, and the test compares the fake's call count with misses() and cacheSize().
 * Fixture and factory share the fakes, so a test can change an answer between two requests. The
 * later tests look at keys, placements and descriptions without any service.
 */
#include <MarkdownEngine/Core/MarkdownEditorAttachmentFactory.h>

#include <gtest/gtest.h>

using namespace MarkdownEngine;

namespace {

QImage imageOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Services that count their calls and answer from a script.
struct FakeLatex : LatexRenderer {
    int calls = 0;
    // Read at every render, so a test can change it between calls; the image gets its whole part,
    // the reported size keeps the fraction.
    qreal height = 10;
    std::optional<LatexRenderResult> render(const QString& source, LatexRenderMode) override
    {
        ++calls;
        if (source == u"bad")
            return std::nullopt;
        return LatexRenderResult{imageOfSize(30, int(height)), QSizeF(30, height), -2};
    }
};

struct FakeDiagrams : DiagramImageRenderer {
    int calls = 0;
    bool ready = false;
    std::optional<EmbeddedImageInfo> render(const QString&, const QString&) override
    {
        ++calls;
        if (!ready)
            return std::nullopt;
        return EmbeddedImageInfo{imageOfSize(400, 200), QSizeF(400, 200), u"partial"_qs};
    }
};

struct FakeImages : EmbeddedImageProvider {
    int calls = 0;
    std::optional<EmbeddedImageInfo> image(const EmbeddedImageRequest& request) override
    {
        ++calls;
        if (request.name == u"broken")
            return EmbeddedImageInfo{imageOfSize(10, 10), QSizeF(10, 10), u"unreadable"_qs};
        const int width = request.name == u"wide" ? 2000 : 300;
        return EmbeddedImageInfo{imageOfSize(width, 1001), QSizeF(width, 1001), std::nullopt};
    }
};

// Members are initialised in the order they are declared, so the factory must stay below the three
// fakes: its initialiser runs at once and hands their pointers to the services.
struct Fixture {
    std::shared_ptr<FakeLatex> latex = std::make_shared<FakeLatex>();
    std::shared_ptr<FakeDiagrams> diagrams = std::make_shared<FakeDiagrams>();
    std::shared_ptr<FakeImages> images = std::make_shared<FakeImages>();
    MarkdownEditorAttachmentFactory factory{[this] {
        MarkdownEditorServices services;
        services.latex = latex;
        services.diagrams = diagrams;
        services.images = images;
        return services;
    }()};
};

} // namespace

TEST(AttachmentFactory, FormulasAreCachedPerSourceAndSize)
{
    Fixture f;
    const auto first = f.factory.inlineLatex(u"x^2"_qs, 12, Qt::black);
    // Another colour still gives the first attachment, so the colour is no part of the key.
    const auto again = f.factory.inlineLatex(u"x^2"_qs, 12, Qt::red);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, again); // one attachment, one service call
    EXPECT_EQ(f.latex->calls, 1);
    EXPECT_EQ(f.factory.misses(), 1);
    EXPECT_NE(f.factory.inlineLatex(u"x^2"_qs, 14, Qt::black), first);
    EXPECT_EQ(f.latex->calls, 2);
    EXPECT_NE(f.factory.blockLatex(u"x^2"_qs, 12, Qt::black), first); // another mode, another key
    EXPECT_EQ(f.factory.cacheSize(), 3);

    EXPECT_FALSE(first->isBlock());
    EXPECT_DOUBLE_EQ(first->baselineOffset(), -2);
    // The expected 14.4 is 1.2 × 12, more than the picture's 10; a picture 20 high is taller than
    // that and sets the inline line height itself. As a block it gets 32, 12 more than its height.
    EXPECT_DOUBLE_EQ(first->lineHeight(), 14.4); // 10 high at 12 points
    // The new height needs a new source below: x^2 would come from the cache with its old height.
    f.latex->height = 20;
    EXPECT_DOUBLE_EQ(f.factory.inlineLatex(u"y"_qs, 12, Qt::black)->lineHeight(), 20);
    EXPECT_DOUBLE_EQ(f.factory.blockLatex(u"y"_qs, 12, Qt::black)->lineHeight(), 32);

    f.factory.invalidate();
    EXPECT_EQ(f.factory.cacheSize(), 0);
    EXPECT_EQ(f.factory.misses(), 0);
    const auto fresh = f.factory.inlineLatex(u"x^2"_qs, 12, Qt::black);
    EXPECT_NE(fresh, first);
}

TEST(AttachmentFactory, NoneIsNeverCached)
{
    Fixture f;
    // The service has no picture yet. Both requests reach it and count as misses, and nothing is
    // stored, so a later request can still pick the picture up.
    EXPECT_FALSE(f.factory.diagram(u"graph TD"_qs, u"mermaid"_qs, 640));
    EXPECT_FALSE(f.factory.diagram(u"graph TD"_qs, u"mermaid"_qs, 640));
    EXPECT_EQ(f.diagrams->calls, 2);
    EXPECT_EQ(f.factory.misses(), 2);
    EXPECT_EQ(f.factory.cacheSize(), 0);

    f.diagrams->ready = true; // the picture arrives: used although it carries an error text
    const auto diagram = f.factory.diagram(u"graph TD"_qs, u"mermaid"_qs, 640);
    ASSERT_TRUE(diagram);
    EXPECT_TRUE(diagram->isBlock());
    EXPECT_TRUE(diagram->ownsItsRow());
    EXPECT_EQ(diagram->size(), QSizeF(400, 200)); // never scaled
    EXPECT_EQ(f.factory.diagram(u"graph TD"_qs, u"mermaid"_qs, 640), diagram);
    EXPECT_NE(f.factory.diagram(u"graph TD"_qs, u"mermaid"_qs, 500), diagram); // width is part of the key

    EXPECT_FALSE(f.factory.inlineLatex(u"bad"_qs, 12, Qt::black));
    // Here, unlike for a diagram, an error text turns the picture away. The refusal is not
    // remembered: two requests make two calls.
    EXPECT_FALSE(f.factory.embeddedImage(u"broken"_qs, std::nullopt, std::nullopt, 600));
    EXPECT_FALSE(f.factory.embeddedImage(u"broken"_qs, std::nullopt, std::nullopt, 600));
    EXPECT_EQ(f.images->calls, 2);

    MarkdownEditorAttachmentFactory withoutServices{MarkdownEditorServices{}};
    EXPECT_FALSE(withoutServices.inlineLatex(u"x"_qs, 12, Qt::black));
    EXPECT_FALSE(withoutServices.embeddedImage(u"a.png"_qs, std::nullopt, std::nullopt, 600));
}

TEST(AttachmentFactory, EmbeddedImagesScaleToTheWidth)
{
    Fixture f;
    const auto wide = f.factory.embeddedImage(u"wide"_qs, std::nullopt, std::nullopt, 600);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), QSizeF(600, 300)); // 1001 × 600 / 2000 = 300.3, rounded
    EXPECT_DOUBLE_EQ(wide->lineHeight(), 300);
    EXPECT_TRUE(wide->isBlock());
    EXPECT_FALSE(wide->ownsItsRow());
    // A picture narrower than the 600 offered is not enlarged. A width of 0 counts as 1, so the
    // height becomes 1001 / 300 = 3.34, rounded to 3.
    EXPECT_EQ(f.factory.embeddedImage(u"narrow"_qs, std::nullopt, std::nullopt, 600)->size(), QSizeF(300, 1001));
    EXPECT_EQ(f.factory.embeddedImage(u"narrow"_qs, std::nullopt, std::nullopt, 0)->size(), QSizeF(1, 3));
}

TEST(AttachmentFactory, Keys)
{
    // An absent text leaves its field empty and an absent number is written as -1.0. The last
    // field is the available width as a whole number: 640.4 gives 640 and 640.5 gives 641, so
    // widths that round alike share a key.
    EXPECT_EQ(MarkdownEditorAttachmentFactory::embeddedImageKey(u"cat.png"_qs, std::nullopt, std::nullopt, 640.4),
              u"img|cat.png||-1.0|640"_qs);
    EXPECT_EQ(MarkdownEditorAttachmentFactory::embeddedImageKey(u"cat.png"_qs, u"7"_qs, 200, 640.5),
              u"img|cat.png|7|200.0|641"_qs);
    // Sizes are rounded with halves going away from zero, so 12.5 and 13.4 share the 13 and -2.5
    // becomes -3; infinity is written as 0.
    const QString key = MarkdownEditorAttachment::cacheKey(u"x^2", u"inline", 12.5);
    EXPECT_TRUE(key.startsWith(u"inline|13|"_qs)) << key.toStdString();
    EXPECT_EQ(key, MarkdownEditorAttachment::cacheKey(u"x^2", u"inline", 13.4));
    EXPECT_NE(key, MarkdownEditorAttachment::cacheKey(u"x^3", u"inline", 13));
    EXPECT_TRUE(MarkdownEditorAttachment::cacheKey(u"x", u"block", -2.5).startsWith(u"block|-3|"_qs));
    EXPECT_TRUE(MarkdownEditorAttachment::cacheKey(u"x", u"block", qInf()).startsWith(u"block|0|"_qs));
}

TEST(Attachment, PlacementAndDescription)
{
    using Placement = MarkdownEditorAttachment::Placement;
    EXPECT_EQ(Placement::blockPlacement(), (Placement{true, 5}));
    EXPECT_EQ(Placement::inline_(-2), Placement::inline_(-2));
    EXPECT_FALSE(Placement::inline_(-2) == Placement::inline_(-3));
    EXPECT_FALSE(Placement::inline_(0) == Placement::blockPlacement());

    // The description drops the fractions (600.9 becomes 600), while the line height, not given
    // here, is the full height of 300.2.
    const MarkdownEditorAttachment block(QImage(), QSizeF(600.9, 300.2), Placement::blockPlacement());
    EXPECT_EQ(block.description(), u"MarkdownEditorAttachment(600\u00D7300, block)"_qs);
    EXPECT_DOUBLE_EQ(block.lineHeight(), 300.2);
    const MarkdownEditorAttachment inlined(QImage(), QSizeF(12, 10), Placement::inline_(-2), 14);
    EXPECT_EQ(inlined.description(), u"MarkdownEditorAttachment(12\u00D710, inline(baselineOffset: -2.0))"_qs);

    // It travels as an attribute value.
    Platform::AttributedText text(u"$x$"_qs);
    const auto shared = std::make_shared<const MarkdownEditorAttachment>(inlined);
    text.addAttribute(Platform::TextAttribute::kelvoAttachment, Platform::TextAttachmentPointer(shared), {0, 3});
    // Index 1 lies inside the range {0, 3}. What comes back is the same object, not a copy of it.
    const auto stored = text.attributeAs<Platform::TextAttachmentPointer>(Platform::TextAttribute::kelvoAttachment, 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get(), shared.get());
    EXPECT_DOUBLE_EQ((*stored)->lineHeight(), 14);
}
