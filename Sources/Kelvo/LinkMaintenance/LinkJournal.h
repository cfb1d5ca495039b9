#pragma once

#include <Editor/Links/LinkUpdateRecords.h>
#include <Editor/Model/MarkdownFileError.h>

#include <Platform/Core/FileURL.h>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <expected>
#include <optional>

// The two files of crash-safe link maintenance, one pair per workspace root
// in the support folder's "ReferenceUpdates": the journal (the pending
// relocations, replaced whole on every change) and the checkpoint log (one
// compact JSON checkpoint per line, only ever appended). This file knows
// their names and forms; the state object decides when they are written.
namespace Kelvo::LinkJournal {

struct Contents {
    Platform::FileURL root;
    QList<Editor::PendingLinkRelocation> operations; // oldest first
    // The operation written without its notes (`toJson(false)`), besides any
    // not yet listed in memory: a move about to happen, whose notes the
    // reader lists again when it finds the move made.
    std::optional<QUuid> unlisted;
};

Platform::FileURL folder();
// SHA-256 of the root's path exactly as held (not standardized) + ".json".
Platform::FileURL journalURL(const Platform::FileURL& root);
// The journal's name with ".log" added.
Platform::FileURL logURL(const Platform::FileURL& journal);

// Compact, keys in no fixed order, "/" escaped as "\/"; the reader takes any
// key order and either form of the slash.
QByteArray encode(const Contents& contents);
std::expected<Contents, QString> decode(const QByteArray& bytes);

// Creates the folder, then replaces the journal atomically.
std::expected<void, Editor::MarkdownFileError> write(const Platform::FileURL& journal, const Contents& contents);

QByteArray encodeLine(const Editor::ReferenceUpdateCheckpoint& checkpoint);
// Adds one line per checkpoint, in order, and syncs them before returning
// (one sync for all). A torn last line left by a crash inside an earlier
// append is cut away first: appended to, it would fuse with the new line into
// one that no replay can read.
std::expected<void, Editor::MarkdownFileError> append(const Platform::FileURL& log,
                                                      const QList<Editor::ReferenceUpdateCheckpoint>& checkpoints);

// Removes the log (the link itself when it is one); a log already gone is
// no failure. The error carries the system's own reason.
std::expected<void, Editor::MarkdownFileError> removeLog(const Platform::FileURL& log);

struct Replay {
    QList<Editor::ReferenceUpdateCheckpoint> checkpoints; // in file order
    std::optional<QString> error; // the first line that could not be read; the lines before it are given
};
// The whole lines of the log (a last piece without its line feed is a torn
// write and ignored; empty lines are skipped).
Replay replay(const QByteArray& bytes);

} // namespace Kelvo::LinkJournal
