/*
 * Holds a picture with its size and placement, and builds the text that describes it and the key
 * it is cached under.
 */
#include "MarkdownEngine/Core/MarkdownEditorAttachment.h"
#include "MarkdownEngine/Core/KeyText.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <cmath>

namespace MarkdownEngine {

using KeyText::decimalWithFraction;
using KeyText::roundedWidth;

MarkdownEditorAttachment::MarkdownEditorAttachment(QImage image, QSizeF size, Placement placement,
                                                   std::optional<qreal> lineHeight, bool ownsItsRow)
    : m_image(std::move(image))
    , m_size(size)
    , m_placement(placement)
    , m_lineHeight(lineHeight.value_or(size.height()))
    , m_ownsItsRow(ownsItsRow)
{
}

QString MarkdownEditorAttachment::description() const
{
    // An inline offset of -2 prints as "-2.0"; the sizes below are cut to whole numbers, so a
    // width of 12.9 prints as 12.
    const QString placement
        = m_placement.block ? u"block"_qs
                            : u"inline(baselineOffset: %1)"_qs.arg(decimalWithFraction(m_placement.baselineOffset));
    return u"MarkdownEditorAttachment(%1\u00D7%2, %3)"_qs.arg(qint64(m_size.width()))
        .arg(qint64(m_size.height()))
        .arg(placement);
}

QString MarkdownEditorAttachment::cacheKey(QStringView source, QStringView mode, qreal width)
{
    // For mode "block" and width 599.6 the key starts "block|600|", followed by the hash in
    // decimal.
    return mode.toString() + u'|' + QString::number(roundedWidth(width)) + u'|' + QString::number(qHash(source));
}

} // namespace MarkdownEngine
