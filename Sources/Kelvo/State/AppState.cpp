#include "Kelvo/State/AppState.h"

#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/URLCommands/URLCommandController.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/GraphModels/LocalGraphModel.h"
#include "Kelvo/Operations/BacklinksScanning.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/SideColumnModels/EditorSide.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"

#include <Editor/Localized.h>
#include <Editor/Model/MarkdownDrop.h>
#include <Editor/Model/NoteTemplate.h>

#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QMetaMethod>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>

namespace Kelvo {

namespace {

AppAlert unreadableSettingsAlert(const Platform::UserDefaults::UnreadableFile& unreadable)
{
    const QString name = Platform::FileURL(unreadable.path).lastPathComponent();
    const QString message
        = unreadable.keptAs
              ? Editor::Localized::string(
                  QStringLiteral("“%@” could not be read. %@ Kelvo started with the default "
                                 "settings and kept the file as “%@”."),
                  {name, unreadable.problem, Platform::FileURL(*unreadable.keptAs).lastPathComponent()})
              : Editor::Localized::string(QStringLiteral("“%@” could not be read. %@ Kelvo started with the default "
                                                         "settings and will not save settings until it is moved "
                                                         "away, so that nothing is written over it."),
                                          {name, unreadable.problem});
    return AppAlert(Editor::Localized::string(QStringLiteral("Kelvo Could Not Read Its Settings")), message);
}

} // namespace

AppState::AppState(std::shared_ptr<Editor::EditorSettings> settings, std::shared_ptr<Editor::ThemeLibrary> themes,
                   bool restoresSession, Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_scheduler(m_environment.scheduler ? m_environment.scheduler : Platform::mainScheduler())
    , m_defaults(m_environment.defaults ? m_environment.defaults : Platform::UserDefaults::standard())
{
    // The owned models, in the order the rest of the application expects.
    m_quickOpen = new QuickOpenModel(this);
    m_folderSearch = new Editor::FolderSearchModel(m_scheduler, this);
    m_latexCache = std::make_shared<KelvoMath::LaTeXCache>(512);
    m_index = new DocumentIndex(this);
    m_graphPositions = std::make_shared<Editor::GraphPositionCache>();
    m_graph = new Editor::GraphLayoutModel(m_graphPositions, nullptr, m_scheduler,
                                           Platform::ScreenDisplayClock::factory(), this);
    m_graphView = new GraphViewState(this);
    m_localGraph = new LocalGraphModel(this);
    m_reveals = new MarkdownEngine::EditorReveals(this);
    m_side = new EditorSide(this);
    m_backlinksScanner = m_side->scanner();
    m_wikiCompletion = new WikiCompletionModel(this);
    m_tagCompletion = new TagCompletionModel(this);
    m_slashMenu = new SlashMenuModel(this);
    m_templatePicker = new TemplatePickerModel(this);
    m_documentsController = std::make_unique<DocumentsController>(
        *this, DocumentsController::Environment{m_environment.writeStep, m_environment.perform,
                                                m_environment.chooseSaveLocation});
    m_find = std::make_unique<FindController>(*this);
    m_urlCommands = std::make_unique<URLCommandController>(*this, m_environment.writeStep);
    m_dailyNotes = std::make_unique<DailyNotesController>(*this, m_environment.now, m_environment.writeStep);
    m_storage = std::make_unique<StorageController>(*this);
    m_diskSync = std::make_unique<DiskSyncController>(*this);
    m_linkMaintenance = std::make_unique<LinkMaintenanceController>(*this, m_environment.writeStep);

    m_settings = settings ? std::move(settings) : std::make_shared<Editor::EditorSettings>(m_defaults);
    m_workspace = new Editor::Workspace(m_scheduler, std::nullopt, this);
    m_themes = themes ? std::move(themes) : std::make_shared<Editor::ThemeLibrary>(m_defaults);
    m_tags = new Editor::TagIndex(m_scheduler, {}, this);
    m_assets = std::make_unique<Editor::AssetStore>();
    m_persistsSession = restoresSession;
    m_session = restoresSession ? Editor::WorkspaceSession::load() : Editor::WorkspaceSession::empty();
    m_actions.state = this;

    const bool dark = m_environment.darkAppearance.value_or(qGuiApp ? Platform::isDarkAppearance() : false);
    if (restoresSession) {
        m_themes->selectDefault(dark);
        if (!m_environment.opensSessionFolderLater)
            restoreSessionFolder();
    }
    observeModels();
    installClosures();
    m_diskSync->startMonitoring();
    useLinkMaintenance();
    // Said once: the file is kept aside, so the next start finds none.
    if (const auto unreadable = m_defaults->takeUnreadableFile())
        setAlert(unreadableSettingsAlert(*unreadable));
}

AppState::~AppState()
{
    // Releases only: nothing is saved, delayed work finds the object gone.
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
                weak->folderSearch().refresh();
            if (weak)
                weak->quickOpen().refresh();
            if (weak)
                weak->useLinkMaintenance();
            if (weak)
                weak->scheduleLinkMaintenance(observationDebounce);
        });
    };
    for (const auto signal :
         {&Editor::Workspace::rootChanged, &Editor::Workspace::treeChanged, &Editor::Workspace::notesChanged,
          &Editor::Workspace::selectionChanged, &Editor::Workspace::expandedChanged})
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

void AppState::installClosures()
{
    const QPointer<AppState> weak(this);
    Editor::MarkdownDrop::setOpenFiles([weak](const QList<QUrl>& urls) {
        for (const QUrl& url : urls)
            if (weak)
                weak->openAny(url);
    });
    // The side column reveals headings in the live editor, opening the
    // note it describes first when another one is shown.
    m_side->proxy = &m_editor;
    m_side->reveals = m_reveals;
    m_side->openLinked = [weak](const Platform::FileURL& url, std::optional<int>) -> OpenDocument* {
        return weak ? weak->open(url, true) : nullptr;
    };
    m_index->use(m_workspace);
    m_quickOpen->listFiles = [weak] { return weak ? weak->index().files() : QList<Editor::WorkspaceFile>(); };
    m_quickOpen->openFile = [weak](const Editor::WorkspaceFile& file) {
        if (weak)
            weak->open(file.url, true);
    };
    m_folderSearch->listFiles = [weak] { return weak ? weak->index().files() : QList<Editor::WorkspaceFile>(); };
    m_folderSearch->textOverrides = [weak] {
        Editor::WorkspaceSearch::TextOverrides texts;
        if (weak)
            for (const OpenDocument* document : weak->documents())
                texts.insert(Editor::MarkdownFile(document->url().standardized()).canonicalPath(), document->text());
        return texts;
    };
    m_folderSearch->listFolders
        = [weak] { return weak ? weak->workspace().folders() : QList<Editor::WorkspaceFolder>(); };
    m_folderSearch->openHit = [weak](const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit) {
        if (weak)
            weak->reveal(file, hit);
    };
    m_folderSearch->revealInTree = [weak](const Platform::FileURL& url) {
        if (weak)
            weak->revealInSidebar(url);
    };
    m_templatePicker->listFiles = [weak] { return weak ? weak->templateFiles() : QList<Editor::WorkspaceFile>(); };
    m_templatePicker->choose = [weak](const Editor::WorkspaceFile& file) {
        if (!weak)
            return;
        if (weak->templatePicker().purpose() == TemplatePickerModel::Purpose::insert)
            weak->insertTemplate(file);
        else if (weak->isSignalConnected(QMetaMethod::fromSignal(&AppState::newNoteNameRequested)))
            emit weak->newNoteNameRequested(file);
        else
            weak->createNote(file);
    };
    // Whether a panel shows counts for the state's own readers (the menus'
    // transient panels); the keystrokes inside a panel do not.
    m_observers << connect(m_quickOpen, &QuickOpenModel::isVisibleChanged, this, [this] { emit aboutToChange(); });
    m_observers << connect(m_templatePicker, &TemplatePickerModel::isVisibleChanged, this,
                           [this] { emit aboutToChange(); });
}

// --- The least of the workspace side the note road needs ---

void AppState::updateSession(const std::function<void(Editor::WorkspaceSession&)>& change)
{
    emit aboutToChange();
    change(m_session);
    emit sessionChanged();
}

// --- Documents and saving ---

NoteWriter& AppState::writer() const
{
    return m_documentsController->writer();
}

OpenDocument* AppState::open(const Platform::FileURL& url, bool select)
{
    return m_documentsController->open(url, select);
}

bool AppState::activate(OpenDocument* document)
{
    return m_documentsController->activate(document);
}

void AppState::selectDocument(const std::optional<QString>& id)
{
    m_documentsController->selectDocument(id);
}

void AppState::detach(OpenDocument* document)
{
    m_documentsController->detach(document);
}

bool AppState::openWikiLink(const QString& link, const std::optional<QString>& heading)
{
    return m_documentsController->openWikiLink(link, heading);
}

void AppState::applyPendingReveal()
{
    m_documentsController->applyPendingReveal();
}

bool AppState::saveInBackground(OpenDocument* document, bool announcing)
{
    return m_documentsController->saveInBackground(document, announcing);
}

bool AppState::hasAutosavePending(const QString& id) const
{
    return m_documentsController->hasAutosavePending(id);
}

bool AppState::hasPendingWrite(const QString& id) const
{
    return m_documentsController->hasPendingWrite(id);
}

bool AppState::isWriteAgainRequested(const QString& id) const
{
    return m_documentsController->isWriteAgainRequested(id);
}

bool AppState::save(OpenDocument* document, bool announcing)
{
    return m_documentsController->save(document, announcing);
}

bool AppState::saveActive()
{
    return m_documentsController->saveActive();
}

bool AppState::saveAll()
{
    return m_documentsController->saveAll();
}

void AppState::saveAs(OpenDocument* document)
{
    m_documentsController->saveAs(document);
}

bool AppState::saveAs(OpenDocument* document, const Platform::FileURL& url)
{
    return m_documentsController->saveAs(document, url);
}

bool AppState::close(OpenDocument* document)
{
    return m_documentsController->close(document);
}

bool AppState::closeAll()
{
    return m_documentsController->closeAll();
}

bool AppState::goHome()
{
    return m_documentsController->goHome();
}

void AppState::closeDocumentOrWindow()
{
    m_documentsController->closeDocumentOrWindow();
}

// --- Daily notes and templates ---

QDateTime AppState::currentDate() const
{
    return m_dailyNotes->currentDate();
}

std::optional<Platform::FileURL> AppState::dailyNoteURL(const QDateTime& date) const
{
    return m_dailyNotes->dailyNoteURL(date);
}

std::optional<QDateTime> AppState::activeDailyNoteDay() const
{
    return m_dailyNotes->activeDailyNoteDay();
}

bool AppState::hasDailyNote(int direction) const
{
    return m_dailyNotes->hasDailyNote(direction);
}

bool AppState::openDailyNote(int offset)
{
    return m_dailyNotes->openDailyNote(offset);
}

bool AppState::stepDailyNote(int direction)
{
    return m_dailyNotes->stepDailyNote(direction);
}

QList<Editor::WorkspaceFile> AppState::templateFiles() const
{
    return m_dailyNotes->templateFiles();
}

void AppState::presentTemplatePicker(TemplatePickerModel::Purpose purpose)
{
    m_dailyNotes->presentTemplatePicker(purpose);
}

OpenDocument* AppState::createNote(const Editor::WorkspaceFile& templateFile, const QString& name)
{
    return m_dailyNotes->createNote(templateFile, name);
}

void AppState::insertTemplate(const Editor::WorkspaceFile& templateFile)
{
    m_dailyNotes->insertTemplate(templateFile);
}

QList<Platform::FileURL> AppState::recentNoteURLs() const
{
    return m_dailyNotes->recentNoteURLs();
}

// --- Storage ---

bool AppState::isWorkspaceInICloud() const
{
    return m_storage->isWorkspaceInICloud();
}

void AppState::openICloudVault()
{
    m_storage->openICloudVault();
}

void AppState::copyWorkspaceToICloud()
{
    m_storage->copyWorkspaceToICloud();
}

void AppState::openWhenDownloaded(const Platform::FileURL& url, bool select)
{
    m_storage->openWhenDownloaded(url, select);
}

const QSet<QString>& AppState::pendingDownloads() const
{
    return m_storage->pendingDownloads();
}

std::optional<Platform::FileURL> AppState::lastLocalFolder() const
{
    return m_storage->lastLocalFolder();
}

void AppState::rememberLocalFolder()
{
    m_storage->rememberLocalFolder();
}

Platform::FileURL AppState::localVault() const
{
    return m_storage->localVault();
}

void AppState::useLocalStorage()
{
    m_storage->useLocalStorage();
}

void AppState::chooseLocalFolder()
{
    m_storage->chooseLocalFolder();
}

void AppState::useICloudStorage()
{
    m_storage->useICloudStorage();
}

void AppState::copyWorkspaceToLocal()
{
    m_storage->copyWorkspaceToLocal();
}

int AppState::copiesRunning() const
{
    return m_storage->copiesRunning();
}

// --- Disk sync and sync conflicts ---

void AppState::synchronizeWithDisk()
{
    m_diskSync->synchronizeWithDisk();
}

void AppState::synchronizeWithDiskNow(std::function<void()> done)
{
    m_diskSync->synchronizeWithDiskNow(std::move(done));
}

void AppState::resolve(const SyncConflict& conflict, SyncResolution resolution)
{
    m_diskSync->resolve(conflict, resolution);
}

void AppState::offerLeftoverWrites(const OpenDocument& document)
{
    m_diskSync->offerLeftoverWrites(document);
}

const QSet<QString>& AppState::deferredConflicts() const
{
    return m_diskSync->deferredConflicts();
}

// --- Link maintenance and moves ---

Editor::LinkMaintenanceWorker& AppState::linkMaintenanceWorker() const
{
    return m_linkMaintenance->worker();
}

void AppState::scheduleLinkMaintenance(double delaySeconds)
{
    m_linkMaintenance->scheduleLinkMaintenance(delaySeconds);
}

void AppState::useLinkMaintenance()
{
    m_linkMaintenance->useLinkMaintenance();
}

std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
AppState::maintainingLinks(const Platform::FileURL& from, const Platform::FileURL& to,
                           const std::optional<QString>& primaryContents, const FileStep& relocate,
                           const FileStep& rollback)
{
    return m_linkMaintenance->maintainingLinks(from, to, primaryContents, relocate, rollback);
}

bool AppState::move(const Platform::FileURL& item, const Platform::FileURL& folder)
{
    return m_linkMaintenance->move(item, folder);
}

bool AppState::receiveSidebarDrop(const QList<QUrl>& urls, const Platform::FileURL& folder,
                                  const std::optional<Platform::FileURL>& anchor, bool positioned)
{
    return m_linkMaintenance->receiveSidebarDrop(urls, folder, anchor, positioned);
}

const QList<Editor::PendingLinkRelocation>& AppState::pendingLinkRelocations() const
{
    return m_linkMaintenance->pendingLinkRelocations();
}

int AppState::linkMaintenanceRevision() const
{
    return m_linkMaintenance->linkMaintenanceRevision();
}

const QHash<QString, Editor::ReferenceUpdateCheckpoint>& AppState::referenceUpdateRecovery() const
{
    return m_linkMaintenance->referenceUpdateRecovery();
}

bool AppState::isApplyingReferenceUpdates() const
{
    return m_linkMaintenance->isApplyingReferenceUpdates();
}

int AppState::lastReferenceReadCount() const
{
    return m_linkMaintenance->lastReferenceReadCount();
}

int AppState::lastReferenceCacheHits() const
{
    return m_linkMaintenance->lastReferenceCacheHits();
}

Editor::LinkMaintenanceWorker::IO& AppState::linkMaintenanceIO()
{
    return m_linkMaintenance->io();
}

std::optional<Platform::FileURL> AppState::linkJournalURL() const
{
    return m_linkMaintenance->linkJournalURL();
}

std::expected<void, Editor::MarkdownFileError>
AppState::appendLinkCheckpoint(const Editor::ReferenceUpdateCheckpoint& checkpoint)
{
    return m_linkMaintenance->appendLinkCheckpoint(checkpoint);
}

bool AppState::isLinkMaintenanceRunning() const
{
    return m_linkMaintenance->isLinkMaintenanceRunning();
}

bool AppState::isLinkPassInFlight() const
{
    return m_linkMaintenance->isLinkPassInFlight();
}

// --- URL commands ---

Editor::KelvoURLCommand AppState::openLink(const QUrl& url)
{
    return m_urlCommands->openLink(url);
}

Editor::KelvoURLCommand AppState::openLink(const QString& link)
{
    return m_urlCommands->openLink(link);
}

void AppState::answerFolderLinkQuestion(bool open)
{
    m_urlCommands->answerFolderQuestion(open);
}

Editor::KelvoURLCommand AppState::apply(const Editor::KelvoURLCommand& command)
{
    return m_urlCommands->apply(command);
}

// --- In-note find ---

QList<Platform::TextRange> AppState::matches() const
{
    return m_find->matches();
}

std::optional<Platform::TextRange> AppState::currentMatchRange() const
{
    return m_find->currentMatchRange();
}

QString AppState::findCountLabel() const
{
    return m_find->findCountLabel();
}

void AppState::refreshFind(bool revealing)
{
    m_find->refreshFind(revealing);
}

void AppState::highlightFindMatches()
{
    m_find->highlightFindMatches();
}

void AppState::step(int by)
{
    m_find->step(by);
}

void AppState::replaceCurrentMatch()
{
    m_find->replaceCurrentMatch();
}

void AppState::replaceAllMatches()
{
    m_find->replaceAllMatches();
}

} // namespace Kelvo
