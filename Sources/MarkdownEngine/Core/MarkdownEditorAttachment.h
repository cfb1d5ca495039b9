#pragma once

#include <Platform/Text/TextAttributes.h>

#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <optional>

namespace MarkdownEngine {

// A picture laid over its source text (a typeset formula, a diagram, an
// embedded image) with the size and placement the layout needs. Shared and
// immutable: it travels as the value of the "Kelvo.attachment" attribute.
class MarkdownEditorAttachment final : public Platform::TextAttachment {
public:
    // Inline: within a line of text, moved up by the baseline offset; block: a block of its own.
    struct Placement {
        bool block = false;
        qreal baselineOffset = 0; // inline only

        static Placement inline_(qreal baselineOffset) { return {false, baselineOffset}; }
        static Placement blockPlacement() { return {true, 0}; }
        // Two blocks are equal; two inlines are equal with equal offsets.
        friend bool operator==(const Placement& a, const Placement& b)
        {
            return a.block == b.block && (a.block || a.baselineOffset == b.baselineOffset);
        }
    };

    // lineHeight defaults to the size's height.
    MarkdownEditorAttachment(QImage image, QSizeF size, Placement placement,
                             std::optional<qreal> lineHeight = std::nullopt, bool ownsItsRow = false);

    QImage image() const override { return m_image; }
    QSizeF size() const override { return m_size; }
    bool isBlock() const override { return m_placement.block; }
    qreal baselineOffset() const override { return m_placement.block ? 0 : m_placement.baselineOffset; }
    qreal lineHeight() const override { return m_lineHeight; }
    Placement placement() const { return m_placement; }
    // The picture takes the whole row it stands on (diagrams).
    bool ownsItsRow() const { return m_ownsItsRow; }

    // "MarkdownEditorAttachment(600×300, block)" or "…(12×10, inline(baselineOffset: -2.0))".
    QString description() const;

    // The mode, "|", the width rounded to a whole number, "|", the source's hash.
    static QString cacheKey(QStringView source, QStringView mode, qreal width);

private:
    QImage m_image;
    QSizeF m_size;
    Placement m_placement;
    qreal m_lineHeight;
    bool m_ownsItsRow;
};

using MarkdownEditorAttachmentPointer = std::shared_ptr<const MarkdownEditorAttachment>;

} // namespace MarkdownEngine
