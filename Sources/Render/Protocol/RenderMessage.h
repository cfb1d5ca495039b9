#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

// The messages between Kelvo and its render helper, kelvo-render, over the
// helper's standard streams. Every message is a 12-byte header and a payload:
//
//   "KR", version (1 byte), kind (1 byte), id (4 bytes), payload length (4 bytes)
//
// numbers big-endian. A request's id comes back on its reply or failure; an
// event carries the page it is about. Requests carry a JSON object naming the
// page; a reply carries bytes (the page's answer text, a PNG picture); a
// failure carries its message as UTF-8 text.
namespace Render {

enum class MessageKind : std::uint8_t {
    // Requests (Kelvo to the helper).
    load = 1,         // {"page", "folder"}: make the page and load the diagram page from the folder
    render = 2,       // {"page", "arguments"}: run renderDiagram, reply with its answer text
    snapshot = 3,     // {"page", "width", "height", "pixelWidth", "pixelHeight"}: reply with the top-left
                      // picture, of that many pixels, as PNG
    close = 4,        // {"page"}: drop the page; no reply when the id is 0, else an empty reply once dropped
    paper = 5,        // {"page", "html", "width", "height", "settle", "pause", "measure"}: lay an export page out in a
                      // view of that size, settle it, reply {"value": the measurement}
    capture = 6,      // {"page", "x", "y", "width", "height", ["viewWidth", "viewHeight"], "pause"}: reply with the
                      // PDF of that rectangle of the laid-out page
    print = 7,        // {"page", "width", "height", "plan"}: run the plan script in the laid-out page, then reply with
                      // the whole page printed on pages of that size (layout points), one PDF page each
    renderMany = 8,   // {"page", "diagrams": [arguments, ...]}: run renderDiagrams, reply with its answer text
    snapshotMany = 9, // {"page", "sizes": [[width, height, pixelWidth, pixelHeight], ...]}: after renderMany,
                      // reply with each diagram's top-left picture of that many pixels as PNG after its length
                      // (4 bytes); [0, 0, 0, 0] for none
    // Answers (the helper to Kelvo).
    reply = 64,
    failure = 65,
    pageEnded = 66, // the page's web process ended; id is the page
};

bool isKnownKind(std::uint8_t kind);

struct Message {
    MessageKind kind = MessageKind::reply;
    std::uint32_t id = 0;
    QByteArray payload;
    friend bool operator==(const Message&, const Message&) = default;
};

inline constexpr std::uint8_t protocolVersion = 1;
inline constexpr qsizetype headerSize = 12;
// A larger message is refused by either side: a diagram picture of 8000 by
// 8000 pixels compresses far below it.
inline constexpr qsizetype maximumPayload = 64 * 1024 * 1024;

QByteArray encode(const Message& message);

// One member of a request's JSON object, `"name":"value"` with the value
// escaped as JSON text: made ahead, on any thread, for a value of megabytes.
QByteArray encodedMember(const QString& name, const QString& value);

// Splits a byte stream into messages. The first malformed header stops the
// reader for good: a stream out of step cannot be trusted again.
class MessageReader {
public:
    enum class Error { badMagic, unknownVersion, unknownKind, oversized, truncated };

    explicit MessageReader(qsizetype limit = maximumPayload)
        : m_limit(limit)
    {
    }

    void append(const QByteArray& bytes);
    // The next whole message, if one is buffered.
    std::optional<Message> next();
    // Tells the reader the stream has ended: a partial message left over is
    // then an error (truncated).
    void finish();

    std::optional<Error> error() const { return m_error; }

private:
    qsizetype m_limit;
    QByteArray m_buffer;
    qsizetype m_start = 0;
    std::optional<Error> m_error;
};

QString describe(MessageReader::Error error);

} // namespace Render
