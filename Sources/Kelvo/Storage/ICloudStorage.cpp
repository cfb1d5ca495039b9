// iCloud storage: switching to the iCloud Drive notes folder, copying the
// open folder there, and opening a note once it has been downloaded.
#include "Kelvo/Storage/StorageController.h"

#include "Kelvo/State/OpenDocument.h"
#include "Kelvo/State/StatusLine.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Storage/PlaceNames.h"
#include "Kelvo/Storage/StorageFolders.h"

#include <Editor/Localized.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Settings/DefaultFolder.h>
#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QFileInfo>

namespace Kelvo {

namespace {

// Linux has no iCloud Drive to turn on: the design's advice ("turn it on
// in System Settings") would send the user looking for nothing.
AppAlert iCloudDriveIsOff()
{
    return AppAlert(localizedText(QStringLiteral("iCloud Drive Isn’t Available")),
                    localizedText(QStringLiteral(
                        "iCloud Drive isn’t available on Linux: notes stay in folders on this computer.")));
}

} // namespace

bool StorageController::isWorkspaceInICloud() const
{
    return m_parts.workspace.isInICloud();
}

// The steps run from the least to the most disruptive: availability, the folder, closing the
// documents, then the switch. Each one that fails ends the method with the current workspace still
// open.
void StorageController::openICloudVault()
{
    if (!Editor::ICloudDrive::isAvailable()) {
        m_parts.report.alert(iCloudDriveIsOff());
        return;
    }
    const Platform::FileURL vault = Editor::ICloudDrive::defaultVault();
    // Made before the documents are closed, so a folder that cannot be created leaves them open.
    if (auto made = makeFolder(vault); !made) {
        m_parts.report.fileError(Editor::MarkdownFileError::fromSystem(made.error()), couldNotCompleteFileOperation);
        return;
    }
    if (!m_documents.closeAll())
        return; // the failed save has reported itself
    m_parts.openWorkspace(vault);
    m_parts.statusLine.setMessage(localizedText(QStringLiteral("Notes in this folder sync with iCloud.")));
}

// Applies only to an open folder outside iCloud. That folder stays the workspace while the copy
// runs; the copy takes its place only after succeeding.
void StorageController::copyWorkspaceToICloud()
{
    if (!m_parts.workspace.root() || m_parts.workspace.isInICloud())
        return;
    if (!Editor::ICloudDrive::isAvailable()) {
        m_parts.report.alert(iCloudDriveIsOff());
        return;
    }
    // Closing saves the notes, so the copy that follows reads their latest text from disk. A
    // failed save ends the method before anything is copied.
    if (!m_documents.closeAll())
        return;
    // A copy, not a reference: the pool thread uses it later, when the workspace may already have
    // another root.
    const Platform::FileURL root = *m_parts.workspace.root();
    const Platform::FileURL drive = Editor::ICloudDrive::driveURL();
    Platform::FileURL destination = drive.appending(root.lastPathComponent());
    // A taken name gets a number from 2 up: with "Notes" and "Notes 2" present the copy becomes
    // "Notes 3". A link with a missing target counts as taken too.
    for (int number = 2; QFileInfo::exists(destination.path()) || QFileInfo(destination.path()).isSymLink(); ++number)
        destination = drive.appending(root.lastPathComponent() + u' ' + QString::number(number));
    m_parts.statusLine.setMessage(localizedText(QStringLiteral("Copying to iCloud Drive…")));
    const std::weak_ptr<char> weak = m_alive;
    copyInBackground(
        [root, destination]() -> std::expected<void, StorageError> {
            // Hidden items (the sidebar order) and links come along; nothing
            // that appeared at the destination meanwhile is replaced.
            if (auto copied = Platform::FileSystem::copyWithoutReplacing(root, destination); !copied)
                return std::unexpected(StorageError::fromSystem(copied.error()));
            return {};
        },
        [weak, self = this, destination](const std::expected<void, StorageError>& result) {
            if (weak.expired())
                return;
            if (!result) {
                self->m_parts.report.failure(result.error().localizedDescription(), couldNotCompleteFileOperation);
                return;
            }
            self->m_parts.openWorkspace(destination);
            self->m_parts.statusLine.setMessage(
                localizedText(QStringLiteral("Copied to iCloud Drive. The original folder is unchanged.")));
        });
}

// Returns at once; the note is opened later, by checkDownload. The key is the standardized path,
// so two spellings of one path share a single wait.
void StorageController::openWhenDownloaded(const Platform::FileURL& url, bool select)
{
    const QString key = url.standardized().path();
    Editor::ICloudDrive::startDownloading(url);
    m_parts.statusLine.setMessage(localizedText(QStringLiteral("Downloading “%@” from iCloud…"),
                                                  {url.deletingPathExtension().lastPathComponent()}));
    // The note is selected right away, before its content has arrived.
    if (select)
        m_parts.workspace.select(url);
    // A repeated request has by now renewed the message and the selection, but it starts no second
    // chain of checks. The running one keeps the `select` value and the count it began with.
    if (m_pendingDownloads.contains(key))
        return; // its waiting check opens it
    // Must come before the first check, which does nothing for a key missing from the set.
    m_pendingDownloads.insert(key);
    checkDownload(key, url, select, 0);
}

// Schedules one check, which schedules the next while the note is still on its way. `checks`
// counts those already done. With the defaults of 0.25 seconds and 480, the check that starts with
// 479 finds 480 < 480 false and gives up after about 120 seconds.
void StorageController::checkDownload(const QString& key, const Platform::FileURL& url, bool select, int checks)
{
    const std::weak_ptr<char> weak = m_alive;
    // One slot for each note: scheduling again replaces the handle of the check that has just run.
    m_downloadChecks[key] = m_parts.scheduler.schedule(
        Platform::Scheduler::seconds(m_downloadWait.interval), [weak, self = this, key, url, select, checks] {
            // The token is tested first because `self` may only be touched while the controller
            // exists. Taking the key out of the set is enough to end a wait.
            if (weak.expired() || !self->m_pendingDownloads.contains(key))
                return;
            const auto state = Editor::ICloudDrive::state(url);
            // Just these two states keep the wait going; any other one opens the note.
            if (state == Editor::CloudItemState::notDownloaded || state == Editor::CloudItemState::downloading) {
                if (checks + 1 < self->m_downloadWait.limit) {
                    self->checkDownload(key, url, select, checks + 1);
                    return;
                }
                self->m_pendingDownloads.remove(key);
                self->m_parts.report.alert(AppAlert(localizedText(QStringLiteral("Could Not Open Document")),
                                        localizedText(QStringLiteral("This note is still downloading from iCloud."))));
                return;
            }
            // Removed before the note is opened, so a new openWhenDownloaded for it, even from
            // inside that call, starts a wait of its own.
            self->m_pendingDownloads.remove(key);
            self->m_parts.workspace.refreshCloudStates();
            self->m_parts.open(url, select);
        });
}

} // namespace Kelvo
