// Creating, renaming, duplicating and deleting notes and folders, with the
// open documents, the editor and the session record following their files.
#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"

#include <Editor/Model/NoteTitle.h>

#include <QtCore/QFile>

#include <cerrno>
#include <sys/stat.h>

namespace Kelvo {

namespace {

// A document's place, and a URL handed to duplicate or delete: standardized,
// then links resolved.
QString canonicalPath(const Platform::FileURL& url)
{
    return Editor::MarkdownFile(url.standardized()).canonicalPath();
}

// The open document of the item itself, among those at or under it.
OpenDocument* exactDocument(const QList<OpenDocument*>& affected, const Platform::FileURL& item)
{
    const QString path = canonicalPath(item);
    for (OpenDocument* document : affected)
        if (canonicalPath(document->url()) == path)
            return document;
    return nullptr;
}

bool isAtOrUnder(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder == u"/" ? folder : folder + u'/');
}

Editor::MarkdownFileError fileError(const Editor::WorkspaceFileOperationError& error)
{
    return error.fileError.value_or(Editor::MarkdownFileError::withMessage(error.localizedDescription()));
}

// What the item itself is, never what a link at it leads to: a link is
// neither a folder nor a regular file.
std::expected<struct stat, Editor::MarkdownFileError> itemStatus(const Platform::FileURL& url)
{
    struct stat info { };
    if (::lstat(url.systemPath().constData(), &info) != 0)
        return std::unexpected(
            Editor::MarkdownFileError::fromSystem(Platform::FileSystemError::fromErrno(errno, url.path())));
    return info;
}

} // namespace

// --- Create ---

OpenDocument* AppState::newNote(const QString& name, const std::optional<Platform::FileURL>& folder)
{
    const std::optional<Platform::FileURL> place = folder ? folder : m_workspace->creationDirectory();
    if (!documentsController().prepareForDocumentSwitch())
        return nullptr;
    const auto created = m_workspace->createNote(name, place);
    if (!created) {
        reportFileError(fileError(created.error()), couldNotCompleteFileOperation);
        return nullptr;
    }
    OpenDocument* document = open(created->url(), true);
    if (!document)
        return nullptr;
    // The title is selected, so that typing replaces it; the caret stands
    // after it until the editor takes the selection.
    const Platform::TextRange title = Editor::NoteTitle::firstLine(document->text()).nameRange;
    document->setCaret(title.end());
    m_reveals->request(MarkdownEngine::EditorReveal::range(title));
    documentsController().applyPendingReveal();
    return document;
}

std::optional<Platform::FileURL> AppState::newFolder(const QString& name,
                                                     const std::optional<Platform::FileURL>& parent)
{
    const auto created = m_workspace->createFolder(name, parent ? parent : m_workspace->creationDirectory());
    if (!created) {
        reportFileError(fileError(created.error()), couldNotCompleteFileOperation);
        return std::nullopt;
    }
    m_workspace->select(*created);
    return *created;
}

// --- Rename ---

bool AppState::rename(const Platform::FileURL& given, const QString& name)
{
    Platform::FileURL item = given;
    QList<OpenDocument*> affected = documents(item);
    // A write still on its way to the old place would land after the move
    // and put the old file back: every such write is taken over first.
    OpenDocument* exact = exactDocument(affected, item);
    if (!documentsController().finishWritesInFlight(affected))
        return false;
    if (exact && contains(exact) && canonicalPath(exact->url()) != canonicalPath(item)) {
        // The save just made followed the note's first line to another name.
        item = exact->url();
        affected = documents(item);
    }
    const QString oldPath = item.resolvingSymlinks().standardized().path();

    const auto destination = m_workspace->renameDestination(item, name);
    if (!destination) {
        reportFileError(fileError(destination.error()), couldNotCompleteFileOperation);
        return false;
    }
    const auto status = itemStatus(item);
    if (!status) {
        reportFileError(status.error(), couldNotCompleteFileOperation);
        return false;
    }

    const auto move = [this](const Platform::FileURL& from, const Platform::FileURL& to) -> FileStep {
        return [this, from, to]() -> std::expected<void, Editor::MarkdownFileError> {
            if (const auto moved = m_workspace->rename(from, to); !moved)
                return std::unexpected(fileError(moved.error()));
            return {};
        };
    };
    if (S_ISDIR(status->st_mode)) {
        if (!documentsController().saveDirtyDocuments(affected))
            return false;
        const auto maintained
            = maintainingLinks(item, *destination, std::nullopt, move(item, *destination), move(*destination, item));
        if (!maintained) {
            reportFileError(maintained.error(), couldNotCompleteFileOperation);
            return false;
        }
    } else {
        OpenDocument* document = affected.isEmpty() ? nullptr : affected.first();
        QString text;
        if (!document) {
            const auto read = Editor::MarkdownFile(item.standardized()).read(true);
            if (!read) {
                reportFileError(read.error(), couldNotCompleteFileOperation);
                return false;
            }
            text = *read;
        } else {
            for (const OpenDocument* open : affected)
                if (isActive(open) && isComposing())
                    return false;
            text = document->text();
        }
        const QString newName = destination->standardized().deletingPathExtension().lastPathComponent();
        const QString renamed = Editor::NoteTitle::replacingName(text, newName);
        const auto rewrite = write(renamed, item, *destination);
        if (!rewrite) {
            reportFileError(rewrite.error(), couldNotCompleteFileOperation);
            return false;
        }
        if (document) {
            const qsizetype caret
                = rewrite->caret(Editor::NoteTitle::caretAfterReplacingName(text, newName, document->caret()));
            documentsController().synchronizeEditorContents(rewrite->text, document, caret);
            // The write booked the identity of its bytes on the document.
            document->acceptSavedContents(rewrite->text, caret, document->diskIdentity());
        }
    }

    if (item.standardized() != destination->standardized()) {
        QList<DocumentsController::DocumentMove> moves;
        for (OpenDocument* document : affected) {
            const QString path = canonicalPath(document->url());
            if (path == oldPath) {
                moves.append({document, *destination});
                continue;
            }
            QString remainder = path.mid(oldPath.size());
            while (remainder.startsWith(u'/'))
                remainder.remove(0, 1);
            while (remainder.endsWith(u'/'))
                remainder.chop(1);
            moves.append({document, destination->appending(remainder)});
        }
        documentsController().retargetDocuments(moves);
    }
    return true;
}

std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
AppState::write(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to)
{
    if (from.standardized() == to.standardized()) {
        const Editor::MarkdownFile file(from.standardized());
        // An open note's file must still hold what its editor last saved;
        // a closed one what is there now.
        const OpenDocument* open = exactDocument(documents(from), from);
        const auto known = open ? NoteWriting::knownOf(*open) : NoteWriting::Known{file.diskIdentity(), {}};
        m_workspace->noteWrittenHere(file.url());
        if (auto written = NoteWriting::asResult(NoteWriting::write(file, text, known, m_environment.writeStep), file);
            !written)
            return std::unexpected(written.error());
        Editor::WorkspaceLinks::Rewrite rewrite;
        rewrite.text = text;
        return rewrite;
    }
    const auto status = itemStatus(from);
    if (!status)
        return std::unexpected(status.error());
    if (!S_ISREG(status->st_mode))
        return std::unexpected(Editor::MarkdownFileError::notWritable(from.path()));
    const auto move = [this](const Platform::FileURL& source, const Platform::FileURL& target) -> FileStep {
        return [this, source, target]() -> std::expected<void, Editor::MarkdownFileError> {
            if (const auto moved = m_workspace->rename(source, target); !moved)
                return std::unexpected(fileError(moved.error()));
            return {};
        };
    };
    m_workspace->noteWrittenHere(to.standardized());
    return maintainingLinks(from, to, text, move(from, to), move(to, from));
}

// --- Duplicate and delete ---

OpenDocument* AppState::duplicate(const Platform::FileURL& item)
{
    const QList<OpenDocument*> affected = documents(item);
    OpenDocument* exact = exactDocument(affected, item);
    // A write still on its way could land after the copy: the copy must
    // hold the note's latest text.
    if (!documentsController().finishWritesInFlight(affected) || !documentsController().saveDirtyDocuments(affected))
        return nullptr;
    const auto copy = m_workspace->duplicate(exact ? exact->url() : item);
    if (!copy) {
        reportFileError(fileError(copy.error()), couldNotCompleteFileOperation);
        return nullptr;
    }
    return open(*copy, true);
}

bool AppState::delete_(const Platform::FileURL& item)
{
    const QList<OpenDocument*> affected = documents(item);
    OpenDocument* exact = exactDocument(affected, item);
    // A write still on its way would land after the item went to the Trash
    // and bring the file back: it is taken over first, clean note or not.
    if (!documentsController().finishWritesInFlight(affected) || !documentsController().saveDirtyDocuments(affected))
        return false;
    const Platform::FileURL target = exact ? exact->url() : item;
    if (const auto trashed = m_workspace->delete_(target); !trashed) {
        reportFileError(fileError(trashed.error()), couldNotCompleteFileOperation);
        return false;
    }
    for (OpenDocument* document : affected)
        detach(document);
    const QString gone = target.standardized().path();
    updateSession([&](Editor::WorkspaceSession& session) {
        session.quickOpenRecents.removeIf([&](const QString& path) { return isAtOrUnder(path, gone); });
        for (auto caret = session.carets.begin(); caret != session.carets.end();)
            caret = isAtOrUnder(caret.key(), gone) ? session.carets.erase(caret) : std::next(caret);
        if (session.lastOpenedPath && isAtOrUnder(*session.lastOpenedPath, gone))
            session.lastOpenedPath.reset();
    });
    scheduleSessionSave();
    return true;
}

// --- Following files ---

QList<OpenDocument*> AppState::documents(const Platform::FileURL& under) const
{
    const QString target = under.resolvingSymlinks().standardized().path();
    QList<OpenDocument*> found;
    for (OpenDocument* document : m_documents)
        if (isAtOrUnder(canonicalPath(document->url()), target))
            found.append(document);
    return found;
}

} // namespace Kelvo
