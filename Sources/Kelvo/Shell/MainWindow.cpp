#include "Kelvo/URLCommands/URLCommandController.h"
#include "Kelvo/Shell/MainWindow.h"

#include "Kelvo/Documents/DocumentsController.h"

#include "Kelvo/Shell/NoteWindow.h"
#include "Kelvo/Shell/WorkspaceScreen.h"
#include "Kelvo/Chrome/SheetKeys.h"
#include "Kelvo/Chrome/WorkspaceThemeChrome.h"
#include "Kelvo/EditorHost/EditorArea.h"
#include "Kelvo/EditorHost/EditorHost.h"
#include "Kelvo/EditorHost/WorkspaceToolbar.h"
#include "Kelvo/Menus/MainMenuBar.h"
#include "Kelvo/Settings/SettingsWindow.h"
#include "Kelvo/Shell/AppDelegate.h"
#include "Kelvo/State/AppState.h"
#include "Kelvo/State/ViewWiring.h"

#include <Editor/Localized.h>
#include <Platform/Core/MainQueue.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Kelvo {

namespace {

// A message box over the window, gone once answered.
QMessageBox* sheet(QWidget* window, const QString& name, QMessageBox::Icon icon)
{
    auto* box = new QMessageBox(window);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    handKeysBackWhenFinished(*box);
    box->setIcon(icon);
    return box;
}

} // namespace

MainWindow::MainWindow(AppState& state, QWidget* parent)
    : QMainWindow(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Kelvo"));
    resize(defaultWidth, defaultHeight);
    m_screen = new WorkspaceScreen(state, this);
    setCentralWidget(m_screen);
    addToolBar(Qt::TopToolBarArea, &m_screen->toolbar());
    m_screen->toolbar().show();
    m_screen->openSettings = [this] { SettingsWindow::present(settingsParts(m_state)); };
    WorkspaceThemeChrome::attach(*this, state.themes());
    MenuHooks hooks;
    hooks.showNoteWindow = [this] { showNoteWindow(); };
    m_menus = new MainMenuBar(*this, state, std::move(hooks));

    // The state announces before it assigns: the window reads it a turn later.
    m_connections << connect(&state, &AppState::aboutToChange, this, &MainWindow::scheduleUpdate);
    m_connections << connect(&state, &AppState::activeIDChanged, this, &MainWindow::holdKeysForActiveNote);
    update();
}

MainWindow::~MainWindow()
{
    if (m_started)
        rememberFrame();
    for (const auto& connection : m_connections)
        disconnect(connection);
    delete m_noteWindow.data();
}

void MainWindow::rememberFrame()
{
    const QRect frame = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    Platform::UserDefaults& defaults = m_state.userDefaults();
    defaults.set(frameKey, QVariantMap{{QStringLiteral("x"), frame.x()},
                                       {QStringLiteral("y"), frame.y()},
                                       {QStringLiteral("width"), frame.width()},
                                       {QStringLiteral("height"), frame.height()},
                                       {QStringLiteral("maximized"), isMaximized()}});
    defaults.synchronize();
}

bool MainWindow::restoreFrame()
{
    const auto record = m_state.userDefaults().dictionary(frameKey);
    if (!record)
        return false;
    const auto number = [&](const char* key) -> std::optional<int> {
        bool ok = false;
        const double value = record->value(QString::fromLatin1(key)).toDouble(&ok);
        if (!ok || !std::isfinite(value) || std::abs(value) > 100000)
            return std::nullopt;
        return int(value);
    };
    const auto x = number("x");
    const auto y = number("y");
    const auto width = number("width");
    const auto height = number("height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return false;
    QRect frame(*x, *y, *width, *height);
    // On the screen that shows its middle, else the first one: no larger
    // than that screen and wholly on it, so a screen since unplugged never
    // keeps the window out of sight.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QRect available = screen->availableGeometry();
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
    setGeometry(frame);
    if (record->value(QStringLiteral("maximized")).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

NoteWindow& MainWindow::showNoteWindow()
{
    if (!m_noteWindow) {
        m_noteWindow = new NoteWindow(m_state);
        // The menus' keys work in the note window too, even with this one hidden.
        m_menus->shareShortcuts(*m_noteWindow);
    }
    m_noteWindow->show();
    m_noteWindow->raise();
    m_noteWindow->activateWindow();
    return *m_noteWindow;
}

QList<MainWindow*> MainWindow::all()
{
    QList<MainWindow*> windows;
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
    m_updateScheduled = false;
    const QString title = m_state.windowTitle();
    if (windowTitle() != title)
        setWindowTitle(title);
    showAlert();
    showFolderLinkQuestion();
    // Links that waited for an answer go on, one question at a time (those
    // of the launch wait for its items, which apply them).
    if (m_started && !m_startPending && AppDelegate::appState == &m_state && !AppDelegate::pendingLinks().isEmpty())
        Platform::MainQueue::async(this, [] { AppDelegate::flushPendingLinks(); });
}

void MainWindow::showAlert()
{
    const auto& alert = m_state.pendingAlert().alert();
    if (!alert) {
        if (m_alertBox)
            m_alertBox->close();
        return;
    }
    if (!m_alertBox) {
        auto* box = sheet(this, QStringLiteral("AlertBox"), QMessageBox::Warning);
        box->addButton(Editor::Localized::string(QStringLiteral("OK")), QMessageBox::AcceptRole);
        // Dismissed by any means, the alert is gone from the state too.
        connect(box, &QMessageBox::finished, this, [this, box] {
            if (m_alertBox == box && m_state.pendingAlert().alert())
                m_state.pendingAlert().setAlert(std::nullopt);
        });
        m_alertBox = box;
    }
    // A new alert while one shows replaces its texts.
    m_alertBox->setText(alert->title);
    m_alertBox->setInformativeText(alert->message.value_or(QString()));
    if (!m_alertBox->isVisible())
        m_alertBox->open();
}

void MainWindow::showFolderLinkQuestion()
{
    const auto& folder = m_state.folderLinkQuestion().folder();
    if (!folder) {
        if (m_folderQuestion)
            m_folderQuestion->close();
        return;
    }
    if (!m_folderQuestion) {
        auto* box = sheet(this, QStringLiteral("FolderLinkQuestion"), QMessageBox::Question);
        QPushButton* open = box->addButton(Editor::Localized::string(QStringLiteral("Open")), QMessageBox::AcceptRole);
        box->addButton(Editor::Localized::string(QStringLiteral("Cancel")), QMessageBox::RejectRole);
        box->setDefaultButton(open);
        // Escape and closing the box answer Cancel.
        connect(box, &QMessageBox::finished, this, [this, box, open] {
            if (m_folderQuestion == box && m_state.folderLinkQuestion().folder())
                m_state.urlCommands().answerFolderQuestion(box->clickedButton() == open);
        });
        m_folderQuestion = box;
    }
    // A later link asks about its own folder in the same box.
    const bool isFolder = QFileInfo(folder->path()).isDir();
    m_folderQuestion->setText(Editor::Localized::string(
        isFolder ? QStringLiteral("Open the folder “%@” in Kelvo?") : QStringLiteral("Open the note “%@” in Kelvo?"),
        {folder->lastPathComponent()}));
    const auto why = [&] {
        if (isFolder)
            return QStringLiteral("A link asks to show the notes of this folder:");
        if (m_state.folderLinkQuestion().reason() == FolderLinkQuestion::Reason::noteLinksOutside)
            return QStringLiteral("This note of the open folder is a link to a file outside it:");
        return QStringLiteral("A link asks to open this note from outside the open folder:");
    };
    m_folderQuestion->setInformativeText(Editor::Localized::string(why()) + u'\n' + folder->path());
    if (!m_folderQuestion->isVisible())
        m_folderQuestion->open();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    AppDelegate::appState = &m_state;
    if (m_started) {
        AppDelegate::flushPendingLinks();
        return;
    }
    m_started = true;
    m_screen->start();
    // The window paints first: a large folder's scan would keep it blank.
    m_startPending = true;
    m_holdsKeys = true;
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
    // Without an expose (a hidden or minimised start), soon all the same.
    QTimer::singleShot(500, this, [this] { startAfterFirstPaint(); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The expose paints the window while it is handled: the start is queued behind it.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() && m_startPending)
        Platform::MainQueue::async(this, [this] { startAfterFirstPaint(); });
    if (m_holdsKeys && watched == windowHandle()) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Taken as the focus widget's: the shortcut runs when its key is
            // handed on, after the keys typed before it.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_heldKeys.emplace_back(event->clone());
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::startAfterFirstPaint()
{
    if (!m_startPending)
        return;
    m_startPending = false;
    m_screen->openLaunchItems();
    m_screen->completeAfterFirstPaint();
    holdKeys();
    releaseHeldKeysOnceFocused();
    emit startedAfterFirstPaint();
}

void MainWindow::holdKeys()
{
    m_holdsKeys = true;
    // A note that never takes the focus (it failed to open) holds no key
    // for long: they go where the focus is then.
    QTimer::singleShot(heldKeysLimit, this, [this, hold = ++m_holds] {
        if (hold == m_holds)
            releaseHeldKeys();
    });
}

void MainWindow::holdKeysForActiveNote()
{
    // The launch holds them already until its items are open.
    if (!m_started || m_startPending)
        return;
    // A click in the folder tree keeps the keys there: the note's editor never takes them.
    const OpenDocument* note = m_state.activeDocument();
    const std::optional<Platform::FileURL>& stay = m_state.editor().keysStayForNote;
    if (note && stay && stay->standardized() == note->url().standardized()) {
        releaseHeldKeys();
        return;
    }
    holdKeys();
    // Decided once the switch is done: the graph may cover the editor, or the note close again.
    Platform::MainQueue::async(this, [this] { releaseHeldKeysOnceFocused(); });
}

bool MainWindow::activeNoteHasFocus() const
{
    // The window's own focus widget: its keys go there, active or not.
    const EditorHost* host = m_screen->editorArea().host();
    return host && host->document() == m_state.activeDocument() && focusWidget() == &host->view().textView();
}

void MainWindow::releaseHeldKeysOnceFocused()
{
    if (!m_holdsKeys)
        return;
    if (!m_state.activeDocument() || m_state.graphVisible() || activeNoteHasFocus()) {
        releaseHeldKeys();
        return;
    }
    // The window's focus moves also while another window is active (a
    // test's, a link's open): the application's focus would never follow.
    if (!m_focusWatch && windowHandle())
        m_focusWatch = connect(windowHandle(), &QWindow::focusObjectChanged, this,
                               [this] { Platform::MainQueue::async(this, [this] { releaseHeldKeysOnceFocused(); }); });
}

void MainWindow::releaseHeldKeys()
{
    disconnect(std::exchange(m_focusWatch, {}));
    if (!m_holdsKeys)
        return;
    m_holdsKeys = false;
    // A new note's title is selected first, for the keys to replace it.
    m_state.documentsController().applyPendingReveal();
    QWindow* window = windowHandle();
    std::vector<std::unique_ptr<QEvent>> keys = std::exchange(m_heldKeys, {});
    for (auto key = keys.begin(); key != keys.end(); ++key) {
        // A key handed on switched notes (Ctrl+N): the rest wait for that note.
        if (m_holdsKeys) {
            m_heldKeys.insert(m_heldKeys.begin(), std::make_move_iterator(key), std::make_move_iterator(keys.end()));
            return;
        }
        if (window)
            QCoreApplication::sendEvent(window, key->get());
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Keys still held reach their note before it is saved: its editor is
    // made and focused now.
    if (m_holdsKeys) {
        m_screen->editorArea().refresh();
        if (EditorHost* host = m_screen->editorArea().host(); host && host->document() == m_state.activeDocument())
            host->view().focusEditor();
        if (activeNoteHasFocus())
            releaseHeldKeys();
    }
    bool othersShown = false;
    for (MainWindow* window : all())
        othersShown = othersShown || (window != this && window->isVisible());
    if (othersShown) {
        rememberFrame();
        event->accept();
        return;
    }
    // The last window: closing it asks to terminate, and only a yes closes it.
    event->ignore();
    AppDelegate::requestTermination();
}

} // namespace Kelvo
