// When a note's text goes to the disk: observing edits, autosaving through
// the writer's queue, saving, Save As and closing. Every write takes the road
// of `NoteWriting::write`. No note text is ever lost: a write counts as
// landed only when the writer says `written`.
#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"

#include "Kelvo/State/AppState.h"

#include "Kelvo/DiskSync/DiskSyncController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"

#include <Editor/Localized.h>
#include <Editor/Model/FreeName.h>
#include <Editor/Model/NoteTitle.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

#include <unistd.h>

namespace Kelvo {

namespace {

const QString couldNotSave = QStringLiteral("Could Not Save Document");

// A note of the workspace standing as a regular file (not a link): its
// rename goes through link maintenance, so the other notes' links follow.
bool movesWithItsLinks(const Editor::Workspace& workspace, const Platform::FileURL& url)
{
    if (!workspace.contains(url))
        return false;
    const QFileInfo item(url.path());
    return item.isFile() && !item.isSymLink();
}

bool sameFile(const Platform::FileURL& a, const Platform::FileURL& b)
{
    return Editor::MarkdownFile(a.standardized()).canonicalPath()
           == Editor::MarkdownFile(b.standardized()).canonicalPath();
}

} // namespace

// --- Observing ---

void DocumentsController::observe(OpenDocument* document)
{
    auto observation = std::make_unique<Observation>();
    const QPointer<QObject> weak(&m_parts.owner);
    const QPointer<OpenDocument> weakDocument(document);
    // A key changes the note's text, caret and statistics one after
    // another: one announcement on the next turn serves them all.
    auto queued = std::make_shared<bool>(false);
    observation->connections << QObject::connect(
        document, &OpenDocument::aboutToChange, &m_parts.owner,
        [weak, queued, announce = m_parts.announceNoteChange] {
            if (std::exchange(*queued, true))
                return;
            Platform::MainQueue::async(weak.data(), [weak, queued, announce] {
                *queued = false;
                if (weak)
                    announce();
            });
        });
    // Each text change restarts the 150 ms settle; the settled steps run once
    // typing has stopped.
    Observation* raw = observation.get();
    const auto settle = [this, raw, weak, weakDocument] {
        raw->lastChange = m_parts.scheduler.now();
        raw->settle = m_parts.scheduler.schedule(Platform::Scheduler::seconds(AppState::textSettleDelay),
                                                 [this, weak, weakDocument] {
                                                     if (weak && weakDocument)
                                                         textSettled(weakDocument.data());
                                                 });
    };
    observation->connections << QObject::connect(document, &OpenDocument::textChanged, &m_parts.owner, settle);
    m_observations.insert_or_assign(document->id(), std::move(observation));
}

void DocumentsController::textSettled(OpenDocument* document)
{
    if (!m_parts.openDocuments.contains(document))
        return;
    m_parts.updateSession([&](Editor::WorkspaceSession& session) {
        session.remember(document->caret(), document->url(), document->top());
    });
    m_parts.scheduleSessionSave();
    m_parts.folderSearch.refresh();
    m_linkMaintenance.scheduleLinkMaintenance(AppState::observationDebounce);
    if (document->isDirty() && m_parts.settings.autoSave())
        scheduleAutosave(document);
}

double DocumentsController::autosaveDelay() const
{
    return std::max(m_parts.settings.autoSaveDelay(), AppState::minimumAutosaveDelay);
}

void DocumentsController::scheduleAutosave(OpenDocument* document)
{
    const double delay = autosaveDelay();
    const QPointer<QObject> weak(&m_parts.owner);
    const QPointer<OpenDocument> weakDocument(document);
    m_autosaves.insert_or_assign(
        document->id(), m_parts.scheduler.schedule(Platform::Scheduler::seconds(delay), [this, weak, weakDocument] {
            if (!weak || !weakDocument || !m_parts.openDocuments.contains(weakDocument))
                return;
            if (weakDocument->isDirty() && m_parts.settings.autoSave())
                saveInBackground(weakDocument.data(), false);
        }));
}

// --- Background saves ---

bool DocumentsController::saveInBackground(OpenDocument* document, bool announcing)
{
    if (!m_parts.openDocuments.contains(document))
        return false;
    if (m_parts.openDocuments.isActive(document) && m_parts.isComposing()) {
        if (m_parts.settings.autoSave())
            scheduleAutosave(document);
        return false;
    }
    // A rename of the note is on its way: the save follows it, at the new place.
    if (m_linkMaintenance.isMoving(document->url())) {
        if (m_parts.settings.autoSave())
            scheduleAutosave(document);
        return false;
    }
    followMovedFile(document);
    if (isFolderGone(*document)) {
        keepAside(document);
        return false;
    }
    auto contents = savableTarget(*document);
    const bool renames = contents && !contents->keepsOldName && !sameFile(contents->url, document->url());
    if (renames && renameWaitsForTyping(*document)) {
        if (m_parts.settings.autoSave())
            scheduleAutosave(document);
        return false;
    }
    if (contents)
        contents->text = document->text();
    if (renames && writeMovingLater(document, *contents, announcing))
        return true;
    if (!contents || renames || contents->keepsOldName)
        return save(document, announcing);
    const QString id = document->id();
    if (m_pendingWrites.contains(id)) {
        m_writeAgainWhenDone.insert(id);
        return true;
    }
    NoteWriter::Write write;
    write.id = id;
    write.url = contents->url;
    write.text = contents->text;
    write.caret = contents->caret;
    write.diskIdentity = document->diskIdentity();
    write.lastSavedText = document->savedText();
    write.leadsTo = document->leadsTo();
    write.sequence = m_writer.nextSequence();
    m_parts.workspace.noteWrittenHere(write.url);
    m_pendingWrites.insert_or_assign(id, write);
    const QPointer<QObject> weak(&m_parts.owner);
    const QPointer<OpenDocument> weakDocument(document);
    m_writer.start(write, [this, weak, weakDocument, write, announcing](const NoteWriter::Outcome& outcome) {
        if (weak && weakDocument)
            backgroundSaveFinished(write, outcome, weakDocument.data(), announcing);
    });
    return true;
}

std::expected<DocumentsController::SavableContents, Editor::MarkdownFileError>
DocumentsController::savableContents(const OpenDocument& document) const
{
    auto contents = savableTarget(document);
    if (contents)
        contents->text = document.text();
    return contents;
}

std::expected<DocumentsController::SavableContents, Editor::MarkdownFileError>
DocumentsController::savableTarget(const OpenDocument& document) const
{
    SavableContents contents{QString(), document.url(), document.caret()};
    // Only a note of the open folder follows its first line: any other file
    // opened by path or link (a setting, a script, another folder's note)
    // keeps its name and is saved in place.
    if (!m_parts.workspace.listsAsNote(contents.url))
        return contents;
    // Nor does a note that is a symbolic link: the pass that keeps links
    // working rewrites no link's file, so links to it would break.
    if (QFileInfo(contents.url.path()).isSymLink())
        return contents;
    const auto name = Editor::NoteTitle::name(document.firstLine());
    if (!name)
        return contents;
    if (*name == document.followedName())
        return contents; // the first line was not changed: nothing asks for another name
    if (isNamedAfter(contents.url, *name))
        return contents;
    const QString extension = contents.url.pathExtension();
    // A first line such as a pasted page's image tag still names the file,
    // with the characters a file name cannot hold dropped or replaced.
    const auto fileName = Editor::NoteTitle::fileName(*name, extension);
    if (!fileName) {
        contents.keepsOldName = true;
        return contents;
    }
    const Platform::FileURL folder = contents.url.deletingLastPathComponent();
    const Platform::FileURL target = folder.appending(m_parts.workspace.uniqueName(*fileName, extension, folder));
    if (!Editor::NoteTitle::isValidFilename(target.deletingPathExtension().lastPathComponent(), extension)) {
        contents.keepsOldName = true; // the number a clash adds made it too long
        return contents;
    }
    // The number a clash adds goes to the file name only: the text is the
    // user's, and a caret typing on in the first line stays where it is.
    contents.url = target;
    return contents;
}

bool DocumentsController::isNamedAfter(const Platform::FileURL& url, const QString& name) const
{
    // A name given by hand ("C#") that the first line repeats stays, even
    // where a name made from a first line would replace a character.
    if (name == url.deletingPathExtension().lastPathComponent())
        return true;
    const QString extension = url.pathExtension();
    const auto fileName = Editor::NoteTitle::fileName(name, extension);
    if (!fileName)
        return false;
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    return sameFile(url.deletingLastPathComponent().appending(*fileName + suffix), url)
           || carriesClashNumber(url, *fileName + suffix);
}

bool DocumentsController::carriesClashNumber(const Platform::FileURL& url, const QString& fileName) const
{
    const Platform::FileURL wanted = url.deletingLastPathComponent().appending(fileName);
    const QString stem = wanted.deletingPathExtension().lastPathComponent() + u' ';
    const QString base = url.deletingPathExtension().lastPathComponent();
    if (!base.startsWith(stem) || url.pathExtension() != wanted.pathExtension())
        return false;
    const QStringView number = QStringView(base).sliced(stem.size());
    bool isNumber = false;
    const int value = number.toInt(&isNumber);
    if (!isNumber || value < 2 || number.front() == u'0' || number.front() == u'+')
        return false;
    const QFileInfo other(wanted.path());
    return other.exists() || other.isSymLink();
}

bool DocumentsController::renameWaitsForTyping(const OpenDocument& document) const
{
    if (!m_parts.openDocuments.isActive(&document))
        return false;
    const auto observation = m_observations.find(document.id());
    if (observation == m_observations.end())
        return false;
    // Where the first line ends, found without writing the waiting keys out
    // (the first write-out after a save copies the note into a fresh buffer,
    // milliseconds of page faults).
    if (document.caret() > document.firstLine().size())
        return false;
    const auto quiet = m_parts.scheduler.now() - observation->second->lastChange;
    return quiet < Platform::Scheduler::seconds(autosaveDelay());
}

void DocumentsController::backgroundSaveFinished(const NoteWriter::Write& write, const NoteWriter::Outcome& outcome,
                                                 OpenDocument* document, bool announcing)
{
    const auto pending = m_pendingWrites.find(write.id);
    if (pending == m_pendingWrites.end() || pending->second.sequence != write.sequence)
        return; // taken over, detached, or superseded
    m_pendingWrites.erase(pending);
    if (const auto* written = std::get_if<NoteWriter::Outcome::Written>(&outcome.value)) {
        document->noteSaved(write.text, written->identity);
        savedHere(document, announcing);
    } else if (const auto* failed = std::get_if<NoteWriter::Outcome::Failed>(&outcome.value)) {
        // The note's folder went while the write was on its way.
        if (followMovedFile(document))
            m_writeAgainWhenDone.insert(write.id);
        else if (isFolderGone(*document))
            keepAside(document);
        else
            m_parts.report.fileError(failed->error, couldNotSave);
    } else if (const auto* conflicted = std::get_if<NoteWriter::Outcome::Conflicted>(&outcome.value)) {
        raiseWriteConflict(document, conflicted->diskText);
    }
    if (m_writeAgainWhenDone.remove(write.id) && document->isDirty())
        saveInBackground(document, announcing);
}

void DocumentsController::savedHere(OpenDocument* document, bool announcing)
{
    // Saved under the name its first line gives: a later change of that
    // line renames the file again (undoing a rename's typing included).
    if (const auto name = Editor::NoteTitle::name(document->savedText()); name && isNamedAfter(document->url(), *name))
        document->setFollowedName(name);
    m_autosaves.erase(document->id());
    m_keptAside.remove(document->id());
    forgetKeptText(document->id(), true);
    if (announcing)
        m_parts.statusLine.setMessage(QStringLiteral("Saved ") + document->title());
    if (!m_parts.openDocuments.isActive(document))
        m_parts.countOtherNoteSaved();
    m_parts.workspace.noteWrittenHere(document->url());
    m_parts.workspace.refreshCloudStates();
    m_parts.announceNoteChange();
}

std::optional<QString> DocumentsController::textOnTheWay(const OpenDocument& document) const
{
    const auto pending = m_pendingWrites.find(document.id());
    if (pending == m_pendingWrites.end())
        return std::nullopt;
    return pending->second.text;
}

bool DocumentsController::finishWritesInFlight(const QList<OpenDocument*>& documents)
{
    if (m_pendingWrites.empty())
        return true;
    bool finished = true;
    for (OpenDocument* document : documents) {
        const auto pending = m_pendingWrites.find(document->id());
        if (pending == m_pendingWrites.end())
            continue;
        const NoteWriter::Write write = pending->second;
        m_pendingWrites.erase(pending);
        m_writeAgainWhenDone.remove(write.id);
        m_writer.discard(write.id);
        m_writer.waitForDisk();
        const auto outcome = m_writer.takeOutcome(write.sequence);
        if (outcome && outcome->isConflicted()) {
            raiseWriteConflict(document, std::get<NoteWriter::Outcome::Conflicted>(outcome->value).diskText);
            finished = false;
            continue;
        }
        // The identity the writer read right after its own write: a change
        // made since then is still seen by the save below.
        if (outcome && outcome->isWritten())
            document->noteSaved(write.text, std::get<NoteWriter::Outcome::Written>(outcome->value).identity);
        if (!save(document, false))
            finished = false;
    }
    return finished;
}

// --- Synchronous saves ---

bool DocumentsController::save(OpenDocument* document, bool announcing)
{
    if (!document)
        return false;
    if (m_parts.openDocuments.isActive(document) && m_parts.isComposing()) {
        if (m_parts.settings.autoSave())
            scheduleAutosave(document);
        return false;
    }
    // A rename of the note still on its way lands first: saves keep their order.
    if (m_linkMaintenance.isMoving(document->url()))
        m_linkMaintenance.finishMovesInFlight();
    m_writer.waitForDisk();
    followMovedFile(document);
    bool madeFolderAgain = false;
    if (isFolderGone(*document)) {
        // Asked for, a save puts back the workspace's folder the note
        // belongs in; no other save makes a folder the user removed.
        const Platform::FileURL folder = document->url().deletingLastPathComponent();
        if (!announcing || !m_parts.workspace.contains(document->url()) || !QDir().mkpath(folder.path())) {
            keepAside(document);
            return false;
        }
        madeFolderAgain = true;
    }
    std::optional<QString> besides;
    if (const auto pending = m_pendingWrites.find(document->id()); pending != m_pendingWrites.end()) {
        const NoteWriter::Write taken = pending->second;
        m_pendingWrites.erase(pending);
        m_writeAgainWhenDone.remove(taken.id);
        // Only a write that landed makes its text ours on disk.
        const auto outcome = m_writer.takeOutcome(taken.sequence);
        if (outcome && outcome->isConflicted()) {
            raiseWriteConflict(document, std::get<NoteWriter::Outcome::Conflicted>(outcome->value).diskText);
            return false;
        }
        if (outcome && outcome->isWritten())
            besides = taken.text;
    }
    const auto contents = savableContents(*document);
    if (!contents) {
        m_parts.report.fileError(contents.error(), couldNotSave);
        return false;
    }
    const Platform::FileURL originalURL = document->url();
    SavableContents target = *contents;
    // The folder made again holds no file to rename: the note goes back under
    // its own name, and a later save lets the name follow its first line.
    if (madeFolderAgain)
        target.keepsOldName = true;
    // Why the file could not take the name its first line asks for.
    std::optional<Editor::MarkdownFileError> renameFailure;
    std::expected<QString, Editor::MarkdownFileError> written;
    // The identity of the bytes written in place of the note (none: another
    // write landed right after ours, and the texts decide next time).
    std::optional<std::optional<Platform::FileIdentity>> writtenIdentity;
    bool moving = false;
    // A change that lands while the note is being written makes the write
    // refuse; the check then runs again on what is there now.
    constexpr int attempts = 3;
    for (int attempt = 1;; ++attempt) {
        if (target.keepsOldName)
            target = SavableContents{document->text(), originalURL, document->caret(), true};
        moving = !sameFile(target.url, document->url());
        const NoteWriting::Known known = NoteWriting::knownOf(*document, {besides});
        if (!moving) {
            m_parts.workspace.noteWrittenHere(document->url());
            const auto outcome = NoteWriting::write(document->file(), target.text, known, m_environment.writeStep);
            if (const auto* conflicted = std::get_if<NoteWriter::Outcome::Conflicted>(&outcome.value)) {
                raiseWriteConflict(document, conflicted->diskText);
                return false;
            }
            if (const auto* failed = std::get_if<NoteWriter::Outcome::Failed>(&outcome.value)) {
                m_parts.report.fileError(failed->error, couldNotSave);
                return false;
            }
            writtenIdentity = std::get<NoteWriter::Outcome::Written>(outcome.value).identity;
            written = target.text;
            break;
        }
        // The file follows its first line: what it holds now must be ours
        // before it moves, and the move's own write checks again.
        const auto change = NoteWriting::changeElsewhere(document->file(), document->file().diskIdentity(), known);
        if (!change) {
            m_parts.report.fileError(change.error(), couldNotSave);
            return false;
        }
        if (*change) {
            raiseWriteConflict(document, **change);
            return false;
        }
        const bool conflictBefore = m_parts.pendingConflict.conflict().has_value();
        written = writeMoving(document, target.text, target.url);
        if (written)
            break;
        const bool changedMeanwhile = written.error().isChangedMeanwhile();
        if (changedMeanwhile && attempt < attempts)
            continue;
        // The file name could not follow the first line, and the file is
        // still where it was: the text is saved under the old name instead.
        if (!changedMeanwhile && !renameFailure && m_parts.pendingConflict.conflict().has_value() == conflictBefore
            && document->url() == originalURL) {
            renameFailure = written.error();
            target.keepsOldName = true;
            continue;
        }
        m_parts.report.fileError(written.error(), couldNotSave);
        return false;
    }
    synchronizeEditorContents(*written, document, target.caret);
    // A moved note's write booked its identity on the document (`writeMoving`);
    // the new place checks it before it goes along.
    document->acceptSavedContents(*written, target.caret,
                                  writtenIdentity ? *writtenIdentity : document->diskIdentity());
    if (moving)
        retargetDocuments({{document, target.url}});
    savedHere(document, announcing);
    if (target.keepsOldName && !madeFolderAgain)
        tellOldNameKept(*document, renameFailure ? std::optional(contents->url) : std::nullopt, renameFailure,
                        announcing);
    return true;
}

void DocumentsController::tellOldNameKept(const OpenDocument& document, const std::optional<Platform::FileURL>& wanted,
                                          const std::optional<Editor::MarkdownFileError>& why, bool announcing)
{
    QString message = QStringLiteral("“%1” was saved under its old name").arg(document.url().lastPathComponent());
    if (wanted && why)
        message += QStringLiteral(", because it could not be renamed to “%1”. ").arg(wanted->lastPathComponent())
                   + why->localizedDescription();
    else
        message += QStringLiteral(", because its first line cannot name a file.");
    m_parts.statusLine.setMessage(message);
    // Only a save asked for brings an alert: autosaves would bring it again
    // after every pause in typing.
    if (announcing)
        m_parts.report.alert(AppAlert(Editor::Localized::string(couldNotCompleteFileOperation), message));
}

std::expected<QString, Editor::MarkdownFileError>
DocumentsController::writeMoving(OpenDocument* document, const QString& text, const Platform::FileURL& target)
{
    if (movesWithItsLinks(m_parts.workspace, document->url())) {
        // A failed write puts the file back under its old name.
        const auto rewrite = m_parts.write(text, document->url(), target);
        if (!rewrite)
            return std::unexpected(rewrite.error());
        return rewrite->text;
    }
    // Moved first (never over another file), then written, so a failed
    // write leaves the old text under the new name rather than losing
    // anything.
    if (m_parts.workspace.contains(document->url())) {
        const auto moved = m_parts.workspace.rename(document->url(), target);
        if (!moved) {
            if (moved.error().fileError)
                return std::unexpected(*moved.error().fileError);
            return std::unexpected(Editor::MarkdownFileError::withMessage(moved.error().localizedDescription()));
        }
    } else if (const auto moved = Platform::FileSystem::moveWithoutReplacing(document->url(), target); !moved) {
        return std::unexpected(Editor::MarkdownFileError::fromSystem(moved.error()));
    }
    m_parts.workspace.noteWrittenHere(target);
    // The moved file as it arrived: another program's write meanwhile is
    // never written over.
    const Editor::MarkdownFile file(target.standardized());
    const auto outcome = NoteWriting::write(file, text, {file.diskIdentity(), {}}, m_environment.writeStep);
    if (auto written = NoteWriting::asResult(outcome, file); !written) {
        retargetDocuments({{document, target}}); // the note now lives under its new name
        return std::unexpected(written.error());
    }
    document->noteSaved(text, std::get<NoteWriter::Outcome::Written>(outcome.value).identity);
    return text;
}

bool DocumentsController::writeMovingLater(OpenDocument* document, const SavableContents& contents, bool announcing)
{
    if (!m_parts.writeLater || m_pendingWrites.contains(document->id())
        || !movesWithItsLinks(m_parts.workspace, document->url()))
        return false;
    // The move checks on its queue that the file still holds what the note
    // last saved, and raises a change made elsewhere when it lands.
    m_autosaves.erase(document->id());
    const bool conflictBefore = m_parts.pendingConflict.conflict().has_value();
    m_parts.writeLater(contents.text, document->url(), contents.url,
                       [this, weak = QPointer<OpenDocument>(document), base = contents.text, target = contents.url,
                        announcing, conflictBefore](const Rewriting& rewrite) {
                           OpenDocument* note = weak.data();
                           if (!note || !m_parts.openDocuments.contains(note))
                               return;
                           if (!rewrite) {
                               // The synchronous road tries again and, when the name still
                               // cannot follow, saves under the old one and says why.
                               if (m_parts.pendingConflict.conflict().has_value() == conflictBefore)
                                   Platform::MainQueue::async(&m_parts.owner, [this, weak, announcing] {
                                       if (weak && m_parts.openDocuments.contains(weak.data()))
                                           save(weak.data(), announcing);
                                   });
                               return;
                           }
                           followWrite(note, base, rewrite->text, rewrite->caret(note->caret()));
                           retargetDocuments({{note, target}});
                           savedHere(note, announcing);
                           if (note->isDirty() && m_parts.settings.autoSave())
                               scheduleAutosave(note);
                       });
    return true;
}

bool DocumentsController::saveDirtyDocuments(const QList<OpenDocument*>& documents)
{
    for (OpenDocument* document : documents)
        if (document->isDirty() && !save(document, false))
            return false;
    return true;
}

bool DocumentsController::saveActive()
{
    OpenDocument* active = m_parts.openDocuments.activeDocument();
    return active && save(active, true);
}

bool DocumentsController::saveAll()
{
    bool allSaved = true;
    for (OpenDocument* document : QList<OpenDocument*>(m_parts.openDocuments.documents()))
        allSaved = save(document, false) && allSaved;
    if (!allSaved)
        return false;
    m_parts.statusLine.setMessage(QStringLiteral("Saved ") + QString::number(m_parts.openDocuments.documents().size())
                                  + QStringLiteral(" note(s)"));
    return true;
}

// --- Save As ---

void DocumentsController::saveAs(OpenDocument* document)
{
    if (!document)
        return;
    std::optional<Platform::FileURL> target = chooseSaveLocation(*document);
    // The panel saves Markdown only: a name typed without ".md" gets it, so
    // the folder lists the note ("Foo" becomes "Foo.md").
    if (target && target->pathExtension().compare(u"md", Qt::CaseInsensitive) != 0)
        target = target->deletingLastPathComponent().appending(target->lastPathComponent() + QStringLiteral(".md"));
    if (target)
        saveAs(document, *target);
}

bool DocumentsController::saveAs(OpenDocument* document, const Platform::FileURL& url)
{
    if (!document || !finishWritesInFlight({document}))
        return false;
    const Platform::FileURL target = url.standardized();
    // A file already there was chosen to be replaced, as it is now.
    const auto chosen = Editor::MarkdownFile(target).diskIdentity();
    const QString name = target.deletingPathExtension().lastPathComponent();
    if (!Editor::NoteTitle::isValidFilename(name, target.pathExtension())) {
        m_parts.report.fileError(Editor::MarkdownFileError::of(Editor::MarkdownFileError::Code::invalidName),
                                 couldNotCompleteFileOperation);
        return false;
    }
    for (const OpenDocument* other : m_parts.openDocuments.documents()) {
        if (other != document && sameFile(other->url(), target)) {
            m_parts.report.fileError(Editor::MarkdownFileError::notWritable(target.lastPathComponent()),
                                     couldNotCompleteFileOperation);
            return false;
        }
    }
    if (m_parts.openDocuments.isActive(document) && m_parts.isComposing())
        return false;
    const QString text = Editor::NoteTitle::replacingName(document->text(), name);
    const qsizetype caret = Editor::NoteTitle::caretAfterReplacingName(document->text(), name, document->caret());
    const Editor::MarkdownFile file(target);
    const auto outcome = NoteWriting::write(file, text, {chosen, {}}, m_environment.writeStep);
    if (auto written = NoteWriting::asResult(outcome, file); !written) {
        m_parts.report.fileError(written.error(), couldNotSave);
        return false;
    }
    synchronizeEditorContents(text, document, caret);
    document->acceptSavedContents(text, caret, std::get<NoteWriter::Outcome::Written>(outcome.value).identity);
    retargetDocuments({{document, target}});
    m_parts.workspace.rescan();
    return true;
}

// --- Closing ---

bool DocumentsController::close(OpenDocument* document)
{
    if (!m_parts.openDocuments.contains(document) || !finishWritesInFlight({document}))
        return false;
    if (document->isDirty() && !save(document, false))
        return false;
    detach(document);
    return true;
}

bool DocumentsController::closeAll()
{
    const QList<OpenDocument*> documents = m_parts.openDocuments.documents();
    if (!finishWritesInFlight(documents) || !saveDirtyDocuments(documents))
        return false;
    for (OpenDocument* document : documents)
        detach(document);
    return true;
}

bool DocumentsController::goHome()
{
    m_parts.hideGraph();
    OpenDocument* document = m_parts.openDocuments.activeDocument();
    if (!document && !m_parts.openDocuments.documents().isEmpty())
        document = m_parts.openDocuments.documents().first();
    return !document || close(document);
}

void DocumentsController::closeDocumentOrWindow()
{
    if (m_parts.openDocuments.documents().isEmpty()) {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
        return;
    }
    goHome();
}

// --- Notes whose folder is gone, and the unsaved-text store ---

bool DocumentsController::isFolderGone(const OpenDocument& document)
{
    return !QFileInfo(document.url().deletingLastPathComponent().path()).isDir();
}

bool DocumentsController::isKeptAside(const OpenDocument& document) const
{
    return m_keptAside.contains(document.id());
}

void DocumentsController::keepAside(OpenDocument* document)
{
    const QString id = document->id();
    m_autosaves.erase(id);
    if (!document->isDirty())
        return;
    const bool told = m_keptAside.contains(id);
    const QString folder = document->url().deletingLastPathComponent().lastPathComponent();
    const auto kept = keepUnsavedText(*document);
    // Only a note whose text is safe counts as kept aside.
    if (kept)
        m_keptAside.insert(id);
    else
        m_keptAside.remove(id);
    const QString message
        = kept ? Editor::Localized::string(
                     QStringLiteral("The folder “%@” of the note “%@” was moved or deleted outside Kelvo. Its text is "
                                    "kept in “%@”. Choose File › Save to make the folder again, or File › Save As… "
                                    "to save the note elsewhere."),
                     {folder, document->title(), kept->path()})
               : Editor::Localized::string(
                     QStringLiteral("The folder “%@” of the note “%@” was moved or deleted outside Kelvo, and its "
                                    "text could not be kept aside: %@. Choose File › Save As… to save the note "
                                    "elsewhere."),
                     {folder, document->title(), kept.error().localizedDescription()});
    m_parts.statusLine.setMessage(message);
    // Once, not at every autosave: the status line keeps saying it.
    if (!told)
        m_parts.report.alert(AppAlert(Editor::Localized::string(QStringLiteral("The Note’s Folder Is Gone")), message));
}

std::expected<Platform::FileURL, Platform::FileSystemError>
DocumentsController::keepUnsavedText(const OpenDocument& document)
{
    const QByteArray bytes = Editor::MarkdownFile::encode(document.text());
    const auto earlier = m_keptUnsavedText.constFind(document.id());
    // What stands at the earlier name now (a link, a folder) is left alone:
    // the text goes under a new name instead.
    if (earlier != m_keptUnsavedText.constEnd()
        && Platform::FileSystem::writeAtomically(*earlier, bytes, {.ownFile = true}))
        return *earlier;
    const Platform::FileURL folder = AppState::keptUnsavedTextFolder();
    QDir().mkpath(folder.path());
    const QString title = document.title();
    auto written = Editor::FreeName::write(
        folder,
        [&](int attempt) {
            return (attempt == 1 ? title : title + u' ' + QString::number(attempt)) + QStringLiteral(".md");
        },
        bytes);
    if (written)
        m_keptUnsavedText.insert(document.id(), *written);
    return written;
}

void DocumentsController::forgetKeptText(const QString& id, bool removing)
{
    const auto kept = m_keptUnsavedText.constFind(id);
    if (kept == m_keptUnsavedText.constEnd())
        return;
    if (removing)
        ::unlink(kept->systemPath().constData());
    m_keptUnsavedText.erase(kept);
}

void DocumentsController::discardKeptText()
{
    for (const QString& id : m_keptUnsavedText.keys())
        forgetKeptText(id, !m_keptAside.contains(id));
}

// --- Making, and the helpers above ---

DocumentsController::DocumentsController(Parts parts, DiskSyncController& diskSync,
                                         LinkMaintenanceController& linkMaintenance, StorageController& storage,
                                         Environment environment)
    : m_parts(std::move(parts))
    , m_diskSync(diskSync)
    , m_linkMaintenance(linkMaintenance)
    , m_storage(storage)
    , m_environment(std::move(environment))
    , m_writer(m_environment.perform ? m_environment.perform : NoteWriter::standardPerform(m_environment.writeStep))
{
}

// Releases only: nothing is saved, delayed work finds the state gone.
DocumentsController::~DocumentsController()
{
    m_observations.clear();
}

DocumentsController::Observation::~Observation()
{
    for (const auto& connection : connections)
        QObject::disconnect(connection);
}

void DocumentsController::raiseWriteConflict(OpenDocument* document, const QString& diskText)
{
    m_autosaves.erase(document->id());
    m_diskSync.raiseConflict(SyncConflict{QUuid::createUuid(), SyncConflict::Kind::editedBothPlaces, document->url(),
                                          document->title(), diskText});
}

std::optional<Platform::FileURL> DocumentsController::chooseSaveLocation(const OpenDocument& document)
{
    if (m_environment.chooseSaveLocation)
        return m_environment.chooseSaveLocation(document);
    QFileDialog panel(QApplication::activeWindow(), QString(), document.url().path(),
                      QStringLiteral("Markdown (*.md)"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setDefaultSuffix(QStringLiteral("md"));
    if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
        return Platform::FileURL::fromPath(panel.selectedFiles().first());
    return std::nullopt;
}

} // namespace Kelvo
