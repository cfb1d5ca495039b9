#pragma once

#include <MarkdownEngine/Layout/MarkdownTextViewLayoutManager.h>

#include <Platform/Text/TextStorage.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

namespace LayoutTest {

using MarkdownEngine::MarkdownEditorFragment;
using MarkdownEngine::MarkdownEditorFragmentStore;
using Role = MarkdownEngine::MarkdownEditorFragmentRole;
using Platform::TextRange;
namespace TextAttribute = Platform::TextAttribute;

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

// The range of the n-th occurrence of a piece of the text.
inline TextRange find(const QString& text, const QString& piece, int occurrence = 0)
{
    qsizetype at = -1;
    for (int count = 0; count <= occurrence; ++count)
        at = text.indexOf(piece, at + 1);
    return TextRange{at, piece.size()};
}

// A note laid out by the live editor's layout manager, styled by hand-made fragments.
struct Note {
    MarkdownEngine::MarkdownEditorConfiguration config;
    Platform::TextStorage storage;
    MarkdownEngine::MarkdownTextViewLayoutManager layout;

    explicit Note(const QString& text, qreal width = 420, qreal bodySize = 15)
        : config(testConfig(bodySize))
    {
        layout.setConfig(config);
        layout.setDefaultFont(config.bodyFont());
        layout.setDefaultTextColor(config.theme.bodyText);
        layout.setContainerWidth(width);
        layout.setBackingScale(2.0);
        storage.setAttributedText(Platform::AttributedText(text));
        layout.setTextStorage(&storage);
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
        const MarkdownEditorFragmentStore store(std::move(fragments));
        Platform::AttributedText styled(storage.string());
        store.apply(styled, baseAttributes());
        storage.setAttributedText(styled);
        layout.update(store, config.theme);
    }

    QImage render(QSize size, QPointF origin = {0, 0})
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(config.theme.background);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        layout.draw(&painter, QRectF(QPointF(0, 0), QSizeF(size)), origin);
        return image;
    }
};

} // namespace LayoutTest
