#pragma once

#include "Kelvo/Shell/NoteWindow.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>

#include <memory>
#include <vector>

namespace Kelvo {

class AppState;
class MainMenuBar;
class WorkspaceScreen;

// The main window: the workspace screen with its toolbar, the state's
// alerts and folder questions and the window title; the sidebar presents sync conflicts itself.
// It follows the state's announcements, coalesced to one update per turn of
// the event loop. Showing it attaches
// its state to the delegate and starts the screen.
//
// Closing the last main window is a terminate request: the window stays
// when the state refuses (a note that cannot be saved).
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 720;
    // The longest typed keys are held for a note's editor to take the focus.
    static constexpr int heldKeysLimit = 2000; // milliseconds

    explicit MainWindow(AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state() const { return m_state; }
    WorkspaceScreen& screen() const { return *m_screen; }
    MainMenuBar& menus() const { return *m_menus; }
    // The Window menu's "Note": the one note window, made on first use.
    NoteWindow& showNoteWindow();
    NoteWindow* noteWindow() const { return m_noteWindow; }
    QMessageBox* alertBox() const { return m_alertBox; }
    // "Open the folder … in Kelvo?" while a link asks to switch the workspace.
    QMessageBox* folderQuestionBox() const { return m_folderQuestion; }

    // The main windows, first made first.
    static QList<MainWindow*> all();

    // Brings the state's published fields to the window now.
    void update();

    // The window's size and place (and whether it is maximised), kept in the
    // user defaults when the window closes or goes, and put back at the next
    // launch, moved onto a screen when the one it was on is gone.
    static inline const QString frameKey = QStringLiteral("mainWindowFrame");
    void rememberFrame();
    // False when no frame was kept (the default size stays).
    bool restoreFrame();

signals:
    // The launch's items are open, a turn after the window's first paint:
    // what the first screen does not need starts here.
    void startedAfterFirstPaint();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();
    // What the launch opens (the session's folder, the notes and links given
    // at launch), on the turn after the window's first paint.
    void startAfterFirstPaint();
    // Keys typed while the launch opens its items, or after another note
    // becomes the active one, are held and handed on once that note's editor
    // has the focus: the editor is made, shown and focused a few turns later,
    // and until then they would reach the sidebar's search field or the
    // editor of the note that is gone. Shortcuts wait in line with them.
    void holdKeys();
    void holdKeysForActiveNote();
    void releaseHeldKeysOnceFocused();
    void releaseHeldKeys();
    // The window's focus is in the active note's own text view: the home
    // page, also in the editor area, may hold it until the note's editor shows.
    bool activeNoteHasFocus() const;
    void showAlert();
    void showFolderLinkQuestion();

    AppState& m_state;
    WorkspaceScreen* m_screen;
    MainMenuBar* m_menus;
    QPointer<NoteWindow> m_noteWindow;
    QPointer<QMessageBox> m_alertBox;
    QPointer<QMessageBox> m_folderQuestion;
    bool m_updateScheduled = false;
    bool m_started = false;
    bool m_startPending = false;
    bool m_holdsKeys = false;
    std::vector<std::unique_ptr<QEvent>> m_heldKeys;
    // Counts the holds begun: a limit set for an earlier one ends no later one.
    int m_holds = 0;
    QMetaObject::Connection m_focusWatch;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Kelvo
