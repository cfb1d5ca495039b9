#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>

namespace Kelvo {

class AppState;
class WorkspaceScreen;

// The main window: the workspace screen, the state's alerts and sync
// conflicts, and the window title. It follows the state's announcements,
// coalesced to one update per turn of the event loop. Showing it attaches
// its state to the delegate and starts the screen.
//
// Closing the last main window is a terminate request: the window stays
// when the state refuses (a note that cannot be saved).
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 720;

    explicit MainWindow(AppState& state, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state() const { return m_state; }
    WorkspaceScreen& screen() const { return *m_screen; }
    QMessageBox* alertBox() const { return m_alertBox; }
    QDialog* syncConflictSheet() const { return m_syncConflictSheet; }

    // The main windows, first made first.
    static QList<MainWindow*> all();

    // Brings the state's published fields to the window now.
    void update();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void scheduleUpdate();
    void showAlert();
    void showSyncConflict();

    AppState& m_state;
    WorkspaceScreen* m_screen;
    QPointer<QMessageBox> m_alertBox;
    QPointer<QDialog> m_syncConflictSheet;
    bool m_updateScheduled = false;
    bool m_started = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace Kelvo
