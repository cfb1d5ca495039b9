/*
 * Gives the layout tests a note they can style by hand, draw into an image and measure. A Note
 * builds a fixed configuration and attaches its text storage to a layout manager; its style
 * function then applies fragments to the storage and passes them to the layout, and render draws
 * the result. The text has to be styled before rectangles are asked for or pixels read, since both
 * depend on the fragments. The free functions make fragments, locate pieces of text and compare
 * colours, or draw the note through the preview widget and save the picture.
 */
#pragma once

#include <MarkdownEngine/Layout/MarkdownLayoutPreview.h>
#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>

#include <Platform/Text/TextStorage.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace LayoutTest {

using MarkdownEngine::MarkdownEditorFragment;
using MarkdownEngine::MarkdownEditorFragmentStore;
using Role = MarkdownEngine::MarkdownEditorFragmentRole;
using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

// Theme, font and size are pinned so that expected colours and measures do not depend on the
// defaults.
inline MarkdownEngine::MarkdownEditorConfiguration testConfig(qreal bodySize = 15)
{
    auto config = MarkdownEngine::MarkdownEditorConfiguration::default_();
    config.theme = MarkdownEngine::MarkdownEditorTheme::light();
    config.bodySize = bodySize;
    config.bodyFontName = QStringLiteral("DejaVu Serif");
    return config;
}

inline MarkdownEditorFragment fragment(TextRange range, Role role, Platform::TextAttributes attributes = {},
                                       bool hidden = false, int priority = 0)
{
    MarkdownEditorFragment made;
    made.range = range;
    made.role = role;
    made.attributes = std::move(attributes);
    made.isHidden = hidden;
    made.priority = priority;
    return made;
}

// Gives the layout manager the note's text and the configuration's fonts and
// colours, at the width and backing scale every layout test draws with.
inline void attach(MarkdownEngine::MarkdownTextViewLayoutManager& layout, Platform::TextStorage& storage,
                   const MarkdownEngine::MarkdownEditorConfiguration& config, const QString& text, qreal width)
{
    layout.setConfig(config);
    layout.setDefaultFont(config.bodyFont());
    layout.setDefaultTextColor(config.theme.bodyText);
    layout.setContainerWidth(width);
    layout.setBackingScale(2.0);
    storage.setAttributedText(Platform::AttributedText(text));
    // The layout is handed a pointer and sees later changes to the storage, so the storage must
    // outlive it.
    layout.setTextStorage(&storage);
}

// The whole laid-out note drawn by the preview widget, as a person sees it.
inline QImage previewImage(MarkdownEngine::MarkdownTextViewLayoutManager& layout, const QColor& background,
                           QPointF insets)
{
    MarkdownEngine::MarkdownLayoutPreview preview(layout);
    preview.setBackground(background);
    preview.setInsets(insets);
    // The widget is sized to its own hint first, because grab takes only what lies within the
    // widget's size.
    preview.resize(preview.sizeHint());
    return preview.grab().toImage();
}

// Saves a picture for a person to look at, in $KELVO_LAYOUT_PICTURES (the
// test program's own temporary folder when unset).
inline bool savePicture(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("KELVO_LAYOUT_PICTURES", QDir::tempPath());
    QDir().mkpath(folder);
    return image.save(folder + u'/' + name);
}

// A colour laid over a background at an opacity.
inline QColor over(const QColor& color, qreal alpha, const QColor& background)
{
    // Mixes each channel by opacity: 0 at 0.85 over 255 gives 38.25, rounded to 38. The result is
    // opaque, like the pixels it is compared with.
    auto mix = [&](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(color.red(), background.red()), mix(color.green(), background.green()),
                  mix(color.blue(), background.blue()));
}

// Each of red, green and blue may differ by the tolerance, which leaves room for rounding in
// blending; alpha is not compared.
inline ::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 3)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << " is not "
                                         << expected.name().toStdString();
}

// The range of the n-th occurrence of a piece of the text.
inline TextRange find(const QString& text, const QString& piece, int occurrence = 0)
{
    // Starting at -1 makes the first search begin at 0, and each further one begins just past the
    // last match's start. The occurrence must exist, as a missing one gives location -1.
    qsizetype at = -1;
    for (int count = 0; count <= occurrence; ++count)
        at = text.indexOf(piece, at + 1);
    return TextRange{at, piece.size()};
}

// A note laid out by the live editor's layout manager, styled by hand-made fragments.
struct Note {
    MarkdownEngine::MarkdownEditorConfiguration config;
    // Declared before the layout, so it is built earlier and destroyed later than the manager that
    // points to it.
    Platform::TextStorage storage;
    MarkdownEngine::MarkdownTextViewLayoutManager layout;

    explicit Note(const QString& text, qreal width = 420, qreal bodySize = 15)
        : config(testConfig(bodySize))
    {
        attach(layout, storage, config, text, width);
    }

    Platform::TextAttributes baseAttributes() const
    {
        Platform::TextParagraphStyle style;
        return {{TextAttribute::font, config.bodyFont()},
                {TextAttribute::foregroundColor, config.theme.bodyText},
                {TextAttribute::paragraphStyle, style}};
    }

    void style(std::vector<MarkdownEditorFragment> fragments)
    {
        // Each call starts from the plain string, so earlier styling does not add up. The storage
        // gets its new attributes before the layout takes over the fragments.
        const MarkdownEditorFragmentStore store(std::move(fragments));
        Platform::AttributedText styled(storage.string());
        store.apply(styled, baseAttributes());
        storage.setAttributedText(styled);
        layout.update(store, config.theme);
    }

    QImage render(QSize size, QPointF origin = {0, 0})
    {
        // One image pixel stands for one layout point, so with the origin at zero tests can use
        // layout coordinates as pixel positions.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(config.theme.background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        layout.draw(&painter, QRectF(QPointF(0, 0), QSizeF(size)), origin);
        return image;
    }
};

} // namespace LayoutTest
