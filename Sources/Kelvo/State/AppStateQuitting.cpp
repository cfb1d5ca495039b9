// Quitting: the open notes are saved first, and transient panels close
// before the application terminates.
#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/Find/FindController.h"
#include "Kelvo/State/OpenDocument.h"
#include "Kelvo/State/ShellFallbacks.h"

#include <Editor/Localized.h>
#include <Editor/Model/FreeName.h>
#include <Editor/Model/KelvoPaths.h>
#include <Editor/Model/MarkdownFile.h>
#include <Platform/Core/FileSystem.h>

#include <QtCore/QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace Kelvo {

// Returns false when a note cannot be saved, before settings, session or kept copies are touched,
// so the application can go on running. Writes in flight are finished first, because finishing one
// can change which notes are still dirty.
bool AppState::prepareToTerminate()
{
    const QList<OpenDocument*> documents = m_documents;
    if (!documentsController().finishWritesInFlight(documents) || !documentsController().saveDirtyDocuments(documents))
        return false;
    m_settings->persist();
    captureSession();
    // Every note is saved: what was kept at an earlier refusal is stale.
    for (const Platform::FileURL& kept : std::as_const(m_keptUnsavedText))
        ::unlink(kept.systemPath().constData());
    // Emptied together with the files: an entry left behind would make keepUnsavedText() write to
    // the removed path instead of picking a free name.
    m_keptUnsavedText.clear();
    // Quitting never waits for a link pass: its preparation stops at the
    // next note.
    linkMaintenance().stopForTermination();
    return true;
}

// keepUnsavedText() fills this folder and offerKeptUnsavedText() later looks through it, so both
// must ask here for the same place.
Platform::FileURL AppState::keptUnsavedTextFolder()
{
    return Editor::KelvoPaths::support().appending(QStringLiteral("Unsaved Text"));
}

// Tries to write a copy of each dirty note's text apart from the note's own file; the note stays
// dirty. m_keptUnsavedText maps a document id to its copy, so a second call overwrites that copy
// instead of leaving another.
void AppState::keepUnsavedText()
{
    const Platform::FileURL folder = keptUnsavedTextFolder();
    QStringList kept;
    for (OpenDocument* document : std::as_const(m_documents)) {
        if (!document->isDirty())
            continue;
        const QByteArray bytes = Editor::MarkdownFile::encode(document->text());
        const auto earlier = m_keptUnsavedText.constFind(document->id());
        std::expected<Platform::FileURL, Platform::FileSystemError> written;
        if (earlier != m_keptUnsavedText.constEnd()) {
            const auto replaced = Platform::FileSystem::writeAtomically(*earlier, bytes, {.ownFile = true});
            written = replaced ? std::expected<Platform::FileURL, Platform::FileSystemError>(*earlier)
                               : std::unexpected(replaced.error());
        } else {
            QDir().mkpath(folder.path());
            const QString title = document->title();
            written = Editor::FreeName::write(
                folder,
                [&](int attempt) {
                    // Attempt 1 gives "Plan.md" for a note titled Plan, attempt 2 "Plan 2.md", so
                    // two notes with one title get a file each.
                    return (attempt == 1 ? title : title + u' ' + QString::number(attempt)) + QStringLiteral(".md");
                },
                bytes);
        }
        if (!written) {
            qWarning("Kelvo: the unsaved text of %s could not be kept: %s", qPrintable(document->url().path()),
                     qPrintable(written.error().localizedDescription()));
            // One failure does not end the loop, since the remaining notes still need their
            // copies.
            continue;
        }
        m_keptUnsavedText.insert(document->id(), *written);
        kept << written->path();
    }
    if (!kept.isEmpty())
        setStatusMessage(Editor::Localized::string(QStringLiteral("Unsaved text was kept in %@."),
                                                   {kept.join(QStringLiteral(", "))}));
}

void AppState::offerKeptUnsavedText()
{
    const Platform::FileURL folder = keptUnsavedTextFolder();
    const Platform::FileURL offered = folder.appending(QStringLiteral("Offered"));
    QStringList names;
    // The listing does not descend, so what already lies in "Offered" is not found again. Hidden
    // lets through a title that starts with a dot.
    const QStringList entries = QDir(folder.path()).entryList({QStringLiteral("*.md")}, QDir::Files | QDir::Hidden,
                                                              QDir::Name);
    for (const QString& name : entries) {
        const Platform::FileURL file = folder.appending(name);
        struct stat info;
        // The listing can include links that lead to files; lstat() looks at the link itself, so a
        // link is passed over instead of being moved and offered.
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
        // When the move fails, the file's present place is named instead; it stays in the folder
        // and is offered again by the next call.
        names << QStringLiteral("“%1”").arg(moved ? moved->path() : file.path());
    }
    if (names.isEmpty())
        return;
    setAlert(AppAlert(Editor::Localized::string(QStringLiteral("Unsaved Text Was Kept")),
                      Editor::Localized::string(QStringLiteral("When Kelvo was last ended, some notes could not be "
                                                               "saved. Their unsaved text is in %@."),
                                                {names.join(QStringLiteral(", "))})));
}

void AppState::quit()
{
    if (m_isQuitting)
        return;
    m_isQuitting = true;
    // Read before the panels are dismissed: afterwards the answer would be false and the delay
    // would be skipped.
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
    // With neither the environment's hook nor a fallback set, the request does nothing.
    if (m_environment.requestTermination)
        m_environment.requestTermination();
    else if (const auto& terminate = ShellFallbacks::shared().terminate)
        terminate(*this);
}

bool AppState::hasTransientPanels() const
{
    // The folder search does not count here although dismissTransientPanels() hides it too: open
    // on its own, it does not delay quitting.
    return m_isSettingsVisible || m_find->isFindVisible() || m_quickOpen->isVisible() || m_templatePicker->isVisible();
}

void AppState::dismissTransientPanels()
{
    if (m_settingsWindow)
        m_settingsWindow->close();
    setSettingsVisible(false);
    m_find->setFindVisible(false);
    setSearchVisible(false);
    m_quickOpen->close();
    m_templatePicker->close();
}

} // namespace Kelvo
