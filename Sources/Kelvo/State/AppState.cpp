// The state object: its models and controllers, its observation of them,
// the editor configuration and window state, text zoom, revealing and the
// tag refresh.
#include "Kelvo/State/AppState.h"

#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"
#include "Kelvo/DailyNotes/DailyNotesController.h"
#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/DocumentIndex/FileWikiResolver.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/GraphModels/GraphViewState.h"
#include "Kelvo/GraphModels/LocalGraphModel.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/Operations/BacklinksScanning.h"
#include "Kelvo/SideColumnModels/BacklinksModel.h"
#include "Kelvo/SideColumnModels/EditorSide.h"
#include "Kelvo/Storage/StorageController.h"
#include "Kelvo/State/ControllerWiring.h"
#include "Kelvo/URLCommands/URLCommandController.h"

#include <Editor/Localized.h>
#include <Editor/Model/FileReading.h>
#include <Editor/Model/MarkdownDrop.h>
#include <Editor/Model/NoteTemplate.h>
#include <Editor/Model/OversizedNotes.h>
#include <Editor/Rendering/EditorServices.h>
#include <Platform/Appearance/SystemColors.h>
#include <Platform/Core/DisplayNames.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Spelling/SpellChecker.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaMethod>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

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

// The controllers, each handed the ones it calls when it is made. A few call
// one made after them (the documents controller asks disk sync, link
// maintenance and storage): they only keep the reference until the state is
// made, and the members go in reverse order of making.
struct AppState::Controllers {
    Controllers(AppState& state, const Environment& environment)
        : documents(documentsParts(state, DocumentsAccess(state)), diskSync, linkMaintenance, storage,
                    DocumentsController::Environment{environment.writeStep, environment.perform,
                                                     environment.chooseSaveLocation})
        , urlCommands(urlCommandParts(state), documents, dailyNotes, environment.writeStep)
        , dailyNotes(dailyNotesParts(state), documents, environment.now, environment.writeStep)
        , storage(storageParts(state), documents)
        , diskSync(diskSyncParts(state), documents, linkMaintenance)
        , linkMaintenance(linkMaintenanceParts(state), documents, environment.writeStep)
    {
    }

    DocumentsController documents;
    URLCommandController urlCommands;
    DailyNotesController dailyNotes;
    StorageController storage;
    DiskSyncController diskSync;
    LinkMaintenanceController linkMaintenance;
};

AppState::AppState(std::shared_ptr<Editor::EditorSettings> settings, std::shared_ptr<Editor::ThemeLibrary> themes,
                   bool restoresSession, Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_scheduler(m_environment.scheduler ? m_environment.scheduler : Platform::mainScheduler())
    , m_defaults(m_environment.defaults ? m_environment.defaults : Platform::UserDefaults::standard())
{
    // The owned models, in the order the rest of the application expects.
    m_open = new OpenDocuments(this);
    m_sidebar = new SidebarState(this);
    m_pendingConflict = new PendingSyncConflict(this);
    m_settingsPresentation = new SettingsPresentation(this);
    m_statusLine = new StatusLine(this);
    m_alert = new PendingAlert(this);
    m_folderLinkQuestion = new FolderLinkQuestion(this);
    // The open notes, the sidebar's fields, the conflict, the settings
    // window's and the status line's are the state's own too.
    connect(m_open, &OpenDocuments::aboutToChange, this, &AppState::aboutToChange);
    connect(m_sidebar, &SidebarState::aboutToChange, this, &AppState::aboutToChange);
    connect(m_pendingConflict, &PendingSyncConflict::aboutToChange, this, &AppState::aboutToChange);
    connect(m_settingsPresentation, &SettingsPresentation::aboutToChange, this, &AppState::aboutToChange);
    connect(m_statusLine, &StatusLine::aboutToChange, this, &AppState::aboutToChange);
    connect(m_alert, &PendingAlert::aboutToChange, this, &AppState::aboutToChange);
    connect(m_folderLinkQuestion, &FolderLinkQuestion::aboutToChange, this, &AppState::aboutToChange);
    connect(m_open, &OpenDocuments::documentsChanged, this, &AppState::documentsChanged);
    connect(m_open, &OpenDocuments::activeIDChanged, this, &AppState::activeIDChanged);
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
    m_find = std::make_unique<FindController>(*m_open, m_editor, *m_statusLine);
    // The find bar's fields are the state's interface state too.
    connect(m_find.get(), &FindController::aboutToChange, this, &AppState::aboutToChange);

    m_settings = settings ? std::move(settings) : std::make_shared<Editor::EditorSettings>(m_defaults);
    m_workspace = new Editor::Workspace(m_scheduler, std::nullopt, this);
    m_themes = themes ? std::move(themes) : std::make_shared<Editor::ThemeLibrary>(m_defaults);
    m_tags = new Editor::TagIndex(m_scheduler, {}, this);
    m_assets = std::make_unique<Editor::AssetStore>();
    m_persistsSession = restoresSession;
    m_session = restoresSession ? Editor::WorkspaceSession::load() : Editor::WorkspaceSession::empty();
    m_actions.state = this;
    // Made once every part they are handed exists.
    m_controllers = std::make_unique<Controllers>(*this, m_environment);

    const bool dark = m_environment.darkAppearance.value_or(qGuiApp ? Platform::isDarkAppearance() : false);
    if (restoresSession) {
        m_themes->selectDefault(dark);
        if (!m_environment.opensSessionFolderLater)
            restoreSessionFolder();
    }
    observeModels();
    installClosures();
    diskSync().startMonitoring();
    linkMaintenance().useLinkMaintenance();
    // "Learn Spelling" that cannot keep its word says so where the user looks.
    if (m_environment.spellChecker)
        m_observers << connect(m_environment.spellChecker.get(), &Platform::SpellChecker::personalWordListFailed, this,
                               [this](const QString& description) { statusLine().setMessage(description); });
    // Said once: the file is kept aside, so the next start finds none.
    if (const auto unreadable = m_defaults->takeUnreadableFile())
        m_alert->setAlert(unreadableSettingsAlert(*unreadable));
    else if (restoresSession)
        offerKeptUnsavedText();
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
                weak->linkMaintenance().useLinkMaintenance();
            if (weak)
                weak->linkMaintenance().scheduleLinkMaintenance(observationDebounce);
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
    m_side->openHit = [weak](const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit) {
        if (weak)
            weak->reveal(file, hit);
    };
    m_side->linkMention = [weak](const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit) {
        if (weak)
            weak->linkMention(file, hit, weak->side().backlinks().name(), weak->side().backlinks().target());
    };
    m_index->use(m_workspace);
    // The tag index follows the notes: another folder's tags go at once, and
    // its own are scanned when the index lists its notes.
    connect(m_workspace, &Editor::Workspace::rootChanged, this, [this] {
        if (m_workspace->root() == m_taggedRoot)
            return;
        m_taggedRoot = m_workspace->root();
        m_tagListing.reset();
        m_tags->clear();
    });
    connect(m_index, &DocumentIndex::generationChanged, this, [this] {
        // Until something asks for tags (an open note, the tag sidebar), a
        // launch reads no note for them: a large folder's first minute
        // stays quiet. A listing the index only confirms (the tags were
        // already asked for with these notes) starts no second scan.
        if (!m_tagsAsked)
            return;
        if (m_tagListing && m_tagListing->files == tagFiles()) {
            m_tagListing->key = tagListingKey();
            return;
        }
        refreshTags();
    });
    // A note too large to read is left out of every scan: said once.
    connect(&Editor::OversizedNotes::shared(), &Editor::OversizedNotes::noteSkipped, this, [this](const QString& path) {
        statusLine().setMessage(Editor::Localized::string(
            QStringLiteral("“%@” is larger than %@ MB: search, links, tags and the graph leave it out."),
            {Platform::FileURL(path).lastPathComponent(), QString::number(Editor::largestNoteBytes / (1024 * 1024))}));
    });
    m_quickOpen->listFiles = [weak] { return weak ? weak->index().files() : QList<Editor::WorkspaceFile>(); };
    m_quickOpen->openFile = [weak](const Editor::WorkspaceFile& file) {
        if (weak)
            weak->open(file.url, true);
    };
    m_folderSearch->listFiles = [weak] { return weak ? weak->index().files() : QList<Editor::WorkspaceFile>(); };
    m_folderSearch->textOverrides = [weak] {
        Editor::WorkspaceSearch::TextOverrides texts;
        if (weak)
            for (const OpenDocument* document : weak->workspaceDocuments())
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
    m_templatePicker->listFiles
        = [weak] { return weak ? weak->dailyNotes().templateFiles() : QList<Editor::WorkspaceFile>(); };
    m_templatePicker->choose = [weak](const Editor::WorkspaceFile& file) {
        if (!weak)
            return;
        if (weak->templatePicker().purpose() == TemplatePickerModel::Purpose::insert)
            weak->dailyNotes().insertTemplate(file);
        else if (weak->isSignalConnected(QMetaMethod::fromSignal(&AppState::newNoteNameRequested)))
            emit weak->newNoteNameRequested(file);
        else
            weak->dailyNotes().createNote(file);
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
    Editor::WorkspaceSession changed = m_session;
    change(changed);
    if (changed == m_session)
        return;
    emit aboutToChange();
    m_session = std::move(changed);
    emit sessionChanged();
}

// --- The controllers ---

DocumentsController& AppState::documentsController() const
{
    return m_controllers->documents;
}

DiskSyncController& AppState::diskSync() const
{
    return m_controllers->diskSync;
}

LinkMaintenanceController& AppState::linkMaintenance() const
{
    return m_controllers->linkMaintenance;
}

DailyNotesController& AppState::dailyNotes() const
{
    return m_controllers->dailyNotes;
}

StorageController& AppState::storage() const
{
    return m_controllers->storage;
}

URLCommandController& AppState::urlCommands() const
{
    return m_controllers->urlCommands;
}

// --- Documents and saving ---

NoteWriter& AppState::writer() const
{
    return m_controllers->documents.writer();
}

OpenDocument* AppState::open(const Platform::FileURL& url, bool select)
{
    return m_controllers->documents.open(url, select);
}

bool AppState::activate(OpenDocument* document)
{
    return m_controllers->documents.activate(document);
}

void AppState::detach(OpenDocument* document)
{
    m_controllers->documents.detach(document);
}

bool AppState::openWikiLink(const QString& link, const std::optional<QString>& heading)
{
    return m_controllers->documents.openWikiLink(link, heading);
}

bool AppState::save(OpenDocument* document, bool announcing)
{
    return m_controllers->documents.save(document, announcing);
}

void AppState::saveAs(OpenDocument* document)
{
    m_controllers->documents.saveAs(document);
}

bool AppState::saveAs(OpenDocument* document, const Platform::FileURL& url)
{
    return m_controllers->documents.saveAs(document, url);
}

bool AppState::close(OpenDocument* document)
{
    return m_controllers->documents.close(document);
}

bool AppState::goHome()
{
    return m_controllers->documents.goHome();
}

// --- Disk sync and sync conflicts ---

void AppState::resolve(const SyncConflict& conflict, SyncResolution resolution)
{
    m_controllers->diskSync.resolve(conflict, resolution);
}

// --- Link maintenance and moves ---

std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
AppState::maintainingLinks(const Platform::FileURL& from, const Platform::FileURL& to,
                           const std::optional<QString>& primaryContents, const FileStep& relocate,
                           const FileStep& rollback)
{
    return m_controllers->linkMaintenance.maintainingLinks(from, to, primaryContents, relocate, rollback);
}

bool AppState::move(const Platform::FileURL& item, const Platform::FileURL& folder)
{
    return m_controllers->linkMaintenance.move(item, folder);
}

bool AppState::receiveSidebarDrop(const QList<QUrl>& urls, const Platform::FileURL& folder,
                                  const std::optional<Platform::FileURL>& anchor, bool positioned)
{
    return m_controllers->linkMaintenance.receiveSidebarDrop(urls, folder, anchor, positioned);
}

// --- URL commands ---

Editor::KelvoURLCommand AppState::apply(const Editor::KelvoURLCommand& command)
{
    return m_controllers->urlCommands.apply(command);
}

// --- Editor configuration and window state ---

MarkdownEngine::MarkdownEditorConfiguration
AppState::configuration(const OpenDocument* document,
                        std::optional<MarkdownEngine::MarkdownEditorServices> services) const
{
    // Later steps override earlier ones: the user's settings win over the theme.
    auto configuration = MarkdownEngine::MarkdownEditorConfiguration::default_();
    configuration.inlinePlaceholder = Editor::Localized::string(QStringLiteral("Text"));
    configuration.theme = m_themes->editorTheme();
    m_themes->current().applyTypography(configuration);
    if (services) {
        configuration.services = std::move(*services);
    } else {
        const std::optional<Platform::FileURL> url = document ? std::optional(document->url()) : m_workspace->root();
        configuration.services = m_environment.editorServices
                                     ? m_environment.editorServices(url)
                                     : serviceFactory().services(url, std::make_shared<FileWikiResolver>(
                                                                          m_index->files(), m_index->generation()));
    }
    m_settings->apply(configuration);
    raiseHorizontalInset(configuration);
    return configuration;
}

Editor::EditorServiceFactory AppState::serviceFactory() const
{
    // The state outlives every editor it configures, so the factory borrows
    // the asset store rather than sharing its ownership; the formula cache
    // is shared, as a formula typesetting in the background holds it.
    Editor::EditorServiceFactory factory;
    factory.themes = m_themes.get();
    factory.settings = m_settings.get();
    factory.latexCache = m_latexCache;
    factory.assets = std::shared_ptr<Editor::AssetStore>(std::shared_ptr<void>(), m_assets.get());
    factory.spellChecker = m_environment.spellChecker;
    return factory;
}

void AppState::raiseHorizontalInset(MarkdownEngine::MarkdownEditorConfiguration& configuration)
{
    configuration.textInsets.horizontal = std::max(configuration.textInsets.horizontal, 20.0);
}

QString AppState::windowTitle() const
{
    const OpenDocument* document = activeDocument();
    const QString workspaceName = Platform::DisplayNames::shown(m_workspace->displayName());
    if (!document)
        return workspaceName;
    const QString name = Platform::DisplayNames::shown(document->title());
    return document->isDirty() ? name + QStringLiteral(" \u2014 ") + workspaceName : name;
}

void AppState::showSettings()
{
    emit aboutToChange();
    ++m_settingsRequestID;
    emit settingsRequestIDChanged();
}

void AppState::closeSettings()
{
    m_settingsPresentation->close();
}

void AppState::useSelectionForFind()
{
    if (const auto selected = m_editor.selectedText(); selected && !selected->isEmpty())
        m_find->setFindQuery(*selected);
    m_find->setFindVisible(true);
}

// --- Text zoom ---

void AppState::zoom(double step)
{
    const double current = m_settings->fontSize();
    // Whole points: 14.6 zoomed in is 16, not 15.6.
    const double size = std::clamp(std::round(current) + step, minimumFontSize, maximumFontSize);
    if (size == current) {
        if (m_environment.beep)
            m_environment.beep();
        else
            QApplication::beep();
        return;
    }
    m_settings->setFontSize(size);
    statusLine().setMessage(Editor::Localized::string(QStringLiteral("Text size %lld pt"),
                                                      {QVariant::fromValue(static_cast<qlonglong>(size))}));
}

// Bringing things into view: a note at a search hit, an item in the file
// tree, the folder search and quick open.

void AppState::reveal(const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit)
{
    if (!open(file.url, true))
        return;
    if (hit.line == 0) {
        // A hit on the note's name points at no line.
        if (m_editor.view)
            m_editor.view->focusEditor();
        return;
    }
    if (hit.documentRange) {
        m_reveals->request(MarkdownEngine::EditorReveal::range(*hit.documentRange));
    } else {
        const bool inside = hit.match.length > 0 && hit.match.location >= 0
                            && hit.match.location + hit.match.length <= hit.preview.size();
        const QString query = inside ? hit.preview.mid(hit.match.location, hit.match.length) : hit.preview;
        m_reveals->request(MarkdownEngine::EditorReveal::find(query, hit.line));
    }
    documentsController().applyPendingReveal();
}

void AppState::revealInSidebar(const Platform::FileURL& url)
{
    m_settings->setShowsSidebar(true);
    m_sidebar->setMode(Editor::SidebarMode::files);
    m_sidebar->setSearchVisible(false);
    m_folderSearch->deactivate();
    m_workspace->select(url);
    // A link at the item is not a folder of its own; an item that vanished
    // still gets selected and scrolled to.
    struct stat info { };
    if (::lstat(url.systemPath().constData(), &info) == 0 && S_ISDIR(info.st_mode))
        m_workspace->setExpanded(url, true);
    m_sidebar->revealItem(url);
}

void AppState::showFolderSearch()
{
    m_settings->setShowsSidebar(true);
    m_sidebar->setMode(Editor::SidebarMode::files);
    m_sidebar->setSearchVisible(true);
    m_folderSearch->activate(true);
}

void AppState::closeFolderSearch()
{
    m_sidebar->setSearchVisible(false);
    m_folderSearch->deactivate();
}

void AppState::setQuickOpenVisible(bool visible)
{
    if (visible)
        m_quickOpen->show();
    else
        m_quickOpen->close();
    emit aboutToChange();
}

void AppState::toggleQuickOpen()
{
    setQuickOpenVisible(!m_quickOpen->isVisible());
}

// The state object's side of the tag index: a rescan half a second after
// the last poke, with the open notes' unsaved texts.

void AppState::refreshTags()
{
    m_tagsAsked = true;
    const QString key = tagListingKey();
    // Typing calls this after every change: the note listing is made once
    // per root and index generation, only the overrides are rebuilt.
    if (!m_tagListing || m_tagListing->key != key)
        m_tagListing = TagListing{key, tagFiles()};
    // The open notes' texts are taken when the rescan starts: held from
    // every keystroke until then, they would make the next key copy the note.
    const QPointer<AppState> weak(this);
    m_tags->scheduleRefreshAskingTexts(
        m_tagListing->files,
        [weak] { return weak ? weak->unsavedTagTexts() : QHash<QString, Editor::TagIndex::OpenText>(); },
        Platform::Scheduler::seconds(tagRefreshDelay));
}

QString AppState::tagListingKey() const
{
    const std::optional<Platform::FileURL>& root = m_workspace->root();
    return (root ? root->path() : QString()) + u'#' + QString::number(m_index->generation());
}

QList<Editor::WorkspaceFile> AppState::tagFiles() const
{
    const std::optional<Platform::FileURL>& root = m_workspace->root();
    if (!root)
        return {};
    QList<Platform::FileURL> urls;
    urls.reserve(m_workspace->notes().size());
    for (const Editor::MarkdownFile& note : m_workspace->notes())
        urls.append(note.url());
    return Editor::WorkspaceFile::listing(urls, *root);
}

QHash<QString, Editor::TagIndex::OpenText> AppState::unsavedTagTexts()
{
    QHash<QString, Editor::TagIndex::OpenText> overrides;
    if (!m_tagListing)
        return overrides;
    // The note the editor shows was parsed whole as it opened: the scan
    // reads its text without a second parse (a 1 MB note's parse is most
    // of the scan), unless the text has moved on from that parse. The text
    // is then the parse's, with its keys still apart: neither it nor the
    // note's own copy is written out (a fresh note-sized buffer costs
    // milliseconds of page faults at each pause in typing).
    const MarkdownEngine::MarkdownEditorCoordinator* editor = m_editor.coordinator();
    const auto openText = [editor](const OpenDocument& document) {
        if (editor && editor->documentId() == document.id()) {
            const MarkdownEngine::MarkdownDocument& parse = editor->document();
            if (document.hasText(parse.editedText()))
                if (auto parsed = MarkdownEngine::MarkdownTagScanner::parsed(parse))
                    return Editor::TagIndex::OpenText{parse.editedText(), std::move(parsed)};
        }
        return Editor::TagIndex::OpenText{Platform::EditedText(document.text()), std::nullopt};
    };
    for (const OpenDocument* document : workspaceDocuments()) {
        const Platform::FileURL url = document->url().standardized();
        auto known = m_tagListing->canonicalPaths.find(url.path());
        if (known == m_tagListing->canonicalPaths.end())
            known = m_tagListing->canonicalPaths.insert(url.path(), Editor::MarkdownFile(url).canonicalPath());
        const QString& path = *known;
        if (!overrides.contains(path))
            overrides.insert(path, openText(*document));
    }
    return overrides;
}

void AppState::selectTagFromEditor(const QString& name)
{
    m_sidebar->setSelectedTag(name);
    m_sidebar->setMode(Editor::SidebarMode::tags);
    if (!m_settings->focusMode() && !m_settings->showsSidebar())
        m_settings->setShowsSidebar(true);
}

} // namespace Kelvo
