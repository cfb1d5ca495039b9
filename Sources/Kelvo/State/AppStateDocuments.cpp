// The state object's note road: opening and switching documents, reporting
// failures, creating, renaming, duplicating and deleting notes and folders,
// and quitting with every note saved first.
#include "Kelvo/State/AppState.h"

#include "Kelvo/CompletionModels/SlashMenuModel.h"
#include "Kelvo/CompletionModels/TagCompletionModel.h"
#include "Kelvo/CompletionModels/WikiCompletionModel.h"
#include "Kelvo/DocumentIndex/DocumentIndex.h"
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/State/OpenDocument.h"
#include "Kelvo/State/ShellFallbacks.h"

#include <Editor/Links/WikiLinks.h>
#include <Editor/Localized.h>
#include <Editor/Model/FreeName.h>
#include <Editor/Model/KelvoPaths.h>
#include <Editor/Model/MarkdownFile.h>
#include <Editor/Model/NoteTitle.h>
#include <Platform/Core/FileSystem.h>
#include <Platform/Core/FolderNames.h>
#include <Platform/Core/MainQueue.h>
#include <Platform/Core/Strings.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Kelvo {

// --- Documents and failures ---

bool AppState::isComposing() const
{
    return m_editor.textView && m_editor.textView->isComposingText();
}

void AppState::setActiveID(std::optional<QString> id)
{
    if (id == activeID())
        return;
    m_open->setActiveID(std::move(id));
    m_reveals->clear();
    m_wikiCompletion->close();
    m_tagCompletion->close();
    m_slashMenu->close();
    m_actions.proxy = &m_editor;
    const OpenDocument* active = activeDocument();
    m_actions.fileURL = active ? std::optional(active->url()) : std::nullopt;
}

// Creating, renaming, duplicating and deleting notes and folders, with the
// open documents, the editor and the session record following their files.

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
    // Asked before the new note takes the selection.
    const auto refused = folder ? std::nullopt : m_workspace->creationFolderLeadingOutside();
    if (!documentsController().prepareForDocumentSwitch())
        return nullptr;
    const auto created = m_workspace->createNote(name, place);
    if (!created) {
        report().fileError(fileError(created.error()), couldNotCompleteFileOperation);
        return nullptr;
    }
    OpenDocument* document = open(created->url(), true);
    if (!document)
        return nullptr;
    // The title is selected, so that typing replaces it.
    documentsController().selectInNewNote(*document, Editor::NoteTitle::firstLine(document->text()).nameRange);
    // A selected folder that is a link elsewhere takes nothing: the note went
    // to the top level, and the status line says why.
    if (refused)
        statusLine().setMessage(Editor::Localized::string(
            QStringLiteral("“%@” is reached through a link that leads elsewhere, so the new note is at the top level."),
            {refused->lastPathComponent()}));
    return document;
}

std::optional<Platform::FileURL> AppState::newFolder(const QString& name,
                                                     const std::optional<Platform::FileURL>& parent)
{
    const auto created = m_workspace->createFolder(name, parent ? parent : m_workspace->creationDirectory());
    if (!created) {
        report().fileError(fileError(created.error()), couldNotCompleteFileOperation);
        return std::nullopt;
    }
    if (const auto refused = parent ? std::nullopt : m_workspace->creationFolderLeadingOutside())
        statusLine().setMessage(Editor::Localized::string(
            QStringLiteral(
                "“%@” is reached through a link that leads elsewhere, so the new folder is at the top level."),
            {refused->lastPathComponent()}));
    m_workspace->select(*created);
    return *created;
}

// --- Rename ---

bool AppState::rename(const Platform::FileURL& item, const QString& name)
{
    const auto landed = std::make_shared<std::optional<bool>>();
    if (!renameLater(item, name, [landed](bool renamed) { *landed = renamed; }))
        return false;
    if (!landed->has_value())
        linkMaintenance().finishMovesInFlight();
    return landed->value_or(false);
}

bool AppState::renameLater(const Platform::FileURL& given, const QString& name, std::function<void(bool)> landed)
{
    const auto land = [landed = std::move(landed)](bool renamed) {
        if (landed)
            landed(renamed);
    };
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
        report().fileError(fileError(destination.error()), couldNotCompleteFileOperation);
        return false;
    }
    const auto status = itemStatus(item);
    if (!status) {
        report().fileError(status.error(), couldNotCompleteFileOperation);
        return false;
    }
    // A note that is a link to someone's file elsewhere is neither read nor
    // renamed; the alert says why rather than only that it cannot be written.
    if (m_workspace->linksOutside(item)) {
        report().fileError(Editor::MarkdownFileError::fromSystem(Platform::FileSystemError{
                               Platform::FileSystemError::Code::leadsOutside, 0, item.path()}),
                           couldNotCompleteFileOperation);
        return false;
    }

    // The open notes follow the item once it has moved.
    const auto retarget = [this, item, destination = *destination, oldPath, affected] {
        if (item.standardized() == destination.standardized())
            return;
        QList<DocumentsController::DocumentMove> moves;
        for (OpenDocument* document : affected) {
            if (!contains(document))
                continue;
            const QString path = canonicalPath(document->url());
            if (path == oldPath) {
                moves.append({document, destination});
                continue;
            }
            QString remainder = path.mid(oldPath.size());
            while (remainder.startsWith(u'/'))
                remainder.remove(0, 1);
            while (remainder.endsWith(u'/'))
                remainder.chop(1);
            moves.append({document, destination.appending(remainder)});
        }
        documentsController().retargetDocuments(moves);
    };
    if (S_ISDIR(status->st_mode)) {
        if (!documentsController().saveDirtyDocuments(affected))
            return false;
        // A folder's contents stay as they are: the move lands without
        // holding up the main thread for the journal, and a failure is said
        // when it lands.
        const FileStep relocate = [this, from = item, to = *destination, affected]()
            -> std::expected<void, Editor::MarkdownFileError> {
            QList<OpenDocument*> open;
            for (OpenDocument* document : affected)
                if (contains(document))
                    open << document;
            // A write queued for the old place meanwhile would put it back.
            if (!documentsController().finishWritesInFlight(open))
                return std::unexpected(Editor::MarkdownFileError::notWritable(from.path()));
            if (const auto moved = m_workspace->rename(from, to); !moved)
                return std::unexpected(fileError(moved.error()));
            return {};
        };
        linkMaintenance().maintainingLinksLater(
            item, *destination, relocate,
            [this, retarget, land](const std::expected<void, Editor::MarkdownFileError>& moved) {
                if (!moved) {
                    report().fileError(moved.error(), couldNotCompleteFileOperation);
                    land(false);
                    return;
                }
                retarget();
                land(true);
            });
        return true;
    }

    // A note: its text (the first line following the new name) is written
    // with the move, off the main thread; the editor follows when it lands.
    OpenDocument* document = affected.isEmpty() ? nullptr : affected.first();
    QString text;
    if (!document) {
        const auto read = Editor::MarkdownFile(item.standardized()).read(true);
        if (!read) {
            report().fileError(read.error(), couldNotCompleteFileOperation);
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
    writeLater(renamed, item, *destination,
               [this, weak = QPointer<OpenDocument>(document), text, newName, retarget, land](const Rewriting& rewrite) {
                   if (!rewrite) {
                       report().fileError(rewrite.error(), couldNotCompleteFileOperation);
                       land(false);
                       return;
                   }
                   if (OpenDocument* note = weak.data(); note && contains(note))
                       followRename(*note, text, newName, *rewrite);
                   retarget();
                   // What was typed meanwhile goes to the new place: the
                   // retarget dropped its autosave.
                   Platform::MainQueue::async(this, [this, weak] {
                       if (OpenDocument* note = weak.data();
                           note && contains(note) && note->isDirty() && m_settings->autoSave())
                           documentsController().saveInBackground(note, false);
                   });
                   land(true);
               });
    return true;
}

void AppState::followRename(OpenDocument& document, const QString& base, const QString& newName,
                            const Editor::WorkspaceLinks::Rewrite& rewrite)
{
    documentsController().followWrite(
        &document, base, rewrite.text,
        rewrite.caret(Editor::NoteTitle::caretAfterReplacingName(base, newName, document.caret())));
}

std::expected<Editor::WorkspaceLinks::Rewrite, Editor::MarkdownFileError>
AppState::write(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to)
{
    std::optional<Rewriting> written;
    // A save that must know its outcome now (Save, closing, quitting): the
    // whole move in this turn, as one nested in a landing must be too.
    writeMoving(text, from, to, [&](const FileStep& relocate, const FileStep& rollback) {
        written = maintainingLinks(from, to, text, relocate, rollback);
    }, [&](const Rewriting& rewrite) { written = rewrite; });
    return *written;
}

void AppState::writeLater(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to,
                          std::function<void(const Rewriting&)> landed)
{
    writeMoving(text, from, to, [&](const FileStep& relocate, const FileStep& rollback) {
        linkMaintenance().maintainingLinksLater(from, to, text, relocate, rollback, landed);
    }, landed);
}

void AppState::writeMoving(const QString& text, const Platform::FileURL& from, const Platform::FileURL& to,
                           const std::function<void(const FileStep&, const FileStep&)>& move,
                           const std::function<void(const Rewriting&)>& done)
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
            return done(std::unexpected(written.error()));
        Editor::WorkspaceLinks::Rewrite rewrite;
        rewrite.text = text;
        return done(rewrite);
    }
    const auto status = itemStatus(from);
    if (!status)
        return done(std::unexpected(status.error()));
    if (!S_ISREG(status->st_mode))
        return done(std::unexpected(Editor::MarkdownFileError::notWritable(from.path())));
    const auto step = [this](const Platform::FileURL& source, const Platform::FileURL& target) -> FileStep {
        return [this, source, target]() -> std::expected<void, Editor::MarkdownFileError> {
            if (const auto moved = m_workspace->rename(source, target); !moved)
                return std::unexpected(fileError(moved.error()));
            return {};
        };
    };
    m_workspace->noteWrittenHere(to.standardized());
    move(step(from, to), step(to, from));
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
        report().fileError(fileError(copy.error()), couldNotCompleteFileOperation);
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
        report().fileError(fileError(trashed.error()), couldNotCompleteFileOperation);
        return false;
    }
    for (OpenDocument* document : affected)
        detach(document);
    const QString gone = target.standardized().path();
    updateSession([&](Editor::WorkspaceSession& session) {
        session.quickOpenRecents.removeIf([&](const QString& path) { return isAtOrUnder(path, gone); });
        for (QMap<QString, qint64>* positions : {&session.carets, &session.tops})
            for (auto position = positions->begin(); position != positions->end();)
                position = isAtOrUnder(position.key(), gone) ? positions->erase(position) : std::next(position);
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
    for (OpenDocument* document : m_open->documents())
        if (isAtOrUnder(canonicalPath(document->url()), target))
            found.append(document);
    return found;
}

// Quitting: the open notes are saved first, and transient panels close
// before the application terminates.

bool AppState::prepareToTerminate()
{
    // A queued move lands first: the notes it moves are saved, and the
    // session recorded, where they then are.
    linkMaintenance().finishMovesInFlight();
    const QList<OpenDocument*> documents = m_open->documents();
    if (!documentsController().finishWritesInFlight(documents))
        return false;
    // A note whose folder is gone holds up no quit: its text is in the
    // store, which the next launch offers.
    for (OpenDocument* document : documents)
        if (document->isDirty() && !save(document, false) && !documentsController().isKeptAside(*document))
            return false;
    m_settings->persist();
    captureSession();
    // Every note is saved, or kept where the next launch offers it.
    documentsController().discardKeptText();
    // Quitting never waits for a link pass: its preparation stops at the
    // next note.
    linkMaintenance().stopForTermination();
    return true;
}

Platform::FileURL AppState::keptUnsavedTextFolder()
{
    return Editor::KelvoPaths::support().appending(QStringLiteral("Unsaved Text"));
}

bool AppState::keepUnsavedText()
{
    QStringList kept;
    bool keptAll = true;
    for (OpenDocument* document : std::as_const(m_open->documents())) {
        if (!document->isDirty())
            continue;
        const auto written = documentsController().keepUnsavedText(*document);
        if (!written) {
            qWarning("Kelvo: the unsaved text of %s could not be kept: %s", qPrintable(document->url().path()),
                     qPrintable(written.error().localizedDescription()));
            keptAll = false;
            continue;
        }
        kept << written->path();
    }
    if (!kept.isEmpty())
        statusLine().setMessage(Editor::Localized::string(QStringLiteral("Unsaved text was kept in %@."),
                                                          {kept.join(QStringLiteral(", "))}));
    return keptAll;
}

void AppState::offerKeptUnsavedText()
{
    const Platform::FileURL folder = keptUnsavedTextFolder();
    const Platform::FileURL offered = folder.appending(QStringLiteral("Offered"));
    QStringList names;
    const QStringList entries
        = Platform::FileSystem::namesEndingWith(folder.path(), u".md", QDir::Files | QDir::Hidden);
    for (const QString& name : entries) {
        const Platform::FileURL file = folder.appending(name);
        struct stat info;
        if (::lstat(file.systemPath().constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Offered once: it moves aside, where it stays for the user.
        QDir().mkpath(offered.path());
        const auto moved = Editor::FreeName::make(
            offered,
            [&](int attempt) {
                const Platform::FileURL url(name);
                return attempt == 1 ? name
                                    : url.deletingPathExtension().path() + u' ' + QString::number(attempt)
                                          + QStringLiteral(".md");
            },
            [&](const Platform::FileURL& target) { return Platform::FileSystem::moveWithoutReplacing(file, target); });
        names << QStringLiteral("“%1”").arg(moved ? moved->path() : file.path());
    }
    if (names.isEmpty())
        return;
    m_alert->setAlert(AppAlert(Editor::Localized::string(QStringLiteral("Unsaved Text Was Kept")),
                      Editor::Localized::string(QStringLiteral("When Kelvo was last ended, some notes could not be "
                                                               "saved. Their unsaved text is in %@."),
                                                {names.join(QStringLiteral(", "))})));
}

void AppState::quit()
{
    if (m_isQuitting)
        return;
    m_isQuitting = true;
    const bool hadPanels = hasTransientPanels();
    dismissTransientPanels();
    if (!hadPanels) {
        requestTermination();
        return;
    }
    const QPointer<AppState> weak(this);
    m_quitTimer = m_scheduler->schedule(Platform::Scheduler::seconds(quitPanelDelay), [weak] {
        if (weak)
            weak->requestTermination();
    });
}

void AppState::requestTermination()
{
    if (m_environment.requestTermination)
        m_environment.requestTermination();
    else if (const auto& terminate = ShellFallbacks::shared().terminate)
        terminate(*this);
}

bool AppState::hasTransientPanels() const
{
    return m_settingsPresentation->isVisible() || m_find->isFindVisible() || m_quickOpen->isVisible()
           || m_templatePicker->isVisible();
}

void AppState::dismissTransientPanels()
{
    m_settingsPresentation->close();
    m_find->setFindVisible(false);
    m_sidebar->setSearchVisible(false);
    m_quickOpen->close();
    m_templatePicker->close();
}

} // namespace Kelvo
