#pragma once

#include "MarkdownEngine/Core/MarkdownEditorAttachment.h"
#include "MarkdownEngine/Core/MarkdownEditorServices.h"

#include <QtCore/QHash>
#include <QtGui/QColor>

namespace MarkdownEngine {

// Makes pictures through the host's services and keeps every one it made, by
// what it was made from, so a restyle after each keystroke renders nothing twice.
// A missing answer is never cached: the next pass asks again. Main thread only.
class MarkdownEditorAttachmentFactory {
public:
    explicit MarkdownEditorAttachmentFactory(MarkdownEditorServices services);

    // Each gives the cached picture or asks the service; null when there is none.
    MarkdownEditorAttachmentPointer diagram(const QString& source, const QString& kind, qreal maximumWidth);
    MarkdownEditorAttachmentPointer embeddedImage(const QString& name, const std::optional<QString>& id,
                                                  std::optional<qreal> requestedWidth, qreal maximumWidth);
    // The ink is accepted and not used: a formula's colour is the maths service's.
    MarkdownEditorAttachmentPointer blockLatex(const QString& source, qreal fontSize, const QColor& ink);
    MarkdownEditorAttachmentPointer inlineLatex(const QString& source, qreal fontSize, const QColor& ink);

    void invalidate();
    qsizetype cacheSize() const { return m_cache.size(); }
    int misses() const { return m_misses; }
    // Asks for a diagram or a formula the service left without a picture for
    // now (it may still deliver one and announce it), counted for the run: a
    // styler tells by it which blocks wait for a picture.
    quint64 unanswered() const { return m_unanswered; }
    const MarkdownEditorServices& services() const { return m_services; }

    // "img|name|id|requested width with a fraction, or -1.0|maximum width rounded".
    static QString embeddedImageKey(const QString& name, const std::optional<QString>& id,
                                    std::optional<qreal> requestedWidth, qreal maximumWidth);

private:
    MarkdownEditorAttachmentPointer cached(const QString& key);
    MarkdownEditorAttachmentPointer store(const QString& key, MarkdownEditorAttachmentPointer attachment);

    MarkdownEditorServices m_services;
    QHash<QString, MarkdownEditorAttachmentPointer> m_cache; // no bound, no eviction
    int m_misses = 0;
    quint64 m_unanswered = 0;
};

} // namespace MarkdownEngine
