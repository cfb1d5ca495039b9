#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/Operations/LaunchArguments.h"
#include "Kelvo/State/ShellFallbacks.h"

#include <Editor/Localized.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace Kelvo {

// --- The session record ---

void AppState::scheduleSessionSave()
{
    if (!m_persistsSession)
        return;
    // A burst of requests gives one capture, a second after the last.
    const QPointer<AppState> weak(this);
    m_sessionSave = m_scheduler->schedule(Platform::Scheduler::seconds(sessionSaveDelay), [weak] {
        if (weak)
            weak->captureSession();
    });
}

void AppState::captureSession()
{
    m_sessionSave.cancel();
    const auto& root = m_workspace->root();
    updateSession([&](auto& session) { session.rootPath = root ? std::optional(root->path()) : std::nullopt; });
    updateSession([&](auto& session) {
        session.openPaths.clear();
        for (const OpenDocument* document : m_documents)
            session.openPaths << document->url().path();
    });
    const OpenDocument* active = activeDocument();
    updateSession(
        [&](auto& session) { session.selectedPath = active ? std::optional(active->url().path()) : std::nullopt; });
    updateSession([&](auto& session) {
        session.expandedPaths = QStringList(m_workspace->expanded().begin(), m_workspace->expanded().end());
    });
    updateSession([&](auto& session) {
        session.sidebarVisible = m_settings->showsSidebar();
        session.outlineVisible = m_settings->outlineVisible();
    });
    for (const OpenDocument* document : m_documents)
        updateSession([&](auto& session) { session.remember(document->caret(), document->url()); });
    if (m_persistsSession)
        m_session.save();
}

void AppState::removeRecent(const Platform::FileURL& note)
{
    updateSession([&](Editor::WorkspaceSession& session) { session.removeRecent(note); });
    if (m_persistsSession)
        m_session.save();
}

void AppState::clearRecents()
{
    updateSession([](Editor::WorkspaceSession& session) { session.clearRecents(); });
    if (m_persistsSession)
        m_session.save();
}

void AppState::restoreSessionFolder()
{
    if (!m_persistsSession || m_sessionFolderRestored)
        return;
    m_sessionFolderRestored = true;
    restoreSession();
    openDefaultFolderIfNeeded();
}

void AppState::restoreSession()
{
    if (!m_session.rootPath || !QFileInfo::exists(*m_session.rootPath))
        return;
    m_workspace->open(Platform::FileURL::fromPath(*m_session.rootPath));
    m_workspace->restoreExpanded(QSet<QString>(m_session.expandedPaths.begin(), m_session.expandedPaths.end()));
    if (m_session.selectedPath && QFileInfo::exists(*m_session.selectedPath))
        m_workspace->select(Platform::FileURL::fromPath(*m_session.selectedPath));
}

// --- Opening and closing folders ---

Editor::FolderChooser& AppState::chooser()
{
    if (!m_environment.chooser && ShellFallbacks::shared().makeChooser)
        m_environment.chooser = ShellFallbacks::shared().makeChooser();
    return *m_environment.chooser;
}

void AppState::openWorkspace(const Platform::FileURL& folder)
{
    m_workspace->open(folder);
    linkMaintenance().useLinkMaintenance();
    if (const auto& root = m_workspace->root()) {
        updateSession([&](auto& session) { session.rootPath = root->path(); });
        scheduleSessionSave();
    }
}

void AppState::openFolder()
{
    const auto chosen
        = chooser().chooseFolderFrom(m_workspace->root(), Editor::Localized::string(QStringLiteral("Open Folder")),
                                     Editor::Localized::string(QStringLiteral("Choose a folder of notes for Kelvo.")));
    if (chosen)
        m_workspace->open(*chosen);
    // Link maintenance follows the new root through the workspace observer.
    if (const auto& root = m_workspace->root()) {
        updateSession([&](auto& session) { session.rootPath = root->path(); });
        scheduleSessionSave();
    }
}

void AppState::openWithPanel()
{
    // Notes first; any other file may still be chosen.
    const QStringList filters{Editor::Localized::string(QStringLiteral("Text and HTML"))
                                  + QStringLiteral(" (*.md *.markdown *.mdown *.mkd *.txt *.text *.html *.htm)"),
                              Editor::Localized::string(QStringLiteral("All Files")) + QStringLiteral(" (*)")};
    if (const auto chosen = chooser().chooseFile(Editor::Localized::string(QStringLiteral("Open")), filters))
        open(*chosen, true);
}

void AppState::openDefaultFolder()
{
    (void)Editor::DefaultFolder::seedIfNeeded(*m_defaults);
    if (const auto folder = Editor::DefaultFolder::stored(*m_defaults))
        openWorkspace(*folder);
    else
        setStatusMessage(Editor::Localized::string(QStringLiteral("No Folder")));
}

void AppState::openDefaultFolderIfNeeded()
{
    if (m_workspace->root() || !m_documents.isEmpty())
        return;
    (void)Editor::DefaultFolder::seedIfNeeded(*m_defaults);
    if (const auto folder = Editor::DefaultFolder::stored(*m_defaults))
        openWorkspace(*folder);
}

void AppState::openAny(const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo item(path);
    if (path.isEmpty() || !item.exists()) {
        // Not localized, as the status line has always said it.
        setStatusMessage(QStringLiteral("No such file: ") + url.fileName());
        return;
    }
    const auto file = Platform::FileURL::fromPath(path);
    if (item.isDir())
        openWorkspace(file);
    else
        open(file, true);
}

void AppState::openLaunchArguments()
{
    openLaunchArguments(QCoreApplication::arguments().mid(1));
}

void AppState::openLaunchArguments(const QStringList& arguments)
{
    const auto items = LaunchArguments::existingItems(arguments, QDir::currentPath());
    QList<Platform::FileURL> notes;
    // Folders first, whatever their order: the last one named stays open.
    for (const auto& item : items) {
        if (QFileInfo(item.path()).isDir())
            openWorkspace(item);
        else
            notes << item;
    }
    if (notes.isEmpty())
        return;
    for (const auto& note : notes)
        open(note, false);
    open(notes.last(), true);
}

void AppState::closeFolder()
{
    if (!documentsController().closeAll())
        return;
    m_workspace->close();
    updateSession([](auto& session) { session = Editor::WorkspaceSession::empty(); });
    if (m_persistsSession)
        m_session.save();
}

} // namespace Kelvo
