#pragma once

#include "Kelvo/State/SettingsPresentation.h"
#include "Kelvo/State/EditorHandle.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/State/MenuSnapshot.h"
#include "Kelvo/State/SidebarState.h"
#include "Kelvo/State/StatusLine.h"
#include "Kelvo/State/AppAlert.h"
#include "Kelvo/State/FolderLinkQuestion.h"
#include "Kelvo/State/PendingAlert.h"
#include "Kelvo/State/Reporting.h"
#include "Kelvo/State/DocumentActions.h"
#include "Kelvo/State/NoteWriter.h"
#include "Kelvo/State/OpenDocument.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/PublishedField.h"
#include "Kelvo/State/PendingSyncConflict.h"
#include "Kelvo/Storage/StorageError.h"

#include <Editor/Assets/AssetStore.h>
#include <Editor/Graph/GraphLayoutModel.h>
#include <Editor/Links/KelvoURLRouter.h>
#include <Editor/Links/LinkMaintenanceWorker.h>
#include <Editor/Model/SidebarMode.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Model/WorkspaceSession.h>
#include <Editor/Rendering/EditorServices.h>
#include <Editor/Search/FolderSearchModel.h>
#include <Editor/Settings/DefaultFolder.h>
#include <Editor/Settings/EditorSettings.h>
#include <Editor/Tags/TagIndex.h>
#include <Editor/Themes/ThemeLibrary.h>
#include <KelvoMath/LaTeXTypesetter.h>
#include <MarkdownEngine/Configuration/MarkdownEditorConfiguration.h>
#include <MarkdownEngine/Coordinator/EditorReveals.h>
#include <Platform/Core/Scheduler.h>
#include <Platform/Core/UserDefaults.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Kelvo {

class BacklinksScanning;
class DailyNotesController;
class DiskSyncController;
class DocumentsController;
class DocumentIndex;
class EditorSide;
class FindController;
class GraphViewState;
class LinkMaintenanceController;
class LocalGraphModel;
class QuickOpenModel;
class SlashMenuModel;
class StorageController;
class TagCompletionModel;
class URLCommandController;
class WikiCompletionModel;

// What the state object needs from outside; tests replace parts of it.
struct AppStateEnvironment {
    std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler();
    // None: the standard user defaults.
    std::shared_ptr<Platform::UserDefaults> defaults;
    // The safe write every save goes through, background or not.
    NoteWriter::WriteStep writeStep = NoteWriter::safeWrite;
    // None: the writer's standard perform over `writeStep`.
    NoteWriter::Perform perform;
    // Save As asks for a location (none: cancelled). None: a file dialog.
    std::function<std::optional<Platform::FileURL>(const OpenDocument&)> chooseSaveLocation;
    // Asks the application to terminate; the shell's one terminate path
    // then asks prepareToTerminate(). None: that path.
    std::function<void()> requestTermination;
    // Whether the system appearance is dark; none: judged from the palette.
    std::optional<bool> darkAppearance;
    // The services for an editor of a note (or of the workspace root, or of
    // nothing). None: the editor service factory's.
    std::function<MarkdownEngine::MarkdownEditorServices(const std::optional<Platform::FileURL>&)> editorServices;
    // The spell checker every editor of the factory's services shares. None
    // checks nothing; the application makes Hunspell's (Editor::makeSpellChecker).
    std::shared_ptr<Platform::SpellChecker> spellChecker;
    // The system beep; none: QApplication::beep().
    std::function<void()> beep;
    // The folder and file panels. None: file dialogs modal to the application.
    std::shared_ptr<Editor::FolderChooser> chooser;
    // A state that restores sessions opens the session's folder when made;
    // the application's waits for restoreSessionFolder(), called once its
    // window has painted, so that a large folder's scan never keeps it blank.
    bool opensSessionFolderLater = false;

    // --- Storage ---
    // The current date of daily notes and templates (none: the system clock).
    std::function<QDateTime()> now;
};

// The application's single state object: the core models, the open note and
// its bookkeeping, the interface state shared by the menu bar and the views.
// Views observe the fields' change signals; the few that redraw for any
// change observe `aboutToChange`. Either fires only on a real change.
// Main thread only; the note writer's queue is the only work elsewhere.
//
// The note road (observing, autosave, the writer's outcomes, saving, closing
// and quitting) keeps one promise: no note text is ever lost. A write counts
// as landed only when the writer says `written`; anything else leaves the
// note dirty and open, and quitting is refused until it is saved.
class AppState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool graphVisible READ graphVisible WRITE setGraphVisible NOTIFY graphVisibleChanged)
    Q_PROPERTY(int otherNotesSaved READ otherNotesSaved NOTIFY otherNotesSavedChanged)

public:
    using Environment = AppStateEnvironment;

    static constexpr double textSettleDelay = 0.15;     // seconds of quiet before a change counts
    static constexpr double minimumAutosaveDelay = 0.5; // seconds
    static constexpr double observationDebounce = 0.6;  // workspace and settings bursts
    static constexpr double sessionSaveDelay = 1.0;
    static constexpr double syncInterval = 2.0;
    static constexpr double quitPanelDelay = 0.3;

    AppState(std::shared_ptr<Editor::EditorSettings> settings = nullptr,
             std::shared_ptr<Editor::ThemeLibrary> themes = nullptr, bool restoresSession = true,
             Environment environment = {}, QObject* parent = nullptr);
    ~AppState() override;

    // --- Core and owned models ---
    Editor::Workspace& workspace() const { return *m_workspace; }
    Editor::ThemeLibrary& themes() const { return *m_themes; }
    Editor::EditorSettings& settings() const { return *m_settings; }
    Editor::TagIndex& tags() const { return *m_tags; }
    EditorHandle& editor() { return m_editor; }
    DocumentActions& actions() { return m_actions; }
    QuickOpenModel& quickOpen() const { return *m_quickOpen; }
    Editor::FolderSearchModel& folderSearch() const { return *m_folderSearch; }
    KelvoMath::LaTeXCache& latexCache() const { return *m_latexCache; }
    DocumentIndex& index() const { return *m_index; }
    Editor::GraphLayoutModel& graph() const { return *m_graph; }
    GraphViewState& graphView() const { return *m_graphView; }
    LocalGraphModel& localGraph() const { return *m_localGraph; }
    MarkdownEngine::EditorReveals& reveals() const { return *m_reveals; }
    EditorSide& side() const { return *m_side; }
    WikiCompletionModel& wikiCompletion() const { return *m_wikiCompletion; }
    TagCompletionModel& tagCompletion() const { return *m_tagCompletion; }
    SlashMenuModel& slashMenu() const { return *m_slashMenu; }
    TemplatePickerModel& templatePicker() const { return *m_templatePicker; }
    NoteWriter& writer() const;
    Platform::Scheduler& scheduler() const { return *m_scheduler; }
    // The store of the settings, the default folder and the language preference.
    Platform::UserDefaults& userDefaults() const { return *m_defaults; }
    // The folder and file panels (the environment's, else file dialogs).
    Editor::FolderChooser& chooser();
    // The shell's one terminate path (the environment's in tests).
    void requestTermination();
    // The images and files notes refer to, for the active note's folder.
    Editor::AssetStore& assets() const { return *m_assets; }

    // --- The controllers: one per concern, each header saying what it
    // needs (at construction) and what it offers ---
    DocumentsController& documentsController() const;
    DiskSyncController& diskSync() const;
    LinkMaintenanceController& linkMaintenance() const;
    DailyNotesController& dailyNotes() const;
    StorageController& storage() const;
    URLCommandController& urlCommands() const;
    // In-note find and replace over the active note, with the find bar's
    // fields; their changes are the state's too.
    FindController& find() const { return *m_find; }
    // What only the documents controller may change; the state hands it one
    // when it makes the controller.
    class DocumentsAccess;

    // --- Documents ---
    // The open notes and the active one, for the views that follow them.
    const OpenDocuments& openDocuments() const { return *m_open; }
    const QList<OpenDocument*>& documents() const { return m_open->documents(); }
    const std::optional<QString>& activeID() const { return m_open->activeID(); }
    // Runs the switch effects when the value really changes.
    void setActiveID(std::optional<QString> id);
    OpenDocument* activeDocument() const { return m_open->activeDocument(); }
    // What the sidebar shows (files or tags, the tag, folder search, the
    // item to scroll to).
    SidebarState& sidebar() const { return *m_sidebar; }
    // The sync conflict waiting for the user's answer.
    PendingSyncConflict& pendingConflict() const { return *m_pendingConflict; }
    // Whether the settings window shows, its tab, the window.
    SettingsPresentation& settingsPresentation() const { return *m_settingsPresentation; }
    // The status bar's message and pending reference count.
    StatusLine& statusLine() const { return *m_statusLine; }
    // The alert the main window shows.
    PendingAlert& pendingAlert() const { return *m_alert; }
    // A link's request to open a folder as the workspace, waiting for the
    // user's answer (the URL commands' answerFolderQuestion()).
    FolderLinkQuestion& folderLinkQuestion() const { return *m_folderLinkQuestion; }
    // Alerts, and failures said in the status line and in an alert.
    Reporting report() const { return {*m_alert, *m_statusLine}; }
    const Editor::WorkspaceSession& session() const { return m_session; }
    // The first `limit` recent notes that still exist, for the menus. Their
    // snapshot is made after every change the state announces, each key
    // among them: the files are checked again only when the recents or the
    // folder's notes change, or after `recheckRecents()` (a menu about to
    // show).
    QList<Platform::FileURL> existingRecents(qsizetype limit) const;
    void recheckRecents() { m_existingRecents.reset(); }
    // Changes the session record in place, announced when it really changed.
    void updateSession(const std::function<void(Editor::WorkspaceSession&)>& change);
    // The recent notes the user takes out, written at once when the state
    // keeps its session.
    void removeRecent(const Platform::FileURL& note);
    void clearRecents();
    bool persistsSession() const { return m_persistsSession; }
    bool isQuitting() const { return m_isQuitting; }
    void setQuitting(bool quitting) { m_isQuitting = quitting; }
    int settingsRequestID() const { return m_settingsRequestID; }

    KELVO_PUBLISHED(int, otherNotesSaved, setOtherNotesSaved, 0)
public:
    // Written only through setGraphVisible, so the graph model always follows.
    bool graphVisible() const { return m_graphVisible; }

private:
    bool m_graphVisible = false;
    bool m_localGraphShown = false;
    KELVO_PUBLISHED(std::optional<ExportKind>, exportRequested, setExportRequested, std::nullopt)
    KELVO_PUBLISHED(bool, printRequested, setPrintRequested, false)
    KELVO_PUBLISHED(MenuSnapshot, menuSnapshot, setMenuSnapshot, {})
    KELVO_PUBLISHED(std::optional<QString>, referenceMaintenanceError, setReferenceMaintenanceError, std::nullopt)

public:
    // --- Opening and switching ---
    OpenDocument* open(const Platform::FileURL& url, bool select);
    bool activate(OpenDocument* document);
    void detach(OpenDocument* document);
    bool openWikiLink(const QString& link, const std::optional<QString>& heading = std::nullopt);
    // A search hit: its note opens selected and the hit's range is revealed.
    void reveal(const Editor::WorkspaceFile& file, const Editor::WorkspaceSearch::Hit& hit);
    // Asks the file tree to scroll to the item.
    void revealInSidebar(const Platform::FileURL& url);
    bool contains(const OpenDocument* document) const { return m_open->contains(document); }
    bool isActive(const OpenDocument* document) const { return m_open->isActive(document); }
    // The active editor holds marked text of an input method: no switch,
    // save or reload may touch it meanwhile.
    bool isComposing() const;

    // --- Saving, Save As, closing, quitting ---
    bool save(OpenDocument* document, bool announcing);
    void saveAs(OpenDocument* document);
    bool saveAs(OpenDocument* document, const Platform::FileURL& url);
    bool close(OpenDocument* document);
    bool goHome();
    bool prepareToTerminate();
    // When the system ends Kelvo (SIGTERM, the session's end) and a note
    // cannot be saved, its unsaved text goes to a file of Kelvo's own, so
    // that the kill that follows loses nothing: one file a note, rewritten
    // at each refusal and removed once the note is saved after all. The
    // next launch offers what was kept (`offerKeptUnsavedText`). False when
    // some note's text could not be kept (each said on stderr).
    bool keepUnsavedText();
    static Platform::FileURL keptUnsavedTextFolder();
    void offerKeptUnsavedText();
    void quit();
    bool hasTransientPanels() const;
    void dismissTransientPanels();

    // --- Workspace side, the least the note road needs ---
    void scheduleSessionSave();
    void captureSession();
    void hideGraph();
    // A folder handed over from outside opens as the workspace, a note as
    // the document.
    void openAny(const QUrl& url);
    void openWorkspace(const Platform::FileURL& folder);

    // --- Link maintenance ---
    using FileStep = std::function<std::expected<void, Editor::MarkdownFileError>()>;
    // Moves an item with `relocate`, keeping the links to it working: refused
    // at once while an earlier maintenance error is pending; otherwise the
    // move is journaled before anything moves, the other notes' references
    // follow it, and a moved note's `primaryContents` (when given) are written
    // at its new place with its own links adjusted. The rewrite of that note
    // (its `text` is what was written). On failure what changed is restored,
    // `rollback` runs and the error is returned.
    std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
    maintainingLinks(const Platform::FileURL& from, const Platform::FileURL& to,
                     const std::optional<QString>& primaryContents, const FileStep& relocate, const FileStep& rollback);
    bool hasSessionSavePending() const { return !m_sessionSave.isEmpty(); }

    // --- Editor configuration and window state ---
    // A fresh configuration for an editor showing the document (or none):
    // defaults, theme, typography, services, then the user's settings.
    MarkdownEngine::MarkdownEditorConfiguration
    configuration(const OpenDocument* document = nullptr,
                  std::optional<MarkdownEngine::MarkdownEditorServices> services = std::nullopt) const;
    // Never narrower than 20 points whatever the defaults or settings say.
    static void raiseHorizontalInset(MarkdownEngine::MarkdownEditorConfiguration& configuration);
    QString windowTitle() const;
    // The main window opens the settings window on every new request.
    void showSettings();
    void closeSettings();
    void useSelectionForFind();

    // --- Note and folder operations ---
    // Each gives none or false after showing its failure.
    OpenDocument* newNote(const QString& name, const std::optional<Platform::FileURL>& folder = std::nullopt);
    std::optional<Platform::FileURL> newFolder(const QString& name,
                                               const std::optional<Platform::FileURL>& parent = std::nullopt);
    // Lands before it returns (scripts, tests): true when the item moved.
    bool rename(const Platform::FileURL& item, const QString& name);
    // The rename sheet's: the move and a note's text are written off the
    // main thread, and `landed` hears whether the item moved (a failure is
    // said first). False when it is refused at once (said). An open note's
    // editor follows when it lands, keeping what was typed meanwhile.
    bool renameLater(const Platform::FileURL& item, const QString& name, std::function<void(bool)> landed = {});
    OpenDocument* duplicate(const Platform::FileURL& item);
    // To the Trash; never deletes outright.
    bool delete_(const Platform::FileURL& item);
    // The open documents at or under the item (links and dot segments
    // resolved), in the order of `documents()`.
    QList<OpenDocument*> documents(const Platform::FileURL& under) const;

    // --- Revealing and search panels ---
    void showFolderSearch();
    void closeFolderSearch();
    void setQuickOpenVisible(bool visible);
    void toggleQuickOpen();

    // --- Tag refresh ---
    struct TagListing {
        QString key; // root path, "#", document index generation
        QList<Editor::WorkspaceFile> files;
        // Open notes' canonical paths, by their standardized path: typing
        // asks for them on every change, and the disk is asked once.
        QHash<QString, QString> canonicalPaths;
    };
    static constexpr double tagRefreshDelay = 0.5;
    // A tag scan 0.5 s after the last call, with the open notes' texts.
    // Also made whenever the workspace's notes change; another folder
    // empties the index at once.
    void refreshTags();
    // The open notes' texts by canonical path, for the tag scan, with the
    // editor's parse where it is of the text the scan reads.
    QHash<QString, Editor::TagIndex::OpenText> unsavedTagTexts();
    void selectTagFromEditor(const QString& name);
    const std::optional<TagListing>& tagListing() const { return m_tagListing; }

    // --- URL commands ---
    // Carries out a routed kelvo:// link; the command carried out.
    Editor::KelvoURLCommand apply(const Editor::KelvoURLCommand& command);

    // --- Text zoom ---
    static constexpr double minimumFontSize = 10;
    static constexpr double maximumFontSize = 30;
    // Whole-point steps within the limits; beeps at a limit.
    void zoom(double step);

    // --- Workspace operations: moves, drops, backlinks, graph, folders ---
    // Moves a note or folder into another folder of the workspace, links,
    // open notes, session paths and selection following it once the move
    // lands (its journal is written off the main thread first); a failure
    // is said then. True when under way or already there.
    bool move(const Platform::FileURL& item, const Platform::FileURL& folder);
    // Items of the workspace move, others are copied in; `positioned` records
    // manual places before `anchor`. True when any item was handled.
    bool receiveSidebarDrop(const QList<QUrl>& urls, const Platform::FileURL& folder,
                            const std::optional<Platform::FileURL>& anchor, bool positioned);
    // The side column's backlinks scan of a note, with the open notes' texts.
    void refreshBacklinks(const Platform::FileURL& url);
    void setBacklinksScanner(std::shared_ptr<BacklinksScanning> scanner) { m_backlinksScanner = std::move(scanner); }
    // Turns one unlinked mention of `name` in `note` into a wiki link.
    void linkMention(const Editor::WorkspaceFile& note, const Editor::WorkspaceSearch::Hit& hit, const QString& name,
                     const std::optional<Editor::WorkspaceFile>& target);
    void setGraphVisible(bool visible);
    void toggleGraph();
    void refreshGraph();
    // The same after an open note's text changed (every keystroke): with no
    // graph on screen, the model only drops what the edit made out of date.
    void refreshGraphAfterEdit();
    Editor::GraphSources graphSources() const;
    // The active note's node id: its relative path.
    std::optional<QString> graphCentreID() const;
    // The local graph panel shows: the graph is kept built for it (its own
    // small layout runs; the full one still runs only on the graph screen).
    bool localGraphShown() const { return m_localGraphShown; }
    void setLocalGraphShown(bool shown);
    void openFolder();
    void openWithPanel();
    void openDefaultFolder();
    // The folder of the last session, or else the default folder, opened once
    // when the state restores sessions; else nothing.
    void restoreSessionFolder();
    // The process's own arguments.
    void openLaunchArguments();
    // Arguments without the program's path: folders first, then notes.
    void openLaunchArguments(const QStringList& arguments);
    void closeFolder();

    // --- Disk sync and sync conflicts ---
    // Carries out the user's answer to a conflict (the sheet's buttons).
    void resolve(const SyncConflict& conflict, SyncResolution resolution);

signals:
    // The observable object's change announcement: before every real change
    // of a published field, forwarded from the models it watches.
    void aboutToChange();
    // The template picker chose a template for a new note: a window asks
    // its name (then calls `createNote`). With no window listening the note
    // is made at once, named after the template.
    void newNoteNameRequested(const Editor::WorkspaceFile& templateFile);
    void documentsChanged();
    void activeIDChanged();
    void sessionChanged();
    void otherNotesSavedChanged();
    void graphVisibleChanged();
    void exportRequestedChanged();
    void printRequestedChanged();
    void menuSnapshotChanged();
    void referenceMaintenanceErrorChanged();
    void settingsRequestIDChanged();

private:
    // The editor services of the workspace, themes, settings, formula cache and assets.
    Editor::EditorServiceFactory serviceFactory() const;
    // Writes a note's text, moving its file (with its links kept) when the
    // URL changes; the rewrite's `text` is what stands in the file. Reached
    // through `DocumentsAccess` (the saves) and the state's own rename.
    std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
    write(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to);
    // The same without waiting for the disk: a move's writes run on the
    // queue of link writes, and `landed` hears the outcome on the main thread
    // (at once for a write in place or a refusal).
    using Rewriting = std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>;
    void writeLater(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to,
                    std::function<void(const Rewriting&)> landed);
    // Their shared road: a write in place or a refusal is done now and told
    // to `done`; a move is handed its steps.
    void writeMoving(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to,
                     const std::function<void(const FileStep& relocate, const FileStep& rollback)>& move,
                     const std::function<void(const Rewriting&)>& done);
    // A renamed note's editor takes the rewrite that landed; `base` is the
    // text the rename was made from.
    void followRename(OpenDocument& document, const QString& base, const QString& newName,
                      const Editor::WorkspaceLinks::Rewrite& rewrite);

    void observeModels();
    void installClosures();
    void restoreSession();
    // Opens the folder as the workspace. A folder shows its own notes only:
    // another folder's open note is saved (or its text kept) and closed
    // first, and the folder's own last note opens in its place. False, the
    // old folder staying, when an open note can be neither.
    bool showFolder(const Platform::FileURL& folder);
    void openDefaultFolderIfNeeded();
    Environment m_environment;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    std::shared_ptr<Platform::UserDefaults> m_defaults;

    EditorHandle m_editor;
    DocumentActions m_actions;
    QuickOpenModel* m_quickOpen;
    Editor::FolderSearchModel* m_folderSearch;
    // Shared with the formulas typesetting in the background, which may end after the state.
    std::shared_ptr<KelvoMath::LaTeXCache> m_latexCache;
    DocumentIndex* m_index;
    std::shared_ptr<Editor::GraphPositionCache> m_graphPositions;
    Editor::GraphLayoutModel* m_graph;
    GraphViewState* m_graphView;
    LocalGraphModel* m_localGraph;
    MarkdownEngine::EditorReveals* m_reveals;
    EditorSide* m_side;
    WikiCompletionModel* m_wikiCompletion;
    TagCompletionModel* m_tagCompletion;
    SlashMenuModel* m_slashMenu;
    TemplatePickerModel* m_templatePicker;

    // The operations of each concern, carried out on this state's fields.
    std::unique_ptr<FindController> m_find;
    struct Controllers;
    std::unique_ptr<Controllers> m_controllers;

    std::shared_ptr<Editor::EditorSettings> m_settings;
    Editor::Workspace* m_workspace;
    Editor::TagIndex* m_tags;
    std::shared_ptr<Editor::ThemeLibrary> m_themes;
    std::unique_ptr<Editor::AssetStore> m_assets;

    OpenDocuments* m_open;
    SidebarState* m_sidebar;
    PendingSyncConflict* m_pendingConflict;
    SettingsPresentation* m_settingsPresentation;
    StatusLine* m_statusLine;
    PendingAlert* m_alert;
    FolderLinkQuestion* m_folderLinkQuestion;
    Editor::WorkspaceSession m_session;
    struct ExistingRecents {
        QStringList entries; // the session's recents they were checked from
        qint64 contentGeneration = 0;
        qsizetype limit = 0;
        QList<Platform::FileURL> urls;
    };
    mutable std::optional<ExistingRecents> m_existingRecents;
    bool m_isQuitting = false;
    bool m_persistsSession = true;
    bool m_sessionFolderRestored = false;
    int m_settingsRequestID = 0;

    QList<QMetaObject::Connection> m_observers;
    Platform::Cancellable m_workspaceReaction;
    Platform::Cancellable m_autosaveTimer; // the debounced settings reaction
    Platform::Cancellable m_sessionSave;
    Platform::Cancellable m_quitTimer;

    // --- Workspace operations ---
    // The open notes whose texts the folder's scans (search, backlinks,
    // tags) take in place of their files: the workspace's own. One opened
    // from outside stays out, also where a link of the folder leads to it.
    QList<const OpenDocument*> workspaceDocuments() const;
    QHash<QString, QString> backlinkTextOverrides() const;
    void mentionMoved(const std::optional<Editor::WorkspaceFile>& target);
    std::shared_ptr<BacklinksScanning> m_backlinksScanner;
    std::optional<TagListing> m_tagListing;
    // The tag listing's key (root path, "#", index generation) and notes.
    QString tagListingKey() const;
    QList<Editor::WorkspaceFile> tagFiles() const;
    // The folder whose notes the tag index holds (none: no folder).
    std::optional<Platform::FileURL> m_taggedRoot;
    // Whether anything has asked for tags yet: the notes' changes rescan
    // them only from then on.
    bool m_tagsAsked = false;
};

// The documents controller's own reach into the state: the list of open
// notes (opening and closing change it; nothing else should), and the write
// of a note's text that may move its file.
class AppState::DocumentsAccess {
public:
    explicit DocumentsAccess(AppState& state)
        : m_state(state)
    {
    }
    // Announced like a published field's change.
    void setDocuments(QList<OpenDocument*> documents) { m_state.m_open->setDocuments(std::move(documents)); }
    std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
    write(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to)
    {
        return m_state.write(text, from, to);
    }
    void writeLater(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to,
                    std::function<void(const Rewriting&)> landed)
    {
        m_state.writeLater(text, from, to, std::move(landed));
    }

private:
    AppState& m_state;
};

} // namespace Kelvo
