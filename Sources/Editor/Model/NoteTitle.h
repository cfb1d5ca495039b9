#pragma once

#include <Platform/Core/TextRange.h>

#include <QtCore/QString>

#include <optional>

namespace Editor {

// Keeps a note's file name and its first line in step. Positions are UTF-16
// offsets into the note's text.
class NoteTitle {
public:
    // The name the first line carries: a heading's text without its markers,
    // or the whole trimmed line; none when that is empty or made only of
    // block markers ("> [!NOTE]", "- [ ]", "#").
    static std::optional<QString> name(const QString& text);

    // Where the first line ends: the position of its line break, the text's
    // length when it has none.
    static qsizetype firstLineEnd(QStringView text);

    // The text with the first line's name replaced, heading markers kept.
    static QString replacingName(const QString& text, const QString& newName);

    // Where a caret at `caret` in `text` goes after replacingName().
    static qsizetype caretAfterReplacingName(const QString& text, const QString& newName, qsizetype caret);

    // Whether name + "." + extension (no dot for an empty extension) makes a
    // valid note file name.
    static bool isValidFilename(const QString& name, const QString& extension);

    // The file name (without extension) a first-line name gives: "/", ":"
    // and what a wiki link reads as its syntax ("#", "|", "^", "[", "]")
    // become "-", control and format characters and line breaks are dropped,
    // white space at both ends and leading dots are cut, and a name too long
    // for 255 bytes with its extension is cut at a character boundary. None
    // when nothing valid is left.
    static std::optional<QString> fileName(const QString& name, const QString& extension);

    struct FirstLine {
        std::optional<QString> name;
        Platform::TextRange nameRange;
        QString prefix;
        QString suffix;
        QString remainder;
        bool isHeading = false;
        bool isEmptyDocument = false;
        // A first line of "---" opens front matter (or is a rule): it is
        // never a name, and giving the note a name must not overwrite it.
        bool isRuleLine = false;
        // A first line made only of block markers ("> [!NOTE]", "- [ ]"):
        // no name, and naming the note puts a heading above it.
        bool isSyntaxLine = false;
    };

    struct Replacement {
        QString text;
        Platform::TextRange oldNameRange;
        Platform::TextRange newNameRange;
    };

    static FirstLine firstLine(const QString& text);
    static Replacement replacement(const QString& text, const QString& newName);
};

} // namespace Editor
