// Quitting: the open notes are saved first, and transient panels close
// before the application terminates.
#include "Kelvo/State/AppState.h"

#include "Kelvo/Documents/DocumentsController.h"
#include "Kelvo/LinkMaintenance/LinkMaintenanceController.h"
#include "Kelvo/FileListModels/QuickOpenModel.h"
#include "Kelvo/FileListModels/TemplatePickerModel.h"
#include "Kelvo/State/ShellFallbacks.h"

namespace Kelvo {

bool AppState::prepareToTerminate()
{
    const QList<OpenDocument*> documents = m_documents;
    if (!documentsController().finishWritesInFlight(documents) || !documentsController().saveDirtyDocuments(documents))
        return false;
    m_settings->persist();
    captureSession();
    // Quitting never waits for a link pass: its preparation stops at the
    // next note.
    linkMaintenance().stopForTermination();
    return true;
}

void AppState::quit()
{
    if (m_isQuitting)
        return;
    m_isQuitting = true;
    const bool hadPanels = hasTransientPanels();
    dismissTransientPanels();
    if (!hadPanels) {
        requestTermination();
        return;
    }
    const QPointer<AppState> weak(this);
    m_quitTimer = m_scheduler->schedule(Platform::Scheduler::seconds(quitPanelDelay), [weak] {
        if (weak)
            weak->requestTermination();
    });
}

void AppState::requestTermination()
{
    if (m_environment.requestTermination)
        m_environment.requestTermination();
    else if (const auto& terminate = ShellFallbacks::shared().terminate)
        terminate(*this);
}

bool AppState::hasTransientPanels() const
{
    return m_isSettingsVisible || m_isFindVisible || m_quickOpen->isVisible() || m_templatePicker->isVisible();
}

void AppState::dismissTransientPanels()
{
    if (settingsWindow)
        settingsWindow->close();
    setSettingsVisible(false);
    setFindVisible(false);
    setSearchVisible(false);
    m_quickOpen->close();
    m_templatePicker->close();
}

} // namespace Kelvo
