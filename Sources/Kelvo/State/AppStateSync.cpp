// Keeping open notes in step with the disk, and sync conflicts.
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>
#include <Editor/Model/FileReading.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/NoteTitle.h>

#include <QtGui/QGuiApplication>

namespace Kelvo {

namespace {

// Compares open notes with their files on a timer, on activation and on request, and turns each
// difference into a quiet reload, a refreshed identity or a question for the user. A note counts
// as changed when its disk identity differs from the recorded one, and only then is the text read
// and compared. Unsaved edits or iCloud versions lead to a SyncConflict, held one at a time in
// m_syncConflict: while it is set, reloading and conflict detection pause. The answer comes back
// through resolve, which reads the disk again before acting and ends in a rescan, a report or a
// new question.
const QString couldNotComplete = QStringLiteral("Could Not Complete File Operation");

// Used to match a conflict with an open note by canonical path, so that two spellings of one
// file's location still compare equal.
QString notePath(const Platform::FileURL& url) { return Editor::MarkdownFile(url.standardized()).canonicalPath(); }

// The name drops the extension, so a conflict over "Plan.md" is called "Plan"; saveCopy builds the
// copy's file name from it.
SyncConflict makeConflict(SyncConflict::Kind kind, const Platform::FileURL& url, const QString& otherText)
{
    SyncConflict conflict;
    conflict.kind = kind;
    conflict.url = url;
    conflict.name = url.deletingPathExtension().lastPathComponent();
    conflict.otherText = otherText;
    return conflict;
}

} // namespace

// Two triggers lead to the same pass. The timer callback is held by the scheduler, so it goes
// through a weak pointer and does nothing once this object is gone. The activation signal is
// connected once, however often this is called, and is left out when there is no QGuiApplication.
void AppState::startSyncMonitoring()
{
    const QPointer<AppState> weak(this);
    m_syncTimer = m_scheduler->scheduleRepeating(Platform::Scheduler::seconds(syncInterval), [weak] {
        if (weak)
            weak->synchronizeWithDisk();
    });
    if (qGuiApp && !m_activationObserver)
        m_activationObserver = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                                       [this](Qt::ApplicationState applicationState) {
                                           if (applicationState == Qt::ApplicationActive)
                                               synchronizeWithDisk();
                                       });
}

void AppState::synchronizeWithDisk()
{
    scheduleLinkMaintenance(observationDebounce);
    m_workspace->refreshCloudStates();
    if (!m_syncConflict)
        reloadOpenDocumentsChangedOnDisk();
    // Asked a second time because the reload above may just have raised a conflict, and that one
    // has to be answered first.
    if (!m_syncConflict)
        detectICloudConflicts();
}

// The same pass as synchronizeWithDisk, but the reload waits until the cloud states have been
// refreshed. If this object is destroyed meanwhile, done is not called.
void AppState::synchronizeWithDiskNow(std::function<void()> done)
{
    scheduleLinkMaintenance(observationDebounce);
    const QPointer<AppState> weak(this);
    m_workspace->refreshCloudStatesNow([weak, done = std::move(done)] {
        if (!weak)
            return;
        // Read again after the sweep: a conflict raised meanwhile is respected.
        if (!weak->syncConflict())
            weak->reloadOpenDocumentsChangedOnDisk();
        if (!weak->syncConflict())
            weak->detectICloudConflicts();
        if (done)
            done();
    });
}

void AppState::reloadOpenDocumentsChangedOnDisk()
{
    // Walks a copy of the list and checks membership again at each step, so a note closed while an
    // earlier one is handled is skipped and the loop stays valid.
    for (OpenDocument* document : QList<OpenDocument*>(m_documents)) {
        if (!contains(document))
            continue;
        // Taken before the text is read. If the file is written again after the read, the older
        // identity is what gets recorded, so the next sync still sees a difference and reads once
        // more.
        const auto identity = document->file().diskIdentity();
        if (!identity || identity == document->diskIdentity())
            continue;
        if (isActive(document) && isComposing())
            continue; // taken at the first sync after composing ends
        const auto read = document->file().read(true);
        if (!read)
            continue; // unreadable or still downloading: tried again next time
        if (*read == document->savedText() || *read == textOnTheWay(*document)) {
            // Touched, or our own write arriving: only the identity is new.
            document->noteSaved(document->savedText(), identity);
            continue;
        }
        if (document->isDirty()) {
            // Both sides have changed, so the note's autosave entry goes before the question is
            // put; an autosave must not answer it by writing over the disk's text.
            m_autosaves.erase(document->id());
            raiseConflict(makeConflict(SyncConflict::Kind::editedBothPlaces, document->url(), *read));
            // One question at a time: the notes not yet reached keep their old identities and are
            // found by a later sync.
            return;
        }
        // The editor shows the reloaded text too, or its next keystroke would
        // bring the old text back over it.
        synchronizeEditorContents(*read, document, std::min(document->caret(), read->size()));
        document->applyDiskContents(*read, identity);
        setOtherNotesSaved(m_otherNotesSaved + 1);
        m_folderSearch->refresh();
        setStatusMessage(Editor::Localized::string(QStringLiteral("“%@” was updated from another device."),
                                                   {document->title()}));
    }
}

// Raises the first conflict that has another version that can be read and decoded. An entry that
// fails at any of these steps is passed over without a message and tried again at the next sync,
// as are the entries after the one raised.
void AppState::detectICloudConflicts()
{
    if (!m_workspace->isInICloud())
        return;
    const auto states = m_workspace->cloudStates();
    for (auto entry = states.cbegin(); entry != states.cend(); ++entry) {
        if (entry.value() != Editor::CloudItemState::conflict || m_deferredConflicts.contains(entry.key()))
            continue;
        const auto url = Platform::FileURL::fromPath(entry.key());
        const auto versions = Editor::ICloudDrive::conflictVersions(url);
        if (versions.isEmpty())
            continue;
        const auto bytes = Editor::readWholeFile(versions.first().url);
        if (!bytes)
            continue;
        const auto text = Editor::MarkdownFile::decode(*bytes);
        if (!text)
            continue;
        raiseConflict(makeConflict(SyncConflict::Kind::iCloudVersions, url, *text));
        return;
    }
}

// Called before a save, with three outcomes: nothing when the save may go ahead, a conflict when
// the disk holds text this note has not seen, an error when the changed file cannot be read. The
// text in besides is one more the caller accepts on disk; left empty, it matches nothing.
std::expected<std::optional<SyncConflict>, Editor::MarkdownFileError>
AppState::unseenDiskChange(const OpenDocument& document, const std::optional<QString>& besides) const
{
    const auto identity = document.file().diskIdentity();
    if (!identity || identity == document.diskIdentity())
        return std::nullopt;
    const auto read = document.file().read(true);
    if (!read) {
        if (read.error().code == Editor::MarkdownFileError::Code::missing)
            return std::nullopt; // deleted meanwhile: the save writes it again
        return std::unexpected(NoteWriter::unreadableChange(document.url()));
    }
    if (*read == document.savedText() || *read == textOnTheWay(document) || *read == besides)
        return std::nullopt;
    return makeConflict(SyncConflict::Kind::editedBothPlaces, document.url(), *read);
}

void AppState::raiseConflict(SyncConflict conflict)
{
    // The first conflict stays. A second one is dropped here, not queued, and has to be found
    // again by a later sync.
    if (!m_syncConflict)
        setSyncConflict(std::move(conflict));
}

void AppState::resolve(const SyncConflict& answered, SyncResolution resolution)
{
    // A copy: the caller's conflict may be the one about to be cleared.
    const SyncConflict conflict = answered;
    // Cleared before the work starts, since raiseConflict ignores a new conflict while one is set
    // and the check for a third version below could not ask again.
    setSyncConflict(std::nullopt);
    OpenDocument* document = nullptr;
    const QString path = notePath(conflict.url);
    for (OpenDocument* each : m_documents) {
        if (notePath(each->url()) == path) {
            document = each;
            break;
        }
    }
    const Editor::MarkdownFile file(conflict.url.standardized());
    const auto reportAndRescan = [this](const Editor::MarkdownFileError& error) {
        reportFileError(error, couldNotComplete);
        m_workspace->rescan();
    };

    if (conflict.kind == SyncConflict::Kind::editedBothPlaces) {
        // Read the file again first: a third version written while the sheet
        // was up must not be overwritten (or taken as the other one) unseen.
        const auto identity = file.diskIdentity();
        const auto read = file.read(true);
        if (read && *read != conflict.otherText) {
            raiseConflict(makeConflict(SyncConflict::Kind::editedBothPlaces, conflict.url, *read));
            m_workspace->rescan();
            return;
        }
        // A missing file is no obstacle, as the save below can write it again. Any other read
        // error stops here, because what the disk holds is unknown.
        if (!read && read.error().code != Editor::MarkdownFileError::Code::missing) {
            reportAndRescan(read.error());
            return;
        }
        // When the read succeeded it matched otherText, so the disk already has the chosen version
        // and only the open note has to take it over.
        if (resolution == SyncResolution::useOther) {
            if (document) {
                synchronizeEditorContents(conflict.otherText, document,
                                          std::min(document->caret(), conflict.otherText.size()));
                document->applyDiskContents(conflict.otherText, identity);
            }
            m_workspace->rescan();
            return;
        }
        // The save that follows then finds no unseen change and writes this
        // computer's text.
        if (document)
            document->noteSaved(document->savedText(), identity);
        // The copy is made before the save, because the save replaces the file that still holds
        // the other text.
        if (resolution == SyncResolution::keepBoth) {
            if (auto copied = saveCopy(conflict); !copied) {
                reportAndRescan(copied.error());
                return;
            }
        }
        if (document)
            save(document, false);
        m_workspace->rescan();
        return;
    }

    switch (resolution) {
    case SyncResolution::keepMine:
        // The file itself is not written here: it already is the version being kept, and only the
        // conflict has to be settled.
        if (auto resolved = Editor::ICloudDrive::resolveConflicts(conflict.url); !resolved)
            return reportAndRescan(resolved.error());
        break;
    case SyncResolution::useOther: {
        const auto versions = Editor::ICloudDrive::conflictVersions(conflict.url);
        if (!versions.isEmpty()) {
            // The bytes go from the version to the file undecoded, so its encoding is kept. The
            // conflict is settled only after the write: a failed write returns first and leaves
            // the versions unresolved.
            const auto bytes = Editor::readWholeFile(versions.first().url);
            if (!bytes)
                return reportAndRescan(Editor::MarkdownFileError::fromSystem(bytes.error()));
            if (auto replaced = Editor::ICloudDrive::coordinatedWrite(*bytes, file.url()); !replaced)
                return reportAndRescan(replaced.error());
        }
        if (auto resolved = Editor::ICloudDrive::resolveConflicts(conflict.url); !resolved)
            return reportAndRescan(resolved.error());
        // Unsaved edits stay; the next sync treats the replaced file as any
        // other change on disk.
        if (document && !document->isDirty()) {
            if (const auto text = file.read(true)) {
                synchronizeEditorContents(*text, document, std::min(document->caret(), text->size()));
                document->applyDiskContents(*text, file.diskIdentity());
            }
        }
        break;
    }
    case SyncResolution::keepBoth:
        if (auto copied = saveCopy(conflict); !copied)
            return reportAndRescan(copied.error());
        if (auto resolved = Editor::ICloudDrive::resolveConflicts(conflict.url); !resolved)
            return reportAndRescan(resolved.error());
        break;
    case SyncResolution::later:
        // Remembered by path, which detectICloudConflicts checks before raising, so the same note
        // does not bring the question up at every sync.
        m_deferredConflicts.insert(conflict.url.standardized().path());
        break;
    }
    m_workspace->rescan();
}

// Writes the other text beside the note. With the English wording "Plan.md" gives "Plan (Other
// Device)", which uniqueName may alter if it is taken; the text is then adapted to the name really
// given, not to the one asked for. Nothing is changed in the open note or the original file.
std::expected<void, Editor::MarkdownFileError> AppState::saveCopy(const SyncConflict& conflict)
{
    const Platform::FileURL folder = conflict.url.deletingLastPathComponent();
    const QString base = Editor::Localized::string(QStringLiteral("%@ (Other Device)"), {conflict.name});
    const QString name = m_workspace->uniqueName(base, conflict.url.pathExtension(), folder);
    const Platform::FileURL target = folder.appending(name).standardized();
    const QString text = Editor::NoteTitle::replacingName(conflict.otherText, target.deletingPathExtension().lastPathComponent());
    // A new file only: a note that appeared at the name meanwhile is never replaced.
    Platform::FileSystem::WriteOptions options;
    options.replaceExisting = false;
    if (auto written = Platform::FileSystem::writeAtomically(target, Editor::MarkdownFile::encode(text), options); !written)
        return std::unexpected(Editor::MarkdownFileError::fromSystem(written.error()));
    return {};
}

} // namespace Kelvo
