#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace Editor {

// The encodings a note's bytes are tried in, in this order.
enum class NoteEncoding {
    utf8,
    utf16WithMark,
    utf16LittleEndian,
    utf16BigEndian,
    latin1,
    windows1252,
    latin1AnyByte,
};

// Each converter refuses what it cannot read with confidence, so that a file
// in a legacy encoding is never shown as mojibake of another and then
// rewritten that way:
// - UTF-8 refuses malformed sequences; a leading byte-order mark stays as U+FEFF.
// - UTF-16 with a mark is tried only when the bytes begin with FF FE or FE FF;
//   UTF-16 without a mark only when most units have a NUL high byte (low
//   byte for big-endian) and few have a NUL low byte. An odd byte count and
//   an unpaired surrogate are refusals.
// - ISO Latin 1 refuses the C1 range 0x80–0x9F, so those bytes reach
//   Windows-1252, which refuses its five unassigned bytes (0x81, 0x8D, 0x8F,
//   0x90, 0x9D).
// - Last, ISO Latin 1 takes any bytes without a NUL, C1 controls included,
//   so that no 8-bit note is ever refused as "not text"; a NUL there means a
//   binary file or broken UTF-16.
std::optional<QString> decodeNote(const QByteArray& bytes, NoteEncoding encoding);

} // namespace Editor
