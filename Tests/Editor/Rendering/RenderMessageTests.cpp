// The messages between Kelvo and kelvo-render: every kind crosses whole,
// and a stream that is cut short, of another version, out of step or over
// the size limit is refused instead of being read as something else.

#include <Render/Protocol/RenderMessage.h>

#include <QtCore/QtEndian>
#include <gtest/gtest.h>

using namespace Render;

namespace {

// Drains the reader after each piece, so messages come back in stream order however the bytes were
// split. An empty stream skips the loop and only reaches finish().
std::vector<Message> readAll(const QByteArray& stream, MessageReader& reader, int chunk = 0)
{
    std::vector<Message> messages;
    // Delivered whole, or in pieces of `chunk` bytes as a pipe may hand them over.
    for (qsizetype at = 0; at<stream.size(); at += chunk> 0 ? chunk : stream.size()) {
        // mid() stops at the end of the stream, so the last piece may be shorter than `chunk`.
        reader.append(stream.mid(at, chunk > 0 ? chunk : stream.size()));
        // One piece may complete several messages or none, so next() is asked until it has nothing
        // more to give.
        while (std::optional<Message> message = reader.next())
            messages.push_back(*message);
    }
    // Only the end of the stream tells a cut message from one still on its way; the truncated
    // cases below rely on this call.
    reader.finish();
    return messages;
}

} // namespace

TEST(RenderMessageTest, EveryKindCrossesWholeAndInPieces)
{
    QByteArray picture(300000, '\0');
    // The cast keeps the low byte: index 37 gives 259, stored as 3. As 7 is odd, the pattern runs
    // through all 256 byte values before it repeats, so bytes lost or swapped within that span
    // show up.
    for (qsizetype index = 0; index < picture.size(); ++index)
        picture[index] = char(index * 7);
    // Covers empty payloads, the lowest and highest 32-bit ids, and a payload with a zero byte
    // inside, which QByteArrayLiteral keeps where a plain C string would end.
    const std::vector<Message> messages = {
        {MessageKind::load, 1, R"({"page":1,"folder":"/usr/share/kelvo"})"},
        {MessageKind::render, 2, R"({"page":1,"arguments":{"code":"graph TD\nA-->B"}})"},
        {MessageKind::snapshot, 3, R"({"page":1,"width":120,"height":80})"},
        {MessageKind::close, 0, R"({"page":1})"},
        {MessageKind::reply, 1, {}},
        {MessageKind::reply, 3, picture},
        {MessageKind::failure, 2, "Parse error on line 2"},
        {MessageKind::pageEnded, 1, {}},
        {MessageKind::reply, 0xFFFFFFFF, QByteArrayLiteral("\xE2\x80\xA8 any bytes \0 at all")},
    };
    QByteArray stream;
    for (const Message& message : messages)
        stream += encode(message);
    // 0 sends everything at once. 1 and 7 are shorter than a header, so each header arrives in
    // parts; 4096 spreads the picture over many pieces.
    for (int chunk : {0, 1, 7, 4096}) {
        MessageReader reader;
        EXPECT_EQ(readAll(stream, reader, chunk), messages) << "chunk " << chunk;
        EXPECT_EQ(reader.error(), std::nullopt) << "chunk " << chunk;
    }
}

TEST(RenderMessageTest, MalformedStreamsAreRefused)
{
    const QByteArray good = encode({MessageKind::reply, 9, "answer"});
    // Changes one byte in a copy, leaving `good` intact: offset 2 holds the version, offset 3 the
    // kind.
    auto patched = [&](int offset, std::uint8_t value) {
        QByteArray bytes = good;
        bytes[offset] = char(value);
        return bytes;
    };
    QByteArray longer = good;
    // The payload length is a big-endian number at offset 8. It now claims 1000 bytes where
    // "answer" has 6. data() detaches the copy, so `good` keeps its own length.
    qToBigEndian<quint32>(1000, reinterpret_cast<uchar*>(longer.data()) + 8);

    struct Case {
        const char* name;
        QByteArray stream;
        qsizetype limit;
        std::size_t wholeMessages;
        std::optional<MessageReader::Error> error;
    };
    // Where `good` comes first, its message must still be delivered before the fault behind it is
    // reported. The last two cases pin the limit as inclusive: 101 bytes fail, 100 pass.
    const Case cases[] = {
        {"a header cut short", good + good.left(5), maximumPayload, 1, MessageReader::Error::truncated},
        {"a payload cut short", good + good.left(good.size() - 1), maximumPayload, 1, MessageReader::Error::truncated},
        {"a length beyond the bytes sent", longer, maximumPayload, 0, MessageReader::Error::truncated},
        {"an unknown version", good + patched(2, protocolVersion + 1), maximumPayload, 1,
         MessageReader::Error::unknownVersion},
        {"version zero", patched(2, 0), maximumPayload, 0, MessageReader::Error::unknownVersion},
        {"an unknown kind", patched(3, 200), maximumPayload, 0, MessageReader::Error::unknownKind},
        {"stray output before a message", "Fontconfig warning\n" + good, maximumPayload, 0,
         MessageReader::Error::badMagic},
        {"a reply over the limit", encode({MessageKind::reply, 1, QByteArray(101, 'x')}), 100, 0,
         MessageReader::Error::oversized},
        {"a reply at the limit", encode({MessageKind::reply, 1, QByteArray(100, 'x')}), 100, 1, std::nullopt},
    };
    for (const Case& test : cases) {
        MessageReader reader(test.limit);
        const std::vector<Message> read = readAll(test.stream, reader);
        EXPECT_EQ(read.size(), test.wholeMessages) << test.name;
        EXPECT_EQ(reader.error(), test.error) << test.name;
    }
}

TEST(RenderMessageTest, AnOversizedLengthIsRefusedBeforeItsBytesArrive)
{
    // The header alone is enough: nothing waits for (or buffers) 4 GB.
    QByteArray header = encode({MessageKind::reply, 1, {}});
    qToBigEndian<quint32>(0xFFFFFFFF, reinterpret_cast<uchar*>(header.data()) + 8);
    MessageReader reader;
    reader.append(header);
    // An empty result also means "more bytes needed", so error() has to tell the two apart.
    // finish() is not called here: the refusal must come from next() itself.
    EXPECT_EQ(reader.next(), std::nullopt);
    EXPECT_EQ(reader.error(), MessageReader::Error::oversized);
    // A refused stream stays refused.
    reader.append(encode({MessageKind::reply, 2, "late"}));
    EXPECT_EQ(reader.next(), std::nullopt);
}
