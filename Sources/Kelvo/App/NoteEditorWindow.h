#pragma once

#include <Editor/Model/MarkdownFile.h>

#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>

#include <expected>
#include <functional>
#include <memory>

namespace MarkdownEngine {
class MarkdownEditorView;
}

namespace Kelvo {

// A window that edits one note file with the live editor. The note is
// written back a moment after typing stops, on Ctrl+S and when the window
// closes, always through the file's safe replacement, so an edit is never
// lost and a failed write never harms the note on disk.
class NoteEditorWindow : public QMainWindow {
public:
    explicit NoteEditorWindow(Editor::MarkdownFile file, QWidget* parent = nullptr);
    ~NoteEditorWindow() override;

    // Reads the note into the editor. A file that does not exist yet is a new,
    // empty note, created by the first save that has something to write. A
    // note that cannot be read is refused, so it is never overwritten.
    std::expected<void, Editor::MarkdownFileError> load();

    // Writes the note when its text differs from what is on disk; true when
    // the disk holds the editor's text afterwards. A failure is shown in the
    // status bar and the next edit or save tries again.
    bool save();
    bool hasUnsavedChanges() const;

    MarkdownEngine::MarkdownEditorView& editor() const { return *m_editor; }
    const Editor::MarkdownFile& file() const { return m_file; }

    // How long after the last change the note is written.
    static constexpr int autosaveDelayMilliseconds = 1000;

    // Asked when the window closes and the note cannot be written: true lets
    // the window close and drop the edits. Tests replace the dialog.
    std::function<bool(const QString& message)> confirmDiscard;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Host;

    void textDidChange();
    void updateTitle();

    Editor::MarkdownFile m_file;
    MarkdownEngine::MarkdownEditorView* m_editor = nullptr;
    std::shared_ptr<Host> m_host;
    QString m_savedText;
    bool m_existsOnDisk = false;
    QTimer m_autosave;
};

} // namespace Kelvo
