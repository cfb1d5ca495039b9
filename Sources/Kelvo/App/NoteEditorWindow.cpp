#include "Kelvo/App/NoteEditorWindow.h"

#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinator.h>
#include <MarkdownEngine/Coordinator/MarkdownEditorCoordinatorDelegate.h>
#include <MarkdownEngine/EditorView/MarkdownEditorView.h>
#include <MarkdownEngine/TextView/MarkdownTextView.h>

#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QMessageBox>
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
    NoteEditorWindow& m_window;
};

NoteEditorWindow::NoteEditorWindow(Editor::MarkdownFile file, QWidget* parent)
    : QMainWindow(parent)
    , m_file(std::move(file))
    , m_host(std::make_shared<Host>(*this))
{
    MarkdownEngine::MarkdownEditorConfiguration config = MarkdownEngine::MarkdownEditorConfiguration::default_();
    m_editor = new MarkdownEngine::MarkdownEditorView(config, m_file.id(), this);
    m_editor->setDelegate(m_host);
    setCentralWidget(m_editor);
    resize(900, 1000);

    m_autosave.setSingleShot(true);
    m_autosave.setInterval(autosaveDelayMilliseconds);
    connect(&m_autosave, &QTimer::timeout, this, [this] { save(); });

    auto* saveShortcut = new QShortcut(QKeySequence::Save, this);
    connect(saveShortcut, &QShortcut::activated, this, [this] { save(); });

    confirmDiscard = [this](const QString& message) {
        return QMessageBox::warning(this, windowTitle(), message, QMessageBox::Discard | QMessageBox::Cancel,
                                    QMessageBox::Cancel)
            == QMessageBox::Discard;
    };
    updateTitle();
}

NoteEditorWindow::~NoteEditorWindow()
{
    m_editor->setDelegate({});
}

std::expected<void, Editor::MarkdownFileError> NoteEditorWindow::load()
{
    std::expected<QString, Editor::MarkdownFileError> text = m_file.read();
    if (!text) {
        const Editor::MarkdownFileError& error = text.error();
        const bool missing = error.code == Editor::MarkdownFileError::Code::missing
            || (error.systemError && error.systemError->code == Platform::FileSystemError::Code::notFound);
        if (!missing)
            return std::unexpected(error);
        text = QString();
    }
    m_existsOnDisk = m_file.modificationDate().has_value();
    m_savedText = *text;
    m_editor->setText(m_savedText);
    m_autosave.stop();
    updateTitle();
    return {};
}

bool NoteEditorWindow::hasUnsavedChanges() const
{
    return m_editor->text() != m_savedText || (!m_existsOnDisk && !m_savedText.isEmpty());
}

bool NoteEditorWindow::save()
{
    m_autosave.stop();
    if (!hasUnsavedChanges()) {
        setWindowModified(false); // typed and undone
        return true;
    }
    const QString text = m_editor->text();
    if (const auto written = m_file.write(text); !written) {
        statusBar()->showMessage(tr("The note could not be saved: %1").arg(written.error().localizedDescription()));
        return false;
    }
    m_savedText = text;
    m_existsOnDisk = true;
    statusBar()->clearMessage();
    updateTitle();
    return true;
}

void NoteEditorWindow::textDidChange()
{
    // Marked, not compared: comparing the whole note on every keystroke would
    // cost a long note's typing; the save compares.
    m_autosave.start();
    setWindowModified(true);
}

void NoteEditorWindow::updateTitle()
{
    setWindowTitle(QStringLiteral("%1[*] — Kelvo").arg(m_file.displayName()));
    setWindowModified(hasUnsavedChanges());
}

void NoteEditorWindow::closeEvent(QCloseEvent* event)
{
    if (save()
        || (confirmDiscard && confirmDiscard(tr("“%1” could not be saved. Close it and lose the changes?").arg(m_file.displayName())))) {
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace Kelvo
