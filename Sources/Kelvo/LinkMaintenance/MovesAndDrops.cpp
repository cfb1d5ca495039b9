// Moving notes and folders within the workspace, and what a drop on the
// sidebar does: items of the workspace move, others are copied in.
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"

#include "Kelvo/Operations/SessionPaths.h"

#include <Editor/Localized.h>
#include <Platform/Core/Trace.h>

#include <QtCore/QFileInfo>

namespace Kelvo {

namespace {

// An unreadable item counts as no link.
bool isSymbolicLink(const Platform::FileURL& url)
{
    return QFileInfo(url.path()).isSymLink();
}

// Standardized, links resolved: the form open notes are compared in.
QString resolvedPath(const Platform::FileURL& url)
{
    return url.standardized().resolvingSymlinks().standardized().path();
}

// Failed moves are traced here as well as drops, since moveThen reports through it whatever
// started the move.
void traceDrop(const QString& message)
{
    Platform::Trace::line("KELVO_TRACE_DROP", u"[drop] ", message, Platform::Trace::Condition::equalsOne);
}

} // namespace

// A file error wrapped inside the operation error is reported as that file error; without one, the
// operation's own sentence is shown under the same title.
void LinkMaintenanceController::reportOperationError(const Editor::WorkspaceFileOperationError& error,
                                                     const QString& title)
{
    if (error.fileError) {
        m_parts.report.fileError(*error.fileError, title);
        return;
    }
    m_parts.report.failure(error.localizedDescription(), title);
}

// The empty function stands for no follow-up; moveThen tests it before calling.
bool LinkMaintenanceController::move(const Platform::FileURL& item, const Platform::FileURL& folder)
{
    return moveThen(item, folder, {});
}

// Collects the open notes the move touches, checks the destination, saves, checks again, then
// hands relocate and landed to maintainingLinksLater. True means the move was handed over or the
// item was already in place, not that it succeeded: a failure in relocate is reported by landed
// and does not change this result.
bool LinkMaintenanceController::moveThen(const Platform::FileURL& item, const Platform::FileURL& folder,
                                         std::function<void()> afterMove)
{
    // Traces, reports and yields false, so a caller can return it directly. It captures nothing,
    // which lets landed keep a copy after this call has ended.
    const auto fail = [](const QString& description, const auto& report) {
        traceDrop(QStringLiteral("move-failed error=") + description);
        report();
        return false;
    };
    // This one captures by reference and is good only until moveThen returns; landed therefore
    // carries fail and not failWith.
    const auto failWith = [&](const Editor::WorkspaceFileOperationError& error) {
        return fail(error.localizedDescription(), [&] { reportOperationError(error, couldNotCompleteFileOperation); });
    };

    // Through a link only the notes opened through that link move with it.
    QList<OpenDocument*> affected;
    // With /w/a a link to /w/b, moving /w/a affects a note opened as /w/a/n.md but not one opened
    // as /w/b/n.md, so paths are compared unresolved. Moving the real folder /w/b affects both, so
    // there both sides are resolved.
    if (isSymbolicLink(item)) {
        const QString itemPath = item.standardized().path();
        for (OpenDocument* document : m_parts.openDocuments.documents())
            if (SessionPaths::liesUnder(document->url().standardized().path(), itemPath))
                affected << document;
    } else {
        const QString itemPath = item.resolvingSymlinks().standardized().path();
        for (OpenDocument* document : m_parts.openDocuments.documents())
            if (SessionPaths::liesUnder(resolvedPath(document->url()), itemPath))
                affected << document;
    }
    OpenDocument* movedDocument = nullptr;
    // Set only when the item itself is open as a note. For a folder it stays null, and the code
    // below falls back on the item's own URL.
    for (OpenDocument* document : affected)
        if (!movedDocument && resolvedPath(document->url()) == resolvedPath(item))
            movedDocument = document;
    // Read before the save, which can rename the note: landed compares it with the item as it was
    // first named.
    const auto selection = m_parts.workspace.selection();

    // Refused before anything is saved.
    if (const auto checked = m_parts.workspace.moveDestination(item, folder); !checked)
        return failWith(checked.error());
    // While text is being composed in the active note and that note is affected, the move is
    // declined without a message, before anything is saved.
    for (const OpenDocument* document : affected)
        if (m_parts.openDocuments.isActive(document) && m_parts.isComposing())
            return false;
    if (!m_documents.saveDirtyDocuments(affected))
        return false;

    // The save may have renamed the note after its first line.
    const Platform::FileURL source = movedDocument ? movedDocument->url() : item;
    const bool sourceIsLink = isSymbolicLink(source);
    // Taken from the source after the save, in the same resolved form as the paths in
    // affectedPaths, so that landed can cut it off their front by length.
    const QString oldResolvedPath = source.resolvingSymlinks().standardized().path();
    // Asked a second time because the save can change the name: if a.md has become b.md, the first
    // answer no longer fits.
    const auto destination = m_parts.workspace.moveDestination(source, folder);
    if (!destination)
        return failWith(destination.error());
    // Already where it would go: no file is touched, but the follow-up still runs, at once.
    if (source.standardized() == destination->standardized()) {
        if (afterMove)
            afterMove();
        return true;
    }
    // Taken before the move: afterwards a path through a moved link no
    // longer resolves, and the remainder below the item would come out wrong.
    QList<std::pair<OpenDocument*, QString>> affectedPaths;
    for (OpenDocument* document : affected)
        affectedPaths.append({document, resolvedPath(document->url())});

    // What the move's landing finds out, for the report.
    struct Landing {
        std::optional<Editor::WorkspaceFileOperationError> relocateError;
        bool reported = false; // a write of an open note failed and said so
    };
    // Both closures hold this one object and can outlive the call: relocate writes to it, landed
    // reads it.
    const auto landing = std::make_shared<Landing>();
    const FileStep relocate = [this, source, folder, affected, landing]() -> std::expected<void, Editor::MarkdownFileError> {
        // A write queued for the old place meanwhile would land after the
        // move and put the old file back: it is finished first.
        QList<OpenDocument*> open;
        // Notes closed since the move was asked for are left out.
        for (OpenDocument* document : affected)
            if (m_parts.openDocuments.contains(document))
                open << document;
        // The error returned here only stops the move. The reported flag keeps landed from showing
        // a second message.
        if (!m_documents.finishWritesInFlight(open)) {
            landing->reported = true;
            return std::unexpected(Editor::MarkdownFileError::notWritable(source.path()));
        }
        // A FileStep can carry only a file error, so the full operation error is also kept in
        // landing, where landed can tell the workspace's refusal from a failed file operation.
        if (auto moved = m_parts.workspace.move(source, folder); !moved) {
            landing->relocateError = moved.error();
            return std::unexpected(moved.error().fileError.value_or(
                Editor::MarkdownFileError::withMessage(moved.error().localizedDescription())));
        }
        return {};
    };
    const Platform::FileURL destinationURL = *destination;
    // The open notes, the session and the selection follow the item only
    // once it has moved.
    const auto landed = [this, fail, item, source, sourceIsLink, oldResolvedPath, destinationURL, affectedPaths,
                         movedDocument, selection, landing,
                         afterMove = std::move(afterMove)](const std::expected<void, Editor::MarkdownFileError>& moved) {
        // On failure nothing is retargeted, the selection stays untouched and afterMove is not
        // run.
        if (!moved) {
            if (landing->reported)
                return;
            // The workspace's own refusal keeps its own sentence.
            if (landing->relocateError && !landing->relocateError->fileError) {
                const Editor::WorkspaceFileOperationError error = *landing->relocateError;
                fail(error.localizedDescription(), [&] { reportOperationError(error, couldNotCompleteFileOperation); });
                return;
            }
            fail(moved.error().localizedDescription(),
                 [&] { m_parts.report.fileError(moved.error(), couldNotCompleteFileOperation); });
            return;
        }
        QList<std::pair<OpenDocument*, Platform::FileURL>> retargets;
        for (const auto& [document, documentPath] : affectedPaths) {
            // With the old path /w/a and a note at /w/a/sub/n.md, the rest is /sub/n.md, stripped
            // to sub/n.md and appended to the destination /w/z/a, giving /w/z/a/sub/n.md. For the
            // moved note itself the rest is empty and the destination is used as it is.
            QString rest = documentPath.mid(oldResolvedPath.size());
            while (rest.startsWith(u'/'))
                rest.remove(0, 1);
            while (rest.endsWith(u'/'))
                rest.chop(1);
            retargets.append({document, rest.isEmpty() ? destinationURL : destinationURL.appending(rest)});
        }
        // For a link the second path is the link's own and not its target's: the target has not
        // moved, so session paths that name it directly must stay.
        retargetNavigationSession(source, sourceIsLink ? source.standardized().path() : oldResolvedPath,
                                  destinationURL);
        // Each note is looked up again just before its call, so one closed meanwhile is passed
        // over.
        for (const auto& [document, url] : retargets)
            if (m_parts.openDocuments.contains(document))
                m_documents.retargetDocuments({{document, url}});

        // The moved note is selected by its document's URL, read after retargeting. A selection at
        // or below the source keeps its remainder: /w/a/n.md becomes /w/z/a/n.md when /w/a moves
        // to /w/z/a. Another selection is restored only if it still exists.
        if (selection) {
            const QString selected = selection->standardized().path();
            const QString sourcePath = source.standardized().path();
            if (movedDocument && m_parts.openDocuments.contains(movedDocument) && *selection == item)
                m_parts.workspace.select(movedDocument->url());
            else if (SessionPaths::liesUnder(selected, sourcePath))
                m_parts.workspace.select(
                    Platform::FileURL(destinationURL.path() + selected.mid(sourcePath.size())));
            else if (QFileInfo::exists(selection->path()))
                m_parts.workspace.select(*selection);
        }
        m_parts.statusLine.setMessage(
            Editor::Localized::string(QStringLiteral("Moved %@"), {destinationURL.lastPathComponent()}));
        m_parts.scheduleSessionSave();
        // Runs after the selection is settled and before the change is announced, so a drop's
        // placement is already made by then.
        if (afterMove)
            afterMove();
        m_parts.announceChange();
    };
    maintainingLinksLater(source, destinationURL, relocate, landed);
    return true;
}

// Rewrites each path the session stores through one mapping, which is given both the source's
// plain path and its resolved old path, so that it can compare a stored path with either.
void LinkMaintenanceController::retargetNavigationSession(const Platform::FileURL& source,
                                                          const QString& resolvedOldPath,
                                                          const Platform::FileURL& destination)
{
    const QString sourcePath = source.standardized().path();
    const QString destinationPath = destination.standardized().path();
    const auto map = [&](const QString& stored) {
        return SessionPaths::moved(stored, sourcePath, resolvedOldPath, destinationPath);
    };
    const auto mapList = [&](QStringList paths) {
        for (QString& path : paths)
            path = map(path);
        return paths;
    };
    m_parts.updateSession([&](auto& session) { session.openPaths = mapList(session.openPaths); });
    if (m_parts.session().selectedPath)
        m_parts.updateSession([&](auto& session) { session.selectedPath = map(*session.selectedPath); });
    m_parts.updateSession([&](auto& session) { session.expandedPaths = mapList(session.expandedPaths); });
    m_parts.updateSession([&](auto& session) { session.quickOpenRecents = mapList(session.quickOpenRecents); });
    if (m_parts.session().lastOpenedPath)
        m_parts.updateSession([&](auto& session) { session.lastOpenedPath = map(*session.lastOpenedPath); });
    m_parts.updateSession([&](auto& session) {
        // Two keys meeting at one path: the later one met wins.
        for (QMap<QString, qint64>* positions : {&session.carets, &session.tops}) {
            // Built anew because the keys themselves change. Keys are met in ascending order: if
            // /w/a/n.md holds 5 and /w/z/a/n.md holds 9, moving /w/a to /w/z/a brings both to the
            // latter, and 9 stays.
            QMap<QString, qint64> moved;
            for (auto position = positions->cbegin(); position != positions->cend(); ++position)
                moved.insert(map(position.key()), position.value());
            *positions = moved;
        }
    });
}

// Items are handled one by one, and one that fails does not stop the rest. The result is true as
// soon as one was copied, accepted for moving or already in the folder.
bool LinkMaintenanceController::receiveSidebarDrop(const QList<QUrl>& urls, const Platform::FileURL& folder,
                                                   const std::optional<Platform::FileURL>& anchor, bool positioned)
{
    if (!m_parts.workspace.contains(folder)) {
        traceDrop(QStringLiteral("drop-rejected destination-outside-workspace"));
        // A folder of the tree that is a link elsewhere looks like any other:
        // the refusal says why.
        if (m_parts.workspace.linksOutside(folder))
            m_parts.statusLine.setMessage(
                Platform::FileSystemError{Platform::FileSystemError::Code::leadsOutside, 0, folder.path()}
                    .localizedDescription());
        return false;
    }

    // Each item once, by its parent's resolved path and its own name: a
    // dropped link stays a link.
    struct Dropped {
        Platform::FileURL url;
        QString identity;
    };
    QList<Dropped> dropped;
    QSet<QString> seen;
    for (const QUrl& url : urls) {
        const auto file = Platform::FileURL::fromQUrl(url);
        if (!file)
            continue;
        const Platform::FileURL item = file->standardized();
        const QString identity = item.deletingLastPathComponent().resolvingSymlinks().standardized().path() + u'/'
                                 + item.lastPathComponent();
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        dropped.append({item, identity});
    }
    // A folder dropped with notes inside it moves alone.
    QList<Platform::FileURL> items;
    for (const Dropped& candidate : dropped) {
        // The slash in the comparison keeps /w/ab from counting as inside /w/a.
        bool inside = false;
        for (const Dropped& other : dropped)
            if (&other != &candidate && candidate.identity.startsWith(other.identity + u'/')
                && QFileInfo(other.url.path()).isDir())
                inside = true;
        if (!inside)
            items << candidate.url;
    }

    // Used to tell whether an item already lies in the folder and to name its place after a move;
    // the import and the move are given the folder itself.
    const Platform::FileURL target = m_parts.workspace.directoryDestination(folder).value_or(folder);
    const QString targetPath = target.resolvingSymlinks().standardized().path();
    bool handled = false;
    for (const Platform::FileURL& item : items) {
        // Skipping does not count as handled, so a drop of the anchor alone returns false.
        if (anchor && item.standardized() == anchor->standardized())
            continue; // before itself
        if (!m_parts.workspace.containsEntry(item)) {
            // No sandbox to ask for access here: the copy reads the item as the user.
            const auto copies = m_parts.workspace.importFiles({item}, folder);
            // Imported singly, so that a failure costs only this item and is reported for it.
            if (!copies) {
                traceDrop(QStringLiteral("import-failed error=") + copies.error().localizedDescription());
                reportOperationError(copies.error(), couldNotCompleteFileOperation);
                continue;
            }
            if (positioned)
                for (const auto& copy : *copies)
                    m_parts.workspace.place(copy, anchor);
            m_parts.workspace.setExpanded(folder, true);
            if (!copies->isEmpty())
                m_parts.workspace.select(copies->last());
            m_parts.statusLine.setMessage(
                Editor::Localized::string(QStringLiteral("Imported %@"), {item.lastPathComponent()}));
            m_parts.scheduleSessionSave();
            handled = true;
            continue;
        }
        const QString parentPath = item.deletingLastPathComponent().resolvingSymlinks().standardized().path();
        // Parents are compared resolved, so a folder reached through a link counts as the same
        // one. An item already there is only reordered, and without a position nothing changes.
        if (parentPath != targetPath) {
            // Placed once the move has landed.
            std::function<void()> place;
            // The anchor and the new place are copied into the closure, which can run after this
            // function has returned.
            if (positioned)
                place = [this, placed = target.appending(item.lastPathComponent()), anchor] {
                    m_parts.workspace.place(placed, anchor);
                };
            if (!moveThen(item, folder, std::move(place)))
                continue;
        } else if (positioned) {
            m_parts.workspace.place(item, anchor);
        }
        handled = true;
    }
    return handled;
}

} // namespace Kelvo
