// The local storage folder: back from iCloud Drive to a folder on this
// computer, choosing one, and copying an iCloud workspace here.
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

#include <Platform/Core/BackgroundPool.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QPointer>

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <chrono>
#include <thread>

namespace Kelvo {

namespace {

// Under this key the defaults hold a plain path. Renaming it would lose the folder users have
// stored.
const QString lastLocalFolderKey = QStringLiteral("KelvoLastLocalFolder");

// Only a starting point for the folder choosers; nothing is stored there unless the user picks it.
std::optional<Platform::FileURL> documentsFolder()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (folders.isEmpty())
        return std::nullopt;
    return Platform::FileURL::fromPath(folders.first());
}

// Follows links, so a link to a folder passes, while a missing path or a plain file does not.
bool isFolder(const Platform::FileURL& url)
{
    return QFileInfo(url.path()).isDir();
}

// True also for a link whose target is gone, which exists() alone would miss; the name is then
// taken when a copy looks for a free one.
bool exists(const Platform::FileURL& url)
{
    return QFileInfo::exists(url.path()) || QFileInfo(url.path()).isSymLink();
}

// The same two states that keep checkDownload waiting. An item in any other state counts as ready
// to copy.
bool waitsForDownload(const Platform::FileURL& url)
{
    const auto state = Editor::ICloudDrive::state(url);
    return state == Editor::CloudItemState::notDownloaded || state == Editor::CloudItemState::downloading;
}

} // namespace

// The documents and several of the parts are held by reference, so they must outlive the
// controller.
StorageController::StorageController(Parts parts, DocumentsController& documents)
    : m_parts(std::move(parts))
    , m_documents(documents)
{
}

// To be called on the main thread: the counter has no lock and is changed only there, once before
// the work starts and once when its result arrives.
void StorageController::copyInBackground(std::function<std::expected<void, StorageError>()> copy,
                                         std::function<void(const std::expected<void, StorageError>&)> finish)
{
    ++m_copiesRunning;
    const std::weak_ptr<char> weak = m_alive;
    // The pool thread touches no state: it only copies, then hands the
    // result back to the main thread, where a state that is gone gets nothing.
    Platform::Background::start([weak, self = this, copy = std::move(copy), finish = std::move(finish)] {
        const auto result = copy();
        // `self` is a bare pointer, valid only while the token lives. Testing it here and using it
        // in the same main-thread call is sound as long as the controller is also destroyed on
        // that thread.
        Platform::MainQueue::async([weak, self, result, finish] {
            if (weak.expired())
                return;
            // Lowered before `finish`, so a handler that asks copiesRunning() no longer counts its
            // own copy.
            --self->m_copiesRunning;
            finish(result);
        });
    });
}

// --- Local storage ---

std::optional<Platform::FileURL> StorageController::lastLocalFolder() const
{
    const auto path = m_parts.defaults.string(lastLocalFolderKey);
    if (!path || path->isEmpty())
        return std::nullopt;
    // The stored path is checked again at each call. A folder that has been removed, or sits on a
    // drive not mounted now, gives none, but its path stays stored and works again once the folder
    // is back.
    const auto folder = Platform::FileURL::fromPath(*path);
    if (!isFolder(folder))
        return std::nullopt;
    return folder;
}

// Does nothing without a workspace or with one in iCloud, so the folder remembered earlier
// survives. Callers can therefore call it around any switch without checking first.
void StorageController::rememberLocalFolder()
{
    const auto& root = m_parts.workspace.root();
    if (!root || Editor::ICloudDrive::contains(*root))
        return;
    m_parts.defaults.set(lastLocalFolderKey, root->path());
}

// Three choices in turn: the last local folder if it still exists, the stored default folder
// unless it lies in iCloud, then the standard one. The first needs no iCloud test because
// rememberLocalFolder stores no such folder.
Platform::FileURL StorageController::localVault() const
{
    if (const auto last = lastLocalFolder())
        return *last;
    const auto stored = Editor::DefaultFolder::stored(m_parts.defaults);
    if (stored && !Editor::ICloudDrive::contains(*stored))
        return *stored;
    return Editor::DefaultFolder::standard();
}

// A local workspace already open is left as it is; with no workspace at all the method goes on and
// opens one.
void StorageController::useLocalStorage()
{
    if (m_parts.workspace.root() && !m_parts.workspace.isInICloud())
        return;
    const Platform::FileURL folder = localVault();
    // The returned folder may not exist yet. Making it comes before closing the documents, so a
    // failure leaves them open.
    if (auto made = makeFolder(folder); !made) {
        m_parts.report.fileError(Editor::MarkdownFileError::fromSystem(made.error()), couldNotCompleteFileOperation);
        return;
    }
    if (!m_documents.closeAll())
        return;
    m_parts.openWorkspace(folder);
    // Reads the workspace's root, so it has to follow the switch.
    rememberLocalFolder();
    m_parts.statusLine.setMessage(localizedText(QStringLiteral("Notes in this folder are stored on this Mac only.")));
}

std::optional<Platform::FileURL> StorageController::chooseFolderOnThisMac(const std::optional<Platform::FileURL>& start,
                                                                          const QString& prompt, const QString& message)
{
    const auto chosen = m_parts.chooser().chooseFolderFrom(start, prompt, message);
    // Callers treat a refusal like a cancel, as the alert has already told the user why.
    if (chosen && Editor::ICloudDrive::contains(*chosen)) {
        m_parts.report.alert(AppAlert(
            localizedText(QStringLiteral("Choose a Folder on This Mac")),
            localizedText(QStringLiteral("That folder is in iCloud Drive. Pick one outside iCloud Drive to keep "
                                         "notes on this Mac only."))));
        return std::nullopt;
    }
    return chosen;
}

void StorageController::chooseLocalFolder()
{
    // When neither folder is known, the chooser gets no starting place.
    const auto start = lastLocalFolder() ? lastLocalFolder() : documentsFolder();
    const auto chosen
        = chooseFolderOnThisMac(start, localizedText(QStringLiteral("Use This Folder")),
                                localizedText(QStringLiteral("Choose a folder on this Mac to keep your notes in.")));
    if (!chosen)
        return;
    // Compared in standardized form, so picking the open folder under another spelling does not
    // close and reopen everything.
    if (m_parts.workspace.root() && m_parts.workspace.root()->standardized() == chosen->standardized())
        return;
    rememberLocalFolder(); // the folder being left, when it is local
    if (!m_documents.closeAll())
        return;
    m_parts.openWorkspace(*chosen);
    // Replaces the folder noted before closing, since the root is now the chosen one. Had closing
    // failed, the earlier folder would have stayed remembered.
    rememberLocalFolder();
    m_parts.statusLine.setMessage(localizedText(QStringLiteral("Notes in this folder are stored on this Mac only.")));
}

// Remembered while the local folder is still the root; after the switch it would be unknown, and
// useLocalStorage could not lead back to it.
void StorageController::useICloudStorage()
{
    rememberLocalFolder();
    openICloudVault();
}

// The reverse of copyWorkspaceToICloud, with two additions: the user picks the place, and files
// still in the cloud are downloaded first. The iCloud folder stays the workspace until the copy
// has succeeded.
void StorageController::copyWorkspaceToLocal()
{
    if (!m_parts.workspace.root() || !m_parts.workspace.isInICloud())
        return;
    const Platform::FileURL root = *m_parts.workspace.root();
    const auto chosen = chooseFolderOnThisMac(
        documentsFolder(), localizedText(QStringLiteral("Copy Here")),
        localizedText(QStringLiteral("Choose where on this Mac to keep a copy of “%@”."), {root.lastPathComponent()}));
    if (!chosen)
        return;
    // Only after a folder has been picked, so cancelling the chooser leaves the documents open.
    if (!m_documents.closeAll())
        return;
    Platform::FileURL target = chosen->appending(root.lastPathComponent());
    for (int number = 2; exists(target); ++number)
        target = chosen->appending(root.lastPathComponent() + u' ' + QString::number(number));
    m_parts.statusLine.setMessage(localizedText(QStringLiteral("Copying to this Mac…")));
    // Copied here because the pool thread may not read the member. A later setDownloadPolling
    // affects only copies started after it.
    const DownloadPolling polling = m_downloadPolling;
    const std::weak_ptr<char> weak = m_alive;
    copyInBackground(
        [root, target, polling]() -> std::expected<void, StorageError> {
            // Comes before the copy, so the files have their content when they are read. Running
            // out of time returns here, before anything is made at the target.
            if (auto downloaded = downloadAll(root, polling); !downloaded)
                return downloaded;
            // Never over anything that appeared at the target meanwhile.
            if (auto copied = Platform::FileSystem::copyWithoutReplacing(root, target); !copied)
                return std::unexpected(StorageError::fromSystem(copied.error()));
            return {};
        },
        [weak, self = this, target](const std::expected<void, StorageError>& result) {
            if (weak.expired())
                return;
            if (!result) {
                self->m_parts.report.failure(result.error().localizedDescription(), couldNotCompleteFileOperation);
                return;
            }
            self->m_parts.openWorkspace(target);
            self->rememberLocalFolder();
            self->m_parts.statusLine.setMessage(
                localizedText(QStringLiteral("Copied to this Mac. The iCloud folder is unchanged.")));
        });
}

// Static, so it cannot reach the controller's state from the pool thread. The folder is listed
// once and every waiting item is requested at the start; after that the list only shrinks, and
// items that appear later are not waited for.
std::expected<void, StorageError> StorageController::downloadAll(const Platform::FileURL& folder,
                                                                 const DownloadPolling& polling)
{
    // Every item, hidden ones included; links are listed, never followed.
    const auto pending = [&folder] {
        QList<Platform::FileURL> items;
        QDirIterator entries(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const auto item = Platform::FileURL::fromPath(entries.next());
            if (waitsForDownload(item))
                items.append(item);
        }
        return items;
    };
    QList<Platform::FileURL> items = pending();
    for (const auto& item : items)
        Editor::ICloudDrive::startDownloading(item);
    // With nothing to download the loop is skipped without a pause. Otherwise it sleeps, drops
    // what has arrived, and counts the poll only if something is left. With the defaults of 0.5
    // seconds and 240, an item still missing at the 240th poll ends the wait with an error after
    // about 120 seconds.
    for (int polls = 0; !items.isEmpty();) {
        std::this_thread::sleep_for(std::chrono::duration<double>(polling.interval));
        items.removeIf([](const Platform::FileURL& item) { return !waitsForDownload(item); });
        if (items.isEmpty())
            break;
        if (++polls >= polling.limit)
            return std::unexpected(StorageError::of(StorageError::Code::stillDownloading));
    }
    return {};
}

} // namespace Kelvo
