// iCloud storage: switching to the iCloud Drive notes folder, copying the
// open folder there, and opening a note once it has been downloaded.
#include "Kelvo/State/AppState.h"

#include "Kelvo/Storage/PlaceNames.h"
#include "Kelvo/Storage/StorageFolders.h"

#include <Editor/Localized.h>
#include <Editor/Model/ICloudDrive.h>

#include <QtCore/QFileInfo>

namespace Kelvo {

namespace {

const QString couldNotComplete = QStringLiteral("Could Not Complete File Operation");

AppAlert iCloudDriveIsOff()
{
    return AppAlert(localizedText(QStringLiteral("iCloud Drive Is Off")),
                    localizedText(QStringLiteral("Turn on iCloud Drive in System Settings ▸ Apple Account ▸ iCloud, then try again.")));
}

} // namespace

bool AppState::isWorkspaceInICloud() const { return m_workspace->isInICloud(); }

void AppState::openICloudVault()
{
    if (!Editor::ICloudDrive::isAvailable()) {
        setAlert(iCloudDriveIsOff());
        return;
    }
    const Platform::FileURL vault = Editor::ICloudDrive::defaultVault();
    if (auto made = makeFolder(vault); !made) {
        reportFileError(Editor::MarkdownFileError::fromSystem(made.error()), couldNotComplete);
        return;
    }
    if (!closeAll())
        return; // the failed save has reported itself
    openWorkspace(vault);
    setStatusMessage(localizedText(QStringLiteral("Notes in this folder sync with iCloud.")));
}

void AppState::copyWorkspaceToICloud()
{
    if (!m_workspace->root() || m_workspace->isInICloud())
        return;
    if (!Editor::ICloudDrive::isAvailable()) {
        setAlert(iCloudDriveIsOff());
        return;
    }
    if (!closeAll())
        return;
    const Platform::FileURL root = *m_workspace->root();
    const Platform::FileURL drive = Editor::ICloudDrive::driveURL();
    Platform::FileURL destination = drive.appending(root.lastPathComponent());
    for (int number = 2; QFileInfo::exists(destination.path()) || QFileInfo(destination.path()).isSymLink(); ++number)
        destination = drive.appending(root.lastPathComponent() + u' ' + QString::number(number));
    setStatusMessage(localizedText(QStringLiteral("Copying to iCloud Drive…")));
    const QPointer<AppState> weak(this);
    copyInBackground(
        [root, destination]() -> std::expected<void, StorageError> {
            // Hidden items (the sidebar order) and links come along; nothing
            // that appeared at the destination meanwhile is replaced.
            if (auto copied = Platform::FileSystem::copyWithoutReplacing(root, destination); !copied)
                return std::unexpected(StorageError::fromSystem(copied.error()));
            return {};
        },
        [weak, destination](const std::expected<void, StorageError>& result) {
            if (!weak)
                return;
            if (!result) {
                weak->reportFailure(result.error().localizedDescription(), couldNotComplete);
                return;
            }
            weak->openWorkspace(destination);
            weak->setStatusMessage(localizedText(QStringLiteral("Copied to iCloud Drive. The original folder is unchanged.")));
        });
}

void AppState::openWhenDownloaded(const Platform::FileURL& url, bool select)
{
    const QString key = url.standardized().path();
    Editor::ICloudDrive::startDownloading(url);
    setStatusMessage(localizedText(QStringLiteral("Downloading “%@” from iCloud…"), {url.deletingPathExtension().lastPathComponent()}));
    if (select)
        m_workspace->select(url);
    if (m_pendingDownloads.contains(key))
        return; // its waiting check opens it
    m_pendingDownloads.insert(key);
    checkDownload(key, url, select, 0);
}

void AppState::checkDownload(const QString& key, const Platform::FileURL& url, bool select, int checks)
{
    const QPointer<AppState> weak(this);
    m_downloadChecks[key] =
        m_scheduler->schedule(Platform::Scheduler::seconds(downloadWait.interval), [weak, key, url, select, checks] {
            if (!weak || !weak->m_pendingDownloads.contains(key))
                return;
            const auto state = Editor::ICloudDrive::state(url);
            if (state == Editor::CloudItemState::notDownloaded || state == Editor::CloudItemState::downloading) {
                if (checks + 1 < weak->downloadWait.limit) {
                    weak->checkDownload(key, url, select, checks + 1);
                    return;
                }
                weak->m_pendingDownloads.remove(key);
                weak->setAlert(AppAlert(localizedText(QStringLiteral("Could Not Open Document")),
                                        localizedText(QStringLiteral("This note is still downloading from iCloud."))));
                return;
            }
            weak->m_pendingDownloads.remove(key);
            weak->workspace().refreshCloudStates();
            weak->open(url, select);
        });
}

} // namespace Kelvo
