/*
 * Keeps one choice in memory and in the user defaults: read once at construction, written through
 * by the setter.
 */
#include "Kelvo/Shell/UpdateController.h"

namespace Kelvo {

UpdateController& UpdateController::shared()
{
    // Never deleted, so it stays valid during static destruction at exit.
    static UpdateController* controller = new UpdateController(Platform::UserDefaults::standard());
    return *controller;
}

UpdateController::UpdateController(std::shared_ptr<Platform::UserDefaults> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    // A stored value of another type is ignored: automatic checks start on.
    , m_automaticallyChecksForUpdates(m_defaults->boolean(automaticChecksKey).value_or(true))
{
}

void UpdateController::setAutomaticallyChecksForUpdates(bool checks)
{
    if (m_automaticallyChecksForUpdates != checks) {
        m_automaticallyChecksForUpdates = checks;
        emit automaticallyChecksForUpdatesChanged();
    }
    // Outside the comparison: with nothing stored the value starts as true, and choosing true must
    // still be written.
    m_defaults->set(automaticChecksKey, checks);
}

} // namespace Kelvo
