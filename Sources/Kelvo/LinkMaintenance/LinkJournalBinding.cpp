// Binding link maintenance to a workspace root, and the journal and log
// that keep its work across crashes.
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/LinkMaintenance/LinkJournal.h"

#include <Editor/Model/FileReading.h>
#include <Platform/Core/CrashProbe.h>

#include <QtCore/QFile>

#include <algorithm>
#include <dirent.h>

namespace Kelvo {

namespace {

QString systemDescription(int error, const QString& path)
{
    return Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(error, path))
        .localizedDescription();
}

// Whether the folder holds an entry of exactly this name. Comparing listed
// names tells a rename that only changed letter case apart on a file system
// that ignores case, where a plain existence check sees both names.
std::expected<bool, QString> entryExists(const Platform::FileURL& url)
{
    const QString folder = url.deletingLastPathComponent().path();
    const QByteArray name = QFile::encodeName(url.lastPathComponent());
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return std::unexpected(systemDescription(errno, folder));
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// Where an item at `url` stood before the move, when the move took it there.
Platform::FileURL movedBack(const Platform::FileURL& url, const Editor::WorkspaceLinks::Relocation& relocation)
{
    const QString path = url.standardized().path();
    const QString moved = relocation.new_.path();
    if (path == moved || (path.startsWith(moved) && path[moved.size()] == u'/'))
        return Platform::FileURL(relocation.old.path() + path.sliced(moved.size()));
    return url;
}

} // namespace

std::optional<Platform::FileURL> LinkMaintenanceController::linkJournalURL() const
{
    if (!m_root)
        return std::nullopt;
    return LinkJournal::journalURL(*m_root);
}

std::optional<Platform::FileURL> LinkMaintenanceController::linkLogURL() const
{
    const auto journal = linkJournalURL();
    if (!journal)
        return std::nullopt;
    return LinkJournal::logURL(*journal);
}

void LinkMaintenanceController::useLinkMaintenance()
{
    const std::optional<Platform::FileURL> root = m_parts.workspace.root();
    if (root == m_root)
        return;
    // Queued moves belong to the root they were asked in.
    finishMovesInFlight();
    if (m_root == root)
        return; // rebound by a move landing meanwhile
    cancelLinkMaintenance();
    // The last finished lines belong in the old root's log.
    closeLinkLog();
    ++m_revision;
    m_root = root;
    if (m_parts.maintenanceError())
        m_parts.setMaintenanceError(std::nullopt);
    m_recovery.clear();
    m_pendingLinkRelocations.clear();
    // What was already changed in memory when a step fails stays; nothing
    // more is written.
    if (root)
        if (auto loaded = loadJournal(*root); !loaded)
            m_parts.setMaintenanceError(loaded.error());
    updatePendingReferenceCount();
    scheduleLinkMaintenance(AppState::observationDebounce);
}

std::expected<void, QString> LinkMaintenanceController::loadJournal(const Platform::FileURL& root)
{
    const auto journal = linkJournalURL();
    if (!journal || !QFile::exists(journal->path()))
        return {};
    const auto bytes = Editor::readWholeFile(*journal);
    if (!bytes)
        return std::unexpected(Editor::MarkdownFileError::fromSystem(bytes.error()).localizedDescription());
    auto contents = LinkJournal::decode(*bytes);
    if (!contents)
        return std::unexpected(contents.error());
    // Another folder's journal under this name: left alone.
    if (contents->root.standardized().path() != root.standardized().path())
        return {};
    m_pendingLinkRelocations = contents->operations;

    // Settle moves interrupted between journaling and committing: the
    // disk tells whether the item moved.
    for (const Editor::PendingLinkRelocation& operation : contents->operations) {
        if (operation.committed)
            continue;
        const auto oldExists = entryExists(operation.relocation.old);
        if (!oldExists)
            return std::unexpected(oldExists.error());
        const auto newExists = entryExists(operation.relocation.new_);
        if (!newExists)
            return std::unexpected(newExists.error());
        const auto sameID = [&](const Editor::PendingLinkRelocation& entry) { return entry.id == operation.id; };
        if (!*oldExists && *newExists) {
            const auto entry = std::find_if(m_pendingLinkRelocations.begin(), m_pendingLinkRelocations.end(), sameID);
            if (entry != m_pendingLinkRelocations.end())
                entry->committed = true;
        } else if (*oldExists && !*newExists) {
            m_pendingLinkRelocations.removeIf(sameID);
        } else {
            return std::unexpected(
                Editor::MarkdownFileError::notWritable(operation.relocation.new_.path()).localizedDescription());
        }
    }
    listUnlistedMoves();
    if (auto replayed = loadLinkCheckpoints(); !replayed)
        return std::unexpected(replayed.error());
    pruneReferenceUpdateRecovery();
    if (auto persisted = persistLinkJournal(); !persisted)
        return std::unexpected(persisted.error().localizedDescription());
    KELVO_CRASH_PROBE("bind.persisted");
    // A crash after a pass persisted its journal but before it removed
    // the log leaves a log of finished lines that no pass would remove
    // (none runs without pending work): what it said is in the journal.
    const auto log = linkLogURL();
    if (m_recovery.isEmpty() && log)
        if (auto removed = LinkJournal::removeLog(*log); !removed)
            return std::unexpected(removed.error().localizedDescription());
    return {};
}

std::expected<void, Editor::MarkdownFileError>
LinkMaintenanceController::persistLinkJournal(const std::optional<QUuid>& unlisted)
{
    settleLinkWrite();
    const auto journal = linkJournalURL();
    if (!journal)
        return {};
    return LinkJournal::write(*journal, LinkJournal::Contents{*m_root, m_pendingLinkRelocations, unlisted});
}

void LinkMaintenanceController::listUnlistedMoves()
{
    auto& operations = m_pendingLinkRelocations;
    for (qsizetype index = 0; index < operations.size(); ++index) {
        Editor::PendingLinkRelocation& operation = operations[index];
        if (operation.listed)
            continue;
        // The folder as it stood before the move: today's notes, each taken
        // back through this move and every later one.
        QList<Platform::FileURL> urls;
        urls.reserve(m_parts.workspace.notes().size());
        for (const Editor::MarkdownFile& note : m_parts.workspace.notes()) {
            Platform::FileURL url = note.url();
            for (qsizetype later = operations.size() - 1; later >= index; --later)
                url = movedBack(url, operations[later].relocation);
            urls.append(url);
        }
        const auto listed = Editor::PendingLinkRelocation::make(
            operation.root, operation.relocation, Editor::WorkspaceFile::listing(urls, operation.root), std::nullopt,
            operation.committed);
        operation.files = listed.files;
        operation.remaining = listed.remaining;
        operation.listed = true;
    }
}

std::expected<void, Editor::MarkdownFileError>
LinkMaintenanceController::appendLinkCheckpoint(const Editor::ReferenceUpdateCheckpoint& checkpoint)
{
    return appendLinkCheckpoints({checkpoint});
}

std::expected<void, Editor::MarkdownFileError>
LinkMaintenanceController::appendLinkCheckpoints(const QList<Editor::ReferenceUpdateCheckpoint>& checkpoints)
{
    settleLinkWrite(); // one writer of the log at a time, in order
    const auto log = linkLogURL();
    if (!log)
        return {};
    // The pass's finished lines still waiting go first.
    QList<Editor::ReferenceUpdateCheckpoint> lines = m_finishedLines;
    lines.append(checkpoints);
    if (lines.isEmpty())
        return {};
    if (auto appended = LinkJournal::append(*log, lines); !appended)
        return appended;
    if (!m_finishedLines.isEmpty()) {
        m_finishedLines.clear();
        KELVO_CRASH_PROBE("pass.completed");
    }
    return {};
}

std::expected<void, QString> LinkMaintenanceController::loadLinkCheckpoints()
{
    const auto log = linkLogURL();
    if (!log || !QFile::exists(log->path()))
        return {};
    const auto bytes = Editor::readWholeFile(*log);
    if (!bytes)
        return std::unexpected(Editor::MarkdownFileError::fromSystem(bytes.error()).localizedDescription());
    const LinkJournal::Replay replay = LinkJournal::replay(*bytes);
    // For every file the last line decides.
    for (const Editor::ReferenceUpdateCheckpoint& checkpoint : replay.checkpoints) {
        if (checkpoint.completed) {
            acknowledgeLinkReceipts(checkpoint.receipts);
            m_recovery.remove(checkpoint.file.path());
        } else {
            m_recovery.insert(checkpoint.file.path(), checkpoint);
        }
    }
    if (replay.error)
        return std::unexpected(*replay.error);
    return {};
}

void LinkMaintenanceController::acknowledgeLinkReceipts(const QList<Editor::LinkMaintenanceReceipt>& receipts)
{
    for (const Editor::LinkMaintenanceReceipt& receipt : receipts)
        Editor::PendingLinkRelocation::acknowledge(m_pendingLinkRelocations, receipt);
}

void LinkMaintenanceController::pruneReferenceUpdateRecovery()
{
    const auto& operations = m_pendingLinkRelocations;
    const auto matters = [&](const QString& path, const Editor::LinkMaintenanceReceipt& receipt) {
        const auto found = std::find_if(operations.begin(), operations.end(),
                                        [&](const auto& operation) { return operation.id == receipt.operation; });
        if (found == operations.end() || !found->remaining.contains(receipt.sourcePath))
            return false;
        const auto file = std::find_if(found->files.begin(), found->files.end(),
                                       [&](const auto& each) { return each.url.path() == receipt.sourcePath; });
        if (file == found->files.end())
            return false;
        const auto index = found - operations.begin();
        const std::span<const Editor::PendingLinkRelocation> following(operations.constData() + index + 1,
                                                                       size_t(operations.size() - index - 1));
        return found->currentURL(*file, following).path() == path;
    };
    m_recovery.removeIf([&](QHash<QString, Editor::ReferenceUpdateCheckpoint>::iterator entry) {
        return std::none_of(entry->receipts.begin(), entry->receipts.end(),
                            [&](const auto& receipt) { return matters(entry.key(), receipt); });
    });
}

void LinkMaintenanceController::updatePendingReferenceCount()
{
    const auto& operations = m_pendingLinkRelocations;
    qsizetype count = 0;
    const auto listed = std::count_if(operations.begin(), operations.end(),
                                      [](const auto& operation) { return !operation.remaining.isEmpty(); });
    if (listed <= 1) {
        // One relocation takes distinct notes to distinct places (nothing
        // stood where it moved them): no note is counted twice.
        for (const Editor::PendingLinkRelocation& operation : operations)
            count += operation.remaining.size();
    } else {
        // `remaining` holds the listed notes' own paths: where each is now
        // follows from the path alone.
        QSet<QString> paths;
        for (qsizetype index = 0; index < operations.size(); ++index) {
            const std::span<const Editor::PendingLinkRelocation> following(operations.constData() + index + 1,
                                                                           size_t(operations.size() - index - 1));
            for (const QString& path : operations[index].remaining)
                paths.insert(operations[index]
                                 .currentURL(Editor::WorkspaceFile(Platform::FileURL(path), QString()), following)
                                 .path());
        }
        count = paths.size();
    }
    if (m_parts.statusLine.pendingReferenceFiles() != int(count))
        m_parts.statusLine.setPendingReferenceFiles(int(count));
}

} // namespace Kelvo
