// The state object's workspace side: the session record, opening and
// closing folders, backlinks and the graph.
#include "Kelvo/State/AppState.h"

#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/Operations/BacklinksScanning.h"
#include "Kelvo/Operations/LaunchArguments.h"
#include "Kelvo/State/ShellFallbacks.h"

#include <Editor/Links/Backlinks.h>
#include <Editor/Links/WorkspaceLinks.h>
#include <Editor/Localized.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace Kelvo {

// --- The session record ---

void AppState::scheduleSessionSave()
{
    // Without a persisted session there is nothing to write later, so no timer is started.
    if (!m_persistsSession)
        return;
    // A burst of requests gives one capture, a second after the last.
    const QPointer<AppState> weak(this);
    // The callback goes through the weak pointer because the timer may fire after this object is
    // gone.
    m_sessionSave = m_scheduler->schedule(Platform::Scheduler::seconds(sessionSaveDelay), [weak] {
        if (weak)
            weak->captureSession();
    });
}

// Rebuilds the record from the live state: folder, open notes, selection, expanded folders, panels
// and each note's caret and scroll position. The record in memory is updated even when the session
// is not persisted; only the final save depends on that.
void AppState::captureSession()
{
    // A capture still waiting on the timer would repeat this work, so it is dropped.
    m_sessionSave.cancel();
    const auto& root = m_workspace->root();
    // With no folder open the path becomes nullopt, which makes restoreSession open nothing next
    // time.
    updateSession([&](auto& session) { session.rootPath = root ? std::optional(root->path()) : std::nullopt; });
    updateSession([&](auto& session) {
        session.openPaths.clear();
        for (const OpenDocument* document : m_open->documents())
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
    for (const OpenDocument* document : m_open->documents())
        updateSession([&](auto& session) { session.remember(document->caret(), document->url(), document->top()); });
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

// Runs once per object: the flag is set before the work, so a call made while the folder is
// opening returns at once. The default folder is the fallback and is tried only if the restore
// left neither a folder nor an open note.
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
    // A folder that has been moved or deleted since the last session ends the restore here, so its
    // expanded paths and selection are not applied to anything else.
    if (!m_session.rootPath || !QFileInfo::exists(*m_session.rootPath))
        return;
    m_workspace->open(Platform::FileURL::fromPath(*m_session.rootPath));
    // Expansion and selection belong to the opened folder's tree, so they follow the open. The
    // selected note is checked separately, as it may be gone while the folder remains.
    m_workspace->restoreExpanded(QSet<QString>(m_session.expandedPaths.begin(), m_session.expandedPaths.end()));
    if (m_session.selectedPath && QFileInfo::exists(*m_session.selectedPath))
        m_workspace->select(Platform::FileURL::fromPath(*m_session.selectedPath));
}

// --- Opening and closing folders ---

Editor::FolderChooser& AppState::chooser()
{
    // Made at first use and then kept in the environment. Callers rely on either the environment
    // or the shell's fallback supplying one, since the result is dereferenced.
    if (!m_environment.chooser && ShellFallbacks::shared().makeChooser)
        m_environment.chooser = ShellFallbacks::shared().makeChooser();
    return *m_environment.chooser;
}

// Switches folders in stages: sort the open notes into those inside and outside the new folder,
// save the outside ones, detach them, then open. Returns false if a note could not be saved or the
// user's switch was refused, with the old folder still open.
bool AppState::showFolder(const Platform::FileURL& folder)
{
    const auto& root = m_workspace->root();
    // Symbolic links are resolved on both sides, so reaching the current folder through a link
    // does not count as a switch and closes no notes.
    const bool sameFolder
        = root && root->resolvingSymlinks().standardized() == folder.resolvingSymlinks().standardized();
    if (!sameFolder) {
        const QList<OpenDocument*> inside = documents(folder);
        QList<OpenDocument*> outside;
        for (OpenDocument* document : m_open->documents())
            if (!inside.contains(document))
                outside << document;
        // Writes already under way are finished first, so the dirty checks that follow see their
        // results.
        if (!documentsController().finishWritesInFlight(outside))
            return false;
        for (OpenDocument* document : outside) {
            // The active note goes through the full preparation for a switch, dirty or not; the
            // others are saved only when dirty. The first refusal returns before anything is
            // detached, so all the notes are still open.
            if (isActive(document) ? !documentsController().prepareForDocumentSwitch()
                                   : document->isDirty() && !save(document, false))
                return false;
        }
        // A separate loop on purpose: detaching inside the one above would leave some notes closed
        // when a later one fails to save.
        for (OpenDocument* document : outside)
            detach(document);
    }
    m_workspace->open(folder);
    // Beyond this point a recent note is picked to fill an empty window. That is skipped if the
    // folder was already showing, if a note stayed open, or if the folder did not open; in the
    // last case the result is still true, so callers look at the root themselves.
    if (sameFolder || !m_open->documents().isEmpty() || !m_workspace->root())
        return true;
    // The recents hold every folder's notes, the latest first.
    for (const Platform::FileURL& recent : m_session.recentURLs()) {
        // Only the first recent note that the new folder lists is opened; if there is none, the
        // window stays empty.
        if (m_workspace->listsAsNote(recent)) {
            open(recent, true);
            break;
        }
    }
    return true;
}

// Caches the answer until the limit, the workspace's content generation or the recents themselves
// change. The cache holds one entry, so asking for 10 and then for 5 builds the list twice.
QList<Platform::FileURL> AppState::existingRecents(qsizetype limit) const
{
    const qint64 generation = m_workspace->contentGeneration();
    if (!m_existingRecents || m_existingRecents->limit != limit || m_existingRecents->contentGeneration != generation
        || m_existingRecents->entries != m_session.quickOpenRecents)
        m_existingRecents = ExistingRecents{m_session.quickOpenRecents, generation, limit, m_session.recentURLs(limit)};
    return m_existingRecents->urls;
}

void AppState::openWorkspace(const Platform::FileURL& folder)
{
    if (!showFolder(folder))
        return;
    linkMaintenance().useLinkMaintenance();
    // The root is read back from the workspace instead of taken from the argument, because the
    // open may have left none, and then the session keeps its former path.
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
        showFolder(*chosen);
    // Link maintenance follows the new root through the workspace observer.
    if (const auto& root = m_workspace->root()) {
        // Runs after a cancelled panel or a refused switch too; the root is then the folder that
        // was already open, so the record stays true.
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
    // This one answers a direct request, so it reports when no default folder is stored;
    // openDefaultFolderIfNeeded stays silent in that case.
    if (const auto folder = Editor::DefaultFolder::stored(*m_defaults))
        openWorkspace(*folder);
    else
        statusLine().setMessage(Editor::Localized::string(QStringLiteral("No Folder")));
}

void AppState::openDefaultFolderIfNeeded()
{
    // An open folder or even a single open note is enough to leave things alone, so the default
    // never displaces what the session or the user has opened.
    if (m_workspace->root() || !m_open->documents().isEmpty())
        return;
    (void)Editor::DefaultFolder::seedIfNeeded(*m_defaults);
    if (const auto folder = Editor::DefaultFolder::stored(*m_defaults))
        openWorkspace(*folder);
}

void AppState::openAny(const QUrl& url)
{
    // A URL that is not a local file gives an empty path and so ends in the same message as a file
    // that does not exist.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QFileInfo item(path);
    if (path.isEmpty() || !item.exists()) {
        // Not localized, as the status line has always said it.
        statusLine().setMessage(QStringLiteral("No such file: ") + url.fileName());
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
    // The first argument is the program's own name and is left out.
    openLaunchArguments(QCoreApplication::arguments().mid(1));
}

void AppState::openLaunchArguments(const QStringList& arguments)
{
    const auto items = LaunchArguments::existingItems(arguments, QDir::currentPath());
    QList<Platform::FileURL> notes;
    // Folders first, whatever their order: the last one named stays open.
    for (const auto& item : items) {
        // Folders are opened in this loop and notes only collected, because showFolder detaches
        // notes lying outside the folder it opens: a note opened early could be closed again by a
        // later folder.
        if (QFileInfo(item.path()).isDir())
            openWorkspace(item);
        else
            notes << item;
    }
    if (notes.isEmpty())
        return;
    // Every note is opened with false, then the last one again with true, the value openAny and
    // openWithPanel pass for a file the user picked. A single note therefore goes through open
    // twice.
    for (const auto& note : notes)
        open(note, false);
    open(notes.last(), true);
}

void AppState::closeFolder()
{
    // If closeAll refuses, the folder and the session record stay as they were.
    if (!documentsController().closeAll())
        return;
    m_workspace->close();
    // The whole record is replaced, not just the root, and written at once instead of through the
    // timer.
    updateSession([](auto& session) { session = Editor::WorkspaceSession::empty(); });
    if (m_persistsSession)
        m_session.save();
}

// --- Backlinks and unlinked mentions ---

namespace {

// The key under which backlink texts are stored and open notes are matched. Both sides of a
// comparison must go through it, or two spellings of one file would count as two notes.
QString resolvedPath(const Platform::FileURL& url)
{
    return Editor::MarkdownFile(url.standardized()).canonicalPath();
}

} // namespace

QList<const OpenDocument*> AppState::workspaceDocuments() const
{
    QList<const OpenDocument*> documents;
    for (const OpenDocument* document : m_open->documents())
        if (m_workspace->contains(document->url()))
            documents << document;
    return documents;
}

// Gives the scanner the open notes' live texts, so links in unsaved edits count. If two open
// documents resolve to the same file, the first in the list supplies the text.
QHash<QString, QString> AppState::backlinkTextOverrides() const
{
    QHash<QString, QString> texts;
    for (const OpenDocument* document : workspaceDocuments()) {
        const QString key = resolvedPath(document->url());
        if (!texts.contains(key))
            texts.insert(key, document->text());
    }
    return texts;
}

void AppState::refreshBacklinks(const Platform::FileURL& url)
{
    // The index is brought up to date before its files are handed to the scanner below. With no
    // folder open, the bare file name stands in for the relative path.
    m_index->refresh();
    const auto& root = m_workspace->root();
    const QString relativePath = root ? Editor::WorkspaceFile::relativePathOf(url, *root) : url.lastPathComponent();
    if (m_backlinksScanner)
        m_backlinksScanner->update(Editor::WorkspaceFile(url, relativePath), m_index->files(), backlinkTextOverrides());
}

// Tells the user the list was stale and rebuilds it, for the target if there is one and otherwise
// for the active note.
void AppState::mentionMoved(const std::optional<Editor::WorkspaceFile>& target)
{
    statusLine().setMessage(Editor::Localized::string(
        QStringLiteral("That note has changed since the list was made. The list has been refreshed.")));
    if (target)
        refreshBacklinks(target->url);
    else if (const OpenDocument* active = activeDocument())
        refreshBacklinks(active->url());
}

// Turns one listed mention into a link. The list may be out of date, so the text is checked again
// at the recorded place. An open note is changed in its buffer and saved; a closed one is read,
// changed and written directly. When the text no longer fits, nothing is written and the list is
// rebuilt through mentionMoved.
void AppState::linkMention(const Editor::WorkspaceFile& note, const Editor::WorkspaceSearch::Hit& hit,
                           const QString& name, const std::optional<Editor::WorkspaceFile>& target)
{
    if (!hit.documentRange || name.isEmpty())
        return;
    m_index->refresh();
    // Refreshed first so that the link name is worked out from the current set of files. Without a
    // target the mentioned name itself is used.
    const QString linkName = target ? Editor::WorkspaceLinks::wikiName(*target, m_index->files()) : name;
    const Platform::TextRange range = *hit.documentRange;

    // The list was made earlier: the text must still hold a plain mention
    // of the name at the recorded place.
    const auto linked = [&](const QString& text) -> std::optional<QString> {
        // The length test comes first, before the range is used: a mention recorded at 10 with
        // length 4 needs 14 characters, so a text cut to 12 is turned down here.
        if (text.size() < range.location + range.length || !Editor::WikiLinks::isUnlinkedMention(range, text, true))
            return std::nullopt;
        const QString mention = text.mid(range.location, range.length);
        // Case is ignored because the mention may be written differently from the note's name;
        // what the text says is kept as the link's visible part.
        if (mention.compare(name, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        // A note named by hand with what a wiki link cannot carry ("C#").
        if (target && !Editor::WorkspaceLinks::isWikiLinkable(linkName))
            return QString(text).replace(range.location, range.length,
                                         Editor::WorkspaceLinks::markdownLink(mention, note.url, target->url));
        // For a note "Plan", the mention "Plan" becomes [[Plan]], while "plan" becomes
        // [[Plan|plan]], so the sentence still reads as it was written.
        const QString link = mention == linkName
                                 ? QStringLiteral("[[") + linkName + QStringLiteral("]]")
                                 : QStringLiteral("[[") + linkName + u'|' + mention + QStringLiteral("]]");
        return QString(text).replace(range.location, range.length, link);
    };

    OpenDocument* document = nullptr;
    const QString notePath = resolvedPath(note.url);
    for (OpenDocument* candidate : m_open->documents())
        if (!document && resolvedPath(candidate->url()) == notePath)
            document = candidate;

    if (document) {
        // Text being composed in an input method is not yet settled in the buffer, so the edit is
        // left undone and the user can ask again.
        if (isActive(document) && isComposing())
            return;
        const auto change = diskSync().unseenDiskChange(*document, std::nullopt);
        if (!change) {
            // A changed file that cannot be read: nothing may be written over it.
            report().fileError(change.error(), couldNotCompleteFileOperation);
            return;
        }
        if (*change) {
            // The disk holds a version this note has not seen. The question goes to the user
            // first, and the buffer is left untouched.
            pendingConflict().setConflict(**change);
            mentionMoved(target);
            return;
        }
        // Works on the buffer, unsaved edits included, not on the file's text.
        const auto text = linked(document->text());
        if (!text) {
            mentionMoved(target);
            return;
        }
        qsizetype caret = document->caret();
        // A caret behind the mention moves with the text. Replacing "plan" at 10 to 14 by
        // [[Plan|plan]] adds 9 characters, so a caret at 20 goes to 29, while one at 14 or before
        // stays.
        if (range.location + range.length < caret)
            caret += text->size() - document->text().size();
        // The editor gets the text along with the document, or its next keystroke would bring back
        // the old one.
        documentsController().synchronizeEditorContents(*text, document, caret);
        document->setText(*text);
        caret = std::clamp<qsizetype>(caret, 0, text->size());
        // Listeners are told before the stored position changes, and only if it really does.
        if (caret != document->caret()) {
            emit document->aboutToChange();
            document->storeCaret(caret);
            document->caretState().updateCaret(caret);
        }
        if (!save(document, false)) {
            // A save can itself run into a conflict, and then the list is refreshed as well.
            // Either way the message about a finished link is not shown.
            if (m_pendingConflict->conflict())
                mentionMoved(target);
            return;
        }
    } else {
        const Editor::MarkdownFile file(note.url.standardized());
        // The identity is taken before the read, and both go to the write below as what is known
        // of the file. A change landing between the two then shows up as a mismatch.
        const auto seen = file.diskIdentity();
        const auto first = file.read(true);
        if (!first) {
            report().fileError(first.error(), couldNotCompleteFileOperation);
            return;
        }
        const auto text = linked(*first);
        if (!text) {
            mentionMoved(target);
            return;
        }
        // Changed by another program since the read: not written.
        const auto outcome
            = NoteWriting::write(file, *text, NoteWriting::Known{seen, {*first}}, m_environment.writeStep);
        if (outcome.isConflicted()) {
            mentionMoved(target);
            return;
        }
        if (const auto* failed = std::get_if<NoteWriter::Outcome::Failed>(&outcome.value)) {
            report().fileError(failed->error, couldNotCompleteFileOperation);
            return;
        }
        // Needed for the closed note only, which was written without going through an open
        // document.
        m_workspace->rescan();
    }
    statusLine().setMessage(Editor::Localized::string(QStringLiteral("Linked “%@” in %@."), {name, note.name}));
    if (target)
        refreshBacklinks(target->url);
    else if (const OpenDocument* active = activeDocument())
        refreshBacklinks(active->url());
}

// --- The graph ---

void AppState::setGraphVisible(bool visible)
{
    // Besides saving work, this keeps the signals from firing when nothing changes.
    if (visible == m_graphVisible)
        return;
    emit aboutToChange();
    // Set before refreshGraph is called, since that passes this flag on to say whether a view
    // needs the graph.
    m_graphVisible = visible;
    emit graphVisibleChanged();
    m_graph->setShowsGraph(visible);
    refreshGraph();
}

void AppState::hideGraph()
{
    setGraphVisible(false);
}

void AppState::toggleGraph()
{
    setGraphVisible(!m_graphVisible);
}

void AppState::refreshGraph()
{
    // Called after every keystroke: hands over references and texts only;
    // the model debounces and builds. Only a graph on screen keeps the graph
    // up to date (the graph screen, or the local graph panel): an open
    // note alone must not build and lay out the whole folder's graph.
    // Sources kept for no view keep no note's text (the model lets go of
    // them), so the notes' own buffers are handed over as they are.
    m_graph->update(graphSources(), m_graphVisible || m_localGraphShown);
}

void AppState::refreshGraphAfterEdit()
{
    // Gathering the sources lists every tag's notes and takes every open
    // note's text: per keystroke, in a long note, most of the key's cost,
    // and the text held makes the next key copy it. A graph shown later
    // gathers them then.
    if (!m_graphVisible && !m_localGraphShown && !m_graph->showsGraph()) {
        // Releasing the sources leaves the notes as sole holders of their texts, so the next edit
        // need not copy them.
        m_graph->dropSources();
        return;
    }
    refreshGraph();
}

void AppState::setLocalGraphShown(bool shown)
{
    if (shown == m_localGraphShown)
        return;
    m_localGraphShown = shown;
    // Only showing asks for a refresh. After hiding, the sources already held are let go at the
    // next edit, provided no other graph view is up.
    if (shown)
        refreshGraph();
}

// Collects the folder's files, each tag with its notes, and the open notes' live texts, so that
// unsaved links show in the graph. With no folder open the root name is empty.
Editor::GraphSources AppState::graphSources() const
{
    Editor::GraphSources sources;
    const auto& root = m_workspace->root();
    sources.rootName = root ? root->lastPathComponent() : QString();
    sources.files = m_index->files();
    for (const QString& name : m_tags->names())
        sources.tags << Editor::GraphTagGroup{name, m_tags->notes(name)};
    // Keyed as the graph builder looks notes up: by standardized path.
    for (const OpenDocument* document : m_open->documents()) {
        const QString key = document->url().standardized().path();
        // The first open document at a path supplies the text, as in backlinkTextOverrides.
        if (!sources.openDocuments.contains(key))
            sources.openDocuments.insert(key, document->text());
    }
    return sources;
}

// A node is identified by its path relative to the root: with /Notes open, /Notes/Work/Plan.md is
// "Work/Plan.md". Without an active note in the folder there is no centre.
std::optional<QString> AppState::graphCentreID() const
{
    const OpenDocument* active = activeDocument();
    // A note outside the open folder has no node.
    if (!active || !m_workspace->contains(active->url()))
        return std::nullopt;
    const QString path = m_workspace->relativePath(active->url());
    // An empty path names no node, so it is reported as no centre instead of being passed on as an
    // ID.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace Kelvo
