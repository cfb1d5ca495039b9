#pragma once

#include "Kelvo/State/NoteWriter.h"
#include "Kelvo/State/Reporting.h"

#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Model/MarkdownFileError.h>

#include <Platform/Core/FileURL.h>
#include <Platform/Core/Scheduler.h>
#include <Platform/Core/TextRange.h>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace Editor {
class AssetStore;
class EditorSettings;
class FolderSearchModel;
class Workspace;
struct WorkspaceSession;
} // namespace Editor

namespace MarkdownEngine {
class EditorReveals;
}

namespace Kelvo {

class DiskSyncController;
class DocumentIndex;
struct EditorHandle;
class FolderLinkQuestion;
class LinkMaintenanceController;
class OpenDocument;
class OpenDocuments;
class PendingSyncConflict;
class StorageController;
struct DocumentActions;

// The open notes and the road their text takes to the disk: opening and
// switching, observing edits, autosaving through the note writer's queue,
// saving, Save As and closing. The list of open notes and the active one are
// `OpenDocuments`' fields; this keeps the bookkeeping behind them (the
// observers, autosaves and writes on their way) and the promise that no note
// text is ever lost.
class DocumentsController {
public:
    struct SavableContents {
        QString text;
        Platform::FileURL url;
        qsizetype caret = 0;
        // The first line names no file, even with the characters a file
        // name cannot hold dropped or replaced: the note keeps its old name.
        bool keepsOldName = false;
    };

    struct Environment {
        // The safe write every save goes through, background or not.
        NoteWriter::WriteStep writeStep;
        // None: the writer's standard perform over `writeStep`.
        NoteWriter::Perform perform;
        // Save As asks for a location (none: cancelled). None: a file dialog.
        std::function<std::optional<Platform::FileURL>(const OpenDocument&)> chooseSaveLocation;
    };

    using Rewriting = std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>;

    // What the controller reads and calls; the composition root makes it.
    struct Parts {
        // The open notes' parent, and the context of their observers.
        QObject& owner;
        Editor::Workspace& workspace;
        Editor::EditorSettings& settings;
        const OpenDocuments& openDocuments;
        const PendingSyncConflict& pendingConflict;
        StatusLine& statusLine;
        Editor::FolderSearchModel& folderSearch;
        DocumentIndex& index;
        MarkdownEngine::EditorReveals& reveals;
        EditorHandle& editor;
        DocumentActions& actions;
        Editor::AssetStore& assets;
        Platform::Scheduler& scheduler;
        Reporting report;
        // Where a note of the folder that leads outside it is asked about
        // before it opens: the question a link from outside raises.
        FolderLinkQuestion& outsideQuestion;
        // Opening and closing change the list of open notes; nothing else may.
        std::function<void(QList<OpenDocument*>)> setDocuments;
        // Switches the active note, with the switch's effects.
        std::function<void(std::optional<QString>)> setActiveID;
        // Writes a note's text, moving its file (its links kept) when the
        // URL changes; the rewrite's `text` is what stands in the file.
        std::function<Rewriting(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to)>
            write;
        // The same without waiting for the disk: `landed` hears the outcome
        // on the main thread.
        std::function<void(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to,
                           std::function<void(const Rewriting&)> landed)>
            writeLater;
        std::function<const Editor::WorkspaceSession&()> session;
        // Changes the session record in place, announced when it really changed.
        std::function<void(const std::function<void(Editor::WorkspaceSession&)>&)> updateSession;
        std::function<void()> scheduleSessionSave;
        std::function<void()> hideGraph;
        // Whether the active editor holds an input method's marked text.
        std::function<bool()> isComposing;
        // A note other than the active one was saved.
        std::function<void()> countOtherNoteSaved;
        // An open note changed or was saved: told to the views that follow
        // every change (the window title, the menus).
        std::function<void()> announceNoteChange;
    };

    // Needs: disk sync (a change on disk found before a write, a conflict
    // raised), link maintenance (a pass after a rename) and storage (a note
    // that iCloud has still to download).
    DocumentsController(Parts parts, DiskSyncController& diskSync, LinkMaintenanceController& linkMaintenance,
                        StorageController& storage, Environment environment);
    ~DocumentsController();

    NoteWriter& writer() { return m_writer; }

    // --- Opening and switching ---
    OpenDocument* open(const Platform::FileURL& url, bool select);
    bool activate(OpenDocument* document);
    bool prepareForDocumentSwitch();
    void selectDocument(const std::optional<QString>& id);
    void detach(OpenDocument* document);
    bool openWikiLink(const QString& link, const std::optional<QString>& heading);
    void applyPendingReveal();
    // Selects the range in a note a command has just made and opened: the
    // caret stands at its end until the editor takes the selection, so the
    // first keys land there and not before the note's first line.
    void selectInNewNote(OpenDocument& document, Platform::TextRange range);
    using DocumentMove = std::pair<OpenDocument*, Platform::FileURL>;
    // Points open documents at new files; their session entries follow.
    void retargetDocuments(const QList<DocumentMove>& moves);
    // Makes the editor show the text with one minimal replacement (one undo
    // step of its own) and the caret at the UTF-16 offset.
    void synchronizeEditorContents(const QString& text, OpenDocument* document, qsizetype caret);
    // A write made from the note's text `base` landed as `written` (a
    // rename's rewrite): the note and its editor take it, with `caret`,
    // when nothing was typed since; otherwise the typing stays and the
    // write's change goes in beside it where the two changed different
    // places. The note is saved as `written` either way.
    void followWrite(OpenDocument* document, const QString& base, const QString& written, qsizetype caret);

    // --- Observing and autosaving ---
    bool saveInBackground(OpenDocument* document, bool announcing);
    // The file name follows the name in the first line.
    std::expected<SavableContents, Editor::MarkdownFileError> savableContents(const OpenDocument& document) const;
    // The same without the text: where the note goes, decided from its first
    // line alone (an autosave whose rename waits writes no key out).
    std::expected<SavableContents, Editor::MarkdownFileError> savableTarget(const OpenDocument& document) const;
    void backgroundSaveFinished(const NoteWriter::Write& write, const NoteWriter::Outcome& outcome,
                                OpenDocument* document, bool announcing);
    void savedHere(OpenDocument* document, bool announcing);
    // Takes over the documents' queued writes and saves them now. Only a
    // write the writer reports `written` counts as landed. False when a
    // write met a conflict (raised) or a save failed (reported): closing,
    // Save As and quitting stop then.
    bool finishWritesInFlight(const QList<OpenDocument*>& documents);
    std::optional<QString> textOnTheWay(const OpenDocument& document) const;
    bool hasAutosavePending(const QString& id) const { return m_autosaves.contains(id); }
    void cancelAutosave(const QString& id) { m_autosaves.erase(id); }
    bool hasPendingWrite(const QString& id) const { return m_pendingWrites.contains(id); }
    bool isWriteAgainRequested(const QString& id) const { return m_writeAgainWhenDone.contains(id); }

    // --- Saving, Save As, closing ---
    bool save(OpenDocument* document, bool announcing);
    bool saveDirtyDocuments(const QList<OpenDocument*>& documents);
    bool saveActive();
    bool saveAll();
    void saveAs(OpenDocument* document);
    bool saveAs(OpenDocument* document, const Platform::FileURL& url);
    bool close(OpenDocument* document);
    bool closeAll();
    bool goHome();
    void closeDocumentOrWindow();

    // --- Files gone from under a note ---
    // The note's file left its place (itself or a folder above it moved,
    // within the workspace): the note follows it to where it is now, found
    // as the same file. True when the note moved.
    bool followMovedFile(OpenDocument* document);
    // The folder the note's file belongs in is gone, and the note was not
    // found elsewhere: its text is kept aside until it can be saved.
    bool isKeptAside(const OpenDocument& document) const;

    // --- The unsaved-text store ---
    // The note's unsaved text in a file of Kelvo's own, one file a note,
    // rewritten at each call and removed once the note is saved after all;
    // the next launch offers what is left there.
    std::expected<Platform::FileURL, Platform::FileSystemError> keepUnsavedText(const OpenDocument& document);
    // Every note is saved: what was kept for them goes, except the texts of
    // notes kept aside, which stay to be offered.
    void discardKeptText();

private:
    struct Observation {
        QList<QMetaObject::Connection> connections;
        Platform::Cancellable settle;
        // When the text last changed, on the state's clock.
        Platform::Scheduler::Duration lastChange{};
        ~Observation();
    };

    void textSettled(OpenDocument* document);
    void replaceOpenDocument(OpenDocument* document);
    void observe(OpenDocument* document);
    void scheduleAutosave(OpenDocument* document);
    // Seconds, never less than the least autosave delay.
    double autosaveDelay() const;
    // The file at `url` carries `name` (a first line's), as written, made
    // into a file name, or with the number a clash added.
    bool isNamedAfter(const Platform::FileURL& url, const QString& name) const;
    // The file already carries the number a clash gave it: "Ideas 2.md"
    // under the first line "Ideas" while "Ideas.md" is another file's.
    bool carriesClashNumber(const Platform::FileURL& url, const QString& fileName) const;
    // The caret is still in the active note's first line and the typing
    // there has not paused for the autosave delay: the file name waits, or
    // it would follow a title half typed.
    bool renameWaitsForTyping(const OpenDocument& document) const;

    // Drops the document's queued write and autosave after the writer met a
    // changed file: the other version stays on disk, and so do our saved
    // text and date, until the user answers.
    void raiseWriteConflict(OpenDocument* document, const QString& diskText);
    // Renames the note's file to the name its first line asks for, then
    // writes it there; the text written.
    std::expected<QString, Editor::MarkdownFileError> writeMoving(OpenDocument* document, const QString& text,
                                                                  const Platform::FileURL& target);
    // The same for an autosave, through link maintenance without waiting
    // for the disk; false when the note must take the synchronous road (a
    // file outside the workspace or a link, a write or a change on its way).
    bool writeMovingLater(OpenDocument* document, const SavableContents& contents, bool announcing);
    // The note was saved, but its file kept the old name: `wanted` and `why`
    // when a rename failed, none when the first line names no file.
    void tellOldNameKept(const OpenDocument& document, const std::optional<Platform::FileURL>& wanted,
                         const std::optional<Editor::MarkdownFileError>& why, bool announcing);
    std::optional<Platform::FileURL> chooseSaveLocation(const OpenDocument& document);
    // The save of the active note failed: it may still be left once its text
    // is safe in the store. False, and said why, when it may not.
    bool letGo(OpenDocument* document);
    // No folder stands where the note's file belongs.
    static bool isFolderGone(const OpenDocument& document);
    // Writes nothing into a folder the user removed: the text goes to the
    // store, and the user is told once.
    void keepAside(OpenDocument* document);
    // Forgets what the store holds for the note; its file goes too when
    // `removing` (the note was saved).
    void forgetKeptText(const QString& id, bool removing);

    Parts m_parts;
    DiskSyncController& m_diskSync;
    LinkMaintenanceController& m_linkMaintenance;
    StorageController& m_storage;
    Environment m_environment;
    NoteWriter m_writer;
    std::map<QString, std::unique_ptr<Observation>> m_observations;
    std::map<QString, Platform::Cancellable> m_autosaves;
    std::map<QString, NoteWriter::Write> m_pendingWrites;
    QSet<QString> m_writeAgainWhenDone;
    QHash<QString, Platform::FileURL> m_keptUnsavedText; // by document id
    QSet<QString> m_keptAside;                           // ids: the note's folder is gone
    // By document id: the workspace's content generation when the note's
    // moved file was last looked for, so a deleted one is looked for again
    // only after the folder changed.
    QHash<QString, qint64> m_movedFileSearches;
};

} // namespace Kelvo
