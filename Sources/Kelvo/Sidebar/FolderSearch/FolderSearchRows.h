#pragma once

#include <Editor/Search/FolderSearchModel.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace Kelvo {

// One line of the folder search's result list: a section header, a folder,
// a note, a hit line, a note's "Show %lld more" or the truncation footer.
// Only folders, notes and hits carry a row id (the highlight's and the
// model's key).
struct FolderSearchRow {
    enum class Kind { header, folder, file, hit, showMore, footer };
    Kind kind = Kind::header;
    QString rowID;            // empty for rows that cannot be highlighted
    QString title;            // a header's title
    qlonglong count = 0;      // header count, hidden-hit count, footer hit count
    bool spacedAbove = false; // the notes header under folders
    int fileIndex = -1;       // into result.files (file, hit, showMore)
    int folderIndex = -1;     // into result.folders
    int hitIndex = -1;        // into the file's hits
};

// What the body shows instead of the list, when anything.
struct FolderSearchMessage {
    QString title;
    std::optional<QString> hint;
    friend bool operator==(const FolderSearchMessage&, const FolderSearchMessage&) = default;
};

namespace FolderSearchRows {

// The error first, then "Searching…" over an empty result, then "No Results".
std::optional<FolderSearchMessage> message(const Editor::FolderSearchModel& model);

// The list in display order, in step with the model's `items()`.
QList<FolderSearchRow> rows(const Editor::FolderSearchModel& model);

// The ranges that can be marked in a text: within it, on grapheme
// boundaries and not empty; the others are left out.
QList<Platform::TextRange> markable(QStringView text, const QList<Platform::TextRange>& ranges);

// What a hit row shows of its preview: all of it when it fits; else a
// window that shows the first mark, cut before it ("…" in front) when the
// mark would fall past the right edge and cut at the end ("…" last), with
// the marks moved along and those cut off left out. `measure` gives a
// text's width in the row's font.
struct Snippet {
    QString text;
    QList<Platform::TextRange> marks;
    friend bool operator==(const Snippet&, const Snippet&) = default;
};
Snippet snippet(const QString& text, const QList<Platform::TextRange>& ranges,
                const std::function<double(QStringView)>& measure, double width);

// A row as text, for dumps and tests: "header Folders 2", "d:…", "more 1", "footer 400".
QString describe(const FolderSearchRow& row);

} // namespace FolderSearchRows

} // namespace Kelvo
