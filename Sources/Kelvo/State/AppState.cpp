#include "Kelvo/State/AppState.h"

#include "Kelvo/Panels/DocumentIndex.h"

#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>

namespace Kelvo {

AppState::DocumentObservation::~DocumentObservation()
{
    for (const auto& connection : connections)
        QObject::disconnect(connection);
}

AppState::AppState(std::shared_ptr<Editor::EditorSettings> settings, std::shared_ptr<Editor::ThemeLibrary> themes,
                   bool restoresSession, Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_scheduler(m_environment.scheduler ? m_environment.scheduler : Platform::mainScheduler())
    , m_defaults(m_environment.defaults ? m_environment.defaults : Platform::UserDefaults::standard())
{
    // The owned models, in the order the rest of the application expects.
    m_latexCache = std::make_unique<KelvoMath::LaTeXCache>(512);
    m_index = new DocumentIndex(this);
    m_graphPositions = std::make_shared<Editor::GraphPositionCache>();
    m_graph = new Editor::GraphLayoutModel(m_graphPositions, nullptr, m_scheduler, Platform::ScreenDisplayClock::factory(),
                                           this);
    m_reveals = new MarkdownEngine::EditorReveals(this);
    m_writer = std::make_unique<NoteWriter>(
        m_environment.perform ? m_environment.perform : NoteWriter::standardPerform(m_environment.writeStep));
    m_linkMaintenanceWorker = std::make_unique<Editor::LinkMaintenanceWorker>();

    m_settings = settings ? std::move(settings) : std::make_shared<Editor::EditorSettings>(m_defaults);
    m_workspace = new Editor::Workspace(m_scheduler, std::nullopt, this);
    m_themes = themes ? std::move(themes) : std::make_shared<Editor::ThemeLibrary>(m_defaults);
    m_assets = std::make_unique<Editor::AssetStore>();
    m_persistsSession = restoresSession;
    m_session = restoresSession ? Editor::WorkspaceSession::load() : Editor::WorkspaceSession::empty();
    m_actions.state = this;

    const bool dark = m_environment.darkAppearance.value_or(qGuiApp ? Platform::isDarkAppearance() : false);
    if (restoresSession) {
        m_themes->selectDefault(dark);
        restoreSession();
    }
    observeModels();
    m_index->use(m_workspace);
    startSyncMonitoring();
    useLinkMaintenance();
}

AppState::~AppState()
{
    // Releases only: nothing is saved, delayed work finds the object gone.
    m_documentObservers.clear();
    for (const auto& connection : m_observers)
        disconnect(connection);
}

void AppState::observeModels()
{
    const QPointer<AppState> weak(this);
    const auto forwardLater = [weak] {
        Platform::MainQueue::async(weak.data(), [weak] {
            if (weak)
                emit weak->aboutToChange();
        });
    };
    for (const auto signal : {&Editor::Workspace::rootChanged, &Editor::Workspace::treeChanged,
                              &Editor::Workspace::notesChanged, &Editor::Workspace::selectionChanged,
                              &Editor::Workspace::expandedChanged, &Editor::Workspace::cloudStatesChanged})
        m_observers << connect(m_workspace, signal, this, forwardLater);
    m_observers << connect(m_themes.get(), &Editor::ThemeLibrary::changed, this, forwardLater);
    m_observers << connect(m_themes.get(), &Editor::ThemeLibrary::themesChanged, this, forwardLater);
    m_observers << connect(m_settings.get(), &Editor::EditorSettings::willChange, this, forwardLater);

    // A burst of workspace changes gives one reaction 0.6 s after the last.
    const auto workspaceBurst = [this, weak] {
        m_workspaceReaction = m_scheduler->schedule(Platform::Scheduler::seconds(observationDebounce), [weak] {
            if (weak)
                weak->scheduleSessionSave();
            if (weak)
                weak->useLinkMaintenance();
            if (weak)
                weak->scheduleLinkMaintenance(observationDebounce);
        });
    };
    for (const auto signal : {&Editor::Workspace::rootChanged, &Editor::Workspace::treeChanged,
                              &Editor::Workspace::notesChanged, &Editor::Workspace::selectionChanged,
                              &Editor::Workspace::expandedChanged})
        m_observers << connect(m_workspace, signal, this, workspaceBurst);

    // A burst of settings changes gives one write of the user defaults.
    m_observers << connect(m_settings.get(), &Editor::EditorSettings::willChange, this, [this, weak] {
        m_autosaveTimer = m_scheduler->schedule(Platform::Scheduler::seconds(observationDebounce), [weak] {
            if (weak)
                weak->settings().persist();
            if (weak)
                weak->scheduleSessionSave();
        });
    });
}

// --- The least of the workspace side the note road needs ---

void AppState::scheduleSessionSave()
{
    if (!m_persistsSession)
        return;
    const QPointer<AppState> weak(this);
    m_sessionSave = m_scheduler->schedule(Platform::Scheduler::seconds(sessionSaveDelay), [weak] {
        if (!weak)
            return;
        weak->captureSession();
    });
}

void AppState::captureSession()
{
    if (!m_persistsSession)
        return;
    m_sessionSave.cancel();
    auto& session = m_session;
    session.rootPath = m_workspace->root() ? std::optional(m_workspace->root()->standardized().path()) : std::nullopt;
    session.openPaths.clear();
    for (const auto* document : m_documents) {
        session.openPaths << document->url().standardized().path();
        session.remember(document->caret(), document->url());
    }
    session.selectedPath =
        m_workspace->selection() ? std::optional(m_workspace->selection()->standardized().path()) : std::nullopt;
    session.expandedPaths = QStringList(m_workspace->expanded().begin(), m_workspace->expanded().end());
    if (const auto* active = activeDocument())
        session.lastOpenedPath = active->url().standardized().path();
    session.save();
}

void AppState::restoreSession()
{
    if (!m_session.rootPath || !QDir(*m_session.rootPath).exists())
        return;
    m_workspace->open(Platform::FileURL::fromPath(*m_session.rootPath));
    m_workspace->restoreExpanded(QSet<QString>(m_session.expandedPaths.begin(), m_session.expandedPaths.end()));
    if (m_session.selectedPath)
        m_workspace->select(Platform::FileURL::fromPath(*m_session.selectedPath));
}

void AppState::hideGraph()
{
    if (m_graphVisible)
        setGraphVisibleField(false);
}

void AppState::startSyncMonitoring()
{
    const QPointer<AppState> weak(this);
    m_syncTimer = m_scheduler->scheduleRepeating(Platform::Scheduler::seconds(syncInterval), [weak] {
        if (weak)
            weak->syncWithDisk();
    });
}

void AppState::syncWithDisk()
{
    for (OpenDocument* document : QList<OpenDocument*>(m_documents)) {
        if (m_pendingWrites.contains(document->id()))
            continue; // the write's own outcome tells what happened
        const auto date = document->file().modificationDate();
        if (!date || date == document->diskDate())
            continue;
        const auto change = unseenDiskChange(*document, std::nullopt);
        if (!change || !*change)
            continue;
        if (!document->isDirty())
            document->applyDiskContents((*change)->otherText, date);
        else
            raiseConflict(**change);
    }
}

void AppState::scheduleLinkMaintenance(double)
{
    // No relocation is ever pending until note operations record them.
}

void AppState::useLinkMaintenance()
{
    // Binding link maintenance to a root comes with the note operations.
}

std::expected<std::optional<SyncConflict>, Editor::MarkdownFileError>
AppState::unseenDiskChange(const OpenDocument& document, const std::optional<QString>& besides) const
{
    const auto date = document.file().modificationDate();
    if (!date || date == document.diskDate())
        return std::nullopt;
    const auto read = document.file().read(true);
    if (!read) {
        if (read.error().code == Editor::MarkdownFileError::Code::missing)
            return std::nullopt; // deleted meanwhile: the save writes it again
        return std::unexpected(Editor::MarkdownFileError::notWritable(NoteWriter::unreadableChangeMessage(document.url())));
    }
    if (*read == document.savedText() || *read == textOnTheWay(document) || *read == besides)
        return std::nullopt;
    SyncConflict conflict;
    conflict.url = document.url();
    conflict.name = document.title();
    conflict.otherText = *read;
    return conflict;
}

void AppState::raiseConflict(SyncConflict conflict)
{
    if (!m_syncConflict)
        setSyncConflict(std::move(conflict));
}

} // namespace Kelvo
