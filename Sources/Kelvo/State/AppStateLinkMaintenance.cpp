// Moving a note or folder with its links: the move is journaled before
// anything moves, the moved note is rewritten for its new place at once, and
// the other notes follow in the background pass.
#include "Kelvo/State/AppState.h"

#include "Kelvo/LinkMaintenance/CrashProbe.h"
#include "Kelvo/LinkMaintenance/ListedPath.h"

#include <Editor/Model/ICloudDrive.h>

#include <algorithm>

namespace Kelvo {

namespace {

using Editor::MarkdownFileError;

QString resolvedPath(const Platform::FileURL& url) { return url.standardized().resolvingSymlinks().path(); }

} // namespace

std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
AppState::maintainingLinks(const Platform::FileURL& item, const Platform::FileURL& destination,
                           const std::optional<QString>& primaryContents, const FileStep& relocate,
                           const FileStep& rollback)
{
    useLinkMaintenance();
    if (m_referenceMaintenanceError)
        return std::unexpected(MarkdownFileError::withMessage(*m_referenceMaintenanceError));

    const Platform::FileURL root = m_workspace->root().value_or(item.deletingLastPathComponent());
    // Relocations, records and checkpoints speak the workspace's own paths,
    // whatever path the caller came by (an open note's may differ).
    const Platform::FileURL from = listedForm(item, root);
    const Platform::FileURL to = listedForm(destination, root);
    QList<Platform::FileURL> noteURLs;
    noteURLs.reserve(m_workspace->notes().size());
    for (const Editor::MarkdownFile& note : m_workspace->notes())
        noteURLs.append(note.url());
    QList<Editor::WorkspaceFile> files = Editor::WorkspaceFile::listing(noteURLs, root);
    const Editor::WorkspaceFile moved(from, Editor::WorkspaceFile::relativePathOf(from, root));
    if (primaryContents && std::none_of(files.begin(), files.end(), [&](const auto& file) { return file.url == moved.url; }))
        files.append(moved);
    const auto relocation = Editor::WorkspaceLinks::Relocation::make(from, to);
    const Platform::FileURL target = to.standardized();

    // The moved note's text for its new place, its own older pending
    // updates folded in first.
    std::optional<QByteArray> oldBytes;
    QList<Editor::LinkMaintenanceReceipt> receipts;
    Editor::WorkspaceLinks::Rewrite rewrite;
    if (primaryContents) {
        auto bytes = Editor::MarkdownFile(from.standardized()).readData(true);
        if (!bytes)
            return std::unexpected(bytes.error());
        oldBytes = *bytes;
        const auto open = std::find_if(m_documents.begin(), m_documents.end(), [&](const OpenDocument* document) {
            return resolvedPath(document->url()) == resolvedPath(from);
        });
        if (open != m_documents.end()) {
            const auto disk = Editor::MarkdownFile::decode(*oldBytes);
            if (!disk)
                return std::unexpected(disk.error());
            if (*disk != (*open)->savedText()) {
                // Changed on disk behind the editor: the user chooses first.
                SyncConflict conflict;
                conflict.url = (*open)->url();
                conflict.name = (*open)->url().deletingPathExtension().lastPathComponent();
                conflict.otherText = *disk;
                setSyncConflict(conflict);
                return std::unexpected(MarkdownFileError::notWritable(from.path()));
            }
        }
        // The given text (a typed first line, the new name) reaches the disk
        // at the old place before anything moves: a stop anywhere below
        // leaves it under one name or the other, never the old text under
        // the new name. What is undone below goes back to these bytes.
        if (Editor::MarkdownFile::encode(*primaryContents, *oldBytes) != *oldBytes) {
            const Editor::MarkdownFile here(from.standardized());
            m_workspace->noteWrittenHere(here.url());
            if (auto saved = m_environment.writeStep(here, *primaryContents, std::nullopt); !saved)
                return std::unexpected(saved.error());
            auto written = here.readData(true);
            if (!written)
                return std::unexpected(written.error());
            oldBytes = *written;
            if (open != m_documents.end())
                (*open)->noteSaved(*primaryContents, here.diskIdentity());
        }
        QString text = *primaryContents;
        QList<Editor::WorkspaceLinks::Rewrite> preceding;
        const auto& operations = m_pendingLinkRelocations;
        for (qsizetype index = 0; index < operations.size(); ++index) {
            const Editor::PendingLinkRelocation& operation = operations[index];
            const std::span<const Editor::PendingLinkRelocation> following(operations.constData() + index + 1,
                                                                           size_t(operations.size() - index - 1));
            for (const Editor::WorkspaceFile& file : operation.files) {
                if (!operation.remaining.contains(file.url.path())
                    || operation.currentURL(file, following).path() != moved.url.path())
                    continue;
                auto older = Editor::WorkspaceLinks::rewriting(text, file, operation.files, operation.relocation.old,
                                                               operation.relocation.new_, operation.root,
                                                               operation.relocation);
                text = older.text;
                preceding.append(std::move(older));
                receipts.append(Editor::LinkMaintenanceReceipt{operation.id, file.url.path()});
            }
        }
        rewrite = Editor::WorkspaceLinks::rewriting(text, moved, files, from, to, root, relocation);
        rewrite.preceding = std::move(preceding);
    }

    // Journaled, uncommitted, before anything moves. The moved note stays
    // listed as pending until the move commits: a crash after the move but
    // before its new text is written leaves a note whose own links must still
    // be adjusted for its new place, which the pass then does.
    const QList<Editor::PendingLinkRelocation> previous = m_pendingLinkRelocations;
    m_pendingLinkRelocations.append(Editor::PendingLinkRelocation::make(root, relocation, files, std::nullopt, false));
    if (primaryContents)
        receipts.append(Editor::LinkMaintenanceReceipt{m_pendingLinkRelocations.last().id, moved.url.path()});
    if (auto persisted = persistLinkJournal(); !persisted) {
        m_pendingLinkRelocations = previous;
        return std::unexpected(persisted.error());
    }
    KELVO_CRASH_PROBE("move.journaled");
    ++m_linkMaintenanceRevision;
    const Editor::WorkspaceOrder order = m_workspace->order();
    const QSet<QString> expanded = m_workspace->expanded();
    const std::optional<Platform::FileURL> selection = m_workspace->selection();

    QStringList messages;
    const auto undoJournal = [&] {
        m_pendingLinkRelocations = previous;
        m_referenceUpdateRecovery.remove(target.path());
        if (auto persisted = persistLinkJournal(); !persisted)
            messages.append(persisted.error().localizedDescription());
    };
    const auto fail = [&](const MarkdownFileError& error) -> std::unexpected<MarkdownFileError> {
        updatePendingReferenceCount();
        if (messages.isEmpty())
            return std::unexpected(error);
        return std::unexpected(
            MarkdownFileError::withMessage(error.localizedDescription() + u' ' + messages.join(u' ')));
    };
    const auto undoMove = [&](const MarkdownFileError& error) {
        if (oldBytes) {
            // Whatever reached the new place goes back to the old bytes.
            const auto current = Editor::MarkdownFile(target).readData(false);
            if (current && *current != *oldBytes) {
                const auto restored = Editor::ICloudDrive::contains(target)
                                          ? Editor::ICloudDrive::coordinatedWrite(*oldBytes, target)
                                          : Editor::MarkdownFile::replace(*oldBytes, target);
                if (!restored)
                    messages.append(restored.error().localizedDescription());
            }
        }
        if (rollback) {
            if (auto back = rollback(); !back)
                messages.append(back.error().localizedDescription());
            else
                m_workspace->restoreOperationState(order, expanded, selection);
        }
        // A failed undo keeps the relocation journaled, for the next binding
        // or pass to settle.
        if (messages.isEmpty())
            undoJournal();
        return fail(error);
    };

    // Always with a text: the moved note's own receipt is among those the
    // checkpoint carries, so a pass after a crash knows by digest whether
    // the new text landed and never adjusts its links twice.
    std::optional<Editor::ReferenceUpdateCheckpoint> checkpoint;
    if (oldBytes) {
        const QByteArray newBytes = Editor::MarkdownFile::encode(rewrite.text, *oldBytes);
        checkpoint = Editor::ReferenceUpdateCheckpoint::make(target, *oldBytes, newBytes, receipts, false);
        if (auto appended = appendLinkCheckpoint(*checkpoint); !appended) {
            undoJournal();
            return fail(appended.error());
        }
        KELVO_CRASH_PROBE("move.checkpointed");
        m_referenceUpdateRecovery.insert(target.path(), *checkpoint);
    }

    if (auto relocated = relocate ? relocate() : std::expected<void, MarkdownFileError>(); !relocated) {
        undoJournal();
        return fail(relocated.error());
    }
    KELVO_CRASH_PROBE("move.relocated");

    if (primaryContents) {
        m_workspace->noteWrittenHere(target);
        if (auto written = m_environment.writeStep(Editor::MarkdownFile(target), rewrite.text, std::nullopt); !written)
            return undoMove(written.error());
        KELVO_CRASH_PROBE("move.written");
    }

    m_pendingLinkRelocations.last().committed = true;
    acknowledgeLinkReceipts(receipts);
    if (auto persisted = persistLinkJournal(); !persisted)
        return undoMove(persisted.error());
    KELVO_CRASH_PROBE("move.committed");

    if (checkpoint) {
        checkpoint->completed = true;
        // A failure here goes unreported: the next pass knows the finished
        // rewrite by its digest.
        (void)appendLinkCheckpoint(*checkpoint);
        KELVO_CRASH_PROBE("move.completed");
        m_referenceUpdateRecovery.remove(target.path());
    }
    updatePendingReferenceCount();
    scheduleLinkMaintenance(observationDebounce);
    return rewrite;
}

} // namespace Kelvo
