/*
 * Gets the text of open notes onto disk, in the background after typing pauses or synchronously
 * when a caller needs the result, and closes notes or quits once that has worked. A text change
 * settles, schedules an autosave and hands a snapshot to the writer; when the file has to change
 * its name, the synchronous path takes over, because it can move the file and fall back to the old
 * name. m_pendingWrites holds at most one write per document id, and whoever removes the entry
 * first, the finished callback or a synchronous save, owns the outcome. Code that moves, closes or
 * re-homes a note must therefore finish its writes in flight first. A change on disk that the note
 * has not seen raises a conflict instead of being overwritten.
 */
#include "Kelvo/State/AppState.h"

#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/Shell/AppDelegate.h"

#include <Editor/Localized.h>
#include <Editor/Model/NoteTitle.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>

namespace Kelvo {

namespace {

const QString couldNotSave = QStringLiteral("Could Not Save Document");
const QString couldNotComplete = QStringLiteral("Could Not Complete File Operation");

// Compares places after standardizing and resolving links, so two spellings of one path, or a link
// and its target, count as the same file and cause no rename.
bool sameFile(const Platform::FileURL& a, const Platform::FileURL& b)
{
    return Editor::MarkdownFile(a.standardized()).canonicalPath() ==
           Editor::MarkdownFile(b.standardized()).canonicalPath();
}

} // namespace

// --- Observing ---

void AppState::observe(OpenDocument* document)
{
    auto observation = std::make_unique<DocumentObservation>();
    const QPointer<AppState> weak(this);
    const QPointer<OpenDocument> weakDocument(document);
    // The signal is passed on through the main queue instead of inside the document's own emit, so
    // the pointer is tested again when the queued call runs.
    observation->connections << connect(document, &OpenDocument::aboutToChange, this, [weak] {
        Platform::MainQueue::async(weak.data(), [weak] {
            if (weak)
                emit weak->aboutToChange();
        });
    });
    // Each text change restarts the 150 ms settle; the settled steps run once
    // typing has stopped.
    DocumentObservation* raw = observation.get();
    // The raw pointer is good only while the map entry made below owns the observation, so the
    // connection must not outlive that entry.
    observation->connections << connect(document, &OpenDocument::textChanged, this, [this, raw, weak, weakDocument] {
        raw->settle = m_scheduler->schedule(Platform::Scheduler::seconds(textSettleDelay), [weak, weakDocument] {
            if (weak && weakDocument)
                weak->textSettled(weakDocument.data());
        });
    });
    // Observing a document again replaces the earlier observation under its id instead of adding a
    // second one.
    m_documentObservers.insert_or_assign(document->id(), std::move(observation));
}

void AppState::textSettled(OpenDocument* document)
{
    // The note may have been closed during the settle delay; its caret must then not be written
    // back into the session.
    if (!contains(document))
        return;
    updateSession([&](Editor::WorkspaceSession& session) { session.remember(document->caret(), document->url()); });
    scheduleSessionSave();
    m_folderSearch->refresh();
    scheduleLinkMaintenance(observationDebounce);
    if (document->isDirty() && m_settings->autoSave())
        scheduleAutosave(document);
}

void AppState::scheduleAutosave(OpenDocument* document)
{
    // A configured delay shorter than the minimum is raised to it. Storing by document id replaces
    // the timer that was waiting, so a note has one autosave pending at a time.
    const double delay = std::max(m_settings->autoSaveDelay(), minimumAutosaveDelay);
    const QPointer<AppState> weak(this);
    const QPointer<OpenDocument> weakDocument(document);
    m_autosaves.insert_or_assign(
        document->id(), m_scheduler->schedule(Platform::Scheduler::seconds(delay), [weak, weakDocument] {
            // Everything is asked again when the timer fires: by then the note may be closed or
            // already saved, or autosave may be switched off.
            if (!weak || !weakDocument || !weak->contains(weakDocument))
                return;
            if (weakDocument->isDirty() && weak->settings().autoSave())
                weak->saveInBackground(weakDocument.data(), false);
        }));
}

// --- Background saves ---

bool AppState::saveInBackground(OpenDocument* document, bool announcing)
{
    // True means that the text is on its way or queued behind a running write, not that it has
    // reached the disk; only when save() takes over does the result tell of a finished save.
    if (!contains(document))
        return false;
    // Text still being composed by an input method is not saved. With autosave on, another try is
    // scheduled; otherwise the caller just gets false.
    if (isActive(document) && isComposing()) {
        if (m_settings->autoSave())
            scheduleAutosave(document);
        return false;
    }
    const auto contents = savableContents(*document);
    // The background writer is used only for a note that stays in its file. An error, a name that
    // cannot be used or a pending rename goes to save(), which can report, move and fall back.
    if (!contents || contents->keepsOldName || !sameFile(contents->url, document->url()))
        return save(document, announcing);
    const QString id = document->id();
    // A second write is not started beside the first. However many requests arrive meanwhile, they
    // leave one mark, and backgroundSaveFinished() then saves the text as it stands at that time.
    if (m_pendingWrites.contains(id)) {
        m_writeAgainWhenDone.insert(id);
        return true;
    }
    NoteWriter::Write write;
    write.id = id;
    write.url = contents->url;
    write.text = contents->text;
    write.caret = contents->caret;
    // What the note knew of its file when the write was queued goes along, so the outcome is
    // judged against that moment and not against later edits.
    write.diskIdentity = document->diskIdentity();
    write.lastSavedText = document->savedText();
    write.sequence = m_writer->nextSequence();
    m_workspace->noteWrittenHere(write.url);
    // Booked before the start, so the callback finds its entry whenever it comes.
    m_pendingWrites.insert_or_assign(id, write);
    const QPointer<AppState> weak(this);
    const QPointer<OpenDocument> weakDocument(document);
    m_writer->start(write, [weak, weakDocument, write, announcing](const NoteWriter::Outcome& outcome) {
        if (weak && weakDocument)
            weak->backgroundSaveFinished(write, outcome, weakDocument.data(), announcing);
    });
    return true;
}

// Works out which text, place and caret a save should use, without moving or writing anything. A
// note whose first line gives no name keeps its file as it is; keepsOldName is set when there is a
// name but no valid file name can be made from it.
std::expected<AppState::SavableContents, Editor::MarkdownFileError>
AppState::savableContents(const OpenDocument& document) const
{
    SavableContents contents{document.text(), document.url(), document.caret()};
    const auto name = Editor::NoteTitle::name(contents.text);
    if (!name)
        return contents;
    const QString extension = contents.url.pathExtension();
    // A first line such as a pasted page's image tag still names the file,
    // with the characters a file name cannot hold dropped or replaced.
    const auto fileName = Editor::NoteTitle::fileName(*name, extension);
    if (!fileName) {
        contents.keepsOldName = true;
        return contents;
    }
    const QString suffix = extension.isEmpty() ? QString() : u'.' + extension;
    const Platform::FileURL folder = contents.url.deletingLastPathComponent();
    // The file already bears the name, so uniqueName() must not be asked: it could take the note's
    // own file for a clash.
    if (sameFile(folder.appending(*fileName + suffix), contents.url))
        return contents;
    const Platform::FileURL target = folder.appending(m_workspace->uniqueName(*fileName, extension, folder));
    const QString base = target.deletingPathExtension().lastPathComponent();
    if (!Editor::NoteTitle::isValidFilename(base, extension)) {
        contents.keepsOldName = true; // the number a clash adds made it too long
        return contents;
    }
    // If fileName is "Plan" and uniqueName() answers "Plan 2", base.mid(4) is " 2" and the first
    // line "Plan" becomes "Plan 2". Left at "Plan", it would disagree with the file name and ask
    // for another rename at the next save.
    if (base != *fileName) {
        // The number a clash added goes into the first line too, after the
        // name as written there.
        const QString numbered = *name + base.mid(fileName->size());
        // The caret is worked out before the text is replaced, because the calculation needs the
        // old first line.
        contents.caret = Editor::NoteTitle::caretAfterReplacingName(contents.text, numbered, contents.caret);
        contents.text = Editor::NoteTitle::replacingName(contents.text, numbered);
    }
    contents.url = target;
    return contents;
}

// Runs when the writer reports back. Only the write still booked under its sequence number may
// touch the document; a late report of a write that save() or finishWritesInFlight() took over is
// dropped.
void AppState::backgroundSaveFinished(const NoteWriter::Write& write, const NoteWriter::Outcome& outcome,
                                      OpenDocument* document, bool announcing)
{
    const auto pending = m_pendingWrites.find(write.id);
    if (pending == m_pendingWrites.end() || pending->second.sequence != write.sequence)
        return; // taken over, detached, or superseded
    // Removed before the outcome is handled: otherwise the repeat save at the end would find a
    // write pending and merely set the mark again.
    m_pendingWrites.erase(pending);
    if (const auto* written = std::get_if<NoteWriter::Outcome::Written>(&outcome.value)) {
        // Books the text that was written, not the document's present text, which may have been
        // edited since and then still needs saving.
        document->noteSaved(write.text, written->identity);
        savedHere(document, announcing);
    } else if (const auto* failed = std::get_if<NoteWriter::Outcome::Failed>(&outcome.value)) {
        reportFileError(failed->error, couldNotSave);
    } else if (const auto* conflicted = std::get_if<NoteWriter::Outcome::Conflicted>(&outcome.value)) {
        // The waiting autosave is dropped, so that it does not run into the same conflict while
        // the user has yet to decide.
        m_autosaves.erase(write.id);
        raiseConflict(SyncConflict{QUuid::createUuid(), SyncConflict::Kind::editedBothPlaces, document->url(),
                                   document->title(), conflicted->diskText});
    }
    // remove() clears the mark even when the note turns out clean, so a stale mark cannot set off
    // a save after some later write.
    if (m_writeAgainWhenDone.remove(write.id) && document->isDirty())
        saveInBackground(document, announcing);
}

// The common end of background and synchronous saves. The URL is read here, so save() must
// retarget a moved note before calling this, or the old place would be booked as written.
void AppState::savedHere(OpenDocument* document, bool announcing)
{
    m_autosaves.erase(document->id());
    if (announcing)
        setStatusMessage(QStringLiteral("Saved ") + document->title());
    if (!isActive(document))
        setOtherNotesSaved(m_otherNotesSaved + 1);
    m_workspace->noteWrittenHere(document->url());
    m_workspace->refreshCloudStates();
    emit aboutToChange();
}

std::optional<QString> AppState::textOnTheWay(const OpenDocument& document) const
{
    // The answer is text handed to the writer that may not be on disk yet; no value means that no
    // write is booked for the note.
    const auto pending = m_pendingWrites.find(document.id());
    if (pending == m_pendingWrites.end())
        return std::nullopt;
    return pending->second.text;
}

// Takes over the booked writes of the given notes and returns once each has been settled. A
// conflict or failed save makes the result false, but the loop goes on, so the other notes are
// still brought to rest.
bool AppState::finishWritesInFlight(const QList<OpenDocument*>& documents)
{
    if (m_pendingWrites.empty())
        return true;
    bool finished = true;
    for (OpenDocument* document : documents) {
        const auto pending = m_pendingWrites.find(document->id());
        if (pending == m_pendingWrites.end())
            continue;
        const NoteWriter::Write write = pending->second;
        // The entry goes first, so a callback that arrives later finds nothing and leaves the
        // outcome to this method.
        m_pendingWrites.erase(pending);
        m_writeAgainWhenDone.remove(write.id);
        m_writer->discard(write.id);
        m_writer->waitForDisk();
        // There may be no outcome at all. The note is then not marked as saved, and the save below
        // writes its text.
        const auto outcome = m_writer->takeOutcome(write.sequence);
        if (outcome && outcome->isConflicted()) {
            // The other version stays on disk, and so do our saved text and date.
            m_autosaves.erase(write.id);
            raiseConflict(SyncConflict{QUuid::createUuid(), SyncConflict::Kind::editedBothPlaces, document->url(),
                                       document->title(),
                                       std::get<NoteWriter::Outcome::Conflicted>(outcome->value).diskText});
            finished = false;
            continue;
        }
        // The identity the writer read right after its own write: a change
        // made since then is still seen by the save below.
        if (outcome && outcome->isWritten())
            document->noteSaved(write.text, std::get<NoteWriter::Outcome::Written>(outcome->value).identity);
        // Saved even if the write landed: the note may have changed since the snapshot, and its
        // callers need the latest text on disk.
        if (!save(document, false))
            finished = false;
    }
    return finished;
}

// --- Synchronous saves ---

bool AppState::save(OpenDocument* document, bool announcing)
{
    // Saves at once and returns true only when the text is on disk, under the new name or, if that
    // fails, the old one. It first settles any background write, then checks the disk, writes, and
    // brings the editor, the document and its place up to date.
    if (!document)
        return false;
    if (isActive(document) && isComposing()) {
        if (m_settings->autoSave())
            scheduleAutosave(document);
        return false;
    }
    // Waiting first keeps a background write from landing between the disk check below and this
    // save's own write.
    m_writer->waitForDisk();
    std::optional<QString> besides;
    if (const auto pending = m_pendingWrites.find(document->id()); pending != m_pendingWrites.end()) {
        const NoteWriter::Write taken = pending->second;
        m_pendingWrites.erase(pending);
        m_writeAgainWhenDone.remove(taken.id);
        // Only a write that landed makes its text ours on disk.
        const auto outcome = m_writer->takeOutcome(taken.sequence);
        if (outcome && outcome->isConflicted()) {
            m_autosaves.erase(taken.id);
            raiseConflict(SyncConflict{QUuid::createUuid(), SyncConflict::Kind::editedBothPlaces, document->url(),
                                       document->title(),
                                       std::get<NoteWriter::Outcome::Conflicted>(outcome->value).diskText});
            return false;
        }
        // Our own landed write changed the file without the document having booked it yet;
        // unseenDiskChange() gets this text so that it is not taken for someone else's edit.
        if (outcome && outcome->isWritten())
            besides = taken.text;
    }
    const auto contents = savableContents(*document);
    if (!contents) {
        reportFileError(contents.error(), couldNotSave);
        return false;
    }
    // Remembered because a failed writeMoving() may already have retargeted the document; falling
    // back to the old name is allowed only while the note is still here.
    const Platform::FileURL originalURL = document->url();
    SavableContents target = *contents;
    // Why the file could not take the name its first line asks for.
    std::optional<Editor::MarkdownFileError> renameFailure;
    std::expected<QString, Editor::MarkdownFileError> written;
    bool moving = false;
    // A change that lands while the note is being written makes the write
    // refuse; the check then runs again on what is there now.
    constexpr int attempts = 3;
    // Ends after four rounds at most. If rounds 1 and 2 find the file changed meanwhile and round
    // 3 fails to rename, round 4 tries the old name; renameFailure is then set and 4 is not below
    // 3, so another error is reported.
    for (int attempt = 1;; ++attempt) {
        // The identity is taken before the check. Taken after it, a change landing between the two
        // would pass as already seen and be overwritten.
        const auto seen = document->file().diskIdentity();
        const auto change = unseenDiskChange(*document, besides);
        if (!change) {
            reportFileError(change.error(), couldNotSave);
            return false;
        }
        if (*change) {
            m_autosaves.erase(document->id());
            raiseConflict(**change);
            return false;
        }
        // Rebuilt from the document, because the planned text may carry a clash number in its
        // first line that belongs to the name now given up.
        if (target.keepsOldName)
            target = SavableContents{document->text(), originalURL, document->caret(), true};
        moving = !sameFile(target.url, document->url());
        // Only a note that stays is booked here; on a move, write() or writeMoving() books the new
        // place.
        if (!moving)
            m_workspace->noteWrittenHere(document->url());
        // If a conflict comes up during the write, the fallback to the old name is ruled out,
        // since it would write past a question put to the user.
        const bool conflictBefore = m_syncConflict.has_value();
        written = writeMoving(document, target.text, target.url, moving ? std::nullopt : seen);
        if (written)
            break;
        const bool changedMeanwhile = written.error().isChangedMeanwhile();
        if (changedMeanwhile && attempt < attempts)
            continue;
        // The file name could not follow the first line, and the file is
        // still where it was: the text is saved under the old name instead.
        if (moving && !changedMeanwhile && !renameFailure && m_syncConflict.has_value() == conflictBefore
            && document->url() == originalURL) {
            renameFailure = written.error();
            target.keepsOldName = true;
            continue;
        }
        reportFileError(written.error(), couldNotSave);
        return false;
    }
    // The written text may differ from what the editor shows, by a clash number or by updated
    // links, so the editor is matched before the document accepts it as saved.
    synchronizeEditorContents(*written, document, target.caret);
    document->acceptSavedContents(*written, target.caret);
    if (moving)
        retargetDocument(document, target.url);
    savedHere(document, announcing);
    if (target.keepsOldName)
        tellOldNameKept(*document, renameFailure ? std::optional(contents->url) : std::nullopt, renameFailure,
                        announcing);
    return true;
}

void AppState::tellOldNameKept(const OpenDocument& document, const std::optional<Platform::FileURL>& wanted,
                               const std::optional<Editor::MarkdownFileError>& why, bool announcing)
{
    // Names the failed target only when both the wanted place and the error are given; otherwise
    // the first line itself is given as the cause.
    QString message = QStringLiteral("“%1” was saved under its old name").arg(document.url().lastPathComponent());
    if (wanted && why)
        message += QStringLiteral(", because it could not be renamed to “%1”. ").arg(wanted->lastPathComponent())
                   + why->localizedDescription();
    else
        message += QStringLiteral(", because its first line cannot name a file.");
    setStatusMessage(message);
    // Only a save asked for brings an alert: autosaves would bring it again
    // after every pause in typing.
    if (announcing)
        setAlert(AppAlert(Editor::Localized::string(couldNotComplete), message));
}

// Writes the text at the target, moving the file first when the target is another place. The
// result is the text now in the file, which link maintenance may have changed from the one passed
// in.
std::expected<QString, Editor::MarkdownFileError>
AppState::writeMoving(OpenDocument* document, const QString& text, const Platform::FileURL& target,
                      const std::optional<Platform::FileIdentity>& unchangedSince)
{
    if (!sameFile(target, document->url()) && m_workspace->contains(document->url())) {
        const QFileInfo item(document->url().path());
        // A link goes the plain way below, because write() refuses to move whatever is not itself
        // a regular file.
        if (item.isFile() && !item.isSymLink()) {
            // Through link maintenance: the other notes' links follow the new
            // name, and a failed write puts the file back under its old one.
            const auto rewrite = write(text, document->url(), target);
            if (!rewrite)
                return std::unexpected(rewrite.error());
            return rewrite->text;
        }
    }
    Platform::FileURL destination = document->url();
    if (!sameFile(target, document->url())) {
        // The file follows the first line: moved first (never over another
        // file), then written, so a failed write leaves the old text under
        // the new name rather than losing anything.
        if (m_workspace->contains(document->url())) {
            const auto moved = m_workspace->rename(document->url(), target);
            if (!moved) {
                if (moved.error().fileError)
                    return std::unexpected(*moved.error().fileError);
                return std::unexpected(Editor::MarkdownFileError::withMessage(moved.error().localizedDescription()));
            }
        } else if (const auto moved = Platform::FileSystem::moveWithoutReplacing(document->url(), target); !moved) {
            return std::unexpected(Editor::MarkdownFileError::fromSystem(moved.error()));
        }
        destination = target;
        m_workspace->noteWrittenHere(destination);
    }
    // The expected identity belongs to the old place, so it is checked only when the file has not
    // moved.
    const auto expected = destination == document->url() ? unchangedSince : std::nullopt;
    if (auto written = m_environment.writeStep(Editor::MarkdownFile(destination.standardized()), text, expected); !written) {
        // Without this the document would point at a path that no longer exists. It also tells
        // save() that the file has moved, so it does not try the old name.
        if (destination != document->url())
            retargetDocument(document, destination); // the note now lives under its new name
        return std::unexpected(written.error());
    }
    return text;
}

// Stops at the first note that cannot be saved; those before it stay saved. Clean notes are
// skipped, so a write in flight needs finishWritesInFlight() first.
bool AppState::saveDirtyDocuments(const QList<OpenDocument*>& documents)
{
    for (OpenDocument* document : documents)
        if (document->isDirty() && !save(document, false))
            return false;
    return true;
}

bool AppState::saveActive()
{
    OpenDocument* active = activeDocument();
    return active && save(active, true);
}

bool AppState::saveAll()
{
    bool allSaved = true;
    // save() stands on the left of the && so that it runs for the remaining notes even after one
    // has failed.
    for (OpenDocument* document : QList<OpenDocument*>(m_documents))
        allSaved = save(document, false) && allSaved;
    if (!allSaved)
        return false;
    setStatusMessage(QStringLiteral("Saved ") + QString::number(m_documents.size()) + QStringLiteral(" note(s)"));
    return true;
}

// --- Save As ---

void AppState::saveAs(OpenDocument* document)
{
    if (!document)
        return;
    std::optional<Platform::FileURL> target;
    // The environment's hook replaces the panel when it is set. A cancelled choice leaves the
    // target empty, and nothing is saved.
    if (m_environment.chooseSaveLocation) {
        target = m_environment.chooseSaveLocation(*document);
    } else {
        QFileDialog panel(QApplication::activeWindow(), QString(), document->url().path(),
                          QStringLiteral("Markdown (*.md)"));
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setDefaultSuffix(QStringLiteral("md"));
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            target = Platform::FileURL::fromPath(panel.selectedFiles().first());
    }
    // The panel saves Markdown only: a name typed without ".md" gets it, so
    // the folder lists the note ("Foo" becomes "Foo.md").
    if (target && target->pathExtension().compare(u"md", Qt::CaseInsensitive) != 0)
        target = target->deletingLastPathComponent().appending(target->lastPathComponent() + QStringLiteral(".md"));
    if (target)
        saveAs(document, *target);
}

bool AppState::saveAs(OpenDocument* document, const Platform::FileURL& url)
{
    // A write still bound for the old place is settled before the document gets its new one.
    if (!document || !finishWritesInFlight({document}))
        return false;
    const Platform::FileURL target = url.standardized();
    const QString name = target.deletingPathExtension().lastPathComponent();
    if (!Editor::NoteTitle::isValidFilename(name, target.pathExtension())) {
        reportFileError(Editor::MarkdownFileError::of(Editor::MarkdownFileError::Code::invalidName), couldNotComplete);
        return false;
    }
    // Two open documents on one file would overwrite each other, so a place held by another open
    // note is refused.
    for (const OpenDocument* other : m_documents) {
        if (other != document && sameFile(other->url(), target)) {
            reportFileError(Editor::MarkdownFileError::notWritable(target.lastPathComponent()), couldNotComplete);
            return false;
        }
    }
    if (isActive(document) && isComposing())
        return false;
    // The first line takes the chosen name. Otherwise the next save would see a first line that
    // disagrees with the file and rename it back.
    const QString text = Editor::NoteTitle::replacingName(document->text(), name);
    const qsizetype caret = Editor::NoteTitle::caretAfterReplacingName(document->text(), name, document->caret());
    if (auto written = m_environment.writeStep(Editor::MarkdownFile(target), text, std::nullopt); !written) {
        reportFileError(written.error(), couldNotSave);
        return false;
    }
    synchronizeEditorContents(text, document, caret);
    document->acceptSavedContents(text, caret);
    // Retargeted only after the write has worked, so a failure leaves the note at its old place
    // with its text untouched.
    retargetDocument(document, target);
    m_workspace->rescan();
    return true;
}

// --- Closing and quitting ---

bool AppState::close(OpenDocument* document)
{
    // Finishing comes before the dirty test, since a clean note can still have a write on its way.
    // A refusal leaves the note open.
    if (!contains(document) || !finishWritesInFlight({document}))
        return false;
    if (document->isDirty() && !save(document, false))
        return false;
    detach(document);
    return true;
}

bool AppState::closeAll()
{
    const QList<OpenDocument*> documents = m_documents;
    if (!finishWritesInFlight(documents) || !saveDirtyDocuments(documents))
        return false;
    // Notes are detached only once all of them are saved, so one failure leaves the whole set
    // open. The loop runs over a copy because detaching changes the open documents.
    for (OpenDocument* document : documents)
        detach(document);
    return true;
}

// Closes the active note, or the first one when none is active. True when no note is open; false
// when the note could not be saved and so stays open.
bool AppState::goHome()
{
    hideGraph();
    OpenDocument* document = activeDocument();
    if (!document && !m_documents.isEmpty())
        document = m_documents.first();
    return !document || close(document);
}

void AppState::closeDocumentOrWindow()
{
    if (m_documents.isEmpty()) {
        if (QWidget* window = QApplication::activeWindow())
            window->close();
        return;
    }
    goHome();
}

// The notes come first, and a refusal returns before anything is cancelled, so the session and the
// link pass go on as before.
bool AppState::prepareToTerminate()
{
    const QList<OpenDocument*> documents = m_documents;
    if (!finishWritesInFlight(documents) || !saveDirtyDocuments(documents))
        return false;
    m_settings->persist();
    // The scheduled session save is cancelled because the capture right below takes its place.
    m_sessionSave.cancel();
    captureSession();
    // Quitting never waits for a link pass: its preparation stops at the
    // next note, and what it applied so far is journaled (each note it
    // finished has its completed line in the log too), so the next launch
    // goes on from there.
    const bool applying = m_isApplyingReferenceUpdates;
    cancelLinkMaintenance();
    m_linkPassInFlight = false;
    if (applying) {
        m_isApplyingReferenceUpdates = false;
        // Operations with no notes remaining are finished; they are dropped before the journal is
        // written, so the next launch does not take them up again.
        m_pendingLinkRelocations.removeIf([](const auto& operation) { return operation.remaining.isEmpty(); });
        // A journal that cannot be written is reported but does not hold up quitting.
        if (auto persisted = persistLinkJournal(); !persisted)
            setReferenceMaintenanceError(persisted.error().localizedDescription());
        updatePendingReferenceCount();
    }
    return true;
}

void AppState::quit()
{
    // A repeated request while quitting is ignored, so termination is not asked for twice.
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
    // The delay lets the dismissed panels go before termination; the weak pointer covers an app
    // state destroyed in the meantime.
    m_quitTimer = m_scheduler->schedule(Platform::Scheduler::seconds(quitPanelDelay), [weak] {
        if (weak)
            weak->requestTermination();
    });
}

void AppState::requestTermination()
{
    if (m_environment.requestTermination)
        m_environment.requestTermination();
    else
        AppDelegate::terminate(*this);
}

bool AppState::hasTransientPanels() const
{
    return m_isSettingsVisible || m_isFindVisible || m_quickOpen->isVisible() || m_templatePicker->isVisible();
}

void AppState::dismissTransientPanels()
{
    if (settingsWindow)
        settingsWindow->close();
    setSettingsVisible(false);
    setFindVisible(false);
    setSearchVisible(false);
    m_quickOpen->close();
    m_templatePicker->close();
}

} // namespace Kelvo
