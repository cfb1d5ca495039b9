#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QString>

#include <optional>

namespace Platform {

// A long text that follows another one edited keystroke by keystroke (the
// editor's): the keys typed since the text was last written out wait apart,
// as the stretch they replaced and what it reads now, so that a key in a
// long note does not move the rest of the note in memory. The stretch is
// written out (mutable: the text read is the same) when the whole text is
// read or when the keys spread too far apart. Not thread-safe.
class EditedText {
public:
    EditedText() = default;
    // Shares `text`'s buffer until the first write-out.
    explicit EditedText(const QString& text)
        : m_text(text)
    {
    }

    // The whole text: a reader of every character pays for the move of the
    // rest once after each run of keys.
    const QString& text() const;
    qsizetype length() const
    {
        return m_typed ? m_text.size() - m_typed->replaced.length + m_typed->text.size() : m_text.size();
    }
    bool isEmpty() const { return length() == 0; }
    // Compared around the waiting keys, which stay unwritten: a reader that
    // only asks whether another copy reads the same moves nothing.
    bool equals(QStringView other) const;
    // The characters of `range` (clipped to the text), read without writing
    // the waiting keys out.
    QString textIn(TextRange range) const;

    // The text as it lies, in three stretches read in order: the held text
    // before the waiting keys, the stretch they made, and the held text after
    // what they replaced (the last two empty when no key waits). Views into
    // this object's buffers: valid while it is neither changed nor written
    // out. A copy of the object keeps them for another thread to read.
    struct Stretches {
        QStringView head;
        QStringView typed;
        QStringView tail;

        qsizetype size() const { return head.size() + typed.size() + tail.size(); }
        QChar at(qsizetype position) const;
        // The characters of `range` (clipped to the text).
        QString sliced(TextRange range) const;
    };
    Stretches stretches() const;
    // Compared stretch by stretch: neither text is written out.
    bool equals(const EditedText& other) const;

    // `text` is the whole new text: `replaced` (this text's positions) became
    // the same stretch of it, moved by the change in length; all else equal.
    void follow(const QString& text, TextRange replaced);
    // Holds a copy of `text` in a buffer of its own with room for keys, the
    // present buffer reused when nothing else shares it: never the caller's
    // buffer, which its owner edits in place (sharing it would make the
    // owner copy the whole text at its next key).
    void assignCopy(const QString& text);

private:
    void writeOut() const;

    struct Typed {
        TextRange replaced;
        QString text;
    };
    mutable QString m_text;
    mutable std::optional<Typed> m_typed;
};

} // namespace Platform
