/*
 * Shows one state's workspace and keeps the window title, the alert box and the conflict sheet in
 * step with it. A change announced by the state schedules one queued update(), which reads the
 * state afresh and opens, refreshes or closes each dialog. Showing and closing the window are
 * passed on to the application delegate, which holds the shown window's state and decides on
 * termination.
 */
#include "Kelvo/App/MainWindow.h"

#include "Kelvo/App/WorkspaceScreen.h"
#include "Kelvo/Shell/AppDelegate.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

MainWindow::MainWindow(AppState& state, QWidget* parent) : QMainWindow(parent), m_state(state)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Kelvo"));
    resize(defaultWidth, defaultHeight);
    m_screen = new WorkspaceScreen(state, this);
    setCentralWidget(m_screen);

    // The state announces before it assigns: the window reads it a turn later.
    m_connections << connect(&state, &AppState::aboutToChange, this, &MainWindow::scheduleUpdate);
    // Run directly, so a state that already holds an alert or a conflict shows it without waiting
    // for a change.
    update();
}

MainWindow::~MainWindow()
{
    // Cut while the members still exist; QObject's own destructor would disconnect only after they
    // are gone.
    for (const auto& connection : m_connections)
        disconnect(connection);
}

QList<MainWindow*> MainWindow::all()
{
    QList<MainWindow*> windows;
    // Hidden main windows are listed too, which is why closeEvent() also checks isVisible().
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(widget))
            windows << window;
    return windows;
}

void MainWindow::scheduleUpdate()
{
    if (m_updateScheduled)
        return;
    m_updateScheduled = true;
    Platform::MainQueue::async(this, [this] { update(); });
}

void MainWindow::update()
{
    // Cleared first, so a change announced while this update runs can schedule another one.
    m_updateScheduled = false;
    const QString title = m_state.windowTitle();
    if (windowTitle() != title)
        setWindowTitle(title);
    showAlert();
    showSyncConflict();
}

void MainWindow::showAlert()
{
    const auto& alert = m_state.alert();
    if (!alert) {
        // Closing emits finished, but the state has no alert by then, so the handler below leaves
        // it alone.
        if (m_alertBox)
            m_alertBox->close();
        return;
    }
    if (!m_alertBox) {
        auto* box = new QMessageBox(this);
        box->setObjectName(QStringLiteral("AlertBox"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->setIcon(QMessageBox::Warning);
        box->addButton(Editor::Localized::string(QStringLiteral("OK")), QMessageBox::AcceptRole);
        // Dismissed by any means, the alert is gone from the state too.
        connect(box, &QMessageBox::finished, this, [this, box] {
            // The comparison keeps an older box that finishes late from clearing an alert that a
            // newer box is showing.
            if (m_alertBox == box && m_state.alert())
                m_state.setAlert(std::nullopt);
        });
        m_alertBox = box;
    }
    // A new alert while one shows replaces its texts.
    m_alertBox->setText(alert->title);
    m_alertBox->setInformativeText(alert->message.value_or(QString()));
    if (!m_alertBox->isVisible())
        m_alertBox->open();
}

void MainWindow::showSyncConflict()
{
    const auto& conflict = m_state.syncConflict();
    if (!conflict) {
        if (m_syncConflictSheet)
            m_syncConflictSheet->close();
        return;
    }
    if (m_syncConflictSheet)
        return;
    // Stands in for the conflict sheet with its choices.
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("SyncConflictSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(conflict->name, sheet));
    m_syncConflictSheet = sheet;
    sheet->open();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Set at each showing, so the window shown last supplies the delegate's state. It comes before
    // the flush and the start, so both run with this state attached.
    AppDelegate::appState = &m_state;
    // The screen is started once, at the first showing; showing the window again only flushes the
    // links that are waiting.
    if (m_started) {
        AppDelegate::flushPendingLinks();
        return;
    }
    m_started = true;
    m_screen->start();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A main window that exists but is hidden does not count, so closing the last visible one
    // still goes through the termination request.
    bool othersShown = false;
    for (MainWindow* window : all())
        othersShown = othersShown || (window != this && window->isVisible());
    if (othersShown) {
        event->accept();
        return;
    }
    // The last window: closing it asks to terminate, and only a yes closes it.
    event->ignore();
    AppDelegate::requestTermination();
}

} // namespace Kelvo
