#pragma once

#include "Editor/Rendering/DiagramBridge.h"

#include <Platform/Core/FileURL.h>
#include <Platform/Core/SerialQueue.h>

#include <QtCore/QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Editor {

// Drawn diagrams kept on disk across notes and launches, so a diagram is
// drawn once per source, appearance and renderer: one file per diagram in
// the cache folder, named by the SHA-256 of its identity (renderer version,
// kind, appearance key, pixels per point and the whole source). An entry
// holds that identity in full, the size, the SVG text and the picture as
// PNG, and a SHA-256 of all of it. It is read back only as that record: a
// bad check, another identity, an SVG that is no SVG element, a picture that
// is not a PNG of the recorded size's picture size at one of the ratios
// (DiagramBridge::pictureSize; the picture keeps that ratio) all count
// as no entry (the diagram is drawn again and the entry replaced). Entries are written on a queue of their own through
// the own-file atomic write, and the oldest are removed past the byte limit.
class DiagramDiskCache {
public:
    static constexpr qint64 defaultLimit = 64LL << 20; // bytes
    static constexpr qint64 largestEntry = 32LL << 20; // bytes; a larger file is no entry

    explicit DiagramDiskCache(Platform::FileURL folder, qint64 byteLimit = defaultLimit);
    ~DiagramDiskCache();

    // "Diagrams" in Kelvo's caches (KelvoPaths::caches).
    static Platform::FileURL defaultFolder();
    // The diagram page's files, hashed once: a new Mermaid draws anew.
    static QString rendererVersion();

    static QString identity(const QString& version, const QString& code, const QString& kind,
                            const DiagramAppearance& appearance, int pixelRatio);

    // Main thread or any: reads synchronously. A hit marks the entry as
    // recently used.
    std::optional<RenderedDiagram> read(const QString& identity);
    // Queues the write; returns at once.
    void write(const QString& identity, const RenderedDiagram& diagram);
    // Waits for the queued writes (tests, the application's end).
    void flush();

    const Platform::FileURL& folder() const { return m_folder; }
    qint64 byteLimit() const { return m_limit; }

    // The record as written, and read back (none when it is not one for the identity).
    static QByteArray encode(const QString& identity, const RenderedDiagram& diagram);
    static std::optional<RenderedDiagram> decode(const QString& identity, const QByteArray& bytes);

private:
    Platform::FileURL entry(const QString& identity) const;
    void store(const Platform::FileURL& file, const QByteArray& bytes); // on the queue
    void evict();                                                      // on the queue

    Platform::FileURL m_folder;
    qint64 m_limit;
    std::unique_ptr<Platform::SerialQueue> m_queue;
};

} // namespace Editor
