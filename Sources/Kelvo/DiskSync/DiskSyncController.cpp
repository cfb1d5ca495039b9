// Keeping open notes in step with the disk, and sync conflicts.
#include "Kelvo/DiskSync/DiskSyncController.h"

#include "Kelvo/State/AppState.h"
#include "Kelvo/State/OpenDocuments.h"
#include "Kelvo/State/PendingSyncConflict.h"
#include "Kelvo/State/StatusLine.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/Documents/NoteWriting.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"

#include <Editor/Localized.h>
#include <Editor/Model/FileReading.h>
#include <Editor/Model/ICloudDrive.h>
#include <Editor/Model/NoteTitle.h>

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>

namespace Kelvo {

namespace {

QString notePath(const Platform::FileURL& url)
{
    return Editor::MarkdownFile(url.standardized()).canonicalPath();
}

// The text of a file an interrupted save left; none when it cannot be read.
std::optional<QString> keptText(const Platform::FileURL& leftover)
{
    const auto text = Editor::MarkdownFile(leftover).read();
    return text ? std::optional<QString>(*text) : std::nullopt;
}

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

DiskSyncController::DiskSyncController(Parts parts, DocumentsController& documents,
                                       LinkMaintenanceController& linkMaintenance)
    : m_parts(std::move(parts))
    , m_documents(documents)
    , m_linkMaintenance(linkMaintenance)
{
}

DiskSyncController::~DiskSyncController()
{
    QObject::disconnect(m_activationObserver);
}

void DiskSyncController::startMonitoring()
{
    // The timer is cancelled with the controller.
    m_syncTimer = m_parts.scheduler.scheduleRepeating(Platform::Scheduler::seconds(AppState::syncInterval),
                                                      [this] { synchronizeWithDisk(); });
    if (qGuiApp && !m_activationObserver)
        m_activationObserver = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &m_parts.statusLine,
                                                [this](Qt::ApplicationState applicationState) {
                                                    if (applicationState == Qt::ApplicationActive)
                                                        synchronizeWithDisk();
                                                });
}

void DiskSyncController::synchronizeWithDisk()
{
    m_linkMaintenance.scheduleLinkMaintenance(AppState::observationDebounce);
    m_parts.workspace.refreshCloudStates();
    if (!m_parts.pendingConflict.conflict())
        reloadOpenDocumentsChangedOnDisk();
    if (!m_parts.pendingConflict.conflict())
        detectICloudConflicts();
}

void DiskSyncController::synchronizeWithDiskNow(std::function<void()> done)
{
    m_linkMaintenance.scheduleLinkMaintenance(AppState::observationDebounce);
    const std::weak_ptr<char> weak = m_alive;
    m_parts.workspace.refreshCloudStatesNow([weak, self = this, done = std::move(done)] {
        if (weak.expired())
            return;
        // Read again after the sweep: a conflict raised meanwhile is respected.
        if (!self->m_parts.pendingConflict.conflict())
            self->reloadOpenDocumentsChangedOnDisk();
        if (!self->m_parts.pendingConflict.conflict())
            self->detectICloudConflicts();
        if (done)
            done();
    });
}

void DiskSyncController::reloadOpenDocumentsChangedOnDisk()
{
    for (OpenDocument* document : QList<OpenDocument*>(m_parts.openDocuments.documents())) {
        if (!m_parts.openDocuments.contains(document))
            continue;
        const auto identity = document->file().diskIdentity();
        if (!identity) {
            m_documents.followMovedFile(document);
            continue;
        }
        if (identity == document->diskIdentity())
            continue;
        if (m_parts.openDocuments.isActive(document) && m_parts.isComposing())
            continue; // taken at the first sync after composing ends
        // A rename of the note on its way writes the file (the text it
        // carries, at the old place) before the note learns of it: our own
        // write, taken at the first sync after the move lands.
        if (m_linkMaintenance.isMoving(document->url()))
            continue;
        // A link put in the note's place (out of the folder, to another
        // note, a folder or a device) is no change of the note: taken as
        // its file gone, the editor keeps its text, and no save writes
        // through it.
        if (NoteWriting::notItsFile(document->file(), NoteWriting::knownOf(*document)))
            continue;
        const auto read = document->file().read(true);
        if (!read)
            continue; // unreadable or still downloading: tried again next time
        const auto onTheWay = m_documents.textOnTheWay(*document);
        if (Editor::MarkdownFile::isWrittenAs(document->savedText(), *read)
            || (onTheWay && Editor::MarkdownFile::isWrittenAs(*onTheWay, *read))) {
            // Touched, or our own write arriving: only the identity is new.
            document->noteSaved(document->savedText(), identity);
            continue;
        }
        if (document->isDirty()) {
            m_documents.cancelAutosave(document->id());
            raiseConflict(makeConflict(SyncConflict::Kind::editedBothPlaces, document->url(), *read));
            return;
        }
        // The editor shows the reloaded text too, or its next keystroke would
        // bring the old text back over it.
        m_documents.synchronizeEditorContents(*read, document, std::min(document->caret(), read->size()));
        document->applyDiskContents(*read, identity);
        m_parts.countOtherNoteSaved();
        m_parts.folderSearch.refresh();
        m_parts.statusLine.setMessage(
            Editor::Localized::string(QStringLiteral("“%@” was updated from another device."), {document->title()}));
    }
}

void DiskSyncController::detectICloudConflicts()
{
    if (!m_parts.workspace.isInICloud())
        return;
    const auto states = m_parts.workspace.cloudStates();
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

std::expected<std::optional<SyncConflict>, Editor::MarkdownFileError>
DiskSyncController::unseenDiskChange(const OpenDocument& document, const std::optional<QString>& besides) const
{
    const auto change
        = NoteWriting::changeElsewhere(document.file(), document.file().diskIdentity(),
                                       NoteWriting::knownOf(document, {m_documents.textOnTheWay(document), besides}));
    if (!change)
        return std::unexpected(change.error());
    if (!*change)
        return std::nullopt;
    return makeConflict(SyncConflict::Kind::editedBothPlaces, document.url(), **change);
}

void DiskSyncController::raiseConflict(SyncConflict conflict)
{
    if (!m_parts.pendingConflict.conflict())
        m_parts.pendingConflict.setConflict(std::move(conflict));
}

void DiskSyncController::offerLeftoverWrites(const OpenDocument& document)
{
    // Only beside the note's own file: a link put in its place leads to
    // another file's leftovers.
    if (NoteWriting::notItsFile(document.file(), NoteWriting::knownOf(document)))
        return;
    const Editor::MarkdownFile::LeftoverWrites leftovers = document.file().clearLeftoverWrites();
    QStringList named;
    for (const Platform::FileURL& leftover : leftovers.kept) {
        // A note written in place keeps its old text there until the new
        // text is on disk: after a crash the note may hold part of each.
        if (!m_parts.pendingConflict.conflict()) {
            if (const auto text = keptText(leftover)) {
                SyncConflict conflict = makeConflict(SyncConflict::Kind::interruptedSave, document.url(), *text);
                conflict.keptBeside = leftover;
                conflict.torn = leftovers.torn.contains(leftover);
                raiseConflict(std::move(conflict));
                continue;
            }
        }
        named << QStringLiteral("“%1”").arg(leftover.path());
    }
    if (!named.isEmpty())
        m_parts.statusLine.setMessage(
            Editor::Localized::string(QStringLiteral("An interrupted save left other text in %@; it was kept there."),
                                      {named.join(QStringLiteral(", "))}));
}

void DiskSyncController::resolve(const SyncConflict& answered, SyncResolution resolution)
{
    // A copy: the caller's conflict may be the one about to be cleared.
    const SyncConflict conflict = answered;
    m_parts.pendingConflict.setConflict(std::nullopt);
    OpenDocument* document = nullptr;
    const QString path = notePath(conflict.url);
    for (OpenDocument* each : m_parts.openDocuments.documents()) {
        if (notePath(each->url()) == path) {
            document = each;
            break;
        }
    }
    switch (conflict.kind) {
    case SyncConflict::Kind::editedBothPlaces:
        return resolveEditedBothPlaces(conflict, document, resolution);
    case SyncConflict::Kind::iCloudVersions:
        return resolveICloudVersions(conflict, document, resolution);
    case SyncConflict::Kind::interruptedSave:
        return resolveInterruptedSave(conflict, document, resolution);
    }
}

void DiskSyncController::reportAndRescan(const Editor::MarkdownFileError& error)
{
    m_parts.report.fileError(error, couldNotCompleteFileOperation);
    m_parts.workspace.rescan();
}

void DiskSyncController::resolveEditedBothPlaces(const SyncConflict& conflict, OpenDocument* document,
                                                 SyncResolution resolution)
{
    const Editor::MarkdownFile file(conflict.url.standardized());
    // Nor is a link put in the note's place while the sheet was up read
    // as a third version, or written through.
    if (document) {
        if (auto refused = NoteWriting::notItsFile(file, NoteWriting::knownOf(*document)))
            return reportAndRescan(*refused);
    } else if (m_parts.workspace.linksOutside(file.url())) {
        return reportAndRescan(Editor::MarkdownFileError::fromSystem(
            Platform::FileSystemError{Platform::FileSystemError::Code::leadsOutside, 0, file.url().path()}));
    }
    // Read the file again first: a third version written while the sheet
    // was up must not be overwritten (or taken as the other one) unseen.
    const auto identity = file.diskIdentity();
    const auto read = file.read(true);
    if (read && *read != conflict.otherText) {
        raiseConflict(makeConflict(SyncConflict::Kind::editedBothPlaces, conflict.url, *read));
        m_parts.workspace.rescan();
        return;
    }
    if (!read && read.error().code != Editor::MarkdownFileError::Code::missing)
        return reportAndRescan(read.error());
    if (resolution == SyncResolution::useOther) {
        if (document) {
            m_documents.synchronizeEditorContents(conflict.otherText, document,
                                                  std::min(document->caret(), conflict.otherText.size()));
            document->applyDiskContents(conflict.otherText, identity);
        }
        m_parts.workspace.rescan();
        return;
    }
    // The save that follows then finds no unseen change and writes this
    // computer's text.
    if (document)
        document->noteSaved(document->savedText(), identity);
    if (resolution == SyncResolution::keepBoth) {
        // A file changed by another program on this computer came from no other device.
        if (auto copied = saveCopy(conflict, QStringLiteral("%@ (Version on Disk)")); !copied)
            return reportAndRescan(copied.error());
    }
    if (document)
        m_documents.save(document, false);
    m_parts.workspace.rescan();
}

void DiskSyncController::resolveICloudVersions(const SyncConflict& conflict, OpenDocument* document,
                                               SyncResolution resolution)
{
    const Editor::MarkdownFile file(conflict.url.standardized());
    switch (resolution) {
    case SyncResolution::keepMine:
        if (auto resolved = Editor::ICloudDrive::resolveConflicts(conflict.url); !resolved)
            return reportAndRescan(resolved.error());
        break;
    case SyncResolution::useOther: {
        const auto versions = Editor::ICloudDrive::conflictVersions(conflict.url);
        if (!versions.isEmpty()) {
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
                m_documents.synchronizeEditorContents(*text, document, std::min(document->caret(), text->size()));
                document->applyDiskContents(*text, file.diskIdentity());
            }
        }
        break;
    }
    case SyncResolution::keepBoth:
        if (auto copied = saveCopy(conflict, QStringLiteral("%@ (Other Device)")); !copied)
            return reportAndRescan(copied.error());
        if (auto resolved = Editor::ICloudDrive::resolveConflicts(conflict.url); !resolved)
            return reportAndRescan(resolved.error());
        break;
    case SyncResolution::later:
        m_deferredConflicts.insert(conflict.url.standardized().path());
        break;
    }
    m_parts.workspace.rescan();
}

void DiskSyncController::resolveInterruptedSave(const SyncConflict& conflict, OpenDocument* document,
                                                SyncResolution resolution)
{
    if (resolution == SyncResolution::useOther) {
        // The kept text becomes the note's through the note's own save.
        if (!document)
            return m_parts.workspace.rescan(); // closed meanwhile: the text stays beside the note
        m_documents.synchronizeEditorContents(conflict.otherText, document,
                                              std::min(document->caret(), conflict.otherText.size()));
        if (document->text() != conflict.otherText)
            document->setText(conflict.otherText);
        if (!m_documents.save(document, false))
            return; // the save said why; the kept text stays beside the note
    } else if (resolution == SyncResolution::keepBoth) {
        if (auto copied = saveCopy(conflict, QStringLiteral("%@ (Recovered)")); !copied)
            return reportAndRescan(copied.error());
    }
    // Chosen: the kept file goes, unless it changed since the sheet showed it.
    const Platform::FileURL kept = conflict.keptBeside.value_or(Platform::FileURL());
    if (keptText(kept) != conflict.otherText || !QFile::remove(kept.path()))
        m_parts.statusLine.setMessage(
            Editor::Localized::string(QStringLiteral("An interrupted save left other text in %@; it was kept there."),
                                      {QStringLiteral("“%1”").arg(kept.path())}));
    m_parts.workspace.rescan();
}

std::expected<void, Editor::MarkdownFileError> DiskSyncController::saveCopy(const SyncConflict& conflict,
                                                                            const QString& nameFormat)
{
    const Platform::FileURL folder = conflict.url.deletingLastPathComponent();
    const QString base = Editor::Localized::string(nameFormat, {conflict.name});
    const QString name = m_parts.workspace.uniqueName(base, conflict.url.pathExtension(), folder);
    const Platform::FileURL target = folder.appending(name).standardized();
    const QString text
        = Editor::NoteTitle::replacingName(conflict.otherText, target.deletingPathExtension().lastPathComponent());
    // A new file only: a note that appeared at the name meanwhile is never replaced.
    Platform::FileSystem::WriteOptions options;
    options.replaceExisting = false;
    if (auto written = Platform::FileSystem::writeAtomically(target, Editor::MarkdownFile::encode(text), options);
        !written)
        return std::unexpected(Editor::MarkdownFileError::fromSystem(written.error()));
    return {};
}

} // namespace Kelvo
