#include "Kelvo/Settings/SettingsWindow.h"

#include "Kelvo/Chrome/WorkspaceThemeChrome.h"
#include "Kelvo/Settings/SettingsView.h"
#include "Kelvo/State/SettingsPresentation.h"

#include <Editor/Localized.h>

#include <QtGui/QCloseEvent>
#include <QtWidgets/QVBoxLayout>

namespace Kelvo {

SettingsWindow::SettingsWindow(const SettingsParts& parts, SettingsEnvironment environment, QWidget* parent)
    : QDialog(parent)
    , m_view(new SettingsView(parts, std::move(environment), this))
{
    setWindowTitle(Editor::Localized::string(QStringLiteral("Settings")));
    setModal(false);
    setSizeGripEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(defaultWidth, defaultHeight);
    WorkspaceThemeChrome::attach(*this, parts.themes);
}

SettingsWindow& SettingsWindow::present(const SettingsParts& parts, SettingsEnvironment environment)
{
    auto* window = qobject_cast<SettingsWindow*>(parts.presentation.window());
    if (!window) {
        window = new SettingsWindow(parts, std::move(environment));
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The window works on the state's parts and never outlives them.
        QObject::connect(&parts.owner, &QObject::destroyed, window, [window] { delete window; });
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
