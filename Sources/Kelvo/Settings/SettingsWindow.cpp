#include "Kelvo/Settings/SettingsWindow.h"

#include "Kelvo/Chrome/WorkspaceThemeChrome.h"
#include "Kelvo/Settings/SettingsView.h"
#include "Kelvo/State/AppState.h"

#include <Editor/Localized.h>

#include <QtGui/QCloseEvent>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

SettingsWindow::SettingsWindow(AppState& state, SettingsEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , m_view(new SettingsView(state, std::move(environment), this))
{
    setWindowTitle(Editor::Localized::string(QStringLiteral("Settings")));
    setModal(false);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(defaultWidth, defaultHeight);
    WorkspaceThemeChrome::attach(*this, state.themes());
}

SettingsWindow& SettingsWindow::present(AppState& state, SettingsEnvironment environment)
{
    auto* window = qobject_cast<SettingsWindow*>(state.settingsWindow());
    if (!window) {
        window = new SettingsWindow(state, std::move(environment));
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The window works on the state and never outlives it.
        QObject::connect(&state, &QObject::destroyed, window, [window] { delete window; });
    }
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

void SettingsWindow::reject()
{
    m_view->closeSettings();
    // A window the state never recorded closes itself.
    if (isVisible())
        close();
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    // A dialog's own close handling would ask `reject` and come back here.
    event->accept();
}

} // namespace Kelvo
