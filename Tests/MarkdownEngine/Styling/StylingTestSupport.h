/*
 * Gives styling tests a repeatable input and a readable output. On the way in, request() parses a
 * text and joins it with a selection, a light-themed configuration and an attachment factory whose
 * formula and diagram renderers are fakes returning blank images of fixed size. On the way out,
 * dump() writes one line per fragment and leaves its attributes to describe(), which has colours
 * written by colorName(). Those names come from the same light theme the default configuration
 * uses, so a test that sets another theme may get hex values instead.
 */
#pragma once

#include <MarkdownEngine/Styling/MarkdownASTStyler.h>

#include <Support/AttributeDump.h>

#include <QtCore/QStringList>
#include <QtGui/QImage>

namespace StylingTest {

using namespace MarkdownEngine;

inline QImage whiteImage(int width, int height)
{
    // A new QImage has uninitialised pixels, so it is filled before use.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Renders every formula except "bad"; draws every diagram.
struct FakeLatex : LatexRenderer {
    std::optional<LatexRenderResult> render(const QString& source, LatexRenderMode) override
    {
        if (source == u"bad")
            return std::nullopt;
        return LatexRenderResult{whiteImage(30, 10), QSizeF(30, 10), -2};
    }
};

struct FakeDiagrams : DiagramImageRenderer {
    // Goes up with each render. A test that keeps its own pointer and passes it to makeFactory()
    // can read how often a diagram was drawn, since the factory's services share that object.
    int calls = 0;
    std::optional<EmbeddedImageInfo> render(const QString&, const QString&) override
    {
        ++calls;
        return EmbeddedImageInfo{whiteImage(400, 200), QSizeF(400, 200), std::nullopt};
    }
};

inline std::shared_ptr<MarkdownEditorAttachmentFactory> makeFactory(std::shared_ptr<FakeDiagrams> diagrams = nullptr)
{
    MarkdownEditorServices services = MarkdownEditorServices::default_();
    services.latex = std::make_shared<FakeLatex>();
    // Without a fake from the caller a fresh one is made, whose count the caller cannot reach.
    services.diagrams = diagrams ? diagrams : std::make_shared<FakeDiagrams>();
    return std::make_shared<MarkdownEditorAttachmentFactory>(services);
}

inline MarkdownEditorConfiguration testConfiguration()
{
    MarkdownEditorConfiguration config = MarkdownEditorConfiguration::default_();
    config.theme = MarkdownEditorTheme::light();
    return config;
}

// Default arguments are evaluated anew at each call, so two requests made without a factory do not
// share one.
inline MarkdownASTStyler::Request request(const QString& text, MarkdownSourceEditorState selection,
                                          MarkdownEditorConfiguration config = testConfiguration(),
                                          std::shared_ptr<MarkdownEditorAttachmentFactory> factory = makeFactory())
{
    return MarkdownASTStyler::Request(MarkdownDocument::parse(text), std::move(selection), std::move(config),
                                      std::move(factory));
}

inline QString colorName(const QColor& color)
{
    if (color.alpha() == 0)
        return QStringLiteral("clear");
    const MarkdownEditorTheme& theme = MarkdownEditorTheme::light();
    const std::pair<const char*, QColor> named[] = {{"bodyText", theme.bodyText},
                                                    {"mutedText", theme.mutedText},
                                                    {"disabledText", theme.disabledText},
                                                    {"headingMarker", theme.headingMarker},
                                                    {"marker", theme.marker},
                                                    {"tag", theme.tag},
                                                    {"quoteBar", theme.quoteBar},
                                                    {"latexInk", theme.latexLightModeText}};
    // The first match wins, so where two theme colours are equal the earlier name is printed. A
    // colour outside the list comes out with its alpha, opaque green as #ff00ff00.
    for (const auto& [name, value] : named)
        if (value == color)
            return QString::fromLatin1(name);
    return color.name(QColor::HexArgb);
}

// Sizes with two decimals and weight, other numbers with one.
inline QString describe(const Platform::TextAttributes& attributes)
{
    KelvoTest::AttributeNames names;
    names.color = colorName;
    names.font = [](const QFont& font) {
        return QString::number(font.pointSizeF(), 'f', 2) + QString(font.bold() ? " bold" : "")
               + QString(font.italic() ? " italic" : "");
    };
    names.decimals = 1;
    return KelvoTest::describe(attributes, names);
}

// One line per fragment, in store order: "heading 0+8 p5 {…}", hidden ones marked.
inline QString dump(const std::vector<MarkdownEditorFragment>& fragments, const QString& text)
{
    QStringList lines;
    for (const MarkdownEditorFragment& fragment : fragments) {
        // A line break inside the range would split the fragment's line in two, so it is shown as
        // a sign. The text is cut to 24 characters below, while the printed length stays that of
        // the whole range.
        const QString covered
            = text.mid(fragment.range.location, fragment.range.length).replace(QChar(u'\n'), QStringLiteral("⏎"));
        lines.append(QStringLiteral("%1 %2+%3 p%4%5 \"%6\" {%7}")
                         .arg(MarkdownEditorFragmentRoles::rawValue(fragment.role))
                         .arg(fragment.range.location)
                         .arg(fragment.range.length)
                         .arg(fragment.priority)
                         .arg(fragment.isHidden ? QStringLiteral(" hidden") : QString())
                         .arg(covered.left(24))
                         .arg(describe(fragment.attributes)));
    }
    // An empty list still gives a single line break.
    return lines.join(u'\n') + u'\n';
}

} // namespace StylingTest
