// The full styling pass over a note with a caret or selection taken from the
// input, then the selection-only pass for the lines it touches. Checks that
// the styled text is the note unchanged and that every fragment and line
// range lies inside it.

#include "FuzzSupport.h"

#include <MarkdownEngine/MarkdownEditorTheme.h>
#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

#include <QtGui/QImage>

using namespace MarkdownEngine;

namespace {

QImage blankImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Pictures for every formula and diagram, so the attachment paths run too.
struct PictureLatex final : LatexRenderer {
    std::optional<LatexRenderResult> render(const QString& source, LatexRenderMode) override
    {
        if (source.size() % 7 == 3)
            return std::nullopt; // some formulas fail, as unknown commands do
        return LatexRenderResult{blankImage(20, 8), QSizeF(20, 8), -2};
    }
};

struct PictureDiagrams final : DiagramImageRenderer {
    std::optional<EmbeddedImageInfo> render(const QString&, const QString&) override
    {
        return EmbeddedImageInfo{blankImage(40, 20), QSizeF(400, 200), std::nullopt};
    }
};

// A new factory per input: its picture cache would make a run depend on the
// inputs before it.
std::shared_ptr<MarkdownEditorAttachmentFactory> attachments()
{
    MarkdownEditorServices services = MarkdownEditorServices::default_();
    services.latex = std::make_shared<PictureLatex>();
    services.diagrams = std::make_shared<PictureDiagrams>();
    return std::make_shared<MarkdownEditorAttachmentFactory>(services);
}

void checkRanges(const QList<Platform::TextRange>& ranges, qsizetype length, const char* what)
{
    for (const Platform::TextRange range : ranges)
        Fuzz::check(Fuzz::isInside(range, length), what, Fuzz::describe(range));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::ensureGuiApplication();
    Fuzz::Input input(data, size);
    const uint8_t flags = input.byte();
    const uint16_t first = input.word();
    const uint16_t second = input.word();
    const QString text = input.remainingText();
    const qsizetype length = text.size();

    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.theme = flags & 1 ? MarkdownEditorTheme::dark() : MarkdownEditorTheme::light();
    config.rawSourceMode = (flags & 0x0E) == 0x0E; // rarely: the raw pass is simple
    config.focusMode = flags & 0x10;

    const qint64 location = length ? first % (length + 1) : 0;
    MarkdownSourceEditorState selection = MarkdownSourceEditorState::caret(location);
    if (flags & 0x20)
        selection
            = MarkdownSourceEditorState::withSelectedRanges({{location, qint64(second % (length - location + 1))}});
    else if (flags & 0x40)
        selection = MarkdownSourceEditorState::none();

    const MarkdownASTStyler::Request request(MarkdownDocument::parse(text, config.parseOptions()), selection, config,
                                             flags & 0x80 ? nullptr : attachments());
    const MarkdownASTStyler::Result result = MarkdownASTStyler::style(request);
    Fuzz::check(result.attributedString.string() == text, "styling changed the text");
    for (const MarkdownEditorFragment& fragment : result.fragments.fragments())
        Fuzz::check(Fuzz::isInside(fragment.range, length), "fragment outside the text",
                    Fuzz::describe(fragment.range));
    checkRanges(result.activeLines, length, "active line outside the text");

    const QList<Platform::TextRange> affected = MarkdownASTStyler::activeLineRanges(selection, text);
    checkRanges(affected, length, "affected line outside the text");
    const MarkdownASTStyler::SelectionResult partial = MarkdownASTStyler::selectionFragments(request, affected);
    for (const MarkdownEditorFragment& fragment : partial.fragments)
        Fuzz::check(Fuzz::isInside(fragment.range, length), "selection fragment outside the text",
                    Fuzz::describe(fragment.range));
    checkRanges(partial.ranges, length, "restyled range outside the text");
    checkRanges(partial.activeLines, length, "selection active line outside the text");
    return 0;
}
