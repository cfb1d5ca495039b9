/*
 * Turns the bytes of a note into text and text back into bytes. Each call of decodeNote tries a
 * single encoding and gives nothing when the bytes do not fit it, so the caller has to go through
 * the encodings in the order of the enum. The form that comes back with the text is what
 * encodeNote needs to write the same unit and mark again. The 8-bit readings return the default
 * form, so their text is written as UTF-8 without a mark.
 */
#include <Editor/Model/NoteEncoding.h>

#include <QtCore/QStringDecoder>

namespace Editor {

namespace {

const QByteArray utf8Mark("\xEF\xBB\xBF", 3);

// Stateless makes a sequence cut off at the end of the bytes an error, where a decoder with state
// would wait for the rest. Empty input decodes to an empty text without a mark.
std::optional<DecodedNote> utf8(const QByteArray& bytes)
{
    const bool mark = bytes.startsWith(utf8Mark);
    // Only the first mark is the file's; one after it is text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The file's mark is cut off here by hand, and ConvertInitialBom keeps the decoder from
    // dropping another. EF BB BF EF BB BF 61 therefore gives a set mark and the text U+FEFF
    // followed by "a".
    QString text = decoder.decode(QByteArrayView(bytes).sliced(mark ? utf8Mark.size() : 0));
    if (decoder.hasError())
        return std::nullopt;
    return DecodedNote{std::move(text), {NoteForm::Unit::utf8, mark}};
}

// Builds each unit from two bytes, then checks the surrogates in a second pass. No bytes at all
// give an empty text, not a refusal.
std::optional<QString> utf16Text(const char* data, qsizetype size, bool littleEndian)
{
    if (size % 2 != 0)
        return std::nullopt;
    QString text(size / 2, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype unit = 0; unit < size / 2; ++unit) {
        const unsigned char first = in[2 * unit];
        const unsigned char second = in[2 * unit + 1];
        // The bytes 41 00 become 0x0041 in little-endian order and 0x4100 in big-endian order.
        out[unit] = littleEndian ? char16_t(first | (second << 8)) : char16_t((first << 8) | second);
    }
    // Surrogates must pair up.
    for (qsizetype unit = 0; unit < text.size(); ++unit) {
        const char16_t value = out[unit];
        if (QChar::isHighSurrogate(value)) {
            if (unit + 1 >= text.size() || !QChar::isLowSurrogate(out[unit + 1]))
                return std::nullopt;
            // Steps over the low half of the pair. Otherwise the next pass would take it for an
            // unpaired surrogate and refuse the text.
            ++unit;
        } else if (QChar::isLowSurrogate(value)) {
            return std::nullopt;
        }
    }
    return text;
}

std::optional<DecodedNote> utf16(const QByteArray& bytes, bool littleEndian, bool mark)
{
    // The two bytes are skipped unchecked, so the caller must already have found a mark there
    // before passing true.
    const qsizetype skipped = mark ? 2 : 0;
    auto text = utf16Text(bytes.constData() + skipped, bytes.size() - skipped, littleEndian);
    if (!text)
        return std::nullopt;
    return DecodedNote{std::move(*text),
                       {littleEndian ? NoteForm::Unit::utf16LittleEndian : NoteForm::Unit::utf16BigEndian, mark}};
}

// Whether the bytes hold at least one well-formed UTF-8 sequence of two to
// four bytes (no overlong form, no surrogate, nothing past U+10FFFF).
bool holdsUtf8Sequence(const QByteArray& bytes)
{
    // Read as unsigned, since a plain char may be signed and bytes from 0x80 up would then compare
    // as negative numbers.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    // The bound is tested before the byte is read, so a sequence cut off by the end of the data
    // counts as not whole. The default limits are those of an ordinary continuation byte.
    const auto continuation = [&](qsizetype at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < size && data[at] >= low && data[at] <= high;
    };
    for (qsizetype index = 0; index < size; ++index) {
        const unsigned char lead = data[index];
        // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and
        // leads above 0xF4 would pass U+10FFFF.
        if (lead < 0xC2 || lead > 0xF4)
            continue;
        bool whole = false;
        if (lead <= 0xDF) {
            whole = continuation(index + 1);
        } else if (lead <= 0xEF) {
            // After E0, a second byte below A0 would be an overlong form. After ED, one above 9F
            // would encode a surrogate.
            const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
            whole = continuation(index + 1, low, high) && continuation(index + 2);
        } else {
            // After F0, a second byte below 90 would be an overlong form. After F4, one above 8F
            // would pass U+10FFFF.
            const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
            whole = continuation(index + 1, low, high) && continuation(index + 2) && continuation(index + 3);
        }
        // One whole sequence settles it: C3 A9 is enough. The Latin 1 bytes E9 20 are not, because
        // the lead E9 needs two continuation bytes after it.
        if (whole)
            return true;
    }
    return false;
}

std::optional<DecodedNote> eightBit(const QByteArray& bytes, std::optional<QString> (*convert)(const QByteArray&))
{
    // UTF-8 with a damaged byte: read as 8-bit, every character of it would
    // be mojibake, and the first save would write that back for good.
    if (holdsUtf8Sequence(bytes))
        return std::nullopt;
    auto text = convert(bytes);
    if (!text)
        return std::nullopt;
    // The empty form means UTF-8 without a mark, so an é read from the byte E9 is written back by
    // encodeNote as C3 A9.
    return DecodedNote{std::move(*text), {}};
}

// Text of mostly Latin letters in UTF-16 has a NUL in the high byte of most
// units; legacy 8-bit text has almost no NULs at all.
bool looksLikeUtf16(const QByteArray& bytes, bool littleEndian)
{
    const qsizetype units = bytes.size() / 2;
    if (bytes.size() % 2 != 0 || units == 0)
        return false;
    qsizetype highZeros = 0;
    qsizetype lowZeros = 0;
    for (qsizetype unit = 0; unit < units; ++unit) {
        const char first = bytes[2 * unit];
        const char second = bytes[2 * unit + 1];
        const char high = littleEndian ? second : first;
        const char low = littleEndian ? first : second;
        highZeros += high == 0;
        lowZeros += low == 0;
    }
    // At least half of the units need a zero high byte, and zero low bytes must number less than a
    // quarter of those. "Hi" as 48 00 69 00 has two zero high bytes and no zero low byte in
    // little-endian order, so it passes; in big-endian order the counts swap and it fails. Data of
    // nothing but zeros fails too, as both counts are equal.
    return highZeros * 2 >= units && lowZeros * 4 < highZeros;
}

std::optional<QString> latin1(const QByteArray& bytes)
{
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x80 && value <= 0x9F)
            return std::nullopt;
    }
    return QString::fromLatin1(bytes);
}

// 0x80–0x9F of code page 1252; 0 marks the five unassigned bytes.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Byte 0x93, which latin1 refuses, is entry 19 of the table and becomes U+201C. Bytes outside 0x80
// to 0x9F have the same value as their code point and are copied as they are.
std::optional<QString> windows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype index = 0; index < bytes.size(); ++index) {
        const auto value = static_cast<unsigned char>(bytes[index]);
        if (value >= 0x80 && value <= 0x9F) {
            const char16_t mapped = windows1252High[value - 0x80];
            if (mapped == 0)
                return std::nullopt;
            out[index] = mapped;
        } else {
            out[index] = value;
        }
    }
    return text;
}

// Every byte becomes the code point of the same value, so 0x81 is kept as the control character
// U+0081.
std::optional<QString> latin1AnyByte(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    return QString::fromLatin1(bytes);
}

} // namespace

std::optional<DecodedNote> decodeNote(const QByteArray& bytes, NoteEncoding encoding)
{
    switch (encoding) {
    case NoteEncoding::utf8:
        return utf8(bytes);
    case NoteEncoding::utf16WithMark: {
        // The mark alone is enough: FF FE with nothing after it decodes to an empty text whose
        // form has the mark.
        if (bytes.size() < 2)
            return std::nullopt;
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        if (first == 0xFF && second == 0xFE)
            return utf16(bytes, true, true);
        if (first == 0xFE && second == 0xFF)
            return utf16(bytes, false, true);
        return std::nullopt;
    }
    case NoteEncoding::utf16LittleEndian:
        // Without a mark the byte order is a guess, and nearly any even number of bytes would
        // decode as some UTF-16 text. The count of zero bytes has to support the guess first.
        if (!looksLikeUtf16(bytes, true))
            return std::nullopt;
        return utf16(bytes, true, false);
    case NoteEncoding::utf16BigEndian:
        if (!looksLikeUtf16(bytes, false))
            return std::nullopt;
        return utf16(bytes, false, false);
    case NoteEncoding::latin1:
        return eightBit(bytes, latin1);
    case NoteEncoding::windows1252:
        return eightBit(bytes, windows1252);
    case NoteEncoding::latin1AnyByte:
        return eightBit(bytes, latin1AnyByte);
    }
    return std::nullopt;
}

QByteArray encodeNote(const QString& text, NoteForm form)
{
    if (form.unit == NoteForm::Unit::utf8) {
        QByteArray bytes = text.toUtf8();
        if (form.mark)
            bytes.prepend(utf8Mark);
        return bytes;
    }
    const bool littleEndian = form.unit == NoteForm::Unit::utf16LittleEndian;
    const qsizetype skipped = form.mark ? 2 : 0;
    // The size must be exact, since the buffer is uninitialized and every byte is filled below.
    // "Hi" with a mark takes 2 + 4 = 6 bytes.
    QByteArray bytes(skipped + 2 * text.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    // The position is a byte offset, not a unit index, so callers double the index and add the
    // room of the mark.
    const auto put = [&](qsizetype at, char16_t unit) {
        out[at] = littleEndian ? unit & 0xFF : unit >> 8;
        out[at + 1] = littleEndian ? unit >> 8 : unit & 0xFF;
    };
    // Going through put gives the mark the byte order of the text: FF FE or FE FF, the pairs that
    // decodeNote looks for.
    if (form.mark)
        put(0, 0xFEFF);
    for (qsizetype index = 0; index < text.size(); ++index)
        put(skipped + 2 * index, text[index].unicode());
    return bytes;
}

} // namespace Editor
