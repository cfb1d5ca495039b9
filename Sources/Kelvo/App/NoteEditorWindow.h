#pragma once

#include <Editor/Model/MarkdownFile.h>

#include <Platform/Core/FileSystem.h>
#include <Platform/Core/Scheduler.h>

#include <QtWidgets/QMainWindow>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace MarkdownEngine {
class MarkdownEditorView;
}

namespace KelvoMath {
class LaTeXCache;
}

namespace Editor {
class AssetStore;
class EditorSettings;
class ThemeLibrary;
}

namespace Kelvo {

// A window that edits one note file with the live editor. The note is
// written back a moment after typing stops, on Ctrl+S and when the window
// closes, always through the file's safe replacement, so an edit is never
// lost and a failed write never harms the note on disk.
//
// Another program may write the note meanwhile (a sync tool, a script,
// another editor). Before every write, and every two seconds, the window
// compares the file's modification time (to the nanosecond) and size with
// those it last read or wrote. A change on disk is reloaded when the window
// holds no unsaved edits; otherwise nothing is written and the user chooses
// between reloading and keeping this text as a copy beside the note.
class NoteEditorWindow : public QMainWindow {
public:
    enum class OutsideChangeChoice {
        reload,     // the file's text replaces the unsaved edits
        saveAsCopy, // this text goes to a new file beside the note, which this window then edits
    };

    explicit NoteEditorWindow(Editor::MarkdownFile file, QWidget* parent = nullptr,
                              std::shared_ptr<Platform::Scheduler> scheduler = Platform::mainScheduler());
    ~NoteEditorWindow() override;

    // Reads the note into the editor. A file that does not exist yet is a new,
    // empty note, created by the first save that has something to write. A
    // note that cannot be read is refused, so it is never overwritten.
    // Leftovers of an interrupted save are cleared or, when they hold other
    // text, kept and named in the status bar.
    std::expected<void, Editor::MarkdownFileError> load();

    // Writes the note when its text differs from what is on disk; true when
    // the disk holds the editor's text afterwards. A failure is shown in the
    // status bar and the next edit or save tries again. A note changed on
    // disk since it was last read or written is not written: the user is asked.
    bool save();
    bool hasUnsavedChanges() const;

    // Looks at the file on disk: reloads a change when there are no unsaved
    // edits, asks the user when there are. Runs every `diskSyncInterval`
    // and when the window becomes active.
    void syncWithDisk();
    // Waiting for the user's answer about a change made on disk; nothing is
    // written meanwhile.
    bool hasOutsideChange() const { return m_hasOutsideChange; }
    void resolveOutsideChange(OutsideChangeChoice choice);

    MarkdownEngine::MarkdownEditorView& editor() const { return *m_editor; }
    Editor::ThemeLibrary& themes() const { return *m_themes; }
    Editor::EditorSettings& settings() const { return *m_settings; }
    const Editor::MarkdownFile& file() const { return m_file; }

    // How long after the last change the note is written.
    static constexpr double autosaveDelay = 1.0;    // seconds
    static constexpr double diskSyncInterval = 2.0; // seconds

    // Asked when the window closes and the note cannot be written: true lets
    // the window close and drop the edits. Tests replace the dialog.
    std::function<bool(const QString& message)> confirmDiscard;
    // Asks about a change made on disk; the answer comes back through
    // `resolveOutsideChange`. The default shows a window-modal dialog; tests
    // replace it.
    std::function<void(const QString& message)> askAboutOutsideChange;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Host;

    void textDidChange();
    void updateTitle();
    bool changedOnDisk() const;
    void raiseOutsideChange();
    bool reloadFromDisk();
    bool saveAsCopy();
    void showNotice(const QString& message);

    Editor::MarkdownFile m_file;
    std::shared_ptr<Platform::Scheduler> m_scheduler;
    // What the editor's services are made from: the user's themes and
    // settings, a formula cache and the note's images.
    Editor::ThemeLibrary* m_themes = nullptr;
    Editor::EditorSettings* m_settings = nullptr;
    std::shared_ptr<KelvoMath::LaTeXCache> m_latexCache;
    std::shared_ptr<Editor::AssetStore> m_assets;
    MarkdownEngine::MarkdownEditorView* m_editor = nullptr;
    std::shared_ptr<Host> m_host;
    QString m_savedText;
    bool m_existsOnDisk = false;
    // The file as last read or written; none when there was no file.
    std::optional<Platform::FileStatus> m_diskStatus;
    bool m_hasOutsideChange = false;
    // A message that stays in the status bar until another replaces it.
    QString m_standingNotice;
    Platform::Cancellable m_autosave;
    Platform::Cancellable m_diskSync;
};

} // namespace Kelvo
