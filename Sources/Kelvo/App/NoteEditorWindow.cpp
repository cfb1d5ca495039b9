/*
 * Edits one Markdown file in its own window, saving by itself and watching for changes made by
 * other programs. load() fills the editor and starts the disk checks; typing then schedules
 * save(), which compares the file's status with m_diskStatus before it writes. When both the file
 * and the editor have changed, m_hasOutsideChange blocks saving until resolveOutsideChange()
 * reloads the note or writes the text to a copy. m_savedText, m_diskStatus and m_existsOnDisk
 * together describe the last agreed state of the file and must be updated together.
 */
#include "Kelvo/App/NoteEditorWindow.h"

#include <Editor/Assets/AssetStore.h>
#include <Editor/Model/Workspace.h>
#include <Editor/Rendering/EditorServices.h>
#include <Editor/Settings/EditorSettings.h>
#include <Editor/Themes/ThemeLibrary.h>

#include <KelvoMath/LaTeXTypesetter.h>

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinatorDelegate.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtCore/QEvent>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>

namespace Kelvo {

// Hears the editor's changes; held weakly by the coordinator.
class NoteEditorWindow::Host : public MarkdownEngine::MarkdownEditorCoordinatorDelegate {
public:
    explicit Host(NoteEditorWindow& window)
        : m_window(window)
    {
    }
    void coordinatorDidChangeText(MarkdownEngine::MarkdownEditorCoordinator&) override { m_window.textDidChange(); }

private:
    // A plain reference, so the window detaches this object from the editor before it goes away.
    NoteEditorWindow& m_window;
};

NoteEditorWindow::NoteEditorWindow(Editor::MarkdownFile file, QWidget* parent,
                                   std::shared_ptr<Platform::Scheduler> scheduler)
    : QMainWindow(parent)
    , m_file(std::move(file))
    , m_scheduler(std::move(scheduler))
    , m_host(std::make_shared<Host>(*this))
{
    const std::shared_ptr<Platform::UserDefaults> defaults = Platform::UserDefaults::standard();
    m_themes = new Editor::ThemeLibrary(defaults, std::nullopt, this);
    m_settings = new Editor::EditorSettings(defaults, this);
    m_latexCache = std::make_shared<KelvoMath::LaTeXCache>(512);
    m_assets = std::make_shared<Editor::AssetStore>(m_file.url());
    MarkdownEngine::MarkdownEditorConfiguration config = MarkdownEngine::MarkdownEditorConfiguration::default_();
    config.services = Editor::EditorServiceFactory{nullptr, m_themes, m_settings, m_latexCache, m_assets}.services(m_file.url());
    m_editor = new MarkdownEngine::MarkdownEditorView(config, m_file.id(), this);
    m_editor->setDelegate(m_host);
    setCentralWidget(m_editor);
    resize(900, 1000);

    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    connect(saveShortcut, &QShortcut::activated, this, [this] { save(); });

    // Blocks until answered, because closeEvent() needs the answer at once. Cancel is the default
    // button, so pressing Enter by habit does not discard anything.
    confirmDiscard = [this](const QString& message) {
        return QMessageBox::warning(this, windowTitle(), message, QMessageBox::Discard | QMessageBox::Cancel,
                                    QMessageBox::Cancel)
            == QMessageBox::Discard;
    };
    // Returns at once and delivers the answer later through finished, so the editor's state can
    // move on while the box is open.
    askAboutOutsideChange = [this](const QString& message) {
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), message, QMessageBox::NoButton, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* reload = box->addButton(tr("Reload from Disk"), QMessageBox::DestructiveRole);
        QPushButton* copy = box->addButton(tr("Save as Copy"), QMessageBox::AcceptRole);
        box->setDefaultButton(copy);
        box->setEscapeButton(copy); // dismissing never drops the user's text
        connect(box, &QMessageBox::finished, this, [this, box, reload] {
            // Only a click on the reload button reloads; any other way of ending the box counts as
            // saving a copy.
            resolveOutsideChange(box->clickedButton() == reload ? OutsideChangeChoice::reload
                                                                : OutsideChangeChoice::saveAsCopy);
        });
        box->open();
    };
    updateTitle();
}

NoteEditorWindow::~NoteEditorWindow()
{
    // The editor is a child widget, deleted by the base class after this window's members are
    // gone, so it must stop reporting to the window now.
    m_editor->setDelegate({});
}

std::expected<void, Editor::MarkdownFileError> NoteEditorWindow::load()
{
    // Taken before reading: a change made meanwhile then differs at the next
    // look, rather than hiding behind text that predates it.
    const std::optional<Platform::FileStatus> status = m_file.diskStatus();
    std::expected<QString, Editor::MarkdownFileError> text = m_file.read();
    bool missing = false;
    if (!text) {
        const Editor::MarkdownFileError& error = text.error();
        // A missing file can be reported by the file's own code or by the underlying system error.
        // Either way the note opens empty; other errors go back to the caller with the editor
        // untouched.
        missing = error.code == Editor::MarkdownFileError::Code::missing
            || (error.systemError && error.systemError->code == Platform::FileSystemError::Code::notFound);
        if (!missing)
            return std::unexpected(error);
        text = QString();
    }
    // With no status recorded for a missing note, a file that later appears at its path counts as
    // changed on disk.
    m_diskStatus = missing ? std::nullopt : status;
    m_existsOnDisk = !missing;
    m_savedText = *text;
    m_hasOutsideChange = false;
    m_editor->setText(m_savedText);
    // Cancelled after setText, so an autosave scheduled while the text went in is dropped as well.
    m_autosave.cancel();
    // Started only after a successful read, so the checks have a status to compare with.
    // changeEvent() takes a non-empty m_diskSync as the sign that the note is loaded.
    m_diskSync = m_scheduler->scheduleRepeating(Platform::Scheduler::seconds(diskSyncInterval), [this] { syncWithDisk(); });

    const Editor::MarkdownFile::LeftoverWrites leftovers = m_file.clearLeftoverWrites();
    if (!leftovers.kept.isEmpty()) {
        QStringList names;
        for (const Platform::FileURL& leftover : leftovers.kept)
            names << QStringLiteral("“%1”").arg(leftover.path());
        m_standingNotice = tr("An interrupted save left other text in %1; it was kept there.").arg(names.join(u", "));
    } else {
        m_standingNotice.clear();
    }
    showNotice({});
    updateTitle();
    return {};
}

bool NoteEditorWindow::hasUnsavedChanges() const
{
    // A missing note left empty has nothing to save, so opening and closing it creates no file;
    // typing one letter makes the texts differ and the next save creates it.
    return m_editor->text() != m_savedText || (!m_existsOnDisk && !m_savedText.isEmpty());
}

bool NoteEditorWindow::changedOnDisk() const
{
    // A note that vanished holds nothing to lose: writing brings it back.
    const std::optional<Platform::FileStatus> now = m_file.diskStatus();
    // A file replaced by an older one counts as well, since the test is for any difference in
    // status and not for a newer one.
    return now && now != m_diskStatus;
}

bool NoteEditorWindow::save()
{
    // This save takes the place of the scheduled one, whether it came from the shortcut, the timer
    // or closing.
    m_autosave.cancel();
    if (m_hasOutsideChange)
        return false; // waiting for the user's answer
    if (!hasUnsavedChanges()) {
        setWindowModified(false); // typed and undone
        return true;
    }
    // Checked just before writing, since another program may have written the file since the last
    // periodic look.
    if (changedOnDisk()) {
        raiseOutsideChange();
        return false;
    }
    const QString text = m_editor->text();
    // On failure m_savedText stays as it was, so the text still counts as unsaved and the next
    // edit, shortcut or close tries again.
    if (const auto written = m_file.write(text); !written) {
        showNotice(tr("The note could not be saved: %1").arg(written.error().localizedDescription()));
        return false;
    }
    // Read again after writing; otherwise the window's own write would look like another program's
    // at the next check.
    m_diskStatus = m_file.diskStatus();
    m_savedText = text;
    m_existsOnDisk = true;
    showNotice({});
    updateTitle();
    return true;
}

void NoteEditorWindow::syncWithDisk()
{
    // Nothing changes under an input method's composition.
    if (m_hasOutsideChange || m_editor->textView().hasMarkedText() || !changedOnDisk())
        return;
    // Without unsaved edits there is nothing to lose, so the new text is taken over without a
    // question.
    if (hasUnsavedChanges())
        raiseOutsideChange();
    else if (reloadFromDisk())
        showNotice(tr("“%1” was changed by another program and has been reloaded.").arg(m_file.displayName()));
}

void NoteEditorWindow::raiseOutsideChange()
{
    // Set before asking, because resolveOutsideChange() ignores an answer while the flag is down,
    // and a replaced question may answer at once.
    m_hasOutsideChange = true;
    m_autosave.cancel();
    const QString message = tr("“%1” was changed by another program. Reload it from disk, losing your unsaved edits, "
                               "or keep your text and save it as a copy beside the note?")
                                .arg(m_file.displayName());
    showNotice(tr("“%1” was changed by another program; your edits are not saved yet.").arg(m_file.displayName()));
    if (askAboutOutsideChange)
        askAboutOutsideChange(message);
}

void NoteEditorWindow::resolveOutsideChange(OutsideChangeChoice choice)
{
    if (!m_hasOutsideChange)
        return;
    // Lowered before acting, so a second answer after a completed choice does nothing.
    m_hasOutsideChange = false;
    switch (choice) {
    case OutsideChangeChoice::reload:
        // A failed reload leaves m_diskStatus unchanged, so the next check still sees the file as
        // different.
        if (reloadFromDisk())
            showNotice(tr("“%1” has been reloaded from disk.").arg(m_file.displayName()));
        break;
    case OutsideChangeChoice::saveAsCopy:
        saveAsCopy();
        break;
    }
}

bool NoteEditorWindow::reloadFromDisk()
{
    // Taken before reading for the same reason as in load(). Nothing is assigned until the read
    // succeeds, so a failure keeps the editor's text.
    const std::optional<Platform::FileStatus> status = m_file.diskStatus();
    const auto text = m_file.read();
    if (!text) {
        showNotice(tr("The note could not be reloaded: %1").arg(text.error().localizedDescription()));
        return false;
    }
    const qsizetype caret = m_editor->textView().selectedRange().location;
    m_diskStatus = status;
    m_existsOnDisk = status.has_value();
    m_savedText = *text;
    m_autosave.cancel();
    m_editor->setText(m_savedText);
    // The caret stays at its offset or moves to the end of a shorter text: offset 120 in a text
    // that is now 80 units long becomes 80. A selection collapses to its start.
    m_editor->textView().setSelectedRange({std::min(caret, m_savedText.size()), 0});
    updateTitle();
    return true;
}

bool NoteEditorWindow::saveAsCopy()
{
    const QString name = Editor::Workspace(m_scheduler).uniqueName(m_file.name() + tr(" copy"),
                                                                   m_file.url().pathExtension(), m_file.directory());
    const Editor::MarkdownFile copy(m_file.directory().appending(name));
    const QString text = m_editor->text();
    if (const auto written = copy.write(text); !written) {
        showNotice(tr("The copy could not be saved: %1").arg(written.error().localizedDescription()));
        m_hasOutsideChange = true; // still unsaved: ask again at the next look
        return false;
    }
    // Kept for the notice, because m_file names the copy from the next line on.
    const QString original = m_file.displayName();
    // The window now edits the copy, so later saves and disk checks go there and the original
    // keeps what the other program wrote.
    m_file = copy;
    m_assets->setDocument(m_file.url()); // images beside the copy, which is the same folder
    m_diskStatus = m_file.diskStatus();
    m_savedText = text;
    m_existsOnDisk = true;
    // That notice was about leftovers of the original note, which this window no longer edits.
    m_standingNotice.clear();
    showNotice(tr("Your text was saved as “%1”; “%2” keeps the other program’s version.").arg(name, original));
    updateTitle();
    return true;
}

void NoteEditorWindow::showNotice(const QString& message)
{
    // An empty message means nothing new to say: the notice about leftover text comes back if
    // there is one, so a successful save does not wipe it out.
    if (!message.isEmpty())
        statusBar()->showMessage(message);
    else if (!m_standingNotice.isEmpty())
        statusBar()->showMessage(m_standingNotice);
    else
        statusBar()->clearMessage();
}

void NoteEditorWindow::textDidChange()
{
    // Marked, not compared: comparing the whole note on every keystroke would
    // cost a long note's typing; the save compares.
    if (!m_hasOutsideChange)
        m_autosave = m_scheduler->schedule(Platform::Scheduler::seconds(autosaveDelay), [this] { save(); });
    setWindowModified(true);
}

void NoteEditorWindow::updateTitle()
{
    // Qt shows the [*] as a modified mark, or hides it, according to setWindowModified().
    setWindowTitle(QStringLiteral("%1[*] — Kelvo").arg(m_file.displayName()));
    // Compares the whole text, so this is called after loading, saving, reloading or copying and
    // not per keystroke.
    setWindowModified(hasUnsavedChanges());
}

void NoteEditorWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Coming back from another program is a likely moment for a changed file, so the check does
    // not wait for the timer.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_diskSync.isEmpty())
        syncWithDisk();
}

void NoteEditorWindow::closeEvent(QCloseEvent* event)
{
    // Also true when there was nothing to save, so an unchanged note closes without a question.
    if (save()) {
        event->accept();
        return;
    }
    // The flag is read after save(), which may itself have just found the outside change.
    const QString message = m_hasOutsideChange
        ? tr("“%1” was changed by another program and your edits are not saved. Close it and lose them?")
              .arg(m_file.displayName())
        : tr("“%1” could not be saved. Close it and lose the changes?").arg(m_file.displayName());
    // Without a confirmDiscard function the window stays open, so unsaved text is not dropped
    // unasked.
    if (confirmDiscard && confirmDiscard(message)) {
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace Kelvo
