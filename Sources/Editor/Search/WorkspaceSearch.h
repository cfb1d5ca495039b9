#pragma once

#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/WorkspaceTree.h>
#include <Editor/Search/WorkspaceSearchHits.h>
#include <Editor/Search/WorkspaceSearchTerms.h>

#include <Platform/Core/Regex.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

// The workspace search: which folders and notes match a query, with one hit
// per matching line (a window of the line around its first match) and the
// matches marked. Pure apart from reading notes (and asking iCloud for the
// ones not downloaded); meant for a background task.
namespace Editor::WorkspaceSearch {

struct FolderResult {
    WorkspaceFolder folder;
    QList<TextRange> nameMatches; // in folder.name

    QString id() const { return folder.id(); }
    friend bool operator==(const FolderResult&, const FolderResult&) = default;
};

struct Result {
    QList<FileResult> files;
    QList<FolderResult> folders;  // at most `folderLimit`
    bool isTruncated = false;     // the hit limit left out hits or matching notes
    int hitCount = 0;             // hits held in `files`
    std::optional<QString> error; // only for a query that does not compile

    bool isEmpty() const { return files.isEmpty() && folders.isEmpty(); }
    friend bool operator==(const Result&, const Result&) = default;
};

// Unsaved texts of open notes by canonical path.
using TextOverrides = QHash<QString, QString>;
// Asked before each folder and note, and from inside long matches; once it
// answers true the search gives the empty result.
using CancellationTest = std::function<bool()>;

inline constexpr int folderLimit = 60;
// Preview window: units kept before a line's first match, the least width,
// and units kept after the match.
inline constexpr qsizetype previewLeading = 45;
inline constexpr qsizetype previewWidth = 140;
inline constexpr qsizetype previewTrailing = 60;

// `limit` caps the hits over all notes (a name hit counts one); folders are
// capped at `folderLimit` apart from it. A cancelled search gives the empty
// result, never a partial one.
Result search(const QString& query, const QList<WorkspaceFile>& files, const QList<WorkspaceFolder>& folders,
              const TextOverrides& contents, const WorkspaceSearchOptions& options, int limit,
              const CancellationTest& isCancelled = {});

// Folders whose name every expression matches, best first: a match of the
// whole name, then one at its start, then any; shallower first; then by path.
QList<FolderResult> matchingFolders(const QList<Platform::Regex>& expressions, const QList<WorkspaceFolder>& folders,
                                    int limit, const CancellationTest& isCancelled = {});

// Every non-empty match of every expression, by location (longer first at
// one location), overlapping ones merged; touching ones stay apart.
QList<TextRange> matchRanges(const QList<Platform::Regex>& expressions, QStringView text);

// One hit per matching line, at most `limit`, each previewing a window of
// the trimmed line with "…" where it is cut; ids are document locations.
QList<Hit> previewHits(const QList<Platform::Regex>& expressions, QStringView text, int limit);

// One hit per match of one expression (empty matches included), at most
// `limit`, numbered from `startingAt`; each previews its whole trimmed line.
QList<Hit> hits(const Platform::Regex& expression, QStringView text, int limit, qsizetype startingAt);

} // namespace Editor::WorkspaceSearch

namespace Editor {

// One hit as a flat record.
struct WorkspaceSearchResult {
    MarkdownFile file;
    int lineNumber = 0;
    QString line;                // the hit's preview
    qsizetype matchLocation = 0; // in `line`
    qsizetype matchLength = 0;
    qsizetype documentOffset = 0; // 0 for a name hit

    QString id() const { return file.canonicalPath() + u'#' + QString::number(documentOffset); }
    friend bool operator==(const WorkspaceSearchResult&, const WorkspaceSearchResult&) = default;
};

namespace WorkspaceSearch {
// The notes searched by their file names as relative paths, without folders,
// overrides or cancellation; one record per hit. A query that does not
// compile gives nothing.
QList<WorkspaceSearchResult> search(const QString& query, const QList<MarkdownFile>& files,
                                    const WorkspaceSearchOptions& options, int limit);
} // namespace WorkspaceSearch

} // namespace Editor
