#pragma once

#include "Kelvo/State/Reporting.h"
#include "Kelvo/State/SyncConflict.h"

#include <Editor/Model/MarkdownFile.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QMetaObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace Editor {
class FolderSearchModel;
class Workspace;
} // namespace Editor

namespace Kelvo {

class DocumentsController;
class LinkMaintenanceController;
class OpenDocument;
class OpenDocuments;
class PendingSyncConflict;
class StatusLine;

// Keeping the open notes in step with the disk: the periodic check, reloading
// a clean note changed elsewhere, finding iCloud's conflict versions, and
// carrying out the user's answer to a conflict. Nothing here writes while a
// conflict is pending.
class DiskSyncController {
public:
    // What the controller reads and calls; the composition root makes it.
    struct Parts {
        Editor::Workspace& workspace;
        const OpenDocuments& openDocuments;
        PendingSyncConflict& pendingConflict;
        Editor::FolderSearchModel& folderSearch;
        StatusLine& statusLine;
        Platform::Scheduler& scheduler;
        Reporting report;
        // Whether the active editor holds an input method's marked text.
        std::function<bool()> isComposing;
        // A note's text was reloaded from the disk.
        std::function<void()> countOtherNoteSaved;
    };

    // Needs: the documents (what is on its way, reloading an editor, saving
    // after an answer) and link maintenance (a pass after a reload).
    DiskSyncController(Parts parts, DocumentsController& documents, LinkMaintenanceController& linkMaintenance);
    ~DiskSyncController();

    // A check every `AppState::syncInterval` and whenever the application
    // becomes active.
    void startMonitoring();
    void synchronizeWithDisk();
    // The same after a fresh iCloud state sweep; `done` runs after the checks.
    void synchronizeWithDiskNow(std::function<void()> done = {});
    // A change on disk the document has not seen: none when the file is
    // unchanged, gone, or holds a text we know (saved, on its way, or
    // `besides`). A changed file that cannot be read is an error: nothing
    // may be written over it.
    std::expected<std::optional<SyncConflict>, Editor::MarkdownFileError>
    unseenDiskChange(const OpenDocument& document, const std::optional<QString>& besides) const;
    void resolve(const SyncConflict& conflict, SyncResolution resolution);
    // Publishes the conflict unless one is pending already: the user answers
    // one at a time.
    void raiseConflict(SyncConflict conflict);
    // What an interrupted save left beside a note being shown: a copy of the
    // note goes; other text is offered beside the note (the sheet), or,
    // when it cannot be read or a conflict is pending, named in the status
    // line and kept where it is.
    void offerLeftoverWrites(const OpenDocument& document);
    // Standardized paths whose iCloud conflict the user postponed for this run.
    const QSet<QString>& deferredConflicts() const { return m_deferredConflicts; }

private:
    void reloadOpenDocumentsChangedOnDisk();
    void detectICloudConflicts();

    // Keep Both's copy of the other version, beside the note under a new name.
    std::expected<void, Editor::MarkdownFileError> saveCopy(const SyncConflict& conflict, const QString& nameFormat);
    void resolveEditedBothPlaces(const SyncConflict& conflict, OpenDocument* document, SyncResolution resolution);
    void resolveICloudVersions(const SyncConflict& conflict, OpenDocument* document, SyncResolution resolution);
    void resolveInterruptedSave(const SyncConflict& conflict, OpenDocument* document, SyncResolution resolution);
    void reportAndRescan(const Editor::MarkdownFileError& error);

    Parts m_parts;
    DocumentsController& m_documents;
    LinkMaintenanceController& m_linkMaintenance;
    QSet<QString> m_deferredConflicts;
    Platform::Cancellable m_syncTimer;
    // Work finished elsewhere gets nothing once the controller is gone.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    QMetaObject::Connection m_activationObserver;
};

} // namespace Kelvo
