#include "MarkdownEngine/Core/MarkdownEditorAttachment.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <cmath>

namespace MarkdownEngine {

namespace {
// A number the way the design writes a floating-point value: shortest form, with a fraction.
QString decimalWithFraction(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += u".0"_qs;
    return text;
}
// Widths come from the layout; a width that is not a sane number keys as 0
// rather than overflowing the conversion.
qint64 roundedWidth(qreal width)
{
    return std::isfinite(width) && std::abs(width) < 1e15 ? qint64(std::round(width)) : 0;
}
} // namespace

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
    const QString placement = m_placement.block
        ? u"block"_qs
        : u"inline(baselineOffset: %1)"_qs.arg(decimalWithFraction(m_placement.baselineOffset));
    return u"MarkdownEditorAttachment(%1\u00D7%2, %3)"_qs.arg(qint64(m_size.width()))
        .arg(qint64(m_size.height()))
        .arg(placement);
}

QString MarkdownEditorAttachment::cacheKey(QStringView source, QStringView mode, qreal width)
{
    return mode.toString() + u'|' + QString::number(roundedWidth(width)) + u'|'
        + QString::number(qHash(source));
}

} // namespace MarkdownEngine
