/*
 * Converts messages to and from their framed byte form. Encoding writes a header and its payload;
 * decoding gathers stream bytes in a buffer, with an offset marking how far they have been
 * consumed. Feed bytes with append, call next until it returns nothing, then look at error: "more
 * bytes needed" and "malformed" both come back as an empty result.
 */
#include "Render/Protocol/RenderMessage.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QString>
#include <QtCore/QtEndian>

namespace Render {

bool isKnownKind(std::uint8_t kind)
{
    // Without a default label a compiler can warn when a new enumerator is left out here; a byte
    // that matches none falls through to false.
    switch (MessageKind(kind)) {
    case MessageKind::load:
    case MessageKind::render:
    case MessageKind::snapshot:
    case MessageKind::close:
    case MessageKind::paper:
    case MessageKind::capture:
    case MessageKind::print:
    case MessageKind::renderMany:
    case MessageKind::snapshotMany:
    case MessageKind::reply:
    case MessageKind::failure:
    case MessageKind::pageEnded:
        return true;
    }
    return false;
}

QByteArray encode(const Message& message)
{
    QByteArray bytes(headerSize, Qt::Uninitialized);
    uchar* header = reinterpret_cast<uchar*>(bytes.data());
    header[0] = 'K';
    header[1] = 'R';
    header[2] = protocolVersion;
    header[3] = std::uint8_t(message.kind);
    qToBigEndian<quint32>(message.id, header + 4);
    qToBigEndian<quint32>(quint32(message.payload.size()), header + 8);
    bytes += message.payload;
    return bytes;
}

QByteArray encodedMember(const QString& name, const QString& value)
{
    // The writer's own escaping: an array of the two strings, brackets off.
    QByteArray pair = QJsonDocument(QJsonArray{name, value}).toJson(QJsonDocument::Compact);
    // For `["plan","a"]` the match is at index 6, so the comma at 7 becomes a colon and the slice
    // leaves `"plan":"a"`.
    const qsizetype comma = pair.indexOf("\",\"");
    pair[comma + 1] = ':';
    return pair.sliced(1, pair.size() - 2);
}

void MessageReader::append(const QByteArray& bytes)
{
    if (m_error)
        return;
    // Drop what has been read before the buffer grows again.
    if (m_start > 0) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    m_buffer += bytes;
}

std::optional<Message> MessageReader::next()
{
    if (m_error || m_buffer.size() - m_start < headerSize)
        return std::nullopt;
    const uchar* header = reinterpret_cast<const uchar*>(m_buffer.constData() + m_start);
    if (header[0] != 'K' || header[1] != 'R') {
        m_error = Error::badMagic;
        return std::nullopt;
    }
    if (header[2] != protocolVersion) {
        m_error = Error::unknownVersion;
        return std::nullopt;
    }
    if (!isKnownKind(header[3])) {
        m_error = Error::unknownKind;
        return std::nullopt;
    }
    const quint32 length = qFromBigEndian<quint32>(header + 8);
    // Tested before waiting for the payload, so an excessive length is refused from the header
    // alone. A length equal to the limit passes.
    if (qint64(length) > m_limit) {
        m_error = Error::oversized;
        return std::nullopt;
    }
    // The offset has not moved, so the same header is parsed again once more bytes arrive.
    if (m_buffer.size() - m_start < headerSize + qsizetype(length))
        return std::nullopt;
    Message message{MessageKind(header[3]), qFromBigEndian<quint32>(header + 4),
                    m_buffer.mid(m_start + headerSize, length)};
    // Payloads of 5 and 0 bytes move the offset to 17, then 29; the next append drops those bytes.
    m_start += headerSize + length;
    return message;
}

void MessageReader::finish()
{
    // Whole messages not yet taken by next would count as cut short too, so drain the reader
    // first.
    if (!m_error && m_buffer.size() > m_start)
        m_error = Error::truncated;
}

QString describe(MessageReader::Error error)
{
    switch (error) {
    case MessageReader::Error::badMagic:
        return QStringLiteral("not a render message");
    case MessageReader::Error::unknownVersion:
        return QStringLiteral("unknown message version");
    case MessageReader::Error::unknownKind:
        return QStringLiteral("unknown message kind");
    case MessageReader::Error::oversized:
        return QStringLiteral("message too large");
    case MessageReader::Error::truncated:
        return QStringLiteral("message cut short");
    }
    return {};
}

} // namespace Render
