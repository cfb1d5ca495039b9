#pragma once

#include "Kelvo/State/Reporting.h"
#include "Kelvo/Storage/StorageError.h"

#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>

#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Editor {
class FolderChooser;
class Workspace;
} // namespace Editor

namespace Platform {
class UserDefaults;
} // namespace Platform

namespace Kelvo {

class DocumentsController;
class OpenDocument;
class StatusLine;

// Where the notes are kept: iCloud Drive or a folder on this computer,
// switching between them, copying a workspace from one to the other, and
// opening a note once iCloud has downloaded it.
class StorageController {
public:
    // What the controller reads and calls; the composition root makes it.
    struct Parts {
        Editor::Workspace& workspace;
        StatusLine& statusLine;
        Platform::Scheduler& scheduler;
        // Where the last local folder is remembered.
        Platform::UserDefaults& defaults;
        std::function<Editor::FolderChooser&()> chooser;
        Reporting report;
        std::function<void(const Platform::FileURL&)> openWorkspace;
        std::function<OpenDocument*(const Platform::FileURL&, bool select)> open;
    };

    // Needs: the documents (all closed before the workspace changes place).
    StorageController(Parts parts, DocumentsController& documents);

    // --- iCloud storage ---
    bool isWorkspaceInICloud() const;
    void openICloudVault();
    // Copies the open folder into iCloud Drive off the main thread and opens the copy.
    void copyWorkspaceToICloud();
    // Starts the download of a note and opens it once it has arrived.
    void openWhenDownloaded(const Platform::FileURL& url, bool select);
    // Standardized paths of the notes being waited for.
    const QSet<QString>& pendingDownloads() const { return m_pendingDownloads; }

    // --- Local storage folder ---
    std::optional<Platform::FileURL> lastLocalFolder() const;
    void rememberLocalFolder();
    Platform::FileURL localVault() const;
    void useLocalStorage();
    void chooseLocalFolder();
    void useICloudStorage();
    // Downloads the iCloud workspace, copies it to a chosen local folder off
    // the main thread and opens the copy.
    void copyWorkspaceToLocal();
    // Copies started and not yet applied on the main thread.
    int copiesRunning() const { return m_copiesRunning; }

    // One check of a waited-for note every interval, at most `limit` checks.
    struct DownloadWait {
        double interval = 0.25; // seconds
        int limit = 480;
    };
    const DownloadWait& downloadWait() const { return m_downloadWait; }
    void setDownloadWait(DownloadWait wait) { m_downloadWait = wait; }
    // Polls for every item below the folder to be downloaded; blocks its
    // thread (never the main one).
    struct DownloadPolling {
        double interval = 0.5; // seconds
        int limit = 240;
    };
    void setDownloadPolling(DownloadPolling polling) { m_downloadPolling = polling; }

private:
    // Polls for every item below the folder to be downloaded; blocks its
    // thread (never the main one).
    static std::expected<void, StorageError> downloadAll(const Platform::FileURL& folder,
                                                         const DownloadPolling& polling);

    // A folder the user picks on this Mac; one in iCloud Drive is refused
    // with an alert. None when cancelled or refused.
    std::optional<Platform::FileURL> chooseFolderOnThisMac(const std::optional<Platform::FileURL>& start,
                                                           const QString& prompt, const QString& message);
    void checkDownload(const QString& key, const Platform::FileURL& url, bool select, int checks);
    // Runs the copy on the thread pool; `finish` gets its result on the main
    // thread unless the controller is gone by then.
    void copyInBackground(std::function<std::expected<void, StorageError>()> copy,
                          std::function<void(const std::expected<void, StorageError>&)> finish);

    Parts m_parts;
    DocumentsController& m_documents;
    // Work finished elsewhere gets nothing once the controller is gone.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    QSet<QString> m_pendingDownloads;
    std::map<QString, Platform::Cancellable> m_downloadChecks;
    int m_copiesRunning = 0;
    DownloadWait m_downloadWait;
    DownloadPolling m_downloadPolling;
};

} // namespace Kelvo
