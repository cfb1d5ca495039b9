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

// How a note's bytes hold its text, so that a write puts the text back the
// way the file had it: UTF-8 (what every 8-bit legacy encoding is written
// as), or UTF-16 in the file's byte order; `mark`: behind a byte-order mark.
struct NoteForm {
    enum class Unit { utf8, utf16LittleEndian, utf16BigEndian };
    Unit unit = Unit::utf8;
    bool mark = false;
    friend bool operator==(const NoteForm&, const NoteForm&) = default;
};

struct DecodedNote {
    QString text;
    NoteForm form;
};

// Each converter refuses what it cannot read with confidence, so that a file
// in a legacy encoding is never shown as mojibake of another and then
// rewritten that way:
// - UTF-8 refuses malformed sequences.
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
// - All three 8-bit readings refuse bytes that hold a well-formed UTF-8
//   sequence of two or more bytes: that is UTF-8 with damage (one stray
//   byte), and reading it as 8-bit text would turn every accent, emoji and
//   CJK character into mojibake that the next save writes for good. Such a
//   note is refused, and nothing is written over it.
// A leading byte-order mark is the file's, not the text's: it is taken off
// and kept in the form (a second one is text).
std::optional<DecodedNote> decodeNote(const QByteArray& bytes, NoteEncoding encoding);

// The text's bytes in the form; a mark is written when the form has one.
QByteArray encodeNote(const QString& text, NoteForm form);

} // namespace Editor
