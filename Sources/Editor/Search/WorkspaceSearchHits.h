#pragma once

#include <Editor/Model/WorkspaceTree.h>

#include <Platform/Core/TextRange.h>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

// The values a search or a backlinks scan hands to its result rows, and the
// builders that turn ranges of a note's text into them. Positions are UTF-16
// units; a "position range" of a preview is a range whose ends both lie on
// grapheme boundaries of that preview.
namespace Editor::WorkspaceSearch {

using Platform::TextRange;

struct Hit {
    int line = 0; // from 1; 0 for a hit on the note's name
    QString preview;
    TextRange match;                        // the first entry of `matches`, in the preview
    qsizetype id = 0;                       // unique within its file
    QList<TextRange> matches;               // in the preview, text order
    std::optional<TextRange> documentRange; // in the whole note; none for a name hit

    friend bool operator==(const Hit&, const Hit&) = default;
};

struct FileResult {
    WorkspaceFile file;
    QList<Hit> hits;              // text order
    QList<TextRange> nameMatches; // in file.name

    QString id() const { return file.relativePath.isEmpty() ? file.url.path() : file.relativePath; }
    friend bool operator==(const FileResult&, const FileResult&) = default;
};

// The range itself when both its ends lie within the text and on grapheme
// boundaries; otherwise none.
std::optional<TextRange> positionRange(QStringView text, TextRange range);

// The start of every line (LF, CR, CRLF, U+0085, U+2028 and U+2029 end a
// line): 0 first, then each next start that lies before the end of the text.
QList<qsizetype> lineOffsets(QStringView text);

// One hit from a line (its terminator may be included): the preview is the
// trimmed line; the match is moved left by the leading spaces and tabs only
// and cut to the preview; a match that falls off grapheme boundaries marks
// the whole preview.
Hit hit(QStringView line, int lineNumber, qsizetype matchOffset, qsizetype matchLength, qsizetype id,
        std::optional<TextRange> documentRange);

// One hit per range that lies inside the text, in order of location (stable),
// numbered from `startingAt`; several may share a line.
QList<Hit> hits(QStringView text, const QList<TextRange>& ranges, qsizetype startingAt);

} // namespace Editor::WorkspaceSearch
