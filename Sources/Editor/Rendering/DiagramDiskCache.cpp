/*
 * Stores rendered diagrams as checksummed records, one per file, and reads back only those that
 * pass the check. The caller builds an identity string whose hash names the file; read() loads and
 * decodes on the calling thread, while write() encodes, stores and evicts on a serial queue. A
 * read made before a queued write has run finds the earlier entry or none. Modification times are
 * the only usage record: a hit renews them and evict() deletes in their order. Failures stay
 * silent, as a missing entry or a skipped write.
 */
#include "Editor/Rendering/DiagramDiskCache.h"

#include "Editor/Localized.h"
#include "Editor/Model/KelvoPaths.h"

#include <Platform/Core/FileSystem.h>

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Editor {

namespace {

// Opens every record and also feeds rendererVersion(), so changing it both rejects old records and
// gives new entries other file names.
const QByteArray magic = QByteArrayLiteral("KELVO-DIAGRAM 1\n");
const QString suffix = QStringLiteral(".kdiagram");
constexpr qsizetype digestLength = 32; // SHA-256

QByteArray sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

DiagramDiskCache::DiagramDiskCache(Platform::FileURL folder, qint64 byteLimit)
    : m_folder(std::move(folder))
    , m_limit(byteLimit)
    , m_queue(std::make_unique<Platform::SerialQueue>(QStringLiteral("kelvo.diagram-cache")))
{
}

// m_queue is declared last and so destroyed first, while the m_folder and m_limit that queued
// writes use through `this` still exist.
DiagramDiskCache::~DiagramDiskCache() = default; // the queue runs what is queued first

Platform::FileURL DiagramDiskCache::defaultFolder()
{
    return KelvoPaths::caches().appending(QStringLiteral("Diagrams"));
}

QString DiagramDiskCache::rendererVersion()
{
    // Worked out once per process, so page files replaced during a run are not noticed until the
    // next one.
    static const QString version = [] {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(magic);
        for (const QString& name : {QStringLiteral("Mermaid/mermaid.html"), QStringLiteral("Mermaid/diagram.js"),
                                    QStringLiteral("Mermaid/mermaid.min.js")}) {
            // A name that does not resolve adds nothing to the hash, while a file that resolves
            // but cannot be read adds its name and "missing".
            const std::optional<QString> path = Localized::url(name);
            if (!path)
                continue;
            const auto bytes = Platform::FileSystem::readFile(Platform::FileURL(*path));
            hash.addData(name.toUtf8());
            hash.addData(bytes ? sha256(*bytes) : QByteArrayLiteral("missing"));
        }
        return QString::fromLatin1(hash.result().toHex().left(16));
    }();
    return version;
}

QString DiagramDiskCache::identity(const QString& version, const QString& code, const QString& kind,
                                   const DiagramAppearance& appearance, int pixelRatio)
{
    // The source can run over many lines, so it comes last, where its line breaks cannot shift the
    // other fields.
    return version + u'\n' + kind + u'\n' + appearance.key() + u'\n' + QString::number(pixelRatio) + u"x\n"_qs + code;
}

Platform::FileURL DiagramDiskCache::entry(const QString& identity) const
{
    // Hashing gives a name of fixed length whatever the source holds: 64 hex digits and the
    // 9-character suffix, 73 in all.
    return m_folder.appending(QString::fromLatin1(sha256(identity.toUtf8()).toHex()) + suffix);
}

QByteArray DiagramDiskCache::encode(const QString& identity, const RenderedDiagram& diagram)
{
    // The renderer's own PNG when it came so: encoding it again costs more
    // than the rest of the write.
    QByteArray png = diagram.png;
    if (png.isEmpty()) {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        QImage picture = diagram.image;
        // Changing the ratio detaches this copy, so the caller's image keeps its own.
        picture.setDevicePixelRatio(1);
        if (!picture.save(&out, "PNG", 89)) // zlib's fastest level
            return {};
    }
    QByteArray record;
    {
        QDataStream stream(&record, QIODevice::WriteOnly);
        // Must match the version set in decode(), or the fields could be read differently from how
        // they were written.
        stream.setVersion(QDataStream::Qt_6_4);
        // Raw, without the length that << puts before a byte array, so the file starts with
        // exactly these bytes and decode() can test for them.
        stream.writeRawData(magic.constData(), int(magic.size()));
        stream << identity.toUtf8() << qint32(diagram.size.width()) << qint32(diagram.size.height())
               << diagram.svg.toUtf8() << png;
    }
    record += sha256(record);
    return record;
}

std::optional<RenderedDiagram> DiagramDiskCache::decode(const QString& identity, const QByteArray& bytes)
{
    // Checked before slicing: with a 16-byte magic and a 32-byte digest, 48 bytes or fewer leave
    // no room for fields.
    if (bytes.size() <= magic.size() + digestLength || !bytes.startsWith(magic))
        return std::nullopt;
    const QByteArrayView body = QByteArrayView(bytes).first(bytes.size() - digestLength);
    if (sha256(body) != QByteArrayView(bytes).last(digestLength))
        return std::nullopt;
    QDataStream stream(QByteArray(body.sliced(magic.size()).data(), body.size() - magic.size()));
    stream.setVersion(QDataStream::Qt_6_4);
    QByteArray storedIdentity, svg, png;
    qint32 width = 0, height = 0;
    stream >> storedIdentity >> width >> height >> svg >> png;
    // Bytes left after the PNG reject the record too, and the full identity is compared because
    // the file name is only its hash.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || storedIdentity != identity.toUtf8())
        return std::nullopt;
    // Twice the upper bound, 2,000,000,000, still fits a 32-bit int.
    if (width < 1 || height < 1 || width > 1'000'000'000 || height > 1'000'000'000)
        return std::nullopt;
    // The page answers its SVG element as the text's start.
    const QString text = QString::fromUtf8(svg);
    if (!text.trimmed().startsWith(u"<svg"))
        return std::nullopt;
    // A PNG of the snapshot's size at one of the ratios and nothing else:
    // the reader is told the format, so no other decoder ever sees the bytes.
    QBuffer in(&png);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, "png");
    reader.setAutoDetectImageFormat(false);
    // Taken from the PNG header, so a picture of the wrong size is refused before its pixels are
    // decoded.
    const QSize stored = reader.size();
    int ratio = 0;
    // Zero means no ratio matched; if both gave the same size, 2 would win as the later one.
    for (const int each : {1, 2})
        if (stored == DiagramBridge::pictureSize(QSize(width, height), each))
            ratio = each;
    if (ratio == 0)
        return std::nullopt;
    QImage picture;
    if (!reader.read(&picture) || picture.size() != stored)
        return std::nullopt;
    picture.setDevicePixelRatio(ratio);
    return RenderedDiagram{text, QSize(width, height), picture};
}

std::optional<RenderedDiagram> DiagramDiskCache::read(const QString& identity)
{
    const Platform::FileURL file = entry(identity);
    // The extra byte tells an entry of exactly largestEntry bytes, which is accepted, from a
    // longer one.
    const auto bytes = Platform::FileSystem::readFile(file, largestEntry + 1);
    if (!bytes || bytes->size() > largestEntry)
        return std::nullopt;
    std::optional<RenderedDiagram> diagram = decode(identity, *bytes);
    if (diagram) // most recently used: the last to go past the limit
        ::utimensat(AT_FDCWD, file.systemPath().constData(), nullptr, AT_SYMLINK_NOFOLLOW);
    return diagram;
}

void DiagramDiskCache::write(const QString& identity, const RenderedDiagram& diagram)
{
    const Platform::FileURL file = entry(identity);
    // Encoded on the queue too: the PNG takes a few milliseconds.
    m_queue->async([this, file, identity, diagram] {
        const QByteArray bytes = encode(identity, diagram);
        // An entry above the whole limit would make evict() remove every older one and then the
        // entry itself, so it is never stored.
        if (!bytes.isEmpty() && bytes.size() <= std::min(largestEntry, m_limit))
            store(file, bytes);
    });
}

void DiagramDiskCache::store(const Platform::FileURL& file, const QByteArray& bytes)
{
    // Only the user may read what the notes' diagrams look like.
    if (!QDir().mkpath(m_folder.path()))
        return;
    ::chmod(m_folder.systemPath().constData(), 0700);
    Platform::FileSystem::WriteOptions options;
    options.ownFile = true;
    if (Platform::FileSystem::writeAtomically(file, bytes, options))
        evict();
}

void DiagramDiskCache::evict()
{
    QDir folder(m_folder.path());
    // Only files with the cache's suffix are counted or deleted; anything else in the folder is
    // left alone.
    QFileInfoList entries = folder.entryInfoList({u"*"_qs + suffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                                                 QDir::Time | QDir::Reversed); // oldest first
    qint64 total = 0;
    for (const QFileInfo& info : entries)
        total += info.size();
    for (const QFileInfo& info : entries) {
        if (total <= m_limit)
            break;
        // A file that cannot be removed still counts, so the loop goes on to the next oldest. With
        // a limit of 64 and sizes 30, 20 and 25, oldest first, the total of 75 drops to 45 and the
        // loop stops.
        if (::unlink(QFile::encodeName(info.absoluteFilePath()).constData()) == 0)
            total -= info.size();
    }
}

// Until this returns, a diagram just passed to write() may not be on disk yet.
void DiagramDiskCache::flush()
{
    (void)m_queue->drain();
}

} // namespace Editor
