// A note's bytes through every decoder and the file's decode. Checks that
// what a decoder accepts round-trips: UTF-8 and UTF-16 back to the same
// bytes in the form they were read in, the single-byte encodings one
// character per byte, and that the text a note decodes to reads back the same
// after it is saved over that note.

#include "FuzzSupport.h"

#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteEncoding.h>

using namespace Editor;

namespace {

bool hasUnpairedSurrogate(const QString& text)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar unit = text[index];
        if (unit.isHighSurrogate()) {
            if (index + 1 >= text.size() || !text[index + 1].isLowSurrogate())
                return true;
            ++index;
        } else if (unit.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    std::optional<QString> first;
    for (const NoteEncoding encoding :
         {NoteEncoding::utf8, NoteEncoding::utf16WithMark, NoteEncoding::utf16LittleEndian,
          NoteEncoding::utf16BigEndian, NoteEncoding::latin1, NoteEncoding::windows1252, NoteEncoding::latin1AnyByte}) {
        const std::optional<DecodedNote> note = decodeNote(bytes, encoding);
        if (!note)
            continue;
        if (!first)
            first = note->text;
        Fuzz::check(!hasUnpairedSurrogate(note->text), "a decoded note holds an unpaired surrogate");
        switch (encoding) {
        case NoteEncoding::utf8:
        case NoteEncoding::utf16WithMark:
        case NoteEncoding::utf16LittleEndian:
        case NoteEncoding::utf16BigEndian:
            Fuzz::check(encodeNote(note->text, note->form) == bytes, "a Unicode note does not round-trip");
            break;
        case NoteEncoding::latin1:
        case NoteEncoding::windows1252:
        case NoteEncoding::latin1AnyByte:
            Fuzz::check(note->text.size() == bytes.size(), "a single-byte encoding changed the length");
            break;
        }
    }

    const auto decoded = MarkdownFile::decode(bytes);
    Fuzz::check(decoded.has_value() == first.has_value(), "decode disagrees with the decoders");
    if (decoded) {
        Fuzz::check(*decoded == *first, "decode did not take the first encoding that reads");
        const auto again = MarkdownFile::decode(MarkdownFile::encode(*decoded, bytes));
        Fuzz::check(again && *again == *decoded, "a decoded note does not read back after saving");
    }
    return 0;
}
