/*
 * Turns diagrams, embedded images and formulas into shared attachments by way of the host's
 * services. Each maker follows the same path: build a key, return the cached attachment if there
 * is one, otherwise ask the service and store what it gives. A null result leaves the cache
 * untouched, so the same request reaches the service again next time. The makers differ in how
 * they set size, placement and line height.
 */
#include "MarkdownEngine/Core/MarkdownEditorAttachmentFactory.h"
#include "MarkdownEngine/Core/KeyText.h"

#include <QtCore/QLocale>

#include <cmath>

namespace MarkdownEngine {

using KeyText::decimalWithFraction;
using KeyText::roundedWidth;

MarkdownEditorAttachmentFactory::MarkdownEditorAttachmentFactory(MarkdownEditorServices services)
    : m_services(std::move(services))
{
}

// Null means a miss, which is counted before the caller looks for a service, so requests without a
// service count too.
MarkdownEditorAttachmentPointer MarkdownEditorAttachmentFactory::cached(const QString& key)
{
    const auto found = m_cache.constFind(key);
    if (found != m_cache.cend())
        return found.value();
    ++m_misses;
    return nullptr;
}

MarkdownEditorAttachmentPointer MarkdownEditorAttachmentFactory::store(const QString& key,
                                                                       MarkdownEditorAttachmentPointer attachment)
{
    m_cache.insert(key, attachment);
    return attachment;
}

MarkdownEditorAttachmentPointer MarkdownEditorAttachmentFactory::diagram(const QString& source, const QString& kind,
                                                                         qreal maximumWidth)
{
    // The kind is part of the mode, so one source rendered as two kinds gets two entries. The
    // width enters only the key: render receives source and kind alone, and the attachment takes
    // the size the service reports.
    const QString key = MarkdownEditorAttachment::cacheKey(source, QString(u"diagram:"_qs + kind), maximumWidth);
    if (auto hit = cached(key))
        return hit;
    if (!m_services.diagrams)
        return nullptr;
    // An image that comes with an error text is still used.
    const std::optional<EmbeddedImageInfo> info = m_services.diagrams->render(source, kind);
    if (!info) {
        ++m_unanswered;
        return nullptr;
    }
    return store(key, std::make_shared<const MarkdownEditorAttachment>(
                          info->image, info->size, MarkdownEditorAttachment::Placement::blockPlacement(),
                          info->size.height(), true));
}

MarkdownEditorAttachmentPointer MarkdownEditorAttachmentFactory::embeddedImage(const QString& name,
                                                                               const std::optional<QString>& id,
                                                                               std::optional<qreal> requestedWidth,
                                                                               qreal maximumWidth)
{
    const QString key = embeddedImageKey(name, id, requestedWidth, maximumWidth);
    if (auto hit = cached(key))
        return hit;
    if (!m_services.images)
        return nullptr;
    const std::optional<EmbeddedImageInfo> info
        = m_services.images->image(EmbeddedImageRequest{name, id, requestedWidth});
    // Stricter than diagram: an image that comes with an error is refused, and neither case adds
    // to m_unanswered.
    if (!info || info->error)
        return nullptr;
    // At least 1, so a zero or negative maximum width still gives the picture a positive width.
    const qreal limit = std::max<qreal>(maximumWidth, 1);
    const QSizeF imageSize = info->image.deviceIndependentSize();
    QSizeF size = info->size;
    // Only shrinks, judged by the picture's own size in device-independent pixels: 1200×800 under
    // a limit of 600 becomes 600×400. A picture that fits keeps the size the service gave.
    if (limit < imageSize.width() && imageSize.width() > 0)
        size = QSizeF(limit, std::round(imageSize.height() * limit / imageSize.width()));
    return store(key,
                 std::make_shared<const MarkdownEditorAttachment>(
                     info->image, size, MarkdownEditorAttachment::Placement::blockPlacement(), size.height(), false));
}

MarkdownEditorAttachmentPointer MarkdownEditorAttachmentFactory::blockLatex(const QString& source, qreal fontSize,
                                                                            const QColor&)
{
    // The font size takes the width's slot in the key, rounded, so 13.6 and 14.4 both key as 14.
    const QString key = MarkdownEditorAttachment::cacheKey(source, u"block", fontSize);
    if (auto hit = cached(key))
        return hit;
    if (!m_services.latex)
        return nullptr;
    const std::optional<LatexRenderResult> result = m_services.latex->render(source, LatexRenderMode::display);
    if (!result) {
        ++m_unanswered;
        return nullptr;
    }
    // The line is taller than the picture by one font size: a formula 40 high at font size 16 gets
    // a line height of 56.
    return store(key, std::make_shared<const MarkdownEditorAttachment>(
                          result->image, result->size, MarkdownEditorAttachment::Placement::blockPlacement(),
                          fontSize + result->size.height(), false));
}

MarkdownEditorAttachmentPointer MarkdownEditorAttachmentFactory::inlineLatex(const QString& source, qreal fontSize,
                                                                             const QColor&)
{
    const QString key = MarkdownEditorAttachment::cacheKey(source, u"inline", fontSize);
    if (auto hit = cached(key))
        return hit;
    if (!m_services.latex)
        return nullptr;
    const std::optional<LatexRenderResult> result = m_services.latex->render(source, LatexRenderMode::inline_);
    if (!result) {
        ++m_unanswered;
        return nullptr;
    }
    // The line is never lower than 1.2 times the font size: at 16, a formula 12 high gets 19.2 and
    // one 30 high gets 30.
    return store(key,
                 std::make_shared<const MarkdownEditorAttachment>(
                     result->image, result->size, MarkdownEditorAttachment::Placement::inline_(result->baselineOffset),
                     std::max(fontSize * 1.2, qreal(result->size.height())), false));
}

// Drops only the cache's own references; attachments held elsewhere live on through their shared
// pointers. m_unanswered is left alone, so readings taken before and after can still be compared.
void MarkdownEditorAttachmentFactory::invalidate()
{
    m_cache.clear();
    m_misses = 0;
}

QString MarkdownEditorAttachmentFactory::embeddedImageKey(const QString& name, const std::optional<QString>& id,
                                                          std::optional<qreal> requestedWidth, qreal maximumWidth)
{
    // Name "cat.png" without id or requested width, at a maximum of 600.4, gives
    // "img|cat.png||-1.0|600". The requested width keeps its fraction, so 300 and 300.5 are
    // separate entries.
    return u"img|"_qs + name + u'|' + id.value_or(QString()) + u'|' + decimalWithFraction(requestedWidth.value_or(-1))
           + u'|' + QString::number(roundedWidth(maximumWidth));
}

} // namespace MarkdownEngine
